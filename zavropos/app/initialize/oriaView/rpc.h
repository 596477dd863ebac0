// The display's call framing over HTTP/1.1 on loopback: each call is one "POST /Sub" whose body
// is {"method","arg"} (both texts), answered 200 with {"reply","error"} (both texts; an empty
// error is success). The till keeps one connection open; the display serves one connection at a
// time and closes one that stays silent for its idle limit.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"

namespace httplib {
class Server;
}

namespace zavropos::oriaView {

// One decoded call.
struct SubCall {
  std::string method;  // "Sub.SendSellData" and the like
  std::string arg;
};

std::string CallBody(std::string_view method, std::string_view arg);
// Errors: not JSON, not an object, "method" or "arg" missing or not a text.
Result<SubCall> ParseCall(std::string_view body);
std::string ReplyBody(std::string_view reply, std::string_view error);
// The reply text, or the peer's error text as the failure; errors for a body that is no reply.
Result<std::string> ParseReply(std::string_view body);

// The till's end: one TCP connection to 127.0.0.1. Not thread-safe; the link's lock serialises
// its use.
class SubClient {
 public:
  // Connects within `timeout`. The failure names the address and the system's error.
  static Result<std::unique_ptr<SubClient>> Connect(const std::string& port,
                                                    std::chrono::milliseconds timeout);
  ~SubClient();
  SubClient(const SubClient&) = delete;
  SubClient& operator=(const SubClient&) = delete;

  // Whether the display has closed its end (an idle connection it dropped); does not wait.
  bool PeerClosed() const;
  // One call, sent and answered within `timeout`: the reply, or the transport failure or the
  // display's error. After a failure the connection is of no further use.
  Result<std::string> Call(std::string_view method, std::string_view arg,
                           std::chrono::milliseconds timeout);

 private:
  explicit SubClient(int fd, std::string port) : fd_(fd), port_(std::move(port)) {}
  int fd_;
  std::string port_;
};

// The display's end: "POST /Sub" on 127.0.0.1, one connection at a time.
class SubServer {
 public:
  // The method's error text ("" for success); the reply is always empty.
  using Handler = std::function<std::string(const std::string& method, const std::string& arg)>;
  SubServer(Handler handler, std::chrono::seconds idleLimit = std::chrono::seconds(60));
  ~SubServer();

  // Listens on 127.0.0.1 at `port` (0: any free port). The failure of binding.
  Status Listen(int port);
  int Port() const { return port_; }
  // Serves until Stop. An accept failure is logged "连接错误%s:" and accepting goes on.
  void Serve();
  // Ends Serve; any thread.
  void Stop();

 private:
  Handler handler_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

}  // namespace zavropos::oriaView
