// The cash drawer: opened, after the operator's right 9, through the system printer (a
// one-character document for a drawer on that printer) or by its command bytes on a serial port.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/utils/com/port.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::cashbox {

// Opens the drawer. Errors: the refusal text of the right check, "需先设置钱箱端口" without a
// drawer port, the port's own error text (logged). The system-printer path never fails. Takes
// com::DeviceLock while it kicks.
Status OpenCashBox();

// The same, but the drawer opens only when `stillWanted` answers true once the right is granted:
// a caller that stopped waiting for a supervisor's grant has the late grant open nothing (the
// error "钱箱已跳过").
Status OpenCashBox(const std::function<bool()>& stillWanted);

// Writes the command (decimal byte values separated by commas; a part that is not a plain
// number counts 0, each value's lowest 8 bits) in one write, then a line feed. The count is 0.
std::pair<int, Status> SendCashBox(const std::string& command, com::PrinterPort& port);

// The four bytes of the value, least significant first.
std::array<uint8_t, 4> intToBytes(int32_t v);

// Replaces the right check (tests); default gfunc::PosCheckGrant.
void SetGrantCheck(std::function<gfunc::GrantOutcome(const std::string&, int)> check);

// Makes OpenCashBox the drawer of print type "3".
void Install();

}  // namespace zavropos::cashbox
