// The sale screen's scale in the program: the pricing-scale reader and the PC-scale framework serve
// the sale core's scale role (one reading, the PC scale's initialisation, zero and tare, the
// pricing scales' library zero and tare) and the main object's scale test, and config.json's
// "SerialPorts" names the serial devices.
#pragma once

namespace zavropos::main {

// Binds the reader as sale::Scale and services().BalanceTest, installs config.json's port map
// for every serial open, and ends the sale screen's scale tasks when the program ends. Call once
// at start, before the sale object binds its placeholders.
void BindScaleReader();

}  // namespace zavropos::main
