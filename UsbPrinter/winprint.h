// Printing the pending lines: one page of one document on a file printer or a spooler's
// destination, and what became of the last attempt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "UsbPrinter/spooler.h"

namespace zavropos::usbprinter {

// The outcomes WinDrvPrintResult reports.
inline constexpr int32_t kPrinted = 0;
inline constexpr int32_t kNoPrinter = -1;   // no such printer, or it cannot be reached
inline constexpr int32_t kPageFailed = -2;  // the page or the job failed
inline constexpr int32_t kNothingPending = -3;

// The title of every document.
inline constexpr char kDocumentTitle[] = "小票打印";

// Takes every pending line and prints them on `printer` (nullopt: an unknown printer) in `face`
// at `sizePt` points, through `spooler` unless the name is a file printer's. The queue is empty
// afterwards whatever happened. Returns the number of lines that were pending (0: nothing done).
int32_t PrintPendingLines(const std::optional<std::string>& printer, const std::string& face,
                          int32_t sizePt, Spooler& spooler);

// The outcome of the last PrintPendingLines in this process (kNothingPending before the first).
int32_t LastPrintResult();

}  // namespace zavropos::usbprinter
