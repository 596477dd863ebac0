// Download breakpoints: the point from which the back office sends a table's changed rows. Flow
// ids and date-times per branch, till and table in t_sys_cm_breakpoint, row-version timestamps
// per table in t_sys_cm_ts. The readers run before a download asks for a table; the writers run
// inside an import's transaction, after its rows were merged, and copy the breakpoint that the
// downloaded file carries, always under this till's own branch and till numbers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/initialize/dataexchange/dbfile.h"

namespace zavropos::dataexchange {

// Table name (as stored) to flow id, and to timestamp text.
using FlowBreakPoints = std::map<std::string, int64_t>;
using TsBreakPoints = std::map<std::string, std::string>;

// The flow ids of the branch and till (matched without regard to case); an empty bk_flow is 0.
// Errors "GetBreakPoint Error1 <cause>" (item.db not opened), "GetBreakPoint Error2 <cause>".
Result<FlowBreakPoints> GetBreakPoint(const std::string& branchNo, const std::string& posId);

// Every timestamp of t_sys_cm_ts; an empty bk_ts is "". Errors "GetBreakPoint_New Error1/2 ...".
Result<TsBreakPoints> GetBreakPoint_New();

// The table's date-time breakpoint as 14 digits yyyyMMddHHmmss; without a row, or with an empty
// or unreadable bk_datetime, the local time 365 days (8,760 hours) ago. Errors
// "GetDataBreakPoint Error1/2 ...".
Result<std::string> GetDataBreakPoint(const std::string& branchNo, const std::string& posId,
                                      const std::string& table);

// The breakpoint row a downloaded file carries for a table (the last one when several match).
struct FileBreakPoint {
  bool found = false;
  std::string BranchNo;
  std::string PosId;
  std::string ComTable;
  std::string BkDatetime;
  int64_t BkFlow = 0;
};
struct FileTsBreakPoint {
  bool found = false;
  std::string ComTable;
  std::string BkTs;
};

// Read from the file's t_sys_cm_breakpoint / t_sys_cm_ts. A file that cannot be read logs
// "%s读取断点错误, %s" / "%s读取断点New错误, %s" and gives nothing found.
FileBreakPoint getBreakPoint(DownloadedDb& file, const std::string& table);
FileTsBreakPoint getBreakPoint_New(DownloadedDb& file, const std::string& table);

// Inside the import's transaction: insert or replace (BranchNo, PosId, table, bk_flow) with this
// till's numbers and the file's flow id (its date-time left empty) / the same with bk_datetime
// (its flow left empty) / (table, bk_ts) into t_sys_cm_ts. Nothing found in the file: nothing
// written, the stored breakpoint stays. The statement's error is returned.
Status UpdateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp);
Status UpdateDateBreakPoint(db::Conn& conn, const std::string& table, const FileBreakPoint& bp);
Status updateBreakPoint_New(db::Conn& conn, const std::string& table, const FileTsBreakPoint& bp);

}  // namespace zavropos::dataexchange
