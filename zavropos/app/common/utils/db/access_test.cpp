// The raw-SQL routines on the files the process-wide paths name.
#include "zavropos/app/common/utils/db/access.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::db {
namespace {

namespace fs = std::filesystem;

// Checks the raw-SQL routines against real SQLite files. Before each test the fixture empties a
// folder named after that test and passes it to InitGlobals, so the tests share no data. The tests
// then write through one routine or handle and read through another, which shows both which file
// was reached and what was committed.
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::current_path() /
        ("access_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left behind; an old item.db would break the checks for a new
    // file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
  }
  fs::path dir_;
};

TEST_F(AccessTest, TheVersionOfANewItemDbIsZeroAndTheFileIsCreated) {
  // Makes sure that it is GetUserVersion, called next, that creates the file.
  ASSERT_FALSE(fs::exists(gvar::ItemDbPath()));
  auto v = GetUserVersion("item");
  ASSERT_TRUE(v.ok()) << v.status().message();
  EXPECT_EQ(*v, 0);
  ASSERT_TRUE(fs::exists(gvar::ItemDbPath()));
  struct stat st {};
  ::stat(gvar::ItemDbPath().c_str(), &st);
  // The mask keeps only the permission bits, since st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccessTest, EveryOtherNameReadsSaleDb) {
  // The two files get different versions, 2 and 7, so each number read below tells which file it
  // came from.
  ASSERT_TRUE(ExecNonQuey("PRAGMA user_version=2;").ok());
  auto sale = OpenDB(gvar::SaleDbPath());
  ASSERT_TRUE(sale.ok());
  ASSERT_TRUE((*sale)->Exec("PRAGMA user_version=7;").ok());
  EXPECT_EQ(*GetUserVersion("item"), 2);
  // "ITEM" and "Item" show that the name is compared with case, and the empty name also falls to
  // sale.db.
  for (const char* name : {"sale", "Sale", "", "ITEM", "Item", "items"}) {
    EXPECT_EQ(*GetUserVersion(name), 7) << name;
  }
}

TEST_F(AccessTest, ColumnsAreComparedExactly) {
  ASSERT_TRUE(
      ExecNonQuey("create table t_bd_item_info (item_no varchar(40), ImagePath varchar(255))")
          .ok());
  struct Case {
    const char* table;
    const char* column;
    bool exists;
  };
  // The second case differs from the first only in letter case. The last passes SQL as a table
  // name: being bound, it is just the name of a table that does not exist, so the answer is false
  // and not an error.
  for (const Case& c :
       {Case{"t_bd_item_info", "ImagePath", true}, Case{"t_bd_item_info", "imagepath", false},
        Case{"t_bd_item_info", "item_no", true}, Case{"no_such_table", "item_no", false},
        Case{"t_bd_item_info); drop table t_bd_item_info; --", "item_no", false}}) {
    auto r = IsExistColumn("item", c.table, c.column, nullptr);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(*r, c.exists) << c.table << "." << c.column;
  }
  // With a handle the query runs on it (here a handle of sale.db, which has no such table).
  auto sale = OpenDB(gvar::SaleDbPath());
  ASSERT_TRUE(sale.ok());
  // The name "item" has no effect here, because a handle that is given decides the file.
  EXPECT_FALSE(*IsExistColumn("item", "t_bd_item_info", "item_no", sale->get()));
  ASSERT_TRUE((*sale)->Exec("create table t_rm_payflow (flow_no text)").ok());
  EXPECT_TRUE(*IsExistColumn("sale", "t_rm_payflow", "flow_no", nullptr));
  // The unknown name "x" is ignored for the same reason.
  EXPECT_TRUE(*IsExistColumn("x", "t_rm_payflow", "flow_no", sale->get()));
}

TEST_F(AccessTest, AStatementOnAHandleRunsInATransactionRolledBackOnFailure) {
  auto item = OpenDB(gvar::ItemDbPath());
  ASSERT_TRUE(item.ok());
  ASSERT_TRUE(
      ExecNonQueyToDb("create table t (a integer primary key, b text not null)", item->get()).ok());
  ASSERT_TRUE(ExecNonQueyToDb("insert into t values (1, 'x')", item->get()).ok());
  // The NULL breaks the constraint on b, so the statement fails and its transaction is undone; the
  // count below must still be 1.
  Status st = ExecNonQueyToDb("insert into t values (2, NULL)", item->get());
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("NOT NULL"), std::string::npos) << st.message();
  EXPECT_EQ(ValueText(*(*item)->QueryValue("select count(*) from t")), "1");
  // Without a handle the statement goes to item.db; values from outside are bound.
  ASSERT_TRUE(ExecNonQueyToDb("insert into t values (?, ?)", nullptr, {3, "it's"}).ok());
  // Reads through the handle opened at the start, so the row written by the separate connection
  // must already be committed. The apostrophe needs no escaping in a bound value.
  EXPECT_EQ(ValueText(*(*item)->QueryValue("select b from t where a = 3")), "it's");
  // Key 1 is already taken, so the failure must reach the caller without a transaction as well.
  EXPECT_FALSE(ExecNonQuey("insert into t values (1, 'dup')").ok());
}

TEST_F(AccessTest, GetDataReturnsEveryRowAsAMap) {
  std::string path = (dir_ / "download.db").string();
  // The file does not exist yet, so this call creates it; a query without rows is a success with
  // an empty list.
  auto empty = GetData(path, "select 1 where 0");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  auto db = OpenDB(path);
  ASSERT_TRUE(db.ok());
  // One column for each kind of value: integer, text, floating point and blob. The second row adds
  // NULL.
  ASSERT_TRUE((*db)->Exec("create table t (a integer, b text, c numeric(16,4), d blob)").ok());
  ASSERT_TRUE(
      (*db)->Exec("insert into t values (1, 'x', 2.5, x'0102'), (2, NULL, NULL, NULL)").ok());
  // Lets go of this test's handle, so GetData reads the file through its own connection.
  db->reset();
  // The order is fixed in the query because the checks below pick rows by position.
  auto rows = GetData(path, "select * from t where a >= ? order by a", {1});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  const Row& first = rows->at(0);
  EXPECT_EQ(std::get<int64_t>(first.at("a")), 1);
  EXPECT_EQ(std::get<std::string>(first.at("b")), "x");
  // 2.5 has an exact binary form, so plain equality holds, and its fraction keeps SQLite from
  // storing it as an integer in the numeric column.
  EXPECT_EQ(std::get<double>(first.at("c")), 2.5);
  EXPECT_EQ(std::get<Blob>(first.at("d")), (Blob{1, 2}));
  // A NULL column still has its key in the map; at() would throw if it were left out.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows->at(1).at("b")));
  // A failed query must come back as an error, unlike the empty result at the top of this test.
  auto bad = GetData(path, "select * from missing");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.status().message().find("no such table"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::db
