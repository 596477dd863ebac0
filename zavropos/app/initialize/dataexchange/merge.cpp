// The merge's statement texts, the attached downloaded file, and the cloud client's two deletes.
#include "zavropos/app/initialize/dataexchange/merge.h"

#include <cctype>
#include <variant>

#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange {
namespace detail {

Result<std::shared_ptr<db::Database>> OpenItemDbForMerge() {
  return db::OpenDB(gvar::ItemDbPath());
}

std::vector<bool> ColumnMask(const std::vector<std::string>& written,
                             const std::vector<StoredColumn>* columns,
                             const std::vector<StoredColumn>* filled) {
  std::vector<bool> mask(written.size(), columns == nullptr);
  for (const auto* list : {columns, filled}) {
    if (list == nullptr) continue;
    for (size_t i = 0; i < written.size(); ++i) {
      for (const auto& c : *list) {
        if (model::EqualFoldAscii(c.column, written[i])) mask[i] = true;
      }
    }
  }
  return mask;
}

std::string MaskedInsert(const std::string& table, const std::vector<std::string>& written,
                         const std::vector<bool>& mask, size_t rows, std::string_view tail) {
  std::vector<std::string> columns;
  for (size_t i = 0; i < written.size(); ++i) {
    if (mask[i]) columns.push_back(written[i]);
  }
  return db::detail::InsertText(table, columns, rows, tail);
}

}  // namespace detail

namespace {

// A file name as an SQLite URI path: every byte but the unreserved ones and "/" percent-encoded,
// so no "?", "#" or "%" of the name is read as part of the URI.
std::string uriPath(const std::string& path) { return gfunc::PercentEncode(path, "/"); }

// The column of the attached file as the record mapper would read it into its field's kind.
std::string converted(const StoredColumn& c, db::Args& args) {
  const std::string name = "dl_t." + model::QuoteName(c.column);
  switch (c.kind) {
    case ValueKind::Text:
      return "coalesce(CAST(" + name + " AS TEXT), '')";
    case ValueKind::Integer:
      return "CAST(coalesce(" + name + ", 0) AS INTEGER)";
    case ValueKind::Flag:
      return "(CAST(coalesce(" + name + ", 0) AS INTEGER) <> 0)";
    case ValueKind::Real:
      return "CAST(coalesce(" + name + ", 0) AS REAL)";
    case ValueKind::Time:
      args.emplace_back(model::TimeSqlText(model::TimePoint{}));
      return "CASE WHEN " + name + " IS NULL OR " + name + " = '' THEN ? WHEN typeof(" + name +
             ") IN ('integer', 'real') THEN datetime(" + name +
             ", 'unixepoch', 'localtime') ELSE strftime('%Y-%m-%d %H:%M:%S', " + name + ") END";
  }
  return name;
}

// The field's zero value, for a required column the file lacks.
std::string zero(const StoredColumn& c, db::Args& args) {
  switch (c.kind) {
    case ValueKind::Text:
      return "''";
    case ValueKind::Time:
      args.emplace_back(model::TimeSqlText(model::TimePoint{}));
      return "?";
    default:
      return "0";
  }
}

}  // namespace

AttachedFile::AttachedFile(db::Conn& conn, const std::string& path) : conn_(conn) {
  if (auto t = conn_.QueryValue("PRAGMA trusted_schema"); t.ok()) {
    if (const auto* v = std::get_if<int64_t>(&*t)) trusted_ = *v;
  }
  if (auto r = conn_.Exec("PRAGMA trusted_schema=OFF"); !r.ok()) {
    status_ = r.status();
    return;
  }
  auto r =
      conn_.Exec("ATTACH DATABASE ? AS dl", {"file:" + uriPath(path) + "?mode=ro&immutable=1"});
  attached_ = r.ok();
  if (!r.ok()) status_ = r.status();
}

AttachedFile::~AttachedFile() {
  if (attached_) (void)conn_.Exec("DETACH DATABASE dl");
  (void)conn_.Exec(trusted_ ? "PRAGMA trusted_schema=ON" : "PRAGMA trusted_schema=OFF");
}

