// The whole-bill pass at the total: the per-line kinds that depend on the whole bill run again,
// second pieces across lines, then the full-amount plans the bill reaches, the strongest tier of
// each family chosen, their reductions spread over the lines in their range. Like rules.h, each
// works on the lines handed in; the entry point holds the engine's mutex.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {

// One combination of a group plan: one entry per group, in group order.
struct TRmPromotionGp {
  std::string PlanNo;
  std::string ExGroupNo;  // "g" and the record's position, from 1
  bool NeedCheck = false;
  std::vector<std::string> LstSameItemGp;  // items in more than one group of the combination
  std::vector<PlanMaster> LstPromoteItem;
};

// The rows of the group plans valid for the till and the member; a failing query is logged
// ("查询条件组合促销信息出错!%+v") and gives none.
std::vector<PlanMasterTemp> SLDGetPlanOfPG(const std::string& cardType, const Settings& s);

// The group-plan records of the items on the bill: every partial combination of one entry per
// group, at most `cap` records (the rest is logged once and dropped).
std::vector<TRmPromotionGp> GetPromotionOfPG(const Lines& lines, const std::string& branch,
                                             const std::string& cardType, const Settings& s,
                                             size_t cap = 10000);

// The pass; mode "" or "U" runs all of it, "T" skips the per-line re-run. Answers the lines (in
// their new order) and the gifts of the plans applied.
std::pair<Lines, std::vector<model::TRmPlanGift>> FullAmtTOT(EngineState& st,
                                                             const std::string& branch, Lines lines,
                                                             const std::string& mode,
                                                             const std::string& plusFlag,
                                                             const Settings& s);

// Merges each line an executor split off (FlowId 0) into an equal line of the bill.
void SumItem(Lines& lines, const Settings& s);

// The bill's lines in an order of their own: the whole-bill plans reorder the places, and the
// lines (large records) move once, at the end, into that order.
using LineOrder = std::vector<SaleFlow*>;

// The lines in their order in `lines` (which must outlive the answer and not grow meanwhile).
LineOrder OrderOf(Lines& lines);

// Moves the lines of `lines` into `order`, a reordering of OrderOf(lines); nothing moves when
// the order is the lines' own.
void PutInOrder(Lines& lines, const LineOrder& order);

// Which lines of one bill each plan range holds, worked out once per range and line for the
// whole-bill pass, which asks again after every plan it applies: a range reads only a line's
// item, class, brand and supplier, which no plan changes. Made for `lines`, which must outlive
// it and not grow meanwhile; a line of another bill is asked each time.
class RangeMemo {
 public:
  explicit RangeMemo(const Lines& lines) : base_(lines.data()), size_(lines.size()) {}
  // The answers kept for the range of `plan` (the settings are the pass's own): one per line of
  // the bill, -1 while not asked.
  std::vector<signed char>& For(const PlanMaster& plan);
  // The line's place in the bill, or -1 for a line of another bill.
  std::ptrdiff_t Place(const SaleFlow& line) const {
    if (&line < base_ || &line >= base_ + size_) return -1;
    return &line - base_;
  }

 private:
  const SaleFlow* base_;
  size_t size_;
  std::unordered_map<std::string, std::vector<signed char>> known_;  // by range: -1 not asked
};

// The plans the bill meets, with their sums; the overridden tiers and gift plans that ask an
// added payment removed. Writes PromotePlan and IsPrefer on the lines. `memo` (when given) is
// made for the lines the order holds.
Plans GetConditionPlan(Plans plans, Lines& lines, const std::string& plusFlag, const Settings& s);
Plans GetConditionPlan(Plans plans, const LineOrder& lines, const std::string& plusFlag,
                       const Settings& s, RangeMemo* memo = nullptr);

// Takes the gift plans out; `chosen` is false when nothing else is left.
std::pair<bool, Plans> PromoteSel(Plans plans, const model::TRmVipInfo& member);

// One FR, FS, MR or MS reduction spread over the lines in its range; those lines first.
void ExecResultFR(Lines& lines, const PlanMaster& plan, const Settings& s);
void ExecResultFR(LineOrder& lines, const PlanMaster& plan, const Settings& s,
                  RangeMemo* memo = nullptr);

}  // namespace zavropos::promote
