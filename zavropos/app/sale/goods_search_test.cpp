// The goods query through item.db's substring index, in a real item.db: every keyword finds with
// the index exactly what the tables alone find, in the same order; the index follows the items
// and barcodes through the writes the downloads and imports make (insert, replace, update,
// delete, everything deleted and written again, "or ignore"), through the back office's merges of
// a downloaded file (which run with trusted_schema off) in both courses, and a later start prunes
// it; a look-up sees every write, also one the index has not followed yet.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "tests/fakes/backoffice_exchange.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/import_run.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/backoffice_test_support.h"
#include "zavropos/app/sale/query_roles.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAreArray;

class GoodsSearchTest : public BackOfficeSaleTest {
 protected:
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    iSaleGoodsQuery.Set(NewGoodsQuery());
  }
  std::vector<std::string> Found(const std::string& keywords) {
    ResultData r = iSaleGoodsQuery->GetGoodsPager({keywords});
    EXPECT_EQ(r.Code, 200) << keywords;
    std::vector<std::string> out;
    for (const Json& row : r.Data) out.push_back(row.value("itemNo", ""));
    return out;
  }
  // The catalogue behind 2,000 first items, as many as the look-up reads directly before it
  // turns to the index: unsellable, except four named "前段红富士".
  void Items(const std::vector<TestItem>& items) {
    std::vector<TestItem> all;
    for (int i = 0; i < 2000; ++i) {
      char no[8];
      std::snprintf(no, sizeof no, "Z%04d", i);
      const bool named = i % 500 == 0;
      all.push_back({no, named ? "前段红富士" : "填充", 1.0f, "0", named ? "0" : "1"});
    }
    all.insert(all.end(), items.begin(), items.end());
    Catalogue(all);
  }
  void Exec(const std::string& sql) { ASSERT_TRUE(db::ItemDb()->Exec(sql).ok()) << sql; }
  void MakeIndex() { ASSERT_TRUE(dataexchange::CreateItemSearch(*db::ItemDb()).ok()); }
  int64_t Count(const std::string& table) {
    auto v = db::ItemDb()->QueryValue("select count(*) from " + table);
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
  // The full-text index's own consistency check.
  bool IndexWhole() {
    return db::ItemDb()
               ->Exec("insert into t_bd_item_search (t_bd_item_search) values ('integrity-check')")
               .ok() &&
           db::ItemDb()
               ->Exec(
                   "insert into t_bd_item_barcode_search (t_bd_item_barcode_search) values "
                   "('integrity-check')")
               .ok();
  }
};

TEST_F(GoodsSearchTest, TheIndexFindsWhatTheTablesFindInTheSameOrder) {
  Items({{"A100", "苹果 红富士", 5.0f, "0", "0", {"2000001"}, "0", "PG"},
         {"B200", "香蕉 Big", 3.0f, "0", "0", {"2000002", "XB-9001"}, "0", "XJ"},
         {"C300", "橙子", 4.0f, "0", "0", {}, "0", "CZ"},
         {"6901234567890", "国标 苹果汁", 6.0f, "0", "0", {"6901234567890"}},
         {"D400", "O'Neil \"帽\"", 9.0f, "0", "0", {"2000100"}},
         {"E500", "不可售苹果", 1.0f, "0", "1", {"2000101"}},
         {"F600", "无价格苹果", 1.0f, "0", "-", {"2000102"}},
         {"G700", "100%棉袜", 2.0f, "0", "0", {"2000_103"}}});
  Exec("update t_bd_item_info set item_subno = 'S-7788' where item_no = 'C300'");
  struct Case {
    std::string keywords;
    std::vector<std::string> found;
  } cases[] = {
      {"A10", {"A100"}},                                         // number
      {"a100", {"A100"}},                                        // LIKE ignores ASCII case
      {"S-778", {"C300"}},                                       // secondary number
      {"苹果", {"A100", "6901234567890"}},                       // two characters: not narrowed
      {"红富士", {"Z0000", "Z0500", "Z1000", "Z1500", "A100"}},  // first items, then the rest
      {"苹果汁", {"6901234567890"}},                             // the 69 code still comes last
      {"BIG", {"B200"}},                                         // case again, in the name
      {"000002", {"B200"}},                                      // a barcode
      {"xb-90", {"B200"}},                                       // a second barcode, other case
      {"20000", {"A100", "B200"}},  // one item per barcode, in item order
      {"200010", {"D400"}},         // not the unsellable or unpriced items'
      {"O'Neil", {"D400"}},         // a quote
      {"\"帽\"", {"D400"}},         // double quotes in the expression
      {"A1_0", {"A100"}},           // "_" is one character of any kind
      {"200%103", {"G700"}},        // "%" any run
      {"100%棉", {"G700"}},         // a run of three before the wildcard
      {"%%%",
       {"Z0000", "Z0500", "Z1000", "Z1500", "A100", "B200", "C300", "D400", "G700",
        "6901234567890"}},
      {"Q123", {}},       // held by nothing
      {"红富士X", {}},    // a run in the index, the whole one nowhere
      {" Bi", {"B200"}},  // a blank inside a run
  };
  std::vector<std::vector<std::string>> scanned;
  for (const Case& c : cases) scanned.push_back(Found(c.keywords));
  MakeIndex();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_THAT(scanned[i], ElementsAreArray(c.found)) << "tables, [" << c.keywords << "]";
    EXPECT_THAT(Found(c.keywords), ElementsAreArray(c.found)) << "index, [" << c.keywords << "]";
  }
}

