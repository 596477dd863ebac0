// Streamed file digest.
#include "zavropos/app/common/utils/fileMD5/fileMD5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::fileMD5 {

Result<std::string> FileMD5(const std::string& path) {
  // Nothing below throws but allocation; a failure there is an empty result, not a crash.
  try {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return Status::Error(logger::Format("无法打开文件 %s: %v", path, std::strerror(errno)));
    }
    crypto::Md5Stream md5;
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Status err =
            Status::Error(logger::Format("读取文件%s时发生错误: %v", path, std::strerror(errno)));
        ::close(fd);
        return err;
      }
      if (n == 0) break;
      md5.Update(buf.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    return md5.HexDigest(true);
  } catch (const std::exception& e) {
    return Status::Error(logger::Format("读取文件%s时发生错误: %v", path, e.what()));
  }
}

}  // namespace zavropos::fileMD5
