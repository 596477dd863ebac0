// The range discounts: DD (a fixed rate of the source price over a range) and DT (a rate by the
// period of the day), their range test and the special-price probe behind it.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pubConsole/promote/plan_store.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {
namespace {

// One plan with the rate it applies now.
struct Use {
  // Points into the caller's plan list, which must stay alive and unchanged while the passes run.
  const PlanMaster* plan;
  // A fraction of the source price: 0.8 sells at 80 percent.
  float rate;
};

// What the passes write of a line.
struct Written {
  double SalePrice, SaleMoney, SourceMoney, PrefAmt;
  std::string PlanNo, SpecFlag;
  bool operator==(const Written&) const = default;
};

// Snapshots are compared position by position, which works because the passes neither add, remove
// nor reorder lines.
std::vector<Written> writtenOf(const Lines& lines) {
  std::vector<Written> out;
  out.reserve(lines.size());
  for (const auto& l : lines)
    out.push_back({l.SalePrice, l.SaleMoney, l.SourceMoney, l.PrefAmt, l.PlanNo, l.SpecFlag});
  return out;
}

bool skipped(const SaleFlow& l) { return l.SellWay == "C" || l.PromoteFlag == "N" || l.Plu18Price; }

bool allowsDiscount(const SaleFlow& l) { return l.AllowDiscount == "1"; }

// The two gates are independent and both may be on. Gate A bites only together with
// unen_dis_nodis, and gate B is lifted by discount_by_cuxiao; with neither on, each line passes.
bool editionGate(const SaleFlow& l, const Settings& s) {
  if (s.DiscountGateA && s.unen_dis_nodis && !allowsDiscount(l)) return false;
  if (s.DiscountGateB && !(allowsDiscount(l) || s.discount_by_cuxiao)) return false;
  return true;
}

// True when the line changed (the passes change a line only here). A price that rounds up to the
// line's own is taken again and again, and changes nothing after the first time.
bool applyUse(SaleFlow& l, const Use& u, bool memberPrice, const Settings& s) {
  if (u.plan->VipNewFlag == "1") return false;
  double p = gfunc::DecimalProduct(l.SourcePrice, u.rate);
  // The lower of the two results is offered: at rate 0.8 a source price of 10 gives 8, but a
  // SourceVipPrice of 9 gives 7.2, so 7.2 is used.
  if (memberPrice && u.plan->MultipleFlag == "1") {
    double q = gfunc::DecimalProduct(l.SourceVipPrice, u.rate);
    if (p > q) p = q;
  }
  // Only a strictly lower price is taken, so on a tie the line keeps the plan it already has.
  if (!(p < l.SalePrice)) return false;
  // The old amounts are kept because SetResultToSaleflow overwrites them, and the return value has
  // to compare against them.
  const double price = l.SalePrice, money = l.SaleMoney, source = l.SourceMoney, pref = l.PrefAmt;
  const bool same = l.PlanNo == u.plan->PlanNo && l.SpecFlag == "dd";
  SetResultToSaleflow(l, p, u.plan->PlanNo, s);
  l.SpecFlag = "dd";
  return !(same && l.SalePrice == price && l.SaleMoney == money && l.SourceMoney == source &&
           l.PrefAmt == pref);
}

bool startsUpper(const std::string& s, const std::string& prefix) {
  return StartsWithFold(s, prefix);
}

// The passes A, B, C, S, I and the exact-item pass over the uses; shared by DD and DT.
bool runPasses(const std::string& branch, Lines& lines, const std::vector<Use>& uses,
               const SaleFlow& item, const std::string& cardType, bool memberPrice,
               const Settings& s, bool& changed) {
  // Only one plan of range A is used, the last in the list; the other ranges try each of their
  // plans.
  const Use* a = nullptr;
  for (const auto& u : uses)
    if (u.plan->RangeFlag == "A") a = &u;
  if (a)
    for (auto& l : lines) {
      if (skipped(l) || !(allowsDiscount(l) || s.discount_by_cuxiao)) continue;
      if (!CheckItemRange(branch, *a->plan, l, cardType, s)) continue;
      changed = applyUse(l, *a, memberPrice, s) || changed;
    }
  struct Pass {
    const char* range;
    bool unenTest;
    std::function<bool(const SaleFlow&, const std::string&)> match;
  };
  // The table's order is the order of the passes. Brand (unless ExactBrand), class and item number
  // match by prefix, so a BuyItem of 10 covers item 1001, while the supplier must match whole.
  const Pass passes[] = {
      {"B", false,
       [&s](const SaleFlow& l, const std::string& b) {
         return s.ExactBrand ? EqualFold(l.ItemBrand, b) : startsUpper(l.ItemBrand, b);
       }},
      {"C", true,
       [](const SaleFlow& l, const std::string& b) { return startsUpper(l.ItemClsNo, b); }},
      {"S", true,
       [](const SaleFlow& l, const std::string& b) { return EqualFold(l.MainSupcust, b); }},
      {"I", false,
       [](const SaleFlow& l, const std::string& b) { return startsUpper(l.ItemNo, b); }},
  };
  for (const auto& pass : passes)
    for (const auto& u : uses) {
      if (u.plan->RangeFlag != pass.range) continue;
      for (auto& l : lines) {
        // The match goes before the range test, whose special-price probe is a query.
        if (skipped(l) || !editionGate(l, s) || !pass.match(l, u.plan->BuyItem)) continue;
        // For classes and suppliers unen_dis_nodis alone bars a line without AllowDiscount, even
        // when gate A is off.
        if (pass.unenTest && s.unen_dis_nodis && !allowsDiscount(l)) continue;
        if (!CheckItemRange(branch, *u.plan, l, cardType, s)) continue;
        changed = applyUse(l, u, memberPrice, s) || changed;
      }
    }
  // The passes above may already have priced lines by now, so a false result does not mean the
  // bill is unchanged; that is what changed reports.
  if (item.PromoteFlag == "N") return false;
  // The last plan naming exactly this item wins. Its pass does not call CheckItemRange, so neither
  // the item lists nor the special-price probe hold it back.
  const Use* exact = nullptr;
  for (const auto& u : uses)
    if (u.plan->RangeFlag == "I" && EqualFold(u.plan->BuyItem, item.ItemNo)) exact = &u;
  if (!exact) return true;
  for (auto& l : lines) {
    if (skipped(l) || !editionGate(l, s) || !EqualFold(l.ItemNo, item.ItemNo)) continue;
    changed = applyUse(l, *exact, memberPrice, s) || changed;
  }
  return true;
}

bool inList(const std::vector<std::string>& list, const std::string& itemNo) {
  for (const auto& e : list)
    if (EqualFold(e, itemNo)) return true;
  return false;
}

// Cuts the date and the blank off the front, so 2026-03-18 10:00:00 becomes 10:00:00. Times are
// compared as text, which needs this fixed-width form on both sides.
std::string timeOfDay(os::TimePoint t) { return DateTimeText(t).substr(11); }

// A failed lookup counts as no table, and the price query then runs without the stop test.
bool hasStopTable(db::Database& handle) {
  auto v = handle.QueryValue(
      "select count(*) from sqlite_master where type = 'table' and name = "
      "'t_pub_plan_stop_branch'");
  return v.ok() && db::ValueText(*v) == "1";
}

}  // namespace

