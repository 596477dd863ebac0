// The pseudo-terminal pair and the path port of the printing tests.
#include "zavropos/app/common/utils/com/testing/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zavropos::com::testing {
namespace {

class PathPort final : public PrinterPort {
 public:
  explicit PathPort(int fd) : fd_(fd) {}
  ~PathPort() override { Close(); }
  Status Write(std::string_view bytes, std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Status::Error("串口写入超时");
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return Status::Error(std::strerror(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Status();
  }
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

Pty::Pty() {
  char name[256] = {};
  if (openpty(&master_, &slaveKeep_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty");
  }
  termios t{};
  tcgetattr(slaveKeep_, &t);
  cfmakeraw(&t);
  tcsetattr(slaveKeep_, TCSANOW, &t);
  slavePath_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  if (master_ >= 0) ::close(master_);
  if (slaveKeep_ >= 0) ::close(slaveKeep_);
}

std::string Pty::ReadAvailable() {
  std::string out;
  char buf[4096];
  while (true) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

PortOpener PathPortOpener() {
  return [](const std::string& name) -> Result<std::unique_ptr<PrinterPort>> {
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
      return Status::Error(std::string("打开串口[") + name + "]失败:" + std::strerror(errno));
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    return std::unique_ptr<PrinterPort>(new PathPort(fd));
  };
}

}  // namespace zavropos::com::testing
