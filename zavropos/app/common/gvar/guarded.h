// Two shapes of shared state: a value copied in and out under its own mutex, and an immutable
// table published as a whole, which readers take without waiting on writers.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zavropos::gvar {

// A value whose every read and write holds its own mutex; reads return a copy.
template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T initial) : value_(std::move(initial)) {}

  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs f(value&) under the mutex and returns its result; f must not block or call back.
  template <class F>
  auto Update(F&& f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// An immutable value replaced as a whole: a reader holds the version it loaded for as long as it
// keeps the pointer, and never sees a half-replaced one. The mutex guards only the pointer copy,
// so a reader never waits for a writer's work, only for another pointer copy.
template <class T>
class Snapshot {
 public:
  Snapshot() : ptr_(std::make_shared<const T>()) {}

  std::shared_ptr<const T> Load() const {
    std::lock_guard lock(mutex_);
    return ptr_;
  }
  void Store(std::shared_ptr<const T> next) {
    std::lock_guard lock(mutex_);
    ptr_.swap(next);
    // The old version is released after the lock, by `next` going out of scope.
  }
  void Store(T next) { Store(std::make_shared<const T>(std::move(next))); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> ptr_;
};

}  // namespace zavropos::gvar
