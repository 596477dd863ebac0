// The call framing of the display link: the till's socket client and the display's server.
#include "zavropos/app/initialize/oriaView/rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/json.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaView {
namespace {

using Clock = std::chrono::steady_clock;
using OJson = nlohmann::ordered_json;

// Reads errno, so call it before anything else, such as a close, can overwrite the failure being
// reported.
std::string sysError() { return std::strerror(errno); }

// Milliseconds left, floored at 0. A negative value must not get through, because poll takes it as
// "wait forever". Part milliseconds are cut off, so 0.7 ms left gives 0 and the poll returns at
// once.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, remainingMs(deadline));
    // Also true when poll reports only an error or a hang-up; the caller's next call on the socket
    // then brings out the reason.
    if (r > 0) return true;
    if (r == 0) return false;
    // An interrupted poll goes round again with the time recomputed, so signals cannot stretch the
    // deadline.
    if (errno != EINTR) return false;
  }
}

// A text member of an object: the value, or "" with *bad set when it is not a text.
std::string textMember(const OJson& j, const char* name, bool* missing, bool* bad) {
  // The two flags are only ever set here, not cleared, so the caller starts them at false and may
  // check them after several reads.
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

// Sends all of `data` before the deadline.
bool sendAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process. MSG_DONTWAIT leaves the waiting to waitFor, which knows the deadline.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // The kernel may take only part of the data; the rest goes out on the next round.
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of a header in a message head ("" when absent); the head's first line is skipped.
std::string headerValue(const std::string& head, std::string_view name) {
  // Header names match in any case. The lowered copy has the same length as the head, so a
  // position found in it also holds in the original, from which the value is cut with its case
  // kept.
  const std::string lower = lowerCase(head);
  // The leading line break ties the match to the start of a line and is what skips the first line.
  // For "POST /Sub HTTP/1.1\r\nContent-Length: 12" the key is found at 18 and is 17 long, so the
  // value starts at 35 and trims to "12".
  const std::string key = "\r\n" + lowerCase(std::string(name)) + ":";
  size_t at = lower.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  // The last header has no line break after it, since the head is passed without its blank line;
  // its value then runs to the end.
  size_t end = head.find("\r\n", at);
  std::string value = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value;
}

constexpr size_t kMaxHead = 65536;
// 16 MiB. A larger announced length is turned down as soon as the head is read, before the body is
// collected.
constexpr size_t kMaxBody = 16u << 20;

// One message read from fd before the deadline: its head (without the blank line) and its body
// of Content-Length bytes. False on time-out, a closed peer, or a message out of bounds; `why`
// says which.
bool readMessage(int fd, Clock::time_point deadline, std::string& buffered, std::string& head,
                 std::string& body, std::string& why) {
  // `buffered` belongs to the caller and may already hold bytes from an earlier read, so it is
  // examined before the first recv.
  char buf[8192];
  size_t headEnd = std::string::npos, wanted = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      size_t at = buffered.find("\r\n\r\n");
      if (at != std::string::npos) {
        // Past the four bytes of the blank line. With a 100-byte head and a length of 20, headEnd
        // is 104 and the message is complete at 124 buffered bytes.
        headEnd = at + 4;
        head = buffered.substr(0, at);
        const std::string length = headerValue(head, "Content-Length");
        // The whole text must be a plain number: "12a", "-1", an overflowing value or a missing
        // header all end as "bad length". A message without Content-Length is therefore not
        // accepted, whatever its body.
        auto [e, ec] = std::from_chars(length.data(), length.data() + length.size(), wanted);
        if (length.empty() || ec != std::errc() || e != length.data() + length.size() ||
            wanted > kMaxBody) {
          why = "bad length";
          return false;
        }
      } else if (buffered.size() > kMaxHead) {
        why = "header too long";
        return false;
      }
    }
    if (headEnd != std::string::npos && buffered.size() >= headEnd + wanted) {
      body = buffered.substr(headEnd, wanted);
      // Only this message is removed; bytes of a following one stay in `buffered` for the next
      // call.
      buffered.erase(0, headEnd + wanted);
      return true;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      buffered.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      why = "connection closed";
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      if (!waitFor(fd, POLLIN, deadline)) {
        why = "i/o timeout";
        return false;
      }
    } else {
      why = sysError();
      return false;
    }
  }
}

}  // namespace

