// The device roles as the program binds them until the device packages bind their own: the
// system's printers from CUPS, a drawer that says it cannot open, a display link that does
// nothing (no display program is driven yet).
#include <cups/cups.h>

#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/oriaView/link.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/sale/neighbours.h"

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

class NoDrawer final : public gvar::ICashDrawer {
 public:
  Status OpenCashBox() override { return Status::Error(sale::NotBuilt("开钱箱")); }
};

// The customer display program's link, which tells it to read its settings again.
class OriaviewLink final : public gvar::IDisplayLink {
 public:
  void ReadConfig() override { oriaView::ReadConfig(); }
};

}  // namespace

void BindDeviceRoles() {
  gvar::CashDrawer.SetIfUnset(std::make_unique<NoDrawer>());
  gvar::DisplayLink.SetIfUnset(std::make_unique<OriaviewLink>());
  gvar::SystemPrinters.SetIfUnset(std::make_unique<CupsPrinters>());
}

}  // namespace zavropos::setting
