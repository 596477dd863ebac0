// The special-price executors: PS and PM (an item's price, optionally for members or up to a
// quantity) and PT (an item's price inside a window of the day).
#include <cmath>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {
namespace {

// Applies item-level price plans to the lines of a bill, covering quantity tiers and second-piece
// prices as well as plain special prices. An executor picks the plans for one item, asks gains()
// whether a plan improves a line, and writes the price and mark through apply(). Where a plan
// covers part of a line, the line is split and the new part appended with FlowId 0. Quantity
// limits are used up in line order, so the order of the bill decides which pieces get the price.
// Growing the list can move its elements, so code here must not use a reference into it after an
// append.
bool ofItem(const SaleFlow& line, const SaleFlow& item) {
  return EqualFold(line.ItemNo, item.ItemNo);
}

bool itemPlan(const PlanMaster& p, const SaleFlow& item) {
  return p.RangeFlag == "I" && EqualFold(p.BuyItem, item.ItemNo);
}

// A lower plan price always wins. At an equal price the plan takes over only with a card present,
// when the line already sells below source at that same member price: source 10, member price 8,
// sale price 8, plan 8.
bool gains(const SaleFlow& l, const PlanMaster& p, const std::string& cardId) {
  if (l.SalePrice > p.ResultPrice) return true;
  return !cardId.empty() && l.SalePrice == p.ResultPrice && l.VipPrice == p.ResultPrice &&
         l.SourcePrice != l.SalePrice;
}

void apply(SaleFlow& l, const PlanMaster& p, const std::string& mark, const Settings& s) {
  SetResultToSaleflow(l, p.ResultPrice, p.PlanNo, s);
  // Set after SetResultToSaleflow so that the mark passed in is the one that stands.
  l.SpecFlag = mark;
  l.DecRate = p.DecRate;
}

// The part of `l` beyond `keep`, at its old price; `l` keeps `keep`.
SaleFlow split(SaleFlow& l, double keep, const Settings& s) {
  SaleFlow part = l;
  // The copy must not share the number of the line it came from; ExecForPETOT finds lines by
  // FlowId.
  part.FlowId = 0;
  const int decimals = l.MeasureType == "1" ? 3 : s.QtyDecimals;
  // Only quantities change here, so callers must price both parts afterwards. A line of 5 with
  // keep 3 leaves 3 in `l` and returns 2.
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
  // The member price belongs to no plan, so the old plan number must not stay on the line.
  l.PlanNo.clear();
  return true;
}

// The decimals of a line's quantity: three for a weighed line.
int qtyDecimals(const SaleFlow& l, const Settings& s) {
  return l.MeasureType == "1" ? 3 : s.QtyDecimals;
}

// The second-piece filter: unless lines below their source price join the plans, such a line
// takes no part, except a member-priced one with pos_cx_ma_sepcitemex.
bool peFilter(const SaleFlow& l, const Settings& s) {
  // Lines at or above their source price always take part.
  if (s.JoinFull || !(l.SalePrice < l.SourcePrice)) return true;
  return s.pos_cx_ma_sepcitemex && (l.SpecFlag == "pv" || l.SpecFlag == "^pv");
}

// The first match in plan order wins, whereas ExecForPS keeps the last.
const PlanMaster* firstItemPlan(const Plans& plans, const std::string& itemNo) {
  for (const auto& p : plans)
    if (p.RangeFlag == "I" && EqualFold(p.BuyItem, itemNo)) return &p;
  return nullptr;
}

}  // namespace

// True means that a plan applied to the item, even if no line changed; false means an excluded
// item, no plan, or a members' plan without a card.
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
  // A quantity limit counts only for card limit "2" with a positive amount; otherwise 999 is the
  // limit.
  float limit = cl == "2" && plan->AddQtyMoney > 0 ? plan->AddQtyMoney : 999;
  const std::string mark = Lower(plan->RuleNo);
  std::optional<SaleFlow> part;
  for (auto& l : lines) {
    if (l.PromoteFlag == "N" || (l.Plu18Price && limit <= 0) || l.SellWay == "C" ||
        (l.SellWay == "B" && !s.pos_return_tj) || !ofItem(l, item))
      continue;
    const bool gain = gains(l, *plan, cardId);
    const std::string lineFlag = Lower(l.SpecFlag);
    if (l.SaleQnty <= limit) {
      if (gain) {
        apply(l, *plan, mark, s);
        // Only lines that gain use up the limit.
        limit -= l.SaleQnty;
      }
    } else if (gain && limit > 0) {
      // With a limit of 3 and a line of 5, 3 pieces take the plan price and 2 go to `part`, at the
      // member price if there is one, otherwise reset. Setting the limit to 0 afterwards rules out
      // a second split, so one `part` is enough.
      part = split(l, limit, s);
      apply(l, *plan, mark, s);
      if (!memberFallback(*part)) ResetSaleflow(*part, false, s);
      limit = 0;
    } else if (lineFlag == "ps" || lineFlag == "pm") {
      // The plan no longer improves a line reaching this branch, but the line carries a
      // special-price mark from before. It is still cut down to the remaining limit.
      if (limit > 0) {
        part = split(l, limit, s);
        apply(l, *plan, mark, s);
        bool own = part->PlanNo.empty() || part->PlanNo == plan->PlanNo;
        if (!(own && memberFallback(*part))) ResetSaleflow(*part, false, s);
        limit = 0;
      } else if (l.PlanNo.empty() || l.PlanNo == plan->PlanNo) {
        // The limit is used up, so the line gives back its special price, unless another plan set
        // it.
        if (!memberFallback(l)) ResetSaleflow(l, false, s);
      }
    }
  }
  // Appended after the loop, because growing `lines` inside it would invalidate the iteration.
  if (part) lines.push_back(*part);
  return true;
}

