// The SQL texts a record's descriptor gives by itself: the table's creation statement (its
// columns in declaration order with their declarations as the table gives them, then its
// constraints) and the statements of its indexes. Names are quoted, since a column may be called
// "limit"; the declarations are written as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// "name" with any double quote doubled, for a table or column name from our own constants.
std::string QuoteName(std::string_view name);

// The type part of a column declaration, as SQLite reports it in table_info: the words before the
// first constraint word ("varchar(20) not NULL collate nocase" gives "varchar(20)", "long
// default(0)" gives "long", "integer primary key autoincrement" gives "integer").
std::string ColumnType(std::string_view decl);

// "CREATE TABLE IF NOT EXISTS t (c1 decl1, c2 decl2, ..., constraints)".
template <Described R>
std::string CreateTableSql() {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + QuoteName(Describe<R>::table) + " (";
  bool first = true;
  VisitCreatedColumns<R>([&](std::string_view column, std::string_view decl) {
    if (!first) sql += ", ";
    first = false;
    sql += QuoteName(column);
    if (!decl.empty()) {
      sql += ' ';
      sql += decl;
    }
  });
  if constexpr (requires { Describe<R>::constraints; }) {
    if (!Describe<R>::constraints.empty()) {
      sql += ", ";
      sql += Describe<R>::constraints;
    }
  }
  sql += ')';
  return sql;
}

// "ALTER TABLE t ADD COLUMN c decl" for the stored field of R whose column is `column`, with the
// declaration the descriptor gives it (an upgrade adding a column that an older file lacks). A
// column R does not store gives a text that SQLite refuses, naming the column.
template <Described R>
std::string AddColumnSql(std::string_view column) {
  std::string decl;
  bool found = false;
  R none{};
  VisitFlat<R>(none, [&](auto tag, const auto&) {
    using Tag = decltype(tag);
    if constexpr (!Tag::column.empty()) {
      if (!found && Tag::column == column) {
        decl = std::string(Tag::decl);
        found = true;
      }
    }
  });
  std::string sql = "ALTER TABLE " + QuoteName(Describe<R>::table) + " ADD COLUMN ";
  if (!found) return sql + "-- no stored field " + std::string(column);
  return sql + QuoteName(column) + (decl.empty() ? "" : " " + decl);
}

// "CREATE INDEX IF NOT EXISTS name ON t (columns)" for each entry of Describe<R>::indexes.
template <Described R>
std::vector<std::string> CreateIndexSqls() {
  std::vector<std::string> out;
  if constexpr (requires { Describe<R>::indexes; }) {
    for (const auto& ix : Describe<R>::indexes) {
      out.push_back("CREATE INDEX IF NOT EXISTS " + QuoteName(ix.name) + " ON " +
                    QuoteName(Describe<R>::table) + " (" + std::string(ix.columns) + ")");
    }
  }
  return out;
}

}  // namespace zavropos::model
