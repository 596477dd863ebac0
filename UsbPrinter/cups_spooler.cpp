// The print system's spooler: CUPS destinations, their media and resolution, PDF jobs.
#include <cups/cups.h>

#include <algorithm>

#include "UsbPrinter/spooler.h"

namespace zavropos::usbprinter {
namespace {

// Keeps no state between calls: each one looks the destination up by name again and releases what
// it got in reverse order, the info before the destination.
class Cups final : public Spooler {
 public:
  std::optional<PrinterGeometry> Lookup(const std::string& name) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return std::nullopt;
    int width = 0, left = 0, right = 0, dots = 0;
    bool perCm = false;
    // Without the info the four numbers stay 0, and GeometryOf then leaves its fields as
    // constructed, so a known printer still gets a geometry.
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      cups_size_t size{};
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
        width = size.width;
        left = size.left;
        right = size.right;
      }
      if (ipp_attribute_t* res =
              cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        dots = ippGetResolution(res, 0, &yres, &units);
        perCm = units == IPP_RES_PER_CM;
      }
      cupsFreeDestInfo(info);
    }
    PrinterGeometry g = GeometryOf(width, left, right, dots, perCm);
    cupsFreeDests(1, dest);
    return g;
  }

  bool Submit(const std::string& name, const std::string& title, const std::string& pdf) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return false;
    bool ok = false;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      int job = 0;
      if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job, title.c_str(), 0, nullptr) ==
          IPP_STATUS_OK) {
        // Start, data and finish must follow in this order, and && stops at the first step that
        // fails. The final 1 marks this as the job's last document.
        ok = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job, title.c_str(),
                                   CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE &&
             cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) ==
                 HTTP_STATUS_CONTINUE &&
             cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) == IPP_STATUS_OK;
        // The job already exists here, so a failed transfer has to cancel it or it would stay
        // behind without its document.
        if (!ok) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      }
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return ok;
  }
};

}  // namespace

// Sizes are in hundredths of a millimetre, 2540 to the inch. Media 8000 wide with margins of 400
// on both sides leaves 7200, which at 203 dpi is 7200 * 203 / 2540 = 575 pixels.
PrinterGeometry GeometryOf(int mediaWidth, int left, int right, int dotsPerUnit, bool perCm) {
  PrinterGeometry g;
  // An inch is 2.54 cm, and the 50 rounds to nearest: 80 dots per cm give (20320 + 50) / 100 =
  // 203.
  int dpi =
      perCm ? static_cast<int>((static_cast<long>(dotsPerUnit) * 254 + 50) / 100) : dotsPerUnit;
  if (dpi >= 50 && dpi <= 2400) g.dpi = dpi;
  long printable = static_cast<long>(mediaWidth) - std::max(0, left) - std::max(0, right);
  if (mediaWidth > 0 && printable > 0) {
    // Uses g.dpi, not dpi, so a resolution outside 50 to 2400 has no effect on the width.
    long px = printable * g.dpi / 2540;
    if (px >= 1 && px <= 10000) g.widthPx = static_cast<int>(px);
  }
  return g;
}

Spooler& CupsSpooler() {
  static Cups cups;
  return cups;
}

}  // namespace zavropos::usbprinter