bool ExecForPT(const std::string&, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardId, const Settings& s) {
  if (item.PromoteFlag == "N") return false;
  const os::TimePoint moment = s.Reference;
  for (const auto& plan : plans) {
    // Both comparisons are strict. The moment is the reference time, so in training mode the
    // window is tested against the training date.
    if (!itemPlan(plan, item) || !(moment > plan.BuyStartTime && moment < plan.BuyEndTime))
      continue;
    if (plan.VipNewFlag == "1") continue;
    // Every plan starts with its own full limit, and a later plan can still lower a price set by
    // an earlier one.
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
    // Appended before the next plan starts, so that plan sees the split-off part too.
    if (part) lines.push_back(*part);
  }
  return true;
}

bool ExecForPQ(Lines& lines, const Plans& plans, const SaleFlow& item, const std::string& cardId,
               const Settings& s) {
  if (item.PromoteFlag == "N") return false;
  double total = 0;
  for (auto& l : lines) {
    if (!ofItem(l, item) || l.SellWay == "C") continue;
    // Returned pieces count against sold ones: 5 sold and 2 returned give a total of 3.
    total += l.SellWay == "B" ? -l.SaleQnty : l.SaleQnty;
    for (const auto& p : plans)
      if (p.RangeFlag == "I" && EqualFold(p.BuyItem, l.ItemNo) && p.RuleNo == "PQ" &&
          p.PlanNo == l.PlanNo) {
        // Lines priced by an earlier run go back first, so the tiers are judged afresh when the
        // quantity has changed.
        ResetSaleflow(l, true, s);
        break;
      }
  }
  for (const auto& tier : plans) {
    if (!itemPlan(tier, item)) continue;
    // With a total of 6, tiers from 3 and 5 pieces are reached and one from 10 is not. All reached
    // tiers are tried in plan order, and gains() stops a later one from raising a price.
    bool reached = total >= 0 ? tier.BuyQtyMoney <= total : tier.BuyQtyMoney > total;
    if (!reached || tier.VipNewFlag == "1") continue;
    double running = 0;
    // Fixed before the loop so that parts appended for this tier are not visited by it; the next
    // tier counts them in.
    const size_t count = lines.size();
    for (size_t i = 0; i < count; ++i) {
      SaleFlow& l = lines[i];
      if (!ofItem(l, item) || l.SellWay == "C" || l.PromoteFlag == "N" || !gains(l, tier, cardId))
        continue;
      // Without the multiple flag the whole quantity takes the tier price, not just the pieces
      // beyond the threshold.
      if (tier.MultipleFlag != "1") {
        apply(l, tier, "pq", s);
        continue;
      }
      const double before = running;
      running += l.SaleQnty;
      if (running <= tier.BuyQtyMoney) continue;
      if (before >= tier.BuyQtyMoney) {
        apply(l, tier, "pq", s);
        continue;
      }
      // The line crossing the threshold: the part up to it keeps the old price on a line of its
      // own, the rest beyond it takes the tier.
      const double upTo = gfunc::Round(tier.BuyQtyMoney - before, qtyDecimals(l, s));
      SaleFlow below = l;
      below.FlowId = 0;
      below.SaleQnty = upTo;
      ResetSaleflow(below, false, s);
      l.SaleQnty = gfunc::Round(l.SaleQnty - upTo, qtyDecimals(l, s));
      apply(l, tier, "pq", s);
      // Must remain the last step, since the append may leave `l` dangling.
      lines.push_back(below);
    }
  }
  return true;
}

