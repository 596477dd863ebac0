// The special-price executors: PS and PM (an item's price, optionally for members or up to a
// quantity) and PT (an item's price inside a window of the day).
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {
namespace {

bool ofItem(const SaleFlow& line, const SaleFlow& item) {
  return EqualFold(line.ItemNo, item.ItemNo);
}

bool itemPlan(const PlanMaster& p, const SaleFlow& item) {
  return p.RangeFlag == "I" && EqualFold(p.BuyItem, item.ItemNo);
}

bool gains(const SaleFlow& l, const PlanMaster& p, const std::string& cardId) {
  if (l.SalePrice > p.ResultPrice) return true;
  return !cardId.empty() && l.SalePrice == p.ResultPrice && l.VipPrice == p.ResultPrice &&
         l.SourcePrice != l.SalePrice;
}

void apply(SaleFlow& l, const PlanMaster& p, const std::string& mark, const Settings& s) {
  SetResultToSaleflow(l, p.ResultPrice, p.PlanNo, s);
  l.SpecFlag = mark;
  l.DecRate = p.DecRate;
}

// The part of `l` beyond `keep`, at its old price; `l` keeps `keep`.
SaleFlow split(SaleFlow& l, float keep, const Settings& s) {
  SaleFlow part = l;
  part.FlowId = 0;
  const int decimals = l.MeasureType == "1" ? 3 : s.QtyDecimals;
  part.SaleQnty = gfunc::Round(l.SaleQnty - keep, decimals);
  l.SaleQnty = keep;
  return part;
}

// The member fallback; false when the line has no member price to fall back to.
bool memberFallback(SaleFlow& l) {
  if (l.SourceVipPrice <= 0) return false;
  l.SpecFlag = "pv";
  l.SalePrice = l.SourceVipPrice;
  l.SaleMoney = l.SaleQnty * l.SourceVipPrice;
  l.PlanNo.clear();
  return true;
}

}  // namespace

bool ExecForPS(Lines& lines, const Plans& plans, const SaleFlow& item, const std::string& cardId,
               const Settings& s) {
  if (item.PromoteFlag == "N") return false;
  const PlanMaster* plan = nullptr;
  for (const auto& p : plans)
    if (itemPlan(p, item)) plan = &p;
  if (!plan) return false;
  const std::string& cl = plan->CardLimit;
  bool forMembers =
      cl == "1" || cl == "3" || cl == "4" || cl == "5" || cl == "6" || plan->VipNewFlag == "1";
  if (forMembers && TrimBlanks(cardId).empty()) return false;
  float limit = cl == "2" && plan->AddQtyMoney > 0 ? plan->AddQtyMoney : 999;
  const std::string mark = Lower(plan->RuleNo);
  std::optional<SaleFlow> part;
  for (auto& l : lines) {
    if (l.PromoteFlag == "N" || (l.Plu18Price && limit <= 0) || l.SellWay == "C" ||
        (l.SellWay == "B" && !s.pos_return_tj) || !ofItem(l, item))
      continue;
    const bool gain = gains(l, *plan, cardId);
    const std::string spec = Lower(l.SpecFlag);
    if (l.SaleQnty <= limit) {
      if (gain) {
        apply(l, *plan, mark, s);
        limit -= l.SaleQnty;
      }
    } else if (gain && limit > 0) {
      part = split(l, limit, s);
      apply(l, *plan, mark, s);
      if (!memberFallback(*part)) ResetSaleflow(*part, false, s);
      limit = 0;
    } else if (spec == "ps" || spec == "pm") {
      if (limit > 0) {
        part = split(l, limit, s);
        apply(l, *plan, mark, s);
        bool own = part->PlanNo.empty() || part->PlanNo == plan->PlanNo;
        if (!(own && memberFallback(*part))) ResetSaleflow(*part, false, s);
        limit = 0;
      } else if (l.PlanNo.empty() || l.PlanNo == plan->PlanNo) {
        if (!memberFallback(l)) ResetSaleflow(l, false, s);
      }
    }
  }
  if (part) lines.push_back(*part);
  return true;
}

bool ExecForPT(const std::string&, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardId, const Settings& s) {
  if (item.PromoteFlag == "N") return false;
  const os::TimePoint moment = s.Reference;
  for (const auto& plan : plans) {
    if (!itemPlan(plan, item) || !(moment > plan.BuyStartTime && moment < plan.BuyEndTime))
      continue;
    if (plan.VipNewFlag == "1") continue;
    float limit = plan.VipLimit > 0 ? plan.VipLimit : 999;
    std::optional<SaleFlow> part;
    for (auto& l : lines) {
      if (l.SellWay == "C" || l.Plu18Price || !ofItem(l, item)) continue;
      const bool gain = gains(l, plan, cardId);
      if (l.SaleQnty <= limit) {
        if (gain) {
          apply(l, plan, "pt", s);
          limit -= l.SaleQnty;
        }
      } else if (gain && limit > 0) {
        part = split(l, limit, s);
        apply(l, plan, "pt", s);
        ResetSaleflow(*part, false, s);
        limit = 0;
      } else if (Lower(l.SpecFlag) == "pt") {
        if (limit > 0) {
          part = split(l, limit, s);
          apply(l, plan, "pt", s);
          if (!memberFallback(*part)) ResetSaleflow(*part, true, s);
          limit = 0;
        } else if (!memberFallback(l)) {
          ResetSaleflow(l, true, s);
        }
      }
    }
    if (part) lines.push_back(*part);
  }
  return true;
}

}  // namespace zavropos::promote
