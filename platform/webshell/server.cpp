// The HTTP side of the bridge over cpp-httplib. The library parses requests and writes answers;
// the connections are ours: each runs on a worker of its own with a deadline for the whole of
// every request, so local processes that send slowly or open many connections cannot keep the
// pages unanswered.
#include "platform/webshell/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/json.h"
#include "platform/base/log.h"

namespace zavropos::webshell {
namespace {

using Clock = std::chrono::steady_clock;
using Handled = httplib::Server::HandlerResponse;

bool sameText(std::string_view a, std::string_view b) {
  // Constant time over the length of the expected text, so the token cannot be guessed bytewise.
  unsigned diff = a.size() ^ b.size();
  for (size_t i = 0; i < b.size(); ++i) diff |= unsigned(i < a.size() ? a[i] : 0) ^ unsigned(b[i]);
  return diff == 0;
}

std::string cookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name &&
        part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    pos = end + 1;
  }
  return "";
}

void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(why, "text/plain; charset=utf-8");
}

std::string_view lastSegment(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string peerOf(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

// One admitted connection, as the bound sees it.
struct Connection {
  int fd = -1;
  // Has sent a request whose headers carry this run's token or cookie: one of the pages'.
  std::atomic<bool> trusted{false};
  bool evicted = false;  // closed by the bound to make room (the server's connection mutex)
};

// What a handler tells the connection it runs on (the same thread).
struct ConnectionState {
  Connection* connection = nullptr;
  bool closeAfter = false;  // the request's body was left unread: the connection cannot go on
};
thread_local ConnectionState* currentConnection = nullptr;

void closeAfterThisRequest() {
  if (currentConnection) currentConnection->closeAfter = true;
}

// The request's headers carry the token: only the pages have it, so the connection is theirs
// from here on, also while its body is still on the way.
void tokenAccepted() {
  if (currentConnection && currentConnection->connection) {
    currentConnection->connection->trusted.store(true);
  }
}

// Waits until the socket is ready for `events`, the deadline passes or the server stops; in
// short slices so a stop is noticed.
bool waitReady(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stop) {
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline || stop.load(std::memory_order_relaxed)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, int(std::min<long long>(left + 1, 100)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// A connection's socket as the library reads and writes it. Reads end at the deadline of the
// request in progress; writes, which the event stream makes long, have a time-out per write.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int fd, std::chrono::milliseconds writeTimeout, const std::atomic<bool>& stop)
      : fd_(fd), writeTimeout_(writeTimeout), stop_(stop) {}

  void StartRequest(Clock::time_point deadline) {
    deadline_ = deadline;
    expired_ = false;
  }
  bool Expired() const { return expired_; }

  bool is_readable() const override { return ready(POLLIN, deadline_); }
  bool is_writable() const override { return writable(); }

  ssize_t read(char* ptr, size_t size) override {
    if (!ready(POLLIN, deadline_)) return -1;
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!writable()) return -1;
    for (;;) {
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  bool ready(short events, Clock::time_point deadline) const {
    if (waitReady(fd_, events, deadline, stop_)) return true;
    if (events == POLLIN && Clock::now() >= deadline) expired_ = true;
    return false;
  }

  // An answer under way is finished even while the server stops; the event stream ends by its
  // hub.
  bool writable() const {
    static const std::atomic<bool> never{false};
    return waitReady(fd_, POLLOUT, Clock::now() + writeTimeout_, never);
  }

  template <class Fn>
  void address(Fn fn, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (fn(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) {
      return;
    }
    char host[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host)) ip = host;
    port = ntohs(addr.sin_port);
  }

  int fd_;
  std::chrono::milliseconds writeTimeout_;
  const std::atomic<bool>& stop_;
  Clock::time_point deadline_ = Clock::now();
  mutable bool expired_ = false;
};

// The client's Accept-Encoding, moved where the library does not look: it would compress every
// answer itself while the page waits, where the files have their forms made at build time.
constexpr const char* kAcceptEncoding = "X-Zavro-Accept-Encoding";
void hideAcceptEncoding(httplib::Request& req) {
  auto range = req.headers.equal_range("Accept-Encoding");
  std::string value;
  for (auto it = range.first; it != range.second; ++it)
    value += (value.empty() ? "" : ",") + it->second;
  req.headers.erase(range.first, range.second);
  if (!value.empty()) req.headers.emplace(kAcceptEncoding, value);
}

// Whether the Accept-Encoding text accepts the coding (a token, with no "q=0").
bool accepts(const std::string& header, std::string_view coding) {
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t end = header.find(',', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view item(header.data() + pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    std::string_view token = item.substr(0, item.find(';'));
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token == coding) {
      auto q = item.find("q=");
      if (q == std::string_view::npos) return true;
      return std::strtod(std::string(item.substr(q + 2)).c_str(), nullptr) > 0;
    }
    pos = end + 1;
  }
  return false;
}

// Workers made as connections need them, up to a bound, and kept for the next ones.
class Workers : public httplib::TaskQueue {
 public:
  explicit Workers(size_t max) : max_(max) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && threads_.size() < max_) {
      threads_.emplace_back([this] { work(); });
    } else {
      ready_.notify_one();
    }
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// Writes a short answer on a connection the library never sees.
void writeRaw(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

// Closes a connection whose peer may still be sending: the write side first, then what arrives
// is read and dropped for a moment, so the peer reads our answer rather than a reset.
void lingeringClose(int fd, const std::atomic<bool>& stop) {
  ::shutdown(fd, SHUT_WR);
  auto until = Clock::now() + std::chrono::milliseconds(500);
  char sink[16384];
  size_t dropped = 0;
  while (dropped < (8u << 20) && waitReady(fd, POLLIN, until, stop)) {
    ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) break;
    dropped += size_t(n);
  }
  ::close(fd);
}

// Writes one chunk of a chunked answer: its size in hex, the text, and the line ends, in one
// write so a reader never sees a chunk's header without its text.
bool writeChunk(httplib::DataSink& sink, std::string_view text) {
  char size[20];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", text.size());
  std::string chunk;
  chunk.reserve(size_t(n) + text.size() + 2);
  chunk.append(size, size_t(n)).append(text).append("\r\n");
  return sink.write(chunk.data(), chunk.size());
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += size_t(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// The library's server with our connections in place of its own.
class GuardedHttp : public httplib::Server {
 public:
  explicit GuardedHttp(const ServerOptions& options) : options_(options) {}

  void Stopping() { stopping_.store(true); }
  // The library listens with a backlog of 5: a burst of connections would wait in the kernel
  // for retransmissions rather than reach the bound and be answered.
  void WidenBacklog(int n) { ::listen(svr_sock_, n); }
  int Open() const { return open_.load(); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    struct Count {
      std::atomic<int>& n;
      ~Count() { --n; }
    } count{open_};
    ++open_;
    Connection self;
    self.fd = sock;
    if (!admit(self)) {
      logger::Error("页面服务拒绝连接 %s: 已有%d个页面的连接(上限%d)", peerOf(sock),
                    options_.limits.maxConnections, options_.limits.maxConnections);
      writeRaw(
          sock,
          "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      // At once: a flood of refused connections must not hold the workers or the descriptors.
      ::shutdown(sock, SHUT_WR);
      ::close(sock);
      return true;
    }
    // An answer goes out in several writes (headers, body); waiting for the peer's delayed
    // acknowledgement before the second one would cost every file 40 ms.
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    GuardedStream stream(sock, options_.limits.requestTimeout, stopping_);
    bool ok = true;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      auto idleUntil =
          Clock::now() + (left == keep_alive_max_count_ ? options_.limits.requestTimeout
                                                        : options_.limits.keepAliveTimeout);
      if (!waitReady(sock, POLLIN, idleUntil, stopping_)) break;
      stream.StartRequest(Clock::now() + options_.limits.requestTimeout);
      ConnectionState state;
      state.connection = &self;
      currentConnection = &state;
      bool closed = false;
      ok = process_request(stream, left == 1 || stopping_.load(), closed, hideAcceptEncoding);
      currentConnection = nullptr;
      if (stream.Expired()) {
        logger::Error("页面服务断开 %s: 请求未在%dms内收完", peerOf(sock),
                      int(options_.limits.requestTimeout.count()));
        break;
      }
      if (!ok || closed || state.closeAfter || evicted(self)) break;
    }
    const bool wasEvicted = leave(self);
    if (wasEvicted) {
      ::close(sock);  // its peer was told nothing and is owed nothing
    } else {
      lingeringClose(sock, stopping_);
    }
    return ok;
  }

  // Admits the connection within the bound. At the bound, the oldest connection that has not
  // shown the token is closed to make room: the pages' own connections hold the token, so a
  // local process holding many connections can crowd out only its own. False when every
  // admitted connection holds the token.
  bool admit(Connection& c) {
    std::string victimPeer;
    int quiet = 0;
    {
      std::lock_guard lock(connMutex_);
      if (admitted_.size() >= size_t(std::max(0, options_.limits.maxConnections))) {
        auto victim = std::find_if(admitted_.begin(), admitted_.end(),
                                   [](const Connection* o) { return !o->trusted && !o->evicted; });
        if (victim == admitted_.end()) return false;
        Connection* v = *victim;
        v->evicted = true;
        // A flood makes room many times a second: the log says so once a second.
        auto now = Clock::now();
        if (now - lastEvictionLog_ >= std::chrono::seconds(1)) {
          lastEvictionLog_ = now;
          victimPeer = peerOf(v->fd);
          quiet = unloggedEvictions_;
          unloggedEvictions_ = 0;
        } else {
          ++unloggedEvictions_;
        }
        // Its worker sees the end of the stream at once and closes it; the descriptor stays its
        // own until it has left the list, so it cannot be another connection's by then.
        ::shutdown(v->fd, SHUT_RDWR);
        admitted_.erase(victim);
      }
      admitted_.push_back(&c);
    }
    if (!victimPeer.empty()) {
      logger::Error("页面服务已满%d个连接,断开最早的未带令牌的连接 %s(此前一秒内另断开%d个)",
                    options_.limits.maxConnections, victimPeer, quiet);
    }
    return true;
  }

  bool evicted(Connection& c) {
    std::lock_guard lock(connMutex_);
    return c.evicted;
  }

  // Takes the connection out of the bound before its descriptor is closed; whether it had been
  // evicted.
  bool leave(Connection& c) {
    std::lock_guard lock(connMutex_);
    if (c.evicted) return true;
    admitted_.remove(&c);
    return false;
  }

  const ServerOptions& options_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};
  std::mutex connMutex_;
  std::list<Connection*> admitted_;  // oldest first; an evicted one is taken out at once
  Clock::time_point lastEvictionLog_{};
  int unloggedEvictions_ = 0;
};

struct Server::Impl {
  explicit Impl(Server& s) : server(s), http(s.options_) {}

  Handled checkRequest(const httplib::Request& req, httplib::Response& res);
  void call(const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader);
  void emit(const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader);
  void window(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader);
  void events(const httplib::Request& req, httplib::Response& res);
  void file(const httplib::Request& req, httplib::Response& res);

  std::optional<Json> jsonBody(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader);

  Server& server;
  GuardedHttp http;
  std::thread listener;
  bool started = false;
};

Server::Server(ServerOptions options, const Registry& registry, EventHub& hub, Tasks& tasks)
    : options_(std::move(options)),
      registry_(registry),
      hub_(hub),
      tasks_(tasks),
      impl_(std::make_unique<Impl>(*this)) {
  if (options_.token.empty()) options_.token = NewToken();
}

Server::~Server() { Stop(); }

std::string Server::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string Server::StartUrl() const { return Origin() + "/?token=" + options_.token; }
std::string Server::CookieName() const { return "zavro_token_" + std::to_string(port_); }
int Server::OpenConnections() const { return impl_->http.Open(); }

// Every request passes these checks before any route runs and before its body is read.
Handled Server::Impl::checkRequest(const httplib::Request& req, httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  // A refused request's body stays unread, so its connection cannot carry another.
  auto refused = [&](int status, const std::string& why) {
    refuse(res, status, why);
    closeAfterThisRequest();
    return Handled::Handled;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server.port_);
  if (req.get_header_value_count("Host") != 1) return refused(400, "one Host header is needed");
  if (req.get_header_value("Host") != host) return refused(403, "wrong host");
  if (req.has_header("Origin") && req.get_header_value("Origin") != server.Origin()) {
    return refused(403, "cross-origin request");
  }
  if (req.has_header("Sec-Fetch-Site")) {
    auto site = req.get_header_value("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return refused(403, "cross-site request");
  }
  if (req.method == "GET" && req.has_param("token")) {
    if (!sameText(req.get_param_value("token"), server.options_.token)) {
      return refused(403, "wrong token");
    }
    // Swap the token of the address for a cookie the page's scripts cannot read, and drop it
    // from the address so it stays out of the history.
    tokenAccepted();
    res.set_header("Set-Cookie", server.CookieName() + "=" + server.options_.token +
                                     "; Path=/; HttpOnly; SameSite=Strict");
    res.set_redirect(req.path, 303);
    return Handled::Handled;
  }
  if (!sameText(cookieValue(req.get_header_value("Cookie"), server.CookieName()),
                server.options_.token)) {
    return refused(403, "missing token");
  }
  tokenAccepted();
  return Handled::Unhandled;
}

// The JSON object of a bridge request's body, read up to the size limit; nullopt after
// answering 413 or 400.
std::optional<Json> Server::Impl::jsonBody(const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
  const size_t cap = server.options_.limits.maxBodyBytes;
  auto tooLarge = [&] {
    logger::Error("页面服务拒绝 %s:%d 的%s: 请求体超过%d字节", req.remote_addr, req.remote_port,
                  req.path, cap);
    closeAfterThisRequest();
    answerJson(res, 413,
               Json{{"error", "the body is larger than " + std::to_string(cap) + " bytes"}});
    return std::nullopt;
  };
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    if (text.size() > 19 || std::strtoull(text.c_str(), nullptr, 10) > cap) return tooLarge();
  }
  std::string body;
  bool over = false;
  bool read = reader([&](const char* data, size_t n) {
    if (body.size() + n > cap) {
      over = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (over) return tooLarge();
  if (!read) {
    closeAfterThisRequest();
    answerJson(res, res.status >= 400 ? res.status : 400,
               Json{{"error", "the body could not be read"}});
    return std::nullopt;
  }
  std::string why;
  Json parsed = base::ParseJson<Json>(body, &why);
  if (parsed.is_discarded() && why.rfind("nested", 0) == 0) {
    logger::Error("页面服务拒绝 %s:%d 的%s: JSON嵌套超过%d层", req.remote_addr, req.remote_port,
                  req.path, base::JsonDepthLimit());
  }
  if (parsed.is_discarded() || !parsed.is_object()) {
    answerJson(res, 400, Json{{"error", "the body is not a JSON object"}});
    return std::nullopt;
  }
  return parsed;
}

namespace {
// The text member `key` of a request body: absent or null is "", another kind is refused.
std::optional<std::string> textMember(const Json& body, const char* key, httplib::Response& res) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) {
    answerJson(res, 400, Json{{"error", std::string(key) + " must be a string"}});
    return std::nullopt;
  }
  return it->get<std::string>();
}
}  // namespace

void Server::Impl::call(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
  auto body = jsonBody(req, res, reader);
  if (!body) return;
  auto method = textMember(*body, "method", res);
  if (!method) return;
  auto page = textMember(*body, "page", res);
  if (!page) return;
  Json id = body->value("id", Json());
  Json args = body->contains("args") ? (*body)["args"] : Json::array();
  if (Status st = server.registry_.Check(*method, args); !st.ok()) {
    answerJson(res, 400, Json{{"error", st.message()}});
    return;
  }
  const Method* m = server.registry_.Find(*method);
  server.tasks_.Spawn(
      [&hub = server.hub_, m, id, method = *method, args = std::move(args), page = *page] {
        Json result{{"id", id}};
        try {
          Json value = m->run(args);
          result["ok"] = true;
          result["value"] = std::move(value);
        } catch (const std::exception& e) {
          // The arguments stay out of the log: several methods carry passwords.
          logger::Error("调用%s出错:%s", method, e.what());
          result["ok"] = false;
          result["error"] = std::string("the method failed: ") + e.what();
        }
        hub.SendTo(page, "result", result);
      });
  answerJson(res, 202, Json{{"accepted", true}});
}

void Server::Impl::emit(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
  auto body = jsonBody(req, res, reader);
  if (!body) return;
  auto name = body->find("name");
  if (name == body->end() || !name->is_string() || name->get<std::string>().empty()) {
    answerJson(res, 400, Json{{"error", "the event has no name"}});
    return;
  }
  Json data = body->contains("data") ? (*body)["data"] : Json::array();
  if (!data.is_array()) data = Json::array({data});
  server.hub_.Deliver(name->get<std::string>(), data);
  res.status = 204;
}

void Server::Impl::window(const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
  auto body = jsonBody(req, res, reader);
  if (!body) return;
  auto cmd = textMember(*body, "cmd", res);
  if (!cmd) return;
  Json args = body->contains("args") ? (*body)["args"] : Json::array();
  if (!server.options_.window) {
    answerJson(res, 400, Json{{"error", "no window"}});
    return;
  }
  Result<Json> value = server.options_.window(*cmd, args.is_array() ? args : Json::array());
  if (!value.ok()) {
    answerJson(res, 400, Json{{"error", value.status().message()}});
    return;
  }
  answerJson(res, 200, Json{{"value", *value}});
}

void Server::Impl::events(const httplib::Request& req, httplib::Response& res) {
  std::string page = req.get_param_value("page");
  if (page.empty()) page = "anonymous-" + NewToken().substr(0, 16);
  std::optional<uint64_t> last;
  if (req.has_header("Last-Event-ID")) {
    try {
      last = std::stoull(req.get_header_value("Last-Event-ID"));
    } catch (const std::exception&) {
      last.reset();
    }
  }
  EventHub& hub = server.hub_;
  auto stream = hub.Open(page, last);
  if (server.options_.onStreamOpen) server.tasks_.Spawn(server.options_.onStreamOpen);
  res.set_header("Cache-Control", "no-store");
  // The stream frames its own chunks. The library's chunked writer ends every answer with a
  // marker held in a function-local static of the shared library, which is built on the first
  // stream's end and read by every later one without a synchronisation ThreadSanitizer can see
  // (the library is not instrumented): each stream's end then reads as a race with the first.
  // Written here, a stream shares nothing with another connection.
  res.set_header("Transfer-Encoding", "chunked");
  res.set_content_provider(
      "text/event-stream",
      [&hub, heartbeat = server.options_.heartbeat, stream, opened = false](
          size_t, httplib::DataSink& sink) mutable {
        if (!opened) {
          opened = true;
          return writeChunk(sink, ": stream open\n\n");
        }
        auto msg = hub.Next(*stream, heartbeat);
        if (!msg) {
          if (hub.Ended(*stream)) {
            bool ok = sink.write("0\r\n\r\n", 5);
            sink.done();
            return ok;
          }
          return writeChunk(sink, ": ping\n\n");
        }
        return writeChunk(sink, "id: " + std::to_string(msg->id) + "\nevent: " + msg->event +
                                    "\ndata: " + msg->data + "\n\n");
      },
      [&hub, stream](bool) { hub.Close(*stream); });
}

void Server::Impl::file(const httplib::Request& req, httplib::Response& res) {
  const ServerOptions& options = server.options_;
  std::string path = req.path;
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const Asset* asset = nullptr;
  for (const auto& table : options.assets) {
    if ((asset = table.Find(path))) break;
  }
  if (!asset && lastSegment(path).find('.') != std::string_view::npos) {
    if (!options.fallback) {
      refuse(res, 404, "not found");
      return;
    }
    FallbackRequest freq;
    freq.path = req.target.empty() ? req.path : req.target;
    if (auto q = freq.path.find('?'); q != std::string::npos) {
      freq.query = freq.path.substr(q + 1);
      freq.path.resize(q);
    }
    FallbackResponse fres;
    options.fallback(freq, fres);
    res.status = fres.status;
    res.set_content(std::move(fres.body), fres.contentType.c_str());
    return;
  }
  if (!asset) {
    // A route of the pages' history mode.
    for (const auto& table : options.assets) {
      if ((asset = table.Find("index.html"))) break;
    }
    if (!asset) {
      refuse(res, 404, "not found");
      return;
    }
  }
  if (asset->path == "index.html") {
    res.set_header("Content-Security-Policy", "script-src 'self'");
    res.set_header("Cache-Control", "no-cache");
  }
  res.status = 200;
  std::string_view body = asset->data;
  if (!asset->gzip.empty() || !asset->brotli.empty()) {
    res.set_header("Vary", "Accept-Encoding");
    const std::string accepted = req.get_header_value(kAcceptEncoding);
    if (!asset->brotli.empty() && accepts(accepted, "br")) {
      body = asset->brotli;
      res.set_header("Content-Encoding", "br");
    } else if (!asset->gzip.empty() && accepts(accepted, "gzip")) {
      body = asset->gzip;
      res.set_header("Content-Encoding", "gzip");
    }
  }
  res.set_content(body.data(), body.size(), std::string(asset->contentType).c_str());
}

Status Server::Start() {
  // A page that closes its connection must not end the program through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  auto& http = impl_->http;
  // Besides the connections allowed, a few workers answer the ones refused for their number.
  const size_t workers = size_t(std::max(1, options_.limits.maxConnections)) + 4;
  http.new_task_queue = [workers] { return new Workers(workers); };
  http.set_keep_alive_max_count(100);
  http.set_payload_max_length(options_.limits.maxBodyBytes);
  http.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        logger::Error("页面服务处理%s出错", req.path);
        refuse(res, 500, "internal error");
      });

  Impl* impl = impl_.get();
  http.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    return impl->checkRequest(req, res);
  });
  auto bodyRoute = [impl](auto member) {
    return
        [impl, member](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) { (impl->*member)(req, res, reader); };
  };
  http.Post("/bridge/call", bodyRoute(&Impl::call));
  http.Post("/bridge/emit", bodyRoute(&Impl::emit));
  http.Post("/bridge/window", bodyRoute(&Impl::window));
  http.Get("/bridge/events",
           [impl](const httplib::Request& req, httplib::Response& res) { impl->events(req, res); });
  http.Get(".*",
           [impl](const httplib::Request& req, httplib::Response& res) { impl->file(req, res); });

  port_ = options_.port == 0 ? http.bind_to_any_port("127.0.0.1")
                             : (http.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    port_ = 0;
    return Status::Error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  }
  http.WidenBacklog(std::max(64, options_.limits.maxConnections * 2));
  impl_->started = true;
  impl_->listener = std::thread([this] { impl_->http.listen_after_bind(); });
  return Status();
}

void Server::Stop() {
  if (!impl_ || !impl_->started) return;
  impl_->started = false;
  hub_.EndStreams();
  impl_->http.Stopping();
  impl_->http.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace zavropos::webshell
