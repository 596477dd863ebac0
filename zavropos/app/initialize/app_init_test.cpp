// The start-up over real settings files in a scratch working folder: the answers of AppInit
// (missing address, missing branch or till, an offline back office), the values it sets, and the
// update check's values and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/first_download.h"
#include "zavropos/app/initialize/initialize.h"

namespace zavropos::initialize {
namespace {

namespace fs = std::filesystem;

// Drives AppInit and CheckUpdate with settings read from files and with the outside work replaced
// by hooks in services(). A test writes config.json and pos.json, swaps in the hooks it needs and
// calls the start-up; where a spawned task does the work, it waits for the tasks before reading
// the globals, the databases or the log. Hooks, database handles and gvar values are process-wide,
// so the fixture resets those the start-up depends on. The tests after the fixture check the first
// download's single run and bounded wait, and the cloud till's exit upload.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::current_path() /
           ("till_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    // Any value but "3" takes AppInit down the back-office branch.
    gvar::CurProductType.Set("1");
    gvar::CurServiceUrl.Set("");
    gvar::CurBranchNo.Set("");
    gvar::CurPosNo.Set("");
    // Starts as online, so the offline test proves that the connection check turned it off.
    gvar::IsOnline = true;
    // Puts the default hooks back. The two stubs below must come after it, or this assignment
    // would wipe them.
    services() = Services{};
    // AppInit keeps handles that are already open, so without this a test would go on using the
    // databases of the test before it.
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    // Counts the request and fetches nothing. Both stubs hold `this`, so no task may outlive the
    // fixture.
    services().StartDownload = [this] { ++downloads_; };
    services().WaitFirstDownload = [this](std::chrono::milliseconds) {
      ++waits_;
      return true;
    };
  }
  void TearDown() override {
    // Must come first: the tasks still call through services() and count into this object, so the
    // hooks may be replaced and the fixture destroyed only once they have ended.
    WaitStartupTasksForTest();
    services() = Services{};
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
  }

  void writeFiles(const std::string& config, const std::string& pos = "{}") {
    std::ofstream(dir_ / "config.json", std::ios::binary) << config;
    std::ofstream(dir_ / "pos.json", std::ios::binary) << pos;
    // The two streams above are temporaries, closed at the end of their statements, so whole files
    // are read here. Each call replaces both registries, which lets one test run several settings
    // in turn.
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
  }

