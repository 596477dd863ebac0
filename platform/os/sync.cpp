// Durable copies and folder flushes.
#include "platform/os/sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zavropos::os {

namespace {

std::string errorText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string CopyFileSynced(const std::string& source, const std::string& target, unsigned mode) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errorText("open", source);
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    std::string err = errorText("create", target);
    ::close(in);
    return err;
  }
  std::string err;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errorText("read", source);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errorText("write", target);
        break;
      }
      done += w;
    }
    if (!err.empty()) break;
  }
  if (err.empty() && ::fchmod(out, mode) != 0) err = errorText("chmod", target);
  if (err.empty() && ::fsync(out) != 0) err = errorText("fsync", target);
  if (::close(out) != 0 && err.empty()) err = errorText("close", target);
  ::close(in);
  return err;
}

std::string SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errorText("open", folder);
  std::string err;
  if (::fsync(fd) != 0) err = errorText("fsync", folder);
  ::close(fd);
  return err;
}

}  // namespace zavropos::os
