// The plans kept in memory: what is read from item.db, when it is read again, and the look-ups
// by range value that replace the plan query's matching.
#include "zavropos/app/pubConsole/promote/plan_store.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "zavropos/app/common/utils/db/commits.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pubConsole/promote/plan_record.h"

namespace zavropos::promote {
namespace {

// The columns of a plan row, in the order of PlanMasterTemp.
constexpr std::string_view kColumns =
    "m.plan_no as plan_no, m.plan_name as plan_name, m.vip_type as vip_type, "
    "m.confirm_date as confirm_date, ifnull(m.multiple_flag, '0') as multiple_flag, "
    "m.amt as amt, m.ex_amt as ex_amt, m.is_time as is_time, m.time_begin as time_begin, "
    "m.time_end as time_end, m.card_limit as card_limit, m.cross_flag as cross_flag, "
    "m.notacc_flag as notacc_flag, m.gift_type as gift_type, m.sect_dis as sect_dis, "
    "m.over_nodis as over_nodis, ifnull(m.et_give_qty, 0) as et_give_qty, "
    "m.orgi_cond as orgi_cond, m.orgi_compute as orgi_compute, "
    "ifnull(m.pub_flag, '1') as pub_flag, ifnull(m.other2, '') as other2, "
    "ifnull(m.other3, '') as other3, r.rule_no as rule_no, r.range_flag as range_flag, "
    "r.rule_describe as rule_describe, cast(d.row_id as integer) as row_id, "
    "d.rule_para as rule_para, d.rule_val as rule_val";

// The conditions on the plan row: approval, kind, weekday, date, member, branch. Every value is
// bound.
constexpr std::string_view kConditions =
    " m.approve_flag = '1' and m.rule_no not in ('PG', 'FQ', 'DM') and r.plu_flag = :kind"
    " and substr(m.week, :weekday, 1) = '1'"
    " and date(:ref) between date(m.begin_date) and date(m.end_date)"
    " and (m.vip_type = 'ALL' or m.vip_type = '无'"
    "      or (:card = '' and m.vip_type = 'N')"
    "      or (:card <> '' and (m.vip_type = 'Y' or instr(',' || lower(m.vip_type) || ',',"
    "                                                     ',' || lower(:card) || ',') > 0)))"
    " and (not exists (select 1 from t_pub_plan_branch b where b.plan_no = m.plan_no)"
    "      or exists (select 1 from t_pub_plan_branch b"
    "                 where b.plan_no = m.plan_no and b.branch_no = :branch))";

// Every detail row of every valid plan, the limited ranges (set 1) before range "A" (set 2),
// each in plan, rule-line and key order.
std::string planStatement() {
  std::string sql = "select case when m.range_flag = 'A' then 2 else 1 end as set_no, ";
  sql += kColumns;
  sql +=
      " from t_pub_plan_master m"
      " join t_pub_plan_rule r on r.rule_no = m.rule_no and r.range_flag = m.range_flag"
      " join t_pub_plan_detail d on d.plan_no = m.plan_no where";
  sql += kConditions;
  sql += " order by set_no, plan_no, row_id, rule_para";
  return sql;
}

constexpr std::string_view kGroupStatement =
    "select m.plan_no as plan_no, m.is_time as is_time, m.time_begin as time_begin,"
    " m.time_end as time_end, cast(d.row_id as integer) as row_id, d.rule_para as rule_para,"
    " d.rule_val as rule_val from t_pub_plan_master m"
    " join t_pub_plan_detail d on d.plan_no = m.plan_no"
    " where m.rule_no = 'PG' and m.approve_flag = '1' and substr(m.week, :weekday, 1) = '1'"
    " and date(:ref) between date(m.begin_date) and date(m.end_date)"
    " and (case when :card = '' then (ifnull(m.vip_type, '') in ('', 'ALL', 'N', '无'))"
    "      else (m.vip_type in ('ALL', 'Y', '无') or instr(',' || lower(m.vip_type) || ',',"
    "            ',' || lower(:card) || ',') > 0) end)"
    " and (not exists (select 1 from t_pub_plan_branch b where b.plan_no = m.plan_no)"
    "      or exists (select 1 from t_pub_plan_branch b"
    "                 where b.plan_no = m.plan_no and b.branch_no = :branch))"
    " order by m.plan_no, d.row_id, d.rule_para";

int weekdayOf(os::TimePoint t) {
  int wd = os::LocalTime(t).tm_wday;  // 0 Sunday
  return wd == 0 ? 7 : wd;
}

// The whole-bill records of one plan of a set, made from all its rows.
struct PlanRecords {
  const PlanMasterTemp* first = nullptr;   // the plan's first row (its window and confirmation)
  bool perPlan = false;                    // a member whole-bill kind: one record for all lines
  size_t firstLine = 0, endLine = 0;       // its rule lines in the set's `lines` (limited range)
  std::vector<model::PlanMaster> records;  // one a rule line in line order; one when perPlan
};

// The whole-bill records of a set, by plan; `composable` when every plan's rows agree in kind,
// window and confirmation and no plan number is in both ranges, so that the records of the rows
// a query finds are these records put together.
struct BillRecords {
  bool composable = false;
  std::vector<PlanRecords> limited;  // in set order
  std::vector<size_t> planOfLine;    // rule line of the limited range -> its plan in `limited`
  std::vector<PlanRecords> whole;    // in set order
};

// The valid plans of one kind, member type, branch and day, with their look-ups.
struct PlanSet {
  std::vector<PlanMasterTemp> limited;  // set 1, grouped by rule line
  std::vector<PlanMasterTemp> whole;    // set 2
  // The rule lines of set 1: [begin, end) in `limited`.
  std::vector<std::pair<size_t, size_t>> lines;
  // Rule lines by the value of their keys: ITEM1 as written, CLS…, BRAND… and SUP… lower-cased.
  std::unordered_map<std::string, std::vector<size_t>> items, classes, brands, suppliers;
  BillRecords bill;  // whole-bill sets only
};

void index(PlanSet& set) {
  const auto& rows = set.limited;
  for (size_t i = 0; i < rows.size();) {
    size_t end = i + 1;
    while (end < rows.size() && rows[end].PlanNo == rows[i].PlanNo &&
           rows[end].RowId == rows[i].RowId)
      ++end;
    const size_t line = set.lines.size();
    set.lines.emplace_back(i, end);
    for (size_t r = i; r < end; ++r) {
      const std::string& para = rows[r].RulePara;
      const std::string& val = rows[r].RuleVal;
      if (para == "ITEM1")
        set.items[val].push_back(line);
      else if (StartsWithFold(para, "CLS"))
        set.classes[Lower(val)].push_back(line);
      else if (StartsWithFold(para, "BRAND"))
        set.brands[Lower(val)].push_back(line);
      else if (StartsWithFold(para, "SUP"))
        set.suppliers[Lower(val)].push_back(line);
    }
    i = end;
  }
}

bool sameWindow(const PlanMasterTemp& a, const PlanMasterTemp& b) {
  return a.RuleNo == b.RuleNo && a.IsTime == b.IsTime && a.TimeBegin == b.TimeBegin &&
         a.TimeEnd == b.TimeEnd && a.ConfirmDate == b.ConfirmDate;
}

// The records of one plan's rows [begin, end) of `rows`; false when its rows disagree.
bool planRecords(const std::vector<PlanMasterTemp>& rows, size_t begin, size_t end,
                 size_t lineCount, const Settings& s, PlanRecords& out) {
  std::vector<const PlanMasterTemp*> refs;
  refs.reserve(end - begin);
  for (size_t r = begin; r < end; ++r) {
    if (!sameWindow(rows[r], rows[begin])) return false;
    refs.push_back(&rows[r]);
  }
  out.first = &rows[begin];
  out.perPlan = IsMemberBillKind(rows[begin].RuleNo);
  out.records = RecordsOf(refs, "", {}, s);
  return out.records.size() == (out.perPlan ? 1 : lineCount);
}

// The whole-bill records of the set's plans (see BillRecords).
void makeBillRecords(PlanSet& set, const Settings& s) {
  BillRecords& bill = set.bill;
  std::unordered_set<std::string_view> seen;
  bill.planOfLine.resize(set.lines.size());
  for (size_t line = 0; line < set.lines.size();) {
    const std::string& no = set.limited[set.lines[line].first].PlanNo;
    size_t end = line + 1;
    while (end < set.lines.size() && set.limited[set.lines[end].first].PlanNo == no) ++end;
    PlanRecords plan;
    plan.firstLine = line;
    plan.endLine = end;
    if (!seen.insert(no).second || !planRecords(set.limited, set.lines[line].first,
                                                set.lines[end - 1].second, end - line, s, plan))
      return;
    for (size_t l = line; l < end; ++l) bill.planOfLine[l] = bill.limited.size();
    bill.limited.push_back(std::move(plan));
    line = end;
  }
  const auto& whole = set.whole;
  for (size_t r = 0; r < whole.size();) {
    size_t end = r + 1, lines = 1;
    for (; end < whole.size() && whole[end].PlanNo == whole[r].PlanNo; ++end)
      if (whole[end].RowId != whole[end - 1].RowId) ++lines;
    PlanRecords plan;
    if (!seen.insert(whole[r].PlanNo).second || !planRecords(whole, r, end, lines, s, plan)) return;
    bill.whole.push_back(std::move(plan));
    r = end;
  }
  bill.composable = true;
}

// What is kept of one file: the stamp it was read at and the sets read since.
struct Kept {
  std::weak_ptr<db::Database> file;
  const db::Database* identity = nullptr;
  uint64_t commits = 0;
  // Shared with the callers holding rows of a set (PlanRows), so that a set dropped here stays
  // whole in their hands.
  std::map<std::tuple<std::string, std::string, std::string, std::string>,
           std::shared_ptr<const PlanSet>>
      plans;
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<PlanMasterTemp>> groups;
  std::shared_ptr<const std::vector<StoredPeriod>> periods;
  std::optional<std::unordered_map<std::string, std::string>> notAcc;
};

std::mutex keptMutex;
Kept kept;  // guarded by keptMutex

// Item.db as now open, with what is kept of it up to date: everything is dropped when the file
// is another or has been written since it was read. Null when item.db is not open.
std::shared_ptr<db::Database> current() {
  auto handle = db::ItemDb();
  if (!handle) {
    kept = Kept{};
    return nullptr;
  }
  const uint64_t commits = db::Commits(*handle);
  if (kept.identity != handle.get() || kept.file.lock() != handle || kept.commits != commits) {
    kept = Kept{};
    kept.file = handle;
    kept.identity = handle.get();
    // Read before the rows: a commit made while they are read shows at the next call.
    kept.commits = commits;
  }
  return handle;
}

// The time-of-day part of a period bound ("HH:mm:ss", possibly after a date); "" when none.
std::string clockPart(const std::string& v) {
  if (v.size() < 8) return "";
  std::string c = v.substr(v.size() - 8);
  os::TimePoint ignored;
  if (!ReadDateTime("2000-01-01 " + c, ignored)) return "";
  return c;
}

std::string dayOf(os::TimePoint t) { return DateTimeText(t).substr(0, 10); }

std::shared_ptr<const PlanSet> planSet(const std::string& cardType, const std::string& kind,
                                       const Settings& s, bool* failed) {
  static const std::string sql = planStatement();
  auto handle = current();
  if (!handle) {
    logger::Error("查询促销信息出错!%+v", "item.db未打开");
    logger::Error("查询促销信息出错语句:%s", sql);
    *failed = true;
    return nullptr;
  }
  const std::string day = dayOf(s.Reference);
  auto key = std::make_tuple(kind, cardType, s.BranchNo, day);
  if (auto it = kept.plans.find(key); it != kept.plans.end()) return it->second;
  db::Args args{
      db::Named("kind", kind),
      db::Named("weekday", weekdayOf(s.Reference)),
      db::Named("ref", DateTimeText(s.Reference)),
      db::Named("card", cardType),
      db::Named("branch", s.BranchNo),
  };
  auto rows = handle->Select<PlanMasterTemp>(sql, args);
  if (!rows.ok()) {
    logger::Error("查询促销信息出错!%+v", WithStack(rows.status()));
    logger::Error("查询促销信息出错语句:%s", sql);
    *failed = true;
    return nullptr;
  }
  // Another day's sets are of no more use.
  std::erase_if(kept.plans, [&](const auto& e) { return std::get<3>(e.first) != day; });
  auto set = std::make_shared<PlanSet>();
  for (auto& r : *rows) (r.RangeFlag == "A" ? set->whole : set->limited).push_back(std::move(r));
  index(*set);
  if (kind == "1") makeBillRecords(*set, s);
  return kept.plans.emplace(std::move(key), std::move(set)).first->second;
}

void reach(const std::unordered_map<std::string, std::vector<size_t>>& by, const std::string& v,
           std::vector<size_t>& hits) {
  auto it = by.find(v);
  if (it != by.end()) hits.insert(hits.end(), it->second.begin(), it->second.end());
}

// Every beginning of the lower-cased code, the empty one included.
void reachPrefixes(const std::unordered_map<std::string, std::vector<size_t>>& by,
                   const std::string& code, std::vector<size_t>& hits) {
  const std::string low = Lower(code);
  for (size_t n = 0; n <= low.size(); ++n) reach(by, low.substr(0, n), hits);
}

// The rule lines of the limited range that the codes reach, in set order, each once.
std::vector<size_t> linesReached(const PlanSet& set, const ItemCodes& codes, const Settings& s) {
  // A code asked twice reaches the same rule lines again: each is asked once.
  ItemCodes distinct = codes;
  for (auto* list : {&distinct.Items, &distinct.Classes, &distinct.Brands, &distinct.Suppliers}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  std::vector<size_t> hits;
  for (const auto& item : distinct.Items) reach(set.items, item, hits);
  // An empty class or brand list is asked as one empty code, which every value of "" reaches.
  static const std::vector<std::string> oneEmpty{""};
  for (const auto& c : distinct.Classes.empty() ? oneEmpty : distinct.Classes)
    reachPrefixes(set.classes, c, hits);
  for (const auto& b : distinct.Brands.empty() ? oneEmpty : distinct.Brands) {
    if (s.ExactBrand)
      reach(set.brands, Lower(b), hits);
    else
      reachPrefixes(set.brands, b, hits);
  }
  for (const auto& c : distinct.Suppliers) reachPrefixes(set.suppliers, c, hits);
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  return hits;
}

}  // namespace

PlanRows StoredPromoteRows(const ItemCodes& codes, const std::string& cardType,
                           const std::string& kind, bool wholeRange, const Settings& s,
                           bool* failed) {
  std::lock_guard lock(keptMutex);
  bool fail = false;
  std::shared_ptr<const PlanSet> set = planSet(cardType, kind, s, &fail);
  if (failed) *failed = fail;
  if (!set) return {};
  const std::vector<size_t> hits = linesReached(*set, codes, s);
  PlanRows out;
  size_t count = wholeRange ? set->whole.size() : 0;
  for (size_t line : hits) count += set->lines[line].second - set->lines[line].first;
  out.rows.reserve(count);
  for (size_t line : hits) {
    auto [begin, end] = set->lines[line];
    for (size_t r = begin; r < end; ++r) out.rows.push_back(&set->limited[r]);
  }
  if (wholeRange)
    for (const auto& r : set->whole) out.rows.push_back(&r);
  out.owner = std::move(set);
  return out;
}

std::vector<PlanMasterTemp> StoredPromoteMaster(const ItemCodes& codes, const std::string& cardType,
                                                const std::string& kind, bool wholeRange,
                                                const Settings& s, bool* failed) {
  PlanRows found = StoredPromoteRows(codes, cardType, kind, wholeRange, s, failed);
  std::vector<PlanMasterTemp> out;
  out.reserve(found.rows.size());
  for (const PlanMasterTemp* r : found.rows) out.push_back(*r);
  return out;
}

std::optional<std::vector<model::PlanMaster>> StoredBillPlans(const ItemCodes& codes,
                                                              const std::string& cardType,
                                                              const std::string& storeNo,
                                                              const Settings& s) {
  std::shared_ptr<const PlanSet> set;
  {
    std::lock_guard lock(keptMutex);
    bool failed = false;
    set = planSet(cardType, "1", s, &failed);
  }
  std::vector<model::PlanMaster> out;
  if (!set) return out;
  const BillRecords& bill = set->bill;
  if (!bill.composable) return std::nullopt;
  auto add = [&](const PlanRecords& plan, const model::PlanMaster& rec) {
    out.push_back(rec);
    out.back().BranchNo = storeNo;
    if (plan.first->ConfirmDate == model::TimePoint{}) out.back().ConfirmDate = s.Reference;
  };
  const std::vector<size_t> hits = linesReached(*set, codes, s);
  size_t count = hits.size();
  for (const PlanRecords& plan : bill.whole) count += plan.records.size();
  out.reserve(count);
  for (size_t i = 0; i < hits.size();) {
    const PlanRecords& plan = bill.limited[bill.planOfLine[hits[i]]];
    size_t j = i + 1;
    while (j < hits.size() && hits[j] < plan.endLine) ++j;
    if (!OutsideTimeWindow(*plan.first, s)) {
      if (!plan.perPlan) {
        for (size_t k = i; k < j; ++k) add(plan, plan.records[hits[k] - plan.firstLine]);
      } else if (j - i == plan.endLine - plan.firstLine) {
        add(plan, plan.records.front());
      } else {
        // Some of its rule lines only: the one record of these rows.
        std::vector<const PlanMasterTemp*> rows;
        for (size_t k = i; k < j; ++k) {
          auto [begin, end] = set->lines[hits[k]];
          for (size_t r = begin; r < end; ++r) rows.push_back(&set->limited[r]);
        }
        for (auto& rec : RecordsOf(rows, storeNo, {}, s)) out.push_back(std::move(rec));
      }
    }
    i = j;
  }
  for (const PlanRecords& plan : bill.whole)
    if (!OutsideTimeWindow(*plan.first, s))
      for (const auto& rec : plan.records) add(plan, rec);
  return out;
}

std::vector<PlanMasterTemp> StoredPlanOfPG(const std::string& cardType, const Settings& s) {
  std::lock_guard lock(keptMutex);
  auto handle = current();
  if (!handle) return {};
  const std::string day = dayOf(s.Reference);
  auto key = std::make_tuple(cardType, s.BranchNo, day);
  if (auto it = kept.groups.find(key); it != kept.groups.end()) return it->second;
  auto rows = handle->Select<PlanMasterTemp>(
      kGroupStatement,
      {db::Named("weekday", weekdayOf(s.Reference)), db::Named("ref", DateTimeText(s.Reference)),
       db::Named("card", cardType), db::Named("branch", s.BranchNo)});
  if (!rows.ok()) {
    logger::Error("查询条件组合促销信息出错!%+v", WithStack(rows.status()));
    return {};
  }
  std::erase_if(kept.groups, [&](const auto& e) { return std::get<2>(e.first) != day; });
  return kept.groups.emplace(std::move(key), std::move(*rows)).first->second;
}

std::shared_ptr<const std::vector<StoredPeriod>> StoredMulTimes(bool* failed) {
  static const auto none = std::make_shared<const std::vector<StoredPeriod>>();
  std::lock_guard lock(keptMutex);
  *failed = false;
  auto handle = current();
  if (!handle) return none;
  if (kept.periods) return kept.periods;
  auto rows = handle->Select<model::TPubPlanMulTime>(
      "select plan_no, begin_time, end_time, rule_val from t_pub_plan_multime");
  if (!rows.ok()) {
    logger::Error("查询多时段明细出错!%+v", WithStack(rows.status()));
    *failed = true;
    return none;
  }
  auto periods = std::make_shared<std::vector<StoredPeriod>>();
  periods->reserve(rows->size());
  for (auto& r : *rows) {
    std::string begin = clockPart(r.BeginTime), end = clockPart(r.EndTime);
    periods->push_back({std::move(r), std::move(begin), std::move(end)});
  }
  kept.periods = std::move(periods);
  return kept.periods;
}

bool StoredNotAccFlag(const std::string& planNo) {
  std::lock_guard lock(keptMutex);
  auto handle = current();
  if (!handle) return false;
  if (!kept.notAcc) {
    auto rows = handle->Query("select plan_no, notacc_flag from t_pub_plan_master order by rowid");
    if (!rows.ok()) {
      logger::Error("查询促销积分标识出错!%+v", WithStack(rows.status()));
      return false;
    }
    auto& flags = kept.notAcc.emplace();
    for (const auto& r : *rows) {
      auto no = r.find("plan_no"), flag = r.find("notacc_flag");
      if (no == r.end()) continue;
      // The first row of a plan number answers, as a query of it would.
      flags.emplace(db::ValueText(no->second),
                    flag == r.end() ? std::string() : db::ValueText(flag->second));
    }
  }
  auto it = kept.notAcc->find(planNo);
  return it != kept.notAcc->end() && it->second == "1";
}

void ForgetStoredPlans() {
  std::lock_guard lock(keptMutex);
  kept = Kept{};
}

}  // namespace zavropos::promote
