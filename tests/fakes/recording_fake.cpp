// The recording frame of the fakes: routes, the record of requests and the faults per path.
#include "tests/fakes/recording_fake.h"

#include <nlohmann/json.hpp>

namespace zavropos::fakes {

RecordingFake::~RecordingFake() { Stop(); }

void RecordingFake::Start() {
  // One request per connection, so no server thread sits on an idle kept-alive connection. It is
  // set before the server starts.
  server_.Routes().set_keep_alive_max_count(1);
  server_.Start();
}

// The flag is set under the mutex so that a handler about to wait cannot miss it. Waiters are
// woken before the server stops, and the mutex is free by then because they need it to finish.
// stopped_ is never reset, so later delays end at once.
void RecordingFake::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_.Stop();
}

std::vector<Received> RecordingFake::Requests() const { return received_.All(); }

std::vector<Received> RecordingFake::RequestsTo(const std::string& path) const {
  return received_.To(path);
}

void RecordingFake::ClearRequests() { received_.Clear(); }

void RecordingFake::SetFault(const std::string& path, FaultMode mode) {
  std::lock_guard lock(mutex_);
  if (mode.kind == Fault::None) {
    faults_.erase(path);
  } else {
    faults_[path] = mode;
  }
}

// The list is swapped out under the lock and run without it, because a handler may call SetFault,
// which takes the same mutex. The replies are dropped, as the clients have already been answered.
int RecordingFake::RunDeferred() {
  std::vector<DeferredRequest> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(deferred_);
  }
  for (const DeferredRequest& d : held) (void)d.handler(d.request);
  return static_cast<int>(held.size());
}

// Decides whether this request is hit and uses up the counters. With skip 1 and times 2, request 1
// is normal, 2 and 3 fail, and 4 is normal again because the entry was erased. A times of 0 or
// below never runs out.
bool RecordingFake::takeFault(const std::string& path, FaultMode& out) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  out = it->second;
  if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
  return true;
}

void RecordingFake::Route(const std::string& method, const std::string& path, Handler handler) {
  auto run = [this, handler = std::move(handler)](const httplib::Request& q, httplib::Response& a) {
    serve(handler, q, a);
  };
  // Any method other than "GET" is registered as POST.
  if (method == "GET") {
    server_.Routes().Get(path, run);
  } else {
    server_.Routes().Post(path, run);
  }
}

void RecordingFake::serve(const Handler& handler, const httplib::Request& req,
                          httplib::Response& res) {
  Received r;
  r.method = req.method;
  r.path = req.path;
  // A repeated parameter keeps its last value, while repeated headers are all kept.
  for (const auto& [k, v] : req.params) r.params[k] = v;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  for (const auto& [k, part] : req.files) {
    if (part.filename.empty()) {
      r.params[k] = part.content;
    } else {
      r.files[k] = {part.filename, part.content};
    }
  }
  r.body = req.body;
  // Recorded before any fault is applied, so requests that time out or fail are also seen by
  // Requests().
  received_.Add(r);

  FaultMode fault;
  if (takeFault(req.path, fault)) {
    switch (fault.kind) {
      case Fault::Timeout: {
        std::unique_lock lock(mutex_);
        // Waiting releases mutex_, so other requests go on meanwhile. The handler is not run for
        // this fault.
        stopping_.wait_for(lock, fault.delay, [this] { return stopped_; });
        res.status = 200;
        res.set_content("late", "text/plain");
        return;
      }
      case Fault::ErrorStatus:
        res.status = fault.status;
        res.set_content("fake failure " + std::to_string(fault.status), "text/plain");
        return;
      case Fault::Malformed:
        res.status = 200;
        res.set_content("<html>{not json", "text/html");
        return;
      case Fault::Answer:
        res.status = 200;
        res.set_content(fault.body, "application/json");
        return;
      case Fault::Truncated:
        res.status = 200;
        // Announces 1000 bytes, writes the 8 bytes of {"code": and then returns false, which makes
        // httplib drop the connection mid-body.
        res.set_content_provider(1000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                   return offset == 0 && sink.write("{\"code\":", 8) && false;
                                 });
        return;
      case Fault::LostAfter:
        (void)handler(r);
        res.status = 200;
        res.set_content_provider(1000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                   return offset == 0 && sink.write("{\"code\":", 8) && false;
                                 });
        return;
      case Fault::Deferred: {
        std::lock_guard lock(mutex_);
        // Handler and request are copied because both must outlive this call; nothing takes effect
        // until RunDeferred.
        deferred_.push_back({handler, r});
        res.status = 200;
        res.set_content_provider(1000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                   return offset == 0 && sink.write("{\"code\":", 8) && false;
                                 });
        return;
      }
      case Fault::LateAfter: {
        // The handler runs before mutex_ is taken, so its effect is visible at once and only the
        // answer waits.
        Reply late = handler(r);
        std::unique_lock lock(mutex_);
        stopping_.wait_for(lock, fault.delay, [this] { return stopped_; });
        res.status = late.status;
        res.set_content(late.body, late.contentType.c_str());
        return;
      }
      case Fault::ReplacedAfter:
        (void)handler(r);
        res.status = 200;
        res.set_content(fault.replace ? fault.replace(r) : fault.body, "application/json");
        return;
      case Fault::None:
        break;
    }
  }
  Reply reply = handler(r);
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

std::string InForm(const std::string& text, TextForm form) {
  switch (form) {
    case TextForm::Bare:
      return text;
    case TextForm::Quoted:
      return nlohmann::json(text).dump();
    // Only quotes gain a backslash: {"a":1} becomes {\"a\":1}. Backslashes already in the text
    // stay as they are, unlike in Quoted, which escapes them and adds enclosing quotes.
    case TextForm::Escaped: {
      std::string out;
      for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
      }
      return out;
    }
  }
  return text;
}

}  // namespace zavropos::fakes
