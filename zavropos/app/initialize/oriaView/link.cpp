// The display link: start and stop, the kept connection with its failure counter and switch,
// and the payloads of the bill, the payment and the member.
#include "zavropos/app/initialize/oriaView/link.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/os/launch.h"
#include "platform/os/process.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"
#include "zavropos/app/initialize/oriaView/rpc.h"

namespace zavropos::oriaView {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kProgram = "Oriaview";

// A call waiting for the sender: the payload's JSON text, sealed by the sender when `sealed`.
struct Pending {
  std::string method;
  std::string payload;
  bool sealed = false;
  const char* failureLog = "";
  const char* encodeLog = "";
};

struct Link {
  // The calls not yet made, in order, and the sender that makes them: no caller waits for the
  // display. A newer payload of the same method replaces the last one still waiting.
  std::mutex queueMutex;
  std::condition_variable queued;
  std::condition_variable drained;
  std::deque<Pending> queue;
  bool sending = false;
  bool senderStarted = false;

  std::mutex mutex;  // one connect-and-call at a time; guards everything below
  std::optional<LinkOptions> options;
  std::unique_ptr<SubClient> client;
  int failures = 0;
  bool switchOn = false;
  // The sale-parameter version and start-up value the switch last followed.
  std::shared_ptr<const gfunc::SaleSettings> seenParams;
  std::optional<bool> seenStartup;
  int startedPid = 0;
  Clock::time_point startedAt;
  std::string publicKey;
  std::string secret;
};

Link& link() {
  static Link* l = new Link;  // lives to the end of the process: calls may come from any task
  return *l;
}

int configMs(const config::Registry* local, const char* key, int fallback) {
  if (!local) return fallback;
  const std::string text = local->GetString(key);
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v <= 0)
    return fallback;
  return v;
}

const LinkOptions& optionsLocked(Link& l) {
  if (!l.options) l.options = LinkOptionsFromConfig();
  return *l.options;
}

std::string workDirLocked(Link& l) {
  const std::string& dir = optionsLocked(l).workDir;
  return dir.empty() ? gvar::AppDir() : dir;
}

// The switch follows each newly loaded value of double_module; the counter's switch-off holds
// until one comes.
bool switchLocked(Link& l) {
  const bool startup = initialize::DoubleModule.load();
  if (!l.seenStartup || *l.seenStartup != startup) {
    l.seenStartup = startup;
    l.switchOn = startup;
  }
  auto params = gfunc::CurSaleParams.Load();
  if (params != l.seenParams) {
    const bool first = l.seenParams == nullptr;
    l.seenParams = params;
    // The default version before any load says nothing; the start-up check stands.
    if (!first || params->double_module) l.switchOn = params->double_module;
  }
  return l.switchOn;
}

bool isOurDisplay(const os::ProcessInfo& p, const std::string& exe) {
  return p.ownerUid == static_cast<int>(::getuid()) && p.exePath == exe;
}

// The pid of our folder's display program when one runs, the child we started first; 0 when
// none. A child that ended is reaped here.
int runningPidLocked(Link& l) {
  const std::string exe = workDirLocked(l) + kProgram;
  if (l.startedPid > 0) {
    if (os::ReapChild(l.startedPid) == os::ChildState::Exited) l.startedPid = 0;
  }
  auto list = os::ListProcesses();
  if (!list.ok()) {
    logger::Error("获取本机进程列表失败 %s", list.error);
    return 0;
  }
  int other = 0;
  for (const auto& p : list.value) {
    if (!isOurDisplay(p, exe)) continue;
    if (p.pid == l.startedPid) return p.pid;
    if (other == 0) other = p.pid;
  }
  return other;
}

