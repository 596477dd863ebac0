// The engine's test fixture.
#include "zavropos/app/pubConsole/promote/promote_test_support.h"

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pubConsole/promote/promote.h"

namespace zavropos::promote::testing {

// Gives each engine test its own world and the pieces to price in it. SetUp makes an empty folder
// with a new item.db and installs that database as the process-wide one. Plan and Exec then write
// rows straight into it, while Line and At supply the bill lines and settings a test hands to the
// engine. The installed handle and the engine's state outlive a single test, so TearDown drops
// both.
model::SaleFlow Line(const std::string& itemNo, double price, double qty, const std::string& cls,
                     const std::string& brand, const std::string& supplier) {
  model::SaleFlow l;
  l.ItemNo = itemNo;
  l.ItemName = "商品" + itemNo;
  l.SalePrice = price;
  l.SourcePrice = price;
  l.VipPrice = price;
  l.SaleQnty = qty;
  l.SaleMoney = price * qty;
  l.SourceMoney = price * qty;
  l.SellWay = "A";
  l.ItemClsNo = cls;
  l.ItemBrand = brand;
  l.MainSupcust = supplier;
  l.AllowDiscount = "1";
  return l;
}

void EngineTest::SetUp() {
  namespace fs = std::filesystem;
  dir_ =
      fs::current_path() /
      ("promote_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // Rows left by an earlier run would mix with this test's plans, so the folder is emptied first.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  logger::SetLogDir((dir_ / "Log").string());
  logger::SetConsoleEcho(false);
  gvar::InitGlobals(dir_.string());
  // The path comes from the globals, so InitGlobals has to run before this.
  auto opened = db::Database::Open(gvar::ItemDbPath());
  ASSERT_TRUE(opened.ok());
  db_ = *opened;
  ASSERT_TRUE(dataexchange::CreateItemDb(db_.get()).ok());
  dataexchange::InsertPlanRule(db_.get());
  db::SetItemDb(db_);
  ResetEngine();
}

void EngineTest::TearDown() {
  db::SetItemDb(nullptr);
  ResetEngine();
}

void EngineTest::Exec(const std::string& sql) {
  auto r = db_->Exec(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.status().message();
}

void EngineTest::Plan(const TestPlan& p) {
  // An empty multipleFlag is stored as null, while the other empty fields go in as empty strings.
  auto r = db_->Exec(
      "insert into t_pub_plan_master (plan_no, plan_name, rule_no, range_flag, approve_flag, week,"
      " begin_date, end_date, vip_type, card_limit, confirm_date, multiple_flag, notacc_flag,"
      " is_time, time_begin, time_end, other2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
      " ?, ?, ?)",
      {p.planNo, "方案" + p.planNo, p.ruleNo, p.rangeFlag, p.approve, p.week, p.beginDate,
       p.endDate, p.vipType, p.cardLimit, p.confirmDate,
       p.multipleFlag.empty() ? db::Arg(nullptr) : db::Arg(p.multipleFlag), p.notaccFlag, p.isTime,
       p.timeBegin, p.timeEnd, p.other2});
  ASSERT_TRUE(r.ok()) << r.status().message();
  // With "or ignore" a rule row that is already seeded stays as it is.
  ASSERT_TRUE(db_->Exec("insert or ignore into t_pub_plan_rule (rule_no, range_flag,"
                        " rule_describe, rule_condition, rule_result, plu_flag)"
                        " values (?, ?, '测试', '', '', '0')",
                        {p.ruleNo, p.rangeFlag})
                  .ok());
  for (const auto& [row, para, val] : p.details)
    ASSERT_TRUE(db_->Exec("insert into t_pub_plan_detail (plan_no, row_id, rule_para, rule_val)"
                          " values (?, ?, ?, ?)",
                          {p.planNo, row, para, val})
                    .ok());
  for (const auto& b : p.branches)
    ASSERT_TRUE(
        db_->Exec("insert into t_pub_plan_branch (plan_no, branch_no) values (?, ?)", {p.planNo, b})
            .ok());
}

// The day counts within March 2026: 18 is a Wednesday, so 22 gives a Sunday, the seventh digit of
// a plan's week.
Settings EngineTest::At(int hour, int minute, int second, int day) {
  Settings s;
  s.BranchNo = "0001";
  s.StoreNo = "0001";
  s.Now = os::FromLocal(2026, 3, day, hour, minute, second);
  s.Reference = s.Now;
  return s;
}

}  // namespace zavropos::promote::testing
