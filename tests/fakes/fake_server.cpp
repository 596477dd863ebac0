// The fakes' server frame.
#include "tests/fakes/fake_server.h"

#include <chrono>
#include <stdexcept>

// Debian's cpp-httplib is a prebuilt library without ThreadSanitizer's instrumentation: its own
// synchronisation is invisible, so its accesses look like races. Our code is still checked. Weak,
// so a test program that gives its own list keeps it.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}

namespace zavropos::fakes {

void FakeServer::Start() {
  if (!StartOn(0)) throw std::runtime_error("the fake server could not bind 127.0.0.1");
}

bool FakeServer::StartOn(int port) {
  if (started_) return true;
  port_ = port > 0 ? (server_.bind_to_port("127.0.0.1", port) ? port : -1)
                   : server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    stopping_ = false;
  }
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Stopping before the loop runs would not reach it: wait until it does.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void FakeServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!started_) return;
    started_ = false;
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void FakeServer::FailWith(Failure failure, int status) {
  std::lock_guard lock(mutex_);
  failure_ = failure;
  status_ = status;
}

void FakeServer::Release() {
  {
    std::lock_guard lock(mutex_);
    failure_ = Failure::None;
  }
  released_.notify_all();
}

bool FakeServer::AnswerFailure(httplib::Response& res) {
  std::unique_lock lock(mutex_);
  switch (failure_) {
    case Failure::None:
      return false;
    case Failure::Hang:
      // Bounded, so a test that forgets to release cannot hold the server forever.
      released_.wait_for(lock, std::chrono::seconds(120),
                         [&] { return stopping_ || failure_ != Failure::Hang; });
      if (stopping_) {
        res.status = 503;
        return true;
      }
      return false;
    case Failure::ErrorStatus:
      res.status = status_;
      res.set_content("fake failure", "text/plain");
      return true;
    case Failure::Malformed:
      res.status = 200;
      res.set_content("{\"Data\":\"trunc", "application/json");
      return true;
  }
  return false;
}

}  // namespace zavropos::fakes
