// The sale screen's scale in the program: the pricing-scale reader serves the sale core's scale
// role (one reading, and the polling task that shows each weight on the sale screen) and the main
// object's scale test, and config.json's "SerialPorts" names the serial devices.
#pragma once

namespace zavropos::main {

// Binds the reader as sale::Scale and services().BalanceTest, installs config.json's port map
// for every serial open, and stops the polling task when the program ends. Call once at start,
// before the sale object binds its placeholders.
void BindScaleReader();

// Whether the bound reader's polling task runs (tests).
bool ScalePollingRunning();

}  // namespace zavropos::main
