// The panic guard of the exchange's tasks, in one place: every background task and bound entry of
// this package runs its body through it.
#pragma once

#include <functional>

namespace zavropos::dataexchange {

// Runs `body` under CatchPanic of the kind: 0 and 1 end the program after reporting an unexpected
// failure, 2 reports it and goes on, 3 goes on silently.
void Guarded(int kind, const std::function<void()>& body);

}  // namespace zavropos::dataexchange
