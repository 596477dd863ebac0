// The plan query over item.db: one statement, every value bound.
#include "zavropos/app/pubConsole/promote/plan_query.h"

#include <nlohmann/json.hpp>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::promote {
namespace {

// The columns of a result row, in the order of PlanMasterTemp.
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

// The conditions on the plan row shared by both sets: approval, kind, weekday, date, member,
// branch.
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

std::string statement() {
  std::string sql;
  // The detail rows naming one of the codes, each kind found through the index on
  // (rule_para, rule_val) without regard to case: an exact item number, and a class, brand or
  // supplier value that is one of the codes' bound beginnings.
  sql +=
      "with hit(plan_no, row_id) as ("
      "select plan_no, row_id from t_pub_plan_detail"
      " where rule_para = 'ITEM1' collate nocase and rule_para = 'ITEM1'"
      " and rule_val collate nocase in (select value from json_each(:items))"
      " and rule_val in (select value from json_each(:items))"
      " union select plan_no, row_id from t_pub_plan_detail"
      " where rule_para >= 'CLS' collate nocase and rule_para < 'CLT' collate nocase"
      " and lower(ifnull(rule_val, '')) in (select value from json_each(:classes))"
      " union select plan_no, row_id from t_pub_plan_detail"
      " where rule_para >= 'BRAND' collate nocase and rule_para < 'BRANE' collate nocase"
      " and lower(ifnull(rule_val, '')) in (select value from json_each(:brands))"
      " union select plan_no, row_id from t_pub_plan_detail"
      " where rule_para >= 'SUP' collate nocase and rule_para < 'SUQ' collate nocase"
      " and lower(ifnull(rule_val, '')) in (select value from json_each(:suppliers)))";
  sql += " select 1 as set_no, ";
  sql += kColumns;
  sql +=
      " from t_pub_plan_master m"
      " join t_pub_plan_rule r on r.rule_no = m.rule_no and r.range_flag = m.range_flag"
      " join t_pub_plan_detail d on d.plan_no = m.plan_no"
      " where (d.plan_no, d.row_id) in (select plan_no, row_id from hit)"
      " and m.range_flag <> 'A' and";
  sql += kConditions;
  sql += " union all select 2 as set_no, ";
  sql += kColumns;
  sql +=
      " from t_pub_plan_master m"
      " join t_pub_plan_rule r on r.rule_no = m.rule_no and r.range_flag = m.range_flag"
      " join t_pub_plan_detail d on d.plan_no = m.plan_no"
      " where :whole = 1 and m.range_flag = 'A' and";
  sql += kConditions;
  sql += " order by set_no, plan_no, row_id, rule_para";
  return sql;
}

// Every beginning of each code, lower-cased, the empty one included: a plan value equal to one of
// them is a prefix of that code.
std::string prefixes(const std::vector<std::string>& codes) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : codes) {
    std::string low = Lower(c);
    for (size_t n = 0; n <= low.size(); ++n) out.push_back(low.substr(0, n));
  }
  return out.dump();
}

std::string whole(const std::vector<std::string>& codes, bool lower) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : codes) out.push_back(lower ? Lower(c) : c);
  return out.dump();
}

int weekday(os::TimePoint t) {
  int wd = os::LocalTime(t).tm_wday;  // 0 Sunday
  return wd == 0 ? 7 : wd;
}

std::string dropBar(std::string s) {
  if (!s.empty() && s.back() == '|') s.pop_back();
  return s;
}

}  // namespace

std::vector<PlanMasterTemp> SLDGetPromoteMaster(const ItemCodes& codes, const std::string& cardType,
                                                const std::string& kind, bool wholeRange,
                                                const Settings& s, bool* failed) {
  if (failed) *failed = false;
  static const std::string sql = statement();
  auto oneEmpty = [](const std::vector<std::string>& v) {
    return v.empty() ? std::vector<std::string>{""} : v;
  };
  db::Args args{
      db::Named("items", whole(codes.Items, false)),
      db::Named("classes", prefixes(oneEmpty(codes.Classes))),
      db::Named("brands", s.ExactBrand ? whole(oneEmpty(codes.Brands), true)
                                       : prefixes(oneEmpty(codes.Brands))),
      // Supplier plans are sought only for items that name a supplier.
      db::Named("suppliers", prefixes(codes.Suppliers)),
      db::Named("kind", kind),
      db::Named("weekday", weekday(s.Reference)),
      db::Named("ref", DateTimeText(s.Reference)),
      db::Named("card", cardType),
      db::Named("branch", s.BranchNo),
      db::Named("whole", wholeRange ? 1 : 0),
  };
  auto handle = db::ItemDb();
  if (!handle) {
    logger::Error("查询促销信息出错!%+v", "item.db未打开");
    logger::Error("查询促销信息出错语句:%s", sql);
    if (failed) *failed = true;
    return {};
  }
  auto rows = handle->Select<PlanMasterTemp>(sql, args);
  if (!rows.ok()) {
    logger::Error("查询促销信息出错!%+v", WithStack(rows.status()));
    logger::Error("查询促销信息出错语句:%s", sql);
    if (failed) *failed = true;
    return {};
  }
  return std::move(*rows);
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
