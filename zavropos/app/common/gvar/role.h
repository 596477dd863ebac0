// Role: a process-wide role variable (loginApi, PayMain, TransDataApi, ...) holding the
// implementation chosen for the run, which the program's binding table sets once at start.
// Implementations are stateless; one that is replaced (each payment renews PayMain and PayCommon)
// stays alive until the process ends, since a task may still be using it, so a pointer taken from
// Get never dangles.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zavropos::gvar {

template <class T>
class Role {
 public:
  // The bound implementation, nullptr while none is.
  T* Get() const { return ptr_.load(std::memory_order_acquire); }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }

  // Binds `impl`.
  void Set(std::unique_ptr<T> impl) {
    std::lock_guard lock(mutex_);
    ptr_.store(impl.get(), std::memory_order_release);
    owned_.push_back(std::move(impl));
  }

  // Binds `impl` only when nothing is bound (a test program's stand-ins); whether it did.
  bool SetIfUnset(std::unique_ptr<T> impl) {
    std::lock_guard lock(mutex_);
    if (ptr_.load(std::memory_order_relaxed)) return false;
    ptr_.store(impl.get(), std::memory_order_release);
    owned_.push_back(std::move(impl));
    return true;
  }

  // Tests only: unbinds (the old implementations stay alive).
  void ResetForTest() { ptr_.store(nullptr, std::memory_order_release); }

  // How many implementations were bound so far, the one bound now included.
  size_t Bindings() const {
    std::lock_guard lock(mutex_);
    return owned_.size();
  }

 private:
  std::atomic<T*> ptr_{nullptr};
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<T>> owned_;
};

}  // namespace zavropos::gvar