  // Joins the text of the log files whose names begin with `kind`. The folder is walked in no
  // fixed order, so the result is fit for searching, not for checking sequence.
  std::string log(const std::string& kind) const {
    std::string all;
    // With an error code a missing Log folder gives an empty text instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "Log", ec)) {
      if (e.path().filename().string().rfind(kind, 0) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  fs::path dir_;
  // Atomic because the start-up task counts waits_ on another thread.
  std::atomic<int> downloads_{0};
  std::atomic<int> waits_{0};
};

TEST_F(StartupTest, IncompleteSettingsAnswer300AndStopThere) {
  struct Case {
    const char* name;
    std::string config;
    std::string msg;
    // The globals expected after the call, not further input.
    std::string url, branch, till;
  };
  // The first case must stay first: AppInit returns before it reads branch and till, so they are
  // still empty from SetUp, though the file holds 0001 and 1001. In the second the address ends in
  // ":9" and the global in ":9/", as the slash is added before the branch and till are checked.
  const Case cases[] = {
      {"no address", R"({"BranchNo":"0001","PosId":"1001"})", "未设置后台服务地址!", "", "", ""},
      {"branch without till", R"({"ServiceUrl":"http://127.0.0.1:9","BranchNo":"0001"})",
       "门店编码或POS机号未设置!", "http://127.0.0.1:9/", "0001", ""},
      {"till without branch", R"({"ServiceUrl":"http://127.0.0.1:9/","PosId":"1001"})",
       "门店编码或POS机号未设置!", "http://127.0.0.1:9/", "", "1001"},
  };
  for (const auto& c : cases) {
    writeFiles(c.config);
    auto r = AppInit();
    EXPECT_EQ(r.Code, 300) << c.name;
    EXPECT_EQ(r.Msg, c.msg) << c.name;
    EXPECT_TRUE(r.Data.is_null()) << c.name;
    EXPECT_EQ(gvar::CurServiceUrl.Get(), c.url) << c.name;
    EXPECT_EQ(gvar::CurBranchNo.Get(), c.branch) << c.name;
    EXPECT_EQ(gvar::CurPosNo.Get(), c.till) << c.name;
    EXPECT_NE(log("Error").find(c.msg), std::string::npos) << c.name;
  }
  // Each of these answers is given before StartDownload is reached.
  EXPECT_EQ(downloads_, 0);
}

TEST_F(StartupTest, OfflineBackOfficeStillStartsTheTill) {
  // Nothing listens at the address: offline, and the start goes on in the same way.
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9","BranchNo":"0001","PosId":"1001",
                 "ProductID":"7","BranchName":"总店"})");
  auto r = AppInit();
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_FALSE(gvar::IsOnline);
  EXPECT_EQ(gvar::CurServiceUrl.Get(), "http://127.0.0.1:9/");
  EXPECT_EQ(gvar::CurProductID.Get(), "7");
  EXPECT_EQ(downloads_, 1);
  // The start-up task does the waiting, so waits_ is settled only when the tasks are idle.
  WaitStartupTasksForTest();
  EXPECT_EQ(waits_, 1);
  EXPECT_NE(log("Trace").find("网络状态:false"), std::string::npos);
  EXPECT_NE(log("Error").find("获取联网状态出错"), std::string::npos);
}

TEST_F(StartupTest, DatabasesOpenedOnceForTheRunAndTheStartUpTaskReadsTheFirstDownload) {
  // Makes the tables first; the hook below inserts into two of them.
  dataexchange::RunInitDb();
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9/","BranchNo":"0001","PosId":"1001",
                 "BranchName":"旧名"})");
  // AppInit itself does not copy BranchName from the settings on this path, so the old values are
  // set by hand to show that the task replaces them.
  gvar::CurBranchName.Set("旧名");
  gvar::CurPosStore.Set("0001");
  // The first download phase brings the branch and the till; the start-up task waits for it.
  services().WaitFirstDownload = [this](std::chrono::milliseconds limit) {
    // EXPECT and not ASSERT in this hook: ASSERT returns without a value, which a lambda returning
    // bool cannot do.
    EXPECT_EQ(limit, kFirstDownloadLimit);
    auto item = db::OpenDB(gvar::ItemDbPath());
    EXPECT_TRUE(item.ok());
    auto a = (*item)->Exec(
        "insert or replace into t_bd_branch_info (branch_no, branch_name) values ('0001', "
        "'样例门店')");
    EXPECT_TRUE(a.ok()) << a.status().message();
    auto b = (*item)->Exec(
        "insert or replace into t_sys_pos_status (branch_no, pos_id, pos_store, oper_date) "
        "values ('0001', '1001', '0009', '20240318')");
    EXPECT_TRUE(b.ok()) << b.status().message();
    ++waits_;
    return true;
  };
  ASSERT_EQ(AppInit().Code, 200);
  auto item = db::ItemDb();
  auto sale = db::SaleDb();
  ASSERT_TRUE(item && sale);
  // Until the tasks end, the two globals may still hold the old name and 0001.
  WaitStartupTasksForTest();
  EXPECT_EQ(gvar::CurBranchName.Get(), "样例门店");
  EXPECT_EQ(gvar::CurPosStore.Get(), "0009");

  // The connection page runs the start-up again: the handles that tasks may hold stay.
  ASSERT_EQ(AppInit().Code, 200);
  // Compares the handles, not the contents: a database opened a second time would give a different
  // one.
  EXPECT_EQ(db::ItemDb(), item);
  EXPECT_EQ(db::SaleDb(), sale);
  EXPECT_EQ(downloads_, 2);  // asked twice; the download itself starts no second run
}

