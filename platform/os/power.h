// Shutting down or restarting the computer, behind one replaceable function so that no test
// ever does it for real.
#pragma once

#include <functional>
#include <string>

namespace zavropos::os {

enum class PowerAction { Shutdown, Restart };

// Asks the system to power off or restart ("systemctl poweroff" / "reboot"). Returns "" when the
// request was accepted, else the error text (no right to do it, the tool missing or failing).
std::string ExitSystem(PowerAction action);

// Replaces what ExitSystem does for the rest of the process (nullptr restores it). Thread-safe.
void SetExitSystemForTest(std::function<std::string(PowerAction)> fn);

}  // namespace zavropos::os
