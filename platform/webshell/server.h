// Server: the loopback HTTP server of the pages. It serves the embedded files (index.html for
// routes of the pages' history mode, the program's fallback handler for other files), the bridge
// (calls answered at once and run on tasks of their own, results and events on one Server-Sent-
// Events stream per page, events from the pages, window commands), and refuses every request
// that does not carry this run's token, names another Host, or comes from another origin.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/webshell/assets.h"
#include "platform/webshell/events.h"
#include "platform/webshell/json.h"
#include "platform/webshell/registry.h"
#include "platform/webshell/tasks.h"

namespace zavropos::webshell {

// A request for a file that is not embedded.
struct FallbackRequest {
  std::string path;   // as sent: percent-encoded, without the query
  std::string query;  // without "?"; empty when none
};

struct FallbackResponse {
  int status = 404;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
};

using FallbackHandler = std::function<void(const FallbackRequest&, FallbackResponse&)>;

// Runs a window command ("maximise", ...) with its arguments; the value answered to the page or
// the reason for refusing it.
using WindowCommandHandler = std::function<Result<Json>(const std::string& cmd, const Json& args)>;

// Limits against other local processes; a refusal is logged with the client and the limit.
struct ServerLimits {
  // The whole of a request (headers and body) must arrive within this time.
  std::chrono::milliseconds requestTimeout{10000};
  // An open connection waits this long for its next request.
  std::chrono::milliseconds keepAliveTimeout{5000};
  // Connections open at once, each with a worker of its own. A newcomer at the bound closes the
  // oldest connection that has not yet sent a request with this run's token or cookie, so
  // a local process holding many connections crowds out only its own; when every connection
  // holds the token, the newcomer is refused (503).
  int maxConnections = 256;
  // Bytes of a request body (after decoding gzip or deflate); a larger one is refused (413)
  // before it is read in full, and its call is never run.
  size_t maxBodyBytes = 4u << 20;
};

struct ServerOptions {
  int port = 0;                                // 0: a free port (tests)
  std::string token;                           // empty: a fresh random token
  std::vector<Assets> assets;                  // searched in order
  FallbackHandler fallback;                    // files not embedded; nullptr: 404
  WindowCommandHandler window;                 // nullptr: window commands refused
  std::chrono::milliseconds heartbeat{10000};  // comment line on an idle stream
  ServerLimits limits;
  // Runs on a task of its own each time a page's event stream opens (a page loaded or reloaded),
  // once events sent from then on reach that page.
  std::function<void()> onStreamOpen;
};

class Server {
 public:
  // The registry and hub must outlive the tasks the server starts on `tasks`: stop the server,
  // release the hub's listeners and wait for the tasks before destroying them.
  Server(ServerOptions options, const Registry& registry, EventHub& hub, Tasks& tasks);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 at the port and starts serving on a thread of its own. Fails when the port
  // cannot be bound.
  Status Start();

  // Ends the streams and stops serving; waits for the requests in progress. Idempotent.
  void Stop();

  int Port() const { return port_; }
  const std::string& Token() const { return options_.token; }
  // "http://127.0.0.1:<port>"
  std::string Origin() const;
  // The address the window opens: the origin, "/?token=" and the token.
  std::string StartUrl() const;
  // The name of the cookie that carries the token.
  std::string CookieName() const;
  // Connections open now (tests).
  int OpenConnections() const;

 private:
  struct Impl;
  ServerOptions options_;
  const Registry& registry_;
  EventHub& hub_;
  Tasks& tasks_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
};

// A random token of 64 hex digits from the system's random source.
std::string NewToken();

}  // namespace zavropos::webshell
