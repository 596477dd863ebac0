// RecordingFake: the server frame of the fakes (FakeServer) with what the services of the till's
// shared functions need on top: exact-path routes answering a Reply, a record of every request
// received, and faults a test sets per path (time-out, error status, malformed or truncated
// body), each for a number of requests or for all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/fake_server.h"
#include "tests/fakes/request_journal.h"

namespace zavropos::fakes {

// One request as the fake received it.
struct Received {
  std::string method;                         // "GET", "POST"
  std::string path;                           // without the query, leading "/" kept
  std::map<std::string, std::string> params;  // query and form fields, decoded
  std::multimap<std::string, std::string> headers;
  std::string body;
  // The file parts of a multipart form by field name (its text parts are in params).
  struct FilePart {
    std::string fileName;
    std::string content;
  };
  std::map<std::string, FilePart> files;
};

// What an answer of the service is: a status, a content type and a body.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
};

// How a path misbehaves instead of answering normally.
enum class Fault {
  None,
  Timeout,      // no answer until the delay has passed (or the server stops)
  ErrorStatus,  // the fault's status with a short text body
  Malformed,    // status 200 with a body that is no valid answer
  Answer,       // status 200 with the fault's body, the request not taken into account
  Truncated,    // status 200 announcing more bytes than it sends, then the connection closes
  // The handler runs (the request takes effect), then its answer is lost: the connection closes
  // mid-body; or it is held back for the delay before it is sent (late for a client's limit).
  LostAfter,
  LateAfter,
  // The connection closes mid-body at once, and the request has not taken effect yet: it takes
  // effect when the test calls RunDeferred (a request still on its way when its client gave up).
  Deferred,
  // The handler runs (the request takes effect), then its answer is replaced: status 200 with
  // the fault's body, or what `replace` makes of the request (what anyone on the way could
  // write once the service had acted).
  ReplacedAfter,
};

struct FaultMode {
  Fault kind = Fault::None;
  int status = 500;                       // for Fault::ErrorStatus
  std::chrono::milliseconds delay{3000};  // for Fault::Timeout
  int times = -1;                         // requests it applies to; -1 every one
  int skip = 0;                           // requests answered normally before it applies
  std::string body{};                     // for Fault::Answer and Fault::ReplacedAfter
  // For Fault::ReplacedAfter: the answer's body made from the request (instead of `body`).
  std::function<std::string(const Received&)> replace{};
};

class RecordingFake {
 public:
  using Handler = std::function<Reply(const Received&)>;

  RecordingFake() = default;
  virtual ~RecordingFake();
  RecordingFake(const RecordingFake&) = delete;
  RecordingFake& operator=(const RecordingFake&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving the routes added so far.
  void Start();
  // Stops serving; a request waiting in a time-out is released first. Idempotent.
  void Stop();

  int Port() const { return server_.Port(); }
  // "http://127.0.0.1:<port>/": the base address the program appends its paths to.
  std::string BaseUrl() const { return server_.BaseUrl(); }

  // Every request received so far, in order of arrival.
  std::vector<Received> Requests() const;
  // The requests to one path ("/api/...").
  std::vector<Received> RequestsTo(const std::string& path) const;
  // Forgets the requests received so far.
  void ClearRequests();

  // Lets the requests held by Fault::Deferred take effect now, in order of arrival; how many.
  int RunDeferred();

  // Makes `path` misbehave (Fault::None restores normal answers).
  void SetFault(const std::string& path, FaultMode mode);
  void SetFault(const std::string& path, Fault kind) { SetFault(path, FaultMode{kind}); }

 protected:
  // Adds a route for an exact path (leading "/"), GET or POST. Call before Start.
  void Route(const std::string& method, const std::string& path, Handler handler);
  // Serialises the fakes' own data; handlers and test setters both take it.
  std::mutex& DataMutex() const { return data_; }

 private:
  void serve(const Handler& handler, const httplib::Request& req, httplib::Response& res);
  bool takeFault(const std::string& path, FaultMode& out);

  FakeServer server_;

  mutable std::mutex data_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  RequestJournal<Received> received_;
  std::map<std::string, FaultMode> faults_;
  struct DeferredRequest {
    Handler handler;
    Received request;
  };
  std::vector<DeferredRequest> deferred_;
};

// The text as the services send a JSON text they wrap: the bare text, the text as a JSON string
// (enclosing quotes, inner quotes and backslashes escaped), or only its quotes escaped (\").
enum class TextForm { Bare, Quoted, Escaped };
std::string InForm(const std::string& text, TextForm form);

}  // namespace zavropos::fakes
