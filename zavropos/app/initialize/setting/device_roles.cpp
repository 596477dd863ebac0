// The device roles of the settings: the system's printers from CUPS and the customer display
// program's link.
#include <cups/cups.h>

#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/oriaView/link.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {
namespace {

class CupsPrinters final : public gvar::ISystemPrinters {
 public:
  Result<std::vector<std::string>> GetWinPrinters() override {
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests(&dests);
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
      std::string why = cupsLastErrorString() ? cupsLastErrorString() : "cupsGetDests";
      cupsFreeDests(n, dests);
      return Status::Error(why);
    }
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      if (dests[i].instance) continue;
      names.emplace_back(dests[i].name);
    }
    cupsFreeDests(n, dests);
    return names;
  }
};

// The customer display program's link, which tells it to read its settings again.
class OriaviewLink final : public gvar::IDisplayLink {
 public:
  void ReadConfig() override { oriaView::ReadConfig(); }
};

}  // namespace

std::unique_ptr<gvar::ISystemPrinters> NewSystemPrinters() {
  return std::make_unique<CupsPrinters>();
}

std::unique_ptr<gvar::IDisplayLink> NewDisplayLink() { return std::make_unique<OriaviewLink>(); }

}  // namespace zavropos::setting
