// The data exchange's background tasks: each on a thread of its own (a step may wait minutes on
// the back office), never joined at exit, since the loops run as long as the program.
#pragma once

#include <functional>

namespace zavropos::dataexchange {

// Runs `task` on a new thread. The task guards itself (CatchPanic); an exception that still
// escapes is logged and dropped.
void Go(std::function<void()> task);

// Tests only: blocks until every task started by Go has ended.
void WaitBackgroundForTest();

}  // namespace zavropos::dataexchange