// The "call" and "reply" prefixes keep the two kinds of MAC apart, so one made for a call cannot
// pass as the proof of a reply. Both ends must build this text byte for byte alike.
std::string CallMac(std::string_view secret, std::string_view nonce, std::string_view body) {
  return crypto::HmacSha256Hex(secret, "call\n" + std::string(nonce) + "\n" + std::string(body));
}

// Covering the call's MAC ties a reply to one call: a proof made for an earlier call does not
// match a later one, even when the bodies are equal.
std::string ReplyProof(std::string_view secret, std::string_view callMac, std::string_view body) {
  return crypto::HmacSha256Hex(secret,
                               "reply\n" + std::string(callMac) + "\n" + std::string(body));
}

std::string CallBody(std::string_view method, std::string_view arg) {
  OJson j = {{"method", std::string(method)}, {"arg", std::string(arg)}};
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw.
  return j.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Result<SubCall> ParseCall(std::string_view body) {
  std::string why;
  OJson j = base::ParseJson<OJson>(body, &why);
  if (j.is_discarded()) return Status::Error("rpc: " + why);
  if (!j.is_object()) return Status::Error("rpc: the call is not an object");
  // Both members are required, unlike in ParseReply, but either may be an empty text.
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

// A non-empty "error" wins and becomes the failed status, whatever "reply" holds. An absent member
// counts as empty, so "{}" is a success with an empty reply.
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

// Opens the connection only; the secret is not tried until the first Call. The timeout covers the
// connect alone, as each Call brings its own.
Result<std::unique_ptr<SubClient>> SubClient::Connect(const std::string& port,
                                                      std::chrono::milliseconds timeout,
                                                      std::string secret) {
  const std::string address = "127.0.0.1:" + port;
  int number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The text must be a number from 1 to 65535 and nothing else, so "", "0" and "80a" are turned
  // down before a socket is made.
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
    // Kept before the close, which may change errno.
    std::string why = sysError();
    ::close(fd);
    return Status::Error("dial tcp " + address + ": " + why);
  }
  if (rc != 0) {
    // The socket is non-blocking, so the connect usually finishes in the background. It turns
    // writable on success and on failure alike, and only SO_ERROR below tells which.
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
  // Without TCP_NODELAY a small message could be held back until earlier data is acknowledged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The client owns the descriptor from here on, and its destructor closes it.
  return std::unique_ptr<SubClient>(new SubClient(fd, port, std::move(secret)));
}

SubClient::~SubClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Looks without waiting: an idle connection gives no event and counts as open.
bool SubClient::PeerClosed() const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP)) return true;
  char c;
  // MSG_PEEK leaves the byte in place. A result of 0 is the peer's orderly close.
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // Bytes before a request are no answer of ours either: the connection is not fit for a call.
  return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// One deadline covers sending and reading together. After a time-out the reply may still arrive on
// this socket; PeerClosed then returns true for those stray bytes, and a further Call that read
// them would fail on the proof.
Result<std::string> SubClient::Call(std::string_view method, std::string_view arg,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string body = CallBody(method, arg);
  const std::string nonce = crypto::RandomHex(32);
  const std::string mac = CallMac(secret_, nonce, body);
  // The MAC is taken over the very bytes sent as the body, so the body must not be formatted again
  // in between.
  const std::string request = "POST /Sub HTTP/1.1\r\nHost: 127.0.0.1:" + port_ +
                              "\r\nContent-Type: application/json\r\nX-Sub-Auth: " + nonce + "." +
                              mac + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  if (!sendAll(fd_, request, deadline)) {
    return Status::Error(Clock::now() >= deadline ? "rpc: write: i/o timeout"
                                                  : "rpc: write: " + sysError());
  }
  std::string buffered, head, reply, why;
  if (!readMessage(fd_, deadline, buffered, head, reply, why)) {
    if (why == "connection closed") return Status::Error("rpc: connection closed by the display");
    return Status::Error("rpc: read: " + why);
  }
  // Checked before the status line and the body are looked at. The server's 403 carries no proof,
  // so a refused call also ends here, as kUnprovenReply and not as an HTTP error.
  if (!crypto::SameSecret(headerValue(head, "X-Sub-Proof"), ReplyProof(secret_, mac, reply)))
    return Status::Error(std::string(kUnprovenReply));
  if (head.rfind("HTTP/1.1 200", 0) != 0 && head.rfind("HTTP/1.0 200", 0) != 0)
    return Status::Error("rpc: " + head.substr(0, head.find("\r\n")));
  return ParseReply(reply);
}