std::string startRecord() {
  auto local = config::LocalConfig();
  auto setting = [&](const char* key) { return local ? local->GetString(key) : std::string(); };
  nlohmann::ordered_json j = {
      {"ExePid", std::to_string(os::CurrentPid())}, {"branch_name", setting("BranchName")},
      {"lock_no", setting("MerchantId")},           {"product_id", setting("ProductID")},
      {"product_name", gvar::ProductName.Get()},    {"product_type", setting("ProductType")},
      {"user_name", setting("TenantName")}};
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Makes the key and secret files when needed and keeps the key's public half and the secret for
// the run.
bool keyReadyLocked(Link& l) {
  if (!l.publicKey.empty() && !l.secret.empty()) return true;
  auto secret = EnsureDisplaySecret(workDirLocked(l));
  if (!secret.ok()) {
    logger::Error("副屏密钥文件错误:%s", secret.status().message());
    return false;
  }
  l.secret = std::move(*secret);
  auto pem = EnsureDisplayKey(workDirLocked(l));
  if (!pem.ok()) {
    logger::Error("副屏密钥文件错误:%s", pem.status().message());
    return false;
  }
  auto pub = PublicKeyOf(*pem);
  if (!pub.ok()) {
    logger::Error("副屏密钥文件错误:%s", pub.status().message());
    return false;
  }
  l.publicKey = std::move(*pub);
  return true;
}

void actionLocked(Link& l, bool on) {
  try {
    if (!switchLocked(l)) return;
    const int running = runningPidLocked(l);
    if (on && running == 0) {
      if (!keyReadyLocked(l)) return;
      const std::string dir = workDirLocked(l);
      auto started = os::StartProgram(dir + kProgram, {optionsLocked(l).port, startRecord()}, dir);
      if (!started.ok()) {
        logger::Error("启动双屏错误%s", started.error);
        return;
      }
      l.startedPid = started.value;
      l.startedAt = Clock::now();
    } else if (!on && running != 0) {
      l.client.reset();
      std::string err = os::KillProcess(running);
      if (!err.empty()) {
        logger::Error("关闭副屏失败：%v", err);
        return;
      }
      if (running == l.startedPid) {
        // SIGKILL ends it at once; wait for it so no zombie is left.
        for (int i = 0; i < 200 && os::ReapChild(running) == os::ChildState::Running; ++i)
          usleep(5000);
        l.startedPid = 0;
      }
    }
  } catch (const std::exception& e) {
    logger::Error("启动双屏错误%s", e.what());
  }
}

// The display we started is still coming up.
bool startingLocked(Link& l) {
  if (l.startedPid <= 0) return false;
  if (Clock::now() - l.startedAt >= optionsLocked(l).startGrace) return false;
  return os::ReapChild(l.startedPid) == os::ChildState::Running;
}

// A failed connection, or a display that does not answer as ours: the first three try to start
// the display, the fourth switches it off.
void countFailureLocked(Link& l, const std::string& why) {
  if (l.failures < 3) {
    actionLocked(l, true);
  } else {
    l.switchOn = false;
  }
  ++l.failures;
  logger::Error("第%d次连接副屏失败:%s", l.failures, why);
}

void initClientLocked(Link& l) {
  try {
    const LinkOptions& o = optionsLocked(l);
    if (!keyReadyLocked(l)) return;
    auto c = SubClient::Connect(o.port, o.connectTimeout, l.secret);
    if (c.ok()) {
      l.client = std::move(*c);
      return;
    }
    if (startingLocked(l)) return;  // not counted: it is starting
    countFailureLocked(l, c.status().message());
  } catch (const std::exception& e) {
    logger::Error("初始化副屏出错, %s", e.what());
  }
}

bool isTimeout(const Status& st) {
  return st.message().find("i/o timeout") != std::string::npos;
}

// One call: connect when needed, seal, call, drop the connection after a failure. A connection
// the display closed while idle is replaced before the call, which is neither lost nor counted.
// A call that times out or is answered by something that is not our display counts like a
// failed connection: a hung or false display is restarted, and at last switched off.
void callDisplay(const Pending& p) {
  Link& l = link();
  std::lock_guard lock(l.mutex);
  if (!switchLocked(l)) return;
  std::string arg;
  if (p.sealed) {
    if (!keyReadyLocked(l)) return;
    try {
      arg = model::ToJsonText(Encrypt(p.payload, l.publicKey));
    } catch (const std::exception& e) {
      logger::Error(p.encodeLog, e.what());
      return;
    }
  }
  if (l.client && l.client->PeerClosed()) l.client.reset();
  if (!l.client) initClientLocked(l);
  if (!l.client) return;
  auto reply = l.client->Call(p.method, arg, optionsLocked(l).callTimeout);
  if (!reply.ok()) {
    l.client.reset();
    logger::Error(p.failureLog, reply.status().message());
    if (isTimeout(reply.status()) || reply.status().message() == kUnprovenReply)
      countFailureLocked(l, reply.status().message());
  }
}

void sender() {
  Link& l = link();
  for (;;) {
    Pending p;
    {
      std::unique_lock lock(l.queueMutex);
      l.queued.wait(lock, [&] { return !l.queue.empty(); });
      p = std::move(l.queue.front());
      l.queue.pop_front();
      l.sending = true;
    }
    try {
      callDisplay(p);
    } catch (const std::exception& e) {
      logger::Error(p.failureLog, e.what());
    }
    {
      std::lock_guard lock(l.queueMutex);
      l.sending = false;
      if (l.queue.empty()) l.drained.notify_all();
    }
  }
}

void enqueue(Pending p) {
  Link& l = link();
  std::lock_guard lock(l.queueMutex);
  if (!l.senderStarted) {
    l.senderStarted = true;
    std::thread(sender).detach();  // lives with the process, like the link
  }
  if (!l.queue.empty() && l.queue.back().method == p.method) {
    l.queue.back() = std::move(p);
  } else {
    l.queue.push_back(std::move(p));
  }
  l.queued.notify_one();
}

// Whether the display is on; while the sender is at a call it is taken to be (the sender checks
// again), so no caller waits for the display.
bool switchOnNow() {
  Link& l = link();
  std::unique_lock lock(l.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return true;
  return switchLocked(l);
}

// JSON of the record for the sender, which seals and sends it; the two encoding failures as
// logged.
template <class R>
void sendSealed(const R& record, const std::string& method, const char* encodeLog1,
                const char* encodeLog2, const char* failureLog) {
  std::string payload;
  try {
    payload = model::ToJsonText(record);
  } catch (const std::exception& e) {
    logger::Error(encodeLog1, e.what());
    return;
  }
  enqueue({method, std::move(payload), true, failureLog, encodeLog2});
}

void sendPlain(const char* method, const char* failureLog) {
  if (!switchOnNow()) return;
  enqueue({method, "", false, failureLog, ""});
}

}  // namespace

LinkOptions LinkOptionsFromConfig() {
  LinkOptions o;
  auto local = config::LocalConfig();
  if (local) {
    const std::string port = local->GetString("OriaviewPort");
    if (!port.empty()) o.port = port;
  }
  o.connectTimeout =
      std::chrono::milliseconds(configMs(local.get(), "OriaviewConnectTimeoutMs", 1000));
  o.callTimeout = std::chrono::milliseconds(configMs(local.get(), "OriaviewCallTimeoutMs", 2000));
  return o;
}

void WaitLinkIdle() {
  Link& l = link();
  std::unique_lock lock(l.queueMutex);
  l.drained.wait(lock, [&] { return l.queue.empty() && !l.sending; });
}

void ResetLink(const LinkOptions& options) {
  Link& l = link();
  {
    std::lock_guard lock(l.queueMutex);
    l.queue.clear();
  }
  WaitLinkIdle();
  std::lock_guard lock(l.mutex);
  l.options = options;
  l.client.reset();
  l.failures = 0;
  l.switchOn = false;
  l.seenParams = nullptr;
  l.seenStartup.reset();
  l.startedPid = 0;
  l.publicKey.clear();
  l.secret.clear();
}

LinkState CurrentLinkState() {
  Link& l = link();
  std::lock_guard lock(l.mutex);
  return {switchLocked(l), l.failures, l.client != nullptr, l.startedPid};
}

void OriaviewAction(bool on) {
  Link& l = link();
  std::lock_guard lock(l.mutex);
  actionLocked(l, on);
}

std::string NumberText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  std::string text(buf, end);
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

SellListData BillPayload(const model::SaleData& bill, int qtyDecimals, bool showVip) {
  const double s = bill.CurSaleWay == "B" ? -1 : 1;
  SellListData out;
  out.SellList.reserve(bill.SaleList.size());
  double vipTotal = 0;
  for (const auto& line : bill.SaleList) {
    SellData d;
    d.ItemNo = line.ItemNo;
    d.ItemName = line.ItemName;
    d.ItemQty = NumberText(static_cast<double>(line.SaleQnty) * s, qtyDecimals);
    d.ItemPrice = NumberText(line.SalePrice, 2);
    d.VipPrice = NumberText(line.VipPrice, 2);
    d.ItemAmt = NumberText(static_cast<double>(line.SaleMoney) * s, 2);
    out.SellList.push_back(std::move(d));
    const bool member = showVip && line.VipPrice != 0 && line.VipPrice <= line.SalePrice;
    vipTotal += static_cast<double>(member ? line.VipPrice : line.SalePrice) *
                static_cast<double>(line.SaleQnty);
  }
  const double saving = static_cast<double>(bill.TotalAmt) - vipTotal;
  out.TotalAmt = NumberText(static_cast<double>(bill.TotalAmt) * s, 2);
  out.VipAmt = NumberText(vipTotal, 2);
  out.VipPreAmt = NumberText(saving, 2);
  out.ShowVipAmt = std::fabs(saving) > 0.01 && bill.CurSaleWay != "B" && !bill.VipSaleState;
  out.VipSaleState = bill.VipSaleState;
  out.RowIndex = bill.RowIndex + 1;
  return out;
}

void SendSellDataToViceOrEndSell() {
  if (!switchOnNow()) return;
  std::optional<SellListData> payload;
  {
    const int qtyDec = gfunc::CurPrintParams.Load()->print_qty_dec_digit;
    const bool showVip = gfunc::FindPosParam("show_vip").value_or("") == "1";
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData && !gvar::CurSaleData->SaleList.empty())
      payload = BillPayload(*gvar::CurSaleData, qtyDec, showVip);
  }
  if (!payload) {
    EndSell();
    return;
  }
  sendSealed(*payload, "Sub.SendSellData", "向副屏发送销售数据错误1,%s",
             "向副屏发送销售数据错误2,%s", "副屏发送销售数据失败:%s");
}

