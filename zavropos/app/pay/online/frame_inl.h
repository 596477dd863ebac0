// The template body of RunCall.
#pragma once

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pay::online {

// Runs a worker through GoGuarded while the caller blocks on a shared state, which either the
// worker's end or the slot's cancel releases, then copies the outcome into the caller's
// references.
template <class Answer>
void RunCall(const std::string& label, const std::string& code,
             std::function<void(std::shared_ptr<CallState<Answer>>)> worker, Answer& answer,
             std::string& msg, float& step, const char* cancelledText) {
  logger::Info("%s", label + ",异步开始");
  auto state = std::make_shared<CallState<Answer>>();
  state->Seed(msg);
  ChannelSlot& slot = Slot(code);
  slot.Arm([state] { state->Release(true); });
  gfunc::GoGuarded(
      [state, worker = std::move(worker)] {
        worker(state);
        // A worker that returns without releasing the state still frees the caller here.
        state->Release(false);
      },
      0);
  state->Wait();
  slot.Disarm();
  state->Take(answer, msg, step);
  // A cancel overrides whatever Take has just copied out.
  if (state->Cancelled()) {
    answer = Answer{};
    msg = cancelledText;
    step = -1;
  }
  logger::Info("%s", label + ",异步结束");
}

}  // namespace zavropos::pay::online
