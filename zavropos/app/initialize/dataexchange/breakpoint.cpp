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

std::string textOf(const db::Value& v) {
  return std::holds_alternative<std::monostate>(v) ? std::string() : db::ValueText(v);
}

}  // namespace

Result<FlowBreakPoints> GetBreakPoint(const std::string& branchNo, const std::string& posId) {
  auto itemDb = db::OpenDB(gvar::ItemDbPath());
  if (!itemDb.ok()) return wrap("GetBreakPoint Error1", itemDb.status());
  auto rows = (*itemDb)->Select<model::TSysCmBreakpoint>(
      "select * from t_sys_cm_breakpoint where branch_no = ? and pos_id = ?", {branchNo, posId});
  if (!rows.ok()) return wrap("GetBreakPoint Error2", rows.status());
  FlowBreakPoints out;
  for (const auto& row : *rows) out[row.ComTable] = row.BkFlow;
  return out;
}

Result<TsBreakPoints> GetBreakPoint_New() {
  auto itemDb = db::OpenDB(gvar::ItemDbPath());
  if (!itemDb.ok()) return wrap("GetBreakPoint_New Error1", itemDb.status());
  auto rows = (*itemDb)->Select<model::TSysCmTs>("select * from t_sys_cm_ts");
  if (!rows.ok()) return wrap("GetBreakPoint_New Error2", rows.status());
  TsBreakPoints out;
  for (const auto& row : *rows) out[row.ComTable] = row.BkTs;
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

namespace {

// The till's breakpoint row of the table: this till's numbers, the rest of the row written anew.
model::TSysCmBreakpoint tillRow(const std::string& table) {
  model::TSysCmBreakpoint row;
  row.BranchNo = gvar::CurBranchNo.Get();
  row.PosId = gvar::CurPosNo.Get();
  row.ComTable = table;
  return row;
}

}  // namespace

Status UpdateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp) {
  if (!bp.found) return Status();
  model::TSysCmBreakpoint row = tillRow(table);
  row.BkFlow = bp.BkFlow;
  return conn.Upsert(row);
}

Status UpdateDateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp) {
  if (!bp.found) return Status();
  model::TSysCmBreakpoint row = tillRow(table);
  row.BkDatatime = bp.BkDatetime;
  return conn.Upsert(row);
}

Status updateBreakPoint_New(db::Conn& conn, const std::string& table, const FileTsBreakPoint& bp) {
  if (!bp.found) return Status();
  return conn.Upsert(model::TSysCmTs{table, bp.BkTs});
}

}  // namespace zavropos::dataexchange
