// The store's valid plans held in memory: the plan rows that hold on one day for one plan kind,
// member type and branch, read from item.db once and indexed by the item, class, brand and
// supplier values of their rule lines, so that pricing a line asks no query. They are read
// again when item.db changes (a download, a plan-table merge or import: any commit to the file,
// db::Commits), when another item.db is opened, and when the reference day changes (a plan
// whose dates begin or end at midnight holds from the first line after it). The time-of-day
// windows are not part of what is kept: the callers test them at every call.
//
// The answers are those of the queries they replace, row for row and in the same order. All
// functions are thread-safe; a failing read is logged as the query it replaces logs it, gives no
// rows and is tried again at the next call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::promote {

// The rows of the plans of `kind` that reach `codes` (range other than "A": the rule lines with
// an "ITEM1" equal to an item number, a "CLS…", "BRAND…" or "SUP…" value that begins the code,
// or equals the brand with the exact-brand flag), followed with `wholeRange` by the rows of the
// plans of range "A"; valid for `cardType`, on the branch and reference day of `s`.
std::vector<PlanMasterTemp> StoredPromoteMaster(const ItemCodes& codes, const std::string& cardType,
                                                const std::string& kind, bool wholeRange,
                                                const Settings& s, bool* failed);

// The same rows as pointers into what is kept (see PlanRows).
PlanRows StoredPromoteRows(const ItemCodes& codes, const std::string& cardType,
                           const std::string& kind, bool wholeRange, const Settings& s,
                           bool* failed);

// The whole-bill records (kind "1") of the plans the codes reach and of the plans of range "A",
// outside-window plans left out, in the order GetPlanMaster gives them, before any plan
// overrides another: copies of records made once when the plans are read. Nothing (the caller
// makes them from the rows) when the kept plans cannot be put together that way (a plan number
// whose rows differ in kind or time window, or one in both the limited and the whole range).
std::optional<std::vector<model::PlanMaster>> StoredBillPlans(const ItemCodes& codes,
                                                              const std::string& cardType,
                                                              const std::string& storeNo,
                                                              const Settings& s);

// The rows of the group plans valid for `cardType` on the branch and reference day of `s`.
std::vector<PlanMasterTemp> StoredPlanOfPG(const std::string& cardType, const Settings& s);

// A period row of a multi-period plan with the time of day of its bounds ("HH:mm:ss", the last
// eight characters of the bound when they read as a time; "" when not).
struct StoredPeriod {
  model::TPubPlanMulTime Row;
  std::string BeginClock, EndClock;
};

// Every period row of the multi-period plans, in the table's order (never null; empty when
// item.db is not open); `failed` when the read failed (logged "查询多时段明细出错!").
std::shared_ptr<const std::vector<StoredPeriod>> StoredMulTimes(bool* failed);

// The plan's first master row has notacc_flag "1"; a failed read (logged "查询促销积分标识出错!")
// and a plan without a row count as a plan that earns points.
bool StoredNotAccFlag(const std::string& planNo);

// Forgets everything kept (the tests' fresh working folders).
void ForgetStoredPlans();

}  // namespace zavropos::promote
