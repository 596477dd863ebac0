// The display's call framing over HTTP/1.1 on loopback: each call is one "POST /Sub" whose body
// is {"method","arg"} (both texts), answered 200 with {"reply","error"} (both texts; an empty
// error is success). Both ends hold the folder's link secret: each call carries a fresh nonce
// and its MAC ("X-Sub-Auth: <nonce>.<mac>"), each reply the MAC of that call and the reply's
// body ("X-Sub-Proof"). The display answers no call without a valid MAC, and the till takes no
// reply without a valid proof, so another local process can neither drive the display nor pose
// as it on its port. The till keeps one connection open; the display closes a connection that
// stays silent for its idle limit, or that takes longer than the request limit to send a call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zavropos/app/common/utils/logger/status.h"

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
// The MAC a call carries, and the proof its reply carries, under the link secret.
std::string CallMac(std::string_view secret, std::string_view nonce, std::string_view body);
std::string ReplyProof(std::string_view secret, std::string_view callMac, std::string_view body);

// The failure of a reply that does not prove the display holds the secret: it is not ours.
constexpr std::string_view kUnprovenReply = "rpc: the reply is not the display's";
// The reply text, or the peer's error text as the failure; errors for a body that is no reply.
Result<std::string> ParseReply(std::string_view body);

// The till's end: one TCP connection to 127.0.0.1. Not thread-safe; the link's lock serialises
// its use.
class SubClient {
 public:
  // Connects within `timeout`; calls are signed with `secret`. The failure names the address and
  // the system's error.
  static Result<std::unique_ptr<SubClient>> Connect(const std::string& port,
                                                    std::chrono::milliseconds timeout,
                                                    std::string secret);
  ~SubClient();
  SubClient(const SubClient&) = delete;
  SubClient& operator=(const SubClient&) = delete;

  // Whether the display has closed its end (an idle connection it dropped); does not wait.
  bool PeerClosed() const;
  // One call, sent and answered within `timeout`: the reply, or the transport failure, the
  // display's error, or kUnprovenReply for an answer without a valid proof. After a failure the
  // connection is of no further use.
  Result<std::string> Call(std::string_view method, std::string_view arg,
                           std::chrono::milliseconds timeout);

 private:
  SubClient(int fd, std::string port, std::string secret)
      : fd_(fd), port_(std::move(port)), secret_(std::move(secret)) {}
  int fd_;
  std::string port_;
  std::string secret_;
};

// The display's end: "POST /Sub" on 127.0.0.1. Several connections are served at once (a silent
// or trickling one cannot hold the others up), but the handler runs one call at a time, so calls
// reach the pages in the order they were answered.
class SubServer {
 public:
  // The method's error text ("" for success); the reply is always empty.
  using Handler = std::function<std::string(const std::string& method, const std::string& arg)>;
  // The link secret as the folder holds it now; "" while there is none (every call is refused).
  using Secret = std::function<std::string()>;
  struct Limits {
    std::chrono::milliseconds idle{60000};    // a proven connection's silence between calls
    std::chrono::milliseconds request{3000};  // one whole call, from its first byte
    int connections = 8;                      // at once; the oldest unproven one makes room
  };
  SubServer(Handler handler, Secret secret, Limits limits);
  SubServer(Handler handler, Secret secret) : SubServer(std::move(handler), std::move(secret), {}) {}
  ~SubServer();

  // Listens on 127.0.0.1 at `port` (0: any free port). The failure of binding.
  Status Listen(int port);
  int Port() const { return port_; }
  // Serves until Stop. An accept failure is logged "连接错误%s:" and accepting goes on.
  void Serve();
  // Ends Serve and every connection; any thread.
  void Stop();

 private:
  struct Conn;
  void serveConnection(const std::shared_ptr<Conn>& c);
  bool admit(const std::shared_ptr<Conn>& c);
  void refusedOnce(const std::string& why);

  Handler handler_;
  Secret secret_;
  Limits limits_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex handlerMutex_;  // one call at a time
  std::mutex connMutex_;     // guards what follows
  std::vector<std::shared_ptr<Conn>> conns_;
  int running_ = 0;  // connection threads not yet ended
  std::condition_variable ended_;
  std::string lastRefusal_;  // logged once until it changes
};

}  // namespace zavropos::oriaView
