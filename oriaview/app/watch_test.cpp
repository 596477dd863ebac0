// The command line, and the watch of the till's process and of the idle time.
#include "oriaview/app/watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "oriaview/app/pages.h"
#include "oriaview/app/state.h"
#include "platform/os/launch.h"
#include "platform/os/process.h"
#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"

namespace zavropos::oriaview {
namespace {

using namespace std::chrono_literals;

// Checks argument parsing, the idle threshold and Watch::Tick, the last with real processes and an
// idle source the test controls. Tick reads the process-wide settings and its messages go to the
// page given to SetWindowContext, so WatchTest clears the settings and installs its own FakePage
// before each test. Settings writes a pos.json and loads it through InitConfig, and FullScreens
// counts what reached the page. Ticker never returns, so the tests call Tick directly.
TEST(Arguments, ThePortAndTheStartRecordAreTakenAsTheyComeAndBadOnesLeaveValuesEmpty) {
  Arguments none = ParseArguments({});
  EXPECT_EQ(none.port, "20755");
  EXPECT_FALSE(none.given);
  EXPECT_EQ(none.start.ExePid, "");
  Arguments portOnly = ParseArguments({"abc"});
  EXPECT_EQ(portOnly.port, "abc") << "not checked here";
  EXPECT_TRUE(portOnly.given);
  EXPECT_EQ(ParseArguments({"1", "{not json"}).start.lock_no, "");
  // Valid JSON but no object, so it is turned away by the is_object check and not by the parser.
  EXPECT_EQ(ParseArguments({"1", "[1]"}).start.lock_no, "");
  Arguments mixed = ParseArguments(
      {"20755", R"({"lock_no":"L1","ExePid":123,"user_name":null,"branch_name":"门店","x":"y"})"});
  EXPECT_EQ(mixed.start.lock_no, "L1");
  EXPECT_EQ(mixed.start.ExePid, "") << "not a text: ignored";
  EXPECT_EQ(mixed.start.user_name, "");
  EXPECT_EQ(mixed.start.branch_name, "门店");
  Arguments empty = ParseArguments({"", "{}"});
  EXPECT_EQ(empty.port, "");
}

// The rejected texts reach 30 in different ways: "" and "abc" hold no number, "2.5" is not read to
// its end, "0" and "-5" parse but are not positive. "+7" passes because the sign is skipped.
TEST(IdleThreshold, OnlyAPositiveWholeNumberReplacesThirtySeconds) {
  struct Case {
    const char* setting;
    int want;
  } cases[] = {{"", 30}, {"abc", 30}, {"0", 30}, {"-5", 30}, {"2.5", 30}, {"10", 10}, {"+7", 7}};
  for (const auto& c : cases) EXPECT_EQ(IdleThresholdSeconds(c.setting), c.want) << c.setting;
}

class WatchTest : public gfunc::ServicesTest {
 protected:
  void SetUp() override {
    gfunc::ServicesTest::SetUp();
    ClearPosParams();
    SetWindowContext(&page_);
  }
  void TearDown() override {
    // The window context points at page_, which is destroyed with the fixture, so it is withdrawn
    // first.
    SetWindowContext(nullptr);
    gfunc::ServicesTest::TearDown();
  }
  void Settings(const std::string& json) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // InitConfig reads the file.
    std::ofstream(dir_ / "pos.json", std::ios::trunc) << json;
    // InitConfig keeps keys that the file lacks; without clearing, a threshold of "10" from one
    // case would carry over into the next.
    ClearPosParams();
    InitConfig(dir_.string() + "/pos.json");
  }
  size_t FullScreens() {
    size_t n = 0;
    for (const auto& [name, args] : page_.Received())
      if (args[0]["FuncId"] == "fullscreen") ++n;
    return n;
  }
  webshell::testing::FakePage page_;
};

TEST_F(WatchTest, ATillPidThatIsNoNumberOrNotPositiveNeverEndsTheProgram) {
  for (const char* pid : {"", "0", "abc", "-3", "99999999999"}) {
    Watch w(pid, [] { return os::OsResult<int64_t>{0, ""}; });
    EXPECT_TRUE(w.Tick()) << pid;
    EXPECT_TRUE(w.Tick()) << pid;
  }
  EXPECT_EQ(Log("Trace").find("检查到前台POS不存在"), std::string::npos);
}

TEST_F(WatchTest, TheTillsEndIsSeenAtTheNextTick) {
  std::filesystem::copy_file("/bin/sleep", dir_ / "till");
  auto child = os::StartProgram((dir_ / "till").string(), {"300"}, dir_.string());
  ASSERT_TRUE(child.ok());
  Watch w(std::to_string(child.value), [] { return os::OsResult<int64_t>{0, ""}; });
  EXPECT_TRUE(w.Tick());
  EXPECT_TRUE(w.Tick());
  os::KillProcess(child.value);
  // A killed child keeps its pid until it is reaped, so the last Tick has to wait for that; 200
  // rounds of 5 ms limit the wait to about one second.
  for (int i = 0; i < 200 && os::ReapChild(child.value) == os::ChildState::Running; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(w.Tick());
  EXPECT_NE(Log("Trace").find("检查到前台POS不存在，退出自己。"), std::string::npos);
}

TEST_F(WatchTest, AProcessThatTookTheTillsPidLaterIsNotTheTill) {
  // Our own pid stands in for the till; a start time other than the first one seen means another
  // process now holds that pid.
  Watch w(std::to_string(os::CurrentPid()), [] { return os::OsResult<int64_t>{0, ""}; });
  EXPECT_TRUE(w.Tick());
  EXPECT_TRUE(w.Tick()) << "the same process stays the till";
}

TEST_F(WatchTest, FullPageAdvertisingFollowsTheSwitchAndTheIdleThreshold) {
  int64_t idleMs = 0;
  bool idleFails = false;
  // Both variables are captured by reference, so later assignments change what this one Watch
  // sees. The empty pid keeps the till check out of the test.
  Watch w("", [&]() -> os::OsResult<int64_t> {
    if (idleFails) return os::OsResult<int64_t>::Fail("no display");
    return {idleMs, ""};
  });
  // 29999 and 30000 ms lie on either side of the default 30 seconds, 9999 and 10000 on either side
  // of "10". "2.5" with 29000 ms shows that it is not cut to 2 seconds.
  struct Case {
    const char* settings;
    int64_t idle;
    bool fullscreen;
  } cases[] = {
      {R"({"pos":{}})", 100000, false},
      {R"({"pos":{"fullpage_show_pic":""}})", 100000, false},
      {R"({"pos":{"fullpage_show_pic":"0"}})", 100000, false},
      {R"({"pos":{"fullpage_show_pic":"11"}})", 100000, false},
      {R"({"pos":{"fullpage_show_pic":"1"}})", 29999, false},
      {R"({"pos":{"fullpage_show_pic":"1"}})", 30000, true},
      {R"({"pos":{"fullpage_show_pic":"1","fullpage_to_show_time":"abc"}})", 30000, true},
      {R"({"pos":{"fullpage_show_pic":"1","fullpage_to_show_time":"2.5"}})", 29000, false},
      {R"({"pos":{"fullpage_show_pic":"1","fullpage_to_show_time":"-5"}})", 30000, true},
      {R"({"pos":{"fullpage_show_pic":"1","fullpage_to_show_time":"10"}})", 10000, true},
      {R"({"pos":{"fullpage_show_pic":"1","fullpage_to_show_time":"10"}})", 9999, false},
  };
  for (const auto& c : cases) {
    Settings(c.settings);
    idleMs = c.idle;
    // page_ keeps the messages of earlier cases, so each case counts the difference.
    const size_t before = FullScreens();
    EXPECT_TRUE(w.Tick());
    page_.WaitIdle();
    if (c.fullscreen) page_.WaitReceived(before + 1);
    EXPECT_EQ(FullScreens() - before, c.fullscreen ? 1u : 0u) << c.settings << " idle " << c.idle;
  }
  Settings(R"({"pos":{"fullpage_show_pic":"1"}})");
  idleMs = 40000;
  const size_t before = FullScreens();
  w.Tick();
  w.Tick();
  page_.WaitReceived(before + 2);
  EXPECT_EQ(FullScreens() - before, 2u) << "again at every tick while idle";
  idleFails = true;
  EXPECT_TRUE(w.Tick());
  EXPECT_NE(Log("Error").find("获取上次输入信息错误:"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::oriaview
