// The drawer kick: its bytes on a pseudo-terminal, the system-printer kick through the fake
// library, the refused right, and print type "3" opening the drawer after its lines.
#include "zavropos/app/common/utils/cashbox/cashbox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/testing/library.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"

namespace zavropos::cashbox {
namespace {

class Drawer : public ::testing::Test {
 protected:
  void SetUp() override {
    com::SetPortOpener(com::testing::PathPortOpener());
    SetGrantCheck([this](const std::string&, int right) {
      gfunc::GrantOutcome g;
      g.Granted = granted_ && right == 9;
      g.Msg = g.Granted ? "" : "您没有[开钱箱]操作权限!";
      return g;
    });
    env_ = com::testing::DefaultEnv("40", pty_.SlavePath());
    settings().drawer = pty_.SlavePath();
    publish();
  }
  void TearDown() override { SetGrantCheck(nullptr); }
  gfunc::PrintSettings& settings() {
    auto copy = std::make_shared<gfunc::PrintSettings>(*env_.print);
    env_.print = copy;
    return *copy;
  }
  void publish() { gfunc::CurPrintParams.Store(env_.print); }

  com::testing::Pty pty_;
  com::ReceiptEnv env_;
  bool granted_ = true;
};

TEST_F(Drawer, TheCommandGoesOutAsItsLowBytesAndALineFeed) {
  struct Case {
    const char* command;
    std::string bytes;
  } cases[] = {
      {"27,112,0,128,128", std::string("\x1b\x70\x00\x80\x80\x0a", 6)},
      {"27,112,0,25,250", std::string("\x1b\x70\x00\x19\xfa\x0a", 6)},
      {"300", "\x2c\x0a"},
      {"-1", "\xff\x0a"},
      {"", std::string("\x00\x0a", 2)},
      {"27, 112", std::string("\x1b\x00\x0a", 3)},
  };
  for (const auto& c : cases) {
    settings().drawer_ord = c.command;
    publish();
    EXPECT_TRUE(OpenCashBox().ok()) << c.command;
    EXPECT_EQ(pty_.ReadAvailable(), c.bytes) << c.command;
  }
}

TEST_F(Drawer, TheDefaultCommandIsTheLoadersPulse) {
  EXPECT_TRUE(OpenCashBox().ok());
  EXPECT_EQ(pty_.ReadAvailable(), std::string("\x1b\x70\x00\x80\x80\x0a", 6));
}

TEST_F(Drawer, WithoutADrawerPortOrRightNothingIsWritten) {
  for (const char* port : {"", "NONE"}) {
    settings().drawer = port;
    publish();
    Status st = OpenCashBox();
    EXPECT_EQ(st.message(), "需先设置钱箱端口");
  }
  settings().drawer = pty_.SlavePath();
  publish();
  granted_ = false;
  EXPECT_EQ(OpenCashBox().message(), "您没有[开钱箱]操作权限!");
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

TEST_F(Drawer, AGrantThatCameTooLateOpensNothing) {
  EXPECT_EQ(OpenCashBox([] { return false; }).message(), "钱箱已跳过");
  EXPECT_EQ(pty_.ReadAvailable(), "");
  EXPECT_TRUE(OpenCashBox([] { return true; }).ok());
  EXPECT_EQ(pty_.ReadAvailable(), std::string("\x1b\x70\x00\x80\x80\x0a", 6));
}

TEST_F(Drawer, AMissingPortGivesItsErrorText) {
  settings().drawer = "/dev/zavro-no-drawer";
  publish();
  Status st = OpenCashBox();
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("/dev/zavro-no-drawer"), std::string::npos);
}

TEST_F(Drawer, IntToBytesIsLeastSignificantFirst) {
  EXPECT_EQ(intToBytes(0x01020304), (std::array<uint8_t, 4>{4, 3, 2, 1}));
  EXPECT_EQ(intToBytes(-1), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(Drawer, OnTheSystemPrinterItPrintsOneCharacter) {
  const std::string log = com::testing::InstallFakeLibrary(FAKE_QUILLPORT);
  struct Case {
    const char* param;  // nullptr: no such system parameter
    const char* line;
  } cases[] = {{"1", "add 0  "}, {"0", "add 0 ."}, {"11", "add 0 ."}, {nullptr, "add 0 ."}};
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    std::vector<model::TSysSystem> rows;
    if (c.param) rows.push_back({"pos_cmd_opencash", c.param, false});
    gvar::SysParams.Store(gvar::ParamTable{});
    gfunc::StoreSysParams(rows);
    auto& s = settings();
    s.select_win_print = true;
    s.win_print_cashbox = "1";
    s.PrinterName = "";
    publish();
    EXPECT_TRUE(OpenCashBox().ok());
    EXPECT_EQ(com::testing::LibraryCalls(log), (std::vector<std::string>{c.line, "print |宋体|9"}));
  }
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

TEST_F(Drawer, PrintTypeThreeOpensTheDrawerAfterItsLinesWithoutDeadlock) {
  Install();
  com::SetReceiptInputs(nullptr, [this] { return env_; });
  const std::string log = com::testing::InstallFakeLibrary(FAKE_QUILLPORT);
  std::filesystem::remove(log);
  auto& s = settings();
  s.select_win_print = true;
  s.win_print_cashbox = "1";
  s.PrinterName = "P1";
  publish();
  gvar::SysParams.Store(gvar::ParamTable{});
  model::PrintAccountReq lines{{"对账单"}, true};
  com::PrintCommonReQ req;
  req.PrintAccountReq = &lines;
  EXPECT_TRUE(com::PrintCommon("3", req));
  EXPECT_EQ(
      com::testing::LibraryCalls(log),
      (std::vector<std::string>{"add 0 对账单", "print P1|宋体|9", "add 0 .", "print P1|宋体|9"}));
  lines.Isopen = false;
  std::filesystem::remove(log);
  com::PrintCommon("3", req);
  EXPECT_EQ(com::testing::LibraryCalls(log).size(), 2u);
  com::SetReceiptInputs(nullptr, nullptr);
}

}  // namespace
}  // namespace zavropos::cashbox
