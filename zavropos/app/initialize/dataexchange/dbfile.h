// A database file downloaded from the back office, opened as outside input: read-only, without
// trusting its schema (no function of the file's schema runs, SQLite's defensive mode on), and
// refused whole when it holds anything but tables and their indexes, so no view or trigger of the
// file can run. Only its tables are read, each by name.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

// The kind of value a stored field holds, as far as a downloaded value must convert to it.
enum class ValueKind { Text, Integer, Flag, Real, Time };

// A written column of a record type with the kind of its field; `required` when its declaration
// is NOT NULL without a default, so a new row cannot leave it out.
struct StoredColumn {
  std::string column;
  ValueKind kind = ValueKind::Text;
  bool required = false;
};

// Whether a column declaration says NOT NULL and gives no default.
bool RequiredColumn(std::string_view decl);

// The written columns (stored, not ReadOnly) of a record type in declaration order, with their
// kinds; the same list as the mapper's.
template <model::Described R>
const std::vector<StoredColumn>& StoredColumns();

// How a table of the file fits its record type, found before anything is written.
struct TableFit {
  std::string table;
  std::vector<StoredColumn> columns;  // the record's written columns that the file's table has
  // Required columns the file lacks: a new row gets the field's zero value there, a stored row
  // keeps its own.
  std::vector<StoredColumn> filled;
  std::vector<std::string> keys;  // the conflict target: the import's keys or the record's
  int64_t rows = 0;
  // Every column of the record is in the file and every value already has the form the merge
  // would store (no NULL, no number in a text column, no text in a number column): the rows may
  // be copied as they are.
  bool exact = false;
};

class DownloadedDb {
 public:
  // Opens the file. Errors: SQLite's (missing, not a database, corrupt), or
  // "数据文件含有视图或触发器" / "数据文件含有虚拟表" naming the object.
  static Result<std::unique_ptr<DownloadedDb>> Open(const std::string& path);

  // Checks the record type's table of the file: when it has rows, it must hold every column of
  // `keys` (empty: the record's primary key), else "<table>表缺少键列<column>"; every value of a
  // column the record stores must convert to its field's kind (NULL and an empty text count as
  // zero), else
  // "<table>表<column>列的值无法转换". Columns the record lacks are ignored; columns the file lacks
  // are left out of `columns`, so a merge leaves them alone. A table that the file does not hold
  // is "no such table: ...".
  template <model::Described R>
  Result<TableFit> Fit(std::span<const std::string> keys = {});

  // Every row of the record type's table in the file, in the file's order, once Fit has accepted
  // the table (its refusals are this call's). Columns are matched to the stored fields by name; a
  // column the file lacks or a NULL leaves the field at zero. With `fit`, the table's fit is kept
  // there, for a merge of only the columns the file has.
  template <model::Described R>
  Result<std::vector<R>> Read(std::span<const std::string> keys = {}, TableFit* fit = nullptr);

  // The path the file was opened from.
  const std::string& Path() const { return path_; }

  // Whether the file holds a table of that name.
  bool HasTable(std::string_view table) const;

  // Rows of a query on the file's own tables, for the breakpoint rows; the first column only,
  // as text.
  SQLite::Database& Sqlite() { return *db_; }

 private:
  explicit DownloadedDb(std::unique_ptr<SQLite::Database> db, std::vector<std::string> tables,
                        std::string path)
      : db_(std::move(db)), tables_(std::move(tables)), path_(std::move(path)) {}
  Status checkTable(std::string_view table) const;
  Status fit(const std::vector<StoredColumn>& stored, std::vector<std::string> keys, TableFit& out);

  std::unique_ptr<SQLite::Database> db_;
  std::vector<std::string> tables_;  // the file's tables, as the schema names them
  std::string path_;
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
const std::vector<StoredColumn>& StoredColumns() {
  static const std::vector<StoredColumn> columns = [] {
    std::vector<StoredColumn> out;
    R dummy{};
    model::VisitFlat<R>(dummy, [&](auto tag, const auto& v) {
      using Tag = decltype(tag);
      using V = std::remove_cvref_t<decltype(v)>;
      if constexpr (Tag::stored) {
        ValueKind kind = ValueKind::Text;
        if constexpr (std::is_same_v<V, bool>) {
          kind = ValueKind::Flag;
        } else if constexpr (std::is_integral_v<V>) {
          kind = ValueKind::Integer;
        } else if constexpr (std::is_floating_point_v<V>) {
          kind = ValueKind::Real;
        } else if constexpr (std::is_same_v<V, model::TimePoint>) {
          kind = ValueKind::Time;
        }
        out.push_back({std::string(Tag::column), kind, RequiredColumn(Tag::decl)});
      }
    });
    return out;
  }();
  return columns;
}

template <model::Described R>
Result<TableFit> DownloadedDb::Fit(std::span<const std::string> keys) {
  TableFit out;
  out.table = std::string(model::Describe<R>::table);
  std::vector<std::string> target(keys.begin(), keys.end());
  if (target.empty()) target = db::detail::RecordSql<R>::Get().keys;
  if (Status st = fit(StoredColumns<R>(), std::move(target), out); !st.ok()) return st;
  return out;
}

template <model::Described R>
Result<std::vector<R>> DownloadedDb::Read(std::span<const std::string> keys, TableFit* fitOut) {
  auto checked = Fit<R>(keys);
  if (!checked.ok()) return checked.status();
  const std::string& table = checked->table;
  if (fitOut != nullptr) *fitOut = *checked;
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
