// The till's two databases for the data-exchange tests: item.db and sale.db created with every
// table in the scratch folder and set as the process-wide handles, a logical dump of a file for
// "exactly as it was" comparisons, and one keyed row for every table of item.db.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fakes/backoffice_exchange.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/dbfile.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::dataexchange::xtest {

// Creates item.db and sale.db with every table and sets them as ItemDb and SaleDb.
inline void OpenTillDatabases() {
  // As the start-up leaves them: created, then brought to the current version.
  ASSERT_TRUE(CreateItemDb(nullptr).ok());
  ASSERT_TRUE(UpdateItemDb(0, nullptr).ok());
  ASSERT_TRUE(CreateSaleDb().ok());
  ASSERT_TRUE(UpdateSaleDb(0).ok());
  auto item = db::Database::Open(gvar::ItemDbPath());
  auto sale = db::Database::Open(gvar::SaleDbPath(), db::Options{true, 4});
  ASSERT_TRUE(item.ok() && sale.ok());
  db::SetItemDb(*item);
  db::SetSaleDb(*sale);
}

inline void CloseTillDatabases() {
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
}

// Every row of every table of the file, each table's rows sorted, as text.
inline std::string DumpDb(const std::string& path) {
  std::string out;
  auto tables = db::GetData(path,
                            "select name from sqlite_master where type = 'table' and name not "
                            "like 'sqlite_%' order by name");
  EXPECT_TRUE(tables.ok());
  for (const auto& t : *tables) {
    const std::string name = db::ValueText(t.at("name"));
    auto rows = db::GetData(path, "select * from \"" + name + "\"");
    EXPECT_TRUE(rows.ok()) << name;
    std::vector<std::string> lines;
    for (const auto& r : *rows) {
      std::string line;
      for (const auto& [col, v] : r) line += col + "=" + db::ValueText(v) + ";";
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    out += "[" + name + "]\n";
    for (const auto& l : lines) out += l + "\n";
  }
  return out;
}

// The number of rows of a table of item.db.
inline int64_t RowCount(const std::string& table) {
  auto v = db::ItemDb()->QueryValue("select count(*) from \"" + table + "\"");
  EXPECT_TRUE(v.ok()) << table;
  return v.ok() ? std::get<int64_t>(*v) : -1;
}

// Table name to its written columns and key columns, for every record type of item.db.
struct TableShape {
  std::vector<std::string> columns;
  std::vector<std::string> keys;
  std::vector<ValueKind> keyKinds;
};
template <class Info>
TableShape shapeOf(const Info& info, const std::vector<StoredColumn>& stored) {
  TableShape s{info.columns, info.keys, {}};
  for (const auto& k : s.keys) {
    ValueKind kind = ValueKind::Text;
    for (const auto& c : stored) {
      if (c.column == k) kind = c.kind;
    }
    s.keyKinds.push_back(kind);
  }
  return s;
}

inline const std::map<std::string, TableShape>& ItemDbShapes() {
  static const std::map<std::string, TableShape> shapes = [] {
    std::map<std::string, TableShape> m;
    std::apply(
        [&](auto... r) {
          ((m[db::detail::RecordSql<decltype(r)>::Get().table] =
                shapeOf(db::detail::RecordSql<decltype(r)>::Get(), StoredColumns<decltype(r)>())),
           ...);
        },
        model::ItemDbTables{});
    return m;
  }();
  return shapes;
}

// One row of the table with every key column set to `key` (other columns NULL).
inline fakes::SqlTable KeyedRow(const std::string& table, const std::string& key = "1") {
  const TableShape& s = ItemDbShapes().at(table);
  std::vector<fakes::Cell> row;
  // A time key takes a time, which is what a downloaded time column must hold.
  for (size_t i = 0; i < s.keys.size(); ++i) {
    row.emplace_back(s.keyKinds[i] == ValueKind::Time ? std::string("2024-01-01 00:00:00") : key);
  }
  return {table, s.keys, {row}};
}

}  // namespace zavropos::dataexchange::xtest