TEST_F(GoodsSearchTest, MoreThanAHundredCandidatesGiveTheFirstHundredInItemOrder) {
  std::vector<TestItem> items;
  for (int i = 0; i < 130; ++i) items.push_back({"M" + std::to_string(2000 - i), "多多多", 1.0f});
  Items(items);
  const std::vector<std::string> scanned = Found("多多多");
  ASSERT_EQ(scanned.size(), 100u);
  EXPECT_EQ(scanned.front(), "M2000");
  EXPECT_EQ(scanned.back(), "M1901");
  MakeIndex();
  EXPECT_EQ(Found("多多多"), scanned);
}

// A keyword that more than 20,000 items hold is looked up in the tables past the first items
// (the index would name nearly all of them first): the rows are still the scan's, in its order.
TEST_F(GoodsSearchTest, AKeywordMostItemsHoldGivesTheScansRowsInItsOrder) {
  std::vector<TestItem> items;
  for (int i = 0; i < 20500; ++i) {
    char no[8];
    std::snprintf(no, sizeof no, "K%05d", i);
    items.push_back({no, "常见品", 1.0f, "0", i % 150 == 7 ? "0" : "1"});
  }
  Items(items);
  const std::vector<std::string> scanned = Found("常见品");
  ASSERT_EQ(scanned.size(), 100u);
  EXPECT_EQ(scanned.front(), "K00007");
  MakeIndex();
  EXPECT_EQ(Found("常见品"), scanned);
  EXPECT_EQ(Found("K0000"), std::vector<std::string>{"K00007"}) << "a rare keyword: the index";
}

