// Group plans (PG): the plans' item entries by group and every combination of one entry per
// group in turn. The whole-bill pass computes them and applies none.
#include <algorithm>
#include <atomic>
#include <functional>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pubConsole/promote/bill_rules.h"
#include "zavropos/app/pubConsole/promote/plan_store.h"

namespace zavropos::promote {
namespace {

// Turns stored plan rows, each one rule key with its value, into numbered records that hold one
// entry from each of a plan's leading groups. GetPromotionOfPG filters the rows by the bill's
// items and the time of day, gathers them into entries through entryNumber and setField, then
// walks each plan's groups depth first. Gathering must be finished before the walk, which holds
// pointers into the entry list. All plans share one output list, one numbering and one cap.
std::string removeAll(std::string s, const std::string& what) {
  for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
  return s;
}

int entryNumber(const std::string& key) {
  std::string rest = key;
  // The order matters: "DR" goes before "R" and "ITEM" before "T", or a stray "D" or "IEM" would
  // stay in front of the number. So "DR12" gives 12 and "ITEM3" gives 3. No code may be empty, as
  // removeAll would never end on it.
  for (const char* code : {"DR", "G", "ITEM", "R", "T", "VLIM", "LIMI"})
    rest = removeAll(rest, code);
  return gfunc::ToInt(rest);
}

void setField(PlanMaster& e, const std::string& key, int n, const std::string& v) {
  const std::string up = Upper(key), num = std::to_string(n);
  if (up == "G" + num)
    e.GroupNo = gfunc::ToInt(v);
  else if (up == "ITEM" + num)
    e.BuyItem = v;
  else if (up == "R" + num)
    e.ResultPrice = gfunc::ToFloat32(v);
  else if (up == "T" + num)
    e.BuyQtyMoney = gfunc::ToFloat32(v);
  else if (up == "DR" + num)
    e.DecRate = gfunc::ToFloat32(v);
  else if (up == "VLIM" + num)
    e.VipLimit = gfunc::ToFloat32(v);
  else if (up == "LIMI" + num)
    e.Limit = gfunc::ToInt(v);
}

std::atomic<bool> capLogged{false};

}  // namespace

std::vector<PlanMasterTemp> SLDGetPlanOfPG(const std::string& cardType, const Settings& s) {
  return StoredPlanOfPG(cardType, s);
}

std::vector<TRmPromotionGp> GetPromotionOfPG(const Lines& lines, const std::string& branch,
                                             const std::string& cardType, const Settings& s,
                                             size_t cap) {
  std::vector<TRmPromotionGp> out;
  std::string items;
  for (const auto& l : lines)
    if (!l.ItemNo.empty()) items += "," + l.ItemNo;
  if (!items.empty()) items += ",";
  auto rows = SLDGetPlanOfPG(cardType, s);
  // The commas at both ends force a match on the whole item number: in ",A12,B7," the value "A12"
  // is found and "A1" is not. Without item numbers on the bill, every item row goes and the next
  // check returns no records.
  std::erase_if(rows, [&](const PlanMasterTemp& r) {
    return Upper(r.RulePara).find("ITEM") != std::string::npos &&
           items.find("," + r.RuleVal + ",") == std::string::npos;
  });
  if (std::none_of(rows.begin(), rows.end(),
                   [](const PlanMasterTemp& r) { return r.RulePara.rfind("ITEM", 0) == 0; }))
    return out;
  std::erase_if(rows, [&](const PlanMasterTemp& r) {
    if (r.IsTime != "1") return false;
    // Both ends belong to the window: a reference exactly at TimeBegin or TimeEnd keeps the row.
    return s.Reference < TimeOfDayOn(s.Reference, r.TimeBegin) ||
           s.Reference > TimeOfDayOn(s.Reference, r.TimeEnd);
  });
  std::vector<std::string> planNos;
  std::vector<PlanMaster> entries;
  for (const auto& r : rows) {
    if (std::find(planNos.begin(), planNos.end(), r.PlanNo) == planNos.end())
      planNos.push_back(r.PlanNo);
    const int n = entryNumber(r.RulePara);
    // Rows of one plan with the same number fill one entry: "G2", "ITEM2" and "R2" meet in RowId
    // 2. The pointer serves this row only, because a later push_back may move the entries.
    PlanMaster* e = nullptr;
    for (auto& x : entries)
      if (x.PlanNo == r.PlanNo && x.RowId == n) e = &x;
    if (!e) {
      PlanMaster made;
      made.PlanNo = r.PlanNo;
      made.RowId = n;
      made.PromoteFlag = true;
      made.BranchNo = branch;
      made.VipNewFlag = r.VipnewFlag;
      entries.push_back(made);
      e = &entries.back();
    }
    setField(*e, r.RulePara, n, r.RuleVal);
  }
  bool capped = false;
  auto add = [&](TRmPromotionGp rec) {
    // A refused record sets capped, so a result of exactly cap records does not count as cut off.
    if (out.size() >= cap) {
      capped = true;
      return false;
    }
    rec.ExGroupNo = "g" + std::to_string(out.size() + 1);
    out.push_back(std::move(rec));
    return true;
  };
  for (const auto& planNo : planNos) {
    std::vector<const PlanMaster*> own;
    std::vector<int> groups;
    for (const auto& e : entries) {
      if (e.PlanNo != planNo) continue;
      own.push_back(&e);
      if (std::find(groups.begin(), groups.end(), e.GroupNo) == groups.end())
        groups.push_back(e.GroupNo);
    }
    if (groups.empty()) continue;
    // Every partial combination: one entry of each group in turn, as a record of its own.
    std::function<void(TRmPromotionGp, size_t)> extend = [&](TRmPromotionGp rec, size_t group) {
      if (group + 1 >= groups.size() || capped) return;
      for (const PlanMaster* e : own) {
        if (e->GroupNo != groups[group + 1]) continue;
        TRmPromotionGp next = rec;
        bool same = std::any_of(next.LstPromoteItem.begin(), next.LstPromoteItem.end(),
                                [&](const PlanMaster& x) { return x.BuyItem == e->BuyItem; });
        // A repeated item is still added to the combination, but listed here just once.
        if (same && std::find(next.LstSameItemGp.begin(), next.LstSameItemGp.end(), e->BuyItem) ==
                        next.LstSameItemGp.end())
          next.LstSameItemGp.push_back(e->BuyItem);
        next.LstPromoteItem.push_back(*e);
        if (!add(next)) return;
        // The record is passed by value because deeper calls append to out and may move its
        // elements.
        extend(out.back(), group + 1);
      }
    };
    // With a1 and a2 in the first group and b1 in the second, the records are a1, a1+b1, a2,
    // a2+b1, numbered g1 to g4 if this plan comes first.
    for (const PlanMaster* e : own) {
      if (e->GroupNo != groups[0]) continue;
      TRmPromotionGp rec;
      rec.PlanNo = planNo;
      rec.LstPromoteItem.push_back(*e);
      if (!add(rec)) break;
      extend(out.back(), 0);
    }
  }
  // The exchange is reached only after a refusal and lets one call per process log, even when
  // several run at once.
  if (capped && !capLogged.exchange(true))
    logger::Error("条件组合促销组合超过%d条,其余不再列出", static_cast<int>(cap));
  return out;
}

}  // namespace zavropos::promote
