// One print: resolve the printer first, so that a missing one costs no drawing, then lay out the
// page once and write it in the forms the printer takes.
#include "UsbPrinter/winprint.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "UsbPrinter/page.h"
#include "UsbPrinter/print_queue.h"

namespace zavropos::usbprinter {
namespace {

std::atomic<int32_t> lastResult{kNothingPending};

// Pages share one font map, which is not thread-safe.
std::mutex& pageLock() {
  static std::mutex mu;
  return mu;
}

int32_t printOn(const std::string& printer, const std::vector<PrintLine>& lines,
                const std::string& face, int32_t sizePt, Spooler& spooler) {
  PageSetup setup;
  setup.face = face;
  setup.sizePt = sizePt;
  std::optional<FilePrinter> file;
  if (IsFilePrinterName(printer)) {
    file = ParseFilePrinter(printer);
    if (!file) return kNoPrinter;
    setup.widthPx = file->geometry.widthPx;
    setup.dpi = file->geometry.dpi;
  } else {
    std::optional<PrinterGeometry> g = spooler.Lookup(printer);
    if (!g) return kNoPrinter;
    setup.widthPx = g->widthPx;
    setup.dpi = g->dpi;
  }
  std::string pdf, png;
  {
    std::lock_guard lock(pageLock());
    ReceiptPage page = ReceiptPage::Layout(lines, setup);
    if (!page.WritePdf(kDocumentTitle, &pdf)) return kPageFailed;
    if (file && !page.WritePng(&png)) return kPageFailed;
  }
  if (!file) return spooler.Submit(printer, kDocumentTitle, pdf) ? kPrinted : kPageFailed;
  return StoreDocument(*file, pdf, png) ? kPrinted : kPageFailed;
}

}  // namespace

int32_t PrintPendingLines(const std::optional<std::string>& printer, const std::string& face,
                          int32_t sizePt, Spooler& spooler) {
  std::vector<PrintLine> lines = TakePrintLines();
  const auto count = static_cast<int32_t>(lines.size());
  if (count == 0) {
    lastResult = kNothingPending;
    return 0;
  }
  int32_t result = kNoPrinter;
  try {
    if (printer && !printer->empty()) result = printOn(*printer, lines, face, sizePt, spooler);
  } catch (...) {
    result = kPageFailed;
  }
  lastResult = result;
  return count;
}

int32_t LastPrintResult() { return lastResult; }

}  // namespace zavropos::usbprinter