bool CheckItemRange(const std::string& branch, const PlanMaster& plan, const SaleFlow& line,
                    const std::string& cardType, const Settings& s) {
  if (s.pos_ps_nopu && GetPSPrice(branch, line.ItemNo, timeOfDay(s.Now), cardType, s) > 0)
    return false;
  if (plan.ExtItems.empty() && plan.OnlItems.empty()) return true;
  const std::string itemNo = TrimBlanks(line.ItemNo);
  // Exclusion comes first, so an item on both lists is refused.
  if (!plan.ExtItems.empty() && inList(plan.ExtItems, itemNo)) return false;
  if (!plan.OnlItems.empty()) return inList(plan.OnlItems, itemNo);
  return true;
}

int GetPSPrice(const std::string& branch, const std::string& itemNo, const std::string& hms,
               const std::string& cardType, const Settings& s) {
  // Without a database no special price is reported, so with pos_ps_nopu on the range discount is
  // still decided by the item lists.
  auto handle = db::ItemDb();
  if (!handle) return 0;
  // Counts the matching detail rows. Both the card and the plan's list of card types are wrapped
  // in commas so that only whole entries match: card 1 is found in 1,12 but not in 12. An empty
  // card matches only plans open to everyone.
  std::string sql =
      "select count(*) from t_pub_plan_detail_b d join t_pub_plan_master m on m.plan_no = d.plan_no"
      " where d.item_no = :item"
      " and date(:today) between date(m.begin_date) and date(m.end_date)"
      " and substr(m.week, :weekday, 1) = '1'"
      " and m.range_flag = 'I' and m.rule_no in ('PS', 'PT', 'PM') and m.approve_flag = '1'"
      " and ((m.rule_no = 'PT' and :time between d.begin_time and d.end_time)"
      "   or (m.rule_no = 'PS' and (m.is_time is null or m.is_time in ('0', '')"
      "       or (m.is_time = '1' and :time between m.time_begin and m.time_end)))"
      "   or (m.rule_no = 'PM' and date(:today) between date(d.other2) and date(d.other3)))"
      " and (case when :card = '' then (upper(m.vip_type) = 'ALL' or m.vip_type = '无')"
      "      else (m.vip_type in ('ALL', 'Y', '无')"
      "            or instr(',' || m.vip_type || ',', ',' || :card || ',') > 0) end)";
  // Plans stopped at a branch, where the store keeps that table.
  if (hasStopTable(*handle))
    sql +=
        " and not exists (select 1 from t_pub_plan_stop_branch x where x.PlanNo = m.plan_no"
        " and x.branch_no = :branch and x.detail_id = d.row_id)";
  else
    sql += " and :branch = :branch";
  // The C library numbers Sunday 0, but the week text starts with Monday, so Sunday becomes 7. A
  // week of 1111100 thus leaves out Saturday and Sunday.
  int wd = os::LocalTime(s.Now).tm_wday;
  // Both forms of the query mention :branch, so the same six named values fit either one.
  auto v =
      handle->QueryValue(sql, {db::Named("item", itemNo), db::Named("today", DateTimeText(s.Now)),
                               db::Named("weekday", wd == 0 ? 7 : wd), db::Named("time", hms),
                               db::Named("card", cardType), db::Named("branch", branch)});
  if (!v.ok()) {
    logger::Error("查询商品特价出错!%+v", WithStack(v.status()));
    return 0;
  }
  return std::atoi(db::ValueText(*v).c_str());
}

