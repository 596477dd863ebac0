// The test catalogue and the fixture of the sale core's tests.
#include "zavropos/app/sale/sale_test_support.h"

#include <fstream>

#include "zavropos/app/sale/standins.h"

namespace zavropos::sale::testing {
namespace {

// A failed ASSERT leaves only this function. The failure is recorded against the test, but
// MakeItemDb carries on with its next table.
template <class R>
void createTable(db::Database& db) {
  ASSERT_TRUE(db.Exec(model::CreateTableSql<R>()).ok()) << R::TableName();
  for (const auto& sql : model::CreateIndexSqls<R>()) ASSERT_TRUE(db.Exec(sql).ok());
}

}  // namespace

void MakeItemDb(const std::string& path, const std::vector<TestItem>& items,
                const std::string& branchNo) {
  std::filesystem::remove(path);
  // SQLite keeps its write-ahead log and shared memory beside the database under these names. They
  // go with the main file, so that nothing left from an earlier catalogue is applied to the new
  // one.
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  auto opened = db::Database::Open(path);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  // Refers into opened, so it is valid only inside this function; Catalogue opens the finished
  // file again for the tests.
  auto& db = **opened;
  createTable<model::TBdItemInfo>(db);
  createTable<model::TPcBranchPrice>(db);
  createTable<model::TBdItemBarcode>(db);
  createTable<model::TBdBaseCode>(db);
  createTable<model::TSysOperDataGrant>(db);
  createTable<model::TSysOperator>(db);
  createTable<model::TRmSaleman>(db);
  createTable<model::TBdItemCombsplit>(db);
  createTable<model::TbdItemCls>(db);
  createTable<model::TSysPluKey>(db);
  // The look-ups of every scan: an extra barcode, and the exact-match option's columns.
  for (const char* sql :
       {"CREATE INDEX IF NOT EXISTS idx_item_barcode ON t_bd_item_barcode (item_barcode)",
        "CREATE INDEX IF NOT EXISTS idx_item_subno ON t_bd_item_info (item_subno)",
        "CREATE INDEX IF NOT EXISTS idx_item_name ON t_bd_item_info (item_name)",
        "CREATE INDEX IF NOT EXISTS idx_item_rem ON t_bd_item_info (item_rem)",
        "CREATE INDEX IF NOT EXISTS idx_item_supcust ON t_bd_item_info (item_supcust)"}) {
    ASSERT_TRUE(db.Exec(sql).ok());
  }
  std::vector<model::TBdItemInfo> rows;
  std::vector<model::TPcBranchPrice> prices;
  std::vector<model::TBdItemBarcode> barcodes;
  for (const auto& it : items) {
    model::TBdItemInfo r;
    r.ItemNo = it.itemNo;
    // Both number columns hold the same value, so a look-up by either one finds the item.
    r.ItemSubno = it.itemNo;
    r.ItemName = it.name;
    r.UnitNo = "个";
    r.SalePrice = it.price;
    r.CombineSta = it.combineSta;
    r.MeasureFlag = it.measureFlag;
    r.Status = "1";
    r.EnDis = "1";
    r.ChangePrice = "1";
    r.EnGift = "1";
    r.ItemStock = it.stockFlag;
    r.ItemRem = it.rem;
    r.Memo = it.memo;
    r.BaseSnFlag = it.snFlag;
    r.SaleMinPrice = it.minPrice;
    r.StockType = "B";
    r.PurchaseSpec = 1;
    rows.push_back(r);
    // With "-" the item gets no branch price row at all. Any other flag gives it a row with the
    // same price as the item itself, so a test that needs two different prices has to change a row
    // afterwards.
    if (it.saleFlag != "-") {
      model::TPcBranchPrice p;
      p.BranchNo = branchNo;
      p.ItemNo = it.itemNo;
      p.SalePrice = it.price;
      p.SaleFlag = it.saleFlag;
      prices.push_back(p);
    }
    // One row for each extra barcode: the default bread, 6900000000001, gets a single row with
    // EXTRA001, and the other default items get none.
    for (const auto& b : it.barcodes) {
      model::TBdItemBarcode bc;
      bc.ItemNo = it.itemNo;
      bc.ItemBarcode = b;
      barcodes.push_back(bc);
    }
  }
  ASSERT_TRUE(db.InsertBatch(std::span(rows)).ok());
  ASSERT_TRUE(db.InsertBatch(std::span(prices)).ok());
  // This list is empty when no item has an extra barcode, and the batch insert is still expected
  // to succeed.
  ASSERT_TRUE(db.InsertBatch(std::span(barcodes)).ok());
}

// Much of the state here is global to the process and outlives a test, so it is set again for each
// one. The order matters: folder and log, globals, configuration, roles, bill, settings, and then
// the databases.
void SaleTest::SetUp() {
  namespace fs = std::filesystem;
  // Named by the test alone (the crash tests' child processes find their folder so): the tests
  // of one program, which run side by side in one folder, need names of their own.
  dir_ = fs::current_path() /
         ("sale_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // A task of the case before (a test that runs several cases resets between them) may still
  // write a log line: the log leaves the folder before the folder is removed, or the line would
  // make a file in it while it goes.
  logger::SetLogDir((fs::current_path() / "sale_log_between_tests").string());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  logger::SetLogDir((dir_ / "Log").string());
  logger::SetConsoleEcho(false);
  gvar::InitGlobals(dir_.string());
  // The temporary stream closes at the end of the statement, so both files are complete on disk
  // before InitLocalConfig is called.
  std::ofstream(dir_ / "config.json") << "{}";
  std::ofstream(dir_ / "pos.json") << "{}";
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  gvar::CurProductType.Set("1");
  gvar::CurBranchNo.Set("0001");
  gvar::CurPosNo.Set("01");
  gvar::DefaultSaleMan.Set("9999");
  gvar::CurServiceUrl.Set("");
  gvar::IsOnline = false;
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1001";
  oper->OperName = "收银员";
  oper->DataGrant = "1";
  gvar::CurOperator.Set(oper);
  gvar::CurOperId.Set("1001");

  auto bind = [](auto& role, auto*& raw, auto fake) {
    // The raw pointer has to be taken before the move, which leaves fake empty. The role then owns
    // the object, and the fixture's pointer is good only while that role keeps it.
    raw = fake.get();
    role.Set(std::move(fake));
  };
  bind(Pages, pages_, std::make_unique<FakePages>());
  bind(SharedFuncs, shared_, std::make_unique<FakeShared>());
  bind(Config, config_, std::make_unique<FakeConfig>());
  bind(PaymentCore, payment_, std::make_unique<FakePayment>());
  bind(Membership, members_, std::make_unique<FakeMembership>());
  bind(Display, display_, std::make_unique<FakeDisplay>());
  bind(Exchange, exchange_, std::make_unique<FakeExchange>());
  bind(Queries, queries_, std::make_unique<FakeQueries>());
  bind(Scale, scale_, std::make_unique<FakeScale>());
  bind(Ai, ai_, std::make_unique<FakeAi>());
  bind(Promotions, promos_, std::make_unique<FakePromotions>());
  BindSaleRoles("1");
  BindOwnNeighboursAndTestStandIns();
  sale_ = NewSale();
  {
    // The block ends the lock before Settings and the databases are dealt with. The payment and
    // parked bills are cleared along with the current one, so a test starts with a single bill.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    gvar::CurPayData = NewPayState();
    gvar::PaySaleData.reset();
    gvar::PayPayData.reset();
    gvar::ParkedSaleData.reset();
    gvar::ParkedPayData.reset();
    ParkedPaySaleData.reset();
  }
  // From here to the key list, globals changed by an earlier test in the same process go back to
  // fixed starting values.
  KeepMemberOnRestart = false;
  MemberRemovedInPay = false;
  PrintReceipts = true;
  DeleteBusy = false;
  LineRightGranted = false;
  // Comes before the scale values are reset, and StopScaleTasks is put back to false only after
  // it.
  EndScaleTasks();
  ScaleWeight = 0;
  ScaleStable = false;
  ScaleTare = 0;
  ScaleConfigured = false;
  StopScaleTasks = false;
  WeightDisplayTrace = false;
  SaleFuncList.Set({});
  Screen.Set({});
  Settings({});
  // The defaults cover two items with measure flag "0", one of them with an extra barcode, and two
  // with flag "1". A test needing more calls Catalogue again, which replaces these four.
  Catalogue({{"6901234567892", "矿泉水", 2.5f},
             {"6900000000001", "面包", 8.03f, "0", "0", {"EXTRA001"}},
             {"12345", "苹果", 12.0f, "1"},
             {"54321", "香蕉", 6.0f, "1"}});
  auto saleDb = db::Database::Open((dir_ / "sale.db").string(), db::Options{true, 2});
  ASSERT_TRUE(saleDb.ok());
  // Only the sale flow table is created, without its indexes; a test that touches another table of
  // sale.db must create it first.
  ASSERT_TRUE((*saleDb)->Exec(model::CreateTableSql<model::TRmSaleflow>()).ok());
  db::SetSaleDb(*saleDb);
}

void SaleTest::TearDown() {
  // Background work is ended and waited for before the databases are taken away, so that no task
  // is still using them.
  EndScaleTasks();
  WaitBackgroundForTest();
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
}

// Both tables are filled before LoadSaleParams runs, since it loads from them. The system table is
// replaced as a whole, so a second call must repeat the system values it wants to keep.
void SaleTest::Settings(const Values& till, const Values& system) {
  std::vector<model::TSysSystem> rows;
  for (const auto& [k, v] : till) rows.push_back({k, v, false});
  gfunc::ReplacePosParams(rows);
  gvar::ParamTable table;
  for (const auto& [k, v] : system) table[k] = {k, v, false};
  gvar::SysParams.Store(std::move(table));
  std::lock_guard lock(gfunc::SaleParamsLock);
  ASSERT_EQ(gfunc::LoadSaleParams("0").Code, 200);
}

void SaleTest::Catalogue(const std::vector<TestItem>& items) {
  // Lets go of the current database before its file is removed and rebuilt under the same path.
  db::SetItemDb(nullptr);
  const std::string path = (dir_ / "item.db").string();
  MakeItemDb(path, items);
  auto opened = db::Database::Open(path);
  ASSERT_TRUE(opened.ok());
  db::SetItemDb(*opened);
}

model::SaleData SaleTest::Bill() {
  std::lock_guard lock(gvar::BillLock);
  // Returns a copy made under the lock, so a test can examine it freely but cannot change the live
  // bill through it.
  return *gvar::CurSaleData;
}

ResultData SaleTest::Key(const std::string& funcId, const std::string& input) {
  CallFuncParam call;
  call.FuncId = funcId;
  call.Input = input;
  ResultData r = sale_->CallKeyFunc(call);
  // Waits for background work, so its effects are in place when the test looks at the bill or the
  // fakes. The answer itself was taken before the wait.
  WaitBackgroundForTest();
  return r;
}

}  // namespace zavropos::sale::testing
