// The till's link to the customer display program Oriaview: starting and closing it, one kept
// connection, and the six calls. The calls are made in order by one background sender, so no
// key of the cashier waits for the display; each is made under one lock that also guards the
// connection, the failure counter and the display-on switch. Failures never reach the callers;
// they are logged.
// The switch follows double_module of every newly loaded sale-parameter version and of the
// start-up check (initialize::DoubleModule); the fourth failed connection of the run clears it.
#pragma once

#include <chrono>
#include <string>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/initialize/oriaView/records.h"

namespace zavropos::oriaView {

// What the link works with; read from config.json at the first use unless set.
struct LinkOptions {
  std::string workDir;         // the till's working folder, ending in "/" ("" : gvar::AppDir())
  std::string port = "20755";  // config.json OriaviewPort
  std::chrono::milliseconds connectTimeout{1000};  // config.json OriaviewConnectTimeoutMs
  std::chrono::milliseconds callTimeout{2000};     // config.json OriaviewCallTimeoutMs
  // A display started this recently that is still alive is taken to be starting: a failed
  // connection then skips the call without counting.
  std::chrono::milliseconds startGrace{10000};
};

// The options from config.json and the working folder.
LinkOptions LinkOptionsFromConfig();
// Starts the link anew with these options (tests; the program uses the config's at first use):
// no connection, counter 0, no started child remembered.
void ResetLink(const LinkOptions& options);

// On: starts "<workDir>Oriaview" with the port and the start record when it is not running.
// Off: closes it when it runs. Nothing while the switch is off. Makes the key file first.
void OriaviewAction(bool on);
// The current bill (copied under BillLock), or EndSell for a bill without lines.
void SendSellDataToViceOrEndSell();
// The payment figures: total, due, discount, received, change.
void SendPayData(double total, double due, double discount, double received, double change);
// The member of the current bill; three empty texts without one.
void SendVipData();
void EndSell();
void EndPay();
void ReadConfig();

// Waits until every call made so far has been sent or given up (tests).
void WaitLinkIdle();

// The payloads as sent (for tests and the benchmark): from the bill given, with the quantity
// decimals and show_vip given.
SellListData BillPayload(const model::SaleData& bill, int qtyDecimals, bool showVip);
// Fixed-point text rounded to `decimals`, "-" for negative values, never "-0.00".
std::string NumberText(double value, int decimals);

// The link's state, for tests.
struct LinkState {
  bool switchOn = false;
  int failures = 0;
  bool connected = false;
  int startedPid = 0;
};
LinkState CurrentLinkState();

}  // namespace zavropos::oriaView