bool ExecForPE(Lines& lines, const Plans& plans, const SaleFlow& item, bool sumItem,
               const std::string& cardId, const Settings& s) {
  if (item.PromoteFlag == "N") return false;
  double total = 0;
  for (auto& l : lines) {
    if (!ofItem(l, item) || l.SellWay == "C" || !peFilter(l, s)) continue;
    total += l.SaleQnty;
    for (const auto& p : plans)
      if (p.RuleNo == "PE" && p.PlanNo == l.PlanNo && !l.PlanNo.empty()) {
        ResetSaleflow(l, true, s);
        break;
      }
  }
  if (total <= 1) return false;
  const PlanMaster* plan = firstItemPlan(plans, item.ItemNo);
  if (!plan || plan->VipNewFlag == "1") return false;
  // With sumItem the call only reports that a second-piece plan applies; earlier second-piece
  // prices have been reset by now, and nothing is split or priced.
  if (sumItem) return true;
  // The small deduction keeps rounding noise from adding a piece: 3.00005 counts as 3, while 2.5
  // counts as 3.
  const int pieces = static_cast<int>(std::ceil(total - 1e-4f));
  // Each round takes one piece off the first line holding more than one: 4 becomes 1+3, then
  // 1+1+2, then 1+1+1+1, which takes pieces - 1 rounds.
  for (int n = 1; n < pieces; ++n) {
    for (size_t i = 0; i < lines.size(); ++i) {
      SaleFlow& l = lines[i];
      if (!ofItem(l, item) || l.SellWay == "C" || l.SellWay == "B" || !peFilter(l, s) ||
          !(l.SaleQnty > 1))
        continue;
      SaleFlow rest = l;
      rest.FlowId = 0;
      rest.SaleQnty = gfunc::Round(l.SaleQnty - 1, qtyDecimals(l, s));
      ResetSaleflow(rest, false, s);
      l.SaleQnty = 1;
      ResetSaleflow(l, false, s);
      lines.push_back(rest);
      // Leaves the inner loop right after the append, before `l` could be used again.
      break;
    }
  }
  int counter = 1;
  float remaining = plan->VipnewInqty;
  for (auto& l : lines) {
    // The cap counts full-price and reduced pieces alike: a cap of 4 allows at most two at the
    // plan price. A cap of 0 switches this check off.
    if (plan->VipnewInqty > 0 && remaining <= 0) break;
    if (l.SellWay == "C" || l.SellWay == "B" || !peFilter(l, s) || !ofItem(l, item)) continue;
    // Even pieces take the plan price. One that would not gain keeps its price but still advances
    // the counter.
    if (counter % 2 == 0 && gains(l, *plan, cardId)) {
      apply(l, *plan, "pe", s);
    } else if (counter % 2 == 1 && s.PeOddPieceMark) {
      // The odd piece keeps its own price while receiving the plan's number and mark; a
      // member-priced one goes back to the source price if the plan has the multiple flag.
      double own = l.SpecFlag.find("pv") != std::string::npos && plan->MultipleFlag == "1"
                       ? l.SourcePrice
                       : l.SalePrice;
      SetResultToSaleflow(l, own, plan->PlanNo, s);
      l.SpecFlag = "pe";
    }
    ++counter;
    --remaining;
  }
  return true;
}

bool ExecForPETOT(Lines& lines, const Plans& plans, const std::string& cardId, const Settings& s) {
  const size_t onEntry = lines.size();
  for (size_t i = 0; i < onEntry && i < lines.size(); ++i) {
    // A copy, because ExecForPE appends to `lines` and a reference could dangle.
    const SaleFlow item = lines[i];
    ExecForPE(lines, plans, item, false, cardId, s);
    for (auto& l : lines) {
      // FlowId is matched as the position counted from 1, so parts appended with 0 are passed
      // over.
      if (static_cast<size_t>(l.FlowId) != i + 1 || !(l.SaleQnty > 1) || l.PromoteFlag == "N" ||
          l.SellWay == "C")
        continue;
      const PlanMaster* plan = firstItemPlan(plans, l.ItemNo);
      if (!plan) break;
      if (EqualFold(l.ItemNo, plan->BuyItem) && l.SalePrice > plan->ResultPrice) {
        SaleFlow half = l;
        half.FlowId = 0;
        // Half of the whole pieces, rounded down: of 5 pieces 2 take the plan price and 3 stay at
        // the old one.
        half.SaleQnty = gfunc::Round(std::floor(std::floor(l.SaleQnty) / 2), 0);
        l.SaleQnty = gfunc::Round(l.SaleQnty - half.SaleQnty, qtyDecimals(l, s));
        // The price is unchanged but the quantity shrank, so the money has to be worked out again.
        l.SaleMoney = l.SaleQnty * l.SalePrice;
        SetResultToSaleflow(half, plan->ResultPrice, plan->PlanNo, s);
        half.SpecFlag = "pe";
        lines.push_back(half);
      }
      break;
    }
  }
  return true;
}

}  // namespace zavropos::promote