struct SubServer::Conn {
  int fd = -1;
  bool proven = false;  // has made a call with a valid MAC
  bool done = false;    // its thread has finished
};

SubServer::SubServer(Handler handler, Secret secret, Limits limits)
    : handler_(std::move(handler)), secret_(std::move(secret)), limits_(limits) {}

SubServer::~SubServer() {
  Stop();
  std::unique_lock lock(connMutex_);
  // The connection threads are detached and use this object, so it must outlive them; running_
  // counts them. Serve is not counted, so the caller must let it return before destroying the
  // server.
  ended_.wait(lock, [this] { return running_ == 0; });
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Must succeed before Serve, which returns at once without a listening socket. Port 0 lets the
// system choose a free port.
Status SubServer::Listen(int port) {
  const std::string address = "listen tcp 127.0.0.1:" + std::to_string(port);
  if (port < 0 || port > 65535) return Status::Error(address + ": invalid port");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::Error(address + ": " + sysError());
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    std::string why = sysError();
    ::close(fd);
    return Status::Error(address + ": " + why);
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  // Read back from the socket, so port_ holds the real number even when 0 was asked for.
  port_ = ntohs(sa.sin_port);
  listenFd_ = fd;
  return Status();
}

void SubServer::refusedOnce(const std::string& why) {
  std::lock_guard lock(connMutex_);
  // A client that retries with the same failure is logged once; the next entry comes when the
  // reason changes.
  if (why == lastRefusal_) return;
  lastRefusal_ = why;
  logger::Error("副屏拒绝调用:%s", why);
}

// Room for the connection within the bound: the oldest connection that has not proven itself
// is closed to make it. False when every connection has.
bool SubServer::admit(const std::shared_ptr<Conn>& c) {
  std::lock_guard lock(connMutex_);
  std::erase_if(conns_, [](const std::shared_ptr<Conn>& o) { return o->done; });
  // A limit of 0 or less counts as 1.
  if (conns_.size() >= static_cast<size_t>(std::max(1, limits_.connections))) {
    // New connections are appended, so the first match is the oldest. With a limit of 2 and a
    // proven and an unproven connection present, the second gives way.
    auto victim = std::find_if(conns_.begin(), conns_.end(),
                               [](const std::shared_ptr<Conn>& o) { return !o->proven; });
    if (victim == conns_.end()) return false;
    ::shutdown((*victim)->fd, SHUT_RDWR);  // its thread sees the end at once and closes it
    conns_.erase(victim);
  }
  conns_.push_back(c);
  return true;
}

// Runs on the connection's own thread, which alone closes the descriptor. Calls are answered in
// turn until a time-out, a failed read or write, a refusal or Stop ends the loop.
void SubServer::serveConnection(const std::shared_ptr<Conn>& c) {
  std::string buffered;
  for (bool first = true; !stopping_; first = false) {
    // A new connection must send its call within the request limit; a proven one may then rest.
    const auto idle = first || !c->proven ? limits_.request : limits_.idle;
    const auto idleUntil = Clock::now() + idle;
    // Bytes left over from the previous read may already hold the next call, and poll would not
    // report them.
    bool ready = !buffered.empty();
    while (!ready && !stopping_ && Clock::now() < idleUntil) {
      // Waits in slices of at most 100 ms so that stopping_ is noticed soon.
      ready = waitFor(c->fd, POLLIN, std::min(idleUntil, Clock::now() + std::chrono::milliseconds(100)));
    }
    if (!ready) break;
    std::string head, body, why;
    if (!readMessage(c->fd, Clock::now() + limits_.request, buffered, head, body, why)) break;
    const std::string auth = headerValue(head, "X-Sub-Auth");
    const size_t dot = auth.find('.');
    // Asked for again on each call, so a changed secret applies to connections already open. An
    // empty one refuses every call.
    const std::string secret = secret_ ? secret_() : "";
    // The header reads nonce, dot, MAC. The dot is tested first because the substr calls after it
    // rely on its position.
    const bool valid =
        head.rfind("POST /Sub ", 0) == 0 && dot != std::string::npos && !secret.empty() &&
        crypto::SameSecret(auth.substr(dot + 1), CallMac(secret, auth.substr(0, dot), body));
    if (!valid) {
      refusedOnce(secret.empty() ? "no link secret" : "a call without the link's MAC");
      const std::string refusal = ReplyBody("", "unauthorized");
      sendAll(c->fd,
              "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: "
              "close\r\nContent-Length: " +
                  std::to_string(refusal.size()) + "\r\n\r\n" + refusal,
              Clock::now() + limits_.request);
      break;
    }
    {
      // admit reads this flag from the accepting thread, hence the lock; from here on the
      // connection can no longer be pushed out by a new one.
      std::lock_guard lock(connMutex_);
      c->proven = true;
    }
    // Parsed only once the MAC has matched. A malformed call is still answered with 200 and a
    // proof, its error in the body, and the connection stays open.
    auto call = ParseCall(body);
    std::string error;
    if (!call.ok()) {
      error = call.status().message();
    } else {
      // One lock for all connections: the handler runs one call at a time and need not guard
      // against itself, but a slow call holds up the others.
      std::lock_guard lock(handlerMutex_);
      // The handler returns an error text, and an empty one means success; the "reply" member is
      // left empty either way.
      error = handler_(call->method, call->arg);
    }
    const std::string reply = ReplyBody("", error);
    const std::string proof = ReplyProof(secret, auth.substr(dot + 1), reply);
    if (!sendAll(c->fd,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Sub-Proof: " + proof +
                     "\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" +
                     reply,
                 Clock::now() + limits_.request))
      break;
  }
  ::shutdown(c->fd, SHUT_RDWR);
  // Closing and setting fd to -1 happen under the lock so that Stop and admit cannot shut down a
  // descriptor number the system has since given to something else.
  std::lock_guard lock(connMutex_);
  ::close(c->fd);
  c->fd = -1;
  c->done = true;
  std::erase(conns_, c);
  --running_;
  // Notified with the lock still held: the waiting destructor cannot go on and destroy ended_
  // while this call is using it.
  ended_.notify_all();
}

void SubServer::Serve() {
  while (!stopping_ && listenFd_ >= 0) {
    // The short wait lets the loop see Stop, which does not touch the listening socket.
    if (!waitFor(listenFd_, POLLIN, Clock::now() + std::chrono::milliseconds(100))) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      logger::Error("连接错误%s:", sysError());
      // The waiting connection keeps the socket readable after such a failure, for example when
      // descriptors run out, so without a pause the loop would spin and flood the log.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    if (!admit(c)) {
      ::close(fd);
      continue;
    }
    {
      std::lock_guard lock(connMutex_);
      // Counted before the thread starts; counting inside it would let the destructor see 0 while
      // a thread was about to run.
      ++running_;
    }
    std::thread([this, c] { serveConnection(c); }).detach();
  }
}

// Does not wait. The shutdown wakes threads blocked on their sockets, and each closes its own; a
// handler already running finishes first. The destructor does the waiting.
void SubServer::Stop() {
  stopping_ = true;
  std::lock_guard lock(connMutex_);
  for (auto& c : conns_)
    if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
}

}  // namespace zavropos::oriaView
