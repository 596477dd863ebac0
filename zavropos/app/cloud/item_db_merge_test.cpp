// The merge of a download's temporary file into item.db, on real SQLite files: which tables are
// replaced whole and which only take the run's rows, by the run's kind, its soundness and the
// tables' marks; a table whose merge fails keeps its rows (a write lock held past the busy
// time-out, a refused copy), the run is marked failed and the tables after it are still merged;
// the goods query's substring index follows what the merge wrote.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::cloud {
namespace {

// The rows the till holds before the merge ("OLD") and the rows the run brought ("NEW") of the
// tables whose rules differ: a plain table, the items with their prices, the plans, the PLU keys.
constexpr const char* kTillRows[] = {
    "insert into t_bd_payment_info (pay_way, pay_flag, pay_name) values ('OLD', '0', 'old')",
    "insert into t_bd_item_info (item_no, PkId) values ('OLD', 1)",
    "insert into t_pc_branch_price (branch_no, item_no) values ('0001', 'OLD')",
    "insert into t_pub_plan_master (plan_no) values ('OLDPLAN')",
    "insert into t_pub_plan_rule (rule_no, range_flag, rule_describe, rule_result, plu_flag) "
    "values ('Y1', '0', 'old', '', '0')",
    "insert into t_sys_plukey (item_no, plu_key, item_type) values ('OLD', 'k1', '')",
    "insert into t_sys_plukey (item_no, plu_key, item_type) values ('OWN', 'till', '1')",
    "insert into t_sys_system (sys_var_id, sys_var_value) values ('OLDVAR', 'old')",
    "insert into t_sys_cm_breakpoint (branch_no, pos_id, com_table, bk_date) "
    "values ('0001', '5', 't_bd_item_info', '100')",
};
constexpr const char* kRunRows[] = {
    "insert into t_bd_payment_info (pay_way, pay_flag, pay_name) values ('NEW', '0', 'new')",
    "insert into t_bd_item_info (item_no, PkId) values ('NEW', 2)",
    "insert into t_pc_branch_price (branch_no, item_no) values ('0001', 'NEW')",
    "insert into t_pub_plan_master (plan_no) values ('NEWPLAN')",
    "insert into t_pub_plan_rule (rule_no, range_flag, rule_describe, rule_result, plu_flag) "
    "values ('Y2', '0', 'new', '', '0')",
    "insert into t_sys_plukey (item_no, plu_key, item_type) values ('NEW', 'k2', '')",
    "insert into t_sys_plukey (item_no, plu_key, item_type) values ('OWN', 'cloud', '')",
    "insert into t_sys_system (sys_var_id, sys_var_value) values ('NEWVAR', 'new')",
    "insert into t_sys_cm_breakpoint (branch_no, pos_id, com_table, bk_date) "
    "values ('0001', '5', 't_bd_item_info', '200')",
};

class ItemDbMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::current_path() /
        ("merge_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    dataexchange::xtest::OpenTillDatabases();
    tmpPath_ = (dir_ / "run.db").string();
    auto tmp = db::Database::Open(tmpPath_);
    ASSERT_TRUE(tmp.ok());
    ASSERT_TRUE(dataexchange::CreateItemDb(tmp->get()).ok());
    ASSERT_TRUE(dataexchange::UpdateItemDb(0, tmp->get()).ok());
    for (const char* sql : kRunRows) ASSERT_TRUE((*tmp)->Exec(sql).ok()) << sql;
    for (const char* sql : kTillRows) ASSERT_TRUE(db::ItemDb()->Exec(sql).ok()) << sql;
    std::lock_guard lock(sale::RefreshFlagsLock);
    sale::ClsRefreshPending = false;
    sale::PluKeyRefreshPending = false;
  }
  void TearDown() override {
    dataexchange::ResetExchangeStateForTest();
    dataexchange::PubPlanFullLoaded = false;
    dataexchange::xtest::CloseTillDatabases();
  }

  // The merge of the prepared run: `result` is the run's outcome so far (2 = every fetch
  // succeeded); every table of the run carries `mark`.
  void merge(int kind, int result, const std::string& mark) {
    TableMarks marks;
    for (const char* t : {"t_sys_system", "t_bd_payment_info", "t_bd_item_info",
                          "t_pub_plan_master", "t_sys_plukey"})
      marks[t] = mark;
    dataexchange::DownloadResult.store(result);
    TransDataCyImpl impl;
    impl.cyAttachDataToItemDb(tmpPath_, kind, marks, false);
  }
  bool has(const std::string& table, const std::string& where) {
    auto v = db::ItemDb()->QueryValue("select count(*) from " + table + " where " + where);
    EXPECT_TRUE(v.ok()) << table;
    return v.ok() && std::get<int64_t>(*v) > 0;
  }
  std::string value(const std::string& sql) {
    auto v = db::ItemDb()->QueryValue(sql);
    return v.ok() ? db::ValueText(*v) : "?";
  }
  std::string logText() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "Log")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  std::filesystem::path dir_;
  std::string tmpPath_;
};

