// The amount rules and the points-gift sheets over a real item.db: prefixes and their units, the
// most specific rule, the rows of a rule, and which sheets a bill qualifies for.
#include "zavropos/app/vip/points_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;

// Gives each test a new item.db in a folder named after the test, holding just the empty tables
// the look-ups read, and helpers that insert one row each.
class PointsRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::current_path() / (std::string("pointsrules_") + info->name());
    // Clears what an earlier run left behind, so that the tables are created in an empty database.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    item_ = *item;
    for (const std::string& sql :
         {model::CreateTableSql<model::TRmVipSet>(), model::CreateTableSql<model::TBdItemInfo>(),
          model::CreateTableSql<model::TRmVipscoregiftMaster>(),
          model::CreateTableSql<model::TRmVipscoregiftDetail>(),
          model::CreateTableSql<model::TRmVipscoregiftBranch>()})
      ASSERT_TRUE(item_->Exec(sql).ok()) << sql;
    // The look-ups take no connection but ask db::ItemDb() for it, so the database must be set
    // before a test calls them.
    db::SetItemDb(item_);
  }
  void TearDown() override { db::SetItemDb(nullptr); }
  // A failed assertion leaves only this helper; the test is marked as failed but runs on.
  void exec(const std::string& sql) { ASSERT_TRUE(item_->Exec(sql).ok()) << sql; }
  // The amount and the points go into the statement unquoted, so they must be valid SQL numbers;
  // the other values are quoted as text.
  void rule(const char* type, const char* kind, const char* cls, const char* amt, const char* num) {
    exec(std::string("insert into t_rm_vip_set (vip_type, jf_type, vip_item_cls, vip_amt, "
                     "vip_num) values ('") +
         type + "', '" + kind + "', '" + cls + "', " + amt + ", " + num + ")");
  }
  void itemRow(const char* no, const char* cls, const char* brand, const char* acc) {
    exec(std::string("insert into t_bd_item_info (item_no, item_clsno, item_brand, "
                     "vip_acc_flag) values ('") +
         no + "', '" + cls + "', '" + brand + "', '" + acc + "')");
  }
  // The defaults describe an amount sheet for every member type, approved and in force from 2000
  // to 2099, so a test changes just the one value that should rule the sheet out.
  void sheet(const char* no, const char* range, const char* buy, const char* score,
             const char* giftType = "0", const char* vipType = "Y",
             const char* end = "2099-01-01 00:00:00", const char* approve = "1") {
    exec(std::string("insert into t_rm_vipscoregift_master (sheet_no, range_flag, buy_amt, "
                     "gift_score, gift_type, vip_type, begin_date, end_date, approve_flag) "
                     "values ('") +
         no + "', '" + range + "', " + buy + ", " + score + ", '" + giftType + "', '" + vipType +
         "', '2000-01-01 00:00:00', '" + end + "', '" + approve + "')");
  }
  // The insert names no columns and so depends on their order in the table: sheet number, then
  // code.
  void detail(const char* sheetNo, const char* code) {
    exec(std::string("insert into t_rm_vipscoregift_detail values ('") + sheetNo + "', '" + code +
         "')");
  }
  // Without such a row a sheet never qualifies, since the query demands one for the bill's branch.
  void branch(const char* sheetNo, const char* no) {
    exec(std::string("insert into t_rm_vipscoregift_branch values ('") + sheetNo + "', '" + no +
         "')");
  }

  fs::path dir_;
  std::shared_ptr<db::Database> item_;
};

TEST_F(PointsRulesTest, ClassRulesMatchByPrefixAndTheMostSpecificGivesItsRows) {
  rule("01", "4", "01", "10", "1");
  rule("01", "4", "0102", "5", "2");
  rule("01", "4", "0103", "3", "4");     // not a prefix of 010203
  rule("01", "4", "010203", "8", "-1");  // negative points: never the rule
  rule(" 01 ", "9", "01", "1", "1");     // another kind
  rule("02", "4", "01", "2", "1");       // another member type
  // The rules 01, 0102 and 010203 match with the units 10, 5 and 8. The last takes part although
  // its points are negative, because the smallest unit is sought without looking at vip_num.
  EXPECT_FLOAT_EQ(GetMinVipAmt("01", "010203", "4", false), 5);
  EXPECT_FLOAT_EQ(GetMinVipAmt("01", "010203", "4", true), 8);
  EXPECT_FLOAT_EQ(GetMinVipAmt("01", "0102", "4", true), 5);
  EXPECT_FLOAT_EQ(GetMinVipAmt("01", "99", "4", false), 0);
  // 010203 would be the longest match but has negative points, so the next longest wins.
  EXPECT_EQ(GetMaxVipCls("01", "010203", "4"), "0102");
  EXPECT_EQ(GetMaxVipCls("01", "99", "4"), "");
  EXPECT_EQ(GetMaxVipCls("01", "01", "9"), "01") << "vip_type compared without blanks";
  auto rows = GetVipSet("01", "010203", "0102", 5, "4");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FLOAT_EQ(rows[0].VipAmt, 5);
  EXPECT_EQ(rows[0].VipNum, 2);
  // Without a rule code the unit decides: 0102 matches too, but its unit is 5 and not 10.
  auto byUnit = GetVipSet("01", "010203", "", 10, "4");
  ASSERT_EQ(byUnit.size(), 1u);
  EXPECT_EQ(byUnit[0].VipItemCls, "01");
  EXPECT_TRUE(GetVipSet("01", "010203", "010203", 8, "4").empty()) << "negative points";
  exec(
      "insert into t_rm_vip_set (vip_type, jf_type, vip_item_cls, vip_amt, vip_num) values "
      "('01', '4', '0102031', 2.5, null)");
  // 0102031 is the longer prefix of this code, but its null points keep it out of the choice.
  EXPECT_EQ(GetMaxVipCls("01", "01020311", "4"), "0102") << "no points read as none";
}

