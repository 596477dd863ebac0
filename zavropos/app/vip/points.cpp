// The points of a member's bill (back-office flavour).
#include "zavropos/app/vip/points.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/vip/lunar.h"
#include "zavropos/app/vip/points_params.h"
#include "zavropos/app/vip/points_rules.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {
namespace {

using Json = nlohmann::ordered_json;

// Works out the points a member's bill earns or gives back. GetVipCurConsumeAccPos drives it: it
// checks the bill, picks the member type's parameters, stores or reads the rule factors, then sums
// the lines into two parallel figures, `weighted` with the factors and `plain` without. Both go
// through the points kind, the paid share and the rounding; bonuses are taken from `plain`, then
// gifts and a cap apply. A return against a source bill ends with a question to the back office.
// Item rows and factors are keyed by trimmed, upper-cased item number, so a lookup must prepare
// its key the same way.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Compares byte by byte without regard to case; the size check comes first, so the loop can index
// both strings by the same i.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
// Characters `from` (1-based) on, at most `n` of them.
std::string chars(const std::string& s, size_t from, size_t n) {
  // A string shorter than `from` gives "" instead of the exception substr would throw.
  // chars("2024-05-08", 6, 5) is "05-08".
  return s.size() >= from ? s.substr(from - 1, n) : "";
}

// Takes whichever type the column came back as: real, integer or text. A null value is none of
// these and counts as 0.
double number(const db::Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) return gfunc::ToFloat64(*s);
  return 0;
}
std::string text(const db::Row& r, const char* column) {
  // A column absent from the row reads as "", whereas the r.at() calls used for numeric columns
  // throw when the column is absent.
  auto it = r.find(column);
  return it == r.end() ? "" : db::ValueText(it->second);
}

