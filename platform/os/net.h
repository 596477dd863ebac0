// Identity of this machine on the network.
#pragma once

#include <string>

namespace zavropos::os {

// Hardware address of the first network interface (by index) that is not a loopback and whose
// address is not all zeros, as 12 upper-case hex digits without separators; empty when none.
std::string GetLocalMac();

}  // namespace zavropos::os