TEST_F(GoodsSearchTest, TheIndexFollowsTheItemsAndBarcodesThroughEveryWrite) {
  Items({{"A100", "苹果", 5.0f, "0", "0", {"2000001"}},
         {"B200", "香蕉", 3.0f, "0", "0", {"2000002"}}});
  MakeIndex();
  const char* price = "insert or replace into t_pc_branch_price (branch_no, item_no, sale_flag) ";
  struct Step {
    std::string sql;
    std::string keywords;
    std::vector<std::string> found;
  } steps[] = {
      {"insert into t_bd_item_info (item_no, item_name) values ('C300', '橙子汁')", "橙子汁", {}},
      {std::string(price) + "values ('0001', 'C300', '0')", "橙子汁", {"C300"}},
      {"replace into t_bd_item_info (item_no, item_name) values ('C300', '柠檬茶')", "橙子汁", {}},
      {"", "柠檬茶", {"C300"}},
      {"update t_bd_item_info set item_name = '葡萄干' where item_no = 'A100'", "苹果", {}},
      {"", "葡萄干", {"A100"}},
      {"update t_bd_item_info set item_rem = 'GRP' where item_no = 'A100'", "GRP", {"A100"}},
      {"insert into t_bd_item_barcode (item_no, item_barcode) values ('B200', '7770001')",
       "777000",
       {"B200"}},
      {"update t_bd_item_barcode set item_barcode = '8880001' where item_barcode = '7770001'",
       "777000",
       {}},
      {"", "888000", {"B200"}},
      {"replace into t_bd_item_barcode (item_no, item_barcode) values ('B200', '8880001')",
       "888000",
       {"B200"}},
      {"delete from t_bd_item_barcode where item_no = 'B200'", "888000", {}},
      {"delete from t_bd_item_info where item_no = 'B200'", "香蕉", {}},
      // Everything deleted and written again: the rowids come round again, and an "or ignore"
      // write must still leave each row's own text in the index.
      // C300's first row (rowid 2003, "橙子汁") went by "replace" and is still in the index.
      {"delete from t_bd_item_info where rowid > 2000", "葡萄干", {}},
      {std::string(price) + "values ('0001', 'X1', '0')", "", {"Z0000", "Z0500", "Z1000", "Z1500"}},
      {"insert or ignore into t_bd_item_info (item_no, item_name) values ('X1', '新品丙'), "
       "('C300', '新品甲'), ('A100', '新品乙')",
       "新品乙",
       {"A100"}},
      {"", "橙子汁", {}},
      {"", "柠檬茶", {}},
      {"", "新品甲", {"C300"}},
      {"", "新品", {"X1", "C300", "A100"}},
      {"", "红富士", {"Z0000", "Z0500", "Z1000", "Z1500"}},
      {"replace into t_bd_item_info (item_no, item_name) values ('X1', '新品丁')", "新品丙", {}},
      {"", "新品丁", {"X1"}},
  };
  for (const Step& s : steps) {
    if (!s.sql.empty()) Exec(s.sql);
    EXPECT_THAT(Found(s.keywords), ElementsAreArray(s.found)) << s.sql << " / " << s.keywords;
  }
  EXPECT_TRUE(IndexWhole());
  // A replaced row fires no delete trigger: its index row stays until the next start prunes it.
  EXPECT_GT(Count("t_bd_item_search"), Count("t_bd_item_info"));
  MakeIndex();
  EXPECT_EQ(Count("t_bd_item_search"), Count("t_bd_item_info"));
  EXPECT_EQ(Count("t_bd_item_barcode_search"), Count("t_bd_item_barcode"));
  EXPECT_THAT(Found("新品甲"), ElementsAreArray({"C300"}));
  EXPECT_TRUE(IndexWhole());
}

TEST_F(GoodsSearchTest, AnIndexMadeOnAFilledFileHoldsItsRowsAndAHalfMadeOneIsMadeAgain) {
  Items({{"A100", "苹果酱", 5.0f, "0", "0", {"2000001"}}});
  // More barcodes than one slice of the first making holds.
  Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 25000) insert "
      "into t_bd_item_barcode (item_no, item_barcode) select 'A100', 'K' || (100000 + i) from n");
  // A half-made index, and a trigger of the earlier layout that wrote the index itself.
  Exec("create virtual table t_bd_item_search using fts5(item_no, tokenize = 'trigram')");
  Exec(
      "create trigger t_bd_item_search_insert after insert on t_bd_item_info begin insert into "
      "t_bd_item_search (rowid, item_no) values (new.rowid, new.item_no); end");
  EXPECT_THAT(Found("K125000"), ElementsAreArray({"A100"}));  // the tables meanwhile
  MakeIndex();
  EXPECT_THAT(Found("苹果酱"), ElementsAreArray({"A100"}));
  EXPECT_THAT(Found("000001"), ElementsAreArray({"A100"}));
  EXPECT_THAT(Found("K125000"), ElementsAreArray({"A100"}));
  EXPECT_EQ(Count("t_bd_item_search"), 2001);
  EXPECT_EQ(Count("t_bd_item_barcode_search"), Count("t_bd_item_barcode"));
  EXPECT_EQ(Count("sqlite_master where name = 't_bd_item_search_insert' or name like '%building'"),
            0);
  EXPECT_TRUE(IndexWhole());
}

