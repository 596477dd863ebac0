// Serial ports on termios. Every device is opened non-blocking so that no open waits for a
// carrier, and reads wait in poll() for the time-out, which gives the "first byte, then what is
// there" rule of the till's serial devices.
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace zavropos::serial {
namespace {

std::mutex mapMu;
std::function<PortMap()> mapSource;

PortMap currentMap() {
  std::function<PortMap()> source;
  {
    std::lock_guard lock(mapMu);
    source = mapSource;
  }
  return source ? source() : PortMap{};
}

// "COMn" with n a whole number from 1 on; 0 when the text is no such name.
int comNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  long n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || i > 8) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 ? static_cast<int>(n) : 0;
}

template <class T>
os::OsResult<T> fail(std::string text) {
  return os::OsResult<T>::Fail(std::move(text));
}

// Applies size, parity and stop bits to the termios record, in the order the errors are named.
std::string lineBits(struct termios& t, uint8_t size, uint8_t parity, uint8_t stopBits) {
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  switch (size) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    case 8:
      t.c_cflag |= CS8;
      break;
    default:
      return "unsupported data size";
  }
  switch (parity) {
    case 'N':
      break;
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    case 'E':
      t.c_cflag |= PARENB;
      break;
    case 'M':
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return "unsupported parity setting";
  }
  switch (stopBits) {
    case 1:
      break;
    case 2:
      t.c_cflag |= CSTOPB;
      break;
    default:
      return "unsupported stop bit setting";
  }
  return "";
}

void closeQuietly(int fd, bool locked, bool exclusive) {
  if (exclusive) (void)::ioctl(fd, TIOCNXCL);
  if (locked) (void)::flock(fd, LOCK_UN);
  (void)::close(fd);
}

}  // namespace

void SetPortMapSource(std::function<PortMap()> source) {
  std::lock_guard lock(mapMu);
  mapSource = std::move(source);
}

os::OsResult<std::string> DevicePath(const std::string& name, const PortMap& map) {
  if (!name.empty() && name[0] == '/') return {name, ""};
  std::string com = name;
  if (com.rfind("\\\\.\\", 0) == 0) com = com.substr(4);
  int n = comNumber(com);
  if (n == 0) return fail<std::string>("invalid port name " + name);
  if (auto it = map.find(com); it != map.end() && !it->second.empty()) return {it->second, ""};
  return {"/dev/ttyS" + std::to_string(n - 1), ""};
}

uint32_t ReadTimeoutMillis(int64_t readTimeout) {
  constexpr uint32_t kMax = 0xFFFFFFFE;
  if (readTimeout <= 0) return kMax;
  int64_t ms = readTimeout / 1000000;
  if (ms < 1) return 1;
  if (ms > kMax) return kMax;
  return static_cast<uint32_t>(ms);
}

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    default:
      return 0;
  }
}

os::OsResult<struct termios> LineSettings(struct termios base, const PortConfig& config) {
  const uint8_t size = config.Size ? config.Size : 8;
  const uint8_t parity = config.Parity ? config.Parity : 'N';
  const uint8_t stopBits = config.StopBits ? config.StopBits : 1;
  const speed_t speed = SpeedConstant(config.Baud);
  struct termios t = base;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CRTSCTS | HUPCL);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  std::string bad = lineBits(t, size, parity, stopBits);
  if (bad.empty() && speed == 0) bad = "unsupported baud rate";
  if (!bad.empty()) return fail<struct termios>(bad);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return {t, ""};
}

