// One thread per task, joined once it has finished.
#include "platform/webshell/tasks.h"

#include <exception>
#include <vector>

#include "platform/base/log.h"

namespace zavropos::webshell {

// Gives each task its own thread and a list entry that lasts until the thread is joined. The
// thread marks its entry done under mutex_; reapLocked, run by Spawn and by this destructor, takes
// out the done entries and joins them. WaitIdle must come first here, so that no entry is left
// holding an unjoined thread.
Tasks::~Tasks() {
  WaitIdle();
  std::unique_lock lock(mutex_);
  reapLocked(lock);
}

void Tasks::reapLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> finished;
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->done) {
      finished.push_back(std::move(it->thread));
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  // Joins without the mutex, so that ending tasks and other callers are not held up meanwhile.
  lock.unlock();
  for (auto& t : finished) t.join();
  lock.lock();
}

void Tasks::Spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  reapLocked(lock);
  ++active_;
  running_.emplace_back();
  auto entry = std::prev(running_.end());
  // Spawn still holds the mutex, so the thread cannot set done before entry->thread is assigned.
  // List iterators survive changes to other entries.
  entry->thread = std::thread([this, entry, task = std::move(task)]() mutable {
    try {
      task();
    } catch (const std::exception& e) {
      logger::Error("后台任务异常:%s", e.what());
    } catch (...) {
      logger::Error("%s", "后台任务异常");
    }
    task = nullptr;  // release captures before the set may be destroyed
    std::lock_guard lock(mutex_);
    entry->done = true;
    if (--active_ == 0) idle_.notify_all();
  });
}

void Tasks::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return active_ == 0; });
}

}  // namespace zavropos::webshell
