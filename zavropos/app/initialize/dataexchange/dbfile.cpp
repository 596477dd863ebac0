// Opening a downloaded database file as untrusted input.
#include "zavropos/app/initialize/dataexchange/dbfile.h"

#include <sqlite3.h>

#include "zavropos/app/common/model/sql_text.h"

namespace zavropos::dataexchange {

Result<std::unique_ptr<DownloadedDb>> DownloadedDb::Open(const std::string& path) {
  std::unique_ptr<SQLite::Database> db;
  std::vector<std::string> tables;
  Status st = db::detail::Guard([&]() -> Status {
    db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READONLY);
    sqlite3* h = db->getHandle();
    // Before the schema is read: nothing the file declares may run code or change the file.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    db->exec("PRAGMA trusted_schema=OFF");
    db->exec("PRAGMA query_only=ON");
    SQLite::Statement q(*db, "SELECT type, name, coalesce(sql, '') FROM sqlite_master");
    while (q.executeStep()) {
      std::string type = q.getColumn(0).getString();
      std::string name = q.getColumn(1).getString();
      std::string sql = q.getColumn(2).getString();
      if (type == "view" || type == "trigger") {
        return Status::Error("数据文件含有视图或触发器: " + name);
      }
      if (type == "table") {
        std::string head = sql.substr(0, 20);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head.rfind("CREATE VIRTUAL", 0) == 0)
          return Status::Error("数据文件含有虚拟表: " + name);
        tables.push_back(name);
      }
    }
    return Status();
  });
  if (!st.ok()) return st;
  return std::unique_ptr<DownloadedDb>(new DownloadedDb(std::move(db), std::move(tables)));
}

bool DownloadedDb::HasTable(std::string_view table) const { return checkTable(table).ok(); }

Status DownloadedDb::checkTable(std::string_view table) const {
  for (const auto& t : tables_) {
    if (model::EqualFoldAscii(t, table)) return Status();
  }
  return Status::Error("no such table: " + std::string(table));
}

}  // namespace zavropos::dataexchange