// The goods query's substring index is made by a task of the start-up, so the login does not wait
// for it; the items written later reach it through its change log.
TEST_F(StartupTest, AStartUpTaskMakesTheGoodsQuerysSubstringIndex) {
  dataexchange::RunInitDb();
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9/","BranchNo":"0001","PosId":"1001"})");
  {
    // The handle is closed at the end of this block. The item is written before the index exists,
    // so only the first build can bring it in.
    auto item = db::OpenDB(gvar::ItemDbPath());
    ASSERT_TRUE(item.ok());
    ASSERT_TRUE(
        (*item)
            ->Exec("insert into t_bd_item_info (item_no, item_name) values ('A1', '开机前的货')")
            .ok());
  }
  ASSERT_EQ(AppInit().Code, 200);
  WaitStartupTasksForTest();
  auto item = db::ItemDb();
  ASSERT_TRUE(item);
  // A failed query counts as -1, so a missing table shows up as a wrong number.
  auto count = [&](const std::string& sql) {
    auto v = item->QueryValue(sql);
    return v.ok() ? std::get<int64_t>(*v) : -1;
  };
  // Two search tables and a change log for each make 4.
  EXPECT_EQ(count("select count(*) from sqlite_master where name in ('t_bd_item_search', "
                  "'t_bd_item_barcode_search', 't_bd_item_search_log', "
                  "'t_bd_item_barcode_search_log')"),
            4);
  EXPECT_EQ(
      count("select count(*) from t_bd_item_search where t_bd_item_search match '\"开机前\"'"), 1);
  // The first build has ended by now, so this item can be found only through the refresh below.
  ASSERT_TRUE(
      item->Exec("insert into t_bd_item_info (item_no, item_name) values ('B1', '开机后的货')")
          .ok());
  ASSERT_TRUE(dataexchange::RefreshItemSearch(*item).ok());
  EXPECT_EQ(
      count("select count(*) from t_bd_item_search where t_bd_item_search match '\"开机后\"'"), 1);
}

// A page that calls the start-up while the creation task still builds the databases: the bills a
// crash left are replayed only once sale.db has every column (a replay into a half-made sale.db
// failed and left the bill unsaved until the next start).
TEST_F(StartupTest, TheStartUpWaitsForTheDatabasesCreationBeforeItReplaysTheBills) {
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9/","BranchNo":"0001","PosId":"1001"})");
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // InitDb hands the creation work to this runner as `body`. The runner waits on another thread
  // until `release` is set, and unlocks before the work so that the mutex is not held during it.
  ASSERT_TRUE(dataexchange::InitDb([&](const std::function<void()>& body) {
                std::unique_lock lock(mu);
                cv.wait(lock, [&] { return release; });
                lock.unlock();
                body();
              }).ok());
  // Shows that the creation is still pending; otherwise the rest of the test would prove nothing.
  EXPECT_FALSE(dataexchange::WaitInitDb(std::chrono::milliseconds(50)));
  // Atomic because this thread reads it while AppInit runs; `complete` can be plain, as it is read
  // only after the join.
  std::atomic<bool> replayed{false};
  bool complete = false;
  services().ReplayBills = [&] {
    auto sale = db::OpenDB(gvar::SaleDbPath());
    ASSERT_TRUE(sale.ok());
    auto cols = (*sale)->Query(
        "select name from pragma_table_info('t_rm_payflow') "
        "where name = 'voucher_hexid'");
    // Records whether the column was there at the moment of the replay, which a check after the
    // test could not tell.
    complete = cols.ok() && !cols->empty();
    replayed = true;
  };
  model::ResultData answer;
  // AppInit blocks in WaitInitDb, so it needs its own thread while this one releases the creation.
  std::thread startUp([&] { answer = AppInit(); });
  // Time enough for a start-up that did not wait to reach the replay. kInitDbLimit has to be
  // longer than this pause, since AppInit goes on to the replay once that limit has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(replayed);
  {
    // Set under the mutex, so the runner cannot miss the wake-up between testing `release` and
    // going to sleep.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  startUp.join();
  EXPECT_EQ(answer.Code, 200) << answer.Msg;
  EXPECT_TRUE(replayed);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(dataexchange::WaitInitDb(std::chrono::milliseconds(0)));
}

