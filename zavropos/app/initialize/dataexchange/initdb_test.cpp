// Creation and upgrade of item.db and sale.db on real files.
#include "zavropos/app/initialize/dataexchange/initdb.h"

#include <sqlite3.h>

#include <future>
#include <string>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/initialize/dataexchange/initdb_test_util.h"

namespace zavropos::dataexchange {
namespace {

namespace fs = std::filesystem;
using testing::LogText;
using testing::Tables;
using testing::Version;

// Orders the columns by cid, their position in the table, so the one row returned is the last
// column. SQLite's ADD COLUMN always appends, which is how a column brought by an upgrade shows up
// here. A table that does not exist gives no rows and so "".
std::string lastColumn(const std::string& path, const std::string& table) {
  auto rows =
      db::GetData(path, "select name from pragma_table_info(?) order by cid desc limit 1", {table});
  EXPECT_TRUE(rows.ok());
  return rows->empty() ? "" : db::ValueText(rows->at(0).at("name"));
}

// Reads the declaration as SQLite stores it. ALTER TABLE ADD COLUMN writes the new column's text
// into that stored statement, so tests can look for the exact wording of an upgrade step, and an
// unchanged text means no column was added.
std::string tableSql(const std::string& path, const std::string& table) {
  auto rows = db::GetData(path, "select sql from sqlite_master where name = ?", {table});
  EXPECT_TRUE(rows.ok());
  return rows->empty() ? "" : db::ValueText(rows->at(0).at("sql"));
}

// Takes the mutex without waiting and gives it straight back, so the answer holds only for that
// moment. The calling thread must not hold DbMutex itself: try_lock on a std::mutex one already
// owns is undefined.
bool dbMutexFree() {
  if (!DbMutex.try_lock()) return false;
  DbMutex.unlock();
  return true;
}

TEST(InitDbTest, AFirstStartCreatesBothFilesAtTheirVersions) {
  testing::FreshWorkDir("initdb");
  RunInitDb();
  EXPECT_TRUE(dbMutexFree());
  auto item = Tables(gvar::ItemDbPath());
  EXPECT_EQ(item.size(), 68u);
  // The literal pins the documented number of tables; this line ties the file to the declared
  // list, so a table added to the tuple has to change the number above as well.
  EXPECT_EQ(item.size(), std::tuple_size_v<model::ItemDbTables>);
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  auto sale = Tables(gvar::SaleDbPath());
  EXPECT_EQ(sale, (std::set<std::string>{"t_rm_saleflow", "t_rm_payflow", "t_rm_vip_acclist",
                                         "t_rm_hungbill", "t_rm_hungflow", "t_rm_pos_account",
                                         "t_rm_operator_log", "t_pos_func", "wxsf_reward_lose",
                                         "t_wx_lottery_his"}));
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);
  // CreateSaleDb makes the table without this column and UpdateSaleDb appends it, so finding it
  // last shows that a brand-new file goes through the upgrade too.
  EXPECT_EQ(lastColumn(gvar::SaleDbPath(), "t_rm_payflow"), "voucher_hexid");
  // The upgrade steps ran as written: the column of every new file came by the ALTER.
  EXPECT_NE(tableSql(gvar::SaleDbPath(), "t_rm_payflow")
                .find(R"("voucher_hexid" varchar(30) default(''))"),
            std::string::npos);

