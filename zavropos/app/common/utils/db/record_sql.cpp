// Binding and reading the scalar kinds a stored field may have.
#include "zavropos/app/common/utils/db/record_sql.h"

namespace zavropos::db::detail {

void addColumn(std::vector<std::string>& columns, std::vector<std::string>& keys, int& autoIncIndex,
               std::vector<std::string_view>& readColumns, std::string_view column,
               unsigned flags) {
  readColumns.push_back(column);
  if ((flags & model::ReadOnly) != 0) return;
  if ((flags & model::AutoInc) != 0) autoIncIndex = static_cast<int>(columns.size());
  columns.emplace_back(column);
  if ((flags & model::Key) != 0) keys.emplace_back(column);
}

std::string OnConflictClause(std::span<const std::string> columns,
                             std::span<const std::string> keys, bool skipExisting) {
  std::string sql = " ON CONFLICT (";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) sql += ", ";
    sql += model::QuoteName(keys[i]);
  }
  sql += ") DO ";
  std::string set;
  if (!skipExisting) {
    for (const auto& c : columns) {
      bool isKey = false;
      for (const auto& k : keys) isKey = isKey || model::EqualFoldAscii(k, c);
      if (isKey) continue;
      if (!set.empty()) set += ", ";
      set += model::QuoteName(c) + " = excluded." + model::QuoteName(c);
    }
  }
  sql += set.empty() ? "NOTHING" : "UPDATE SET " + set;
  return sql;
}

std::string InsertText(std::string_view table, std::span<const std::string> columns, size_t rows,
                       std::string_view tail) {
  std::string sql = "INSERT INTO " + model::QuoteName(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += model::QuoteName(columns[i]);
  }
  sql += ") VALUES ";
  std::string one = "(";
  for (size_t i = 0; i < columns.size(); ++i) one += i ? ", ?" : "?";
  one += ')';
  sql.reserve(sql.size() + rows * (one.size() + 2) + tail.size());
  for (size_t r = 0; r < rows; ++r) {
    if (r) sql += ", ";
    sql += one;
  }
  sql += tail;
  return sql;
}

std::vector<int> matchColumns(const SQLite::Statement& st,
                              const std::vector<std::string_view>& fieldColumns) {
  int n = st.getColumnCount();
  std::vector<std::string_view> names(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) names[static_cast<size_t>(i)] = st.getColumnName(i);
  std::vector<int> out;
  out.reserve(fieldColumns.size());
  for (std::string_view column : fieldColumns) {
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i) {
      if (names[static_cast<size_t>(i)] == column) found = i;
    }
    for (int i = 0; i < n && found < 0; ++i) {
      if (model::EqualFoldAscii(names[static_cast<size_t>(i)], column)) found = i;
    }
    out.push_back(found);
  }
  return out;
}

void bindValue(SQLite::Statement& st, int index, const std::string& v) { st.bindNoCopy(index, v); }
void bindValue(SQLite::Statement& st, int index, bool v) {
  st.bind(index, static_cast<int64_t>(v ? 1 : 0));
}
void bindValue(SQLite::Statement& st, int index, int32_t v) {
  st.bind(index, static_cast<int64_t>(v));
}
void bindValue(SQLite::Statement& st, int index, int64_t v) { st.bind(index, v); }
void bindValue(SQLite::Statement& st, int index, float v) {
  st.bind(index, model::FloatAsDecimal(v));
}
void bindValue(SQLite::Statement& st, int index, double v) {
  st.bind(index, model::FloatAsDecimal(v));
}
void bindValue(SQLite::Statement& st, int index, model::TimePoint v) {
  st.bind(index, model::TimeSqlText(v));
}

namespace {

// The column, or nullopt for NULL.
bool isNull(const SQLite::Statement& st, int i) { return st.isColumnNull(i); }

}  // namespace

void readValue(const SQLite::Statement& st, int i, std::string& v) {
  if (isNull(st, i)) {
    v.clear();
    return;
  }
  SQLite::Column col = st.getColumn(i);
  v.assign(col.getText(), static_cast<size_t>(col.getBytes()));
}
void readValue(const SQLite::Statement& st, int i, bool& v) {
  v = !isNull(st, i) && st.getColumn(i).getInt64() != 0;
}
void readValue(const SQLite::Statement& st, int i, int32_t& v) {
  v = isNull(st, i) ? 0 : static_cast<int32_t>(st.getColumn(i).getInt64());
}
void readValue(const SQLite::Statement& st, int i, int64_t& v) {
  v = isNull(st, i) ? 0 : st.getColumn(i).getInt64();
}
void readValue(const SQLite::Statement& st, int i, float& v) {
  v = isNull(st, i) ? 0.0f : static_cast<float>(st.getColumn(i).getDouble());
}
void readValue(const SQLite::Statement& st, int i, double& v) {
  v = isNull(st, i) ? 0.0 : st.getColumn(i).getDouble();
}
void readValue(const SQLite::Statement& st, int i, model::TimePoint& v) {
  v = model::TimePoint{};
  if (isNull(st, i)) return;
  SQLite::Column col = st.getColumn(i);
  if (col.getType() == SQLITE_TEXT) {
    model::TimePoint t{};
    if (model::ParseTime(col.getString(), t)) v = t;
    return;
  }
  v = model::TimePoint(std::chrono::duration_cast<model::TimePoint::duration>(
      std::chrono::duration<double>(col.getDouble())));
}

}  // namespace zavropos::db::detail
