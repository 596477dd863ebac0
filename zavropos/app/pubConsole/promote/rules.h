// The engine's rules over a bill's lines: the line results, the rule dispatch with the executors
// of the per-line kinds, the no-points marks, and the per-line pass with the member prices.
// Each works on the lines it is handed (changed in place), the settings of the call and, where
// named, item.db; none takes a lock or keeps state of its own. The engine's bill record and plan
// cache are handed in by the entry points, which hold the engine's mutex.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::promote {

using model::PlanMaster;
using model::SaleFlow;
using Lines = std::vector<SaleFlow>;
using Plans = std::vector<PlanMaster>;

// The engine's record of the bill it prices.
struct OperState {
  Lines ListSaleFlow;
  std::string CurSaleWay;
  bool VipSaleState = false;
  model::TRmVipInfo VipInfo;
  bool IsReturnBySheet = false;
  bool IsReRead = false;
};

// The bill record and the plan cache (absent until the first per-line pass).
struct EngineState {
  OperState PromOperState;
  std::optional<Plans> PromPlanCache;
};

// The reference line of an item as the executors read it (its number, codes, price and marks),
// without the rest of the bill line, which is large and copied once per item of the bill.
SaleFlow ReferenceOf(const SaleFlow& line);

// What ReferenceOf takes of a line, copied when the bill is looked at; the reference itself (a
// bill line, large) is made from it only for the runs that need it.
struct ReferenceFields {
  explicit ReferenceFields(const SaleFlow& line);
  // The reference line, made at the first call and kept.
  const SaleFlow& Line();

  std::string ItemNo, PromoteFlag, SellWay, ItemClsNo, ItemBrand, MainSupcust, SpecFlag, PlanNo;
  float FlowId;
  double SalePrice, SourcePrice, SaleQnty;

 private:
  std::unique_ptr<SaleFlow> line_;
};

// ---- Line results ----

// SalePrice = price, SaleMoney and SourceMoney recomputed (rounded to the amount decimals),
// PrefAmt unrounded, PlanNo = planNo, SpecFlag cleared.
void SetResultToSaleflow(SaleFlow& line, double price, const std::string& planNo,
                         const Settings& s);
// What the line saves against its source price, rounded to the amount decimals.
double SavingOf(const SaleFlow& line, const Settings& s);
// Full: back to the source price with marks, plan and rate cleared. Always: the three amounts
// recomputed and rounded.
void ResetSaleflow(SaleFlow& line, bool full, const Settings& s);
// `value` matches a non-empty part of the "|" list: equal ignoring case (exact) or beginning with
// it ignoring case.
bool IsExists(const std::string& value, const std::string& list, bool exact);
// Marks NotAcct on the lines whose plan earns no member points (none on the tills of
// NoPointsMarkOffProductIDs); a mark once set stays.
void SetNoAccFlag(Lines& lines, const Settings& s);
// The plan's notacc_flag is "1"; a failed read counts as a plan that earns points.
bool NotAccFlag(const std::string& planNo);

// ---- Rule dispatch and executors ----

// The executor of `kind` (two upper-case letters, exactly) on the lines; false and the lines
// unchanged for a kind without one. `changed` (when given) is false only when no line changed:
// exact for DD and DT, true for the other kinds whenever their executor ran.
bool ExecResultOfPLU(const std::string& branch, Lines& lines, const Plans& plans,
                     const std::string& kind, const SaleFlow& item, const std::string& cardId,
                     bool sumItem, const std::string& cardType, bool memberPrice, const Settings& s,
                     bool* changed = nullptr);

bool ExecForPS(Lines& lines, const Plans& plans, const SaleFlow& item, const std::string& cardId,
               const Settings& s);
bool ExecForPT(const std::string& branch, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardId, const Settings& s);
// Quantity tiers: the item's lines at the tier price once the item's quantity reaches the
// threshold; with MultipleFlag "1" only the pieces beyond it.
bool ExecForPQ(Lines& lines, const Plans& plans, const SaleFlow& item, const std::string& cardId,
               const Settings& s);
// Second pieces: the item split into pieces of one, every second piece at the plan price (with
// sum_item the pieces are priced at the total by ExecForPETOT).
bool ExecForPE(Lines& lines, const Plans& plans, const SaleFlow& item, bool sumItem,
               const std::string& cardId, const Settings& s);
// Quantity discount: the range's pieces at a rate of their source price once their count
// reaches the threshold (with the section discount only from the threshold's piece on).
bool ExecForDQ(Lines& lines, const Plans& plans, const SaleFlow& item, const Settings& s);
bool ExecForPETOT(Lines& lines, const Plans& plans, const std::string& cardId, const Settings& s);
// The range discounts; `changed` (when given) tells whether a line took a price.
bool ExecForDD(const std::string& branch, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardType, bool memberPrice, const std::string& cardId,
               const Settings& s, bool* changed = nullptr);
bool ExecForDT(const std::string& branch, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardType, bool memberPrice, const std::string& cardId,
               const Settings& s, bool* changed = nullptr);

// Whether the line may take the plan's range discount: no active special price (with
// pos_ps_nopu), not excluded, and within the plan's only-items when it names any.
bool CheckItemRange(const std::string& branch, const PlanMaster& plan, const SaleFlow& line,
                    const std::string& cardType, const Settings& s);
// The number of item special-price plans active now for the item (0 when the query fails). A
// store without the stop-branch table stops no plan.
int GetPSPrice(const std::string& branch, const std::string& itemNo, const std::string& hms,
               const std::string& cardType, const Settings& s);

// The periods of t_pub_plan_multime holding at the real time of day of s.Now, in the database's
// order, read once per Settings (s.Periods); a failing query is logged ("查询多时段明细出错!")
// and gives none.
std::vector<Period> GetDTPlan(const Settings& s);

// ---- Per-line pass and member prices ----

// The plain path at item entry: refreshes the plan cache for `cur` and runs the per-line kinds
// for each item of the bill. False (lines unchanged) when the cache is empty.
bool SaleQtyInPLU(EngineState& st, const std::string& branch, Lines& lines, const SaleFlow& cur,
                  const std::string& plusFlag, const Settings& s);
// The member path: every line back to its source price, the per-line kinds re-run on freshly
// read plans, then each line offered its member price.
bool ResetSaleFlowByVip(EngineState& st, Lines& lines, const std::string& branch,
                        bool memberPresent, const std::string& memberSaleWay,
                        const std::string& plusFlag, const Settings& s);
bool SaleQtyInPLUTemp(EngineState& st, const std::string& branch, Lines& lines, bool memberPrice,
                      const std::string& plusFlag, const Settings& s);
// The member price of one line for `member`; SourceVipPrice becomes it, and the line takes it
// when it is lower.
void SetVipPrice(SaleFlow& line, const model::TRmVipInfo& member, const Settings& s);
void SetVipPricePlu(SaleFlow& line, const model::TRmVipInfo& member, const Settings& s);
}  // namespace zavropos::promote
