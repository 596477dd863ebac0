// Every record type against the created files: each stored column exists with its declared type,
// no table is missing or extra, and the lookups of the sale screen use an index.
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

// Holds the record descriptions against the database files that the fixture creates once for the
// suite. expectColumns reads a table's real columns through columnsOf and compares them with the
// declarations, which reportedType first brings into the form SQLite reports. The index test asks
// plan for SQLite's query plan and searches its text. The tests share the two open handles and
// only read through them, so their order does not matter.
struct ColumnInfo {
  std::string name, type;
};

std::vector<ColumnInfo> columnsOf(db::Database& db, std::string_view table) {
  std::vector<ColumnInfo> out;
  auto rows = db.Query("select name, type from pragma_table_info(?) order by cid", {table});
  EXPECT_TRUE(rows.ok());
  for (const auto& r : *rows)
    out.push_back({db::ValueText(r.at("name")), db::ValueText(r.at("type"))});
  return out;
}

// The type SQLite reports for a declaration: it drops the first and the last character of a type
// that begins with a quote or bracket ("[varchar](4)" reads "varchar](4").
std::string reportedType(std::string_view decl) {
  std::string t = model::ColumnType(decl);
  if (!t.empty() &&
      (t.front() == '[' || t.front() == '"' || t.front() == '`' || t.front() == '\'')) {
    // A fully bracketed "[int]" becomes "int". For a single character the length wraps round to a
    // huge value, but substr clamps it and the result is empty.
    t = t.substr(1, t.size() - 2);
  }
  return t;
}

// Checks one table in two ways: the full column list by position, name and type, then each stored
// field of the record by name.
template <class R>
void expectColumns(db::Database& db) {
  const std::string_view table = model::Describe<R>::table;
  auto have = columnsOf(db, table);
  // The created columns in order, then the ones upgrades added.
  std::vector<ColumnInfo> want;
  model::VisitCreatedColumns<R>([&](std::string_view column, std::string_view decl) {
    want.push_back({std::string(column), reportedType(decl)});
  });
  // The record only serves the walk over its fields; its values are ignored.
  R r{};
  model::VisitFlat<R>(r, [&](auto tag, const auto&) {
    using Tag = decltype(tag);
    // Added columns need a pass of their own because SQLite appends them to the end of the table,
    // wherever the field stands in the record.
    if constexpr (Tag::stored && (Tag::flags & model::AddedLater) != 0) {
      want.push_back({std::string(Tag::column), reportedType(Tag::decl)});
    }
  });
  // The assertion leaves this function before the loop can index past the shorter list; the caller
  // still goes on to the next table.
  ASSERT_EQ(have.size(), want.size()) << table;
  for (size_t i = 0; i < want.size(); ++i) {
    // SQLite treats column names without regard to ASCII case, so a difference in case alone is no
    // mismatch.
    EXPECT_TRUE(model::EqualFoldAscii(have[i].name, want[i].name)) << table << ": " << have[i].name;
    EXPECT_TRUE(model::EqualFoldAscii(have[i].type, want[i].type))
        << table << "." << want[i].name << ": " << have[i].type << " vs " << want[i].type;
  }
  // And every stored field of the record finds its column.
  model::VisitFlat<R>(r, [&](auto tag, const auto&) {
    using Tag = decltype(tag);
    // Fields that are not stored have no column to look for.
    if constexpr (Tag::stored) {
      bool found = false;
      for (const auto& c : have) found = found || model::EqualFoldAscii(c.name, Tag::column);
      EXPECT_TRUE(found) << table << "." << Tag::column;
    }
  });
}

TEST_F(SchemaTest, EveryStoredColumnExistsInItsTableWithTheDeclaredType) {
  std::set<std::string> itemTables, saleTables;
  forEach(std::type_identity<model::ItemDbTables>{}, [&]<class R>(std::type_identity<R>) {
    // The names are gathered while the columns are checked, then compared as whole sets with the
    // tables really in each file, so a missing table and an extra one both fail.
    itemTables.insert(std::string(model::Describe<R>::table));
    expectColumns<R>(*itemDb);
  });
  forEach(std::type_identity<model::SaleDbTables>{}, [&]<class R>(std::type_identity<R>) {
    saleTables.insert(std::string(model::Describe<R>::table));
    expectColumns<R>(*saleDb);
  });
  EXPECT_EQ(testing::Tables(gvar::ItemDbPath()), itemTables);
  EXPECT_EQ(testing::Tables(gvar::SaleDbPath()), saleTables);
  // The set comparison would still agree if a table vanished from both the list and the file; the
  // fixed counts notice that. They must be changed whenever a table is added or removed.
  EXPECT_EQ(itemTables.size(), 68u);
  EXPECT_EQ(saleTables.size(), 10u);
  // Narrower record types of a table use its columns too.
  forEach(std::type_identity<OtherTableRecords>{}, [&]<class R>(std::type_identity<R>) {
    R r{};
    // fileOf picks sale.db when a record in its list names the same table, and item.db otherwise.
    // Only the presence of columns is checked, since these records may cover just part of a table.
    auto have = columnsOf(fileOf<R>(), model::Describe<R>::table);
    model::VisitFlat<R>(r, [&](auto tag, const auto&) {
      using Tag = decltype(tag);
      if constexpr (Tag::stored) {
        bool found = false;
        for (const auto& c : have) found = found || model::EqualFoldAscii(c.name, Tag::column);
        EXPECT_TRUE(found) << Tag::column;
      }
    });
  });
}