TEST_F(PointsRulesTest, GiftSheetsQualifyByCoveredItemsAndCountEqualGiftPointsOnce) {
  itemRow("A1", "0101", "BR1", "1");
  itemRow("A2", "0102", "BR1 ", "1");
  itemRow("A3", "0201", "BR2", "0");  // earns no points: never covered
  sheet("I1", "I", "100", "7");
  detail("I1", "A1");
  detail("I1", "A2");
  branch("I1", "0001");
  const std::vector<std::string> bill = {"A1", "A2", "A3"};
  // 60 counted for each of the two covered items reaches 100.
  EXPECT_FLOAT_EQ(GetGiftScore(bill, "0001", "01", "A", 60, "0"), 7);
  // With a single covered item the 60 counts once and stays below 100.
  EXPECT_FLOAT_EQ(GetGiftScore({"A1"}, "0001", "01", "A", 60, "0"), 0);
  // Negated and counted for two items, 60 becomes -120.
  EXPECT_FLOAT_EQ(GetGiftScore(bill, "0001", "01", "B", 60, "0"), 0) << "a return never";
  EXPECT_FLOAT_EQ(GetGiftScore(bill, "0002", "01", "A", 60, "0"), 0) << "another branch";
  EXPECT_FLOAT_EQ(GetGiftScore(bill, "0001", "01", "A", 60, "1"), 0) << "another gift type";
  sheet("B1", "B", "50", "7");  // the same gift points again: counted once
  detail("B1", "BR1");
  branch("B1", "0001");
  sheet("C1", "C", "50", "3");
  detail("C1", "01");
  branch("C1", "0001");
  sheet("X1", "C", "1", "100", "0", "05");  // another member type
  detail("X1", "01");
  branch("X1", "0001");
  sheet("E1", "I", "1", "100", "0", "Y", "2001-01-01 00:00:00");  // ended
  detail("E1", "A1");
  branch("E1", "0001");
  sheet("N1", "I", "1", "100", "0", "Y", "2099-01-01 00:00:00", "0");  // not approved
  detail("N1", "A1");
  branch("N1", "0001");
  // B1 and C1 each cover A1 and A2, so 120 reaches their 50: the 7 shared by I1 and B1 counts
  // once, and C1 adds 3. X1, E1 or N1 would show up as another 100.
  EXPECT_FLOAT_EQ(GetGiftScore(bill, "0001", "01", "A", 60, "0"), 10);
  EXPECT_FLOAT_EQ(GetGiftScore({}, "0001", "01", "A", 60, "0"), 0);

  // Both kinds read at once: the amount against the amount sheets, the quantity against the
  // quantity sheets, each as when read alone.
  sheet("Q1", "I", "4", "2", "1");  // 2 of each covered item, 2 items: 4
  detail("Q1", "A1");
  detail("Q1", "A2");
  branch("Q1", "0001");
  sheet("Q2", "B", "5", "9", "1");  // brand BR1 covers both (A2's padding trimmed): 2 x qty
  detail("Q2", "BR1");
  branch("Q2", "0001");
  // The pairs cross the limits separately: amount 60 reaches the amount sheets and 10 doesn't (20
  // against 50), while quantity 1 reaches no quantity sheet, 2 only Q1, and 5 both.
  const struct { float amount, qty; } cases[] = {{60, 2}, {60, 1}, {10, 2}, {10, 5}, {0, 0}};
  for (const auto& c : cases) {
    const auto [byAmount, byQty] = GetGiftScores(bill, "0001", "01", "A", c.amount, c.qty);
    EXPECT_FLOAT_EQ(byAmount, GetGiftScore(bill, "0001", "01", "A", c.amount, "0")) << c.amount;
    EXPECT_FLOAT_EQ(byQty, GetGiftScore(bill, "0001", "01", "A", c.qty, "1")) << c.qty;
  }
  EXPECT_FLOAT_EQ(GetGiftScores(bill, "0001", "01", "A", 60, 2).second, 2);
  // Five of each of two items make 10, which reaches the 4 of Q1 and the 5 of Q2: 2 + 9.
  EXPECT_FLOAT_EQ(GetGiftScores(bill, "0001", "01", "A", 60, 5).second, 11);
  EXPECT_FLOAT_EQ(GetGiftScores(bill, "0001", "01", "B", 60, 5).second, 0) << "a return never";
}

}  // namespace
}  // namespace zavropos::vip
