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

std::vector<PlanMasterTemp> GetPromoteMaster(const std::vector<model::TBdItemInfo>& items,
                                             const std::string& cardType, const std::string& kind,
                                             const Settings& s) {
  ItemCodes codes;
  for (const auto& it : items) {
    if (!it.ItemNo.empty()) codes.Items.push_back(dropBar(it.ItemNo));
    if (!it.ItemClsno.empty()) codes.Classes.push_back(dropBar(it.ItemClsno));
    if (!it.ItemBrand.empty()) codes.Brands.push_back(dropBar(it.ItemBrand));
    if (!it.MainSupcust.empty()) codes.Suppliers.push_back(dropBar(it.MainSupcust));
  }
  std::vector<PlanMasterTemp> rows = SLDGetPromoteMaster(codes, cardType, kind, true, s);
  // Time-of-day windows, both ends inclusive; a window never runs across midnight.
  for (size_t i = rows.size(); i-- > 0;) {
    const auto& r = rows[i];
    bool tested = r.IsTime == "1" || (s.Cloud && r.RuleNo != "DT");
    if (!tested) continue;
    os::TimePoint begin = TimeOfDayOn(s.Reference, r.TimeBegin);
    os::TimePoint end = TimeOfDayOn(s.Reference, r.TimeEnd);
    if (r.TimeBegin.empty()) begin = ZeroTime();
    if (r.TimeEnd.empty()) end = ZeroTime();
    if (s.Reference < begin || s.Reference > end) rows.erase(rows.begin() + i);
  }
  return rows;
}

}  // namespace zavropos::promote