TEST_F(StartupTest, AStalledFirstDownloadDoesNotHoldTheStartUpTask) {
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9/","BranchNo":"0001","PosId":"1001"})");
  gvar::CurBranchName.Set("旧名");
  // False means the limit passed. The task logs that and still reads the branch values; nothing
  // has stored a branch here, so the old name must stay.
  services().WaitFirstDownload = [](std::chrono::milliseconds) { return false; };
  ASSERT_EQ(AppInit().Code, 200);
  WaitStartupTasksForTest();
  EXPECT_EQ(gvar::CurBranchName.Get(), "旧名");
  EXPECT_NE(log("Error").find("等待首次下载数据超时"), std::string::npos);
}

TEST_F(StartupTest, UnopenableDatabaseAnswers400AndTheDownloadGoesOn) {
  writeFiles(R"({"ServiceUrl":"http://127.0.0.1:9/","BranchNo":"0001","PosId":"1001"})");
  fs::create_directories(dir_ / "item.db");  // a folder where the file should be
  auto r = AppInit();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "打开数据库item.db错误!");
  // AppInit asks for the download before it opens item.db, so the failure comes too late to
  // prevent it.
  EXPECT_EQ(downloads_, 1);
  EXPECT_NE(log("Error").find("打开数据库item.db错误!,"), std::string::npos);
}

TEST_F(StartupTest, UpdateCheckReadsTheProxyOnlyFromAnExistingItemDb) {
  // The proxy is process-wide, so it is cleared here and again at the end.
  http::SetHttpProxy("");
  writeFiles("{}");
  CheckUpdate();
  // Opening a SQLite file normally creates it; a mere update check must leave no empty item.db
  // behind.
  EXPECT_FALSE(fs::exists(dir_ / "item.db"));
  dataexchange::RunInitDb();
  auto item = db::OpenDB(gvar::ItemDbPath());
  ASSERT_TRUE(item.ok());
  // The second key differs only by its last character, and its value "x" would show if the wrong
  // row were taken.
  auto put = (*item)->Exec(
      "insert into t_sys_system (sys_var_id, sys_var_value) values "
      "('http_wgc_proxy', 'http://127.0.0.1:3128'), ('http_wgc_proxy2', 'x')");
  ASSERT_TRUE(put.ok()) << put.status().message();
  CheckUpdate();
  EXPECT_EQ(http::HttpProxy(), "http://127.0.0.1:3128");
  http::SetHttpProxy("");
}

TEST_F(StartupTest, CloudFlavourRunsTheCloudStartUp) {
  gvar::CurProductType.Set("3");
  // Empty settings are enough, because the cloud branch never reaches the address, branch and till
  // checks.
  writeFiles("{}");
  int replays = 0;
  services().ReplayBills = [&] { ++replays; };
  auto r = AppInit();
  EXPECT_EQ(r.Code, 400);
  // The default CyInitBaseData hook refuses, and AppInit passes its message on unchanged.
  EXPECT_EQ(r.Msg, "此功能不支持");
  EXPECT_EQ(replays, 0) << "no replay before the cloud start-up opened sale.db";
  services().CyInitBaseData = [] { return std::pair<bool, std::string>{true, ""}; };
  EXPECT_EQ(AppInit().Code, 200);
  // Zero over both calls: the cloud branch does not use StartDownload.
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(replays, 1) << "the bills a crash left are replayed after the cloud start-up";
}

