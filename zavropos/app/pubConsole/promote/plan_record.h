// The plan record: the raw rows of the plan query turned into PlanMaster records, one per rule
// line of a plan (one per plan for the member whole-bill kinds), with each rule parameter read
// into its field, the gifts and savings collected, and the plans another plan overrides removed.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::promote {

// The records of `rows` (in query order) for the kind flag ("0" per-line, "1" whole-bill); a row
// whose plan number and rule line `cache` already holds yields nothing. Never fails: values that
// are not numbers read as 0, times that do not read as the zero time.
std::vector<model::PlanMaster> GetPlanMaster(const std::vector<PlanMasterTemp>& rows,
                                             const std::string& kind, const std::string& storeNo,
                                             const std::vector<model::PlanMaster>& cache,
                                             const Settings& s);

// The same for rows held as pointers (PlanRows).
std::vector<model::PlanMaster> GetPlanMaster(const std::vector<const PlanMasterTemp*>& rows,
                                             const std::string& kind, const std::string& storeNo,
                                             const std::vector<model::PlanMaster>& cache,
                                             const Settings& s);

// The records of `rows` as GetPlanMaster makes them, before any plan overrides another: one per
// rule line, one per plan for the member whole-bill kinds, in the order of their first rows.
std::vector<model::PlanMaster> RecordsOf(const std::vector<const PlanMasterTemp*>& rows,
                                         const std::string& storeNo,
                                         const std::vector<model::PlanMaster>& cache,
                                         const Settings& s);

// The overrides of the kind flag on records made by RecordsOf, and the overridden ones removed.
void ApplyOverrides(std::vector<model::PlanMaster>& list, const std::string& kind,
                    const std::vector<model::PlanMaster>& cache, const Settings& s);

// The float as text with 0, 1, 3 or 4 decimals for the types 0, 1, 3, 4, else 2.
std::string format(int type, float value);

// The member whole-bill kinds, whose plan is one record whatever its rule lines.
bool IsMemberBillKind(const std::string& ruleNo);

}  // namespace zavropos::promote
