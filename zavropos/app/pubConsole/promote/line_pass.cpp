// The per-line pass: the plain path at item entry, the member path after a member was read, and
// the member prices of the lines.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/plan_record.h"
#include "zavropos/app/pubConsole/promote/rules.h"
#include "zavropos/app/sale/member_price.h"

namespace zavropos::promote {
namespace {

std::vector<std::string> kindOrder(const std::string& saleWay, const Settings& s) {
  if (saleWay != "B") return {"DD", "PT", "PS", "PM", "DT"};
  if (s.pos_return_tj) return {"DD", "PS", "PM", "DT"};
  return {"DD", "DT"};
}

// The cached plans of one kind that the per-line pass runs; the rest wait for the total.
Plans selectPlans(const Plans& cache, const std::string& kind, const std::string& plusFlag,
                  bool exactKind) {
  Plans out;
  for (const auto& p : cache) {
    if (!(exactKind ? p.RuleNo == kind : EqualFold(p.RuleNo, kind))) continue;
    if ((kind == "PS" || kind == "PM") && p.ItemHasLimit) continue;
    if (kind == "PT" && p.VipLimit > 0) continue;
    if (kind == "DD" && (p.VipNewFlag == "1" || (p.PlusOnly == "1" && plusFlag != "1"))) continue;
    out.push_back(p);
  }
  return out;
}

// "pos_no_changeitem": a return by bill takes no range, multi-period or special-price plan.
bool barredOnReturnBySheet(const std::string& kind, const OperState& b, const Settings& s) {
  return (kind == "PS" || kind == "PM" || kind == "DD" || kind == "DT") && s.pos_no_changeitem &&
         b.CurSaleWay == "A" && b.IsReturnBySheet;
}

bool keepsOwnPrice(const SaleFlow& l) {
  std::string f = Lower(l.SpecFlag);
  return f == "po" || f == "pa" || f == "ds" || f == "da";
}

model::TBdItemInfo keyOf(const SaleFlow& l) {
  model::TBdItemInfo k;
  k.ItemNo = l.ItemNo;
  k.ItemClsno = l.ItemClsNo;
  k.ItemBrand = l.ItemBrand;
  k.MainSupcust = l.MainSupcust;
  return k;
}

// One of the plans names the item with range "I". Without one, the special-price kinds leave
// every line as it is, and the range kinds run only their passes over the ranges, which do not
// depend on the item.
bool namesItem(const Plans& plans, const std::string& itemNo) {
  for (const auto& p : plans)
    if (p.RangeFlag == "I" && EqualFold(p.BuyItem, itemNo)) return true;
  return false;
}

// Runs the kinds of the kind order for each item over the lines; the number of executors run.
// A run that can change nothing is counted and left out: a special-price kind whose plans name
// none of the item, and a range kind for such an item when its passes last changed no line and
// no line has changed since (the same passes over the same lines change nothing again).
// The reference line of an item is made only for the runs that are not left out.
int runKinds(EngineState& st, const std::string& branch, Lines& lines,
             std::vector<ReferenceFields>& items, const std::string& cardId,
             const std::string& cardType, bool memberPrice, const std::string& plusFlag,
             bool exactKind, const Settings& s) {
  int ran = 0;
  const OperState& b = st.PromOperState;
  const auto kinds = kindOrder(b.CurSaleWay, s);
  // The selection depends on the kind only: made once, not once per item.
  std::vector<Plans> selected;
  for (const auto& kind : kinds)
    selected.push_back(selectPlans(*st.PromPlanCache, kind, plusFlag, exactKind));
  std::vector<char> settled(kinds.size(), 0);
  for (auto& item : items)
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::string& kind = kinds[k];
      if (selected[k].empty() || barredOnReturnBySheet(kind, b, s)) continue;
      ++ran;
      const bool ranges = kind == "DD" || kind == "DT";
      if (!namesItem(selected[k], item.ItemNo) && (!ranges || settled[k])) continue;
      bool changed = true;
      ExecResultOfPLU(branch, lines, selected[k], kind, item.Line(), cardId, s.sum_item, cardType,
                      memberPrice, s, &changed);
      if (changed) std::fill(settled.begin(), settled.end(), 0);
      if (ranges && !changed) settled[k] = 1;
    }
  return ran;
}

}  // namespace

