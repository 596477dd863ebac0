// The program's scale: after the start-up's services the sale core's scale role and the main
// object's scale test read a pricing scale on a pseudo-terminal named in config.json, and the
// polling task shows each weight on the sale screen.
#include "zavropos/scale_reader.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/scales/pty_scale.h"
#include "tests/fakes/scales/scale_frames.h"
#include "zavropos/app.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/roles.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/scale_keys.h"

extern char** environ;

namespace zavropos::main {
namespace {

namespace fs = std::filesystem;

// The sale screen as the polling task reaches it: every "RefreshBalance" payload.
class RecordingPages final : public sale::IPages {
 public:
  sale::PageAnswer CallUIFunc(const std::string& funcId, const std::string& event,
                              const sale::Json& data, bool wait) override {
    std::lock_guard lock(mu);
    if (funcId == "RefreshBalance" && event == "CallFunc" && !wait) shown.push_back(data);
    cv.notify_all();
    return {200, "", nullptr};
  }
  std::string MsgBox(const std::string&, const std::string&, const std::string&) override {
    return "";
  }
  void ShowMessage(const std::string&) override {}
  // Waits until `n` weights have been shown.
  std::vector<sale::Json> waitFor(size_t n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return shown.size() >= n; });
    return shown;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<sale::Json> shown;
};

void useScale(const std::string& machine, const std::string& port) {
  gfunc::PrintSettings p;
  p.weight_com_machine = machine;
  p.weight_com_port = port;
  p.weight_com_bond = "9600";
  p.pos_getweight_sleep = "0";
  p.is_use_pcscaleapi = true;
  gfunc::CurPrintParams.Store(std::move(p));
}

class ProgramScale : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs the tests of one program side by side in one folder.
    dir = fs::current_path() /
          ("program_scale_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "config.json")
        << R"({"ProductType":"1","SerialPorts":{"COM3":")" << scale.Path() << R"(","COM2":")"
        << pcScale.Path() << R"("}})";
    gvar::InitGlobals(dir.string());
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
    InstallServices();
    BindRoles("1");
  }
  void TearDown() override {
    sale::EndScaleTasks();
    sale::StopScaleTasks = false;
    useScale("", "");
  }
  // Waits until the PC scale has taken `n` bytes (the fake collects them on a thread of its own).
  void waitReceived(size_t n) {
    for (int i = 0; i < 2000 && pcScale.Received().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fs::path dir;
  fakes::PtyScale scale, pcScale;
};

TEST_F(ProgramScale, TheScaleTestAndTheSaleCoreReadThePortConfigJsonNames) {
  scale.Answer("a", {fakes::Acs15Frame(1.5f)});
  useScale("太航ACS-15A-JJ", "COM3");
  model::ResultData t = services().BalanceTest();
  EXPECT_EQ(t.Code, 200);
  EXPECT_EQ(t.Data, "1.5");
  EXPECT_EQ(sale::Scale->GetBalance(), "1.5");
  useScale("NONE", "COM3");
  t = services().BalanceTest();
  EXPECT_EQ(t.Code, 400);
  EXPECT_EQ(t.Msg, "测试失败");
}

TEST_F(ProgramScale, TheScaleTestOfAPcModelChoosesAndReadsThatModel) {
  pcScale.Answer("\x13", {std::string("\x01x0000.000xxx\x81x01.500xxxxx", 26)});
  gfunc::PrintSettings p;
  p.pc_scalestype = "耐克斯ADS-A";
  p.pos_getweight_sleep = "0";
  p.is_use_pcscaleapi = true;
  gfunc::CurPrintParams.Store(p);
  model::ResultData t = services().BalanceTest();
  EXPECT_EQ(t.Code, 200) << t.Msg;
  EXPECT_EQ(t.Data, "1.5");
  p.pc_scalestype = "中科英泰PC秤";  // its vendor library cannot serve
  gfunc::CurPrintParams.Store(p);
  t = services().BalanceTest();
  EXPECT_EQ(t.Code, 400);
  EXPECT_EQ(t.Msg, "测试失败");
}

// The settings' scale test reads for itself: with 1.23 kg on the sale screen, a scale that is
// switched off, unknown or dead fails the test, and the polling is not told to stop.
TEST_F(ProgramScale, TheSettingsScaleTestFailsForADeadOrUnknownScaleWhateverTheLastWeight) {
  webshell::testing::FakePage page;
  gvar::WindowContext = &page;
  auto shown = [&page] {
    std::vector<std::string> out;
    for (const auto& [name, args] : page.Received())
      if (name == "CallCommonFunc" && args[0]["FuncId"] == "ShowMsg")
        out.push_back(args[0]["Data"].get<std::string>());
    return out;
  };
  sale::ScaleWeight = 1.23f;
  scale.Answer("a", {fakes::Acs15Frame(1.5f)});
  struct Case {
    const char *pc, *machine, *shown;
  } cases[] = {
      {"", "NONE", "测试失败"},
      {"NONE", "acs15", "测试失败"},            // no such pricing scale
      {"不存在的PC秤", "ACS15", "测试失败"},    // no such PC scale
      {"耐克斯ADS-A", "ACS15", "测试失败"},     // a PC scale that does not answer on COM2
      {"", "ACS15", "测试成功！输出： 1.500"},  // the pricing scale answers
  };
  size_t n = 0;
  for (const auto& c : cases) {
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
    std::vector<setting::TestSetting> rows = {{"pc_scalestype", c.pc},
                                              {"weight_com_machine", c.machine},
                                              {"weight_com_port", "COM3"},
                                              {"pos_getweight_sleep", "0"}};
    EXPECT_EQ(setting::TestBalance(rows).Code, 200);
    setting::WaitTasksForTest();
    ++n;
    // The page receives plain sends on a task of its own.
    for (int i = 0; i < 200 && shown().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto texts = shown();
    ASSERT_EQ(texts.size(), n) << c.pc << "/" << c.machine;
    EXPECT_EQ(texts.back(), c.shown) << c.pc << "/" << c.machine;
    EXPECT_FALSE(sale::Scale->TakeUnknownModel()) << c.pc << "/" << c.machine;
  }
  EXPECT_FLOAT_EQ(sale::ScaleWeight, 1.23f);
  gvar::WindowContext = nullptr;
}

// Garbled weight fields are no reading: the sale screen keeps showing the last weight and goes on
// reading; the next good frame is shown.
TEST_F(ProgramScale, TheSaleScreenKeepsTheLastWeightWhileTheScaleSendsGarbledFields) {
  auto pages = std::make_unique<RecordingPages>();
  RecordingPages* seen = pages.get();
  sale::Pages.Set(std::move(pages));
  useScale("ACS_318", "COM3");  // the field is the answer without its last character
  sale::ScaleConfigured = true;
  sale::StopScaleTasks = false;
  scale.Answer("P", {"1.23X"});
  sale::iSaleCommon->SetBalance();
  EXPECT_EQ(seen->waitFor(1)[0]["balanceWeight"], 1.23f);
  for (const char* field : {"999999", "1.0e38", "nan", "abcdef"}) {
    const size_t before = seen->waitFor(0).size();
    scale.Answer("P", {std::string(field) + "X"});
    auto after = seen->waitFor(before + 3);  // several garbled readings in a row
    for (size_t i = before + 1; i < after.size(); ++i)
      EXPECT_EQ(after[i]["balanceWeight"], 1.23f) << field;
    EXPECT_FLOAT_EQ(sale::ScaleWeight, 1.23f) << field;
  }
  scale.Answer("P", {"0.75X"});
  for (;;) {
    auto all = seen->waitFor(seen->waitFor(0).size() + 1);
    if (all.back()["balanceWeight"] == 0.75f) break;
  }
  sale::EndScaleTasks();
  sale::Pages.Set(nullptr);
}

// A till counting in jin shows twice the kilograms read. While garbled fields come, the reader
// falls back to the kilograms it last gave, so the weight shown stays what it was instead of
// doubling again at every fallback.
TEST_F(ProgramScale, InJinTheWeightKeptThroughGarbledFieldsIsNotDoubledAgain) {
  gfunc::SaleSettings jin;
  jin.pos_qty_to_kg = true;
  gfunc::CurSaleParams.Store(jin);
  auto pages = std::make_unique<RecordingPages>();
  RecordingPages* seen = pages.get();
  sale::Pages.Set(std::move(pages));
  useScale("ACS_318", "COM3");
  sale::ScaleConfigured = true;
  sale::StopScaleTasks = false;
  scale.Answer("P", {"0.25X"});
  sale::iSaleCommon->SetBalance();
  EXPECT_EQ(seen->waitFor(1)[0]["balanceWeight"], 0.5f);
  const size_t before = seen->waitFor(0).size();
  scale.Answer("P", {"999999X"});
  auto after = seen->waitFor(before + 4);
  for (size_t i = before + 1; i < after.size(); ++i) EXPECT_EQ(after[i]["balanceWeight"], 0.5f);
  EXPECT_FLOAT_EQ(sale::ScaleWeight, 0.5f);
  sale::EndScaleTasks();
  sale::Pages.Set(nullptr);
  gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
}

TEST_F(ProgramScale, TheSaleCoresPollingReadsThePortAndStopsOnAnUnknownModel) {
  auto pages = std::make_unique<RecordingPages>();
  RecordingPages* seen = pages.get();
  sale::Pages.Set(std::move(pages));
  scale.Answer("a", {fakes::Acs15Frame(1.23f)});
  useScale("ACS15", "COM3");
  sale::ScaleConfigured = true;
  sale::StopScaleTasks = false;
  sale::iSaleCommon->SetBalance();
  auto shown = seen->waitFor(4);
  EXPECT_EQ(shown[0]["balanceWeight"], 1.23f);
  EXPECT_EQ(shown[0]["balanceWd"], false);
  EXPECT_EQ(shown[3]["balanceWd"], true);  // four equal readings in a row
  sale::EndScaleTasks();
  EXPECT_TRUE(sale::ScaleStable);
  EXPECT_FLOAT_EQ(sale::ScaleWeight, 1.23f);
  // An unknown model ends the polling by itself; its reading shows the last weight.
  useScale("acs15", "COM3");
  sale::StopScaleTasks = false;
  const size_t before = seen->waitFor(0).size();
  sale::iSaleCommon->SetBalance();
  while (sale::ScalePollingRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto last = seen->waitFor(before + 1);
  EXPECT_EQ(last.size(), before + 1);
  EXPECT_EQ(last.back()["balanceWeight"], 1.23f);
  EXPECT_TRUE(sale::StopScaleTasks);
  sale::Pages.Set(nullptr);
}

TEST_F(ProgramScale, TheZeroAndTareKeysReachTheScaleOnlyThroughAUsableDriver) {
  auto pages = std::make_unique<RecordingPages>();
  sale::Pages.Set(std::move(pages));
  gfunc::PrintSettings p;
  p.pc_scalestype = "耐克斯ADS-A";
  p.pos_getweight_sleep = "0";
  p.is_use_pcscaleapi = true;
  gfunc::CurPrintParams.Store(p);
  sale::ScaleConfigured = true;
  // Before the sale screen chose and initialised the model, nothing is sent.
  model::ResultData zero = sale::iSaleGood->FunKeyCLE();
  EXPECT_EQ(zero.Code, 400);
  EXPECT_EQ(zero.Msg, "秤的驱动未能加载,清零失败!");
  EXPECT_EQ(pcScale.Received(), "");
  ASSERT_TRUE(sale::Scale->InitPC());
  zero = sale::iSaleGood->FunKeyCLE();
  EXPECT_EQ(zero.Code, 200);
  EXPECT_EQ(zero.Msg, "按键清零成功!");
  waitReceived(5);
  EXPECT_EQ(pcScale.Received(), std::string("\x7E\x00\xE4\x9A\x7F", 5));
  pcScale.ClearReceived();
  model::ResultData tare = sale::iSaleGood->FunKeyAQP();
  EXPECT_EQ(tare.Code, 200);
  waitReceived(5);
  EXPECT_EQ(pcScale.Received(), std::string("\x7E\x00\xE5\x9B\x7F", 5));
  // A pricing scale whose vendor library is not in Posdll: refused, never reported as done.
  p = gfunc::PrintSettings{};
  p.weight_com_machine = "DIGI5800";
  p.is_use_pcscaleapi = true;
  gfunc::CurPrintParams.Store(p);
  zero = sale::iSaleGood->FunKeyCLE();
  EXPECT_EQ(zero.Code, 400);
  EXPECT_EQ(zero.Msg, "秤的驱动未能加载,清零失败!");
  tare = sale::iSaleGood->FunKeyAQP();
  EXPECT_EQ(tare.Code, 400);
  EXPECT_EQ(tare.Msg, "秤的驱动未能加载,去皮失败!");
  sale::Pages.Set(nullptr);
}

// The run command's scale: the scale program names its pseudo-terminal COM1 in the working
// folder's settings, and the till, loading them, weighs what the weight file says.
TEST(RunCommandScale, TheSampleTillWeighsWhatTheWeightFileSays) {
  fs::path dir = fs::current_path() / "run_scale";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "config.json") << R"({"ProductType":"1"})";
  std::ofstream(dir / "scale-weight") << "1.250\n";
  std::string exe = ZAVRO_SCALE_SERVER, weight = (dir / "scale-weight").string(),
              work = dir.string();
  std::vector<char*> argv = {exe.data(),    const_cast<char*>("--weight-file"),
                             weight.data(), const_cast<char*>("--workdir"),
                             work.data(),   nullptr};
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string line;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  ASSERT_EQ(line.rfind("scale: /dev/", 0), 0u) << line;
  const std::string device = line.substr(7);

  gvar::InitGlobals(work);
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  EXPECT_EQ(config::LocalConfig()->GetString("SerialPorts.COM1"), device);
  InstallServices();
  BindRoles("1");
  {
    std::lock_guard lock(gfunc::PrintParamsLock);
    gfunc::LoadPrintParams();
  }
  auto p = gfunc::CurPrintParams.Load();
  EXPECT_EQ(p->weight_com_machine, "ACS15");
  EXPECT_EQ(p->weight_com_port, "COM1");
  EXPECT_TRUE(p->is_use_pcscaleapi);
  model::ResultData t = services().BalanceTest();
  EXPECT_EQ(t.Code, 200) << t.Msg;
  EXPECT_EQ(t.Data, "1.25");
  std::ofstream(dir / "scale-weight") << "0.5\n";
  EXPECT_EQ(services().BalanceTest().Data, "0.5");
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  useScale("", "");
}

}  // namespace
}  // namespace zavropos::main
