// The payment core's neighbours in a test program (the test-support library pay_standins).
#pragma once

namespace zavropos::pay {

// Binds, for the roles still unbound, the stand-ins that do only what is true without their
// subsystems: the channels refuse "[..]功能尚未提供!", the completion refreshes the figures and
// refuses a covered bill "[结算]功能尚未提供!".
void BindUnbuiltPayNeighbours();

}  // namespace zavropos::pay
