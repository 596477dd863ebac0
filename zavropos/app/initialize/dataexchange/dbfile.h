// A database file downloaded from the back office, opened as outside input: read-only, without
// trusting its schema (no function of the file's schema runs, SQLite's defensive mode on), and
// refused whole when it holds anything but tables and their indexes, so no view or trigger of the
// file can run. Only its tables are read, each by name.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

class DownloadedDb {
 public:
  // Opens the file. Errors: SQLite's (missing, not a database, corrupt), or
  // "数据文件含有视图或触发器" / "数据文件含有虚拟表" naming the object.
  static Result<std::unique_ptr<DownloadedDb>> Open(const std::string& path);

  // Every row of the record type's table in the file, with all its columns, in the file's order.
  // Columns are matched to the stored fields by name; a missing column or a NULL leaves the field
  // at zero. A table that the file does not hold is SQLite's error ("no such table: ...").
  template <model::Described R>
  Result<std::vector<R>> Read();

  // Whether the file holds a table of that name.
  bool HasTable(std::string_view table) const;

  // Rows of a query on the file's own tables, for the breakpoint rows; the first column only,
  // as text.
  SQLite::Database& Sqlite() { return *db_; }

 private:
  explicit DownloadedDb(std::unique_ptr<SQLite::Database> db, std::vector<std::string> tables)
      : db_(std::move(db)), tables_(std::move(tables)) {}
  Status checkTable(std::string_view table) const;

  std::unique_ptr<SQLite::Database> db_;
  std::vector<std::string> tables_;  // the file's tables, as the schema names them
};

// Reads every row of the record type's table from the file at `path` (opened and closed for the
// call).
template <model::Described R>
Result<std::vector<R>> getDataFromDbFile(const std::string& path) {
  auto file = DownloadedDb::Open(path);
  if (!file.ok()) return file.status();
  return (*file)->template Read<R>();
}

// ---- templates ---------------------------------------------------------------------------------

template <model::Described R>
Result<std::vector<R>> DownloadedDb::Read() {
  const std::string table(model::Describe<R>::table);
  if (Status st = checkTable(table); !st.ok()) return st;
  std::vector<R> out;
  Status st = db::detail::Guard([&]() -> Status {
    SQLite::Statement stmt(*db_, "SELECT * FROM " + model::QuoteName(table));
    std::vector<int> map;
    bool mapped = false;
    while (stmt.executeStep()) {
      if (!mapped) {
        map = db::detail::mapColumns<R>(stmt);
        mapped = true;
      }
      R row{};
      db::detail::readRecord(stmt, map, row);
      out.push_back(std::move(row));
    }
    return Status();
  });
  if (!st.ok()) return st;
  return out;
}

}  // namespace zavropos::dataexchange