  std::string trace = LogText("Trace");
  for (const char* line : {"InitDb...begin", "item.db created", "item.db updated",
                           "sale.db created", "sale.db updated", "InitDb...end"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }

  // A second start changes nothing but writes the same versions again.
  std::string before = tableSql(gvar::ItemDbPath(), "t_sys_operator");
  // Plants the single-column index in a file that already stands at version 3, so its removal
  // below cannot depend on the stored version being an older one.
  auto oldIndex = db::OpenDB(gvar::SaleDbPath());
  ASSERT_TRUE(oldIndex.ok());
  ASSERT_TRUE(
      (*oldIndex)->Exec("create index idx_t_rm_saleflow_flow_no on t_rm_saleflow (flow_no)").ok());
  // Lets go of the test's own handle before the second start works on the file.
  oldIndex->reset();
  RunInitDb();
  EXPECT_EQ(Tables(gvar::ItemDbPath()), item);
  // The sale lines' index of flow_no alone gives way to (flow_no, item_no).
  auto indexes = db::GetData(gvar::SaleDbPath(),
                             "select name from sqlite_master where type = 'index' and name like "
                             "'idx_t_rm_saleflow_flow_no%'");
  ASSERT_TRUE(indexes.ok());
  // The pattern matches the old name as well as the longer new one, so a single row carrying the
  // new name proves both that the old index is gone and that the new one is there.
  ASSERT_EQ(indexes->size(), 1u);
  EXPECT_EQ(db::ValueText(indexes->at(0).at("name")), "idx_t_rm_saleflow_flow_no_item_no");
  // Equal text means that the second start did not alter the table again.
  EXPECT_EQ(tableSql(gvar::ItemDbPath(), "t_sys_operator"), before);
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);
}

TEST(InitDbTest, TheBillTablesKeepTheirKeysAndDefaults) {
  testing::FreshWorkDir("initdb");
  // Runs creation alone, without RunInitDb, to hold the file in the state between creation and
  // upgrade. Its user_version is still 0, which is why 0 is passed to UpdateSaleDb further down.
  ASSERT_TRUE(CreateSaleDb().ok());
  auto sale = db::OpenDB(gvar::SaleDbPath());
  ASSERT_TRUE(sale.ok());
  db::Database& db = **sale;
  // Before the upgrade the payment line has no voucher_hexid, and the record writes it.
  model::TRmPayflow pay;
  pay.FlowNo = "F1";
  pay.OperId = "1001";
  pay.CoinNo = "RMB";
  EXPECT_FALSE(db.Insert(pay).ok());
  ASSERT_TRUE(UpdateSaleDb(0).ok());
  EXPECT_TRUE(db.Insert(pay).ok());

  // Defaults of rows written without those columns.
  ASSERT_TRUE(db.Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id) values "
                      "('F2', 1, '001', '1001')")
                  .ok());
  ASSERT_TRUE(
      db.Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no) values ('F2', 1, '001')")
          .ok());
  EXPECT_EQ(db::ValueText(*db.QueryValue("select coin_no from t_rm_payflow where flow_no = 'F2'")),
            "RMB");
  EXPECT_EQ(db::ValueText(*db.QueryValue("select sell_way from t_rm_payflow where flow_no = 'F2'")),
            "A");
  EXPECT_EQ(
      db::ValueText(*db.QueryValue("select sell_way from t_rm_saleflow where flow_no = 'F2'")),
      "A");

  // Sale line numbers are assigned by SQLite and never reused.
  model::TRmSaleflow line;
  // The F2 line above took com_no 1, so this one gets 2. After it is deleted, a plain integer key
  // would hand out 2 again, the highest number left plus one; the next line must get 3 instead.
  // ComNo is put back to 0 before the second insert so that a new number is assigned.
  line.FlowNo = "F3";
  ASSERT_TRUE(db.Insert(line).ok());
  int32_t first = line.ComNo;
  ASSERT_TRUE(db.Exec("delete from t_rm_saleflow where com_no = ?", {first}).ok());
  line.ComNo = 0;
  ASSERT_TRUE(db.Insert(line).ok());
  EXPECT_GT(line.ComNo, first);

  // Account lines have no key; usage counts one row per day and function.
  model::TRmVipAcclist acc;
  acc.FlowNo = "F1";
  acc.CardId = "C1";
  EXPECT_TRUE(db.Insert(acc).ok());
  // The identical record goes in a second time, which any primary key or unique index over these
  // columns would refuse.
  EXPECT_TRUE(db.Insert(acc).ok());
  model::TPosFunc func;
  func.OperDate = "2024-03-18";
  func.FuncId = "plu";
  func.HitNum = 1;
  ASSERT_TRUE(db.Upsert(func).ok());
  func.HitNum = 2;
  ASSERT_TRUE(db.Upsert(func).ok());
  // The second Upsert overwrote the count with 2 rather than adding up to 3, and a plain Insert
  // for the same day and function hits the key. Hence "1/2" below: one row, highest count 2.
  EXPECT_FALSE(db.Insert(func).ok());
  EXPECT_EQ(db::ValueText(*db.QueryValue("select count(*) || '/' || max(hit_num) from t_pos_func")),
            "1/2");
}

