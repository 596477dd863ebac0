// The serial receipt printer and drawer as printing sees them: a port opened by its configured
// name ("COM1", a device path), written and closed. The till's serial layer provides the real
// port; SetPortOpener installs it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::com {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Writes all bytes; fails when they have not all gone out within `timeout`.
  virtual Status Write(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
  // Restores the port's earlier settings and closes it.
  virtual void Close() = 0;
};

// Opens the named port raw at 9600 baud, 8 data bits, even parity, one stop bit, no flow
// control, DTR and RTS cleared where the device allows; the port or the failure.
using PortOpener = std::function<Result<std::unique_ptr<PrinterPort>>(const std::string& name)>;

// Installs the opener (thread-safe). Until one is installed every open fails with
// "串口不可用".
void SetPortOpener(PortOpener opener);
Result<std::unique_ptr<PrinterPort>> OpenPrinterPort(const std::string& name);

// The time a write of n bytes may take: its 9,600-baud transfer time (11 bits a byte with the
// parity bit) plus 5 seconds.
std::chrono::milliseconds WriteTimeout(size_t bytes);
// Tests shorten it: the rate its transfer time is reckoned at and the slack added.
void SetWriteTimeoutRule(int bitsPerSecond, std::chrono::milliseconds slack);

}  // namespace zavropos::com
