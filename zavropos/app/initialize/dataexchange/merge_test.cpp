// The generic merge on real SQLite files: batches, upsert of every non-key column, the handle's
// retry with smaller batches, all or nothing; the breakpoint readers' edge cases; the two deletes.
#include "zavropos/app/initialize/dataexchange/merge.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "zavropos/app/initialize/dataexchange/breakpoint.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"

namespace zavropos::dataexchange {
namespace {

namespace fs = std::filesystem;

using model::TBdItemBarcode;

// Row i holds the item number, a barcode and i itself: for i = 300 that is "I300", "691000300" and
// 300. No two rows share a value, so n rows must stay n rows after a merge, and each row binds
// three values.
std::vector<TBdItemBarcode> barcodes(int n, int from = 0, const std::string& item = "I") {
  std::vector<TBdItemBarcode> out;
  for (int i = from; i < from + n; ++i) {
    out.push_back({item + std::to_string(i), "69" + std::to_string(1000000 + i), i});
  }
  return out;
}

class Merge : public xtest::ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // Opened after the base set-up and closed before the base tear-down, so the databases live
    // inside the base fixture's lifetime.
    xtest::OpenTillDatabases();
  }
  void TearDown() override {
    xtest::CloseTillDatabases();
    ExchangeTest::TearDown();
  }
  // Reads one value as text through the process-wide item.db handle. A failing query fails the
  // test and gives "?", which matches no expected value.
  std::string value(const std::string& sql) {
    auto v = db::ItemDb()->QueryValue(sql);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() ? db::ValueText(*v) : "?";
  }
};

TEST_F(Merge, UpsertReplacesEveryOtherColumnAndTheLaterRowOfAKeyWins) {
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_bd_item_info (item_no, item_name, sale_price, "
                         "item_clsno) values ('A', 'old', 5, '01')")
                  .ok());
  // Item A comes twice in the same batch, around B. The second A meets the row the first one has
  // just updated, within one statement, and replaces it again.
  std::vector<model::TBdItemInfo> rows(3);
  rows[0].ItemNo = "A";
  rows[0].ItemName = "first";
  rows[1].ItemNo = "B";
  rows[2].ItemNo = "A";
  rows[2].ItemName = "second";
  const std::vector<std::string> keys{"item_no"};
  ASSERT_TRUE(MergeDataToItemDb<model::TBdItemInfo>(rows, keys, nullptr).ok());
  EXPECT_EQ(value("select item_name from t_bd_item_info where item_no = 'A'"), "second");
  EXPECT_EQ(value("select item_clsno from t_bd_item_info where item_no = 'A'"), "")
      << "an empty incoming text overwrites";
  // The incoming rows never set a price, so the stored 5 is overwritten by the field's zero.
  EXPECT_EQ(value("select sale_price from t_bd_item_info where item_no = 'A'"), "0");
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 2);
}

TEST_F(Merge, EveryBatchSizeWritesEveryRowInOneTransaction) {
  // The 120 rows go as 120 single statements, as 50, 50 and 20 with a shorter statement for the
  // rest, and as one statement of 120 because the batch is cut to the row count.
  for (size_t batch : {1u, 50u, 200u}) {
    // Emptied each time, or the rows of the previous size would satisfy the count.
    ASSERT_TRUE(db::ItemDb()->Exec("delete from t_bd_item_barcode").ok());
    auto rows = barcodes(120);
    Status st = db::ItemDb()->With(
        [&](db::Conn& c) { return MergeRows<TBdItemBarcode>(c, rows, {}, batch); });
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(xtest::RowCount("t_bd_item_barcode"), 120) << batch;
  }
  // An empty list opens nothing and succeeds, with or without a handle.
  EXPECT_TRUE(MergeDataToItemDb<TBdItemBarcode>({}, {}, nullptr).ok());
  EXPECT_TRUE(MergeDataToItemDb<TBdItemBarcode>({}, {}, db::ItemDb().get()).ok());
}

TEST_F(Merge, AFailingBatchLeavesNoneOfTheRows) {
  // The trigger refuses only row 300 of 450, so batches before it have already been written when
  // the merge fails.
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("CREATE TRIGGER no_bad BEFORE INSERT ON t_bd_item_barcode WHEN "
                         "NEW.item_no = 'I300' BEGIN SELECT RAISE(ABORT, 'bad row'); END")
                  .ok());
  auto rows = barcodes(450);
  // Without a handle the batches hold 50 rows and the seventh fails. With one they hold 200 and
  // the second fails. The cast gives both list entries the same type.
  for (db::Database* handle : {static_cast<db::Database*>(nullptr), db::ItemDb().get()}) {
    Status st = MergeDataToItemDb<TBdItemBarcode>(rows, {}, handle);
    EXPECT_FALSE(st.ok());
    // The text does not contain "variables", so the merge returns this error at once and does not
    // try smaller batches.
    EXPECT_NE(st.message().find("bad row"), std::string::npos);
    // Zero rows show that the batches written before the failure were rolled back too.
    EXPECT_EQ(xtest::RowCount("t_bd_item_barcode"), 0);
  }
}

