// Creation and upgrade of item.db.
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/initdb_internal.h"

namespace zavropos::dataexchange {

namespace {

// Lookups of the sale screen at every scan; the tables' keys serve the others.
const std::vector<internal::ExtraIndex>& itemIndexes() {
  static const std::vector<internal::ExtraIndex> list = {
      // An extra barcode scanned: "select item_no from t_bd_item_barcode where item_barcode = ?".
      // The key (item_no, item_barcode) leads with the item, so it cannot serve this.
      {"t_bd_item_barcode", "idx_t_bd_item_barcode_item_barcode", "item_barcode"},
      // The combinations an item belongs to: "... from t_bd_item_combsplit where item_no = ?".
      {"t_bd_item_combsplit", "idx_t_bd_item_combsplit_item_no", "item_no"},
      // The plan query at every item entry: the detail rows naming the item's codes, "... from
      // t_pub_plan_detail where rule_para = 'ITEM1' collate nocase and rule_val collate nocase
      // in (...)", and the class, brand and supplier rows by their key's range.
      {"t_pub_plan_detail", "idx_t_pub_plan_detail_rule_para_rule_val",
       "rule_para collate nocase, rule_val collate nocase"},
      // The branch price of a line, "... where branch_no = ? and item_no = ?", is served by the
      // table's key (branch_no, item_no): a second index on it would only slow the merges.
  };
  return list;
}

// The exact-match look-up of a typed code, one query per column the options name:
// "select item_no from t_bd_item_info where <column> = ? limit 1". Made by every start's upgrade
// rather than with the table, since an item.db of an older layout may lack a column.
constexpr const char* kLookupColumns[] = {"item_subno", "item_name", "item_rem", "item_supcust"};

// The goods query's substring index: trigram full-text tables over the searched texts of the
// items (rowid = the item's rowid) and of the barcodes (rowid = the barcode row's). Triggers on
// the two tables only note the rowids they touch in a plain change log: the downloads merge with
// trusted_schema off while the downloaded file is attached, and SQLite then lets no trigger write
// a full-text table. The log is carried into the index after the writers, by RefreshItemSearch.
// A row that "replace" removed (which fires no trigger) may keep its index row under a rowid no
// row holds: it only widens the candidates, which the goods query checks against the rows
// themselves, and the next start drops it.
struct SearchTable {
  std::string source;  // the searched table
  std::string index;   // its full-text table
  std::string log;     // its change log: the rowids written since the index last followed
  std::vector<std::string> columns;
};

const std::vector<SearchTable>& searched() {
  static const std::vector<SearchTable> list = {
      {"t_bd_item_info",
       "t_bd_item_search",
       "t_bd_item_search_log",
       {"item_no", "item_subno", "item_rem", "item_name"}},
      {"t_bd_item_barcode",
       "t_bd_item_barcode_search",
       "t_bd_item_barcode_search_log",
       {"item_barcode"}},
  };
  return list;
}

// The triggers an earlier layout wrote the full-text tables from; the merges fail on them.
constexpr const char* kOldTriggers[] = {
    "t_bd_item_search_insert",         "t_bd_item_search_update",
    "t_bd_item_search_delete",         "t_bd_item_barcode_search_insert",
    "t_bd_item_barcode_search_update", "t_bd_item_barcode_search_delete",
};

// Rows written into the index per transaction while it is first made, so that a download or a
// new item waits a fraction of a second for the write lock, never the whole build.
constexpr int64_t kBuildSlice = 10000;

// A change log of at least 1/kRefillShare of its table refills the index whole (see follow).
constexpr int64_t kRefillShare = 20;

std::string joined(const std::vector<std::string>& columns, const std::string& prefix = "") {
  std::string out;
  for (const auto& c : columns) out += (out.empty() ? "" : ", ") + prefix + c;
  return out;
}

std::vector<std::string> triggerNames(const SearchTable& t) {
  return {t.log + "_insert", t.log + "_update", t.log + "_delete"};
}

std::string createIndexSql(const SearchTable& t, const std::string& name) {
  return "CREATE VIRTUAL TABLE " + name + " USING fts5(" + joined(t.columns) +
         ", tokenize = 'trigram')";
}

// The change log and its triggers. An update notes both rowids, and only when a searched text
// or the rowid changed, byte for byte (so the downloads' upserts of unchanged items log nothing).
std::vector<std::string> logSql(const SearchTable& t) {
  std::string changed;
  for (const auto& c : t.columns)
    changed += "old." + c + " IS NOT new." + c + " COLLATE BINARY OR ";
  changed += "old.rowid IS NOT new.rowid";
  const auto names = triggerNames(t);
  return {
      "CREATE TABLE " + t.log + " (rid INTEGER)",
      "CREATE TRIGGER " + names[0] + " AFTER INSERT ON " + t.source + " BEGIN INSERT INTO " +
          t.log + " (rid) VALUES (new.rowid); END",
      "CREATE TRIGGER " + names[1] + " AFTER UPDATE ON " + t.source + " WHEN " + changed +
          " BEGIN INSERT INTO " + t.log + " (rid) VALUES (old.rowid), (new.rowid); END",
      "CREATE TRIGGER " + names[2] + " AFTER DELETE ON " + t.source + " BEGIN INSERT INTO " +
          t.log + " (rid) VALUES (old.rowid); END",
  };
}

Status run(db::Conn& tx, const std::string& sql, const db::Args& args = {}) {
  if (auto done = tx.Exec(sql, args); !done.ok()) {
    logger::Error("%s执行错误:%s", sql, done.status());
    return done.status();
  }
  return Status();
}

Result<int64_t> count(db::Conn& tx, const std::string& sql, const db::Args& args = {}) {
  auto v = tx.QueryValue(sql, args);
  if (!v.ok()) return v.status();
  return std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

// Whether the index, its logs and their triggers are all there, in this layout.
Result<bool> searchWhole(db::Conn& c) {
  std::vector<std::string> wanted;
  for (const auto& t : searched()) {
    wanted.push_back(t.index);
    wanted.push_back(t.log);
    for (auto& n : triggerNames(t)) wanted.push_back(std::move(n));
  }
  std::string in;
  db::Args args;
  for (const auto& n : wanted) {
    in += in.empty() ? "?" : ", ?";
    args.emplace_back(n);
  }
  auto have = count(c, "select count(*) from sqlite_master where name in (" + in + ")", args);
  if (!have.ok()) return have.status();
  std::string old;
  db::Args oldArgs;
  for (const char* n : kOldTriggers) {
    old += old.empty() ? "?" : ", ?";
    oldArgs.emplace_back(std::string(n));
  }
  auto stale = count(c, "select count(*) from sqlite_master where name in (" + old + ")", oldArgs);
  if (!stale.ok()) return stale.status();
  return *have == static_cast<int64_t>(wanted.size()) && *stale == 0;
}

// Carries one table's change log into its index and empties the log. Taking a row out of a
// full-text table costs some twenty times what writing it in does, so a log of a twentieth of the
// table or more (a download that replaced much of it) fills the index again whole instead.
Status follow(db::Conn& tx, const SearchTable& t) {
  auto logged = count(tx, "select count(*) from " + t.log);
  if (!logged.ok()) return logged.status();
  if (*logged == 0) return Status();
  auto rows = count(tx, "select count(*) from " + t.source);
  if (!rows.ok()) return rows.status();
  const std::string fill = "INSERT INTO " + t.index + " (rowid, " + joined(t.columns) +
                           ") SELECT rowid, " + joined(t.columns) + " FROM " + t.source;
  std::vector<std::string> steps;
  if (*logged * kRefillShare >= *rows) {
    steps = {"DROP TABLE " + t.index, createIndexSql(t, t.index), fill};
  } else {
    // Row by row: the full-text table finds a row by its rowid only through "rowid = ?" (an IN
    // list reads every row of it).
    auto touched = tx.Query("SELECT DISTINCT rid FROM " + t.log + " WHERE rid IS NOT NULL");
    if (!touched.ok()) return touched.status();
    const std::string remove = "DELETE FROM " + t.index + " WHERE rowid = ?";
    for (const auto& row : *touched)
      if (Status st = run(tx, remove, {row.at("rid")}); !st.ok()) return st;
    steps = {fill + " WHERE rowid IN (SELECT rid FROM " + t.log + ")"};
  }
  steps.push_back("DELETE FROM " + t.log);
  for (const auto& sql : steps)
    if (Status st = run(tx, sql); !st.ok()) return st;
  return Status();
}

// Makes the index afresh: the logs and their triggers first, so that every change from then on
// is noted; the full-text tables filled in slices under names of their own, which the goods
// query does not read (it reads the tables themselves meanwhile); then, in one transaction, the
// tables take their names and follow the log, which puts right every row written while the
// slices were read.
Status buildItemSearch(db::Database& handle) {
  auto building = [](const SearchTable& t) { return t.index + "_building"; };
  Status st = handle.Transaction([&](db::Conn& tx) -> Status {
    // A trigger naming a column its table lacks would fail every write of that table.
    for (const auto& t : searched()) {
      for (const auto& c : t.columns) {
        auto has =
            count(tx, "select count(*) from pragma_table_info(?) where name = ?", {t.source, c});
        if (!has.ok()) return has.status();
        if (*has == 0) return Status::Error(t.source + "表缺少" + c + "列, 不建立检索索引");
      }
    }
    std::vector<std::string> steps;
    for (const char* n : kOldTriggers) steps.push_back(std::string("DROP TRIGGER IF EXISTS ") + n);
    for (const auto& t : searched()) {
      for (const auto& n : triggerNames(t)) steps.push_back("DROP TRIGGER IF EXISTS " + n);
      for (const auto& table : {t.index, building(t), t.log})
        steps.push_back("DROP TABLE IF EXISTS " + table);
      for (auto& sql : logSql(t)) steps.push_back(std::move(sql));
      steps.push_back(createIndexSql(t, building(t)));
    }
    for (const auto& sql : steps)
      if (Status s = run(tx, sql); !s.ok()) return s;
    return Status();
  });
  if (!st.ok()) return st;
  for (const auto& t : searched()) {
    const std::string next =
        "SELECT rowid FROM " + t.source + " WHERE rowid > ? ORDER BY rowid LIMIT ?";
    int64_t after = std::numeric_limits<int64_t>::min();
    for (bool more = true; more;) {
      st = handle.Transaction([&](db::Conn& tx) -> Status {
        auto last = tx.QueryValue("SELECT max(rowid) FROM (" + next + ")", {after, kBuildSlice});
        if (!last.ok()) return last.status();
        more = std::holds_alternative<int64_t>(*last);
        if (!more) return Status();
        const int64_t upTo = std::get<int64_t>(*last);
        Status s = run(tx,
                       "INSERT INTO " + building(t) + " (rowid, " + joined(t.columns) +
                           ") SELECT rowid, " + joined(t.columns) + " FROM " + t.source +
                           " WHERE rowid > ? AND rowid <= ?",
                       {after, upTo});
        after = upTo;
        return s;
      });
      if (!st.ok()) {
        logger::Error("%s建立检索索引错误:%s", t.source, st);
        return st;
      }
    }
  }
  return handle.Transaction([&](db::Conn& tx) -> Status {
    for (const auto& t : searched()) {
      if (Status s = run(tx, "ALTER TABLE " + building(t) + " RENAME TO " + t.index); !s.ok())
        return s;
      if (Status s = follow(tx, t); !s.ok()) return s;
    }
    return Status();
  });
}

// One maker of the index at a time (the start-up may run twice).
std::mutex searchMutex;

}  // namespace

Status CreateItemSearch(db::Database& handle) {
  std::lock_guard lock(searchMutex);
  auto whole = handle.With([](db::Conn& c) { return searchWhole(c); });
  if (!whole.ok()) return whole.status();
  if (!*whole) return buildItemSearch(handle);
  return handle.Transaction([&](db::Conn& tx) -> Status {
    for (const auto& t : searched()) {
      if (Status s = run(tx, "DELETE FROM " + t.index + " WHERE rowid NOT IN (SELECT rowid FROM " +
                                 t.source + ")");
          !s.ok())
        return s;
      if (Status s = follow(tx, t); !s.ok()) return s;
    }
    return Status();
  });
}

Status RefreshItemSearch(db::Database& handle, bool wait) {
  return handle.With([&](db::Conn& c) -> Status {
    auto whole = searchWhole(c);
    if (!whole.ok()) return whole.status();
    if (!*whole) return Status();
    int64_t pending = 0;
    for (const auto& t : searched()) {
      auto n = count(c, "select count(*) from (select 1 from " + t.log + " limit 1)");
      if (!n.ok()) return n.status();
      pending += *n;
    }
    if (pending == 0) return Status();
    int timeout = 0;
    if (!wait) {
      auto was = count(c, "PRAGMA busy_timeout");
      if (!was.ok()) return was.status();
      timeout = static_cast<int>(*was);
      c.Sqlite().setBusyTimeout(0);
    }
    Status st = c.Transaction([&](db::Conn& tx) -> Status {
      for (const auto& t : searched())
        if (Status s = follow(tx, t); !s.ok()) return s;
      return Status();
    });
    if (!wait) c.Sqlite().setBusyTimeout(timeout);
    return st;
  });
}

const std::vector<CreateStatement>& ItemDbCreateStatements() {
  static const std::vector<CreateStatement> list =
      internal::statementsOf(std::type_identity<model::ItemDbTables>{}, itemIndexes());
  return list;
}

Status CreateItemDb(db::Database* handle) {
  std::shared_ptr<db::Database> own;
  if (handle == nullptr) {
    auto opened = db::OpenDB(gvar::ItemDbPath());
    if (!opened.ok()) return opened.status();
    own = *opened;
    handle = own.get();
  }
  Status st = internal::runCreation(*handle, ItemDbCreateStatements());
  if (!st.ok()) return st;
  if (own) logger::Trace("item.db created");
  return Status();
}

Status UpdateItemDb(int version, db::Database* handle) {
  std::shared_ptr<db::Database> own;
  if (handle == nullptr) {
    auto opened = db::OpenDB(gvar::ItemDbPath());
    if (!opened.ok()) return opened.status();
    own = *opened;
    handle = own.get();
  }
  std::vector<std::string> steps;
  if (version <= 1 && !internal::hasColumn(*handle, "t_sys_operator", "oper_wxid")) {
    steps.push_back(model::AddColumnSql<model::TSysOperator>("oper_wxid"));
  }
  if (version <= 2 && !internal::hasColumn(*handle, "t_bd_item_info", "ImagePath")) {
    steps.push_back(model::AddColumnSql<model::TBdItemInfo>("ImagePath"));
  }
  if (version <= 3 && !internal::hasColumn(*handle, "t_pub_plan_multime", "plan_no")) {
    steps.push_back(model::CreateTableSql<model::TPubPlanMulTime>());
  }
  for (const char* column : kLookupColumns) {
    if (!internal::hasColumn(*handle, "t_bd_item_info", column)) continue;
    steps.push_back(std::string("CREATE INDEX IF NOT EXISTS idx_t_bd_item_info_") + column +
                    " ON t_bd_item_info (" + column + ");");
  }
  // The touch panel's class bar, "... where item_clsno = ?", and its class pages by prefix,
  // "... where item_clsno like '01%' ... order by item_no" (the column's nocase collation lets
  // LIKE use the index; with the item number in it a page and its count need no item rows but
  // the page's own).
  if (internal::hasColumn(*handle, "t_bd_item_info", "item_clsno")) {
    steps.push_back(
        "CREATE INDEX IF NOT EXISTS idx_t_bd_item_info_item_clsno ON t_bd_item_info (item_clsno, "
        "item_no);");
  }
  steps.push_back("PRAGMA user_version=" + std::to_string(kItemDbVersion) + ";");
  Status st = internal::runUpgrade(*handle, steps);
  if (!st.ok()) return st;
  if (own) logger::Trace("item.db updated");
  return Status();
}

}  // namespace zavropos::dataexchange
