// The whole-bill pass at the total and the merge of split lines.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/pubConsole/promote/bill_rules.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/plan_record.h"

namespace zavropos::promote {
namespace {

// Item-price kinds are held back only when all three conditions meet: the setting is on, the sale
// way is "A" and the return is made against a sheet. The other kinds pass whatever the state.
bool barred(const std::string& kind, const OperState& b, const Settings& s) {
  return (kind == "PS" || kind == "PM" || kind == "DD") && s.pos_no_changeitem &&
         b.CurSaleWay == "A" && b.IsReturnBySheet;
}

// Copies the cached plans of one kind that the per-item run may use, in cache order. An empty
// result makes the caller skip the kind.
Plans gather(const Plans& cache, const std::string& kind, const std::string& plusFlag) {
  Plans out;
  for (const auto& p : cache) {
    if (p.RuleNo != kind) continue;
    // PS and PM plans without an item limit are left out here; rerunPerLine picks up those tied to
    // a card in its second pass, so no such plan runs in both.
    if ((kind == "PS" || kind == "PM") && !p.ItemHasLimit) continue;
    if (kind == "PT" && !(p.VipLimit > 0)) continue;
    // A DD plan needs VipNewFlag "1"; one with PlusOnly "1" also needs plusFlag "1", while any
    // other PlusOnly value ignores plusFlag.
    if (kind == "DD" && !(p.VipNewFlag == "1" && (p.PlusOnly != "1" || plusFlag == "1"))) continue;
    out.push_back(p);
  }
  return out;
}

// Lines by price, highest first; lines of equal price keep their bill order, which reaches the
// receipt and the stored line numbers.
void byPriceDescending(Lines& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const SaleFlow& a, const SaleFlow& b) { return a.SalePrice > b.SalePrice; });
}

// Completes the plan cache for items it lacks, then runs the per-item kinds over the lines: first
// the gathered kinds for each distinct item, then, in a member sale, the card-bound PS and PM
// plans without an item limit. The lines are changed in place and may come back in price order.
void rerunPerLine(EngineState& st, const std::string& branch, Lines& lines,
                  const std::string& plusFlag, const std::string& cardType,
                  const std::string& cardId, const Settings& s) {
  if (!st.PromPlanCache) st.PromPlanCache.emplace();
  Plans& cache = *st.PromPlanCache;
  OperState& b = st.PromOperState;
  ItemCodes keys;
  {
    // Items whose item plans are cached (compared ignoring case), and the keys taken.
    std::unordered_set<std::string> cachedItems, taken;
    for (const auto& p : cache)
      if (p.RangeFlag == "I") cachedItems.insert(Lower(p.BuyItem));
    // The four key lists grow together, so entry n of each comes from the same line. Classes,
    // brands and suppliers can therefore repeat, unlike the lists built in FullAmtTOT.
    for (const auto& l : lines)
      if (!cachedItems.count(Lower(l.ItemNo)) && taken.insert(l.ItemNo).second) {
        keys.Items.push_back(l.ItemNo);
        keys.Classes.push_back(l.ItemClsNo);
        keys.Brands.push_back(l.ItemBrand);
        keys.Suppliers.push_back(l.MainSupcust);
      }
  }
  if (!keys.Items.empty()) {
    auto rows = GetPromoteRows(std::move(keys), cardType, "0", s);
    auto plans = GetPlanMaster(rows.rows, "0", branch, cache, s);
    b.IsReRead = false;
    if (!plans.empty()) {
      // A plan row is identified by plan number and row id. Rows already cached keep their record,
      // and a row returned twice is added once, so no plan enters the cache a second time.
      std::set<std::pair<std::string, int32_t>> held;
      for (const auto& c : cache) held.insert({c.PlanNo, c.RowId});
      for (auto& p : plans)
        if (held.insert({p.PlanNo, p.RowId}).second) cache.push_back(std::move(p));
    }
  }
  // The cache has been filled by now for every sale way; only way "A" goes on to run plans.
  if (cache.empty() || b.CurSaleWay != "A") return;
  bool sorted = false;
  // The selection depends on the kind only: made once, not once per item.
  static constexpr const char* kKinds[] = {"DQ", "PE", "PQ", "PT", "PS", "PM", "DD"};
  std::vector<Plans> gathered;
  for (const char* kind : kKinds) gathered.push_back(gather(cache, kind, plusFlag));
  // Without a plan of these kinds no item runs one; otherwise an item's reference line is made
  // at its first run.
  std::vector<ReferenceFields> refs;
  if (std::any_of(gathered.begin(), gathered.end(), [](const Plans& p) { return !p.empty(); })) {
    refs.reserve(lines.size());
    std::unordered_set<std::string> seen;
    for (const auto& l : lines) {
      if (l.SellWay == "C" || l.TempDramFlag == "1") continue;
      if (seen.insert(Lower(l.ItemNo)).second) refs.emplace_back(l);
    }
  }
  for (auto& ref : refs)
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      const char* kind = kKinds[k];
      const Plans& plans = gathered[k];
      if (plans.empty()) continue;
      // The lines are sorted once, just before the first DD or PE step that has plans, and even if
      // that kind is then barred. With DD plans only, the first item's earlier kinds still see
      // bill order, and each later item sees price order throughout.
      if (!sorted && (std::string(kind) == "DD" || std::string(kind) == "PE")) {
        byPriceDescending(lines);
        sorted = true;
      }
      if (barred(kind, b, s)) continue;
      ExecResultOfPLU(branch, lines, plans, kind, ref.Line(), cardId, s.sum_item, cardType, false,
                      s);
    }
  if (!b.VipSaleState) return;
  bool memberPlans = false;
  for (const auto& p : cache)
    memberPlans = memberPlans ||
                  ((p.RuleNo == "PS" || p.RuleNo == "PM") && p.CardLimit != "0" && !p.ItemHasLimit);
  // Testing "PS" alone is enough, since barred treats PS and PM alike.
  if (!memberPlans || barred("PS", b, s)) return;
  // The references are collected before any plan of this pass runs, so the runs cannot change
  // which items take part. Lines that already carry a SpecFlag give no reference, which keeps an
  // item out if all its lines were marked earlier.
  Lines memberRefs;
  memberRefs.reserve(lines.size());
  std::unordered_set<std::string> seen;
  for (const auto& l : lines) {
    if (l.SellWay == "C" || l.TempDramFlag == "1" || !l.SpecFlag.empty()) continue;
    if (seen.insert(Lower(l.ItemNo)).second) memberRefs.push_back(ReferenceOf(l));
  }
  for (const auto& ref : memberRefs)
    for (const char* kind : {"PS", "PM"}) {
      Plans plans;
      for (const auto& p : cache)
        if (p.RuleNo == kind && p.CardLimit != "0" && !p.ItemHasLimit &&
            EqualFold(p.BuyItem, ref.ItemNo))
          plans.push_back(p);
      if (!plans.empty())
        ExecResultOfPLU(branch, lines, plans, kind, ref, cardId, s.sum_item, cardType, false, s);
    }
}