struct ClearCase {
  const char* name;
  int kind;
  bool sound;
  const char* mark;
  bool plansLoaded;
  // Whether the till's own rows are gone afterwards, per rule.
  bool plainCleared, itemsCleared, plansCleared, keysCleared;
};

TEST_F(ItemDbMergeTest, EachTableIsReplacedWholeOrOnlyTakesTheRunsRowsByKindSoundnessAndMark) {
  const ClearCase cases[] = {
      {"sound kind 2, unmarked", 2, true, "0", true, true, true, true, true},
      {"sound kind 2, marked", 2, true, "1", true, true, true, true, true},
      {"failed kind 2, unmarked", 2, false, "0", true, false, false, false, false},
      {"failed kind 2, marked", 2, false, "1", true, true, false, true, true},
      {"sound kind 0, unmarked, plans loaded", 0, true, "0", true, false, false, false, false},
      {"sound kind 0, unmarked, plans not loaded", 0, true, "0", false, false, false, true, false},
      {"sound kind 0, marked", 0, true, "1", true, true, false, true, true},
      {"failed kind 0, unmarked, plans not loaded", 0, false, "0", false, false, false, false,
       false},
      {"failed kind 0, marked", 0, false, "1", false, true, false, true, true},
      {"sound kind 1, unmarked", 1, true, "0", true, false, false, false, false},
      {"sound kind 1, marked", 1, true, "1", true, true, false, true, true},
      {"failed kind 1, marked", 1, false, "1", true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    dataexchange::PubPlanFullLoaded = c.plansLoaded;
    const int failed =
        c.kind == 2 ? dataexchange::kResultMandatoryFailed : dataexchange::kResultFailed;
    merge(c.kind, c.sound ? dataexchange::kResultGood : failed, c.mark);

    // The run's rows always arrive; the till's stay unless their table was replaced whole.
    EXPECT_TRUE(has("t_bd_payment_info", "pay_way = 'NEW'"));
    EXPECT_TRUE(has("t_bd_item_info", "item_no = 'NEW'"));
    EXPECT_TRUE(has("t_pc_branch_price", "item_no = 'NEW'"));
    EXPECT_TRUE(has("t_pub_plan_master", "plan_no = 'NEWPLAN'"));
    EXPECT_TRUE(has("t_pub_plan_rule", "rule_no = 'Y2'"));
    EXPECT_TRUE(has("t_sys_plukey", "item_no = 'NEW'"));
    EXPECT_EQ(has("t_bd_payment_info", "pay_way = 'OLD'"), !c.plainCleared);
    EXPECT_EQ(has("t_sys_system", "sys_var_id = 'OLDVAR'"), !c.plainCleared);
    EXPECT_EQ(has("t_bd_item_info", "item_no = 'OLD'"), !c.itemsCleared);
    EXPECT_EQ(has("t_pc_branch_price", "item_no = 'OLD'"), !c.itemsCleared);
    EXPECT_EQ(has("t_pub_plan_master", "plan_no = 'OLDPLAN'"), !c.plansCleared);
    EXPECT_EQ(has("t_pub_plan_rule", "rule_no = 'Y1'"), !c.plansCleared);
    EXPECT_EQ(has("t_sys_plukey", "item_no = 'OLD'"), !c.keysCleared);
    // The key set up at the till wins over the downloaded one of the same item, whatever the rule.
    EXPECT_EQ(value("select plu_key || '/' || item_type from t_sys_plukey where item_no = 'OWN'"),
              "till/1");
    {
      std::lock_guard lock(sale::RefreshFlagsLock);
      EXPECT_EQ(sale::PluKeyRefreshPending, c.keysCleared);
    }
    // The run's breakpoint replaces the till's row; none is removed.
    EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
              "200");
    EXPECT_EQ(dataexchange::DownloadResult.load(), c.sound ? dataexchange::kResultGood : failed);
    EXPECT_EQ(dataexchange::PubPlanFullLoaded.load(), c.plansLoaded || c.sound);
  }
}

