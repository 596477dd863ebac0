// The amount rules and the points-gift sheets of a bill's points.
#include "zavropos/app/vip/points_rules.h"

#include <map>
#include <set>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::vip {
namespace {

// Rules of the member type and kind whose code is a prefix of the group's code.
constexpr const char* kMatching =
    " from t_rm_vip_set where trim(vip_type) = ? and trim(jf_type) = ? and "
    "substr(?, 1, length(vip_item_cls)) = vip_item_cls";

// Reads a cell as a number whatever type it was stored with: text goes through atof, which gives 0
// when it doesn't start with a number, and a null gives 0 as well.
double number(const db::Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) return std::atof(s->c_str());
  return 0;
}

}  // namespace

float GetMinVipAmt(const std::string& vipType, const std::string& code, const std::string& kind,
                   bool exact) {
  auto item = db::ItemDb();
  if (!item) return 0;
  if (exact) {
    // min() over no rows still answers with one null row, which number() turns into 0, so "no rule
    // of this code" and "the read failed" look the same to the caller.
    auto v = item->QueryValue(
        "select min(vip_amt) from t_rm_vip_set where trim(vip_type) = ? and trim(jf_type) = ? "
        "and vip_item_cls = ?",
        {vipType, kind, code});
    return v.ok() ? static_cast<float>(number(*v)) : 0;
  }
  // Rules that are prefixes of one code share its first two characters once they are that long, so
  // they fall into one group: for code 010203 the rules 01 and 0102 give one row holding the
  // smaller of their units. Without a match the grouping gives no row at all, hence the empty
  // check before front().
  auto rows = item->Query(std::string("select min(vip_amt) as amt") + kMatching +
                              " group by substr(vip_item_cls, 1, 2)",
                          {vipType, kind, code});
  if (!rows.ok() || rows->empty()) return 0;
  return static_cast<float>(number(rows->front().at("amt")));
}

std::string GetMaxVipCls(const std::string& vipType, const std::string& code,
                         const std::string& kind) {
  auto item = db::ItemDb();
  if (!item) return "";
  // A longer prefix sorts after a shorter one of the same code (01, then 0102, then 010203), so
  // max() on the text finds the longest. A null vip_num fails the comparison, and such a rule is
  // passed over.
  auto v =
      item->QueryValue(std::string("select max(vip_item_cls)") + kMatching + " and vip_num >= 0",
                       {vipType, kind, code});
  return v.ok() ? db::ValueText(*v) : "";
}

std::vector<model::TRmVipSet> GetVipSet(const std::string& vipType, const std::string& code,
                                        const std::string& ruleCode, float unit,
                                        const std::string& kind) {
  auto item = db::ItemDb();
  if (!item) return {};
  // A null vip_num counts as 0 here, so a rule without points is returned although GetMaxVipCls
  // would not pick it.
  std::string sql = std::string("select *") + kMatching + " and ifnull(vip_num, 0) >= 0";
  db::Args args = {vipType, kind, code};
  // With a rule code the unit is not looked at, but the code must still be a prefix of the group's
  // code.
  if (!ruleCode.empty()) {
    sql += " and vip_item_cls = ?";
    args.push_back(ruleCode);
  } else {
    // A null vip_amt counts as 0, so a unit of 0 also finds the rules that have none.
    sql += " and ifnull(vip_amt, 0) = ?";
    args.push_back(unit);
  }
  auto rows = item->Select<model::TRmVipSet>(sql, args);
  return rows.ok() ? *rows : std::vector<model::TRmVipSet>{};
}

