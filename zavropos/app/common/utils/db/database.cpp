// The connection pool, raw statements with bound parameters, and transactions.
#include "zavropos/app/common/utils/db/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "zavropos/app/common/utils/db/commits.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::db {

namespace detail {

namespace {

// Raw statements come in many texts; a cache that only grows would keep every one of them.
constexpr size_t kMaxCachedStatements = 256;

}  // namespace

Connection::Connection(const std::string& path)
    // URI names only for ATTACH of a downloaded file, read-only and immutable.
    : sqlite(path,
             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX | SQLite::OPEN_URI,
             5000) {}

SQLite::Statement& Connection::Prepare(std::string_view sql) {
  auto it = cache.find(sql);
  if (it != cache.end()) {
    it->second->tryReset();
    return *it->second;
  }
  if (cache.size() >= kMaxCachedStatements) cache.clear();
  std::string text(sql);
  auto stmt = std::make_unique<SQLite::Statement>(sqlite, text);
  return *cache.emplace(std::move(text), std::move(stmt)).first->second;
}

void bindArgs(SQLite::Statement& st, const Args& args) {
  st.clearBindings();
  int next = 1;
  for (const auto& a : args) {
    int index;
    if (a.name.empty()) {
      index = next++;
    } else {
      index = 0;
      char first = a.name.front();
      if (first == ':' || first == '@' || first == '$' || first == '?') {
        index = st.getIndex(a.name.c_str());
      } else {
        for (const char* prefix : {"@", ":", "$"}) {
          std::string full = prefix + a.name;
          index = st.getIndex(full.c_str());
          if (index > 0) break;
        }
      }
      if (index <= 0) throw SQLite::Exception("no parameter named " + a.name);
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            st.bind(index);
          } else if constexpr (std::is_same_v<T, Blob>) {
            st.bind(index, v.data(), static_cast<int>(v.size()));
          } else {
            st.bind(index, v);
          }
        },
        a.value);
  }
}

int variableLimit(SQLite::Database& db) {
  return sqlite3_limit(db.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

namespace {

Value columnValue(const SQLite::Column& col) {
  switch (col.getType()) {
    case SQLITE_INTEGER:
      return col.getInt64();
    case SQLITE_FLOAT:
      return col.getDouble();
    case SQLITE_TEXT:
      return std::string(col.getText(), static_cast<size_t>(col.getBytes()));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(col.getBlob());
      return Blob(p, p + col.getBytes());
    }
    default:
      return std::monostate{};
  }
}

}  // namespace

}  // namespace detail

std::string ValueText(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return logger::Format("%v", x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else {
          return std::string(x.begin(), x.end());
        }
      },
      v);
}

Result<int64_t> Conn::Exec(std::string_view sql, const Args& args) {
  int64_t changes = 0;
  Status st = detail::Guard([&]() -> Status {
    auto& stmt = c_->Prepare(sql);
    detail::bindArgs(stmt, args);
    while (stmt.executeStep()) {
    }
    changes = sqlite3_changes64(c_->sqlite.getHandle());
    stmt.tryReset();
    return Status();
  });
  if (!st.ok()) return st;
  return changes;
}

Result<std::vector<Row>> Conn::Query(std::string_view sql, const Args& args) {
  std::vector<Row> rows;
  Status st = detail::Guard([&]() -> Status {
    auto& stmt = c_->Prepare(sql);
    detail::bindArgs(stmt, args);
    int n = stmt.getColumnCount();
    while (stmt.executeStep()) {
      Row row;
      for (int i = 0; i < n; ++i) {
        row[stmt.getColumnName(i)] = detail::columnValue(stmt.getColumn(i));
      }
      rows.push_back(std::move(row));
    }
    stmt.tryReset();
    return Status();
  });
  if (!st.ok()) return st;
  return rows;
}

Result<Value> Conn::QueryValue(std::string_view sql, const Args& args) {
  Value out;
  Status st = detail::Guard([&]() -> Status {
    auto& stmt = c_->Prepare(sql);
    detail::bindArgs(stmt, args);
    if (stmt.executeStep() && stmt.getColumnCount() > 0) {
      out = detail::columnValue(stmt.getColumn(0));
    }
    stmt.tryReset();
    return Status();
  });
  if (!st.ok()) return st;
  return out;
}

Status Conn::Transaction(const std::function<Status(Conn&)>& fn) {
  const bool outer = c_->depth == 0;
  std::string name;
  Status begun = detail::Guard([&]() -> Status {
    if (outer) {
      c_->sqlite.exec("BEGIN IMMEDIATE");
    } else {
      name = "zavro_sp" + std::to_string(++c_->savepoints);
      c_->sqlite.exec("SAVEPOINT " + name);
    }
    return Status();
  });
  if (!begun.ok()) return begun;
  ++c_->depth;

  auto undo = [&] {
    try {
      if (outer) {
        c_->sqlite.exec("ROLLBACK");
      } else {
        c_->sqlite.exec("ROLLBACK TO " + name);
        c_->sqlite.exec("RELEASE " + name);
      }
    } catch (const SQLite::Exception& e) {
      // SQLite may already have rolled back by itself (a full disk, an interrupt).
      logger::Trace("rollback: %s", e.what());
    }
  };

  Status result;
  try {
    result = fn(*this);
  } catch (...) {
    --c_->depth;
    undo();
    throw;
  }
  --c_->depth;
  if (!result.ok()) {
    undo();
    return result;
  }
  Status done = detail::Guard([&]() -> Status {
    c_->sqlite.exec(outer ? std::string("COMMIT") : "RELEASE " + name);
    return Status();
  });
  if (!done.ok()) {
    undo();
    return done;
  }
  return Status();
}

