// The plan query: the valid plans kept in memory, matched to the items, and the time-of-day
// windows.
#include "zavropos/app/pubConsole/promote/plan_query.h"

#include "zavropos/app/pubConsole/promote/plan_record.h"
#include "zavropos/app/pubConsole/promote/plan_store.h"

namespace zavropos::promote {
namespace {

// Takes off one bar at most: "01|" becomes "01", while "01||" still ends in a bar.
std::string dropBar(std::string s) {
  if (!s.empty() && s.back() == '|') s.pop_back();
  return s;
}

// Empty codes left out, a trailing "|" dropped.
void cleanCodes(ItemCodes& codes) {
  for (auto* list : {&codes.Items, &codes.Classes, &codes.Brands, &codes.Suppliers}) {
    // The lists can differ in length after this, so equal positions no longer belong to the same
    // item.
    std::erase_if(*list, [](const std::string& c) { return c.empty(); });
    for (auto& c : *list) c = dropBar(std::move(c));
  }
}

}  // namespace

std::vector<PlanMasterTemp> SLDGetPromoteMaster(const ItemCodes& codes, const std::string& cardType,
                                                const std::string& kind, bool wholeRange,
                                                const Settings& s, bool* failed) {
  // The plans valid today are kept in memory, indexed by their range values.
  return StoredPromoteMaster(codes, cardType, kind, wholeRange, s, failed);
}

PlanRows GetPromoteRows(const std::vector<model::TBdItemInfo>& items, const std::string& cardType,
                        const std::string& kind, const Settings& s) {
  ItemCodes codes;
  for (const auto& it : items) {
    codes.Items.push_back(it.ItemNo);
    codes.Classes.push_back(it.ItemClsno);
    codes.Brands.push_back(it.ItemBrand);
    codes.Suppliers.push_back(it.MainSupcust);
  }
  return GetPromoteRows(std::move(codes), cardType, kind, s);
}

// The codes are taken by value, so the cleaning leaves the caller's lists as they were.
PlanRows GetPromoteRows(ItemCodes codes, const std::string& cardType, const std::string& kind,
                        const Settings& s) {
  cleanCodes(codes);
  PlanRows found = StoredPromoteRows(codes, cardType, kind, true, s, nullptr);
  // Tested at each call, since the answer depends on the reference time. Only pointers leave the
  // list; the rows stay with `owner`.
  std::erase_if(found.rows, [&](const PlanMasterTemp* row) { return OutsideTimeWindow(*row, s); });
  return found;
}

bool OutsideTimeWindow(const PlanMasterTemp& r, const Settings& s) {
  // Both ends inclusive; a window never runs across midnight.
  bool tested = r.IsTime == "1" || (s.Cloud && r.RuleNo != "DT");
  // With `Cloud` set, each kind but DT is tested even when `IsTime` is not "1".
  if (!tested) return false;
  // Both times fall on the reference day. A window from 08:00:00 to 12:00:00 still holds at
  // 12:00:00 and is over at 12:00:01.
  os::TimePoint begin = TimeOfDayOn(s.Reference, r.TimeBegin);
  os::TimePoint end = TimeOfDayOn(s.Reference, r.TimeEnd);
  if (r.TimeBegin.empty()) begin = ZeroTime();
  // An empty end becomes the zero time, so a tested row without one is outside at any later
  // reference time.
  if (r.TimeEnd.empty()) end = ZeroTime();
  return s.Reference < begin || s.Reference > end;
}

std::vector<model::PlanMaster> GetBillPlans(const ItemCodes& codes, const std::string& cardType,
                                            const std::string& storeNo, const Settings& s) {
  ItemCodes asked = codes;
  cleanCodes(asked);
  // An empty list of kept records is still an answer; only a missing answer goes on to the rows.
  // The overrides run here because they depend on which plans these codes reached.
  if (auto kept = StoredBillPlans(asked, cardType, storeNo, s)) {
    ApplyOverrides(*kept, "1", {}, s);
    return std::move(*kept);
  }
  PlanRows found = GetPromoteRows(codes, cardType, "1", s);
  return GetPlanMaster(found.rows, "1", storeNo, {}, s);
}

std::vector<PlanMasterTemp> GetPromoteMaster(const std::vector<model::TBdItemInfo>& items,
                                             const std::string& cardType, const std::string& kind,
                                             const Settings& s) {
  PlanRows found = GetPromoteRows(items, cardType, kind, s);
  std::vector<PlanMasterTemp> rows;
  rows.reserve(found.rows.size());
  // Copied so that the result stays valid once `found` and its hold on the plans are gone.
  for (const PlanMasterTemp* r : found.rows) rows.push_back(*r);
  return rows;
}

}  // namespace zavropos::promote