std::vector<Period> GetDTPlan(const Settings& s) {
  // The stored list is returned even if Now has been changed since, and an empty list counts as
  // read too. A call at another time needs Settings whose Periods are unset.
  if (s.Periods) return *s.Periods;
  std::vector<Period>& out = s.Periods.emplace();
  bool failed = false;
  const auto rows = StoredMulTimes(&failed);
  const std::string now = timeOfDay(s.Now);
  for (const auto& r : *rows) {
    const std::string &b = r.BeginClock, &e = r.EndClock;
    // Both ends are included: 10:00:00 to 12:00:00 holds at exactly 12:00:00. The period has to
    // begin and end within the same day, as the two texts are compared with the current time
    // separately.
    if (b.empty() || e.empty() || now < b || now > e) continue;
    out.push_back({r.Row.PlanNo, r.Row.RuleVal});
  }
  return out;
}

bool ExecForDD(const std::string& branch, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardType, bool memberPrice, const std::string&, const Settings& s,
               bool* changed) {
  std::vector<Use> uses;
  uses.reserve(plans.size());
  // For DD the plan's ResultPrice already is the rate and is used as it stands.
  for (const auto& p : plans) uses.push_back({&p, p.ResultPrice});
  bool any = false;
  // The snapshot copies two strings for each line, so it is made only when the caller asks for
  // changed.
  const std::vector<Written> before = changed ? writtenOf(lines) : std::vector<Written>{};
  const bool flag = runPasses(branch, lines, uses, item, cardType, memberPrice, s, any);
  // Two uses may take turns on a line within a run; what counts is the line after the run.
  if (changed) *changed = any && writtenOf(lines) != before;
  return flag;
}

bool ExecForDT(const std::string& branch, Lines& lines, const Plans& plans, const SaleFlow& item,
               const std::string& cardType, bool memberPrice, const std::string&, const Settings& s,
               bool* changed) {
  // Set before the early return below, so the caller gets a value even when no period holds now.
  if (changed) *changed = false;
  std::vector<Period> periods = GetDTPlan(s);
  if (periods.empty()) return false;
  std::vector<Use> uses;
  // Each period holding now makes its own use, with RuleVal in percent: 80 becomes 0.8. Where two
  // periods of a plan overlap, the lower rate wins in the passes B, C, S and I, but range A and
  // the exact item take the last one.
  for (const auto& p : plans)
    for (const auto& per : periods)
      if (per.PlanNo == p.PlanNo) uses.push_back({&p, per.RuleVal * 0.01f});
  bool any = false;
  const std::vector<Written> before = changed ? writtenOf(lines) : std::vector<Written>{};
  const bool flag = runPasses(branch, lines, uses, item, cardType, memberPrice, s, any);
  if (changed) *changed = any && writtenOf(lines) != before;
  return flag;
}

}  // namespace zavropos::promote