namespace {

// The gift points of each of `types` ("0" against the amount, "1" against the quantity) in one
// read: a row per covering sheet, with its gift type.
std::map<std::string, float> giftScores(const std::vector<std::string>& itemNos,
                                        const std::string& branch, const std::string& vipType,
                                        const std::string& saleWay,
                                        const std::map<std::string, float>& types) {
  std::map<std::string, float> out;
  // Each type asked for starts at 0, so the callers find an entry even after an early return or a
  // failed read.
  for (const auto& t : types) out[t.first] = 0;
  auto item = db::ItemDb();
  if (!item || itemNos.empty() || types.empty()) return out;
  // One reading of the clock serves both date limits; a sheet that begins or ends at this very
  // moment is outside them.
  const std::string now = gfunc::CurrentTime();
  std::string in;
  db::Args args;
  // An item number listed twice on the bill adds no second pair, because in() only tests
  // membership.
  for (const auto& no : itemNos) {
    in += in.empty() ? "?" : ",?";
    args.push_back(no);
  }
  std::string typeIn;
  for (size_t i = 0; i < types.size(); ++i) typeIn += i ? ",?" : "?";
  // One row per pair of a covered item and the detail that covers it. The bill's items lead the
  // join (found by their key): left to itself the planner builds a throw-away index over every
  // item of the catalogue on each call.
  const std::string sql =
      "select m.sheet_no as sheet, m.gift_type as type, m.buy_amt as buy, m.gift_score as score, "
      "count(1) as pairs from t_bd_item_info i cross join t_rm_vipscoregift_master m join "
      "t_rm_vipscoregift_detail d on d.sheet_no = m.sheet_no and ((m.range_flag = 'I' and "
      "d.var_code = i.item_no) or (m.range_flag = 'B' and d.var_code = rtrim(i.item_brand)) or "
      "(m.range_flag = 'C' and d.var_code = substr(i.item_clsno, 1, length(d.var_code)))) where "
      "i.item_no in (" +
      in +
      ") and i.vip_acc_flag = '1' and m.approve_flag = '1' and m.begin_date < ? and m.end_date > "
      "? and (m.vip_type = 'Y' or m.vip_type = ?) and m.gift_type in (" +
      typeIn +
      ") and exists (select 1 from t_rm_vipscoregift_branch b where b.sheet_no = m.sheet_no and "
      "b.branch_no = ?) group by m.sheet_no";
  // The arguments must follow the order of the question marks in the statement: item numbers, the
  // two times, member type, gift types, branch.
  for (const db::Arg& a : db::Args{now, now, vipType}) args.push_back(a);
  for (const auto& t : types) args.push_back(t.first);
  args.push_back(branch);
  auto rows = item->Query(sql, args);
  if (!rows.ok()) return out;
  // A set for each gift type: sheets giving 5, 5 and 2 add up to 7.
  std::map<std::string, std::set<double>> scores;
  for (const auto& r : *rows) {
    auto t = types.find(db::ValueText(r.at("type")));
    if (t == types.end()) continue;
    const double signedAmount = saleWay == "B" ? -static_cast<double>(t->second) : t->second;
    // The amount weighs once per pair: 30 on an item of class 010203, covered by the details 01
    // and 0102 of one sheet, counts as 60 against buy_amt. On a return a positive amount becomes
    // negative and can't reach a buy amount of 0 or more.
    if (signedAmount * number(r.at("pairs")) >= number(r.at("buy")))
      scores[t->first].insert(number(r.at("score")));
  }
  for (const auto& [type, set] : scores) {
    double total = 0;
    for (double s : set) total += s;
    out[type] = static_cast<float>(total);
  }
  return out;
}

}  // namespace

float GetGiftScore(const std::vector<std::string>& itemNos, const std::string& branch,
                   const std::string& vipType, const std::string& saleWay, float amount,
                   const std::string& giftType) {
  return giftScores(itemNos, branch, vipType, saleWay, {{giftType, amount}})[giftType];
}

std::pair<float, float> GetGiftScores(const std::vector<std::string>& itemNos,
                                      const std::string& branch, const std::string& vipType,
                                      const std::string& saleWay, float amount, float qty) {
  // Each type keeps its own set, so equal gift points of an amount sheet and a quantity sheet both
  // count.
  auto s = giftScores(itemNos, branch, vipType, saleWay, {{"0", amount}, {"1", qty}});
  return {s["0"], s["1"]};
}

}  // namespace zavropos::vip
