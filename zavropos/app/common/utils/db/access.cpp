// The raw-SQL routines: one connection per call, closed on every path.
#include "zavropos/app/common/utils/db/access.h"

#include <exception>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::db {

namespace {

// Runs raw SQL on the item and sale files, mostly through a handle opened for that one call. A
// path whose last part is exactly sale.db gets full synchronisation, whichever routine opens it.
// Errors that come back as a Status go to the caller unchanged; the reading routines also catch
// exceptions, log them and return an empty, false or zero result. Two routines accept a caller's
// handle and open a file only when it is null.
bool isSaleDbFile(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                     : std::string_view(path).substr(slash + 1);
  return name == "sale.db";
}

// A handle that lives for one call: one connection, closed when the call returns.
Result<std::shared_ptr<Database>> openForCall(const std::string& path) {
  Options o;
  o.fullSync = isSaleDbFile(path);
  // One connection is enough, as the handle is not shared; it closes when the last shared pointer
  // to it goes.
  o.maxConnections = 1;
  return Database::Open(path, o);
}

std::string what(std::exception_ptr e) {
  try {
    // An exception_ptr cannot be read directly, so it is thrown again here to reach its message.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

const std::string& PathOfDb(std::string_view dbName) {
  return dbName == "item" ? gvar::ItemDbPath() : gvar::SaleDbPath();
}

Result<std::shared_ptr<Database>> OpenDB(const std::string& path) {
  Options o;
  o.fullSync = isSaleDbFile(path);
  return Database::Open(path, o);
}

Result<std::vector<Row>> GetData(const std::string& path, std::string_view sql, const Args& args) {
  try {
    auto db = openForCall(path);
    if (!db.ok()) return db.status();
    // The rows are complete copies by the time db goes out of scope and the file closes.
    return (*db)->Query(sql, args);
  } catch (...) {
    logger::Error("GetData error %s, file=%s,sql=%s", what(std::current_exception()), path, sql);
    return std::vector<Row>{};
  }
}

Status ExecNonQuey(std::string_view sql, const Args& args) {
  auto db = openForCall(gvar::ItemDbPath());
  if (!db.ok()) return db.status();
  // Exec also yields the number of changed rows, which is dropped here.
  auto changed = (*db)->Exec(sql, args);
  return changed.status();
}

Status ExecNonQueyToDb(std::string_view sql, Database* handle, const Args& args) {
  if (handle == nullptr) return ExecNonQuey(sql, args);
  // Returning the statement's status from the callback is what makes Transaction roll back on an
  // error and commit otherwise.
  return handle->Transaction([&](Conn& tx) { return tx.Exec(sql, args).status(); });
}

Result<bool> IsExistColumn(std::string_view dbName, std::string_view table, std::string_view column,
                           Database* handle) {
  try {
    // Declared outside the if so that the opened database lives until the query is done; handle is
    // only a raw pointer into it.
    std::shared_ptr<Database> own;
    if (handle == nullptr) {
      auto db = openForCall(PathOfDb(dbName));
      if (!db.ok()) return db.status();
      own = *db;
      handle = own.get();
    }
    // The table name is bound, not formatted in: the same rows as "PRAGMA table_info(t)".
    auto rows = handle->Query("SELECT name FROM pragma_table_info(?)", {table});
    if (!rows.ok()) return rows.status();
    for (const auto& row : *rows) {
      auto it = row.find("name");
      if (it != row.end() && ValueText(it->second) == column) return true;
    }
    // A missing table yields no rows rather than an error, so it ends here too.
    return false;
  } catch (...) {
    logger::Error("IsExistColumn error %s", what(std::current_exception()));
    return false;
  }
}

Result<int> GetUserVersion(std::string_view dbName) {
  try {
    auto db = openForCall(PathOfDb(dbName));
    if (!db.ok()) return db.status();
    auto v = (*db)->QueryValue("PRAGMA user_version;");
    if (!v.ok()) return v.status();
    // get_if gives null for a value of another type, which is logged and read as version 0.
    if (const auto* n = std::get_if<int64_t>(&*v)) return static_cast<int>(*n);
    logger::Trace("读取数据库版本出错%+v",
                  WithStack(Status::Error("user_version is not an integer")));
    return 0;
  } catch (...) {
    logger::Error("GetUserVersion error %s", what(std::current_exception()));
    return 0;
  }
}

}  // namespace zavropos::db