bool hasAny(const std::string& code, std::string_view letters) {
  return code.find_first_of(letters) != std::string::npos;
}

// Among tiers of one family that do not repeat, the highest reached stays; of two equal ones
// the later confirmed.
void reduceTiers(Plans& plans) {
  // A tier stays only when no tier of its family is above it, so each family's highest is found
  // once and the others compared with it; a threshold that is not a number (no order) takes the
  // pairwise comparison below.
  const bool ordered = std::none_of(plans.begin(), plans.end(),
                                    [](const PlanMaster& p) { return std::isnan(p.BuyQtyMoney); });
  // Strict order: tiers equal in both threshold and confirm date are not below each other, so both
  // stay.
  auto lower = [](const PlanMaster& q, const PlanMaster& l) {
    return q.BuyQtyMoney < l.BuyQtyMoney ||
           (q.BuyQtyMoney == l.BuyQtyMoney && q.ConfirmDate < l.ConfirmDate);
  };
  if (ordered) {
    using Family =
        std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>;
    // Keys are views into the strings of the plans and values point at the plans themselves, so
    // the map must not be used once erase_if has moved them.
    std::map<Family, const PlanMaster*> highest;
    auto familyOf = [](const PlanMaster& p) {
      return Family{p.RuleNo, p.BuyItem, p.RangeFlag, p.CrossFlag};
    };
    // Repeating tiers count as candidates for the highest too. With thresholds 100 and 200 in one
    // family, the 100 tier goes if its MultipleFlag is "0", even when the 200 tier repeats.
    for (const auto& l : plans) {
      if (!hasAny(l.RuleNo, "FMRS")) continue;
      auto [it, fresh] = highest.emplace(familyOf(l), &l);
      if (!fresh && lower(*it->second, l)) it->second = &l;
    }
    for (auto& q : plans) {
      if (!q.PromoteFlag || q.MultipleFlag != "0") continue;
      auto it = highest.find(familyOf(q));
      if (it != highest.end() && lower(q, *it->second)) q.PromoteFlag = false;
    }
    std::erase_if(plans, [](const PlanMaster& p) { return !p.PromoteFlag; });
    return;
  }
  // One running maximum would fail here: if a NaN threshold came first, nothing would compare
  // above it, and a 50 tier would survive beside a 100 tier. Flags cleared on the way do not
  // matter to later comparisons, because the flag of l is not read.
  for (const auto& l : plans) {
    if (!hasAny(l.RuleNo, "FMRS")) continue;
    for (auto& q : plans) {
      if (q.RuleNo != l.RuleNo || q.BuyItem != l.BuyItem || q.RangeFlag != l.RangeFlag ||
          q.CrossFlag != l.CrossFlag)
        continue;
      bool lower = q.BuyQtyMoney < l.BuyQtyMoney ||
                   (q.BuyQtyMoney == l.BuyQtyMoney && q.ConfirmDate < l.ConfirmDate);
      if (lower && q.PromoteFlag && q.MultipleFlag == "0") q.PromoteFlag = false;
    }
  }
  std::erase_if(plans, [](const PlanMaster& p) { return !p.PromoteFlag; });
}

