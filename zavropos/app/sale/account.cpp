// The settlement role: the period, the preconditions, the statement dispatcher, the settlement
// row written once per period, its history, the print of a statement and the look-ups the
// statements share.
#include "zavropos/app/sale/account.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

using logger::Format;
using std::chrono::seconds;

bool isZero(os::TimePoint t) { return t == os::TimePoint{}; }

// The moment cut to its local clock reading in whole seconds.
os::TimePoint wholeSeconds(os::TimePoint t) {
  std::tm tm = os::LocalTime(t);
  return os::FromLocal(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

os::TimePoint midnightOf(os::TimePoint t) {
  std::tm tm = os::LocalTime(t);
  return os::FromLocal(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

os::TimePoint readStored(const db::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return {};
  return gfunc::paramload::ReadDateTime(db::ValueText(v)).value_or(os::TimePoint{});
}

// The checks of reconciliation that need no dialog: payment (line 1), lines (3), held bills (4).
std::string stateRefusal(bool checkPayment, bool checkLines) {
  bool paying = false, lines = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    paying = gvar::CurSaleData->PosState == "PAY";
    lines = !gvar::CurSaleData->SaleList.empty();
  }
  if (checkPayment && paying) return "当前状态，此功能键无效!";
  if (checkLines && lines) return "只能在正常销售状态下且无商品销售时才能进行交班操作。";
  return "";
}

std::string heldRefusal(const std::string& operId) {
  if (int held = iSaleHungBill->CheckOperIdHungFlow(operId, ""); held > 0)
    return Format("存在%v挂单记录，请先对挂单进行处理后再继续", held);
  return "";
}

constexpr const char* kLastSettlementSql =
    "select max(end_time) from t_rm_pos_account where branch_no = ? and pos_no = ? and "
    "cashier_id = ?";
// Lines whose date is no date belong to no period: counted, they would move the period's start
// back to midnight and bring the settled lines of the day into it again.
#define ZAVRO_PERIOD_SQL                                                                        \
  "select min(oper_date) as dt_min, max(oper_date) as dt_max, count(*) as n from t_rm_payflow " \
  "where branch_no like ? and oper_id = ? and datetime(oper_date) is not null"
constexpr const char* kPeriodSql = ZAVRO_PERIOD_SQL;
// A settlement made before settlements kept their last row: the lines dated after its end.
constexpr const char* kPeriodAfterSql = ZAVRO_PERIOD_SQL " and oper_date > ?";
// Otherwise the lines stored after the last one it took, whatever their dates: a clock set back
// or ahead moves the dates, never the order the rows were stored in.
constexpr const char* kPeriodAfterRowSql = ZAVRO_PERIOD_SQL " and com_no > ?";
#define ZAVRO_TOTAL_SQL                                                                          \
  "select coalesce(sum(case sell_way when 'A' then pay_amount when 'B' then -pay_amount when "   \
  "'D' then -pay_amount else 0 end * coin_rate), 0) from t_rm_payflow where oper_id = ? and "    \
  "branch_no like ? and coalesce(pay_way, '') not in ('DJF', 'GZH') and "
constexpr const char* kTotalSql = ZAVRO_TOTAL_SQL "oper_date > ? and oper_date <= ?";
// The operator's last pay line: every line up to it is settled once the settlement is written
// (those dated before an older settlement's end by that one, as such settlements took them).
constexpr const char* kLastRowSql =
    "select coalesce(max(com_no), 0) from t_rm_payflow where branch_no like ? and oper_id = ?";
constexpr const char* kTotalOfRowsSql =
    ZAVRO_TOTAL_SQL "com_no > ? and com_no <= ? and datetime(oper_date) is not null";
// The last pay line (com_no of t_rm_payflow) each settlement took, by the settlement's flow_id.
// Kept beside the settlement rows, whose form the uploads send, made by the first settlement
// that needs it.
constexpr const char* kSettledRowsTableSql =
    "create table if not exists t_rm_pos_account_pays (flow_id integer primary key, pay_com_no "
    "integer not null)";
constexpr const char* kHasSettledRowsSql =
    "select count(*) from sqlite_master where type = 'table' and name = 't_rm_pos_account_pays'";
constexpr const char* kLastSettledRowSql =
    "select m.pay_com_no from t_rm_pos_account a left join t_rm_pos_account_pays m on m.flow_id "
    "= a.flow_id where a.branch_no = ? and a.pos_no = ? and a.cashier_id = ? order by a.flow_id "
    "desc limit 1";
constexpr const char* kHistorySql =
    "select flow_id, cashier_id, oper_date as account_time, start_time, end_time from "
    "t_rm_pos_account where branch_no = ? and pos_no = ? and cashier_id = ? order by flow_id desc "
    "limit 10";

// One settlement at a time, so two calls at once cannot both find the period unsettled.
std::mutex settleMu;

}  // namespace

AccountIdentity CurrentAccountIdentity() {
  AccountIdentity who;
  who.branchNo = gvar::CurBranchNo.Get();
  who.storeNo = SharedFuncs ? SharedFuncs->StockBranchNo() : "";
  who.posNo = gvar::CurPosNo.Get();
  who.branchPkId = gvar::CurBranchId.load();  // set only by the platform's login
  if (auto oper = gvar::CurOperator.Get()) {
    who.operId = oper->OperId;
    who.operPkId = oper->PkId;
  }
  if (who.operId.empty()) who.operId = gvar::CurOperId.Get();
  return who;
}

os::TimePoint GetLastAccountTime(db::Conn& c, const AccountIdentity& who) {
  auto v = c.QueryValue(kLastSettlementSql, {who.branchNo, who.posNo, who.operId});
  if (!v.ok()) {
    logger::Error("收银对账查询上一笔对账记录时间出错!%+v", WithStack(v.status()));
    return {};
  }
  return readStored(*v);
}

int64_t LastSettledRow(db::Conn& c, const AccountIdentity& who) {
  auto has = c.QueryValue(kHasSettledRowsSql);
  if (!has.ok()) {
    logger::Error("收银对账查询上一笔对账记录时间出错!%+v", WithStack(has.status()));
    return -1;
  }
  if (db::ValueText(*has) == "0") return -1;
  auto v = c.QueryValue(kLastSettledRowSql, {who.branchNo, who.posNo, who.operId});
  if (!v.ok()) {
    logger::Error("收银对账查询上一笔对账记录时间出错!%+v", WithStack(v.status()));
    return -1;
  }
  return std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : -1;
}

AccountPeriod GetQueryPeriod(db::Conn& c, const AccountIdentity& who) {
  const os::TimePoint now = gfunc::GetDefDateTime();
  AccountPeriod p{midnightOf(now), now, false};
  const os::TimePoint last = GetLastAccountTime(c, who);
  p.settledRow = isZero(last) ? -1 : LastSettledRow(c, who);
  db::Args args{who.branchNo + "%", who.operId};
  const char* sql = kPeriodSql;
  if (p.settledRow >= 0) {
    args.push_back(p.settledRow);
    sql = kPeriodAfterRowSql;
  } else if (!isZero(last)) {
    args.push_back(gfunc::DateTimeText(last));
    sql = kPeriodAfterSql;
  }
  auto rows = c.Query(sql, args);
  if (!rows.ok()) {
    logger::Error("%s%+v", "查询对账期间的收银时间始末时间出错1!", WithStack(rows.status()));
  } else {
    for (const auto& row : *rows) {
      auto n = row.find("n");
      if (n == row.end()) {
        logger::Error("%s%+v", "查询对账期间的收银时间始末时间出错2!",
                      WithStack(Status::Error("no count")));
        continue;
      }
      if (db::ValueText(n->second) != "0") {
        p.from = readStored(row.at("dt_min"));
        p.to = readStored(row.at("dt_max"));
        p.hasData = true;
      } else if (!isZero(last)) {
        p.from = last;
      }
    }
  }
  if (isZero(p.from)) {
    p.from = midnightOf(now);
    p.hasData = false;
  }
  if (isZero(p.to)) {
    p.to = now;
    p.hasData = false;
  }
  p.from = wholeSeconds(p.from - seconds(1));
  p.to = wholeSeconds(p.to + seconds(1));
  return p;
}

AccountPeriod PutQueryPeriod(db::Conn& c, const AccountIdentity& who) {
  AccountPeriod p = GetQueryPeriod(c, who);
  p.to += seconds(2);
  return p;
}

namespace {

// The period on a pooled connection of sale.db; the defaults when it is not open.
AccountPeriod currentPeriod(const AccountIdentity& who) {
  auto h = SaleDbHandle();
  Result<AccountPeriod> p =
      h.ok()
          ? (*h)->With([&](db::Conn& c) -> Result<AccountPeriod> { return PutQueryPeriod(c, who); })
          : Result<AccountPeriod>(h.status());
  if (p.ok()) return *p;
  logger::Error("%s%+v", "查询对账期间的收银时间始末时间出错1!", WithStack(p.status()));
  const os::TimePoint now = gfunc::GetDefDateTime();
  return {wholeSeconds(midnightOf(now) - seconds(1)), wholeSeconds(now + seconds(3)), false};
}

// "系统时间早于上次对账时间(截止:…)," when the clock reads earlier than the end of the operator's
// last settlement here (set back since, or ahead at that settlement); else "". A period ends
// three seconds after its last line, so a settlement just made ends up to three seconds ahead.
std::string clockBehindText(os::TimePoint last) {
  if (isZero(last) || gfunc::GetDefDateTime() + seconds(3) >= last) return "";
  return Format("系统时间早于上次对账时间(截止:%s),", gfunc::DateTimeText(last));
}

std::string clockBehind(const AccountIdentity& who) {
  auto h = SaleDbHandle();
  if (!h.ok()) return "";
  auto last = (*h)->With(
      [&](db::Conn& c) -> Result<os::TimePoint> { return GetLastAccountTime(c, who); });
  return last.ok() ? clockBehindText(*last) : "";
}

int printWidth() {
  return gfunc::paramload::ReadInt32(gfunc::CurPrintParams.Load()->xp_prt_len).value_or(0);
}

}  // namespace

std::vector<std::string> GetAccountHistoryList(const AccountIdentity& who) {
  const int width = printWidth();
  std::vector<model::PosAccount> rows;
  if (auto h = SaleDbHandle(); h.ok()) {
    // The till's own branch: the settlement writes the branch number.
    auto r = (*h)->Select<model::PosAccount>(kHistorySql, {who.branchNo, who.posNo, who.operId});
    if (r.ok()) {
      rows = std::move(*r);
    } else {
      logger::Error("%s%+v", "查询历史收银对帐记录出错!", WithStack(r.status()));
    }
  }
  if (rows.empty()) return {"收银员(" + who.operId + ")无历史收银对帐记录. "};
  std::vector<std::string> lines{gfunc::PrintStrAlign("   历史收银对帐记录   ", width, "Center")};
  const std::string cashier = "  收 银 员： [" + who.operId + "] " + GetCashierName(who.operId);
  for (size_t i = 0; i < rows.size(); ++i) {
    lines.push_back("  行    号： " + std::to_string(i + 1));
    lines.push_back(cashier);
    lines.push_back("  对账日期： " + rows[i].AccountTime);
    lines.push_back("  首笔交易： " + rows[i].StartTime);
    lines.push_back("  末笔交易： " + rows[i].EndTime);
  }
  return lines;
}

std::string GetBranchName(const std::string& branchNo) {
  return com::DbLookups().BranchName(branchNo);
}

namespace {
std::string itemDbText(std::string_view sql, const std::string& key, const char* errorLog) {
  auto h = ItemDbHandle();
  Result<db::Value> v = h.ok() ? (*h)->QueryValue(sql, {key}) : Result<db::Value>(h.status());
  if (!v.ok()) {
    logger::Error(errorLog, WithStack(v.status()));
    return "";
  }
  return db::ValueText(*v);
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

std::string GetItemName(const std::string& itemNo) {
  return itemDbText("select item_name from t_bd_item_info where item_no = ?", trimmed(itemNo),
                    "查询商品名称出错!%+v");
}

std::string GetClsName(const std::string& itemNo) {
  return itemDbText(
      "select c.item_clsname from t_bd_item_info i join t_bd_item_cls c on c.item_clsno = "
      "substr(i.item_clsno, 1, 2) where i.item_no = ? limit 1",
      trimmed(itemNo), "查询商品类别名称出错!%+v");
}

std::vector<model::TBdPaymentInfo> GetPaymentInfo() {
  auto h = ItemDbHandle();
  if (!h.ok()) return {};
  auto r = (*h)->Select<model::TBdPaymentInfo>(
      "select pay_way, pay_flag, pay_name, rate from t_bd_payment_info where pay_flag in "
      "('0', '1', '6', '8')");
  if (!r.ok()) {
    logger::Error("%s%+v", "查询付款方式出错!", WithStack(r.status()));
    return {};
  }
  return std::move(*r);
}

std::vector<std::string> AccountQueryTexts() {
  // The look-up of the last settled line reads a table the first settlement makes: its plan
  // (the settlements' index, then the table's key) needs no index of its own.
  std::vector<std::string> all = {kLastSettlementSql, kPeriodSql,      kPeriodAfterSql,
                                  kPeriodAfterRowSql, kTotalSql,       kTotalOfRowsSql,
                                  kLastRowSql,        kHistorySql};
  for (auto& t : StatementQueryTexts()) all.push_back(std::move(t));
  return all;
}

bool SaleAccountImpl::CheckAccount() {
  const std::string operId = CurrentAccountIdentity().operId;
  if (std::string r = stateRefusal(true, false); !r.empty()) {
    Pages->ShowMessage(r);
    return false;
  }
  GrantResult grant = SharedFuncs->PosCheckGrant(operId, 7);
  if (!grant.granted) {
    Pages->ShowMessage(grant.msg);
    return false;
  }
  std::string r = stateRefusal(false, true);
  if (r.empty()) r = heldRefusal(operId);
  if (!r.empty()) {
    Pages->ShowMessage(r);
    return false;
  }
  // The settlement still takes every line not yet settled; the cashier learns why its dates
  // look wrong.
  if (std::string behind = clockBehind(CurrentAccountIdentity()); !behind.empty())
    Pages->ShowMessage(behind + "请核对系统时间!");
  return true;
}

model::QueryPeriodRet SaleAccountImpl::SetQueryPeriod() {
  AccountPeriod p = currentPeriod(CurrentAccountIdentity());
  return model::QueryPeriodRet{p.from, p.to, p.hasData, gfunc::GetPosType()};
}

ResultData SaleAccountImpl::AccountQuery(const model::AccountQueryReq& req) {
  if (req.ChkAccountQuery)
    return ResultData{200, "success", model::ToJson(model::AccountQueryRet{})};
  const AccountIdentity who = CurrentAccountIdentity();
  const AccountPeriod p = currentPeriod(who);
  model::AccountQueryRet ret;
  Status err = AccountReportFromServer(p.from, p.to, ret);
  ret.BranchNo = GetBranchName(who.branchNo);
  ret.StoreNo = GetBranchName(who.storeNo);
  ret.PosId = who.posNo;
  ret.CashierNo = "[" + who.operId + "] " + GetCashierName(who.operId);
  ret.AccTime = gfunc::DateTimeText(gfunc::GetDefDateTime());
  if (req.Qtype == "1") {
    err = ItemAccountStatement(p.from, p.to, ret);
  } else if (req.Qtype == "2") {
    err = ClsAccountStatement(p.from, p.to, ret);
  } else if (req.Qtype == "3") {
    err = AccountPayWayServer(p.from, p.to, ret);
  } else if (req.Qtype == "4") {
    ret.PrintList = GetAccountHistoryList(who);
  } else if (req.Qtype != "0") {
    logger::Error("%s%+v", "未选择要查询的数据模式(收银对账/商品对账/类别对账/付款方式对账)!",
                  WithStack(err));
  }
  return gfunc::ApiFormat(ret, err.ok() ? "" : err.message());
}

ResultData SaleAccountImpl::DoubleClickHistory(const model::HistoryReq& req) {
  model::AccountQueryRet ret;
  Status err = AccountPayWayServer(wholeSeconds(req.DtFrom), wholeSeconds(req.DtTo), ret);
  return gfunc::ApiFormat(ret, err.ok() ? "" : err.message());
}

ResultData SaleAccountImpl::InsertAccountRecord() {
  std::lock_guard settling(settleMu);
  const AccountIdentity who = CurrentAccountIdentity();
  // The page calls this directly: the checks that need no dialog are made again.
  std::string refusal = stateRefusal(true, true);
  if (refusal.empty()) refusal = heldRefusal(who.operId);
  if (!refusal.empty()) return ResultData{400, refusal, nullptr};

  auto h = SaleDbHandle();
  if (!h.ok()) {
    logger::Error("保存交班记录出错!%+v", WithStack(h.status()));
    return ResultData{400, "保存交班记录出错!", nullptr};
  }
  std::optional<ResultData> answer;
  Status st = (*h)->Transaction([&](db::Conn& tx) -> Status {
    const AccountPeriod p = PutQueryPeriod(tx, who);
    const os::TimePoint last = GetLastAccountTime(tx, who);
    const os::TimePoint now = gfunc::GetDefDateTime();
    if (!p.hasData) {
      std::string msg = "没有收银数据需要对账!";
      if (std::string behind = clockBehindText(last); !behind.empty()) {
        msg = behind + "此后无收银数据！请核对系统时间!";
      } else if (!isZero(last)) {
        msg = Format("自上次对账(截止:%s)后无收银数据！", gfunc::DateTimeText(last));
      }
      answer = ResultData{400, msg, nullptr};
      return Status();
    }
    const std::string storePattern = gfunc::Substring(who.storeNo, 0, 4) + "%";
    auto top = tx.QueryValue(kLastRowSql, {who.branchNo + "%", who.operId});
    if (!top.ok()) return top.status();
    const int64_t lastRow = std::holds_alternative<int64_t>(*top) ? std::get<int64_t>(*top) : 0;
    // The lines the period holds, by the order they were stored in; after a settlement made
    // before settlements kept their last line, the dates after its end, as it always took them.
    const bool byRows = p.settledRow >= 0 || isZero(last);
    auto total = byRows ? tx.QueryValue(kTotalOfRowsSql, {who.operId, storePattern,
                                                          std::max<int64_t>(p.settledRow, 0),
                                                          lastRow})
                        : tx.QueryValue(kTotalSql, {who.operId, storePattern,
                                                    gfunc::DateTimeText(p.from),
                                                    gfunc::DateTimeText(p.to)});
    if (!total.ok()) {
      logger::Error("%s%+v", "查询对账总金额出错!", WithStack(total.status()));
      answer = ResultData{400, "查询对账总金额出错!", nullptr};
      return Status();
    }
    model::TRmPosAccount row;
    row.BranchNo = who.branchNo;
    row.PosNo = who.posNo;
    row.CashierId = who.operId;
    row.OperDate = gfunc::DateTimeText(now);
    row.StartTime = gfunc::DateTimeText(p.from);
    // A line dated ahead of the clock never makes the settlement end after now: a clock put
    // right would read as set back from it.
    row.EndTime = gfunc::DateTimeText(std::min(p.to, wholeSeconds(now + seconds(3))));
    const double sum = std::holds_alternative<double>(*total)    ? std::get<double>(*total)
                       : std::holds_alternative<int64_t>(*total) ? double(std::get<int64_t>(*total))
                                                                 : 0.0;
    row.SaleAmt = static_cast<decltype(row.SaleAmt)>(sum);
    row.HandAmt = 0;
    row.ComFlag = "0";
    row.ShiftNo = "";
    row.Platform = "";
    row.BranchPkId = who.branchPkId;
    row.OperPkId = who.operPkId;
    if (Status st = tx.Insert(row); !st.ok()) return st;
    if (auto made = tx.Exec(kSettledRowsTableSql); !made.ok()) return made.status();
    return tx
        .Exec("insert into t_rm_pos_account_pays (flow_id, pay_com_no) values "
              "(last_insert_rowid(), ?)",
              {lastRow})
        .status();
  });
  if (!st.ok()) {
    logger::Error("保存交班记录出错!%+v", WithStack(st));
    return ResultData{400, "保存交班记录出错!", nullptr};
  }
  if (answer) return *answer;
  return ResultData{200, "success", true};
}

ResultData SaleAccountImpl::PrintAccount(const model::PrintAccountReq& req) {
  model::PrintAccountReq lines = req;
  com::PrintCommonReQ job;
  job.PrintAccountReq = &lines;
  com::PrintCommon("3", job);
  return ResultData{200, "success", true};
}

}  // namespace zavropos::sale