// An older item.db: the tables it has keep their layout until an upgrade step adds to them.
void makeVersion1ItemDb(bool imagePathInLowerCase = false, int version = 1) {
  // Builds just two tables, one with a row, and stamps the file with `version`, which decides the
  // upgrade steps that are due. With `imagePathInLowerCase` the item table already has the column,
  // but spelled imagepath where the upgrade step writes ImagePath.
  auto db = db::OpenDB(gvar::ItemDbPath());
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(
      (*db)
          ->Exec("create table t_sys_operator (oper_id varchar(6) not null, oper_name varchar(20), "
                 "constraint pk_t_sys_operator primary key (oper_id))")
          .ok());
  ASSERT_TRUE((*db)->Exec("insert into t_sys_operator values ('1001', '张三')").ok());
  std::string image = imagePathInLowerCase ? ", imagepath varchar(255)" : "";
  ASSERT_TRUE((*db)
                  ->Exec("create table t_bd_item_info (item_no varchar(40) not null primary key" +
                         image + ")")
                  .ok());
  ASSERT_TRUE((*db)->Exec("PRAGMA user_version=" + std::to_string(version)).ok());
}

TEST(InitDbTest, AnOldItemDbIsUpgradedColumnByColumn) {
  testing::FreshWorkDir("initdb");
  makeVersion1ItemDb();
  RunInitDb();
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_TRUE(*db::IsExistColumn("item", "t_sys_operator", "oper_wxid"));
  EXPECT_TRUE(*db::IsExistColumn("item", "t_bd_item_info", "ImagePath"));
  EXPECT_NE(tableSql(gvar::ItemDbPath(), "t_sys_operator")
                .find(R"("oper_wxid" varchar(60) NULL default('') collate nocase)"),
            std::string::npos);
  auto rows = db::GetData(gvar::ItemDbPath(), "select oper_name, oper_wxid from t_sys_operator");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(db::ValueText(rows->at(0).at("oper_name")), "张三");
  EXPECT_EQ(db::ValueText(rows->at(0).at("oper_wxid")), "");
  // The two old tables were passed over by "IF NOT EXISTS" and the other 66 were created around
  // them.
  EXPECT_EQ(Tables(gvar::ItemDbPath()).size(), 68u);
}

TEST(InitDbTest, TheUpgradeOfOneFileIsOneTransaction) {
  testing::FreshWorkDir("initdb");
  makeVersion1ItemDb();
  auto handle = db::Database::Open(gvar::ItemDbPath(), db::Options{false, 1});
  ASSERT_TRUE(handle.ok());
  int commits = 0;
  (*handle)->With([&](db::Conn& c) {
    // SQLite calls the hook each time this connection is about to commit a writing transaction. It
    // belongs to the one connection, so the upgrade has to run on this same handle to be counted.
    // The callback must return 0, as any other value turns the commit into a rollback.
    sqlite3_commit_hook(
        c.Sqlite().getHandle(),
        [](void* n) {
          ++*static_cast<int*>(n);
          return 0;
        },
        &commits);
    return Status();
  });
  ASSERT_TRUE(UpdateItemDb(1, handle->get()).ok());
  // Two added columns and the version write would make three commits if each statement stood
  // alone; one commit shows that they land together.
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_TRUE(*db::IsExistColumn("item", "t_sys_operator", "oper_wxid"));
  EXPECT_TRUE(*db::IsExistColumn("item", "t_bd_item_info", "ImagePath"));
}