// Each sort is stable and runs over the result of the one before, so the last one applied decides
// and the earlier ones only break ties. Threshold, highest first, thus outranks OrderId, which
// outranks VipLimit. Swapping the blocks would change which plan is applied first.
void orderPlans(Plans& plans, const Settings& s) {
  if (plans.size() < 2) return;
  auto any = [&](auto pred) { return std::any_of(plans.begin(), plans.end(), pred); };
  if (any([](const PlanMaster& p) { return p.VipLimit > 0; }))
    std::stable_sort(plans.begin(), plans.end(), [](const PlanMaster& a, const PlanMaster& b) {
      return a.VipLimit < b.VipLimit;
    });
  if (any([](const PlanMaster& p) { return p.RuleNo == "FL" || p.RuleNo == "ML"; }))
    std::stable_sort(plans.begin(), plans.end(), [](const PlanMaster& a, const PlanMaster& b) {
      return a.OrderId < b.OrderId;
    });
  auto byThreshold = [](const PlanMaster& a, const PlanMaster& b) {
    return a.BuyQtyMoney > b.BuyQtyMoney;
  };
  // With AmountOrder on, the threshold sort needs one positive threshold; with it off, at least
  // two FH plans.
  if (s.AmountOrder) {
    if (any([](const PlanMaster& p) { return p.BuyQtyMoney > 0; }))
      std::stable_sort(plans.begin(), plans.end(), byThreshold);
  } else if (std::count_if(plans.begin(), plans.end(),
                           [](const PlanMaster& p) { return p.RuleNo == "FH"; }) >= 2) {
    std::stable_sort(plans.begin(), plans.end(), byThreshold);
  }
}

}  // namespace

// Folds each line with FlowId 0 into another line of the same item, barcode, price, plan, flag and
// rate. Without a FlowId of 0 the lines are left as they are, ComInt included.
void SumItem(Lines& lines, const Settings& s) {
  if (std::none_of(lines.begin(), lines.end(), [](const SaleFlow& l) { return l.FlowId == 0; }))
    return;
  // Positions serve as unique ids, so that a line does not match itself. After erasures the
  // numbers have gaps but stay unique.
  for (size_t i = 0; i < lines.size(); ++i) lines[i].ComInt = static_cast<int32_t>(i + 1);
  // Going backwards keeps the indexes still to be visited valid after an erase. Three equal lines
  // of quantity 1 fold as 1+1=2 into the second, then 2+1=3 into the first.
  for (size_t j = lines.size(); j-- > 0;) {
    const SaleFlow& J = lines[j];
    const std::string f = Lower(J.SpecFlag);
    if (f == "po" || f == "pa" || f == "ds" || f == "da" || f == "dd" || J.SellWay == "C" ||
        J.PromoteFlag == "N" || J.FlowId != 0)
      continue;
    SaleFlow* k = nullptr;
    // There is no break, so the last match wins; it may stand before or after J and may have a
    // nonzero FlowId.
    for (auto& K : lines)
      if (K.ComInt != J.ComInt && K.ItemNo == J.ItemNo && K.SalePrice == J.SalePrice &&
          K.PlanNo == J.PlanNo && EqualFold(K.SpecFlag, J.SpecFlag) && K.DecRate == J.DecRate &&
          K.ItemBarcode == J.ItemBarcode)
        k = &K;
    if (!k) continue;
    // If either line has MeasureType "1", three decimals are kept, so 0.255 + 0.300 stays 0.555
    // even when QtyDecimals is 2.
    const int decimals = k->MeasureType == "1" || J.MeasureType == "1" ? 3 : s.QtyDecimals;
    k->SaleQnty = gfunc::Round(k->SaleQnty + J.SaleQnty, decimals);
    ResetSaleflow(*k, false, s);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
  }
}

