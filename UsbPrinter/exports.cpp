// The library's exports: C linkage, UTF-16 texts in, integers out, no exception ever escapes.
#define QUILLPORT_BUILDING 1
#include <optional>
#include <string>

#include "UsbPrinter/print_queue.h"
#include "UsbPrinter/quillport.h"
#include "UsbPrinter/text16.h"
#include "UsbPrinter/usb.h"
#include "UsbPrinter/winprint.h"

namespace up = zavropos::usbprinter;

namespace {

// The longest face name a printer font takes.
constexpr std::size_t kFaceNameUnits = 31;
// Stands in for a null font pointer; an empty font name is passed on as it is.
constexpr char kDefaultFace[] = "宋体";

}  // namespace

extern "C" {

int32_t AddPrintData(const char16_t* text, int32_t kind) {
  try {
    return up::QueuePrintLine(up::Utf16ToUtf8(text), kind);
  } catch (...) {
    // If the conversion or the queueing throws, the line is not added, and the caller gets the
    // number of lines still pending.
    return up::PendingPrintLines();
  }
}

int32_t WinDrvPrint(const char16_t* printer, const char16_t* font, int32_t sizePt) {
  try {
    std::optional<std::string> name;
    // A null printer leaves the optional empty, which keeps it distinct from an empty name.
    if (printer) name = up::Utf16ToUtf8(printer);
    // The face is converted with a limit of 31 units, while the printer name has none.
    std::string face = font ? up::Utf16ToUtf8(font, kFaceNameUnits) : kDefaultFace;
    return up::PrintPendingLines(name, face, sizePt, up::CupsSpooler());
  } catch (...) {
    // Empties the queue after an exception, so lines still in it do not turn up on the next
    // receipt, and returns how many were dropped.
    return static_cast<int32_t>(up::TakePrintLines().size());
  }
}

int32_t WinDrvPrintResult(void) { return up::LastPrintResult(); }

int32_t UsbDeviceList(int32_t devClass, int32_t devSubClass, char16_t* buffer,
                      int32_t bufferChars) {
  return up::ListUsbDevices(up::LibusbBackend(), devClass, devSubClass, buffer, bufferChars);
}

int32_t UsbDeviceWrite(int32_t vid, int32_t pid, int32_t reserved1, int32_t reserved2,
                       const uint8_t* data, int32_t length) {
  (void)reserved1;
  (void)reserved2;
  return up::WriteUsbDevice(up::LibusbBackend(), vid, pid, data, length);
}

}  // extern "C"