os::OsResult<std::unique_ptr<Port>> OpenPort(const PortConfig& config) {
  using R = os::OsResult<std::unique_ptr<Port>>;
  auto path = DevicePath(config.Name, currentMap());
  if (!path.ok()) return fail<std::unique_ptr<Port>>(path.error);

  int fd = ::open(path.value.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail<std::unique_ptr<Port>>(os::ErrnoText(errno));
  // The advisory lock keeps out a second open of this program even for root, whom the
  // terminal's exclusive mode lets through.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    closeQuietly(fd, false, false);
    return fail<std::unique_ptr<Port>>(err == EWOULDBLOCK ? "device busy" : os::ErrnoText(err));
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    int err = errno;
    closeQuietly(fd, true, false);
    return fail<std::unique_ptr<Port>>(os::ErrnoText(err));
  }
  struct termios saved {};
  if (::tcgetattr(fd, &saved) != 0) {
    int err = errno;
    closeQuietly(fd, true, true);
    return fail<std::unique_ptr<Port>>(os::ErrnoText(err));
  }
  auto line = LineSettings(saved, config);
  if (!line.ok()) {
    closeQuietly(fd, true, true);
    return fail<std::unique_ptr<Port>>(line.error);
  }
  struct termios t = line.value;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int err = errno;
    closeQuietly(fd, true, true);
    return fail<std::unique_ptr<Port>>(os::ErrnoText(err));
  }
  // Bytes that came in before this open answer nobody's request; bytes still on their way out
  // from an earlier open are left to go.
  (void)::tcflush(fd, TCIFLUSH);
  // DTR up and RTS down where the device has the lines; a pseudo-terminal has neither.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &dtr);
  (void)::ioctl(fd, TIOCMBIC, &rts);

  R out;
  out.value = std::make_unique<Port>();
  Port& p = *out.value;
  p.fd_ = fd;
  p.hadDevice_ = true;
  p.path_ = path.value;
  p.readMillis_ = ReadTimeoutMillis(config.ReadTimeout);
  p.writeTimeout_ = config.WriteTimeout;
  p.saved_ = saved;
  return out;
}

Port::~Port() {
  if (fd_ >= 0) (void)Close();
}

os::OsResult<size_t> Port::Read(std::span<uint8_t> buf) {
  std::lock_guard readLock(rl_);
  int fd;
  {
    std::lock_guard lock(state_);
    if (!hadDevice_) return fail<size_t>("Invalid port on read");
    if (fd_ < 0) return fail<size_t>("port closed");
    fd = fd_;
  }
  if (buf.empty()) return {0, ""};
  // Close waits for the read lock, so the descriptor stays this device's until we return.
  uint64_t left = readMillis_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(left);
  for (;;) {
    struct pollfd pfd {
      fd, POLLIN, 0
    };
    int wait = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    int rc = ::poll(&pfd, 1, wait);
    if (rc < 0 && errno != EINTR) return fail<size_t>(os::ErrnoText(errno));
    if (rc > 0) break;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return {0, ""};
    left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  }
  ssize_t n = ::read(fd, buf.data(), buf.size());
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return {0, ""};
    return fail<size_t>(os::ErrnoText(errno));
  }
  return {static_cast<size_t>(n), ""};
}

os::OsResult<size_t> Port::Write(std::span<const uint8_t> data) {
  return Write(data, writeTimeout_);
}

os::OsResult<size_t> Port::Write(std::span<const uint8_t> data, int64_t timeout) {
  std::lock_guard writeLock(wl_);
  int fd;
  {
    std::lock_guard lock(state_);
    if (fd_ < 0) return fail<size_t>(hadDevice_ ? "port closed" : "Invalid port on write");
    fd = fd_;
  }
  const bool bounded = timeout > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeout);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      os::OsResult<size_t> r{done, os::ErrnoText(errno)};
      return r;
    }
    int wait = -1;
    if (bounded) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // A line that takes nothing would otherwise keep these bytes queued, and closing a real
        // port waits for its queue to drain (up to half a minute).
        (void)::tcflush(fd, TCOFLUSH);
        return {done, kWriteTimedOut};
      }
      wait = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    }
    struct pollfd pfd {
      fd, POLLOUT, 0
    };
    if (::poll(&pfd, 1, wait) < 0 && errno != EINTR) return {done, os::ErrnoText(errno)};
  }
  return {done, ""};
}

os::OsResult<bool> Port::Close() {
  std::scoped_lock both(rl_, wl_);
  std::lock_guard lock(state_);
  if (fd_ < 0) return fail<bool>(hadDevice_ ? "port already closed" : "port not open");
  (void)::tcsetattr(fd_, TCSANOW, &saved_);
  (void)::ioctl(fd_, TIOCNXCL);
  (void)::flock(fd_, LOCK_UN);
  int rc = ::close(fd_);
  int err = errno;
  fd_ = -1;
  if (rc != 0) return fail<bool>(os::ErrnoText(err));
  return {true, ""};
}

}  // namespace zavropos::serial