// Drops FG, FI, MG and MI plans when at least one other plan is present. If there are only such
// plans, the list comes back whole with false, and FullAmtTOT then applies nothing.
std::pair<bool, Plans> PromoteSel(Plans plans, const model::TRmVipInfo&) {
  bool chosen = false;
  for (auto& p : plans) {
    p.SelectFlag = !(p.RuleNo == "FG" || p.RuleNo == "FI" || p.RuleNo == "MG" || p.RuleNo == "MI");
    chosen = chosen || p.SelectFlag;
  }
  if (chosen) std::erase_if(plans, [](const PlanMaster& p) { return !p.SelectFlag; });
  return {chosen, std::move(plans)};
}

// Runs the per-item plans, merges split lines, then applies the whole-bill plans in turn,
// returning the changed lines and the gifts of the plans that took effect. The per-item pass runs
// only for an empty mode or "U".
std::pair<Lines, std::vector<model::TRmPlanGift>> FullAmtTOT(EngineState& st,
                                                             const std::string& branch, Lines lines,
                                                             const std::string& mode,
                                                             const std::string& plusFlag,
                                                             const Settings& s) {
  std::vector<model::TRmPlanGift> gifts;
  const OperState& b = st.PromOperState;
  std::string cardType, cardId;
  if (b.VipSaleState) {
    cardType = b.VipInfo.CardType;
    cardId = b.VipInfo.CardId;
  }
  if (mode.empty() || mode == "U") {
    rerunPerLine(st, branch, lines, plusFlag, cardType, cardId, s);
    SumItem(lines, s);
  }
  // In other modes the cache may never have been created, hence the test before it is read.
  if (s.sum_item && st.PromPlanCache) {
    Plans pe;
    for (const auto& p : *st.PromPlanCache)
      if (p.RuleNo == "PE") pe.push_back(p);
    if (!pe.empty()) {
      ExecForPETOT(lines, pe, cardId, s);
      SumItem(lines, s);
    }
  }
  // Group plans are computed and applied to no line.
  (void)GetPromotionOfPG(lines, branch, cardType, s);
  ItemCodes keys;
  std::set<std::string> classes, brands, suppliers;
  std::unordered_set<std::string> taken;
  for (const auto& l : lines) {
    if (l.SellWay == "C") continue;
    if (!taken.insert(l.ItemNo).second) continue;
    keys.Items.push_back(l.ItemNo);
    if (classes.insert(l.ItemClsNo).second) keys.Classes.push_back(l.ItemClsNo);
    if (brands.insert(l.ItemBrand).second) keys.Brands.push_back(l.ItemBrand);
    if (suppliers.insert(l.MainSupcust).second) keys.Suppliers.push_back(l.MainSupcust);
  }
  Plans plans = GetBillPlans(keys, cardType, branch, s);
  if (plans.empty()) return {std::move(lines), std::move(gifts)};
  // The plans reorder the places of the lines; the lines move into that order once, at the end.
  LineOrder order = OrderOf(lines);
  RangeMemo ranges(lines);
  plans = GetConditionPlan(std::move(plans), order, plusFlag, s, &ranges);
  reduceTiers(plans);
  // Leaving here or at the selection below skips PutInOrder, so the lines keep the order they had
  // before the bill plans were evaluated.
  if (plans.empty()) return {std::move(lines), std::move(gifts)};
  orderPlans(plans, s);
  auto [chosen, list] = PromoteSel(std::move(plans), b.VipInfo);
  if (!chosen) return {std::move(lines), std::move(gifts)};
  // Set once a plan has taken effect. The first plan can use its existing evaluation; later ones
  // are evaluated afresh and skipped if they no longer qualify.
  bool handled = false;
  for (auto& p : list) {
    if (!p.PromoteFlag || !p.SelectFlag) continue;
    const PlanMaster* rec = &p;
    Plans again;
    if (handled) {
      // Evaluated again on the lines the earlier plans changed, for the same member (the list's
      // record is not read again).
      again.push_back(std::move(p));
      again = GetConditionPlan(std::move(again), order, plusFlag, s, &ranges);
      if (again.empty()) continue;
      // The record lives in again, which lasts for this pass of the loop only; p has been moved
      // from and must not be read below.
      rec = &again.front();
    }
    const std::string& k = rec->RuleNo;
    if (k == "FR" || k == "FS" || k == "MR" || k == "MS") ExecResultFR(order, *rec, s, &ranges);
    // Gifts are collected for every plan that gets here, including kinds that change no line
    // through ExecResultFR.
    gifts.insert(gifts.end(), rec->GiftList.begin(), rec->GiftList.end());
    handled = true;
  }
  // Must come before SumItem, which numbers the lines by position and erases some of them.
  PutInOrder(lines, order);
  if (std::any_of(lines.begin(), lines.end(), [](const SaleFlow& l) { return l.SpecFlag == "fh"; }))
    SumItem(lines, s);
  return {std::move(lines), std::move(gifts)};
}

}  // namespace zavropos::promote
