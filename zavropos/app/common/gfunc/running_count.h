#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zavropos::gfunc {

// How many tasks of one kind are running, for those who wait until none is. Tasks on detached
// threads may still end through it while the process exits, so its owners make it with `new` and
// never destroy it.
class RunningCount {
 public:
  void Begin() {
    std::lock_guard lock(mu_);
    ++running_;
  }
  void End() {
    std::lock_guard lock(mu_);
    if (--running_ == 0) idle_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }
  // False when tasks still run after `limit`.
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace zavropos::gfunc
