// The completion's neighbours in a test program (the test-support library completion_standins).
#pragma once

namespace zavropos::pay {

// Binds, for the roles still unbound, the printer through the printing package and the stand-ins
// of the member service and of the cloud commit.
void BindCompletionStandIns();

}  // namespace zavropos::pay