bool SaleQtyInPLU(EngineState& st, const std::string& branch, Lines& lines, const SaleFlow& cur,
                  const std::string& plusFlag, const Settings& s) {
  if (!st.PromPlanCache) st.PromPlanCache.emplace();
  OperState& b = st.PromOperState;
  if (b.CurSaleWay == "A" && b.IsReturnBySheet) {
    int positive = 0;
    for (const auto& l : lines) positive += l.SaleQnty > 0;
    b.IsReRead = positive == 1;
  } else {
    b.IsReRead = true;
  }
  Plans& cache = *st.PromPlanCache;
  if (b.IsReRead) cache.clear();
  std::string cardType, cardId;
  bool memberPrice = false;
  if (b.VipSaleState) {
    cardType = b.VipInfo.CardType;
    cardId = b.VipInfo.CardId;
    memberPrice = b.VipInfo.SaleWay == "1";
  }
  bool held = false;
  for (const auto& p : cache)
    held = held || (p.RangeFlag == "I" && EqualFold(p.BuyItem, cur.ItemNo));
  if (!held) {
    auto rows = GetPromoteRows({keyOf(cur)}, cardType, "0", s);
    b.IsReRead = false;
    // Plan numbers compared ignoring case.
    std::set<std::pair<std::string, int32_t>> known;
    for (const auto& c : cache) known.insert({Lower(c.PlanNo), c.RowId});
    for (auto& p : GetPlanMaster(rows.rows, "0", branch, cache, s))
      if (known.insert({Lower(p.PlanNo), p.RowId}).second) cache.push_back(std::move(p));
  }
  if (cache.empty()) return false;
  std::vector<ReferenceFields> items;
  items.reserve(lines.size());
  std::unordered_set<std::string> seen;
  for (const auto& l : lines) {
    if (l.SellWay == "C" || l.TempDramFlag == "1" || l.Plu18Price) continue;
    if (seen.insert(Lower(l.ItemNo)).second) items.emplace_back(l);
  }
  runKinds(st, branch, lines, items, cardId, cardType, memberPrice, plusFlag, false, s);
  return true;
}

bool SaleQtyInPLUTemp(EngineState& st, const std::string& branch, Lines& lines, bool memberPrice,
                      const std::string& plusFlag, const Settings& s) {
  const Lines before = lines;
  std::vector<ReferenceFields> refs;
  refs.reserve(lines.size());
  {
    std::set<std::pair<std::string, float>> seen;
    for (const auto& l : lines)
      if (seen.insert({Lower(l.ItemNo), l.FlowId}).second) refs.emplace_back(l);
  }
  OperState& b = st.PromOperState;
  const bool memberCard = !b.VipInfo.CardId.empty();
  for (auto& l : lines) {
    if (l.SellWay == "C") {
      l.SpecFlag.clear();
      continue;
    }
    if (l.TempDramFlag == "1" || l.PromoteFlag == "N" || l.Plu18Price || keepsOwnPrice(l)) continue;
    std::string f = Lower(l.SpecFlag);
    double cents = l.SalePrice * 100;
    if (s.MemberResetKeep && memberCard && !l.PlanNo.empty() &&
        (f == "ps" || f == "pt" || f == "pm") && cents != gfunc::Round(cents, 0))
      continue;
    ResetSaleflow(l, true, s);
  }
  st.PromPlanCache.emplace();
  std::string cardType, cardId;
  if (b.VipSaleState) {
    cardType = b.VipInfo.CardType;
    cardId = b.VipInfo.CardId;
  }
  std::vector<model::TBdItemInfo> keys;
  std::set<std::string> classes, brands, suppliers;
  std::unordered_set<std::string> keyed;
  for (const auto& l : lines) {
    if (l.SellWay == "C" || l.TempDramFlag == "1" || l.PromoteFlag == "N" || l.Plu18Price) continue;
    if (!keyed.insert(Lower(l.ItemNo)).second) continue;
    model::TBdItemInfo k;
    k.ItemNo = l.ItemNo;
    if (classes.insert(Lower(l.ItemClsNo)).second) k.ItemClsno = l.ItemClsNo;
    if (brands.insert(Lower(l.ItemBrand)).second) k.ItemBrand = l.ItemBrand;
    if (suppliers.insert(Lower(l.MainSupcust)).second) k.MainSupcust = l.MainSupcust;
    keys.push_back(k);
  }
  auto rows = GetPromoteRows(keys, cardType, "0", s);
  b.IsReRead = false;
  if (rows.rows.empty()) {
    lines = before;
    return false;
  }
  *st.PromPlanCache = GetPlanMaster(rows.rows, "0", branch, {}, s);
  if (st.PromPlanCache->empty()) {
    lines = before;
    return false;
  }
  int ran = runKinds(st, branch, lines, refs, cardId, cardType, memberPrice, plusFlag, true, s);
  if (ran == 0) lines = before;
  return ran > 0;
}

