// WaitGroup: a counter that tasks raise before work starts and lower when it ends, and that other
// tasks wait on until it is back to zero (the download phases, the upload sub-steps, the runs
// queued by the exchange control).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zavropos::dataexchange {

class WaitGroup {
 public:
  // Raises the count by n.
  void Add(int n = 1) {
    std::lock_guard lock(mutex_);
    count_ += n;
    if (count_ <= 0) {
      count_ = 0;
      zero_.notify_all();
    }
  }
  // Lowers the count by one; at zero every waiter goes on. Never goes below zero.
  void Done() { Add(-1); }
  // Blocks until the count is zero.
  void Wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [&] { return count_ == 0; });
  }
  // Blocks until the count is zero or `limit` has passed; whether it is zero.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> limit) {
    std::unique_lock lock(mutex_);
    return zero_.wait_for(lock, limit, [&] { return count_ == 0; });
  }
  int Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable zero_;
  int count_ = 0;
};

}  // namespace zavropos::dataexchange
