// The common server of the fakes: routes, recording and failure modes.
#include "tests/fakes/fake_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::fakes {

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(1);
}

FakeServer::~FakeServer() { Stop(); }

void FakeServer::Start() {
  if (started_) return;
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  started_ = true;
}

void FakeServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  if (!started_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  started_ = false;
}

std::string FakeServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<Received> FakeServer::Requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Received> FakeServer::RequestsTo(const std::string& path) const {
  std::vector<Received> out;
  for (auto& r : Requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void FakeServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

void FakeServer::SetFailure(const std::string& path, FailureMode mode) {
  std::lock_guard lock(mutex_);
  if (mode.kind == Failure::None) {
    failures_.erase(path);
  } else {
    failures_[path] = mode;
  }
}

bool FakeServer::takeFailure(const std::string& path, FailureMode& out) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(path);
  if (it == failures_.end()) return false;
  out = it->second;
  if (it->second.times > 0 && --it->second.times == 0) failures_.erase(it);
  return true;
}

void FakeServer::Route(const std::string& method, const std::string& path, Handler handler) {
  auto run = [this, handler = std::move(handler)](const httplib::Request& q, httplib::Response& a) {
    serve(handler, q, a);
  };
  if (method == "GET") {
    server_->Get(path, run);
  } else {
    server_->Post(path, run);
  }
}

void FakeServer::serve(const Handler& handler, const httplib::Request& req,
                       httplib::Response& res) {
  Received r;
  r.method = req.method;
  r.path = req.path;
  for (const auto& [k, v] : req.params) r.params[k] = v;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  r.body = req.body;
  {
    std::lock_guard lock(mutex_);
    received_.push_back(r);
  }

  FailureMode failure;
  if (takeFailure(req.path, failure)) {
    switch (failure.kind) {
      case Failure::Timeout: {
        std::unique_lock lock(mutex_);
        stopping_.wait_for(lock, failure.delay, [this] { return stopped_; });
        res.status = 200;
        res.set_content("late", "text/plain");
        return;
      }
      case Failure::Status:
        res.status = failure.status;
        res.set_content("fake failure " + std::to_string(failure.status), "text/plain");
        return;
      case Failure::Malformed:
        res.status = 200;
        res.set_content("<html>{not json", "text/html");
        return;
      case Failure::Truncated:
        res.status = 200;
        res.set_content_provider(1000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                   return offset == 0 && sink.write("{\"code\":", 8) && false;
                                 });
        return;
      case Failure::None:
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
