// The sale screen's scale: the polling task that keeps the weight and shows it, the AI matching
// task that asks for the goods on the scale when the weight rises, the zero and tare keys, and
// the items handed to the AI program.
#include "zavropos/app/sale/scale_keys.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

constexpr auto kMatchInterval = std::chrono::milliseconds(150);
// After a failed recognition (the program absent, hung or answering garbage) the next one waits
// this long: asked every tick, a broken program would be asked, and logged, several times a second
// for as long as goods lie on the scale.
constexpr auto kMatchAfterFailure = std::chrono::seconds(2);
// A reading of a missing device returns at once: the polling never runs faster than this, also
// with an interval of 0.
constexpr auto kLeastInterval = std::chrono::milliseconds(20);
constexpr float kMatchRise = 0.02f;

const char* const kPCNoZero = "/衡达-I5 PC秤/建宇TCS-15PC秤（旧接口）/";
const char* const kPCNoTare = "/衡达-I5 PC秤/建宇TCS-15PC秤（旧接口）/麟罗PC秤/";
const char* const kPricingKeys = "/TLDISMART/DIGI5800/托利多ISMART/FreshWay/寺冈RM-5800/RM-5801/";

bool namesAModel(const std::string& model) {
  if (model.empty()) return false;
  std::string lower = model;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower != "none";
}

bool enclosedIn(const std::string& model, const char* list) {
  return std::string(list).find("/" + model + "/") != std::string::npos;
}

// One call into the reader at a time: a serial scale's port is opened exclusively for each
// reading, so a zero or tare sent while the polling reads would find it busy and do nothing.
std::mutex readerMu;

std::string readBalance() {
  std::lock_guard lock(readerMu);
  return Scale->GetBalance();
}

template <class Call>
bool askReader(Call call) {
  std::lock_guard lock(readerMu);
  return call();
}

// The two tasks: their threads, whether each runs, and the wait both sleep in.
std::mutex tasksMu;
std::condition_variable tasksWake;
// A task still running when the program's statics go away (nobody ended it) is ended and waited
// for here rather than left to terminate the program.
struct TaskThread {
  std::thread t;
  ~TaskThread() {
    if (!t.joinable()) return;
    {
      std::lock_guard lock(tasksMu);
      StopScaleTasks = true;
    }
    tasksWake.notify_all();
    t.join();
  }
};
TaskThread pollThread, matchThread;
bool polling = false;   // under tasksMu
bool matching = false;  // under tasksMu

// Sleeps `d` or until the stop flag is set; whether the flag is set.
bool sleepOrStop(std::chrono::milliseconds d) {
  std::unique_lock lock(tasksMu);
  return tasksWake.wait_for(lock, d, [] { return StopScaleTasks.load(); });
}

// A task that saw the stop flag ends unless a later InitSale cleared it meanwhile, which wants
// this task to go on; `running` is cleared when it ends.
bool endsOnStop(bool& running) {
  std::lock_guard lock(tasksMu);
  if (!StopScaleTasks) return false;
  running = false;
  return true;
}

void endTask(bool& running) {
  std::lock_guard lock(tasksMu);
  running = false;
}

PolledScale scaleToPoll(const gfunc::PrintSettings& p) {
  if (ScaleConfigured && namesAModel(p.pc_scalestype)) return {"1", p.pc_scalestype};
  if (namesAModel(p.weight_com_machine)) return {"0", p.weight_com_machine};
  return {};
}

void poll(PolledScale started, std::chrono::milliseconds interval) {
  std::string last[3];
  while (true) {
    if (!ScaleSettingUnchanged(started)) {
      Pages->ShowMessage("重新设置秤类型后请重启客户端使设置生效！");
      endTask(polling);
      return;
    }
    const std::string text = readBalance();
    if (Scale->TakeUnknownModel()) StopScaleTasksNow();
    float w = gfunc::ToFloat32(gfunc::Loose(text));
    if (gfunc::CurSaleParams.Load()->pos_qty_to_kg) w *= 2;
    ScaleWeight = gfunc::RoundToDecimalPlace(w, kWeightDecimals);
    ScaleTare = Scale->PCTare();
    ScaleStable = text == last[0] && text == last[1] && text == last[2];
    last[0] = last[1];
    last[1] = last[2];
    last[2] = text;
    (void)iSaleCommon->refreshBalance();
    if (sleepOrStop(interval) && endsOnStop(polling)) return;
  }
}

