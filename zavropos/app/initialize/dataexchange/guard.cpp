// The exchange's tasks under the program's panic guard.
#include "zavropos/app/initialize/dataexchange/guard.h"

#include "zavropos/app/common/gfunc/panic.h"

namespace zavropos::dataexchange {

void Guarded(int kind, const std::function<void()>& body) { gfunc::CatchPanic(kind, body); }

}  // namespace zavropos::dataexchange