TEST_F(StartupTest, UpdateCheckReadsTheTillAndItsAiSettings) {
  struct Case {
    const char* ai;      // till parameter ai_balance_type, "" absent
    const char* before;  // AiBalanceType before
    const char* after;
  };
  // The one-letter "S" and an absent value leave the old type. "SF2" gives "SF", while lower-case
  // "sf1" ends as "YY" just like "NONE", so case matters.
  const Case cases[] = {
      {"S", "kept", "kept"}, {"NONE", "kept", "YY"}, {"sf1", "kept", "YY"},
      {"SF2", "kept", "SF"}, {"", "kept", "kept"},
  };
  for (const auto& c : cases) {
    // For "S" this gives {"pos":{"double_module":"1","ai_balance_type":"S"}}; for "" the second
    // member is left out altogether.
    std::string pos = std::string(R"({"pos":{"double_module":"1")") +
                      (*c.ai ? std::string(R"(,"ai_balance_type":")") + c.ai + "\"" : "") + "}}";
    writeFiles(R"({"MerchantId":"M1","ProductID":"40","BranchNo":"0001","BranchName":"总店",
                   "PosId":"1001","TenantName":"T"})",
               pos);
    // Set anew for each case, or "kept" could not be told from the result of the case before.
    AiBalanceType.Set(c.before);
    auto r = CheckUpdate();
    EXPECT_EQ(r.Code, 200);
    EXPECT_EQ(AiBalanceType.Get(), c.after) << c.ai;
  }
  EXPECT_TRUE(DoubleModule);
  EXPECT_EQ(gvar::CurMerchantId.Get(), "M1");
  EXPECT_EQ(gvar::ProductName.Get(), "翠屿|棠舟版");
  EXPECT_EQ(gvar::CurBranchName.Get(), "总店");
  EXPECT_EQ(gvar::CurPosNo.Get(), "1001");
  EXPECT_EQ(gvar::CurTenantName.Get(), "T");

  // Only "1" turns the flag on. It is on from the loop above, so the first value also shows that
  // it is turned off again.
  for (const char* v : {"11", "true", "0"}) {
    writeFiles("{}", std::string(R"({"pos":{"double_module":")") + v + "\"}}");
    CheckUpdate();
    EXPECT_FALSE(DoubleModule) << v;
  }
}

