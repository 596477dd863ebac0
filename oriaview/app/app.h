// The display program's entry: the start sequence, the window and its hooks, the service task
// and the watch task, each task under the failure guard that reports and goes on.
#pragma once

#include <functional>

namespace zavropos::oriaview {

// The whole program; its exit status.
int RunOriaview(int argc, char** argv);

}  // namespace zavropos::oriaview