// Placeholders "?,?,…" for a list bound as parameters.
std::string placeholders(size_t n) {
  // Three values give "?,?,?". Zero values give an empty list, so callers make sure they have at
  // least one.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

// The member-type settings: a missing or empty value takes the default.
class Settings {
 public:
  // Keeps a reference, not a copy: the parameters must outlive this object. Keys are given in
  // lower case, because ReadPointsParams stores them that way.
  explicit Settings(const PointsParams& p) : p_(p) {}
  std::string operator()(const char* key, const std::string& fallback = "") const {
    auto it = p_.VipReferParams.find(key);
    return it == p_.VipReferParams.end() || it->second.empty() ? fallback : it->second;
  }
  float number(const char* key) const { return gfunc::ToFloat32((*this)(key)); }

 private:
  const PointsParams& p_;
};

// A bonus setting "1|m" (or "1|list|m" with `listed`): the multiplier and the list, when it is on.
struct Bonus {
  float m = 0;
  std::string list;
};
// "1|2" gives the multiplier 2; "1|05,15|3" with `listed` gives the list "05,15" and the
// multiplier 3. A value that does not start with 1, has nothing after its second character, lacks
// the list, or has a multiplier not above 0 yields no bonus, so callers need no check of their own
// on the multiplier.
std::optional<Bonus> bonusOf(const std::string& value, bool listed) {
  if (value.size() <= 2 || value[0] != '1') return std::nullopt;
  const std::string rest = value.substr(2);
  Bonus b;
  if (!listed) {
    b.m = gfunc::ToFloat32(rest);
  } else {
    const size_t bar = rest.find('|');
    if (bar == std::string::npos || bar == 0) return std::nullopt;
    b.list = rest.substr(0, bar);
    b.m = gfunc::ToFloat32(rest.substr(bar + 1));
  }
  if (!(b.m > 0)) return std::nullopt;
  return b;
}

// The running amounts of one class or brand, with and without the rule factor.
struct Group {
  std::string key;
  float weighted = 0, plain = 0;
};
// Adds to the group whose key matches without regard to case, or opens a new one. Groups stay in
// the order their keys first appear, under the spelling seen first.
void addTo(std::vector<Group>& groups, const std::string& key, float w, float p) {
  for (auto& g : groups)
    if (sameText(g.key, key)) {
      g.weighted += w;
      g.plain += p;
      return;
    }
  groups.push_back({key, w, p});
}

// Zero points with the reason filled in. An empty reason means the calculation succeeded, even
// when the points are 0.
BillPoints failed(const std::string& why) { return {0, "", why}; }

// An unknown kind has an empty name, matching the zero base points it is given in
// GetVipCurConsumeAccPos.
const char* ruleName(char kind) {
  switch (kind) {
    case '1':
      return "按固定消费积分";
    case '2':
      return "按消费次数积分";
    case '3':
      return "按商品档案单品积分值积分";
    case '4':
      return "按各类别消费金额积分";
    case '9':
      return "按各品牌消费金额积分";
    default:
      return "";
  }
}

// The item rows of the bill's items, by upper-cased item number.
Result<std::map<std::string, PointsItem>> itemRows(const std::vector<std::string>& itemNos) {
  auto item = db::ItemDb();
  if (!item) return Status::Error("item.db未打开");
  // An item sold on several lines is bound several times, which does not change what the `in` list
  // matches.
  db::Args args(itemNos.begin(), itemNos.end());
  auto rows = item->Query(
      "select item_no, item_clsno, rtrim(item_brand) as item_brand, vip_acc_flag, vip_acc_num "
      "from t_bd_item_info where item_no in (" +
          placeholders(itemNos.size()) + ")",
      args);
  if (!rows.ok()) return rows.status();
  std::map<std::string, PointsItem> out;
  for (const auto& r : *rows) {
    PointsItem i{text(r, "item_no"), text(r, "item_clsno"), text(r, "item_brand"),
                 text(r, "vip_acc_flag"), static_cast<float>(number(r.at("vip_acc_num")))};
    // emplace keeps the row read first if two item numbers differ only in case or outer spaces.
    out.emplace(upper(trim(i.ItemNo)), i);
  }
  // Finding none of the items is an error, while a partly filled map is accepted: the line loop
  // treats a missing item as one that earns no points.
  if (out.empty()) return Status::Error("没有商品档案");
  return out;
}

// The factors stored for a flow: (upper-cased item number, value) in the order read.
std::vector<std::pair<std::string, float>> factorsOf(const std::string& flowNo) {
  // A closed database or a failed query returns an empty list, the same as a flow without factors,
  // and the lines then use the factor 1.
  std::vector<std::pair<std::string, float>> out;
  auto item = db::ItemDb();
  if (!item) return out;
  auto rows = item->Query(
      "select item_no, var_value from t_rm_vipscorerule_saleflow where flow_no = ?", {flowNo});
  if (!rows.ok()) return out;
  for (const auto& r : *rows)
    out.emplace_back(upper(trim(text(r, "item_no"))),
                     static_cast<float>(number(r.at("var_value"))));
  return out;
}

// Flags by lower-cased sheet or plan number of the bill's special-price sheets.
std::map<std::string, std::string> flagsOf(const char* sql,
                                           const std::vector<std::string>& sheets) {
  std::map<std::string, std::string> out;
  auto item = db::ItemDb();
  // The empty check also keeps "in ()" out of the SQL. With an empty map, each line falls back to
  // the default flags, which bar nothing.
  if (!item || sheets.empty()) return out;
  db::Args args(sheets.begin(), sheets.end());
  auto rows = item->Query(std::string(sql) + " (" + placeholders(sheets.size()) + ")", args);
  if (!rows.ok()) return out;
  for (const auto& r : *rows) out.emplace(upper(text(r, "no")), text(r, "flag"));
  return out;
}

// The defaults describe a price condition that is switched off.
struct ItemJf {
  std::string on = "0", mode = "0";
  float threshold = 0;
};
// Splits "on|mode|threshold": "1|0|0.8" becomes on, mode 0, threshold 0.8. Empty parts are kept
// while splitting, and any count other than three returns the switched-off defaults.
ItemJf itemJf(const std::string& value) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t bar = value.find('|', start);
    // For the last part the length is npos, so substr runs to the end of the string.
    parts.push_back(value.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (parts.size() != 3) return {};
  return {parts[0], parts[1], gfunc::ToFloat32(parts[2])};
}

// Posts the list with the source bill and card in the query string. A failed request and an answer
// that is not a JSON object both come back as an error, so callers can read members from the
// result directly.
Result<Json> askBackOffice(const std::string& path, const std::string& sourceBill,
                           const std::string& cardId, const Json& list) {
  const std::string url =
      sale::BackOfficeQueryUrl(path, {{"voucher_no", sourceBill}, {"card_id", cardId}});
  // The array travels as the text of a JSON string.
  auto body = http::PostJson(url, gfunc::CurSaleParams.Load()->HttpProxy, Json(list.dump()));
  if (!body.ok()) return body.status();
  Json answer = base::ParseJson<Json>(*body);
  // The error carries at most the first 200 bytes of the answer, which keeps the log line short.
  if (!answer.is_object()) return Status::Error("返回不是JSON:" + body->substr(0, 200));
  return answer;
}

// Lets a field arrive as text or as a bare value: "12.5" and 12.5 both give 12.5, and the boolean
// true gives "true". Null, also used by the callers for an absent field, gives "".
std::string looseText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

// Sends the bare amounts as an array and reads the points from `Result`, whether it is a number or
// text.
Result<float> VipaccRebyRate(const std::string& sourceBill, const std::string& cardId,
                             const std::vector<double>& amounts) {
  Json list = Json::array();
  for (double a : amounts) list.push_back(a);
  auto answer = askBackOffice("api/ZavroPos/VipaccRebyRate", sourceBill, cardId, list);
  if (!answer.ok()) return answer.status();
  return gfunc::ToFloat32(looseText(answer->value("Result", Json())));
}

Result<std::pair<float, bool>> VipaccRebyOrder(const std::string& sourceBill,
                                               const std::string& cardId,
                                               const std::string& linesJson) {
  Json lines = base::ParseJson<Json>(linesJson);
  // Malformed line data is refused here, before anything is sent.
  if (!lines.is_array()) return Status::Error("退货明细不是列表");
  auto answer = askBackOffice("api/ZavroPos/VipaccRebyOrder", sourceBill, cardId, lines);
  if (!answer.ok()) return answer.status();
  // `JsonContent` is matched against fixed spellings of true and false. Any other answer counts as
  // not the whole bill, with 0 points; the caller ignores the points whenever the flag is false.
  const std::string whole = looseText(answer->value("JsonContent", Json()));
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (whole == yes)
      return std::make_pair(gfunc::ToFloat32(looseText(answer->value("Result", Json()))), true);
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"})
    if (whole == no)
      return std::make_pair(gfunc::ToFloat32(looseText(answer->value("Result", Json()))), false);
  return std::make_pair(0.0f, false);
}

// Loads the approved brand, item and class rules in force for this branch and member type, then
// gives each sold line the largest factor among its matches. The delete and the inserts share one
// transaction, so a failed insert leaves the flow's earlier rows in place.
Status SpVipscoreruleItembz(const model::SaleData& bill, const std::string& flowNo,
                            const std::string& vipType, const std::vector<PointsItem>& items,
                            std::vector<std::pair<std::string, float>>* stored) {
  auto item = db::ItemDb();
  if (!item) return Status::Error("item.db未打开");
  struct Rule {
    std::string sheet, code;
    float value = 0;
  };
  const std::string now = gfunc::CurrentTime();
  const std::string branch = gfunc::Substring(gvar::CurBranchNo.Get(), 0, 4);
  // A failed query yields an empty list, so that range offers no rule and the other two still
  // apply.
  auto rulesOf = [&](const char* range) {
    std::vector<Rule> out;
    auto rows = item->Query(
        "select d.var_code as code, d.var_value as value, m.sheet_no as sheet from "
        "t_rm_vipscorerule_master m join t_rm_vipscorerule_detail d on d.sheet_no = m.sheet_no "
        "where m.range_flag = ? and m.approve_flag = '1' and m.begin_date < ? and m.end_date > ? "
        "and (m.vip_type = 'Y' or m.vip_type = ?) and exists (select 1 from "
        "t_rm_vipscorerule_branch b where b.sheet_no = m.sheet_no and b.branch_no = ?) "
        "order by d.var_code, m.sheet_no desc",
        {range, now, now, vipType, branch});
    if (!rows.ok()) return out;
    for (const auto& r : *rows) {
      // Works only because the rows are ordered by code and then by sheet number descending: equal
      // codes are neighbours. For code 01 on sheets S9 and S7, S9 comes first and S7 is skipped.
      Rule rule{text(r, "sheet"), text(r, "code"), static_cast<float>(number(r.at("value")))};
      // Each code from the sheet with the highest number that holds it.
      if (!out.empty() && out.back().code == rule.code) continue;
      out.push_back(rule);
    }
    return out;
  };
  const auto brands = rulesOf("B"), itemRules = rulesOf("I"), classes = rulesOf("C");
  // Each code's first rule in the order read, by the upper-cased code: a line finds its rules
  // without walking the lists.
  auto firstByCode = [](const std::vector<Rule>& rules) {
    std::unordered_map<std::string, size_t> out;
    for (size_t i = 0; i < rules.size(); ++i) out.emplace(upper(rules[i].code), i);
    return out;
  };
  const auto brandAt = firstByCode(brands), itemAt = firstByCode(itemRules),
             classAt = firstByCode(classes);
  // Returns a pointer into the rule list, which stays valid because the three lists are const and
  // live until the function ends.
  auto ruleOf = [](const std::vector<Rule>& rules,
                   const std::unordered_map<std::string, size_t>& at,
                   const std::string& key) -> const Rule* {
    auto it = at.find(key);
    return it == at.end() ? nullptr : &rules[it->second];
  };
  std::map<std::string, const PointsItem*> byNo;
  // The map points into `items`, so that vector must stay unchanged while the lines are processed.
  for (const auto& i : items) byNo.emplace(upper(trim(i.ItemNo)), &i);
  std::vector<std::pair<std::string, float>> written;
  bool replaced = false;
  Status done = item->Transaction([&](db::Conn& c) -> Status {
    bool first = true;
    for (const auto& line : bill.SaleList) {
      if (upper(line.SellWay) != "A") continue;
      // The old rows are deleted at the first sold line, not up front: a bill without sold lines
      // keeps what is stored for the flow.
      if (first) {
        if (auto d = c.Exec("delete from t_rm_vipscorerule_saleflow where flow_no = ?", {flowNo});
            !d.ok())
          return d.status();
        first = false;
      }
      const std::string no = trim(line.ItemNo);
      auto found = byNo.find(upper(no));
      const std::string brand = found == byNo.end() ? "" : trim(found->second->ItemBrand);
      const std::string cls = found == byNo.end() ? "" : upper(trim(found->second->ItemClsNo));
      const Rule* chosen = nullptr;
      // Only a factor above 0 with a sheet number qualifies. The comparison is strict, so on a tie
      // the earlier candidate stays, in the order brand, class, item. With brand 1.5, class 2 and
      // item 2, the class rule is chosen.
      auto consider = [&](const Rule* r) {
        if (r && r->value > 0 && !r->sheet.empty() && (!chosen || r->value > chosen->value))
          chosen = r;
      };
      if (!brand.empty()) consider(ruleOf(brands, brandAt, upper(brand)));
      // The class rule read first among those whose code begins the line's class.
      if (!cls.empty()) {
        const Rule* first = nullptr;
        // Looks up each leading part of the class, from the empty one to the whole. Comparing
        // addresses within `classes` compares reading order. For class 0102 with rules 01 and
        // 0102, read in that order, 01 is taken although 0102 is the closer match.
        for (size_t n = 0; n <= cls.size(); ++n) {
          auto it = classAt.find(cls.substr(0, n));
          if (it != classAt.end() && (!first || &classes[it->second] < first))
            first = &classes[it->second];
        }
        consider(first);
      }
      consider(ruleOf(itemRules, itemAt, upper(no)));
      // A line without a rule writes no row, and its factor later defaults to 1.
      if (!chosen) continue;
      if (auto ins = c.Exec(
              "insert into t_rm_vipscorerule_saleflow (flow_no, item_no, sheet_no, var_value) "
              "values (?, ?, ?, ?)",
              {flowNo, no, chosen->sheet, chosen->value});
          !ins.ok()) {
        logger::Error("%s%+v", "积分计算：写本地积分规则单据流水出错！", ins.status().message());
        return ins.status();
      }
      written.emplace_back(upper(no), chosen->value);
    }
    // True once the old rows were deleted, even if no line found a rule and nothing was inserted.
    replaced = !first;
    return Status();
  });
  // `stored` is filled only after the transaction succeeded, so it does not report rows that were
  // rolled back.
  if (done.ok() && replaced && stored) *stored = std::move(written);
  return done;
}

// Checks that the bill can earn points, sums its lines, converts the sums by the points kind, then
// applies paid share, rounding, bonus, gifts, cap and return handling in that order. Each step
// works on the result of the one before, so moving one changes the points.
BillPoints GetVipCurConsumeAccPos(const model::SaleData& bill, const model::PayData& pay) {
  if (bill.SaleList.empty()) return failed("商品销售流水列表为空，无法计算积分！");
  if (pay.PayList.empty()) return failed("付款流水列表为空，无法计算积分！");
  const model::TRmVipInfo& vip = bill.CurVipData;
  if (trim(vip.CardId).empty()) return failed("本单非会员消费，无需计算积分！");
  if (vip.AccFlag != 1) return failed("本单会员[" + vip.CardId + "]不积分，无需计算积分！");
  // The bill's own member type: the type loaded last may be the next bill's member's.
  auto params = CurrentPointsParams();
  // Parameters reread here serve this bill only; ReadPointsParams does not publish them. `params`
  // must be settled before `set` is built, because `set` refers to the object it points to.
  if (params->CardType != vip.CardType)
    params = std::make_shared<const PointsParams>(
        ReadPointsParams(vip.CardType, params->AccPayNoPoints));
  const Settings set(*params);
  const std::string consumeType = set("pos_consume_type");
  if (consumeType.empty())
    return failed("本单会员[" + vip.CardId + "类别 " + vip.CardType +
                  "]未设置积分类型pos_consume_type,无法计算积分！");
  // front() is valid here because an empty payment list was refused above.
  const std::string flowNo = pay.PayList.front().FlowNo;
  const std::string sourceBill = pay.PayList.front().VoucherNo;

  // A bill paid partly with points earns none when the back office says so.
  for (const auto& row : pay.PayList)
    if (upper(trim(row.PayWay)) == "VIP" && params->AccPayNoPoints) {
      logger::Info("后台设置了积分付款整单不积分，本单存在积分付款！");
      // An empty result is a success with 0 points, not a failure.
      return {};
    }
  logger::Info("计算销售单[%s]积分开始", flowNo);

  std::vector<std::string> sheets, itemNos;
  float billAmount = 0, billQty = 0;
  for (const auto& line : bill.SaleList) {
    if (!trim(line.SpecSheetNo).empty()) sheets.push_back(trim(line.SpecSheetNo));
    itemNos.push_back(trim(line.ItemNo));
    // These totals feed only the gift sheets. Lines with a zero amount add neither money nor
    // quantity.
    if (line.SaleMoney != 0) {
      billAmount += line.SaleMoney;
      billQty += line.SaleQnty;
    }
  }
  auto items = itemRows(itemNos);
  if (!items.ok()) {
    logger::Error("%s%+v", "积分计算：查询商品积分值信息出错！", items.status().message());
    return failed("积分计算：查询商品积分值信息出错！");
  }

  // Only a sale bill stores factors of its own. Other bills with a source bill read that bill's
  // factors, so a line coming back is weighted by the factor stored when it was sold.
  const bool sale = bill.CurSaleWay == "A";
  std::vector<std::pair<std::string, float>> own;
  if (sale && params->RuleSheetsActive) {
    logger::Info("处理积分规则单积分开始");
    std::vector<PointsItem> list;
    for (const auto& [no, row] : *items) list.push_back(row);
    // The factors just stored are the flow's rows: read back only when they were not replaced.
    if (!SpVipscoreruleItembz(bill, flowNo, vip.CardType, list, &own).ok() || own.empty())
      own = factorsOf(flowNo);
    logger::Info("处理积分规则单积分结束");
  }
  const auto source = !sale && !sourceBill.empty() ? factorsOf(sourceBill)
                                                   : std::vector<std::pair<std::string, float>>{};
  // The first factor of each item, as the lines look them up.
  auto firstFactors = [](const std::vector<std::pair<std::string, float>>& list) {
    std::unordered_map<std::string, float> out;
    for (const auto& [no, value] : list) out.emplace(no, value);
    return out;
  };
  const auto ownAt = firstFactors(own), sourceAt = firstFactors(source);
  const auto jfFlags = flagsOf(
      "select sheet_no as no, jf_flag as flag from t_dm_sheet_master "
      "where sheet_no in",
      sheets);
  const auto accFlags = flagsOf(
      "select plan_no as no, acc_flag as flag from t_rm_plan_master "
      "where plan_no in",
      sheets);

  const std::string policy = set("pos_vip_policy", "1"), noScore = set("pos_vip_no_score", "0"),
                    policyPc = set("pos_vip_policy_pc", "1"),
                    buySend = set("pos_buysend_noacc", "1");
  const ItemJf jf = itemJf(set("pos_item_jf", "0|0|0"));
  // A type longer than one character becomes 0, which ends in the default case below with zero
  // base points and no rule name.
  const char kind = consumeType.size() == 1 ? consumeType[0] : 0;
  const bool grouped = kind == '4' || kind == '9';
  float weighted = 0, plain = 0;
  // Class and brand kinds cannot convert to points until the amount of each group is known, so
  // they collect in two lists: what the lines earn and what is taken off again.
  std::vector<Group> earning, takenOff;

  for (const auto& line : bill.SaleList) {
    auto found = items->find(upper(trim(line.ItemNo)));
    const PointsItem none{};
    const PointsItem& row = found == items->end() ? none : found->second;
    // An item without a row gets flag 0, so its sold lines earn nothing and its returned lines
    // take nothing back.
    const std::string accFlag = found == items->end() ? "0" : row.VipAccFlag;
    const bool sold = line.SellWay == "A";
    const bool onPlan = !line.PlanNo.empty();
    const std::string& priceKind = line.SpecFlag;
    // The rule factor: the bill's own for a sold line, the source bill's for another.
    float factor = 1;
    const auto& factors = sold ? ownAt : sourceAt;
    if (auto f = factors.find(upper(trim(line.ItemNo))); f != factors.end()) factor = f->second;
    std::string jfFlag = "0", acc = "1";
    if (onPlan) {
      auto j = jfFlags.find(upper(line.PlanNo));
      jfFlag = j == jfFlags.end() || j->second.empty() ? "0" : j->second;
      auto a = accFlags.find(upper(line.PlanNo));
      acc = a == accFlags.end() || a->second.empty() ? "1" : a->second;
      // A returned line on a plan is barred only when both flags bar it. With jfFlag 1 and acc 1
      // both are reset to the open values; a sold line would be barred by jfFlag alone.
      if (line.SellWay == "B" && (jfFlag == "0" || acc == "1")) {
        jfFlag = "0";
        acc = "1";
      }
    }
    // The profit share of the price: a price of 10 with a cost of 6 gives 0.4. A zero price gives
    // 0 instead of a division by zero.
    const float margin = line.SalePrice == 0 ? 0 : (line.SalePrice - line.InPrice) / line.SalePrice;
    // Falls back so that the divisor is not zero: without a source price the ratio is 1, and
    // without either price it is 0.
    const float base = line.SourcePrice != 0 ? line.SourcePrice
                       : line.SalePrice != 0 ? line.SalePrice
                                             : 1;
    const float ratio = line.SalePrice / base;
    // Kind 3 counts the item's own points times the quantity; the other kinds count money.
    const float value = kind == '3' ? row.VipAccNum * line.SaleQnty : line.SaleMoney;
    const float w = factor * value, p = value;
    const std::string groupKey = kind == '4' ? row.ItemClsNo : row.ItemBrand;
    // For grouped kinds the sign is not used: the chosen list carries it, and `takenOff` is
    // subtracted after conversion.
    auto add = [&](float sign, bool earn) {
      if (grouped) {
        addTo(earn ? earning : takenOff, groupKey, w, p);
      } else {
        weighted += sign * w;
        plain += sign * p;
      }
    };
    if (sold) {
      // Any one of these conditions is enough to bar the line. In mode 0 a price of 7 against a
      // source price of 10 gives the ratio 0.7, which a threshold of 0.8 excludes.
      const bool excluded = accFlag == "0" || (policy == "0" && (onPlan || priceKind == "vd")) ||
                            (noScore == "1" && priceKind == "pv") ||
                            (policyPc == "0" && (priceKind == "pc" || priceKind == "pd")) ||
                            (buySend == "1" && onPlan && line.ShiftNo == "C") ||
                            (jf.on == "1" && jf.mode.size() == 1 &&
                             ((jf.mode == "0" && jf.threshold > ratio) ||
                              (jf.mode == "1" && jf.threshold > margin))) ||
                            jfFlag == "1" || acc == "0";
      add(1, true);
      // A barred line is added and taken off again, so its net effect is zero.
      if (excluded) add(-1, false);
      continue;
    }
    // Kinds 1 and 2 take back only lines of sell way B; the other kinds consider each line that is
    // not sold.
    const bool notSold = kind == '1' || kind == '2' ? line.SellWay == "B" : true;
    if (!notSold) continue;
    // Here all conditions must hold, and the flags are tested for exact values. A `policy` other
    // than 0 or 1 bars no sold line, yet keeps a returned line from counting.
    const bool counted =
        accFlag == "1" && (!(kind == '3' || grouped) || line.SalePrice != 0) &&
        (policy == "1" || (policy == "0" && !onPlan && priceKind != "vd")) &&
        (noScore == "0" || (noScore == "1" && priceKind != "pv")) &&
        (!onPlan || buySend == "0" || (buySend == "1" && line.ShiftNo != "C")) &&
        (policyPc == "1" || (policyPc == "0" && priceKind != "pc" && priceKind != "pd")) &&
        (jf.on == "0" || (jf.on == "1" && ((jf.mode == "0" && ratio >= jf.threshold) ||
                                           (jf.mode == "1" && margin >= jf.threshold)))) &&
        jfFlag == "0" && acc == "1";
    if (counted) add(-1, false);
  }

  std::string rule = ruleName(kind);
  switch (kind) {
    case '1':
      // Type 0 divides by the money needed for one point: 100 at a limit of 10 gives 10 points,
      // and a limit of 0 gives none. Any other type multiplies by the points per unit of money.
      if (set("pos_byonly_type") == "0") {
        const float limit = set.number("pos_byonly_limit");
        weighted = limit == 0 ? 0 : weighted / limit;
        plain = limit == 0 ? 0 : plain / limit;
      } else {
        const float per = set.number("pos_byonly_limitnum");
        weighted *= per;
        plain *= per;
      }
      break;
    case '2': {
      const float limit = set.number("pos_bytiem_limit"), score = set.number("pos_bytiem_score");
      // A flat score per bill, whatever the amount above the limit. With limit 50 and score 5, an
      // amount of 80 gives 5, -80 gives -5 and 30 gives 0. `plain` gets the same score, so bonuses
      // multiply the score and not the money.
      if (std::fabs(weighted) >= limit) {
        const float v = weighted > 0 ? score : -score;
        weighted = plain = v;
      } else {
        weighted = plain = 0;
      }
      break;
    }
    case '3':
      break;
    case '4':
    case '9': {
      const bool exact =
          kind == '9' && gfunc::FindSysParam("brand_one_level_6bit").value_or("") == "1";
      const float divisor = set.number(kind == '4' ? "pos_consume_score" : "pos_ppconsume_score");
      // Converts one group's amounts. Without a minimum amount for the group, the general divisor
      // of the kind applies; otherwise the group earns `count` points per `unit` of money. An
      // amount of 120 with unit 50 and count 2 gives 4.8.
      auto points = [&](const Group& g) -> std::pair<float, float> {
        const float least = GetMinVipAmt(vip.CardType, g.key, consumeType, exact);
        if (least == 0) {
          if (divisor == 0) return {0, 0};
          return {g.weighted / divisor, g.plain / divisor};
        }
        const std::string code = GetMaxVipCls(vip.CardType, g.key, consumeType);
        const auto rows = GetVipSet(vip.CardType, g.key, code, least, consumeType);
        const float unit = !code.empty() && !rows.empty() ? rows.front().VipAmt : least;
        // The points per unit lose their fraction, so 2.9 counts as 2. No matching setting means 0
        // points for the group.
        const float count = rows.empty() ? 0 : std::trunc(static_cast<float>(rows.front().VipNum));
        if (unit == 0) return {0, 0};
        return {g.weighted / unit * count, g.plain / unit * count};
      };
      // The totals restart from zero because grouped lines went only into the two lists.
      weighted = plain = 0;
      for (const auto& g : earning) {
        auto [w, p] = points(g);
        weighted += w;
        plain += p;
      }
      for (const auto& g : takenOff) {
        auto [w, p] = points(g);
        weighted -= w;
        plain -= p;
      }
      break;
    }
    default:
      weighted = plain = 0;
      rule.clear();
  }

  // The share of the bill paid by pay ways that earn points.
  float earns = 0, other = 0;
  for (const auto& row : pay.PayList) {
    if (row.SellWay != "A" && row.SellWay != "B") continue;
    bool earning = false;
    for (const auto& way : params->PointPayWays)
      if (upper(trim(row.PayWay)) == upper(way)) earning = true;
    if (earning) {
      // This zero-amount row makes the whole bill count as earning: the sums so far are dropped,
      // and the break keeps later rows from changing them.
      if (trim(row.Memo) == "外送零钱" && row.PayAmount == 0) {
        earns = 1;
        other = 0;
        break;
      }
      earns += static_cast<float>(row.PayAmount);
    } else {
      other += static_cast<float>(row.PayAmount);
    }
  }
  // Nothing paid by an earning pay way means no points, which also avoids dividing by zero. With
  // 80 from earning ways and 20 from others, the share is 0.8 and 100 points become 80.
  if (earns == 0) {
    weighted = plain = 0;
  } else if (other != 0) {
    const float share = earns / (earns + other);
    weighted *= share;
    plain *= share;
  }

  const os::TimePoint clock = os::Now();
  const std::tm now = os::LocalTime(clock);
  const std::string today = gfunc::FormatLayout(clock, "%Y-%m-%d");
  std::string lunar;
  if (auto l = SolarToSimpleLuanr(today); l.ok()) {
    lunar = *l;
  } else {
    // The calculation goes on after a failed conversion: `lunar` stays empty and lunar birthdays
    // simply do not match.
    logger::Error("%s%+v", "转换今天日期[" + today + "]为农历日期出错!", l.status().message());
  }
  const std::string bth = vip.BthFlag.empty() ? "0" : vip.BthFlag;

  // Cuts toward zero, 12.7 to 12 and -12.7 to -12. It happens before the bonuses, so 13 points
  // times 1.5 still give 19.5.
  if (set("pos_vip_acc_int", "0") == "1") {
    weighted = std::trunc(weighted);
    plain = std::trunc(plain);
  }

  // The bonuses do not add up: each later one that applies replaces the earlier, in the order
  // birthday, birthday month, day of the month, weekday.
  float bonus = 0;
  if (auto b = bonusOf(set("pos_vip_birthday"), false); b && !vip.Birthday.empty()) {
    // Compares the month and day of dates written like 2024-05-08, on the lunar or the solar
    // calendar according to the member's flag.
    const bool birthday =
        (bth == "1" && !lunar.empty() && chars(vip.Birthday, 6, 5) == chars(lunar, 6, 5)) ||
        (bth == "0" && chars(vip.Birthday, 6, 5) == chars(today, 6, 5));
    bonus = birthday ? b->m * plain : 0;
  }
  if (auto b = bonusOf(set("pos_vip_birthday_num"), false); b && !vip.Birthday.empty()) {
    const bool month =
        (bth == "1" && !lunar.empty() && chars(vip.Birthday, 6, 2) == chars(lunar, 6, 2)) ||
        (bth == "0" && chars(vip.Birthday, 6, 2) == chars(today, 6, 2));
    if (month) bonus = b->m * plain;
  }
  // The added commas make only whole entries match, so 01 is not found inside 101. The day has two
  // digits, so the list must say 05 rather than 5.
  if (auto b = bonusOf(set("pos_vip_multiple"), true);
      b && ("," + b->list + ",").find("," + chars(today, 9, 2) + ",") != std::string::npos)
    bonus = b->m * plain;
  // tm_wday counts Sunday as 0; the setting's list runs from 1 for Monday to 7 for Sunday.
  const int weekday = now.tm_wday == 0 ? 7 : now.tm_wday;
  if (auto b = bonusOf(set("pos_vip_week"), true);
      b && ("," + b->list + ",").find("," + std::to_string(weekday) + ",") != std::string::npos)
    bonus = b->m * plain;

  // The bonus is measured against `plain`, not `weighted`, and replaces the weighted points when
  // it lies further from zero. With plain 100, weighted 150 and a double bonus, the points are
  // 200; without a bonus they stay 150. Returns mirror this with negative figures.
  float points = (plain < 0 && bonus < plain) || (plain > 0 && bonus > plain) ? bonus : weighted;
  if (params->GiftSheetsActive) {
    const std::string branch = gfunc::Substring(gvar::CurBranchNo.Get(), 0, 4);
    const auto [byAmount, byQty] =
        GetGiftScores(itemNos, branch, vip.CardType, bill.CurSaleWay, billAmount, billQty);
    for (float gift : {byAmount, byQty})
      if (gift > 0) points += gift;
  }
  // A value of "1|500" limits the points to 500, gifts included. Negative points are not limited.
  if (params->OneHighestScore.size() > 2 && params->OneHighestScore[0] == '1') {
    const float cap = gfunc::ToFloat32(params->OneHighestScore.substr(2));
    if (cap > 0 && points > cap) points = cap;
  }
  // Comes last on purpose of order: the back office's figure replaces the local one and is not
  // subject to the cap.
  if (bill.CurSaleWay == "B" && !sourceBill.empty()) {
    // In mode 1 the answer replaces the local points outright. In any other mode it does so only
    // when the whole source bill is returned; a partial return keeps the local points. A failed
    // request ends in a failure, not in the local figure.
    if (params->RebyRateMode == "1") {
      std::vector<double> amounts;
      for (const auto& row : pay.PayList) amounts.push_back(row.PayAmount);
      auto back = VipaccRebyRate(sourceBill, vip.CardId, amounts);
      if (!back.ok()) {
        const std::string why = "积分计算,按单退货:调用WS接口按原单金额比例计算本单应退积分出错!";
        logger::Error("%s%+v", why, back.status().message());
        return failed(why);
      }
      points = *back;
    } else {
      Json lines = Json::array();
      for (const auto& line : bill.SaleList)
        lines.push_back({{"item_no", line.ItemNo}, {"sale_qnty", line.SaleQnty}});
      auto back = VipaccRebyOrder(sourceBill, vip.CardId, lines.dump());
      if (!back.ok()) {
        const std::string why = "积分计算,按单退货:调用WS接口判断是否整单退出错!";
        logger::Error("%s%+v", why, back.status().message());
        return failed(why);
      }
      if (back->second) points = back->first;
    }
  }
  logger::Info("计算销售单[%s]积分结束", flowNo);
  return {points, rule, ""};
}

// Passes on the points and the failure reason only; the rule name is dropped.
std::pair<float, std::string> VipBaseImpl::GetVipCurConsumeAccPos(const model::SaleData& bill,
                                                                  const model::PayData& pay) {
  BillPoints p = vip::GetVipCurConsumeAccPos(bill, pay);
  return {p.Points, p.Failure};
}

}  // namespace zavropos::vip