// An item table without one of the searched columns (an old layout) gets no index, and its
// writes go on as before.
TEST_F(GoodsSearchTest, AnItemTableWithoutASearchedColumnGetsNoIndexAndStaysWritable) {
  Items({{"A100", "红苹果", 5.0f}});
  Exec("alter table t_bd_item_info rename column item_rem to item_remark");
  EXPECT_FALSE(dataexchange::CreateItemSearch(*db::ItemDb()).ok());
  EXPECT_EQ(Count("sqlite_master where name like 't_bd_item%search%'"), 0);
  Exec("insert into t_bd_item_info (item_no, item_name) values ('C300', '柠檬茶')");
  Exec("update t_bd_item_info set item_name = '青柠檬' where item_no = 'C300'");
}

// A write the index has not followed yet is found all the same: the look-up first lets the index
// follow a short log, and reads the logged rows as candidates when it cannot (another writer
// holds item.db); a long log (a download not yet carried into the index) is read through the
// tables, and the download's own refresh then empties it.
TEST_F(GoodsSearchTest, ALookUpSeesEveryWriteAlsoOneTheIndexHasNotFollowedYet) {
  Items({{"A100", "红苹果", 5.0f, "0", "0", {"2000001"}}});
  MakeIndex();
  Exec(
      "insert into t_pc_branch_price (branch_no, item_no, sale_flag) values ('0001', 'C300', '0')");
  Exec("insert into t_bd_item_info (item_no, item_name) values ('C300', '柠檬茶')");
  EXPECT_EQ(Count("t_bd_item_search_log"), 1);
  EXPECT_THAT(Found("柠檬茶"), ElementsAreArray({"C300"}));
  EXPECT_EQ(Count("t_bd_item_search_log"), 0) << "the look-up let the index follow";
  EXPECT_EQ(Count("t_bd_item_search where t_bd_item_search match '\"柠檬茶\"'"), 1);

  {
    SQLite::Database other(db::ItemDb()->Path(), SQLite::OPEN_READWRITE);
    Exec("update t_bd_item_info set item_name = '青柠檬' where item_no = 'C300'");
    Exec("insert into t_bd_item_barcode (item_no, item_barcode) values ('A100', '7770001')");
    other.exec("BEGIN IMMEDIATE");
    EXPECT_THAT(Found("青柠檬"), ElementsAreArray({"C300"}));
    EXPECT_THAT(Found("柠檬茶"), ElementsAreArray(std::vector<std::string>{}));
    EXPECT_THAT(Found("777000"), ElementsAreArray({"A100"}));
    EXPECT_EQ(Count("t_bd_item_search_log"), 2) << "left while another writer holds the file";
    other.exec("COMMIT");
  }
  EXPECT_THAT(Found("青柠檬"), ElementsAreArray({"C300"}));
  EXPECT_EQ(Count("t_bd_item_search_log") + Count("t_bd_item_barcode_search_log"), 0);

  // Every item renamed: 4,004 rowids logged, read beside the index; renamed again, 8,008, read
  // through the tables.
  for (const char* keywords : {"红苹果改", "红苹果改改"}) {
    Exec("update t_bd_item_info set item_name = item_name || '改'");
    EXPECT_THAT(Found(keywords), ElementsAreArray({"A100"})) << keywords;
  }
  EXPECT_EQ(Count("t_bd_item_search_log"), 8008);
  ASSERT_TRUE(dataexchange::RefreshItemSearch(*db::ItemDb()).ok());
  EXPECT_EQ(Count("t_bd_item_search_log"), 0);
  EXPECT_THAT(Found("红苹果改改"), ElementsAreArray({"A100"}));
  // A few items: followed row by row.
  Exec("update t_bd_item_info set item_name = '蓝莓干' where item_no = 'A100'");
  ASSERT_TRUE(dataexchange::RefreshItemSearch(*db::ItemDb()).ok());
  EXPECT_EQ(Count("t_bd_item_search where t_bd_item_search match '\"蓝莓干\"'"), 1);
  EXPECT_EQ(Count("t_bd_item_search where t_bd_item_search match '\"红苹果\"'"), 0);
  EXPECT_THAT(Found("蓝莓干"), ElementsAreArray({"A100"}));
  EXPECT_EQ(Count("t_bd_item_search"), Count("t_bd_item_info"));
  EXPECT_TRUE(IndexWhole());
}