TEST_F(SchemaTest, TablesNamedOnlyByJsonRecordsAreInNeitherFile) {
  std::set<std::string> missing;
  forEach(std::type_identity<SharedRecords>{}, [&]<class R>(std::type_identity<R>) {
    std::string table(model::Describe<R>::table);
    // A record without a table name has nothing to look up; the return leaves the lambda and the
    // walk continues with the next type.
    if (table.empty()) return;
    if (!testing::Tables(gvar::ItemDbPath()).count(table) &&
        !testing::Tables(gvar::SaleDbPath()).count(table)) {
      missing.insert(table);
    }
  });
  // Exact equality works both ways: a further record naming an absent table fails, and so does
  // creating one of these three tables.
  EXPECT_EQ(missing, (std::set<std::string>{"t_wxsf_pay_list", "t_printer_parameters",
                                            "t_rm_plan_exceptgoods"}));
}

// Returns the plan's detail lines, one per step. EXPLAIN QUERY PLAN does not run the statement, so
// the placeholders can stay unbound.
std::string plan(db::Database& db, const std::string& sql) {
  auto rows = db.Query("EXPLAIN QUERY PLAN " + sql);
  EXPECT_TRUE(rows.ok()) << sql;
  std::string out;
  for (const auto& r : *rows) out += db::ValueText(r.at("detail")) + "\n";
  return out;
}

TEST_F(SchemaTest, TheSaleScreensLookupsUseAnIndex) {
  struct Case {
    // Chooses the file: true for sale.db, false for item.db.
    bool sale;
    const char* sql;
    // Text that must occur somewhere in the plan. It is usually an index name; "INTEGER PRIMARY
    // KEY" stands for a lookup by rowid, and the "COVERING INDEX" form also demands that the index
    // alone answers the query.
    const char* uses;
  };
  for (const Case& c : {
           Case{false, "select item_no from t_bd_item_barcode where item_barcode = ?1",
                "idx_t_bd_item_barcode_item_barcode"},
           Case{false, "select * from t_pc_branch_price where branch_no = ?1 and item_no = ?2",
                "sqlite_autoindex_t_pc_branch_price_1"},
           Case{false, "select * from t_bd_item_combsplit where item_no = ?1",
                "idx_t_bd_item_combsplit_item_no"},
           Case{false, "select item_no from t_bd_item_info where item_subno = ? limit 1",
                "idx_t_bd_item_info_item_subno"},
           Case{false, "select item_no from t_bd_item_info where item_name = ? limit 1",
                "idx_t_bd_item_info_item_name"},
           Case{false, "select item_no from t_bd_item_info where item_rem = ? limit 1",
                "idx_t_bd_item_info_item_rem"},
           Case{false, "select item_no from t_bd_item_info where item_supcust = ? limit 1",
                "idx_t_bd_item_info_item_supcust"},
           // The plan query of every item entry: an item's rows, and a class's by key range.
           Case{false,
                "select plan_no from t_pub_plan_detail where rule_para = 'ITEM1' collate nocase"
                " and rule_val collate nocase = ?1",
                "idx_t_pub_plan_detail_rule_para_rule_val"},
           Case{false,
                "select plan_no from t_pub_plan_detail where rule_para >= 'CLS' collate nocase"
                " and rule_para < 'CLT' collate nocase",
                "idx_t_pub_plan_detail_rule_para_rule_val"},
           Case{true, "select * from t_rm_saleflow where item_no = ?1 and com_flag = ?2",
                "idx_t_rm_saleflow_item_no_com_flag"},
           Case{true, "select * from t_rm_saleflow where com_no > ?1", "INTEGER PRIMARY KEY"},
           Case{true, "select * from t_rm_saleflow where flow_no = ?1",
                "idx_t_rm_saleflow_flow_no_item_no"},
           Case{true,
                "select 1 from t_rm_saleflow s where s.flow_no = ?1 and s.item_no like ?2 "
                "escape '\\'",
                "COVERING INDEX idx_t_rm_saleflow_flow_no_item_no"},
           Case{false, "select item_no from t_bd_item_info where item_clsno like '01%'",
                "idx_t_bd_item_info_item_clsno"},
           Case{true, "select max(oper_date) from t_rm_saleflow where sale_man = ?1",
                "idx_t_rm_saleflow_sale_man_oper_date"},
           Case{true, "select min(sale_man) from t_rm_saleflow where sale_man > ?1",
                "idx_t_rm_saleflow_sale_man_oper_date"},
           Case{true, "select * from t_rm_payflow where flow_no = ?1", "idx_t_rm_payflow_flow_no"},
           Case{true, "select max(flow_no) from t_rm_payflow", "idx_t_rm_payflow_flow_no"},
           Case{true, "select * from t_rm_payflow where oper_id = ?1 and oper_date > ?2",
                "idx_t_rm_payflow_oper_id_oper_date"},
           Case{true, "select * from t_rm_saleflow where oper_id = ?1 and branch_no = ?2",
                "idx_t_rm_saleflow_oper_id_oper_date"},
           Case{true,
                "select max(end_time) from t_rm_pos_account where branch_no = ?1 and pos_no = ?2 "
                "and cashier_id = ?3",
                "idx_t_rm_pos_account_till_cashier"},
       }) {
    std::string p = plan(c.sale ? *saleDb : *itemDb, c.sql);
    EXPECT_NE(p.find(c.uses), std::string::npos) << c.sql << "\n" << p;
    // Finding the index name is not enough, because "SCAN t_x USING INDEX" names one too and still
    // walks all of its entries. A lookup that narrows by key reads "SEARCH" instead.
    EXPECT_EQ(p.find("SCAN t_"), std::string::npos) << c.sql << "\n" << p;
  }
}

}  // namespace
}  // namespace zavropos::dataexchange