// ---- the pool ----------------------------------------------------------------------------------

namespace {

// The commit counters of the files open in this process, by their absolute path; they live as
// long as the process (never destroyed: a connection may still count a commit during exit).
std::mutex countersMu;
std::map<std::string, std::atomic<uint64_t>*>& counters =
    *new std::map<std::string, std::atomic<uint64_t>*>();

// The counters of absolute paths as given, so that asking again (at every scan) does not build
// and normalise the path again; a relative path depends on the working folder and is resolved
// each time.
std::unordered_map<std::string, std::atomic<uint64_t>*>& byGivenPath =
    *new std::unordered_map<std::string, std::atomic<uint64_t>*>();

std::atomic<uint64_t>* counterOf(const std::string& path) {
  const bool absolute = !path.empty() && path.front() == '/';
  if (absolute) {
    std::lock_guard lock(countersMu);
    auto it = byGivenPath.find(path);
    if (it != byGivenPath.end()) return it->second;
  }
  std::error_code ec;
  std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) key = path;
  std::lock_guard lock(countersMu);
  auto& slot = counters[key];
  if (!slot) slot = new std::atomic<uint64_t>(0);
  if (absolute) byGivenPath.emplace(path, slot);
  return slot;
}

// Before a commit (the only notice a file outside WAL gets) and, in WAL, once more after it,
// when readers see it. The WAL hook replaces SQLite's automatic checkpoint, so it checkpoints
// as that does, passively once the log holds 1000 pages.
int beforeCommit(void* counter) {
  static_cast<std::atomic<uint64_t>*>(counter)->fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int afterWalCommit(void* counter, sqlite3* db, const char* name, int pages) {
  static_cast<std::atomic<uint64_t>*>(counter)->fetch_add(1, std::memory_order_acq_rel);
  if (pages >= 1000) sqlite3_wal_checkpoint(db, name);
  return SQLITE_OK;
}

}  // namespace

uint64_t Commits(const Database& file) {
  return counterOf(file.Path())->load(std::memory_order_acquire);
}

Database::Database(std::string path, Options options) : path_(std::move(path)), options_(options) {}

Database::~Database() = default;

std::unique_ptr<detail::Connection> Database::open() {
  auto c = std::make_unique<detail::Connection>(path_);
  std::atomic<uint64_t>* commits = counterOf(path_);
  sqlite3_commit_hook(c->sqlite.getHandle(), beforeCommit, commits);
  sqlite3_wal_hook(c->sqlite.getHandle(), afterWalCommit, commits);
  c->sqlite.exec(options_.fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  return c;
}

Result<std::shared_ptr<Database>> Database::Open(const std::string& path, Options options) {
  if (options.maxConnections < 1) options.maxConnections = 1;
  // Both files hold the till's data: only its own user may read them. SQLite gives the WAL and
  // shared-memory files the mode of the database file.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return Status::Error("unable to open database file " + path + ": " + std::strerror(errno));
  }
  std::shared_ptr<Database> db(new Database(path, options));
  Status st = detail::Guard([&]() -> Status {
    auto first = db->open();
    SQLite::Statement wal(first->sqlite, "PRAGMA journal_mode=WAL");
    if (wal.executeStep() && wal.getColumn(0).getString() != "wal") {
      // Another connection holding the file can keep the old journal; WAL then comes later.
      logger::Trace("journal_mode of %s stays %s", path, wal.getColumn(0).getString());
    }
    std::lock_guard lock(db->mu_);
    db->idle_.push_back(std::move(first));
    db->open_ = 1;
    return Status();
  });
  if (!st.ok()) return st;
  return db;
}

Database::Lease::~Lease() {
  if (!conn) return;
  if (conn->depth != 0) conn.reset();  // never hand on a connection inside a transaction
  {
    std::lock_guard lock(owner->mu_);
    if (conn) {
      owner->idle_.push_back(std::move(conn));
    } else {
      --owner->open_;
    }
  }
  owner->idleCv_.notify_one();
}

Result<Database::Lease> Database::acquire() {
  {
    std::unique_lock lock(mu_);
    idleCv_.wait(lock, [&] { return !idle_.empty() || open_ < options_.maxConnections; });
    if (!idle_.empty()) {
      Lease lease(this, std::move(idle_.back()));
      idle_.pop_back();
      return lease;
    }
    ++open_;
  }
  std::unique_ptr<detail::Connection> c;
  Status st = detail::Guard([&]() -> Status {
    c = open();
    return Status();
  });
  if (!st.ok()) {
    {
      std::lock_guard lock(mu_);
      --open_;
    }
    idleCv_.notify_one();
    return st;
  }
  return Lease(this, std::move(c));
}

// ---- the long-lived handles --------------------------------------------------------------------

namespace {
std::mutex handlesMu;
std::shared_ptr<Database> itemDb;
std::shared_ptr<Database> saleDb;
}  // namespace

std::shared_ptr<Database> ItemDb() {
  std::lock_guard lock(handlesMu);
  return itemDb;
}
std::shared_ptr<Database> SaleDb() {
  std::lock_guard lock(handlesMu);
  return saleDb;
}
void SetItemDb(std::shared_ptr<Database> db) {
  std::lock_guard lock(handlesMu);
  itemDb = std::move(db);
}
void SetSaleDb(std::shared_ptr<Database> db) {
  std::lock_guard lock(handlesMu);
  saleDb = std::move(db);
}

}  // namespace zavropos::db
