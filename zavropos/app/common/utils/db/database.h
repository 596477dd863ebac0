// Database: a small pool of SQLite connections to one file (WAL, busy_timeout 5 s, synchronous
// FULL where asked), and Conn, one pooled connection with the mapper's operations: raw SQL with
// bound parameters, select into records, insert (an auto-increment key left at 0 is assigned by
// SQLite and read back), batch insert, upsert on the record's keys, and transactions (nested ones
// are savepoints). Prepared statements are cached per connection. SQLite's errors come back as
// Status with the driver's message; nothing throws across this interface.
//
//   auto db = Database::Open(path);                       // Result<std::shared_ptr<Database>>
//   auto rows = (*db)->Select<TBdItemBarcode>(
//       "select * from t_bd_item_barcode where item_barcode = ?", {code});
//   Status st = (*db)->Transaction([&](Conn& tx) {
//     if (auto s = tx.InsertBatch(std::span(lines)); !s.ok()) return s;
//     return tx.InsertBatch(std::span(pays));
//   });
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/utils/db/record_sql.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::db {

struct Options {
  bool fullSync = false;   // synchronous=FULL (sale.db); NORMAL otherwise, which WAL keeps safe
  int maxConnections = 4;  // connections the pool opens at most; further callers wait
};

namespace detail {

// Looks texts up by string_view without building a std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One open connection with its statement cache; used by one thread at a time.
struct Connection {
  explicit Connection(const std::string& path);
  SQLite::Statement& Prepare(std::string_view sql);

  SQLite::Database sqlite;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>, TextHash, std::equal_to<>>
      cache;
  int depth = 0;  // 0 outside a transaction, 1 in it, more inside savepoints
  int savepoints = 0;
};

// Runs fn, turning SQLite's (and the standard library's) exceptions into a failed Status; running
// out of memory goes on up.
template <class F>
Status Guard(F&& fn) {
  try {
    return fn();
  } catch (const SQLite::Exception& e) {
    return Status::Error(e.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return Status::Error(e.what());
  }
}

}  // namespace detail

// One pooled connection, lent for the length of a call or a transaction. Not thread-safe.
class Conn {
 public:
  explicit Conn(detail::Connection& c) : c_(&c) {}

  // Executes one statement; returns the number of rows it changed.
  Result<int64_t> Exec(std::string_view sql, const Args& args = {});

  // Runs a query; every row as a map from column name to value, in the order returned.
  Result<std::vector<Row>> Query(std::string_view sql, const Args& args = {});

  // The first column of the first row; NULL (std::monostate) when the query returns no row.
  Result<Value> QueryValue(std::string_view sql, const Args& args = {});

  // Runs a query and fills one R per row: each result column goes to the field whose column
  // has its name (exactly, else regardless of case); other columns are ignored, fields without a
  // result column stay zero. NULL gives zero.
  template <model::Described R>
  Result<std::vector<R>> Select(std::string_view sql, const Args& args = {});

  // Inserts the stored fields of `row`. An AutoInc key at 0 is left to SQLite and the number it
  // assigns is written back into `row`.
  template <model::Described R>
  Status Insert(R& row);

  // Inserts all rows through cached multi-row statements within SQLite's bound-value limit, in
  // one transaction (a savepoint when one is already open): all rows or none. AutoInc keys at 0
  // are assigned and read back, row by row.
  template <model::Described R>
  Status InsertBatch(std::span<R> rows);

  // As InsertBatch, but a row whose key already exists is skipped and keeps what it stores.
  template <model::Described R>
  Status InsertMissing(std::span<const R> rows);

  // "INSERT ... ON CONFLICT (keys) DO UPDATE SET" every other stored field of R: a record type
  // that declares fewer columns leaves the others alone. An error for a record without keys.
  template <model::Described R>
  Status Upsert(const R& row);

  // Upserts all rows in one transaction (or savepoint): all rows or none.
  template <model::Described R>
  Status UpsertBatch(std::span<const R> rows);

  // Runs fn inside a transaction (BEGIN IMMEDIATE), or inside a savepoint when one is already
  // open. Commits when fn succeeds, rolls back when it fails; a failed commit is a failure (and
  // rolled back). An exception from fn rolls back and goes on up.
  Status Transaction(const std::function<Status(Conn&)>& fn);

  bool InTransaction() const { return c_->depth > 0; }

  // The connection itself, for tests and benchmarks.
  SQLite::Database& Sqlite() { return c_->sqlite; }

 private:
  template <model::Described R, class Row>
  Status writeBatch(std::span<Row> rows, bool upsert, bool skipExisting);

  detail::Connection* c_;
};

// A pool of connections to one SQLite file, shared by every task. Thread-safe. A transaction
// holds one connection; inside it use its Conn, never the Database (a second connection would
// wait for the first one's write lock).
class Database {
 public:
  // Opens (creating when missing, with mode 0600) the file and its first connection, sets WAL.
  static Result<std::shared_ptr<Database>> Open(const std::string& path, Options options = {});

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Path() const { return path_; }

  // Runs fn(Conn&) on a connection of the pool (waiting for one when all are lent). fn returns a
  // Status or a Result<T>; a connection that cannot be opened gives that error instead.
  template <class F>
  auto With(F&& fn) -> decltype(fn(std::declval<Conn&>()));

  Result<int64_t> Exec(std::string_view sql, const Args& args = {}) {
    return With([&](Conn& c) { return c.Exec(sql, args); });
  }
  Result<std::vector<Row>> Query(std::string_view sql, const Args& args = {}) {
    return With([&](Conn& c) { return c.Query(sql, args); });
  }
  Result<Value> QueryValue(std::string_view sql, const Args& args = {}) {
    return With([&](Conn& c) { return c.QueryValue(sql, args); });
  }
  template <model::Described R>
  Result<std::vector<R>> Select(std::string_view sql, const Args& args = {}) {
    return With([&](Conn& c) { return c.template Select<R>(sql, args); });
  }
  template <model::Described R>
  Status Insert(R& row) {
    return With([&](Conn& c) { return c.Insert(row); });
  }
  template <model::Described R>
  Status InsertBatch(std::span<R> rows) {
    return With([&](Conn& c) { return c.InsertBatch(rows); });
  }
  template <model::Described R>
  Status InsertMissing(std::span<const R> rows) {
    return With([&](Conn& c) { return c.InsertMissing(rows); });
  }
  template <model::Described R>
  Status Upsert(const R& row) {
    return With([&](Conn& c) { return c.Upsert(row); });
  }
  template <model::Described R>
  Status UpsertBatch(std::span<const R> rows) {
    return With([&](Conn& c) { return c.UpsertBatch(rows); });
  }
  Status Transaction(const std::function<Status(Conn&)>& fn) {
    return With([&](Conn& c) { return c.Transaction(fn); });
  }

 private:
  Database(std::string path, Options options);

  // A connection lent from the pool; it goes back (or, inside a transaction, is closed) when the
  // lease ends.
  struct Lease {
    Lease(Database* o, std::unique_ptr<detail::Connection> c) : owner(o), conn(std::move(c)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Database* owner;
    std::unique_ptr<detail::Connection> conn;
  };
  Result<Lease> acquire();
  std::unique_ptr<detail::Connection> open();

  std::string path_;
  Options options_;
  std::mutex mu_;
  std::condition_variable idleCv_;
  std::vector<std::unique_ptr<detail::Connection>> idle_;
  int open_ = 0;
};

// The long-lived handles of item.db and sale.db, opened once at start-up (AppInit) and shared by
// every task for the rest of the run; null until set. Thread-safe.
std::shared_ptr<Database> ItemDb();
std::shared_ptr<Database> SaleDb();
void SetItemDb(std::shared_ptr<Database> db);
void SetSaleDb(std::shared_ptr<Database> db);

// ---- templates ---------------------------------------------------------------------------------

namespace detail {
void bindArgs(SQLite::Statement& st, const Args& args);
int variableLimit(SQLite::Database& db);
}  // namespace detail

template <class F>
auto Database::With(F&& fn) -> decltype(fn(std::declval<Conn&>())) {
  auto lease = acquire();
  if (!lease.ok()) return lease.status();
  Conn c(*lease->conn);
  return fn(c);
}

template <model::Described R>
Result<std::vector<R>> Conn::Select(std::string_view sql, const Args& args) {
  std::vector<R> out;
  Status st = detail::Guard([&]() -> Status {
    auto& stmt = c_->Prepare(sql);
    detail::bindArgs(stmt, args);
    std::vector<int> map;
    bool mapped = false;
    while (stmt.executeStep()) {
      if (!mapped) {
        map = detail::mapColumns<R>(stmt);
        mapped = true;
      }
      R row{};
      detail::readRecord(stmt, map, row);
      out.push_back(std::move(row));
    }
    stmt.tryReset();
    return Status();
  });
  if (!st.ok()) return st;
  return out;
}

template <model::Described R>
Status Conn::Insert(R& row) {
  return detail::Guard([&]() -> Status {
    const auto& info = detail::RecordSql<R>::Get();
    bool omitAuto = info.autoIncIndex >= 0 && detail::autoIncUnset(row);
    static const std::string withAuto = info.Insert(1, false);
    static const std::string withoutAuto = info.Insert(1, true);
    auto& stmt = c_->Prepare(omitAuto ? withoutAuto : withAuto);
    int index = 1;
    detail::bindRecord(stmt, row, index, omitAuto);
    stmt.exec();
    stmt.tryReset();
    if (omitAuto) detail::setAutoInc(row, c_->sqlite.getLastInsertRowid());
    return Status();
  });
}

template <model::Described R, class Row>
Status Conn::writeBatch(std::span<Row> rows, bool upsert, bool skipExisting) {
  const auto& info = detail::RecordSql<R>::Get();
  if (upsert && info.keys.empty()) {
    return Status::Error(std::string("no key to upsert on in ") + info.table);
  }
  if (rows.empty()) return Status();
  return Transaction([&](Conn&) -> Status {
    return detail::Guard([&]() -> Status {
      std::string tail = upsert ? info.OnConflict(skipExisting) : std::string();
      // Rows whose AutoInc key SQLite is to assign go one by one, so each number is read back.
      size_t perRow = info.WrittenCount(false);
      size_t limit = static_cast<size_t>(detail::variableLimit(c_->sqlite));
      size_t chunk =
          std::max<size_t>(1, std::min<size_t>(128, limit / std::max<size_t>(1, perRow)));
      std::string full = info.Insert(chunk, false, tail);
      size_t i = 0;
      while (i < rows.size()) {
        if (info.autoIncIndex >= 0 && detail::autoIncUnset(rows[i])) {
          static const std::string one = info.Insert(1, true);
          auto& stmt = c_->Prepare(one);
          int index = 1;
          detail::bindRecord(stmt, rows[i], index, true);
          stmt.exec();
          stmt.tryReset();
          if constexpr (!std::is_const_v<Row>) {
            detail::setAutoInc(rows[i], c_->sqlite.getLastInsertRowid());
          }
          ++i;
          continue;
        }
        size_t n = 0;
        while (i + n < rows.size() && n < chunk &&
               !(info.autoIncIndex >= 0 && detail::autoIncUnset(rows[i + n]))) {
          ++n;
        }
        auto& stmt = c_->Prepare(n == chunk ? full : info.Insert(n, false, tail));
        int index = 1;
        for (size_t k = 0; k < n; ++k) detail::bindRecord(stmt, rows[i + k], index, false);
        stmt.exec();
        stmt.tryReset();
        i += n;
      }
      return Status();
    });
  });
}

template <model::Described R>
Status Conn::InsertBatch(std::span<R> rows) {
  return writeBatch<R, R>(rows, false, false);
}

template <model::Described R>
Status Conn::InsertMissing(std::span<const R> rows) {
  return writeBatch<R, const R>(rows, true, true);
}

template <model::Described R>
Status Conn::Upsert(const R& row) {
  return detail::Guard([&]() -> Status {
    const auto& info = detail::RecordSql<R>::Get();
    if (info.keys.empty()) return Status::Error("no key to upsert on in " + info.table);
    if (info.autoIncIndex >= 0 && detail::autoIncUnset(row)) {
      R copy = row;  // a new row: SQLite assigns its number
      return Insert(copy);
    }
    static const std::string sql = info.Insert(1, false, info.OnConflict(false));
    auto& stmt = c_->Prepare(sql);
    int index = 1;
    detail::bindRecord(stmt, row, index, false);
    stmt.exec();
    stmt.tryReset();
    return Status();
  });
}

template <model::Described R>
Status Conn::UpsertBatch(std::span<const R> rows) {
  return writeBatch<R, const R>(rows, true, false);
}

}  // namespace zavropos::db

// The operations of the records compiled once per record family.
#include "zavropos/app/common/utils/db/record_instances.h"  // IWYU pragma: export
