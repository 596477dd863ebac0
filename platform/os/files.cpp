// Folder creation level by level; the working folder is never changed, since other threads
// write relative to it.
#include "platform/os/files.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/result.h"

namespace zavropos::os {

bool PathExists(std::string_view path) {
  struct stat st {};
  std::string p(path);
  return ::stat(p.c_str(), &st) == 0 || errno == EEXIST;
}

std::string CreateDirs(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);

  std::string sofar;
  size_t first = 0;
  if (parts.size() > 1 && parts[0].empty()) {
    sofar = "/";  // absolute path: the root exists
    first = 1;
  } else if (parts[0].size() == 2 && parts[0][1] == ':' &&
             std::isalpha(static_cast<unsigned char>(parts[0][0]))) {
    first = 1;  // a drive of a Windows path: nothing to make for it
  }
  for (size_t i = first; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    sofar += parts[i];
    sofar += '/';
    if (PathExists(sofar)) continue;
    if (::mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST) return ErrnoText(errno);
    if (!PathExists(sofar)) return ErrnoText(ENOTDIR);
  }
  return "";
}

namespace {

unsigned readCreationMask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return unsigned(std::stoul(line.substr(6), nullptr, 8));
  }
  // Without /proc the mask can only be read by setting it; this happens once, at start.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

unsigned FileCreationMask() {
  static const unsigned mask = readCreationMask();
  return mask;
}

}  // namespace zavropos::os