void SendPayData(double total, double due, double discount, double received, double change) {
  if (!switchOnNow()) return;
  PayData p{NumberText(total, 2), NumberText(due, 2), NumberText(discount, 2),
            NumberText(received, 2), NumberText(change, 2)};
  sendSealed(p, "Sub.SendPayData", "向副屏发送付款数据错误1,%s", "向副屏发送付款数据错误2,%s",
             "副屏发送付款数据失败:%s");
}

void SendVipData() {
  if (!switchOnNow()) return;
  VipData v;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState) {
      v.VipId = gvar::CurSaleData->CurVipData.Mobile;
      v.VipName = gvar::CurSaleData->CurVipData.VipName;
      v.VipAcc = NumberText(gvar::CurSaleData->CurVipData.NowAccNum, 2);
    }
  }
  sendSealed(v, "Sub.SendVipData", "向副屏发送会员数据错误1,%s", "向副屏发送会员数据错误2,%s",
             "副屏发送会员数据失败:%s");
}

void EndSell() { sendPlain("Sub.EndSell", "副屏发送付款数据失败:%s"); }
void EndPay() { sendPlain("Sub.EndPay", "副屏发送付款数据失败:%s"); }
void ReadConfig() { sendPlain("Sub.ReadConfig", "副屏发送读取参数失败:%s"); }

}  // namespace zavropos::oriaView