bool ResetSaleFlowByVip(EngineState& st, Lines& lines, const std::string& branch,
                        bool memberPresent, const std::string& memberSaleWay,
                        const std::string& plusFlag, const Settings& s) {
  const bool memberPrice = memberPresent && memberSaleWay == "1";
  SaleQtyInPLUTemp(st, branch, lines, memberPrice, plusFlag, s);
  for (auto& l : lines) {
    if (l.SellWay == "C" || l.PromoteFlag == "N" || l.Plu18Price || keepsOwnPrice(l)) continue;
    if (memberPresent) {
      SetVipPrice(l, st.PromOperState.VipInfo, s);
    } else {
      l.SourceVipPrice = -1;
    }
  }
  return true;
}

void SetVipPrice(SaleFlow& line, const model::TRmVipInfo& member, const Settings& s) {
  SaleFlow priced = line;
  SetVipPricePlu(priced, member, s);
  const double price = priced.SalePrice;
  line.SourceVipPrice = price;
  if (line.SalePrice > price) {
    line.SpecFlag = "pv";
    line.SalePrice = price;
    line.SaleMoney = price * line.SaleQnty;
    line.PlanNo.clear();
    line.IsVipSale = true;
    line.PrefAmt = SavingOf(line, s);
  }
}

void SetVipPricePlu(SaleFlow& line, const model::TRmVipInfo& member, const Settings& s) {
  if (line.ItemNo.empty()) return;
  const bool gate = line.AllowDiscount == "1" || s.pos_vip_dct_item;
  auto byType = [&] {
    const std::string& t = member.PriceType;
    double p = t == "1"   ? line.VipPrice2
               : t == "2" ? line.VipPrice3
               : t == "3" ? line.VipPrice4
               : t == "4" ? line.VipPrice5
                          : line.VipPrice;
    if (p <= 0) p = line.VipPrice;
    if (p <= 0) p = line.SalePrice;
    return p;
  };
  bool applied = false;
  double price = 0;
  if (!member.CardId.empty() && gate) {
    if (member.SaleWay == "1") {
      price = byType();
      applied = true;
    } else if (member.SaleWay == "2") {
      price = gfunc::DecimalProduct(
          byType(), sale::GetClsDiscount(member.Discount, line.ItemClsNo, member.CardType));
      applied = true;
    } else if (member.SaleWay == "0") {
      price = gfunc::DecimalProduct(
          line.SourcePrice, sale::GetClsDiscount(member.Discount, line.ItemClsNo, member.CardType));
      applied = true;
    }
  }
  if (applied && line.SalePrice > price) {
    line.SpecFlag = "pv";
    line.SalePrice = price;
    line.IsVipSale = true;
    line.PrefAmt = SavingOf(line, s);
    line.CurPlan = model::TRmPlanMasterExtend{};
  }
  line.SaleMoney = line.SalePrice * line.SaleQnty;
  line.SourceMoney = line.SaleQnty * line.SourcePrice;
}

}  // namespace zavropos::promote
