// The sale screen's scale in the program: the pricing-scale reader and the PC-scale framework serve
// the sale core's scale role (one reading, the PC scale's initialisation, zero and tare, the
// pricing scales' library zero and tare) and the main object's scale test, and config.json's
// "SerialPorts" names the serial devices.
#pragma once

#include <memory>

#include "zavropos/app/sale/neighbours.h"

namespace zavropos::main {

// The reader, which the program's binding table binds as sale::Scale; the hooks below reach the
// one made last.
std::unique_ptr<sale::IScale> NewScaleReader();

// Installs services().BalanceTest, config.json's port map for every serial open, the polling's
// hooks into the reader, and the end of the sale screen's scale tasks when the program ends.
// Called once at start.
void BindScaleReader();

}  // namespace zavropos::main
