// The built Oriaview program, started as the till starts it, in a folder of its own with a
// headless window: its service answers the till's calls, and it ends itself when the till is gone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/launch.h"
#include "platform/os/process.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"
#include "zavropos/app/initialize/oriaView/rpc.h"
#include "tests/free_port.h"

namespace zavropos::oriaview {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OriaviewProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("oriaview_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    work_ = dir_.string() + "/";
    // Key and secret are made before the display starts, because its service looks them up in this
    // folder as soon as it is built.
    publicKey_ = *oriaView::PublicKeyOf(*oriaView::EnsureDisplayKey(work_));
    secret_ = *oriaView::EnsureDisplaySecret(work_);
    // A copy of sleep plays the till: a live process that stays for 300 seconds unless the test
    // kills it.
    fs::copy_file("/bin/sleep", dir_ / "till");
    auto till = os::StartProgram((dir_ / "till").string(), {"300"}, work_);
    ASSERT_TRUE(till.ok());
    till_ = till.value;
    port_ = std::to_string(zavropos::testing::FreeLoopbackPort());
  }
  void TearDown() override {
    // A value of 0 marks a process that was not started or is already reaped; each other one is
    // killed and given about 200 x 5 ms = 1 s to end before the folder is removed.
    for (int pid : {till_, display_}) {
      if (pid > 0) {
        os::KillProcess(pid);
        for (int i = 0; i < 200 && os::ReapChild(pid) == os::ChildState::Running; ++i)
          std::this_thread::sleep_for(5ms);
      }
    }
    fs::remove_all(dir_);
  }
  void StartDisplay(std::vector<std::string> args) {
    ::setenv("ZAVRO_WINDOW", "headless", 1);
    ::setenv("ORIAVIEW_WATCH_MS", "300", 1);
    // The folder is passed as the working folder, from which the display derives the paths of
    // pos.json, its keys and its logs.
    auto started = os::StartProgram(ORIAVIEW_BINARY, args, work_);
    ASSERT_TRUE(started.ok()) << started.error;
    display_ = started.value;
  }
  std::unique_ptr<oriaView::SubClient> Connect() {
    // The display needs time to open its port, so a failed attempt is repeated, up to 100 in all
    // with 50 ms between; nullptr means that none connected.
    for (int i = 0; i < 100; ++i) {
      auto c = oriaView::SubClient::Connect(port_, 500ms, secret_);
      if (c.ok()) return std::move(*c);
      std::this_thread::sleep_for(50ms);
    }
    return nullptr;
  }
  std::string TraceLog() {
    std::string all;
    std::error_code ec;
    // With the error code a missing log folder gives an empty text instead of an exception.
    for (const auto& e : fs::directory_iterator(dir_ / "Log" / "Oriaview", ec))
      if (e.path().filename().string().rfind("Trace", 0) == 0) all += readAll(e.path());
    return all;
  }
  std::string StartRecord() {
    // ExePid travels as a JSON string, not a number.
    return R"({"ExePid":")" + std::to_string(till_) + R"(","lock_no":"L1"})";
  }

  fs::path dir_;
  std::string work_, publicKey_, port_, secret_;
  int till_ = 0, display_ = 0;
};

TEST_F(OriaviewProgram, ItServesTheTillsCallsAndRefusesAnEnvelopeItCannotOpen) {
  std::ofstream(dir_ / "pos.json") << R"({"pos":{"double_module":"1"}})";
  StartDisplay({port_, StartRecord()});
  auto c = Connect();
  ASSERT_TRUE(c);
  const std::string pay =
      R"({"TotalAmt":"1.00","RecAmt":"1.00","PreAmt":"0.00","RealAmt":"1.00","OddAmt":"0.00"})";
  EXPECT_TRUE(
      c->Call("Sub.SendPayData", model::ToJsonText(oriaView::Encrypt(pay, publicKey_)), 2s).ok());
  EXPECT_TRUE(c->Call("Sub.ReadConfig", "", 2s).ok());
  // This envelope cannot be opened, so the call fails; the EndSell after it shows that the same
  // connection still works.
  auto bad = c->Call("Sub.SendSellData", R"({"AesStr":"","RsaStr":""})", 2s);
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(c->Call("Sub.EndSell", "", 2s).ok());
  EXPECT_EQ(readAll(dir_ / "pos.json"), R"({"pos":{"double_module":"1"}})") << "never rewritten";
  EXPECT_EQ(os::ReapChild(display_), os::ChildState::Running);
}

TEST_F(OriaviewProgram, ItEndsWithStatusZeroSoonAfterTheTillIsGone) {
  StartDisplay({port_, StartRecord()});
  ASSERT_TRUE(Connect());
  os::KillProcess(till_);
  // The killed till stays a zombie with its pid until it is reaped, and could still look alive to
  // the display; till_ = 0 then keeps TearDown from killing a pid that may be reused.
  for (int i = 0; i < 200 && os::ReapChild(till_) == os::ChildState::Running; ++i)
    std::this_thread::sleep_for(5ms);
  till_ = 0;
  int status = -1;
  pid_t r = 0;
  for (int i = 0; i < 100 && r == 0; ++i) {
    // With WNOHANG waitpid gives 0 while the child runs; 100 rounds of 20 ms allow 2 s, over six
    // watch periods of 300 ms.
    r = ::waitpid(display_, &status, WNOHANG);
    if (r == 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(r, display_) << "gone within a few periods";
  display_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(TraceLog().find("检查到前台POS不存在，退出自己。"), std::string::npos);
}

TEST_F(OriaviewProgram, WithoutArgumentsItListensOnTheDefaultPortAndNeverEndsItself) {
  // Only when the default port is free on this machine.
  if (oriaView::SubClient::Connect("20755", 200ms, secret_).ok()) GTEST_SKIP() << "20755 is in use";
  StartDisplay({});
  port_ = "20755";
  auto c = Connect();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->Call("Sub.EndPay", "", 2s).ok());
  // 800 ms covers two watch periods of 300 ms, enough for a wrong exit to show.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(os::ReapChild(display_), os::ChildState::Running) << "no till to watch";
}

}  // namespace
}  // namespace zavropos::oriaview
