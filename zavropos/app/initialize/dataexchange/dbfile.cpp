// Opening a downloaded database file as untrusted input.
#include "zavropos/app/initialize/dataexchange/dbfile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <thread>

#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/value_text.h"

namespace zavropos::dataexchange {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text a number column takes: a decimal number with optional sign and exponent between spaces,
// or nothing (zero, as a NULL is).
bool numberText(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  if (s.empty()) return true;
  if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
  if (s.empty() || !(s.front() == '.' || (s.front() >= '0' && s.front() <= '9'))) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string_view textOf(sqlite3_stmt* st, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

bool converts(sqlite3_stmt* st, int i, int type, ValueKind kind) {
  if (type == SQLITE_NULL || kind == ValueKind::Text) return true;
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return true;
  if (type == SQLITE_BLOB) return false;
  const std::string_view text = textOf(st, i);
  if (kind == ValueKind::Time) {
    model::TimePoint t{};
    return text.empty() || model::ParseTime(text, t);
  }
  return numberText(text);
}

// Whether a number or NULL cell is already what the merge would store for its field.
bool asStored(sqlite3_stmt* st, int i, int type, ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return type == SQLITE_INTEGER;
    case ValueKind::Flag:
      return type == SQLITE_INTEGER && (sqlite3_column_int64(st, i) & ~int64_t{1}) == 0;
    case ValueKind::Real:
      return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    default:
      return false;
  }
}

// Whether a text cell is already what the merge would store for its field.
bool textAsStored(sqlite3_stmt* st, int i, ValueKind kind) {
  if (kind == ValueKind::Text) return true;
  if (kind != ValueKind::Time) return false;
  const std::string_view s = textOf(st, i);
  model::TimePoint t{};
  return s.size() == 19 && s[10] == ' ' && model::ParseTime(s, t);
}

// What one pass over the cells found: a refusal ("表<column>列的值无法转换" or SQLite's error),
// and whether every value already had its field's form.
struct CellScan {
  Status status;
  bool exact = true;
};

constexpr int64_t kSliceRows = 20000;

// The page cache of a connection to a downloaded file, which is read once from end to end: the
// default (2 MB a connection) would only hold pages never asked again.
constexpr const char* kReadOnceCache = "PRAGMA cache_size=-256";

CellScan scanCells(sqlite3* h, const std::string& sql, const int64_t* range,
                   const std::vector<StoredColumn>& columns) {
  CellScan out;
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    out.status = Status::Error(std::string(": ") + sqlite3_errmsg(h));
    return out;
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(prepared, sqlite3_finalize);
  sqlite3_stmt* raw = q.get();
  if (range != nullptr) {
    sqlite3_bind_int64(raw, 1, range[0]);
    sqlite3_bind_int64(raw, 2, range[1]);
  }
  const int n = static_cast<int>(columns.size());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      const int type = sqlite3_column_type(raw, i);
      const ValueKind kind = columns[static_cast<size_t>(i)].kind;
      if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        if (out.exact) out.exact = asStored(raw, i, type, kind);
        continue;
      }
      if (!converts(raw, i, type, kind)) {
        out.status =
            Status::Error("表" + columns[static_cast<size_t>(i)].column + "列的值无法转换");
        return out;
      }
      out.exact = out.exact && type == SQLITE_TEXT && textAsStored(raw, i, kind);
    }
  }
  if (rc != SQLITE_DONE) out.status = Status::Error(std::string(": ") + sqlite3_errmsg(h));
  return out;
}

// The same over a rowid slice, on a read-only connection of the calling thread's own that
// trusts nothing of the file's schema.
CellScan scanSlice(const std::string& path, const std::string& sql, const int64_t* range,
                   const std::vector<StoredColumn>& columns) {
  sqlite3* h = nullptr;
  CellScan out;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    out.status = Status::Error(std::string(": ") + (h ? sqlite3_errmsg(h) : "cannot open"));
    sqlite3_close(h);
    return out;
  }
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_exec(h, "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
  sqlite3_exec(h, kReadOnceCache, nullptr, nullptr, nullptr);
  out = scanCells(h, sql, range, columns);
  sqlite3_close(h);
  return out;
}

}  // namespace

