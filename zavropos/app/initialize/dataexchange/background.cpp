// Background tasks on threads of their own, under the panic guard's task set.
#include "zavropos/app/initialize/dataexchange/background.h"

#include "zavropos/app/common/gfunc/panic.h"

namespace zavropos::dataexchange {

void Go(std::function<void()> task) { gfunc::GoGuarded(std::move(task), 3); }

void WaitBackgroundForTest() { gfunc::WaitGuardedTasks(); }

}  // namespace zavropos::dataexchange
