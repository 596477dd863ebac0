// The loops with a clock the test drives, the network check against a connection test the test
// answers, the data-exchange key in both flavours, and the item pictures.
#include "zavropos/app/initialize/dataexchange/loops.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"
#include "zavropos/app/initialize/dataexchange/pictures.h"

// The ThreadSanitizer runtime looks this function up by its C name at start-up, so it must stay
// extern "C" and outside the namespace. Only race reports that involve libcpp-httplib.so are
// silenced.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::dataexchange {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::ordered_json;
using std::chrono::seconds;

// A clock for one loop: records every sleep asked for and says stop after `rounds` of them.
struct Clock {
  // The loop gets `rounds` true answers and then one false. Clock(2) answers true, true, false, so
  // three sleeps are recorded, and a loop that sleeps last makes three passes while one that
  // sleeps first makes two.
  explicit Clock(int rounds) : left(rounds) {}
  std::vector<seconds> asked;
  int left;
  // Runs after the sleep is recorded and before the answer is given, which lets a test change the
  // state between two passes of a loop.
  std::function<void()> beforeWake;
  LoopSleep Fn() {
    // The function refers to this clock and does not copy it, so the clock must outlive the loop.
    return [this](seconds d) {
      asked.push_back(d);
      if (beforeWake) beforeWake();
      return left-- > 0;
    };
  }
};

class Loops : public xtest::ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    xtest::OpenTillDatabases();
    // Messages sent to the pages land in `page_`, where calls() finds them.
    gvar::WindowContext.store(&page_);
    // Tests start in the back-office flavour. The cloud test sets "3" itself.
    gvar::CurProductType.Set("1");
    ResetExchangeStateForTest();
    TransDataApi.ResetForTest();
  }
  void TearDown() override {
    // Running work is waited for first, because it may still use the page, the parameters and the
    // databases that the lines below take away.
    WaitDownloadIdleForTest();
    WaitBackgroundForTest();
    page_.WaitIdle();
    gvar::WindowContext.store(nullptr);
    TransDataApi.ResetForTest();
    ResetExchangeStateForTest();
    gfunc::ReplacePosParams({});
    xtest::CloseTillDatabases();
    ExchangeTest::TearDown();
  }
  // The events the page received with the function id, as (event, data).
  std::vector<std::pair<std::string, Json>> calls(const std::string& funcId) {
    // Messages keep the order in which the page received them, so tests can index them. One
    // without a FuncId reads as "" and is left out.
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& [name, args] : xtest::ReceivedAll(page_)) {
      if (args.at(0).value("FuncId", "") == funcId) out.emplace_back(name, args.at(0).at("Data"));
    }
    return out;
  }
  webshell::testing::FakePage page_;
};

TEST_F(Loops, TheUploadLoopRunsAtOnceThenEveryFiveMinutes) {
  Clock clock(2);
  int round = 0;
  // The state is set at each wake-up: passes 1 and 2 run online, the second wake-up turns the
  // network off for pass 3, and the third sleep ends the loop. Two uploads are therefore numbered
  // and one is cancelled.
  clock.beforeWake = [&] { gvar::IsOnline.store(++round != 2); };
  UploadLoop(clock.Fn());
  // Three passes ask for three sleeps, and the last of them gets the answer to stop.
  EXPECT_EQ(clock.asked, (std::vector<seconds>{seconds(300), seconds(300), seconds(300)}));
  const std::string info = Infos();
  EXPECT_NE(info.find("第1次自动上传销售数据"), std::string::npos);
  EXPECT_NE(info.find("断网状态，上传取消"), std::string::npos);
  EXPECT_NE(info.find("第2次自动上传销售数据"), std::string::npos) << "online iterations counted";
  EXPECT_EQ(info.find("第3次"), std::string::npos);
}

TEST_F(Loops, TheDownloadLoopWaitsTwoMinutesFirst) {
  Clock clock(1);
  gvar::IsOnline.store(false);
  // One true answer gives one pass: wait, offline pass, second wait, stop. Two sleeps for a single
  // pass show that the wait comes first.
  DownloadLoop(clock.Fn());
  EXPECT_EQ(clock.asked, (std::vector<seconds>{seconds(120), seconds(120)}));
  EXPECT_NE(Infos().find("断网状态，下载取消"), std::string::npos);
  EXPECT_TRUE(fake_.Requests().empty());

  gvar::IsOnline.store(true);
  Clock once(1);
  DownloadLoop(once.Fn());
  // The requests are looked at only after the download has ended, so that none is still to come.
  WaitDownloadIdleForTest();
  EXPECT_NE(Infos().find("第1次自动下载基础数据"), std::string::npos);
  auto cls = fake_.RequestsTo("/api/DownLoad/GetZipItemCls");
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(cls[0].params.at("isGetAll"), "false") << "a changes-only download";
}

