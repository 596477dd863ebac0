// Creation and upgrade of item.db.
#include <string>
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
// items (rowid = the item's rowid) and of the barcodes (rowid = the barcode row's), kept in step
// by triggers. A trigger refreshes a row by deleting it before inserting, so neither an outer
// "or ignore" nor a row left behind can keep old text under a live rowid; a row whose item went
// by "replace" (which fires no delete trigger) only widens the candidates, which the query checks
// against the item itself, and is pruned at the next start.
constexpr const char* kSearchTables[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS t_bd_item_search USING fts5(item_no, item_subno, "
    "item_rem, item_name, tokenize = 'trigram')",
    "CREATE VIRTUAL TABLE IF NOT EXISTS t_bd_item_barcode_search USING fts5(item_barcode, "
    "tokenize = 'trigram')",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_search_insert AFTER INSERT ON t_bd_item_info BEGIN "
    "DELETE FROM t_bd_item_search WHERE rowid = new.rowid; INSERT INTO t_bd_item_search (rowid, "
    "item_no, item_subno, item_rem, item_name) VALUES (new.rowid, new.item_no, new.item_subno, "
    "new.item_rem, new.item_name); END",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_search_update AFTER UPDATE ON t_bd_item_info BEGIN "
    "DELETE FROM t_bd_item_search WHERE rowid = old.rowid; DELETE FROM t_bd_item_search WHERE "
    "rowid = new.rowid; INSERT INTO t_bd_item_search (rowid, item_no, item_subno, item_rem, "
    "item_name) VALUES (new.rowid, new.item_no, new.item_subno, new.item_rem, new.item_name); "
    "END",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_search_delete AFTER DELETE ON t_bd_item_info BEGIN "
    "DELETE FROM t_bd_item_search WHERE rowid = old.rowid; END",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_barcode_search_insert AFTER INSERT ON "
    "t_bd_item_barcode BEGIN DELETE FROM t_bd_item_barcode_search WHERE rowid = new.rowid; "
    "INSERT INTO t_bd_item_barcode_search (rowid, item_barcode) VALUES (new.rowid, "
    "new.item_barcode); END",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_barcode_search_update AFTER UPDATE ON "
    "t_bd_item_barcode BEGIN DELETE FROM t_bd_item_barcode_search WHERE rowid = old.rowid; "
    "DELETE FROM t_bd_item_barcode_search WHERE rowid = new.rowid; INSERT INTO "
    "t_bd_item_barcode_search (rowid, item_barcode) VALUES (new.rowid, new.item_barcode); END",
    "CREATE TRIGGER IF NOT EXISTS t_bd_item_barcode_search_delete AFTER DELETE ON "
    "t_bd_item_barcode BEGIN DELETE FROM t_bd_item_barcode_search WHERE rowid = old.rowid; END",
};

}  // namespace

Status CreateItemSearch(db::Database& handle) {
  return handle.Transaction([&](db::Conn& tx) -> Status {
    auto had = tx.QueryValue(
        "select count(*) from sqlite_master where name in ('t_bd_item_search', "
        "'t_bd_item_barcode_search')");
    if (!had.ok()) return had.status();
    const bool fresh = db::ValueText(*had) != "2";
    std::vector<std::string> steps;
    if (fresh) {
      // A half-made index (one table without the other) is made again whole.
      steps = {"DROP TABLE IF EXISTS t_bd_item_search",
               "DROP TABLE IF EXISTS t_bd_item_barcode_search"};
    }
    steps.insert(steps.end(), std::begin(kSearchTables), std::end(kSearchTables));
    if (fresh) {
      steps.push_back(
          "INSERT INTO t_bd_item_search (rowid, item_no, item_subno, item_rem, item_name) SELECT "
          "rowid, item_no, item_subno, item_rem, item_name FROM t_bd_item_info");
      steps.push_back(
          "INSERT INTO t_bd_item_barcode_search (rowid, item_barcode) SELECT rowid, item_barcode "
          "FROM t_bd_item_barcode");
    } else {
      steps.push_back(
          "DELETE FROM t_bd_item_search WHERE rowid NOT IN (SELECT rowid FROM t_bd_item_info)");
      steps.push_back(
          "DELETE FROM t_bd_item_barcode_search WHERE rowid NOT IN (SELECT rowid FROM "
          "t_bd_item_barcode)");
    }
    for (const auto& sql : steps) {
      if (auto done = tx.Exec(sql); !done.ok()) {
        logger::Error("%s执行错误:%s", sql, done.status());
        return done.status();
      }
    }
    return Status();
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
