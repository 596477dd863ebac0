// The entry points: the common steps around each pass, the engine's state and its mutex, and the
// role the sale core calls.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/pubConsole/promote/bill_rules.h"
#include "zavropos/app/pubConsole/promote/plan_store.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/pubConsole/promote/rules.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::promote {
namespace {

std::mutex engineMutex;
EngineState engine;  // guarded by engineMutex

bool keptAsOwn(const std::string& mark, const SaleFlow& l, const Settings& s) {
  return s.KeepItemSpecialPrice && Lower(mark) == "ps" && l.PlanNo.empty();
}

// What step 7 compares of a line with the bill as it came in.
struct Before {
  float FlowId;
  double SaleMoney, SaleQnty;
  std::string PlanNo;
  bool NotAcct;
};
using Snapshot = std::vector<Before>;

// Steps 1 to 4: bare working marks, the member fallback price, the snapshot and the bill record
// (the lines themselves are not kept in it: the passes read them from the call); with
// `sourcePrices`, step 5 too. Each step touches only its own line and none of them changes what
// the snapshot keeps, so one walk over the lines does them all: a long bill is read once.
Snapshot prepare(model::PromCalculateParam& p, const Settings& s, bool sourcePrices) {
  const bool member = !p.CurVipData.CardId.empty();
  Snapshot snapshot;
  snapshot.reserve(p.FlowList.size());
  for (auto& l : p.FlowList) {
    if (!l.SpecFlag.empty()) {
      if (keptAsOwn(l.SpecFlag, l, s)) {
        l.SpecFlag = "po";
      } else {
        std::erase(l.SpecFlag, '^');
      }
    }
    l.SourceVipPrice = member ? l.VipPrice : -1;
    snapshot.push_back({l.FlowId, l.SaleMoney, l.SaleQnty, l.PlanNo, l.NotAcct});
    if (sourcePrices && l.SalePrice > 0 && l.SourcePrice == 0) {
      l.SourcePrice = l.SalePrice;
      l.SourceMoney = l.SaleQnty * l.SalePrice;
      l.PrefAmt = 0;
    }
  }
  OperState& b = engine.PromOperState;
  b = OperState{};
  b.CurSaleWay = p.CurSaleWay;
  b.VipSaleState = p.VipSaleState;
  b.VipInfo = p.CurVipData;
  b.IsReturnBySheet = p.IsReturnBySheet;
  b.IsReRead = false;
  return snapshot;
}

void marksBack(SaleFlow& l, const Settings& s) {
  if (s.KeepItemSpecialPrice && Lower(l.SpecFlag) == "po") {
    l.SpecFlag = "ps";
  } else if (!l.SpecFlag.empty()) {
    l.SpecFlag.insert(0, 1, '^');
  }
}

void roundBrackets(std::string& t) {
  for (char& c : t) {
    if (c == '[' || c == '{') c = '(';
    if (c == ']' || c == '}') c = ')';
  }
}

// Step 7: round brackets in the shown texts, the change marks, and the marks back.
void finish(Lines& lines, const Snapshot& snapshot, bool atTotal, const Settings& s) {
  // The first line of the bill as it came in with each line number. A bill's lines come in
  // numbered in increasing order (as they are numbered when entered), so a line is found at its
  // own place or by a binary search; other numberings take a table of the first of each number.
  const bool increasing =
      std::adjacent_find(snapshot.begin(), snapshot.end(), [](const Before& a, const Before& b) {
        return !(a.FlowId < b.FlowId);
      }) == snapshot.end();
  std::unordered_map<float, const Before*> byFlowId;
  if (!increasing) {
    byFlowId.reserve(snapshot.size());
    for (const auto& o : snapshot) byFlowId.emplace(o.FlowId, &o);
  }
  auto firstWith = [&](float flowId, size_t place) -> const Before* {
    if (increasing) {
      if (place < snapshot.size() && snapshot[place].FlowId == flowId) return &snapshot[place];
      auto it = std::lower_bound(snapshot.begin(), snapshot.end(), flowId,
                                 [](const Before& o, float id) { return o.FlowId < id; });
      return it != snapshot.end() && it->FlowId == flowId ? &*it : nullptr;
    }
    auto it = byFlowId.find(flowId);
    return it != byFlowId.end() ? it->second : nullptr;
  };
  for (size_t place = 0; place < lines.size(); ++place) {
    SaleFlow& l = lines[place];
    roundBrackets(l.ItemName);
    roundBrackets(l.ItemSize);
    roundBrackets(l.ItemSubName);
    roundBrackets(l.UnitNo);
    const Before* old = l.FlowId != 0 ? firstWith(l.FlowId, place) : nullptr;
    if (!old) {
      l.UpdateFlag = "2";
    } else {
      // Equal amounts round alike: only amounts that differ are rounded to be compared.
      bool moneyDiffers =
          l.SaleMoney != old->SaleMoney &&
          (atTotal || gfunc::RoundMoney(l.SaleMoney, 2) != gfunc::RoundMoney(old->SaleMoney, 2));
      bool changed = moneyDiffers || l.SaleQnty != old->SaleQnty || l.PlanNo != old->PlanNo ||
                     (atTotal && l.NotAcct != old->NotAcct);
      const char mark = changed ? '1' : '0';
      if (l.UpdateFlag.size() != 1 || l.UpdateFlag[0] != mark) l.UpdateFlag.assign(1, mark);
    }
    marksBack(l, s);
  }
}

std::string plusFlag(const model::PromCalculateParam& p) {
  return p.VipType.empty() ? "0" : p.VipType;
}

class Promotions final : public sale::IPromotions {
 public:
  model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param) override {
    return promote::PromCalculateSale(std::move(param));
  }
  model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param) override {
    return promote::PromCalculateTot(std::move(param));
  }
};

}  // namespace