TEST_F(Loops, TheNetworkCheckTellsThePagesOnceAndThenOnChanges) {
  // One answer for each check of the second run. The first run must take none of them, or the
  // expected changes below would shift.
  std::deque<bool> answers{true, true, false, false, true};
  int tested = 0;
  auto test = [&] {
    ++tested;
    bool v = answers.front();
    answers.pop_front();
    // Stores the new state during the test itself, so the loop sees a change only if it read the
    // old state beforehand.
    gvar::IsOnline.store(v);
    return v;
  };
  Clock off(2);
  NetCheckLoop(off.Fn(), test);
  EXPECT_EQ(tested, 0) << "without pos_sale_checknettime nothing is tested";
  EXPECT_TRUE(calls("changeNet").empty());

  gfunc::ReplacePosParams({{"pos_sale_checknettime", "1", false}});
  Clock on(5);
  // Starting online, check 1 is sent because it is the first, check 2 repeats true and is skipped,
  // check 3 sends false, check 4 is skipped and check 5 sends true: three messages from five
  // checks.
  NetCheckLoop(on.Fn(), test);
  EXPECT_EQ(on.asked.front(), seconds(5));
  EXPECT_EQ(tested, 5);
  auto sent = calls("changeNet");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, "CallFunc");
  EXPECT_EQ(sent[0].second, "true") << "the first check";
  EXPECT_EQ(sent[1].second, "false");
  EXPECT_EQ(sent[2].second, "true");
}

TEST_F(Loops, TheKeyOfflineOnlySaysSo) {
  gvar::IsOnline.store(false);
  ExchangeData(nullptr);
  auto shown = calls("ShowMsg");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, "断网状态，操作取消!");
  EXPECT_TRUE(fake_.Requests().empty());
  // The query names no function because the key's use is the only row expected in the table.
  auto used = db::SaleDb()->QueryValue("select hit_num from t_pos_func");
  ASSERT_TRUE(used.ok());
  EXPECT_EQ(db::ValueText(*used), "1") << "one use of 数据交换 counted";
}

TEST_F(Loops, TheBackOfficeKeySendsTheBillsThenDownloadsEverything) {
  // One payment row with flow number K1, which the fake server must accept exactly once.
  model::TRmPayflow pay;
  pay.FlowNo = "K1";
  pay.FlowId = 1;
  pay.PayWay = "RMB";
  pay.OperDate = gfunc::FormatLayout(os::Now() - seconds(60), "%Y-%m-%d %H:%M:%S");
  pay.ComFlag = "0";
  ASSERT_TRUE(db::SaleDb()->Insert(pay).ok());
  ExchangeData(nullptr);
  WaitDownloadIdleForTest();
  auto shown = calls("ShowMsg");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].second, "数据正在交换中，请稍候...");
  EXPECT_EQ(fake_.AcceptedBills(), (std::map<std::string, int>{{"K1", 1}}));
  // One after the other in the key's task: the bill went before the first table was asked for.
  const auto requests = fake_.Requests();
  // Gives the index of the first request whose path starts with the prefix, or the number of
  // requests when there is none. A missing upload thus counts as later than any download and fails
  // the comparison below.
  auto firstOf = [&](const std::string& prefix) {
    for (size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].path.rfind(prefix, 0) == 0) return i;
    }
    return requests.size();
  };
  // Shows that a download request was made at all, since the index would otherwise equal the size.
  ASSERT_LT(firstOf("/api/DownLoad/"), requests.size());
  // The upload path begins with two slashes in the recorded request, so the prefix is spelled the
  // same way.
  EXPECT_LT(firstOf("//api/ZavroPos/UploadSaleData"), firstOf("/api/DownLoad/"));
  auto cls = fake_.RequestsTo("/api/DownLoad/GetZipItemCls");
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(cls[0].params.at("isGetAll"), "true") << "a full download";
}

// A cloud flavour whose runs end as soon as they start.
class QuickCloud final : public ITransDataApi {
 public:
  // Leaves the state a finished run would leave: result and cleared callback under one lock, then
  // the idle flag under the other. Done() comes last, so whoever waits on DownloadWait finds all
  // of it in place.
  void DownloadData(int, bool) override {
    {
      std::lock_guard lock(DownloadCallBackLock);
      DownloadResult.store(kResultGood);
      DownloadCallBack = nullptr;
    }
    {
      std::lock_guard lock(DownloadStateLock);
      DownloadIdle = true;
    }
    DownloadWait.Done();
  }
  // The same end of a run for the upload, with the upload's own locks, flag and wait.
  void UploadData(int, bool) override {
    {
      std::lock_guard lock(UploadCallBackLock);
      UploadResult.store(kResultGood);
      UploadCallBack = nullptr;
    }
    {
      std::lock_guard lock(UploadStateLock);
      UploadIdle = true;
    }
    UploadWait.Done();
  }
};

