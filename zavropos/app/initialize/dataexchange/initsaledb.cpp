// Creation and upgrade of sale.db, and the steps both files share.
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/initdb_internal.h"

namespace zavropos::dataexchange {

namespace internal {

// Runs the statements in order in one transaction. The first failure is logged with its table's
// name, ends the loop and becomes the result.
Status runCreation(db::Database& handle, const std::vector<CreateStatement>& statements) {
  return handle.Transaction([&](db::Conn& tx) -> Status {
    for (const auto& s : statements) {
      auto done = tx.Exec(s.sql);
      if (!done.ok()) {
        logger::Error("%s创建表执行错误:%s", s.table, done.status());
        return done.status();
      }
    }
    return Status();
  });
}

Status runUpgrade(db::Database& handle, const std::vector<std::string>& statements) {
  return handle.Transaction([&](db::Conn& tx) -> Status {
    for (const auto& sql : statements) {
      auto done = tx.Exec(sql);
      if (!done.ok()) {
        logger::Error("%s执行错误:%s", sql, done.status());
        return done.status();
      }
    }
    return Status();
  });
}

// Names are compared without regard to ASCII case, as SQLite treats them. A table that does not
// exist yields no rows and so false, which UpdateItemDb relies on to create t_pub_plan_multime. A
// failed query also gives false.
bool hasColumn(db::Database& handle, std::string_view table, std::string_view column) {
  auto rows = handle.Query("SELECT name FROM pragma_table_info(?)", {table});
  if (!rows.ok()) return false;
  for (const auto& row : *rows) {
    auto it = row.find("name");
    if (it != row.end() && model::EqualFoldAscii(db::ValueText(it->second), column)) return true;
  }
  return false;
}

}  // namespace internal

namespace {

// Each column test opens sale.db for itself, as the upgrade of this file always did.
bool saleHasColumn(std::string_view table, std::string_view column) {
  auto opened = db::OpenDB(gvar::SaleDbPath());
  if (!opened.ok()) return false;
  return internal::hasColumn(**opened, table, column);
}

}  // namespace

const std::vector<CreateStatement>& SaleDbCreateStatements() {
  static const std::vector<CreateStatement> list =
      internal::statementsOf(std::type_identity<model::SaleDbTables>{}, {});
  return list;
}

// Returns the problems found as text, or an empty string when there are none. The file is opened
// read-only, so the check cannot create it.
std::string CheckSaleDb() {
  const std::string path = gvar::SaleDbPath();
  struct stat st{};
  // A file that is absent or has no bytes yet holds nothing to check and counts as no problem.
  if (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) return "";
  sqlite3* h = nullptr;
  std::string found;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the message is read from it;
    // the handle is null only if it could not be allocated.
    found = h ? sqlite3_errmsg(h) : "cannot open";
  } else {
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &q, nullptr) != SQLITE_OK) {
      found = sqlite3_errmsg(h);
    } else {
      int rc = SQLITE_ROW;
      // quick_check yields a single row "ok", or a row per problem.
      while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        const std::string line = text ? text : "";
        if (line == "ok") continue;
        // The limit is tested before appending: at 480 bytes the next line is still added whole,
        // and after that no more are.
        if (found.size() < 500) found += (found.empty() ? "" : "; ") + line;
      }
      // A step that fails midway is reported only if no problem was collected before it.
      if (rc != SQLITE_DONE && found.empty()) found = sqlite3_errmsg(h);
    }
    // Must come before the close, which refuses while a statement is open. A null statement is
    // harmless here.
    sqlite3_finalize(q);
  }
  sqlite3_close(h);
  return found;
}

Status CreateSaleDb() {
  auto opened = db::OpenDB(gvar::SaleDbPath());
  if (!opened.ok()) return opened.status();
  Status st = internal::runCreation(**opened, SaleDbCreateStatements());
  if (!st.ok()) return st;
  logger::Trace("sale.db created");
  return Status();
}

// Gathers the steps first, then runs them together. A version 2 file lacking both columns gets
// four: two added columns, the dropped index and the version. From version 3 on only the last two
// remain. The columns are tested as well as the version, since adding one that exists would fail
// the upgrade.
Status UpdateSaleDb(int version) {
  std::vector<std::string> steps;
  if (version <= 2 && !saleHasColumn("t_rm_vip_acclist", "remain_acc")) {
    steps.push_back(model::AddColumnSql<model::TRmVipAcclist>("remain_acc"));
  }
  if (version <= 2 && !saleHasColumn("t_rm_payflow", "voucher_hexid")) {
    steps.push_back(model::AddColumnSql<model::TRmPayflow>("voucher_hexid"));
  }
  // The sale lines' (flow_no, item_no) index, made with the tables, serves every look-up the
  // index of flow_no alone did.
  steps.push_back("DROP INDEX IF EXISTS idx_t_rm_saleflow_flow_no;");
  steps.push_back("PRAGMA user_version=" + std::to_string(kSaleDbVersion) + ";");
  auto opened = db::OpenDB(gvar::SaleDbPath());
  if (!opened.ok()) return opened.status();
  Status st = internal::runUpgrade(**opened, steps);
  if (!st.ok()) return st;
  logger::Trace("sale.db updated");
  return Status();
}

}  // namespace zavropos::dataexchange