TEST(InitDbTest, AFailingUpgradeStepLeavesNothingOfTheUpgrade) {
  testing::FreshWorkDir("initdb");
  auto db = db::OpenDB(gvar::ItemDbPath());
  ASSERT_TRUE(db.ok());
  // A view where the item master should be: creating "if not exists" passes, adding to it fails.
  ASSERT_TRUE(
      (*db)->Exec("create table t_sys_operator (oper_id varchar(6) not null primary key)").ok());
  ASSERT_TRUE((*db)->Exec("create view t_bd_item_info as select 1 as item_no").ok());
  ASSERT_TRUE((*db)->Exec("PRAGMA user_version=1").ok());
  db->reset();
  RunInitDb();
  EXPECT_TRUE(dbMutexFree());
  // The version write shares the transaction with the column steps, so it is undone with them and
  // the next start finds the same steps due again.
  EXPECT_EQ(Version(gvar::ItemDbPath()), 1);
  EXPECT_FALSE(*db::IsExistColumn("item", "t_sys_operator", "oper_wxid"));  // rolled back with it
  std::string errors = LogText("Error");
  EXPECT_NE(
      errors.find(
          R"(ALTER TABLE "t_bd_item_info" ADD COLUMN "ImagePath" varchar(255) collate nocase执行错误:)"),
      std::string::npos);
  // The failure is logged twice: first with the failing statement by the upgrade itself, then
  // under this prefix by the caller that received the returned status.
  EXPECT_NE(errors.find("UpdateItemDb err: "), std::string::npos);
  // sale.db is brought up to date whatever happened to item.db.
  EXPECT_EQ(Tables(gvar::SaleDbPath()).size(), 10u);
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);
}

TEST(InitDbTest, AFailingCreationStatementRollsBackTheWholeFileAndSaleDbStillWorks) {
  testing::FreshWorkDir("initdb");
  auto db = db::OpenDB(gvar::ItemDbPath());
  ASSERT_TRUE(db.ok());
  // A barcode table without its barcode column: its index cannot be made.
  ASSERT_TRUE((*db)->Exec("create table t_bd_item_barcode (item_no varchar(40))").ok());
  db->reset();
  RunInitDb();
  EXPECT_TRUE(dbMutexFree());
  // Only the table made by the test is left: whatever the creation had added before the failing
  // index went with the rollback. The version stays 0 because a failed CreateItemDb returns before
  // UpdateItemDb is reached.
  EXPECT_EQ(Tables(gvar::ItemDbPath()), (std::set<std::string>{"t_bd_item_barcode"}));
  EXPECT_EQ(Version(gvar::ItemDbPath()), 0);
  std::string errors = LogText("Error");
  EXPECT_NE(errors.find("t_bd_item_barcode创建表执行错误:no such column: item_barcode"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("CreateItemDb err: no such column: item_barcode"), std::string::npos);

  EXPECT_EQ(Tables(gvar::SaleDbPath()).size(), 10u);
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);
  auto sale = db::OpenDB(gvar::SaleDbPath());
  ASSERT_TRUE(sale.ok());
  model::TRmPayflow pay;
  pay.FlowNo = "2403180001";
  pay.OperId = "1001";
  pay.CoinNo = "RMB";
  // Setting this column makes the insert depend on the upgrade of sale.db, not just on its
  // creation.
  pay.VoucherHexId = "AB";
  EXPECT_TRUE((*sale)->Insert(pay).ok());
  // RunInitDb ignores the result of the item.db steps, and only a sale.db failure returns before
  // this line is logged, so it appears here despite the error above.
  EXPECT_TRUE(LogText("Trace").find("InitDb...end") != std::string::npos);
}

