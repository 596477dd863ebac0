// What the settings' files share: device calls bounded in time, and the display link's re-read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/panic.h"

namespace zavropos::setting::internal {

// The tasks of the settings: device calls and the sale screen's PLU-key callback. Never
// destroyed, so a device that never answers cannot hold up the end of the program.
webshell::Tasks& Background();

// The longest a device call may take (SetDeviceWaitForTest changes it).
std::chrono::milliseconds DeviceWait();

// Runs fn as a task of its own and waits at most DeviceWait() for it: its value, or nullopt
// when it did not finish in time (it goes on alone and its value is dropped) or failed.
template <class T>
std::optional<T> Bounded(std::function<T()> fn) {
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> value;
  };
  auto st = std::make_shared<State>();
  Background().Spawn([st, fn = std::move(fn)] {
    std::optional<T> v;
    gfunc::CatchPanic(3, [&] { v = fn(); });
    std::lock_guard lock(st->mu);
    st->value = std::move(v);
    st->done = true;
    st->cv.notify_all();
  });
  std::unique_lock lock(st->mu);
  if (!st->cv.wait_for(lock, DeviceWait(), [&] { return st->done; })) return std::nullopt;
  return std::move(st->value);
}

// Tells the customer display program to read pos.json again, waiting for it at most
// DeviceWait(); nothing when no link is bound.
void TellDisplay();

}  // namespace zavropos::setting::internal