TEST_F(Loops, TheCloudKeyStartsACombinedExchangeOrReportsItBusy) {
  gvar::CurProductType.Set("3");
  TransDataApi.Set(std::make_unique<QuickCloud>());
  int resets = 0;
  // Counts how often the key clears the exchange marks. One press must do it once.
  SetExchangeMarksReset([&] { ++resets; });
  ExchangeData(nullptr);
  // Both runs must be over before the records are counted and before the next case changes the
  // idle flag by hand.
  DownloadWait.Wait();
  UploadWait.Wait();
  auto trans = calls("Trans");
  ASSERT_EQ(trans.size(), 1u) << "the start record only: the end comes from the forwarder";
  EXPECT_EQ(trans[0].second["ExecCode"], "1");
  EXPECT_EQ(trans[0].second["CanClose"], true);
  EXPECT_EQ(resets, 1);

  // An upload still running: busy, no start record, the download still starts.
  {
    std::lock_guard lock(UploadStateLock);
    // Makes the upload look busy without running one. The key takes its picture of both flags
    // before it starts anything, so this is enough for the busy branch.
    UploadIdle = false;
  }
  ExchangeData(nullptr);
  DownloadWait.Wait();
  trans = calls("Trans");
  // Still the one record of the first press: a busy exchange sends neither a start nor an end.
  EXPECT_EQ(trans.size(), 1u);
  auto shown = calls("ShowMsg");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().second, "数据正在交换中，请稍候...");
  {
    std::lock_guard lock(UploadStateLock);
    // Put back by hand, so that the last case finds both directions idle.
    UploadIdle = true;
  }

  // Both idle but no flavour to run: the start record and at once the end record.
  TransDataApi.ResetForTest();
  ExchangeData(nullptr);
  trans = calls("Trans");
  // One record from the first press and two from this one. With no flavour set the starters return
  // false, and the key sends the end record itself.
  ASSERT_EQ(trans.size(), 3u);
  EXPECT_EQ(trans[1].second["ExecCode"], "1");
  EXPECT_EQ(trans[2].second["ExecCode"], "2");
}

TEST_F(Loops, PicturesStayInsideTheirFolder) {
  fs::create_directories(work_ / "ItemImage");
  // The old picture must go with its "D" row, while the file outside the folder must survive the
  // row whose item number is "..".
  std::ofstream(work_ / "ItemImage" / "1002.png") << "old";
  std::ofstream(work_ / "sale.db.keep") << "keep";
  fake_.SetFile("/upload/x.png", "PNGDATA");
  // Builds a change from its type, item number and picture address. The rows use "I" to store a
  // picture and "D" to delete one.
  auto row = [](std::string type, std::string key, std::string pic) {
    model::TSysCmDatapic r;
    r.ChangeType = std::move(type);
    r.Key1 = std::move(key);
    r.ItemPicture = std::move(pic);
    return r;
  };
  ApplyPictureChanges({
      row("I", "1001", "~/upload/x.png"),
      row("D", "1002", "~/upload/y.png"),
      row("D", "1003", "~/sale.db"),           // only ItemImage/1003.db could go
      row("D", "..", "~/sale.db.keep"),        // no such item number
      row("I", "1004", "file:///etc/passwd"),  // not http
      row("I", "../x", "~/upload/x.png"),
      row("I", "1005", "~/upload/a/../x.p/ng"),
      row("X", "1006", "~/upload/x.png"),
  });
  // The local name is the item number with the extension of the address, so x.png of item 1001 is
  // stored as 1001.png.
  EXPECT_EQ(xtest::ReadText(work_ / "ItemImage" / "1001.png"), "PNGDATA");
  EXPECT_FALSE(fs::exists(work_ / "ItemImage" / "1002.png"));
  EXPECT_TRUE(fs::exists(gvar::SaleDbPath()));
  EXPECT_TRUE(fs::exists(work_ / "sale.db.keep"));
  EXPECT_FALSE(fs::exists(work_ / "ItemImage" / "1004"));
  EXPECT_FALSE(fs::exists(work_ / "x.png"));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(work_ / "ItemImage")) files += e.is_regular_file();
  // Only 1001.png may be left. The count also covers the rows without a check of their own, 1005
  // with a slash in its extension and 1006 with an unknown change type.
  EXPECT_EQ(files, 1u);
  model::TSysCmDatapic bare = row("I", "2001", "~/upload/picture");
  // An address without an extension gives the bare item number as the file name.
  EXPECT_EQ(LocalPicturePath(bare), gvar::AppDir() + "ItemImage/2001");
}

}  // namespace
}  // namespace zavropos::dataexchange
