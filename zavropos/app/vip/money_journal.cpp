// The money journal's table in sale.db and its reads and writes.
#include "zavropos/app/vip/money_journal.h"

#include <unistd.h>

#include <chrono>

#include "platform/os/clock.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"

namespace zavropos::vip {

namespace {

// Keeps movements of members' money as rows of one SQLite table, found again by their unique order
// number. Reads and writes get the database through journalDb, which makes sure the table exists;
// writes run in a transaction and return a Status, while reads pass through select and fromRow and
// come back empty on failure. OpenMove has to come first for an order number, because the later
// updates fail when they match no row. FindPayRow stands apart: it looks for a payment row in the
// bills held in memory, then in the pending records, then with the caller's own query.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS t_vip_money_journal (id integer primary key autoincrement, "
    "kind text not null, order_no text not null unique, main_order_no text, flow_no text, "
    "card_no text, fen integer not null default 0, rebate_fen integer not null default 0, "
    "reverses text, state text not null, run text, memo text, "
    "created text default (datetime('now','localtime')), "
    "updated text default (datetime('now','localtime')))";

// A missing column, a NULL and a value of another type read as the empty string, so a caller
// cannot tell NULL from "".
std::string text(const db::Row& r, const char* k) {
  auto it = r.find(k);
  if (it == r.end()) return "";
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return "";
}
// Accepts a column stored as a real too and cuts it toward zero: 12.9 gives 12, -12.9 gives -12.
// Anything else reads as 0.
int64_t whole(const db::Row& r, const char* k) {
  auto it = r.find(k);
  if (it == r.end()) return 0;
  if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
  if (auto* d = std::get_if<double>(&it->second)) return static_cast<int64_t>(*d);
  return 0;
}
MoneyMove fromRow(const db::Row& r) {
  MoneyMove m;
  m.Id = whole(r, "id");
  m.Kind = text(r, "kind");
  m.OrderNo = text(r, "order_no");
  m.MainOrderNo = text(r, "main_order_no");
  m.FlowNo = text(r, "flow_no");
  m.CardNo = text(r, "card_no");
  m.Fen = whole(r, "fen");
  m.RebateFen = whole(r, "rebate_fen");
  m.Reverses = text(r, "reverses");
  m.State = text(r, "state");
  m.Run = text(r, "run");
  m.Memo = text(r, "memo");
  return m;
}

// Null covers both a sale.db that is not open and a table that could not be created; only the
// second is logged here.
std::shared_ptr<db::Database> journalDb() {
  auto sale = db::SaleDb();
  if (!sale) return nullptr;
  if (auto st = sale->Exec(kCreate); !st.ok()) {
    logger::Error("会员资金流水表创建失败:%+v", st.status().message());
    return nullptr;
  }
  return sale;
}

// A failed read is logged and returns an empty list, the same as no match, so an empty result does
// not prove that the row is absent.
std::vector<MoneyMove> select(const std::string& sql, const db::Args& args) {
  std::vector<MoneyMove> out;
  auto sale = journalDb();
  if (!sale) return out;
  auto rows = sale->Query(sql, args);
  if (!rows.ok()) {
    logger::Error("会员资金流水读取失败:%+v", rows.status().message());
    return out;
  }
  for (const auto& r : *rows) out.push_back(fromRow(r));
  return out;
}

}  // namespace

// The static is filled once, at the first call, so the name stays the same for the life of the
// process. The milliseconds keep two runs apart when the system hands out the same process id
// again.
const std::string& CurrentRun() {
  static const std::string run =
      std::to_string(::getpid()) + "-" +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
  return run;
}

Status OpenMove(MoneyMove& m) {
  auto sale = journalDb();
  if (!sale) return Status::Error("sale.db未打开");
  // A run set by the caller is kept. The name is filled into the caller's object before the
  // insert, so it stays there even when the insert fails.
  if (m.Run.empty()) m.Run = CurrentRun();
  return sale->Transaction([&](db::Conn& tx) -> Status {
    auto have = tx.QueryValue("select 1 from t_vip_money_journal where order_no = ?", {m.OrderNo});
    if (!have.ok()) return have.status();
    // monostate means the query gave no row. Checking first lets a taken number come back as the
    // plain text "exists" instead of a constraint error from the insert.
    if (!std::holds_alternative<std::monostate>(*have)) return Status::Error("exists");
    auto done = tx.Exec(
        "insert into t_vip_money_journal (kind, order_no, main_order_no, flow_no, card_no, fen, "
        "rebate_fen, reverses, state, run, memo) values (?,?,?,?,?,?,?,?,?,?,?)",
        {m.Kind, m.OrderNo, m.MainOrderNo, m.FlowNo, m.CardNo, m.Fen, m.RebateFen, m.Reverses,
         m.State, m.Run, m.Memo});
    if (!done.ok()) return done.status();
    // Has to run on the same connection as the insert, since SQLite keeps the last row id per
    // connection. If it cannot be read, Id keeps its old value and the call still succeeds.
    auto id = tx.QueryValue("select last_insert_rowid()");
    if (id.ok())
      if (auto* i = std::get_if<int64_t>(&*id)) m.Id = *i;
    return Status();
  });
}

Status SetMoveState(const std::string& orderNo, const std::string& state,
                    std::optional<int64_t> rebateFen) {
  auto sale = journalDb();
  if (!sale) return Status::Error("sale.db未打开");
  return sale->Transaction([&](db::Conn& tx) -> Status {
    // Tests whether a share was given, not its value: a given 0 overwrites rebate_fen, while
    // nullopt leaves the stored share alone.
    auto done = rebateFen
                    ? tx.Exec(
                          "update t_vip_money_journal set state = ?, rebate_fen = ?, updated = "
                          "datetime('now','localtime') where order_no = ?",
                          {state, *rebateFen, orderNo})
                    : tx.Exec(
                          "update t_vip_money_journal set state = ?, updated = "
                          "datetime('now','localtime') where order_no = ?",
                          {state, orderNo});
    if (!done.ok()) return done.status();
    // order_no is unique, so the update touches one row or none; none is reported as an error
    // rather than passing silently.
    if (*done != 1) return Status::Error("no journal row " + orderNo);
    return Status();
  });
}

bool SettleMove(const std::string& orderNo, const std::string& state,
                std::optional<int64_t> rebateFen) {
  Status st = SetMoveState(orderNo, state, rebateFen);
  if (!st.ok()) logger::Error("会员资金流水[%s]更新为%s失败:%+v", orderNo, state, st.message());
  return st.ok();
}

Status SetMoveMainOrder(const std::string& orderNo, const std::string& mainOrderNo) {
  auto sale = journalDb();
  if (!sale) return Status::Error("sale.db未打开");
  return sale->Transaction([&](db::Conn& tx) -> Status {
    auto done = tx.Exec(
        "update t_vip_money_journal set main_order_no = ?, updated = "
        "datetime('now','localtime') where order_no = ?",
        {mainOrderNo, orderNo});
    if (!done.ok()) return done.status();
    if (*done != 1) return Status::Error("no journal row " + orderNo);
    return Status();
  });
}

std::optional<MoneyMove> FindMove(const std::string& orderNo) {
  auto rows = select("select * from t_vip_money_journal where order_no = ?", {orderNo});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::vector<MoneyMove> MovesIn(const std::string& kind, const std::vector<std::string>& states) {
  std::vector<MoneyMove> out;
  for (const auto& m :
       select("select * from t_vip_money_journal where kind = ? order by id", {kind})) {
    // The states are matched here, not in the SQL. The break keeps a row from being added twice
    // when a state is listed twice, and an empty list of states returns nothing.
    for (const auto& s : states)
      if (m.State == s) {
        out.push_back(m);
        break;
      }
  }
  return out;
}

// The states are spelled out in the SQL and must stay in step with kMoveApplied and kMoveFound.
std::vector<MoneyMove> ReversalsOf(const std::string& orderNo) {
  return select(
      "select * from t_vip_money_journal where reverses = ? and state in ('applied', 'found') "
      "order by id",
      {orderNo});
}

std::vector<MoneyMove> OpenReversalsOf(const std::string& orderNo) {
  return select(
      "select * from t_vip_money_journal where reverses = ? and state = 'open' order by id",
      {orderNo});
}

RowAt FindPayRow(const std::function<bool(const model::TRmPayflow&)>& isRow,
                 const std::string& savedQuery, const db::Args& args) {
  auto has = [&](const std::vector<model::TRmPayflow>& rows) {
    for (const auto& r : rows)
      if (isRow(r)) return true;
    return false;
  };
  {
    // The lock covers the three bills in memory only and is released before the pending records
    // and sale.db are read.
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData && has(gvar::PayPayData->PayList)) return RowAt::Open;
    if (gvar::CurPayData && has(gvar::CurPayData->PayList)) return RowAt::Open;
    if (gvar::ParkedPayData && has(gvar::ParkedPayData->PayList)) return RowAt::Open;
  }
  for (const auto& p : pay::ListPending())
    if (has(p.Pay.PayList)) return RowAt::Open;
  auto sale = db::SaleDb();
  if (!sale) return RowAt::Unknown;
  auto v = sale->QueryValue(savedQuery, args);
  // A failed query must not become None, which would say that the payment row exists nowhere.
  if (!v.ok()) return RowAt::Unknown;
  // The first column selected must not be NULL, or a saved row would count as None.
  return std::holds_alternative<std::monostate>(*v) ? RowAt::None : RowAt::Saved;
}

}  // namespace zavropos::vip