void match() {
  float remembered = 0;
  while (true) {
    bool failed = false;
    if (!MatchTick(remembered, &failed)) {
      endTask(matching);
      return;
    }
    const std::chrono::milliseconds wait =
        failed ? std::chrono::milliseconds(kMatchAfterFailure) : kMatchInterval;
    if (sleepOrStop(wait) && endsOnStop(matching)) return;
  }
}

// The last recognition failure logged: a repeated one is logged once until it changes.
std::mutex failureMu;
std::string lastFailure;

bool pcScaleInUse() {
  return ScaleConfigured && gfunc::CurPrintParams.Load()->pc_scalestype.size() > 4;
}

}  // namespace

void StopScaleTasksNow() {
  {
    std::lock_guard lock(tasksMu);
    StopScaleTasks = true;
  }
  tasksWake.notify_all();
}

void EndScaleTasks() {
  StopScaleTasksNow();
  std::thread p, m;
  {
    std::lock_guard lock(tasksMu);
    p = std::move(pollThread.t);
    m = std::move(matchThread.t);
  }
  if (p.joinable()) p.join();
  if (m.joinable()) m.join();
}

bool ScalePollingRunning() {
  std::lock_guard lock(tasksMu);
  return polling;
}

bool ScaleMatchingRunning() {
  std::lock_guard lock(tasksMu);
  return matching;
}

bool ScaleSettingUnchanged(const PolledScale& started) {
  auto p = gfunc::CurPrintParams.Load();
  if (started.kind == "0")
    return p->weight_com_machine == started.model && !namesAModel(p->pc_scalestype);
  if (started.kind == "1") return p->pc_scalestype == started.model;
  return false;
}

bool MatchTick(float& remembered, bool* failed) {
  if (failed) *failed = false;
  bool selling = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    selling = gvar::CurSaleData->CurSaleWay == "A" && gvar::CurSaleData->PosState == "PLU";
  }
  const float w = ScaleWeight;
  if (!selling) {
    remembered = w;
    return true;
  }
  if (w <= 0) {
    if (w != remembered) (void)Pages->CallUIFunc("AiMatching", "CallFunc", Json::array(), false);
    remembered = w;
    return true;
  }
  // The rise is compared on the weight's three decimals (0.50 to 0.52 is a rise of 0.02).
  const bool risen = std::llround(static_cast<double>(w) * 1000) -
                         std::llround(static_cast<double>(remembered) * 1000) >=
                     std::llround(kMatchRise * 1000);
  if (!risen || Ai->Recognising()) {
    remembered = w;
    return true;
  }
  auto [ok, page] = iSaleCommon->loadItemsByClsNo("aimatch", 10, 1);
  {
    std::lock_guard lock(failureMu);
    if (!ok.ok) {
      if (failed) *failed = true;
      if (ok.msg != lastFailure) logger::Info("AiLog:识别结果:%s", ok.msg);
      lastFailure = ok.msg;
      return true;
    }
    lastFailure.clear();
  }
  Json items = page.is_object() ? page.value("ItemList", Json::array()) : Json::array();
  PageAnswer a = Pages->CallUIFunc("AiMatching", "CallFunc", items, false);
  if (a.Code != 200) {
    logger::Error("发送提示信息出错:%+v", a.Msg);
    return false;
  }
  remembered = ScaleWeight;
  return !StopScaleTasks;
}

void SaleCommonImpl::SetBalance() {
  auto p = gfunc::CurPrintParams.Load();
  const int rate = gfunc::ToInt(gfunc::Loose(p->pos_getweight_rate));
  const auto interval = std::max(std::chrono::milliseconds(rate), kLeastInterval);
  PolledScale scale = scaleToPoll(*p);
  {
    std::lock_guard lock(tasksMu);
    if (polling) return;
  }
  if (scale.kind == "1" && !askReader([] { return Scale->InitPC(); })) return;
  std::lock_guard lock(tasksMu);
  if (polling) return;
  // The task started with an earlier screen has ended; its thread is taken back first.
  if (pollThread.t.joinable()) pollThread.t.join();
  polling = true;
  pollThread.t = std::thread([scale, interval] {
    bool ended = false;
    SharedFuncs->CatchPanic(0, [&] {
      poll(scale, interval);
      ended = true;
    });
    if (!ended) endTask(polling);
  });
  if (matching || !Ai->Enabled() || !Ai->Ready()) return;
  if (matchThread.t.joinable()) matchThread.t.join();
  matching = true;
  matchThread.t = std::thread([] {
    bool ended = false;
    SharedFuncs->CatchPanic(0, [&] {
      match();
      ended = true;
    });
    if (!ended) endTask(matching);
  });
}

