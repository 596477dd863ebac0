// The plan query: the valid plans kept in memory, matched to the items, and the time-of-day
// windows.
#include "zavropos/app/pubConsole/promote/plan_query.h"

#include "zavropos/app/pubConsole/promote/plan_store.h"

namespace zavropos::promote {
namespace {

std::string dropBar(std::string s) {
  if (!s.empty() && s.back() == '|') s.pop_back();
  return s;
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
    if (!it.ItemNo.empty()) codes.Items.push_back(dropBar(it.ItemNo));
    if (!it.ItemClsno.empty()) codes.Classes.push_back(dropBar(it.ItemClsno));
    if (!it.ItemBrand.empty()) codes.Brands.push_back(dropBar(it.ItemBrand));
    if (!it.MainSupcust.empty()) codes.Suppliers.push_back(dropBar(it.MainSupcust));
  }
  PlanRows found = StoredPromoteRows(codes, cardType, kind, true, s, nullptr);
  // Time-of-day windows, both ends inclusive; a window never runs across midnight.
  std::erase_if(found.rows, [&](const PlanMasterTemp* row) {
    const auto& r = *row;
    bool tested = r.IsTime == "1" || (s.Cloud && r.RuleNo != "DT");
    if (!tested) return false;
    os::TimePoint begin = TimeOfDayOn(s.Reference, r.TimeBegin);
    os::TimePoint end = TimeOfDayOn(s.Reference, r.TimeEnd);
    if (r.TimeBegin.empty()) begin = ZeroTime();
    if (r.TimeEnd.empty()) end = ZeroTime();
    return s.Reference < begin || s.Reference > end;
  });
  return found;
}

std::vector<PlanMasterTemp> GetPromoteMaster(const std::vector<model::TBdItemInfo>& items,
                                             const std::string& cardType, const std::string& kind,
                                             const Settings& s) {
  PlanRows found = GetPromoteRows(items, cardType, kind, s);
  std::vector<PlanMasterTemp> rows;
  rows.reserve(found.rows.size());
  for (const PlanMasterTemp* r : found.rows) rows.push_back(*r);
  return rows;
}

}  // namespace zavropos::promote
