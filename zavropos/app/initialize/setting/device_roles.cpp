// The device roles as the program binds them until the device packages bind their own: the
// system's printers from CUPS, a drawer that says it cannot open, a display link that does
// nothing (no display program is driven yet), and the end-to-end tests' drawer.
#include <cups/cups.h>

#include <cstdlib>
#include <fstream>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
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

// Posts each opening, with the drawer settings it was given, to the address in the file
// "e2e-drawer-url" of the working folder (loopback only). Without one it cannot open.
class TestDrawer final : public gvar::ICashDrawer {
 public:
  Status OpenCashBox() override {
    std::ifstream in(gvar::AppDir() + "e2e-drawer-url");
    std::string url;
    std::getline(in, url);
    if (url.rfind("http://127.0.0.1:", 0) != 0) return Status::Error(sale::NotBuilt("开钱箱"));
    auto p = gfunc::CurPrintParams.Load();
    nlohmann::ordered_json seen = {{"win_print_cashbox", p->win_print_cashbox},
                                   {"drawer", p->drawer},
                                   {"drawer_ord", p->drawer_ord}};
    auto sent = http::PostOk(url, seen.dump());
    if (!sent.ok()) return sent.status();
    return Status();
  }
};

}  // namespace

void BindDeviceRoles() {
  const char* probe = std::getenv("ZAVRO_E2E_PROBE");
  if (probe && std::string(probe) == "1")
    gvar::CashDrawer.SetIfUnset(std::make_unique<TestDrawer>());
  gvar::CashDrawer.SetIfUnset(std::make_unique<NoDrawer>());
  gvar::DisplayLink.SetIfUnset(std::make_unique<OriaviewLink>());
  gvar::SystemPrinters.SetIfUnset(std::make_unique<CupsPrinters>());
}

}  // namespace zavropos::setting