namespace {

std::vector<std::string> columnsOf(db::Conn& conn, const char* schema, const std::string& table) {
  std::vector<std::string> out;
  auto rows =
      conn.Query(std::string("SELECT name FROM pragma_table_info(?, '") + schema + "')", {table});
  if (!rows.ok()) return out;
  for (const auto& r : *rows) out.push_back(db::ValueText(r.at("name")));
  return out;
}

// Whether the rows may go in as they are, by SQLite's own copy of the table: an empty table of
// main, the file's table with exactly its columns in its order, each one a written column, and
// every value already as the merge would store it.
bool copiesAsIs(db::Conn& conn, const TableFit& fit) {
  if (!fit.exact || !fit.filled.empty()) return false;
  const auto mainColumns = columnsOf(conn, "main", fit.table);
  const auto fileColumns = columnsOf(conn, "dl", fit.table);
  if (mainColumns.size() != fit.columns.size() || fileColumns.size() != mainColumns.size()) {
    return false;
  }
  for (size_t i = 0; i < mainColumns.size(); ++i) {
    if (!model::EqualFoldAscii(mainColumns[i], fileColumns[i])) return false;
  }
  auto any = conn.Query("SELECT 1 FROM main." + model::QuoteName(fit.table) + " LIMIT 1");
  return any.ok() && any->empty();
}

}  // namespace

Status MergeAttached(db::Conn& conn, const TableFit& fit) {
  if (fit.keys.empty()) return Status::Error("no key to merge on in " + fit.table);
  const std::string table = model::QuoteName(fit.table);
  // A key twice in the file fails the copy, which undoes only itself; the upsert below then lets
  // the later row win.
  if (copiesAsIs(conn, fit) &&
      conn.Exec("INSERT INTO main." + table + " SELECT * FROM dl." + table).ok()) {
    return Status();
  }
  db::Args args;
  std::vector<std::string> written;
  std::string list, select;
  for (const auto& c : fit.columns) {
    if (!written.empty()) {
      list += ", ";
      select += ", ";
    }
    written.push_back(c.column);
    list += model::QuoteName(c.column);
    select += converted(c, args);
  }
  for (const auto& c : fit.filled) {
    list += ", " + model::QuoteName(c.column);
    select += ", " + zero(c, args);
  }
  const std::string sql = "INSERT INTO main." + table + " (" + list + ") SELECT " + select +
                          " FROM dl." + table + " AS dl_t WHERE true" +
                          db::detail::OnConflictClause(written, fit.keys, false);
  auto r = conn.Exec(sql, args);
  return r.ok() ? Status() : r.status();
}

void DelItemDbOfPkId(const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  auto itemDb = db::ItemDb();
  if (!itemDb) {
    logger::Error("同步删除商品出错:%s", "item.db未打开");
    return;
  }
  // In slices well inside SQLite's limit on bound values.
  constexpr size_t kSlice = 1000;
  for (size_t from = 0; from < ids.size(); from += kSlice) {
    std::string sql = "DELETE FROM t_bd_item_info WHERE PkId IN (";
    db::Args args;
    for (size_t i = from; i < ids.size() && i < from + kSlice; ++i) {
      sql += i > from ? ", ?" : "?";
      args.emplace_back(ids[i]);
    }
    sql += ")";
    if (auto r = itemDb->Exec(sql, args); !r.ok()) {
      logger::Error("同步删除商品出错:%s", r.status());
      return;
    }
  }
}

void DelPluKey() {
  auto itemDb = db::ItemDb();
  if (!itemDb) {
    logger::Error("删除畅销商品出错:%s", "item.db未打开");
    return;
  }
  if (auto r = itemDb->Exec("DELETE FROM t_sys_plukey WHERE item_type != '1'"); !r.ok()) {
    logger::Error("删除畅销商品出错:%s", r.status());
  }
}

}  // namespace zavropos::dataexchange
