// The points parameters of a member type and the points lines of sale.db.
#include "zavropos/app/vip/points_params.h"

#include <algorithm>
#include <cctype>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::vip {

namespace {

// Gathers the points parameters of a member type from item.db and the system parameters, and
// shares them through one published snapshot. LoadPointsParams replaces that snapshot as a whole,
// either with freshly read values or with blank ones, and CurrentPointsParams hands it out
// read-only. ReadPointsParams only builds and returns a value, so it can serve another member type
// without disturbing the published one. SavePointsLine stands apart: it writes a points line to
// sale.db once.
gvar::Snapshot<PointsParams> published;

std::string trimRight(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}
std::string trim(std::string s) {
  s = trimRight(std::move(s));
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Turns integers and reals into text so that callers can compare values without knowing the column
// type; null becomes "".
std::string textOf(const db::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return gfunc::DoubleText(*d);
  return "";
}

// Whether a sheet of the kind ("vipscoregift" or "vipscorerule") applies to the member type at
// the branch now.
Result<bool> sheetsActive(db::Database& item, const std::string& kind, const std::string& type,
                          const std::string& branch, const std::string& now) {
  // `kind` is pasted into the SQL because table names cannot be bound, so it must be a fixed name
  // and not input. The joins mean that a sheet without detail or branch rows does not count.
  const std::string sql = "select count(1) from t_rm_" + kind + "_master m join t_rm_" + kind +
                          "_detail d on d.sheet_no = m.sheet_no join t_rm_" + kind +
                          "_branch b on b.sheet_no = m.sheet_no where m.approve_flag = '1' and "
                          "m.begin_date < ? and m.end_date > ? and (m.vip_type = 'Y' or "
                          "m.vip_type = ?) and b.branch_no = ?";
  auto v = item.QueryValue(sql, {now, now, type, branch});
  if (!v.ok()) return v.status();
  return textOf(*v) != "" && textOf(*v) != "0";
}

}  // namespace

std::shared_ptr<const PointsParams> CurrentPointsParams() { return published.Load(); }

void LoadPointsParams(const std::string& cardType, bool flag) {
  const auto before = published.Load();
  // Without the flag the type's settings are cleared, but AccPayNoPoints is carried over because
  // it does not belong to the member type.
  if (!flag) {
    PointsParams p;
    p.AccPayNoPoints = before->AccPayNoPoints;
    published.Store(std::move(p));
    return;
  }
  published.Store(ReadPointsParams(cardType, before->AccPayNoPoints));
}

PointsParams ReadPointsParams(const std::string& cardType, bool accPayNoPoints) {
  PointsParams p;
  p.CardType = cardType;
  p.AccPayNoPoints = accPayNoPoints;
  // The system parameter, when present, overrides the value passed in; any text other than 1 turns
  // it off.
  if (auto v = gfunc::FindSysParam("pos_accpay_flag")) p.AccPayNoPoints = trim(*v) == "1";
  auto item = db::ItemDb();
  const std::string branch = gfunc::Substring(gvar::CurBranchNo.Get(), 0, 4);
  const std::string now = gfunc::CurrentTime();
  if (item) {
    auto rows = item->Query(
        "select distinct sys_var_id, sys_var_value from t_rm_vip_reference where vip_type = ?",
        {cardType});
    if (rows.ok()) {
      for (const auto& r : *rows) {
        // Ids are lower-cased because the settings are looked up by lower-case names. Trailing
        // spaces are cut from the values too, since "1 " would not equal "1".
        std::string id = lower(trimRight(textOf(r.at("sys_var_id"))));
        p.VipReferParams[id] = trimRight(textOf(r.at("sys_var_value")));
      }
    }
    // A failed check is logged and leaves the flag at its default; the remaining parameters are
    // still read.
    if (auto g = sheetsActive(*item, "vipscoregift", cardType, branch, now); g.ok()) {
      p.GiftSheetsActive = *g;
    } else {
      logger::Error("%s%+v", "查询有效的积分赠送单出错6!", g.status().message());
    }
    if (auto r = sheetsActive(*item, "vipscorerule", cardType, branch, now); r.ok()) {
      p.RuleSheetsActive = *r;
    } else {
      logger::Error("%s%+v", "查询有效的积分规则单出错6!", r.status().message());
    }
    // A null acc_flag is read as empty text, so it passes the test; a plain `<>` on null would
    // drop the row.
    if (auto ways = item->Query(
            "select pay_way from t_bd_payment_info where ifnull(acc_flag, '') <> '1' and "
            "jf_flag = '1'");
        ways.ok()) {
      for (const auto& r : *ways) p.PointPayWays.push_back(trimRight(textOf(r.at("pay_way"))));
    }
  }
  p.OneHighestScore = trim(gfunc::FindSysParam("one_highest_score").value_or(""));
  std::string mode = trim(gfunc::FindSysParam("vipacc_rebyrate").value_or(""));
  p.RebyRateMode = mode.empty() ? std::string("0") : std::move(mode);
  return p;
}

// The text tells the outcomes apart: {true, ""} is stored, {false, "exists"} is a repeat, {false,
// ""} is a row without a card, and other text is an error.
std::pair<bool, std::string> SavePointsLine(const model::TRmVipAcclist& row) {
  if (row.CardId.empty()) return {false, ""};
  auto sale = db::SaleDb();
  if (!sale) return {false, "sale.db未打开"};
  logger::Info("单号[%s]保存积分流水到sale.db开始", row.FlowNo);
  bool duplicate = false;
  model::TRmVipAcclist copy = row;
  // The check and the insert share one transaction, so they succeed or fail together. Card, flow
  // and both point figures must all match for a line to count as a repeat.
  Status st = sale->Transaction([&](db::Conn& tx) -> Status {
    auto have = tx.QueryValue(
        "select 1 from t_rm_vip_acclist where flow_no = ? and card_id = ? and cur_num = ? and "
        "dec_num = ? limit 1",
        {row.FlowNo, row.CardId, static_cast<double>(row.CurNum), static_cast<double>(row.DecNum)});
    if (!have.ok()) return have.status();
    // An empty value means that no such line was found. A repeat ends with an OK status, so the
    // flag has to carry that outcome out of the transaction.
    if (!std::holds_alternative<std::monostate>(*have)) {
      duplicate = true;
      return Status();
    }
    return tx.Insert(copy);
  });
  if (!st.ok()) {
    logger::Error("单号[%s]保存积分流水到sale.db出错:%+v", row.FlowNo, st.message());
    return {false, st.message()};
  }
  if (duplicate) {
    logger::Info("单号[%s]积分流水已保存,不再重复保存", row.FlowNo);
    return {false, "exists"};
  }
  return {true, ""};
}

}  // namespace zavropos::vip