TEST_F(Merge, AHandleRefusingTooManyVariablesGetsBatchesOfFifty) {
  auto temp = db::Database::Open((work_ / "temp.db").string(), db::Options{false, 1});
  ASSERT_TRUE(temp.ok());
  ASSERT_TRUE((*temp)->Exec(model::CreateTableSql<TBdItemBarcode>()).ok());
  // 200 rows of 3 values are over this limit, 50 rows are not.
  (*temp)->With([](db::Conn& c) {
    // SQLite keeps this limit per connection. A batch of 200 needs 600 values and is refused,
    // while one of 50 needs 150.
    sqlite3_limit(c.Sqlite().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 500);
    return Status();
  });
  auto rows = barcodes(450);
  // The first try fails with SQLite's message about too many variables, which the merge looks for,
  // and the second writes the 450 rows in nine batches.
  ASSERT_TRUE(MergeDataToItemDb<TBdItemBarcode>(rows, {}, temp->get()).ok());
  auto n = (*temp)->QueryValue("select count(*) from t_bd_item_barcode");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::get<int64_t>(*n), 450);
}

TEST_F(Merge, TheCloudDeletes) {
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_bd_item_info (item_no, PkId) values ('A', 1), "
                         "('B', 2), ('C', 3)")
                  .ok());
  // Two ids share one DELETE, and the item between them must stay.
  DelItemDbOfPkId({1, 3});
  EXPECT_EQ(value("select group_concat(item_no) from t_bd_item_info"), "B");
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_sys_plukey (item_no, item_type) values ('1', '1'), "
                         "('2', NULL), ('3', ''), ('4', '2')")
                  .ok());
  // In SQL, NULL != '1' is NULL and not true, so row 2 stays along with row 1. The empty type and
  // '2' differ from '1' and are deleted.
  DelPluKey();
  EXPECT_EQ(
      value("select group_concat(item_no) from (select item_no from t_sys_plukey order by 1)"),
      "1,2");
}

TEST_F(Merge, BreakpointReadersAndTheirDefaults) {
  // The four rows cover a stored flow number, a row with neither value, one with only a date-time,
  // and one of another branch.
  ASSERT_TRUE(
      db::ItemDb()
          ->Exec("insert into t_sys_cm_breakpoint (branch_no, pos_id, com_table, bk_flow, "
                 "bk_datetime) values "
                 "('0001', '1001', 't_bd_item_cls', 120, NULL), ('0001', '1001', 't_bd_base_code', "
                 "NULL, "
                 "NULL), ('0001', '1001', 't_pc_branch_price', NULL, '2024-03-01 08:05:09'), "
                 "('0002', '1001', 't_rm_vip_type', 5, NULL)")
          .ok());
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_sys_cm_ts values ('t_bd_item_info', ''), "
                         "('t_rm_vip_plusinfo', '0x0000000000000001')")
                  .ok());
  auto flows = GetBreakPoint("0001", "1001");
  ASSERT_TRUE(flows.ok());
  EXPECT_EQ(flows->at("t_bd_item_cls"), 120);
  // A NULL flow number reads as 0, and the table keeps its entry.
  EXPECT_EQ(flows->at("t_bd_base_code"), 0);
  EXPECT_EQ(flows->count("t_rm_vip_type"), 0u) << "another branch's row";
  EXPECT_EQ(GetBreakPoint("0001", "1001")->size(), GetBreakPoint("0001", "1001")->size());
  auto ts = GetBreakPoint_New();
  ASSERT_TRUE(ts.ok());
  // An empty timestamp is returned as an entry of its own and not left out.
  EXPECT_EQ(ts->at("t_bd_item_info"), "");
  EXPECT_EQ(ts->at("t_rm_vip_plusinfo"), "0x0000000000000001");
  // The stored date-time comes back as digits only, without its separators.
  EXPECT_EQ(*GetDataBreakPoint("0001", "1001", "t_pc_branch_price"), "20240301080509");
  // No date-time: the local time 8,760 hours ago.
  os::SetClockForTest([] { return os::FromLocal(2024, 3, 1, 12, 0, 0); });
  // 8,760 hours are 365 days. Counted back from noon on 1 March 2024 they cross 29 February, so
  // the result is 2 March 2023 and not 1 March.
  EXPECT_EQ(*GetDataBreakPoint("0001", "1001", "t_vip_birthday_plan_master"), "20230302120000");
  EXPECT_EQ(*GetDataBreakPoint("0001", "1001", "t_bd_item_cls"), "20230302120000")
      << "a row without a date-time";
  os::SetClockForTest(nullptr);

  // Without the table the query itself fails, which must come back as an error and not as an empty
  // list.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_sys_cm_breakpoint").ok());
  auto failed = GetBreakPoint("0001", "1001");
  ASSERT_FALSE(failed.ok());
  // A match at position 0 means that the message starts with this prefix. What follows it is left
  // open.
  EXPECT_EQ(failed.status().message().rfind("GetBreakPoint Error2 ", 0), 0u);
}

}  // namespace
}  // namespace zavropos::dataexchange
