// The three pricing-scale models behind a local weighing service on TCP.
#include "zavropos/app/common/balancefatory/service_adapters.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/result.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::balancefatory {
namespace {

using BD = BalanceData;
// Each of the two polls gets this limit separately, so one request can hold its thread for about
// two seconds.
constexpr int kWaitMs = 1000;  // to connect, and for the answer
constexpr size_t kAnswerBuffer = 1024;

// Guards services, and is held just long enough to copy or replace it, never during network waits.
std::mutex servicesMu;
WeighingServices services;

float read(std::string_view s) { return gfunc::ToFloat32(gfunc::Loose(s)); }

// Gives at least one piece even for empty text, so callers may index [0] unchecked.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != s.npos; from = at + 1)
    out.emplace_back(s.substr(from, at - from));
  out.emplace_back(s.substr(from));
  return out;
}

// Closes the descriptor on every return path of AskWeighingService.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

void consoleLine(const char* what, const std::string& error) {
  std::printf("%s%s\n", what, error.c_str());
  std::fflush(stdout);
}

}  // namespace

std::optional<std::string> AskWeighingService(int port, std::string_view request, bool answer) {
  std::string host;
  {
    std::lock_guard lock(servicesMu);
    host = services.Host;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton takes dotted IPv4 only, so a name such as "localhost" ends here without a lookup.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    consoleLine("连接错误:", "invalid address " + host);
    return std::nullopt;
  }
  Socket s;
  // Non-blocking, so connect returns at once and the poll below sets the time limit.
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) {
    consoleLine("连接错误:", os::ErrnoText(errno));
    return std::nullopt;
  }
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      consoleLine("连接错误:", os::ErrnoText(errno));
      return std::nullopt;
    }
    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) {
      consoleLine("连接错误:", "connect timed out");
      return std::nullopt;
    }
    // Writable only means the connection attempt has ended; SO_ERROR tells whether it succeeded.
    int err = 0;
    socklen_t n = sizeof err;
    ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &n);
    if (err != 0) {
      consoleLine("连接错误:", os::ErrnoText(err));
      return std::nullopt;
    }
  }
  // A partial send counts as a failure. MSG_NOSIGNAL turns a closed connection into an error
  // return instead of a SIGPIPE, which by default ends the process.
  if (::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    consoleLine("发送错误:", os::ErrnoText(errno));
    return std::nullopt;
  }
  if (!answer) return std::string();
  pollfd p{s.fd, POLLIN, 0};
  if (::poll(&p, 1, kWaitMs) <= 0) {
    consoleLine("接收错误:", "i/o timeout");
    return std::nullopt;
  }
  std::string buf(kAnswerBuffer, '\0');
  ssize_t got = ::recv(s.fd, buf.data(), buf.size(), 0);
  if (got < 0) {
    consoleLine("接收错误:", os::ErrnoText(errno));
    return std::nullopt;
  }
  // A peer that closes without answering also makes the socket readable, and recv then returns 0.
  if (got == 0) {
    consoleLine("接收错误:", "EOF");
    return std::nullopt;
  }
  return buf;
}

namespace {

// A service that is not there, or does not answer in time, will not answer the next round either.
BD gaveUp() {
  BD d;
  d.GaveUp = true;
  return d;
}

// Takes the first comma field from its fourth character on: "xyz1.250,0" reads as 1.25. A weight
// of 0 is reported as a failed reading, so an empty scale and unreadable text look alike here.
BD acsL(std::string_view) {
  auto answer = AskWeighingService(GetWeighingServices().AcsPort, "\x02\x31\x30\x03\x0D\x0A");
  if (!answer) return gaveUp();
  float w = read(gfunc::Substring(split(*answer, ',')[0], 3, INT32_MAX / 2));
  if (w == 0) return {0, "读取数据失败！", false};
  return {w, "", false};
}

// The first piece must be "1", and the second is divided by 1000: "1#1250#" gives 1.25. Unlike
// acsL, a zero weight is returned without a message.
BD dibal(std::string_view) {
  auto answer = AskWeighingService(GetWeighingServices().DibalPort, "#WD#");
  if (!answer) return gaveUp();
  auto pieces = split(*answer, '#');
  if (pieces[0] == "1" && pieces.size() > 1) return {read(pieces[1]) / 1000.0f, "", false};
  return {0, "读取数据失败！", false};
}

struct Fn final : BalanceFunc {
  explicit Fn(BD (*f)(std::string_view)) : fn(f) {}
  BD GetData(std::string_view text) const override { return fn(text); }
  BD (*fn)(std::string_view);
};

}  // namespace

void SetWeighingServices(WeighingServices s) {
  std::lock_guard lock(servicesMu);
  services = std::move(s);
}

// Returns a copy, so callers use the settings without holding the lock.
WeighingServices GetWeighingServices() {
  std::lock_guard lock(servicesMu);
  return services;
}

const BalanceFunc* ServiceAdapter(std::string_view code) {
  // Built once on first use and kept for the program's life; callers get borrowed pointers and
  // must not delete them.
  static const Fn acs(acsL), dibalFn(dibal);
  if (code == "ACS_L") return &acs;
  if (code == "DIBALCS1100" || code == "DIBALCS1100N") return &dibalFn;
  return nullptr;
}

}  // namespace zavropos::balancefatory
