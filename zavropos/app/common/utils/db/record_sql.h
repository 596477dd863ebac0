// The mapper's inner half: the statement texts a record type gives (insert, batch insert, upsert
// on its keys), and the binding of its stored fields to a statement and of result columns back to
// its fields. Used by database.h; callers use Conn and Database.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/value_text.h"

namespace zavropos::db::detail {

// Binds one stored value at `index`. Texts are bound without a copy: the record outlives the
// step. A float goes in as its shortest decimal, a time as local "yyyy-MM-dd HH:mm:ss".
void bindValue(SQLite::Statement& st, int index, const std::string& v);
void bindValue(SQLite::Statement& st, int index, bool v);
void bindValue(SQLite::Statement& st, int index, int32_t v);
void bindValue(SQLite::Statement& st, int index, int64_t v);
void bindValue(SQLite::Statement& st, int index, float v);
void bindValue(SQLite::Statement& st, int index, double v);
void bindValue(SQLite::Statement& st, int index, model::TimePoint v);

// Reads column `i` of the current row into `v`; NULL gives the zero value, a text that is no
// date-time gives the zero time, a number in a time column counts seconds since 1970.
void readValue(const SQLite::Statement& st, int i, std::string& v);
void readValue(const SQLite::Statement& st, int i, bool& v);
void readValue(const SQLite::Statement& st, int i, int32_t& v);
void readValue(const SQLite::Statement& st, int i, int64_t& v);
void readValue(const SQLite::Statement& st, int i, float& v);
void readValue(const SQLite::Statement& st, int i, double& v);
void readValue(const SQLite::Statement& st, int i, model::TimePoint& v);

// Notes one field with a column in the lists of RecordSql (out of line: one call per field).
void addColumn(std::vector<std::string>& columns, std::vector<std::string>& keys, int& autoIncIndex,
               std::vector<std::string_view>& readColumns, std::string_view column, unsigned flags);

// For each name in `fieldColumns`, the result column of `st` holding it (by name exactly, else
// regardless of ASCII case), or -1.
std::vector<int> matchColumns(const SQLite::Statement& st,
                              const std::vector<std::string_view>& fieldColumns);

// " ON CONFLICT (keys) DO UPDATE SET c = excluded.c, ..." over `columns` that are not keys
// (compared regardless of ASCII case); DO NOTHING when every column is a key, or when
// `skipExisting`.
std::string OnConflictClause(std::span<const std::string> columns,
                             std::span<const std::string> keys, bool skipExisting);

// "INSERT INTO t (c, ...) VALUES (?, ...), ..." over `columns` for `rows` rows, with `tail`
// appended (an ON CONFLICT clause).
std::string InsertText(std::string_view table, std::span<const std::string> columns, size_t rows,
                       std::string_view tail);

// What the mapper needs of a record type, computed once.
template <class R>
struct RecordSql {
  std::string table;
  std::vector<std::string> columns;  // written columns (stored, not ReadOnly), declaration order
  std::vector<std::string> keys;     // Key columns
  int autoIncIndex = -1;             // position of the AutoInc column in `columns`
  std::vector<std::string_view>
      readColumns;  // every field with a column (also ReadOnly), flat order

  static const RecordSql& Get() {
    static const RecordSql info = build();
    return info;
  }

  // "INSERT INTO t (c, ...) VALUES (?, ...), ..." for `rows` rows; without the AutoInc column
  // when `omitAuto`; with `tail` appended (an ON CONFLICT clause).
  std::string Insert(size_t rows, bool omitAuto, std::string_view tail = "") const {
    if (!omitAuto || autoIncIndex < 0) return InsertText(table, columns, rows, tail);
    std::vector<std::string> written = columns;
    written.erase(written.begin() + autoIncIndex);
    return InsertText(table, written, rows, tail);
  }

  // " ON CONFLICT (keys) DO UPDATE SET c = excluded.c, ..." over every written non-key column
  // (DO NOTHING when there is none, or when `skipExisting`).
  std::string OnConflict(bool skipExisting) const { return OnConflictClause(columns, keys, skipExisting); }

  size_t WrittenCount(bool omitAuto) const {
    return columns.size() - (omitAuto && autoIncIndex >= 0 ? 1 : 0);
  }

 private:
  static RecordSql build() {
    RecordSql info;
    info.table = std::string(model::Describe<R>::table);
    R dummy{};
    model::VisitFlat<R>(dummy, [&](auto tag, const auto&) {
      using Tag = decltype(tag);
      if constexpr (!Tag::column.empty()) {
        addColumn(info.columns, info.keys, info.autoIncIndex, info.readColumns, Tag::column,
                  Tag::flags);
      }
    });
    return info;
  }
};

// True when the record has an AutoInc field holding 0 (SQLite is to assign the number).
template <class R>
bool autoIncUnset(const R& row) {
  bool unset = false;
  model::VisitFlat<R>(row, [&](auto tag, const auto& v) {
    using Tag = decltype(tag);
    if constexpr (Tag::stored && (Tag::flags & model::AutoInc) != 0) unset = v == 0;
  });
  return unset;
}

template <class R>
void setAutoInc(R& row, int64_t id) {
  model::VisitFlat<R>(row, [&](auto tag, auto& v) {
    using Tag = decltype(tag);
    if constexpr (Tag::stored && (Tag::flags & model::AutoInc) != 0) {
      v = static_cast<std::remove_cvref_t<decltype(v)>>(id);
    }
  });
}

// Binds the written fields of `row` from parameter `index` on; advances `index`.
template <class R>
void bindRecord(SQLite::Statement& st, const R& row, int& index, bool omitAuto) {
  model::VisitFlat<R>(row, [&](auto tag, const auto& v) {
    using Tag = decltype(tag);
    if constexpr (Tag::stored) {
      if ((Tag::flags & model::AutoInc) != 0 && omitAuto) return;
      bindValue(st, index++, v);
    }
  });
}

// For each field of R with a column (flat order), the result column holding it, or -1.
template <class R>
std::vector<int> mapColumns(const SQLite::Statement& st) {
  return matchColumns(st, RecordSql<R>::Get().readColumns);
}

template <class R>
void readRecord(const SQLite::Statement& st, const std::vector<int>& map, R& row) {
  size_t k = 0;
  model::VisitFlat<R>(row, [&](auto tag, auto& v) {
    using Tag = decltype(tag);
    if constexpr (!Tag::column.empty()) {
      int c = map[k++];
      if (c >= 0) readValue(st, c, v);
    }
  });
}

}  // namespace zavropos::db::detail
