// Tasks: each task on a thread of its own, so that a task waiting for the pages never holds up
// another (a pool of fixed size would stall once all its threads wait). Finished threads are
// joined as new tasks start and when the set is destroyed.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace zavropos::webshell {

class Tasks {
 public:
  Tasks() = default;
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;
  // Waits for every task to end.
  ~Tasks();

  // Runs `task` on a new thread. An exception escaping it is a bug: it is logged and dropped.
  void Spawn(std::function<void()> task);

  // Blocks until no task is running.
  void WaitIdle();

 private:
  struct Entry {
    std::thread thread;
    bool done = false;
  };
  void reapLocked(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable idle_;
  std::list<Entry> running_;
  int active_ = 0;
};

}  // namespace zavropos::webshell
