// The end-to-end tests' probes: the message box through the bridge, the outcomes kept, the bill
// in payment, the wait for the base-data download that goes on after the login, the test drawer
// and the scale's weight file.
#include "zavropos/e2e_probe.h"

#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/webshell/bind.h"
#include "zavropos/app.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/query_roles.h"

namespace zavropos::main {
namespace {

using webshell::Json;

std::mutex outcomesMutex;
std::vector<Json> outcomes;

Json showDialog(const std::string& msg, const std::string& buttons, const std::string& def) {
  Json out;
  services().CatchPanic(1, [&] {
    auto r = gfunc::ShowDialog(model::MsgBoxParam{msg, buttons, def});
    out = Json{{"code", r.Code}, {"msg", r.Msg}, {"data", r.Data}};
    std::lock_guard lock(outcomesMutex);
    outcomes.push_back(out);
  });
  return out;
}

// The bill the payment screen holds, as the payment core received it; null when none.
Json billInPayment() {
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PaySaleData) return Json();
  return model::ToJson(*gvar::PaySaleData);
}

Json finished() {
  std::lock_guard lock(outcomesMutex);
  return Json(outcomes);
}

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

// The program's scale reader, with the weight file's first line in place of a reading while the
// file exists.
class FileWeightScale final : public sale::IScale {
 public:
  explicit FileWeightScale(sale::IScale* scale) : scale_(scale) {}
  std::string GetBalance() override {
    std::string line;
    return fileWeight(line) ? line : scale_->GetBalance();
  }
  std::string TestBalance() override {
    std::string line;
    return fileWeight(line) ? line : scale_->TestBalance();
  }
  bool InitPC() override { return scale_->InitPC(); }
  bool PCSetZero() override { return scale_->PCSetZero(); }
  bool PCSetTare() override { return scale_->PCSetTare(); }
  float PCTare() override { return scale_->PCTare(); }
  bool LibraryClearZero() override { return scale_->LibraryClearZero(); }
  bool LibrarySetTare() override { return scale_->LibrarySetTare(); }
  bool TakeUnknownModel() override { return scale_->TakeUnknownModel(); }

 private:
  static bool fileWeight(std::string& line) {
    std::ifstream in(gvar::AppDir() + "e2e-scale-weight");
    if (!in) return false;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return true;
  }

  sale::IScale* scale_;  // the role keeps every reader it was bound to alive
};

}  // namespace

webshell::BoundObject E2EProbe() {
  webshell::BoundObject probe{"e2e", "Probe", {}, {}};
  probe.own["ShowDialog"] =
      webshell::MakeMethod([](std::string msg, std::string buttons, std::string def) {
        return showDialog(msg, buttons, def);
      });
  probe.own["Outcomes"] = webshell::MakeMethod([] { return finished(); });
  probe.own["BillInPayment"] = webshell::MakeMethod([] { return billInPayment(); });
  // A fresh till logs in before the goods are stored (they arrive in the download's second
  // phase): a test selling them waits for it.
  probe.own["DownloadIdle"] = webshell::MakeMethod([] {
    dataexchange::WaitDownloadIdleForTest();
    return true;
  });
  // The program's clock moved by so many seconds from the system's (0 puts it back), as a clock
  // set ahead or back by hand or by the network would move it.
  probe.own["ShiftClock"] = webshell::MakeMethod([](int64_t seconds) {
    if (seconds == 0) {
      os::SetClockForTest(nullptr);
    } else {
      os::SetClockForTest([seconds] {
        return std::chrono::time_point_cast<os::Ticks>(os::Clock::now()) +
               std::chrono::seconds(seconds);
      });
    }
    return true;
  });
  return probe;
}

void InstallE2EProbes() {
  TestBuild& build = testBuild();
  build.AfterRoles = [] {
    gvar::CashDrawer.Set(std::make_unique<TestDrawer>());
    sale::Scale.Set(std::make_unique<FileWeightScale>(sale::Scale.Get()));
    sale::OpenOrderTestEntry();
  };
  build.Objects = [] { return std::vector<webshell::BoundObject>{E2EProbe()}; };
}

}  // namespace zavropos::main
