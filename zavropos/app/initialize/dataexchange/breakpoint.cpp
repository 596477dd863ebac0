// Reading and writing the download breakpoints.
#include "zavropos/app/initialize/dataexchange/breakpoint.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange {
namespace {

Status wrap(const char* what, const Status& cause) {
  return Status::Error(std::string(what) + " " + cause.message());
}

// A stored bk_flow as SQLite gives it: an integer, a real, a text of digits, or NULL (0).
int64_t flowOf(const db::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*d));
  if (const auto* s = std::get_if<std::string>(&v)) {
    int64_t n = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
    return ec == std::errc() ? n : 0;
  }
  return 0;
}

std::string textOf(const db::Value& v) {
  return std::holds_alternative<std::monostate>(v) ? std::string() : db::ValueText(v);
}

}  // namespace

Result<FlowBreakPoints> GetBreakPoint(const std::string& branchNo, const std::string& posId) {
  auto itemDb = db::OpenDB(gvar::ItemDbPath());
  if (!itemDb.ok()) return wrap("GetBreakPoint Error1", itemDb.status());
  auto rows = (*itemDb)->Query(
      "select com_table, bk_flow from t_sys_cm_breakpoint where branch_no = ? and pos_id = ?",
      {branchNo, posId});
  if (!rows.ok()) return wrap("GetBreakPoint Error2", rows.status());
  FlowBreakPoints out;
  for (const auto& row : *rows) {
    auto table = row.find("com_table");
    if (table == row.end()) continue;
    auto flow = row.find("bk_flow");
    out[textOf(table->second)] = flow == row.end() ? 0 : flowOf(flow->second);
  }
  return out;
}

Result<TsBreakPoints> GetBreakPoint_New() {
  auto itemDb = db::OpenDB(gvar::ItemDbPath());
  if (!itemDb.ok()) return wrap("GetBreakPoint_New Error1", itemDb.status());
  auto rows = (*itemDb)->Query("select com_table, bk_ts from t_sys_cm_ts");
  if (!rows.ok()) return wrap("GetBreakPoint_New Error2", rows.status());
  TsBreakPoints out;
  for (const auto& row : *rows) {
    auto table = row.find("com_table");
    if (table == row.end()) continue;
    auto ts = row.find("bk_ts");
    out[textOf(table->second)] = ts == row.end() ? "" : textOf(ts->second);
  }
  return out;
}

Result<std::string> GetDataBreakPoint(const std::string& branchNo, const std::string& posId,
                                      const std::string& table) {
  auto itemDb = db::OpenDB(gvar::ItemDbPath());
  if (!itemDb.ok()) return wrap("GetDataBreakPoint Error1", itemDb.status());
  auto value = (*itemDb)->QueryValue(
      "select strftime('%Y%m%d%H%M%S', bk_datetime) from t_sys_cm_breakpoint "
      "where branch_no = ? and pos_id = ? and com_table = ?",
      {branchNo, posId, table});
  if (!value.ok()) return wrap("GetDataBreakPoint Error2", value.status());
  std::string text = textOf(*value);
  if (text.size() == 14) return text;
  return gfunc::FormatLayout(os::Now() - std::chrono::hours(8760), "%Y%m%d%H%M%S");
}

FileBreakPoint getBreakPoint(DownloadedDb& file, const std::string& table) {
  FileBreakPoint out;
  auto rows = file.Read<model::TSysCmBreakpoint>();
  if (!rows.ok()) {
    logger::Error("%s读取断点错误, %s", table, rows.status());
    return out;
  }
  for (const auto& r : *rows) {
    if (!model::EqualFoldAscii(r.ComTable, table)) continue;
    out.found = true;
    out.BranchNo = r.BranchNo;
    out.PosId = r.PosId;
    out.ComTable = r.ComTable;
    out.BkDatetime = r.BkDatatime;
    out.BkFlow = r.BkFlow;
  }
  return out;
}

FileTsBreakPoint getBreakPoint_New(DownloadedDb& file, const std::string& table) {
  FileTsBreakPoint out;
  auto rows = file.Read<model::TSysCmTs>();
  if (!rows.ok()) {
    logger::Error("%s读取断点New错误, %s", table, rows.status());
    return out;
  }
  for (const auto& r : *rows) {
    if (!model::EqualFoldAscii(r.ComTable, table)) continue;
    out.found = true;
    out.ComTable = r.ComTable;
    out.BkTs = r.BkTs;
  }
  return out;
}

Status UpdateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp) {
  if (!bp.found) return Status();
  return conn
      .Exec(
          "insert or replace into t_sys_cm_breakpoint (branch_no, pos_id, com_table, bk_flow) "
          "values (?, ?, ?, ?)",
          {gvar::CurBranchNo.Get(), gvar::CurPosNo.Get(), table, bp.BkFlow})
      .status();
}

Status UpdateDateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp) {
  if (!bp.found) return Status();
  return conn
      .Exec(
          "insert or replace into t_sys_cm_breakpoint "
          "(branch_no, pos_id, com_table, bk_datetime) values (?, ?, ?, ?)",
          {gvar::CurBranchNo.Get(), gvar::CurPosNo.Get(), table, bp.BkDatetime})
      .status();
}

Status updateBreakPoint_New(db::Conn& conn, const std::string& table, const FileTsBreakPoint& bp) {
  if (!bp.found) return Status();
  return conn
      .Exec("insert or replace into t_sys_cm_ts (com_table, bk_ts) values (?, ?)", {table, bp.BkTs})
      .status();
}

}  // namespace zavropos::dataexchange
