// Path joining that accepts both separators.
#include "platform/os/path.h"

namespace zavropos::os {

std::string NormalizePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::string WithTrailingSeparator(std::string_view dir) {
  std::string out = NormalizePath(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

std::string JoinPath(std::string_view dir, std::string_view part) {
  if (dir.empty()) return NormalizePath(part);
  std::string joined(dir);
  joined.push_back('/');
  joined.append(part);
  return NormalizePath(joined);
}

}  // namespace zavropos::os
