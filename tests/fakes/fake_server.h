// FakeServer: the common part of every stand-in for an outside service: a cpp-httplib server on
// 127.0.0.1 with a free port, in-memory routes, a record of every request received, and failure
// modes that a test sets per path (time-out, error status, malformed or truncated body).
//
// Debian's cpp-httplib is a prebuilt library without ThreadSanitizer's instrumentation; this
// library therefore defines __tsan_default_suppressions for it, and a test program linking a fake
// must not define its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zavropos::fakes {

// One request as the fake received it.
struct Received {
  std::string method;                         // "GET", "POST"
  std::string path;                           // without the query, leading "/" kept
  std::map<std::string, std::string> params;  // query and form fields, decoded
  std::multimap<std::string, std::string> headers;
  std::string body;
};

// What an answer of the service is: a status, a content type and a body.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
};

// How a path misbehaves instead of answering normally.
enum class Failure {
  None,
  Timeout,    // no answer until the delay has passed (or the server stops)
  Status,     // the failure status with a short text body
  Malformed,  // status 200 with a body that is no valid answer
  Truncated,  // status 200 announcing more bytes than it sends, then the connection closes
};

struct FailureMode {
  Failure kind = Failure::None;
  int status = 500;                       // for Failure::Status
  std::chrono::milliseconds delay{3000};  // for Failure::Timeout
  int times = -1;                         // requests it applies to; -1 every one
};

class FakeServer {
 public:
  using Handler = std::function<Reply(const Received&)>;

  FakeServer();
  virtual ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving the routes added so far.
  void Start();
  // Stops serving; a request waiting in a time-out is released first. Idempotent.
  void Stop();

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/": the base address the program appends its paths to.
  std::string BaseUrl() const;

  // Every request received so far, in order of arrival.
  std::vector<Received> Requests() const;
  // The requests to one path ("/api/...").
  std::vector<Received> RequestsTo(const std::string& path) const;
  // Forgets the requests received so far.
  void ClearRequests();

  // Makes `path` misbehave (Failure::None restores normal answers).
  void SetFailure(const std::string& path, FailureMode mode);
  void SetFailure(const std::string& path, Failure kind) { SetFailure(path, FailureMode{kind}); }

 protected:
  // Adds a route for an exact path (leading "/"), GET or POST. Call before Start.
  void Route(const std::string& method, const std::string& path, Handler handler);
  // Serialises the fakes' own data; handlers and test setters both take it.
  std::mutex& DataMutex() const { return data_; }

 private:
  void serve(const Handler& handler, const httplib::Request& req, httplib::Response& res);
  bool takeFailure(const std::string& path, FailureMode& out);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool started_ = false;

  mutable std::mutex data_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::vector<Received> received_;
  std::map<std::string, FailureMode> failures_;
};

// The text as the services send a JSON text they wrap: the bare text, the text as a JSON string
// (enclosing quotes, inner quotes and backslashes escaped), or only its quotes escaped (\").
enum class TextForm { Bare, Quoted, Escaped };
std::string InForm(const std::string& text, TextForm form);

}  // namespace zavropos::fakes