// The back office's downloads merge a downloaded file into item.db, attached with trusted_schema
// off (the statement course) or read into records and upserted; either way the merge succeeds
// with the index in place, and the index has followed it before the import returns.
class GoodsSearchMergeTest
    : public GoodsSearchTest,
      public ::testing::WithParamInterface<dataexchange::detail::MergeCourse> {
 protected:
  void SetUp() override {
    GoodsSearchTest::SetUp();
    dataexchange::detail::SetMergeCourse(GetParam());
  }
  void TearDown() override {
    dataexchange::detail::SetMergeCourse(dataexchange::detail::MergeCourse::Statement);
    GoodsSearchTest::TearDown();
  }
  std::string File(const std::vector<fakes::SqlTable>& tables) {
    const auto path = std::filesystem::path(gvar::ItemDbPath()).parent_path() /
                      ("download" + std::to_string(++files_) + ".db");
    EXPECT_EQ(fakes::WriteSqliteFile(path.string(), tables), "");
    return path.string();
  }
  int files_ = 0;
};

TEST_P(GoodsSearchMergeTest, AMergedDownloadIsFoundThroughTheIndexAtOnce) {
  using Rows = std::vector<std::vector<fakes::Cell>>;
  using S = std::string;
  Items({{"A100", "红苹果", 5.0f, "0", "0", {"2000001"}},
         {"B200", "黄香蕉", 3.0f, "0", "0", {"2000002"}}});
  Exec(
      "insert into t_pc_branch_price (branch_no, item_no, sale_flag) values ('0001', 'C300', '0')");
  MakeIndex();
  using dataexchange::ImportOutcome;
  struct Step {
    const char* what;
    ImportOutcome (*import)(const std::string&, bool);
    bool full;
    fakes::SqlTable table;
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
  } steps[] = {
      {"an item renamed, one added",
       dataexchange::ImportItemInfo,
       false,
       {"t_bd_item_info",
        {"item_no", "item_name"},
        Rows{{S("A100"), S("紫葡萄干")}, {S("C300"), S("柠檬茶")}}},
       {{"紫葡萄", {"A100"}}, {"红苹果", {}}, {"柠檬茶", {"C300"}}, {"黄香蕉", {"B200"}}}},
      {"a barcode added",
       dataexchange::ImportItemBarcode,
       false,
       {"t_bd_item_barcode", {"item_no", "item_barcode"}, Rows{{S("C300"), S("7770001")}}},
       {{"777000", {"C300"}}, {"000002", {"B200"}}}},
      {"the items replaced whole",
       dataexchange::ImportItemInfo,
       true,
       {"t_bd_item_info",
        {"item_no", "item_name"},
        Rows{{S("B200"), S("黄香蕉")}, {S("C300"), S("柠檬茶")}}},
       {{"紫葡萄", {}},
        {"红富士", {}},
        {"黄香蕉", {"B200"}},
        {"柠檬茶", {"C300"}},
        {"777000", {"C300"}}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(s.import(File({s.table}), s.full), ImportOutcome::Imported);
    EXPECT_EQ(Count("t_bd_item_search_log") + Count("t_bd_item_barcode_search_log"), 0);
    for (const auto& [keywords, found] : s.found)
      EXPECT_THAT(Found(keywords), ElementsAreArray(found)) << keywords;
  }
  EXPECT_EQ(Count("t_bd_item_search"), Count("t_bd_item_info"));
  EXPECT_TRUE(IndexWhole());
}

INSTANTIATE_TEST_SUITE_P(BothCourses, GoodsSearchMergeTest,
                         ::testing::Values(dataexchange::detail::MergeCourse::Statement,
                                           dataexchange::detail::MergeCourse::Records));

}  // namespace
}  // namespace zavropos::sale::testing
