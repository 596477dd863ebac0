// The call framing of the display link: the till's socket client and the display's server.
#include "zavropos/app/initialize/oriaView/rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/json.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaView {
namespace {

using Clock = std::chrono::steady_clock;
using OJson = nlohmann::ordered_json;

std::string sysError() { return std::strerror(errno); }

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, remainingMs(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A text member of an object: the value, or "" with *bad set when it is not a text.
std::string textMember(const OJson& j, const char* name, bool* missing, bool* bad) {
  auto it = j.find(name);
  if (it == j.end()) {
    *missing = true;
    return "";
  }
  if (!it->is_string()) {
    *bad = true;
    return "";
  }
  return it->get<std::string>();
}

}  // namespace

std::string CallBody(std::string_view method, std::string_view arg) {
  OJson j = {{"method", std::string(method)}, {"arg", std::string(arg)}};
  return j.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Result<SubCall> ParseCall(std::string_view body) {
  std::string why;
  OJson j = base::ParseJson<OJson>(body, &why);
  if (j.is_discarded()) return Status::Error("rpc: " + why);
  if (!j.is_object()) return Status::Error("rpc: the call is not an object");
  bool missing = false, bad = false;
  SubCall call;
  call.method = textMember(j, "method", &missing, &bad);
  if (missing || bad) return Status::Error("rpc: the call's \"method\" is not a text");
  call.arg = textMember(j, "arg", &missing, &bad);
  if (missing || bad) return Status::Error("rpc: the call's \"arg\" is not a text");
  return call;
}

std::string ReplyBody(std::string_view reply, std::string_view error) {
  OJson j = {{"reply", std::string(reply)}, {"error", std::string(error)}};
  return j.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Result<std::string> ParseReply(std::string_view body) {
  std::string why;
  OJson j = base::ParseJson<OJson>(body, &why);
  if (j.is_discarded() || !j.is_object()) return Status::Error("rpc: the reply is not an object");
  bool missing = false, bad = false;
  std::string error = textMember(j, "error", &missing, &bad);
  if (bad) return Status::Error("rpc: the reply's \"error\" is not a text");
  if (!error.empty()) return Status::Error(error);
  missing = false;
  std::string reply = textMember(j, "reply", &missing, &bad);
  if (bad) return Status::Error("rpc: the reply's \"reply\" is not a text");
  return reply;
}

Result<std::unique_ptr<SubClient>> SubClient::Connect(const std::string& port,
                                                      std::chrono::milliseconds timeout) {
  const std::string address = "127.0.0.1:" + port;
  int number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ec != std::errc() || end != port.data() + port.size() || number <= 0 || number > 65535)
    return Status::Error("dial tcp " + address + ": invalid port");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Status::Error("dial tcp " + address + ": " + sysError());
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(number));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = Clock::now() + timeout;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS) {
    std::string why = sysError();
    ::close(fd);
    return Status::Error("dial tcp " + address + ": " + why);
  }
  if (rc != 0) {
    if (!waitFor(fd, POLLOUT, deadline)) {
      ::close(fd);
      return Status::Error("dial tcp " + address + ": i/o timeout");
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      ::close(fd);
      return Status::Error("dial tcp " + address + ": " + std::strerror(err));
    }
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::unique_ptr<SubClient>(new SubClient(fd, port));
}

SubClient::~SubClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool SubClient::PeerClosed() const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP)) return true;
  char c;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // Bytes before a request are no answer of ours either: the connection is not fit for a call.
  return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

Result<std::string> SubClient::Call(std::string_view method, std::string_view arg,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string body = CallBody(method, arg);
  std::string request =
      "POST /Sub HTTP/1.1\r\nHost: 127.0.0.1:" + port_ +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitFor(fd_, POLLOUT, deadline)) return Status::Error("rpc: write: i/o timeout");
    } else {
      return Status::Error("rpc: write: " + sysError());
    }
  }
  std::string in;
  size_t headerEnd = std::string::npos;
  size_t wanted = std::string::npos;
  char buf[8192];
  for (;;) {
    if (headerEnd != std::string::npos && in.size() >= headerEnd + wanted) break;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in.append(buf, static_cast<size_t>(n));
      if (headerEnd == std::string::npos) {
        size_t at = in.find("\r\n\r\n");
        if (at == std::string::npos) {
          if (in.size() > 65536) return Status::Error("rpc: reply header too long");
          continue;
        }
        headerEnd = at + 4;
        std::string head = in.substr(0, at);
        if (head.rfind("HTTP/1.1 200", 0) != 0 && head.rfind("HTTP/1.0 200", 0) != 0)
          return Status::Error("rpc: " + head.substr(0, head.find("\r\n")));
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t cl = lower.find("\r\ncontent-length:");
        if (cl == std::string::npos) return Status::Error("rpc: reply without length");
        cl += 17;
        while (cl < lower.size() && lower[cl] == ' ') ++cl;
        size_t value = 0;
        auto [e, ec] = std::from_chars(lower.data() + cl, lower.data() + lower.size(), value);
        (void)e;
        if (ec != std::errc() || value > (16u << 20)) return Status::Error("rpc: bad reply length");
        wanted = value;
      }
    } else if (n == 0) {
      return Status::Error("rpc: connection closed by the display");
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      if (!waitFor(fd_, POLLIN, deadline)) return Status::Error("rpc: read: i/o timeout");
    } else {
      return Status::Error("rpc: read: " + sysError());
    }
  }
  return ParseReply(std::string_view(in).substr(headerEnd, wanted));
}

SubServer::SubServer(Handler handler, std::chrono::seconds idleLimit)
    : handler_(std::move(handler)), server_(std::make_unique<httplib::Server>()) {
  // One worker: a second connection waits until the first is closed, so calls reach the pages
  // in the order they were made.
  server_->new_task_queue = [] { return new httplib::ThreadPool(1); };
  server_->set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  server_->set_keep_alive_timeout(static_cast<time_t>(idleLimit.count()));
  server_->set_read_timeout(static_cast<time_t>(idleLimit.count()), 0);
  server_->set_payload_max_length(16u << 20);
  // Each reply goes out at once: the till waits for it before its next call.
  server_->set_tcp_nodelay(true);
  server_->Post("/Sub", [this](const httplib::Request& req, httplib::Response& res) {
    auto call = ParseCall(req.body);
    std::string error = call.ok() ? handler_(call->method, call->arg) : call.status().message();
    res.set_content(ReplyBody("", error), "application/json");
  });
}

SubServer::~SubServer() { Stop(); }

Status SubServer::Listen(int port) {
  if (port == 0) {
    int bound = server_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) return Status::Error("listen tcp 127.0.0.1:0: " + sysError());
    port_ = bound;
    return Status();
  }
  if (port < 0 || port > 65535 || !server_->bind_to_port("127.0.0.1", port))
    return Status::Error("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + sysError());
  port_ = port;
  return Status();
}

void SubServer::Serve() {
  while (!stopping_) {
    if (server_->listen_after_bind() || stopping_) break;
    logger::Error("连接错误%s:", sysError());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!server_->bind_to_port("127.0.0.1", port_)) {
      logger::Error("侦听错误：%s",
                    "listen tcp 127.0.0.1:" + std::to_string(port_) + ": " + sysError());
      break;
    }
  }
}

void SubServer::Stop() {
  stopping_ = true;
  if (server_) server_->stop();
}

}  // namespace zavropos::oriaView
