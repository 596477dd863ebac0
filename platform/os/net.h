// Identity of this machine on the network.
#pragma once

#include <string>

#include "platform/os/result.h"

namespace zavropos::os {

// Hardware address of the first network interface (by index) that is not a loopback and whose
// address is not all zeros, as 12 upper-case hex digits without separators; empty when none.
std::string GetLocalMac();

// The host name; empty when the system cannot tell it.
std::string GetComputerName();

// The first IPv4 address (also one held in IPv6 form) of an interface, in the system's order,
// that is not a loopback address, in dotted form; "" when there is none, or the error when the
// interfaces cannot be listed.
OsResult<std::string> GetIPAddress();

}  // namespace zavropos::os