// The file claims version 4 yet lacks both columns. They stay missing, because the stored version
// alone decides whether a step looks for its column.
TEST(InitDbTest, AnItemDbAtTheCurrentVersionIsNotTested) {
  testing::FreshWorkDir("initdb");
  makeVersion1ItemDb(false, 4);
  RunInitDb();
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_FALSE(*db::IsExistColumn("item", "t_sys_operator", "oper_wxid"));
  EXPECT_FALSE(*db::IsExistColumn("item", "t_bd_item_info", "ImagePath"));
}

TEST(InitDbTest, TheUpgradeFindsAColumnWhateverItsLetterCase) {
  testing::FreshWorkDir("initdb");
  makeVersion1ItemDb(true, 2);
  RunInitDb();
  // SQLite compares column names regardless of ASCII case, so adding ImagePath beside imagepath
  // would fail as a duplicate and roll the upgrade back, leaving version 2. Reaching 4 shows that
  // the column was recognised.
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_FALSE(*db::IsExistColumn("item", "t_bd_item_info", "ImagePath"));  // the exact test
  EXPECT_TRUE(*db::IsExistColumn("item", "t_bd_item_info", "imagepath"));
}

TEST(InitDbTest, TheCloudDownloadBringsItsOwnDatabaseUpToDateQuietly) {
  auto dir = testing::FreshWorkDir("initdb");
  // Remembers how much trace text exists already, so that the check at the end reads only what was
  // logged after this point.
  size_t traced = LogText("Trace").size();
  auto temp = db::OpenDB((dir / "tempDb.db").string());
  ASSERT_TRUE(temp.ok());
  ASSERT_TRUE(CreateItemDb(temp->get()).ok());
  ASSERT_TRUE(UpdateItemDb(0, temp->get()).ok());
  EXPECT_EQ(Tables((dir / "tempDb.db").string()).size(), 68u);
  EXPECT_EQ(Version((dir / "tempDb.db").string()), 4);
  // With a handle given, both calls work on that database alone and never open the till's own
  // item.db.
  EXPECT_FALSE(fs::exists(gvar::ItemDbPath()));
  std::string later = LogText("Trace").substr(traced);
  EXPECT_EQ(later.find("item.db created"), std::string::npos);
  EXPECT_EQ(later.find("item.db updated"), std::string::npos);
}

TEST(InitDbTest, InitDbRunsTheTaskInTheBackgroundUnderItsGuard) {
  testing::FreshWorkDir("initdb");
  std::promise<bool> ran;
  bool heldDuringTask = false;
  Status st = InitDb([&](const std::function<void()>& body) {
    body();
    // Asked from inside the guard, just after the body: the lock lives in RunInitDb, so it must be
    // gone before the guard itself ends.
    heldDuringTask = !dbMutexFree();
    ran.set_value(true);
  });
  EXPECT_TRUE(st.ok());
  // The guard captures locals of this test by reference, so the test has to wait here before going
  // on. It also must not switch the process-wide paths to another folder while the task is using
  // them.
  ASSERT_TRUE(ran.get_future().get());
  EXPECT_FALSE(heldDuringTask);  // released when the body returns
  EXPECT_EQ(Version(gvar::ItemDbPath()), 4);
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);

  // The download waits for the task through DbMutex.
  testing::FreshWorkDir("initdb2");
  std::promise<void> done;
  {
    // With the mutex held, the new task blocks on RunInitDb's first line, so no file can appear.
    // The inner scope has to close before the wait on `done`, or the task and the test would wait
    // for each other forever.
    std::lock_guard held(DbMutex);
    InitDb([&](const std::function<void()>& body) {
      body();
      done.set_value();
    });
    EXPECT_FALSE(fs::exists(gvar::SaleDbPath()));  // cannot have started
  }
  done.get_future().get();
  EXPECT_EQ(Version(gvar::SaleDbPath()), 3);
}

}  // namespace
}  // namespace zavropos::dataexchange