TEST_F(StartupTest, UpdateDueAnswers300WithTheRecordAndStartsThatUpdate) {
  writeFiles(R"({"MerchantId":"M1"})");
  std::mutex mu;
  std::vector<int> kinds;
  // Runs on the spawned tasks, hence the mutex. It refers to locals of this test, so the tasks
  // must end before the test returns, which is earlier than TearDown.
  services().Upgrade = [&](int kind) {
    std::lock_guard lock(mu);
    kinds.push_back(kind);
  };
  services().CheckForUpdate = [] { return UpdateCheck{true, "2024040101", ""}; };
  auto due = CheckUpdate();
  EXPECT_EQ(due.Code, 300);
  EXPECT_EQ(due.Data["ExecCode"], "1");
  EXPECT_EQ(due.Data["LockNo"], "M1");
  EXPECT_EQ(due.Data["CurrVersion"], gvar::AppVersion);
  EXPECT_EQ(due.Data["Msg"], "正在下载版本：2024040101");
  // CheckUpdate keeps the result of the check for later use besides answering with it.
  EXPECT_TRUE(PendingUpdate.Get().Due);

  // No update due, with an error text: the page still gets 200 and no data, and CheckUpdate spawns
  // Upgrade(2) instead of Upgrade(1).
  services().CheckForUpdate = [] { return UpdateCheck{false, "", "网络异常"}; };
  auto none = CheckUpdate();
  EXPECT_EQ(none.Code, 200);
  EXPECT_TRUE(none.Data.is_null());
  WaitStartupTasksForTest();
  std::lock_guard lock(mu);
  // The two guarded tasks run side by side: either may report first.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zavropos::initialize

namespace zavropos::initialize {
namespace {

// A second start-up while the first download runs starts none, and the waits give up at their
// limit while the first phase stalls.
TEST(FirstDownload, OneRunAtATimeAndABoundedWait) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> runs{0};
  // Counts the run, then blocks until `release`, which keeps the first phase open for as long as
  // the test wants.
  auto run = [&] {
    ++runs;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  };
  StartFirstDownload(run);
  // The first run is still held, so this call must not start another.
  StartFirstDownload(run);
  EXPECT_FALSE(WaitFirstDownloadPhase(std::chrono::milliseconds(20)));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Thirty seconds is only the limit for a failure; the wait returns as soon as the phase ends.
  EXPECT_TRUE(WaitFirstDownloadPhase(std::chrono::seconds(30)));
  // The end of the phase and the end of the background work are separate waits. Both are needed
  // before the count is read and another run is started.
  dataexchange::WaitBackgroundForTest();
  EXPECT_EQ(runs, 1);
  // Once it ended, a later start-up may download again.
  StartFirstDownload(run);
  // `release` is still true, so this run passes straight through.
  EXPECT_TRUE(WaitFirstDownloadPhase(std::chrono::seconds(30)));
  dataexchange::WaitBackgroundForTest();
  EXPECT_EQ(runs, 2);
}

// A first phase the loops or the key started (not the start-up) is waited for too.
TEST(FirstDownload, TheWaitCoversADownloadStartedElsewhere) {
  // Raises the shared counter by hand, as a download started elsewhere would; StartFirstDownload
  // is not involved. The Done() below must match it, or the count would stay up for later waits.
  dataexchange::BaseDataWait.Add(1);
  EXPECT_FALSE(WaitFirstDownloadPhase(std::chrono::milliseconds(20)));
  std::thread done([] { dataexchange::BaseDataWait.Done(); });
  EXPECT_TRUE(WaitFirstDownloadPhase(std::chrono::seconds(30)));
  done.join();
}

// The exit's "synchronise now" on a cloud till runs the cloud flavour's upload, not the back
// office's pass.
TEST(ExitUpload, ACloudTillAsksTheBoundFlavourForAnUploadRun) {
  struct Counting final : dataexchange::ITransDataApi {
    std::atomic<int> uploads{0};
    void DownloadData(int, bool) override {}
    // Ends a run as the exchange expects: idle is set under its lock first, then Done() wakes the
    // waiter, which so finds the state already idle. Without Done() the Wait() below would not
    // return.
    void UploadData(int, bool) override {
      ++uploads;
      {
        std::lock_guard lock(dataexchange::UploadStateLock);
        dataexchange::UploadIdle = true;
      }
      dataexchange::UploadWait.Done();
    }
  };
  // There is no fixture here, so the test saves these globals and puts them back itself.
  const std::string type = gvar::CurProductType.Get();
  const bool online = gvar::IsOnline.load();
  auto counting = std::make_unique<Counting>();
  // Taken before the move, since `counting` is empty afterwards. The count has to be read before
  // ResetForTest lets the object go.
  Counting* c = counting.get();
  dataexchange::TransDataApi.ResetForTest();
  dataexchange::TransDataApi.Set(std::move(counting));
  // Type "3" together with being online is the state under test; the upload has to reach the
  // object bound above.
  gvar::CurProductType.Set("3");
  gvar::IsOnline = true;
  StartUploadTask();
  dataexchange::UploadWait.Wait();
  EXPECT_EQ(c->uploads.load(), 1);
  dataexchange::TransDataApi.ResetForTest();
  dataexchange::ResetExchangeStateForTest();
  gvar::CurProductType.Set(type);
  gvar::IsOnline = online;
}

}  // namespace
}  // namespace zavropos::initialize