model::PromCalculateParam PromCalculateSale(model::PromCalculateParam p, const Settings& s) {
  std::lock_guard lock(engineMutex);
  Snapshot snapshot = prepare(p, s, true);
  const std::string& branch = s.StoreNo;
  if (p.IsVipRead) {
    std::string saleWay = p.CurVipData.CardId.empty() ? "" : p.CurVipData.SaleWay;
    ResetSaleFlowByVip(engine, p.FlowList, branch, p.VipSaleState, saleWay, plusFlag(p), s);
  } else if (p.CalcMode == "1") {
    SaleQtyInPLU(engine, branch, p.FlowList, p.CurFlow, plusFlag(p), s);
  }
  finish(p.FlowList, snapshot, false, s);
  return p;
}

model::PromCalculateParam PromCalculateTot(model::PromCalculateParam p, const Settings& s) {
  std::lock_guard lock(engineMutex);
  Snapshot snapshot = prepare(p, s, false);
  if (engine.PromOperState.CurSaleWay == "B") {
    for (auto& l : p.FlowList) marksBack(l, s);
    return p;
  }
  std::string mode = Upper(p.CalcMode);
  if (mode != "U" && mode != "T") mode.clear();
  auto [lines, gifts] = FullAmtTOT(engine, s.StoreNo, std::move(p.FlowList), mode, plusFlag(p), s);
  p.FlowList = std::move(lines);
  p.GiftList = std::move(gifts);
  SetNoAccFlag(p.FlowList, s);
  finish(p.FlowList, snapshot, true, s);
  return p;
}

model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param) {
  return PromCalculateSale(std::move(param), CurrentSettings());
}

model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param) {
  return PromCalculateTot(std::move(param), CurrentSettings());
}

void ResetEngine() {
  std::lock_guard lock(engineMutex);
  engine = EngineState{};
  ForgetStoredPlans();
}

std::unique_ptr<sale::IPromotions> NewPromotions() { return std::make_unique<Promotions>(); }

}  // namespace zavropos::promote