Outcome SaleCommonImpl::refreshBalance() {
  // The line's price and the weighed amount in doubles: a line's price may be past what a float
  // holds to the cent.
  double price = 0;
  {
    std::lock_guard lock(gvar::BillLock);
    if (auto bill = gvar::CurSaleData;
        bill && bill->RowIndex >= 0 && static_cast<size_t>(bill->RowIndex) < bill->SaleList.size())
      price = gfunc::Round(bill->SaleList[static_cast<size_t>(bill->RowIndex)].SalePrice,
                           kPriceDecimals);
  }
  const float weight = gfunc::RoundToDecimalPlace(ScaleWeight, kWeightDecimals);
  const double money =
      gfunc::Round(Times(weight, price), gfunc::CurSaleParams.Load()->AmountDecimals);
  Json info = {{"balanceWd", ScaleStable.load()},
               {"balanceWeight", weight},
               {"salePrice", price},
               {"saleMoney", money},
               {"balanceTare", ScaleTare.load()}};
  PageAnswer a = Pages->CallUIFunc("RefreshBalance", "CallFunc", info, false);
  if (a.Code != 200) {
    logger::Error("显示读称数据出错:%+v", a.Msg);
    return Outcome::Fail(a.Msg);
  }
  if (WeightDisplayTrace.exchange(false)) logger::Info("%s", "DisplayWgt：首次显示重量");
  return Outcome::Ok();
}

std::vector<model::TBdItemInfo> SaleCommonImpl::getItemMeasueFlag12() {
  std::vector<model::TBdItemInfo> out;
  auto db = ItemDbHandle();
  if (!db.ok()) return out;
  auto rows = (*db)->Select<model::TBdItemInfo>(
      "select i.item_no, i.item_name, i.item_clsno, i.measure_flag from t_bd_item_info i "
      "left join t_pc_branch_price p on p.item_no = i.item_no and p.branch_no = ? "
      "where coalesce(p.sale_flag, '0') in ('0', '3')",
      {gvar::CurBranchNo.Get()});
  if (!rows.ok()) {
    logger::Error("查询AI识别商品出错:%+v", WithStack(rows.status()));
    return out;
  }
  for (const auto& row : *rows) {
    model::TBdItemInfo item;
    item.ItemNo = row.ItemNo;
    for (char c : row.ItemName)
      if (c != ',') item.ItemName += c;
    item.ItemClsno = row.ItemClsno;
    const bool weighed = row.MeasureFlag == "1" || row.MeasureFlag == "2";
    item.MeasureFlag.push_back(weighed ? row.MeasureFlag[0] : '0');
    out.push_back(std::move(item));
  }
  return out;
}

bool SaleGoodImpl::OnValidateCLE() {
  const auto p = gfunc::CurPrintParams.Load();
  if (pcScaleInUse()) return !enclosedIn(p->pc_scalestype, kPCNoZero);
  return enclosedIn(p->weight_com_machine, kPricingKeys);
}

bool SaleGoodImpl::OnValidateQP() {
  const auto p = gfunc::CurPrintParams.Load();
  if (pcScaleInUse()) return !enclosedIn(p->pc_scalestype, kPCNoTare);
  return enclosedIn(p->weight_com_machine, kPricingKeys);
}

ResultData SaleGoodImpl::FunKeyCLE() {
  if (!OnValidateCLE()) return ResultData{400, "当前秤不支持清零功能!", nullptr};
  const bool ran =
      askReader([] { return pcScaleInUse() ? Scale->PCSetZero() : Scale->LibraryClearZero(); });
  // Without a usable driver nothing reached the scale: never reported as done.
  if (!ran) return ResultData{400, "秤的驱动未能加载,清零失败!", nullptr};
  return ResultData{200, "按键清零成功!", nullptr};
}

ResultData SaleGoodImpl::FunKeyAQP() {
  if (!OnValidateQP()) return ResultData{400, "当前秤不支持按键去皮功能!", nullptr};
  const bool ran =
      askReader([] { return pcScaleInUse() ? Scale->PCSetTare() : Scale->LibrarySetTare(); });
  if (!ran) return ResultData{400, "秤的驱动未能加载,去皮失败!", nullptr};
  return ResultData{200, "按键去皮成功!", nullptr};
}

}  // namespace zavropos::sale
