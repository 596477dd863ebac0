// The end-to-end tests' probe: the message box through the bridge, the outcomes kept, the bill in
// payment, and the wait for the base-data download that goes on after the login.
#include "zavropos/e2e_probe.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/webshell/bind.h"
#include "zavropos/app.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"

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

}  // namespace

bool E2EProbeWanted() {
  const char* env = std::getenv("ZAVRO_E2E_PROBE");
  return env && std::string(env) == "1";
}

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

}  // namespace zavropos::main