Result<std::unique_ptr<DownloadedDb>> DownloadedDb::Open(const std::string& path) {
  std::unique_ptr<SQLite::Database> db;
  std::vector<std::string> tables;
  Status st = db::detail::Guard([&]() -> Status {
    db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    sqlite3* h = db->getHandle();
    // Before the schema is read: nothing the file declares may run code or change the file.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    db->exec("PRAGMA trusted_schema=OFF");
    db->exec("PRAGMA query_only=ON");
    db->exec(kReadOnceCache);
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
  return std::unique_ptr<DownloadedDb>(new DownloadedDb(std::move(db), std::move(tables), path));
}

Status DownloadedDb::fit(const std::vector<StoredColumn>& stored, std::vector<std::string> keys,
                         TableFit& out) {
  if (Status st = checkTable(out.table); !st.ok()) return st;
  return db::detail::Guard([&]() -> Status {
    const std::string quoted = model::QuoteName(out.table);
    std::vector<std::string> fileColumns;
    SQLite::Statement info(*db_, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, out.table);
    while (info.executeStep()) fileColumns.push_back(info.getColumn(0).getString());
    auto has = [&](std::string_view column) {
      for (const auto& c : fileColumns) {
        if (model::EqualFoldAscii(c, column)) return true;
      }
      return false;
    };
    SQLite::Statement count(*db_, "SELECT count(*) FROM " + quoted);
    out.rows = count.executeStep() ? count.getColumn(0).getInt64() : 0;
    out.keys = std::move(keys);
    out.columns.clear();
    out.filled.clear();
    out.exact = false;
    // An empty table merges nothing, whatever columns it was given.
    if (out.rows == 0) return Status();
    for (const auto& k : out.keys) {
      if (!has(k)) return Status::Error(out.table + "表缺少键列" + k);
    }
    for (const auto& c : stored) {
      if (has(c.column)) {
        out.columns.push_back(c);
      } else if (c.required) {
        out.filled.push_back(c);
      }
    }
    // One pass over every cell the merge takes: a value that does not convert refuses the
    // table; whether every value already has its field's form tells the merge it may copy the
    // rows as they are.
    std::string list;
    for (const auto& c : out.columns) {
      list += (list.empty() ? "" : ", ") + model::QuoteName(c.column);
    }
    const std::string sql = "SELECT " + list + " FROM " + quoted;
    // A large table is read in rowid slices by a few threads, each on a read-only connection of
    // its own; a table without rowids (or a small one) in one pass on this connection.
    int64_t low = 0, high = -1;
    if (out.rows >= kSliceRows) {
      sqlite3_stmt* range = nullptr;
      const std::string rangeSql = "SELECT min(rowid), max(rowid) FROM " + quoted;
      if (sqlite3_prepare_v2(db_->getHandle(), rangeSql.c_str(), -1, &range, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(range) == SQLITE_ROW) {
        low = sqlite3_column_int64(range, 0);
        high = sqlite3_column_int64(range, 1);
      }
      sqlite3_finalize(range);
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<CellScan> scans;
    if (high < low || threads == 1) {
      scans.push_back(scanCells(db_->getHandle(), sql, nullptr, out.columns));
    } else {
      const std::string sliced = sql + " WHERE rowid BETWEEN ? AND ?";
      const int64_t step = (high - low) / threads + 1;
      scans.resize(threads);
      std::vector<std::thread> workers;
      for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
          const int64_t from = low + step * t;
          const int64_t range[2] = {from, t + 1 == threads ? high : from + step - 1};
          scans[t] = scanSlice(path_, sliced, range, out.columns);
        });
      }
      for (auto& w : workers) w.join();
    }
    bool exact = out.columns.size() == stored.size();
    for (const auto& scan : scans) {
      if (!scan.status.ok()) return Status::Error(out.table + scan.status.message());
      exact = exact && scan.exact;
    }
    out.exact = exact;
    return Status();
  });
}

bool RequiredColumn(std::string_view decl) {
  std::string text(decl);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string squeezed;
  for (char c : text) {
    if (isSpace(c) && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += isSpace(c) ? ' ' : c;
  }
  return squeezed.find("not null") != std::string::npos &&
         squeezed.find("default") == std::string::npos;
}

bool DownloadedDb::HasTable(std::string_view table) const { return checkTable(table).ok(); }

Status DownloadedDb::checkTable(std::string_view table) const {
  for (const auto& t : tables_) {
    if (model::EqualFoldAscii(t, table)) return Status();
  }
  return Status::Error("no such table: " + std::string(table));
}

}  // namespace zavropos::dataexchange
