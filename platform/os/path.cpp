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

std::string SafeNameComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    bool bad = c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    out.push_back(bad ? '_' : c);
  }
  for (size_t pos = out.find(".."); pos != std::string::npos; pos = out.find("..", pos)) {
    out.replace(pos, 2, "__");
  }
  if (out.empty() || out == ".") out = "_";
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
