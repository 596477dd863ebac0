// The print system's spooler: CUPS destinations, their media and resolution, PDF jobs.
#include <cups/cups.h>

#include "UsbPrinter/spooler.h"

namespace zavropos::usbprinter {
namespace {

class Cups final : public Spooler {
 public:
  std::optional<PrinterGeometry> Lookup(const std::string& name) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return std::nullopt;
    PrinterGeometry g;
    int widthHundredthsMm = 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      cups_size_t size{};
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
        widthHundredthsMm = size.width - size.left - size.right;
      }
      if (ipp_attribute_t* res =
              cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int xres = ippGetResolution(res, 0, &yres, &units);
        if (units == IPP_RES_PER_CM) xres = xres * 254 / 100;
        if (xres >= 50 && xres <= 2400) g.dpi = xres;
      }
      cupsFreeDestInfo(info);
    }
    if (widthHundredthsMm > 0) {
      long px = static_cast<long>(widthHundredthsMm) * g.dpi / 2540;
      if (px >= 1 && px <= 10000) g.widthPx = static_cast<int>(px);
    }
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
        ok = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job, title.c_str(),
                                   CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE &&
             cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) ==
                 HTTP_STATUS_CONTINUE &&
             cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) == IPP_STATUS_OK;
        if (!ok) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      }
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return ok;
  }
};

}  // namespace

Spooler& CupsSpooler() {
  static Cups cups;
  return cups;
}

}  // namespace zavropos::usbprinter
