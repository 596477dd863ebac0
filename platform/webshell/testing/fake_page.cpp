// The in-memory page: one stream of the hub read by a thread of its own.
#include "platform/webshell/testing/fake_page.h"

namespace zavropos::webshell::testing {

// Plays the page's part in memory: the program's events go into the hub, and a reader thread takes
// them off one stream, records them and runs the matching handlers. Answers go the other way, from
// the test's thread straight into the hub. mutex_ guards the handlers, the record and the leaving
// flag. The destructor stops the reader first, then releases the listeners and waits for the
// tasks, while the members they use still exist.
FakePage::FakePage(std::chrono::milliseconds grace) : hub_(tasks_, EventHub::Options{grace, 512}) {
  stream_ = hub_.Open("fake-page", std::nullopt);
  reader_ = std::thread([this] { read(); });
}

FakePage::~FakePage() {
  Leave();
  hub_.ReleaseAll("the fake page ended");
  tasks_.WaitIdle();
}

void FakePage::Emit(const std::string& name, const Json& args) { hub_.Emit(name, args); }

void FakePage::Once(const std::string& name, OnceListener listener) {
  hub_.Once(name, std::move(listener));
}

void FakePage::On(const std::string& name, std::function<void(const Json& args)> handler) {
  std::lock_guard lock(mutex_);
  handlers_.emplace(name, std::move(handler));
}

int FakePage::Answer(const std::string& name, const Json& args) { return hub_.Deliver(name, args); }

std::vector<std::pair<std::string, Json>> FakePage::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::pair<std::string, Json>> FakePage::WaitReceived(size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return received_.size() >= count; });
  return received_;
}

void FakePage::Leave() {
  {
    std::lock_guard lock(mutex_);
    if (leaving_) return;
    leaving_ = true;
  }
  // The reader sees leaving_ before its next read, so no one uses the stream when it is closed. A
  // handler must not call Leave, as the page thread would be joining itself.
  reader_.join();
  hub_.Close(*stream_);
}

void FakePage::read() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (leaving_) return;
    }
    // The short wait bounds how long an idle reader takes to notice leaving_.
    auto msg = hub_.Next(*stream_, std::chrono::milliseconds(20));
    if (!msg || msg->event != "event") continue;
    Json body = Json::parse(msg->data);
    std::string name = body["name"].get<std::string>();
    Json args = body["data"];
    std::vector<std::function<void(const Json&)>> run;
    {
      std::lock_guard lock(mutex_);
      received_.emplace_back(name, args);
      auto [first, last] = handlers_.equal_range(name);
      // Copied so that handlers run unlocked and may themselves call On or Received.
      for (auto it = first; it != last; ++it) run.push_back(it->second);
    }
    // Waiters wake before the handlers run, so WaitReceived returning does not mean that an
    // event's handlers have finished.
    changed_.notify_all();
    for (auto& handler : run) handler(args);
  }
}

}  // namespace zavropos::webshell::testing
