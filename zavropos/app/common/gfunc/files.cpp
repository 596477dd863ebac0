// File and folder helpers.
#include "zavropos/app/common/gfunc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/files.h"
#include "platform/os/path.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::gfunc {

bool FileExist(std::string_view path) { return os::PathExists(path); }

Status CreateDir(std::string_view path) {
  std::string err = os::CreateDirs(path);
  return err.empty() ? Status() : Status::Error(err);
}

std::pair<int64_t, Status> FileCopy(const std::string& source, const std::string& target) {
  auto sysErr = [](const char* op, const std::string& path) {
    return Status::Error(std::string(op) + " " + path + ": " + std::strerror(errno));
  };
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return {0, sysErr("stat", source)};
  if (!S_ISREG(st.st_mode)) return {0, Status::Error(logger::Format("%s 不是常规文件", source))};
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {0, sysErr("open", source)};
  int out = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    Status err = sysErr("open", target);
    ::close(in);
    return {0, err};
  }
  int64_t copied = 0;
  Status err;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = sysErr("read", source);
      break;
    }
    if (n == 0) break;
    const char* p = buf;
    while (n > 0) {
      ssize_t w = ::write(out, p, static_cast<size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = sysErr("write", target);
        break;
      }
      p += w;
      n -= w;
      copied += w;
    }
    if (!err.ok()) break;
  }
  ::close(in);
  if (::close(out) != 0 && err.ok()) err = sysErr("close", target);
  return {copied, err};
}

std::string SafeFileName(std::string_view text) { return os::SafeNameComponent(text); }

}  // namespace zavropos::gfunc
