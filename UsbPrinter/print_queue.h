// The process-wide queue of lines waiting for the next print, shared by every caller in the
// process. One mutex guards it; callers still order their own jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UsbPrinter/page.h"

namespace zavropos::usbprinter {

// Appends one line under the next number (0, 1, 2, ...) and returns the count after adding.
int32_t QueuePrintLine(std::string text, int32_t kind);

// Takes every pending line in queuing order; the queue is empty afterwards.
std::vector<PrintLine> TakePrintLines();

// The number of pending lines.
int32_t PendingPrintLines();

}  // namespace zavropos::usbprinter