TEST_F(ItemDbMergeTest, ATableLockedPastTheBusyTimeOutKeepsItsRowsAndTheTablesAfterItAreMerged) {
  // Another writer holds item.db's write lock until the merge has given up on its first table
  // (past its busy time-out), and lets it go while the second one still waits for it.
  SQLite::Database other(db::ItemDb()->Path(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  std::thread release([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto gaveUp = [&] {
      std::error_code ec;
      return std::filesystem::exists(dir_ / "Log", ec) &&
             logText().find("更新[t_sys_system]的数据时出错!") != std::string::npos;
    };
    while (!gaveUp() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    other.exec("COMMIT");
  });
  merge(2, dataexchange::kResultGood, "1");
  release.join();

  EXPECT_TRUE(has("t_sys_system", "sys_var_id = 'OLDVAR'"));
  EXPECT_FALSE(has("t_sys_system", "sys_var_id = 'NEWVAR'"));
  EXPECT_EQ(dataexchange::DownloadResult.load(), dataexchange::kResultMandatoryFailed);
  EXPECT_NE(logText().find("更新[t_sys_system]的数据时出错!"), std::string::npos);
  // The soundness was decided before the failure: the later tables are still replaced whole.
  EXPECT_FALSE(has("t_bd_payment_info", "pay_way = 'OLD'"));
  EXPECT_TRUE(has("t_bd_payment_info", "pay_way = 'NEW'"));
  EXPECT_FALSE(has("t_bd_item_info", "item_no = 'OLD'"));
  EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
            "200");
}

struct RefusalCase {
  const char* name;
  const char* trigger;  // makes one table's copy fail
  const char* keptWhere[2];
  const char* table;
  std::string breakpoint;  // the item breakpoint afterwards
  bool keysRefreshed;      // the downloaded PLU keys were replaced whole
};

TEST_F(ItemDbMergeTest, ATableWhoseCopyFailsKeepsItsRowsAndItsBreakpointWhileTheOthersAreMerged) {
  const RefusalCase cases[] = {
      {"items: prices and the item breakpoint stay with them",
       "create trigger refuse before insert on t_bd_item_info begin select raise(abort, 'no'); end",
       {"t_bd_item_info where item_no = 'OLD'", "t_pc_branch_price where item_no = 'OLD'"},
       "t_bd_item_info",
       "100",
       true},
      {"PLU keys: the downloaded keys are not cleared",
       "create trigger refuse before insert on t_sys_plukey begin select raise(abort, 'no'); end",
       {"t_sys_plukey where item_no = 'OLD'", "t_sys_plukey where item_no = 'OWN'"},
       "t_sys_plukey",
       "200",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(db::ItemDb()->Exec(c.trigger).ok());
    merge(2, dataexchange::kResultGood, "1");
    for (const char* where : c.keptWhere) {
      auto v = db::ItemDb()->QueryValue(std::string("select count(*) from ") + where);
      ASSERT_TRUE(v.ok());
      EXPECT_EQ(std::get<int64_t>(*v), 1) << where;
    }
    EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
              c.breakpoint);
    EXPECT_EQ(dataexchange::DownloadResult.load(), dataexchange::kResultMandatoryFailed);
    EXPECT_NE(logText().find(std::string("更新[") + c.table + "]的数据时出错!"), std::string::npos);
    {
      std::lock_guard lock(sale::RefreshFlagsLock);
      EXPECT_EQ(sale::PluKeyRefreshPending, c.keysRefreshed);
    }
    // The plain tables before and after the refused one are replaced whole all the same.
    EXPECT_FALSE(has("t_bd_payment_info", "pay_way = 'OLD'"));
    EXPECT_FALSE(has("t_pub_plan_master", "plan_no = 'OLDPLAN'"));
  }
}

TEST_F(ItemDbMergeTest, TheSubstringIndexFollowsTheItemsAndBarcodesTheMergeWrote) {
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_bd_item_barcode (item_no, item_barcode) values ('OLD', "
                         "'OLD-8801')")
                  .ok());
  ASSERT_TRUE(dataexchange::CreateItemSearch(*db::ItemDb()).ok());
  {
    auto tmp = db::Database::Open(tmpPath_);
    ASSERT_TRUE(tmp.ok());
    for (const char* sql :
         {"update t_bd_item_info set item_name = '云端新货' where item_no = 'NEW'",
          "insert into t_bd_item_barcode (item_no, item_barcode) values ('NEW', "
          "'NEW-7701')"})
      ASSERT_TRUE((*tmp)->Exec(sql).ok()) << sql;
  }
  merge(2, dataexchange::kResultGood, "1");
  auto count = [&](const std::string& sql) {
    auto v = db::ItemDb()->QueryValue(sql);
    return v.ok() ? std::get<int64_t>(*v) : -1;
  };
  EXPECT_EQ(count("select count(*) from t_bd_item_search_log"), 0);
  EXPECT_EQ(count("select count(*) from t_bd_item_barcode_search_log"), 0);
  const struct {
    const char* sql;
    int64_t rows;
  } checks[] = {
      {"select count(*) from t_bd_item_search where t_bd_item_search match '\"云端新\"'", 1},
      {"select count(*) from t_bd_item_barcode_search where t_bd_item_barcode_search match "
       "'\"NEW-77\"'",
       1},
      // A sound full run replaced the items and barcodes whole: the till's are gone from the index.
      {"select count(*) from t_bd_item_barcode_search where t_bd_item_barcode_search match "
       "'\"OLD-88\"'",
       0},
      {"select count(*) from t_bd_item_search where t_bd_item_search match '\"OLD\"'", 0},
      {"select count(*) from t_bd_item_search", count("select count(*) from t_bd_item_info")},
  };
  for (const auto& c : checks) EXPECT_EQ(count(c.sql), c.rows) << c.sql;
}

}  // namespace
}  // namespace zavropos::cloud
