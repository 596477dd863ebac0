// Receipts on a pseudo-terminal standing for the serial printer and on the fake Quillport.dll:
// the bytes and calls that arrive, the shown-once messages and the write time-out.
#include "zavropos/app/common/utils/com/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>

#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/port.h"
#include "zavropos/app/common/utils/com/testing/library.h"
#include "zavropos/app/common/utils/com/testing/members.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::com {
namespace {

// Prints sample bills and plain lines, then compares what reached the pseudo-terminal or the fake
// library's call log with golden text. Printing installs a notice recorder, a port opener, lookups
// and receipt inputs, all of them state shared by the whole process, so its set-up and tear-down
// keep tests apart. The inputs callback returns env_ as it stands at the time of the call, so a
// test changes env_ before it prints. LibraryPrinting builds on this and switches the settings to
// the system printer.
std::mutex shownMutex;
std::vector<std::string> shown;
void recordNotice(const std::string& text) {
  std::lock_guard lock(shownMutex);
  shown.push_back(text);
}
// Returns the notices and empties the list in one step, so each call sees only what came since the
// last one.
std::vector<std::string> takeShown() {
  std::lock_guard lock(shownMutex);
  return std::exchange(shown, {});
}

// A final line feed adds no entry, but a blank line in between comes back as an empty string.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNotice(recordNotice);
    // The once-per-run marks outlive a test; left standing, they would hide a notice that the next
    // test expects.
    ResetShownFailures();
    takeShown();
    SetPortOpener(testing::PathPortOpener());
    look_ = testing::SampleLookups();
    look_.billPoints = 12;
    members_ = std::make_shared<testing::CountingMembers>();
    members_->answers = testing::GoldenMemberFacts();
    SetMemberLookups(members_);
    env_ = testing::DefaultEnv("40", pty_.SlavePath());
    SetReceiptInputs(&look_, [this] { return env_; });
  }
  // The installed callback and lookups point into this fixture, so they are taken back before it
  // is destroyed. The time-out rule returns to 9600 and 5 seconds for the tests that follow.
  void TearDown() override {
    SetReceiptInputs(nullptr, nullptr);
    SetMemberLookups(nullptr);
    SetWriteTimeoutRule(9600, std::chrono::seconds(5));
  }
  // Puts a fresh copy into env_ and returns it for changing, so settings shared with others stay
  // as they were. Each call replaces the copy, so use a returned reference before calling again.
  gfunc::PrintSettings& settings() {
    auto copy = std::make_shared<gfunc::PrintSettings>(*env_.print);
    env_.print = copy;
    return *copy;
  }

  testing::Pty pty_;
  testing::MapLookups look_;
  std::shared_ptr<testing::CountingMembers> members_;
  ReceiptEnv env_;
};

// Takes the result without a check, so the text must be one that converts as a whole.
std::string gb(const std::string& utf8) { return *crypto::UTF8TOGB2312(utf8); }

// One receipt to print: the golden name gets the paper width added, as in sale_40, and setup
// adjusts a fresh environment before the print.
struct SerialCase {
  const char* golden;
  const char* type;
  std::function<testing::SampleBill()> bill;
  std::function<void(ReceiptEnv&)> setup;
};

// Turns the member lines on in copies of the print and sale settings, then swaps the copies in.
void memberSwitches(ReceiptEnv& env) {
  auto s = std::make_shared<gfunc::PrintSettings>(*env.print);
  s->pos_sav_prnname = s->pos_sav_prnflow = s->pos_sav_prnamt = true;
  s->pos_print_jf_bc = s->pos_vip_consume = s->pos_sav_prnconsum = true;
  s->pos_vip_usenum = s->pos_vip_validdate = s->pos_vip_tel = true;
  env.print = s;
  auto ss = std::make_shared<gfunc::SaleSettings>(*env.sale);
  ss->pos_vipno_print = ss->pos_vipname_print = true;
  env.sale = ss;
  env.online = true;
}

TEST_F(Printing, EachReceiptArrivesOnTheSerialPortAsItsGoldenBytes) {
  const SerialCase cases[] = {
      {"sale", "0", testing::CashSale, [](ReceiptEnv&) {}},
      {"return", "0", testing::ReturnBill, [](ReceiptEnv&) {}},
      {"member_sav", "0", testing::MemberSale, memberSwitches},
      {"reprint", "1",
       [] {
         auto b = testing::CashSale();
         b.pay.BIsPrintAgaint = true;
         return b;
       },
       [](ReceiptEnv& env) {
         auto s = std::make_shared<gfunc::PrintSettings>(*env.print);
         s->pos_prn_real_amt = "1";
         env.print = s;
       }},
  };
  for (const auto& c : cases) {
    for (const char* paper : {"32", "40"}) {
      // Built anew for each case and width, so one case's switches do not reach the next.
      env_ = testing::DefaultEnv(paper, pty_.SlavePath());
      c.setup(env_);
      testing::SampleBill b = c.bill();
      PrintCommonReQ req;
      req.SaleData = &b.bill;
      req.PayData = &b.pay;
      EXPECT_TRUE(PrintCommon(c.type, req));
      const std::string name = std::string(c.golden) + "_" + paper;
      EXPECT_EQ(pty_.ReadAvailable(), gb(testing::Golden(name, ""))) << name;
    }
  }
  auto r = testing::Recharge();
  PrintCommonReQ req;
  req.BillPayFlowItem = &r;
  env_ = testing::DefaultEnv("40", pty_.SlavePath());
  EXPECT_TRUE(PrintCommon("2", req));
  EXPECT_EQ(pty_.ReadAvailable(), gb(testing::Golden("recharge_40", "")));
  // No print above may have raised a notice.
  EXPECT_TRUE(takeShown().empty());
}

TEST_F(Printing, MemberLookupsRunOncePerJobWhateverTheCopies) {
  memberSwitches(env_);
  // settings() copies what env_ holds now, so the member switches set just before are kept.
  settings().pos_prn_num = "2";
  testing::SampleBill b = testing::MemberSale();
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  PrintCommon("0", req);
  const std::string golden = gb(testing::Golden("member_sav_40", ""));
  // Two copies are the same bytes twice, while each lookup counter below stays at 1.
  EXPECT_EQ(pty_.ReadAvailable(), golden + golden);
  EXPECT_EQ(members_->complete.load(), 1);
  EXPECT_EQ(members_->cards.load(), 1);
  EXPECT_EQ(b.bill.CurVipData.ResidualAmt, 70);  // printed as the bill carries it
}

TEST_F(Printing, ACloudMemberReceiptAsksThePlatformForTheMembersCardNotItsId) {
  memberSwitches(env_);
  env_.productType = "3";
  testing::SampleBill b = testing::MemberSale();
  // The two numbers differ, so the code the lookup received shows which field was used. The single
  // entry also shows that it was asked once.
  b.bill.CurVipData.CardId = "900001";
  b.bill.CurVipData.CardNo = "88000001";
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  PrintCommon("0", req);
  (void)pty_.ReadAvailable();
  EXPECT_EQ(members_->Codes(), std::vector<std::string>{"88000001"});
}

TEST_F(Printing, CopyCountFollowsTheLargestRuleThatHolds) {
  struct Case {
    const char* base;
    const char* sav;
    const char* wxf;
    std::vector<const char*> ways;
    bool wrd;
    const char* worder;
    // An empty or "0" base still gives one copy, while "-1" gives none. With base 1, sav 2 and wxf
    // 3, paying by sav and ZFB gives 3; with base 3 and sav 2, the base wins. The worder count
    // matters only when IsWRD is set.
    int copies;
  } cases[] = {
      {"", "", "", {"RMB"}, false, "", 1},           {"0", "", "", {"RMB"}, false, "", 1},
      {"2", "", "", {"RMB"}, false, "", 2},          {"-1", "", "", {"RMB"}, false, "", 0},
      {"1", "2", "3", {"sav", "ZFB"}, false, "", 3}, {"3", "2", "", {"SAV"}, false, "", 3},
      {"", "", "", {"RMB"}, true, "2", 2},           {"", "", "", {"RMB"}, false, "2", 1},
  };
  for (const auto& c : cases) {
    // Starts from the previous case's settings, but all four counts are set again, so nothing
    // carries over.
    auto& s = settings();
    s.pos_prn_num = c.base;
    s.pos_save_num = c.sav;
    s.pos_wxf_zfb_num = c.wxf;
    s.pos_prn_num_worder = c.worder;
    testing::SampleBill b = testing::CashSale();
    b.bill.IsWRD = c.wrd;
    b.pay.PayList.clear();
    for (const char* w : c.ways) {
      model::TRmPayflow row;
      row.PayWay = w;
      row.FlowNo = "F1";
      row.PayAmount = 1;
      b.pay.PayList.push_back(row);
    }
    PrintCommonReQ req;
    req.SaleData = &b.bill;
    req.PayData = &b.pay;
    PrintCommon("0", req);
    const std::string got = pty_.ReadAvailable();
    size_t n = 0;
    // Counts copies by their "NO.F1" text; none found means that no copy was printed.
    for (size_t at = got.find("NO.F1"); at != std::string::npos; at = got.find("NO.F1", at + 1))
      ++n;
    EXPECT_EQ(n, static_cast<size_t>(c.copies)) << c.base << "/" << c.sav << "/" << c.wxf;
  }
}

TEST_F(Printing, LinesGoOutEachWithALineFeedAndOneMore) {
  // PrintOut is called directly here, so the test takes the lock that the caller must hold.
  std::lock_guard lock(DeviceLock);
  PrintImpl().PrintOut({"A", "B"}, *env_.print);
  // PrintOut ends A and B with a line feed each, and PrintPOS adds the third.
  EXPECT_EQ(pty_.ReadAvailable(), "A\nB\n\n");
}

TEST_F(Printing, ANameWithInvalidUtf8PrintsWithItsBadBytesReplaced) {
  std::lock_guard lock(DeviceLock);
  PrintImpl().PrintOut({std::string("茶\xff叶")}, *env_.print);
  // Only the FF byte turns into "?"; the characters on both sides convert as usual.
  EXPECT_EQ(pty_.ReadAvailable(), gb("茶") + "?" + gb("叶") + "\n\n");
}

TEST_F(Printing, WithoutAPrinterTheSetupMessageShowsOnceAndNothingPrints) {
  // The port still names the working terminal, so the empty read below shows that the missing name
  // alone stops the print.
  settings().PrinterName = "";
  for (int i = 0; i < 2; ++i) {
    model::PrintAccountReq lines{{"X"}, false};
    PrintCommonReQ req;
    req.PrintAccountReq = &lines;
    EXPECT_TRUE(PrintCommon("3", req));
  }
  EXPECT_EQ(takeShown(), std::vector<std::string>{
                             "请先在设置-打印/钱箱-打印设置中选择设备型号/端口/打印驱动后再打印"});
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

// Both prints fail with the kind "serial", so the second is logged but not shown.
TEST_F(Printing, AMissingPortIsShownOnceAndTheCallerStillSucceeds) {
  settings().PrinterPort = "/dev/zavro-no-such-port";
  for (int i = 0; i < 2; ++i) {
    model::PrintAccountReq lines{{"X"}, false};
    PrintCommonReQ req;
    req.PrintAccountReq = &lines;
    EXPECT_TRUE(PrintCommon("3", req));
  }
  auto got = takeShown();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("/dev/zavro-no-such-port"), std::string::npos);
}

TEST_F(Printing, APrinterThatStopsReadingEndsTheJobAfterTheTimeOut) {
  // Nobody reads the terminal during the write, so its buffer fills. The job is 20000 lines of 41
  // bytes and one line feed, 820001 bytes, which gives 902 + 300 = 1202 ms before the write gives
  // up.
  SetWriteTimeoutRule(10'000'000, std::chrono::milliseconds(300));
  model::PrintAccountReq lines;
  for (int i = 0; i < 20000; ++i)
    lines.Liststr.push_back("0123456789012345678901234567890123456789");
  PrintCommonReQ req;
  req.PrintAccountReq = &lines;
  EXPECT_TRUE(PrintCommon("3", req));
  // The second job runs into the same time-out, and the list must still hold a single notice.
  EXPECT_TRUE(PrintCommon("3", req));
  auto got = takeShown();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("超时"), std::string::npos);
}

TEST_F(Printing, UnknownPrintTypesPrintNothing) {
  // "00" shows that the type is matched as text and not as the number 0.
  for (const char* type : {"", "00", "5"}) {
    model::PrintAccountReq lines{{"X"}, false};
    PrintCommonReQ req;
    req.PrintAccountReq = &lines;
    EXPECT_TRUE(PrintCommon(type, req));
  }
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

// The system printer through the fake library.
class LibraryPrinting : public Printing {
 protected:
  void SetUp() override {
    // Must come first: settings() below copies from env_, which the base set-up fills.
    Printing::SetUp();
    log_ = testing::InstallFakeLibrary(FAKE_QUILLPORT);
    auto& s = settings();
    s.select_win_print = true;
    s.PrinterName = "P1";
    s.print_fontsize = "9";
  }
  std::string log_;
};

TEST_F(LibraryPrinting, ASaleReceiptPassesItsLinesAndPrintsOnce) {
  testing::SampleBill b = testing::CashSale();
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  PrintCommon("0", req);
  auto serial = splitLines(testing::Golden("sale_40", ""));
  // The golden's first line is the big title, kind 1; the rest go out as kind 0.
  std::vector<std::string> want = {"add 1 " + serial[0]};
  for (size_t i = 1; i < serial.size(); ++i) {
    // The golden's blank lines have no counterpart among the library calls.
    if (!serial[i].empty()) want.push_back("add 0 " + serial[i]);
  }
  // After the receipt's own lines come six lines of "..", then one print call for the whole
  // document.
  for (int i = 0; i < 6; ++i) want.push_back("add 0 ..");
  want.push_back("print P1|宋体|9");
  EXPECT_EQ(testing::LibraryCalls(log_), want);
  EXPECT_TRUE(DriverLines.empty());
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

TEST_F(LibraryPrinting, TheFooterCarriesTheFlowNumbersPictureThenAnEmptyLine) {
  settings().pos_prn_sheetno_code = "2";
  testing::SampleBill b = testing::CashSale();
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  PrintCommon("0", req);
  auto calls = testing::LibraryCalls(log_);
  auto at = std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) { return c.rfind("add 2 ", 0) == 0; });
  ASSERT_NE(at, calls.end());
  EXPECT_NE(at->find("/PrintImage/"), std::string::npos);
  EXPECT_NE(at->find("/00011001261219001.jpg"), std::string::npos);
  ASSERT_NE(at + 1, calls.end());
  EXPECT_EQ(*(at + 1), "add 0 ");
  // Dropping the six characters of "add 2 " leaves the path, and the picture must really be on
  // disk.
  EXPECT_TRUE(std::filesystem::exists(at->substr(6)));
}

// Print type "1" alone brings the marker, ahead of the title; the bill is the same as for a plain
// sale.
TEST_F(LibraryPrinting, AReprintStartsWithItsMarker) {
  testing::SampleBill b = testing::CashSale();
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  PrintCommon("1", req);
  auto calls = testing::LibraryCalls(log_);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "add 0              ----重打印----             ");
}

TEST_F(LibraryPrinting, PreparedLinesPrintInChunksOfFiftyWithTheirKinds) {
  PrintCommonReQ req;
  req.PrinterList.push_back({"大标题", true, ""});
  // Marked big and carrying a file name: it must arrive as a picture.
  req.PrinterList.push_back({"", true, "/tmp/p.jpg"});
  for (int i = 0; i < 49; ++i) req.PrinterList.push_back({"L" + std::to_string(i), false, ""});
  PrintCommon("9", req);
  auto calls = testing::LibraryCalls(log_);
  // 51 lines in two chunks: 50 adds and a print, then 1 add and a print, 53 calls. The first chunk
  // ends with L47, so L48 opens the second.
  ASSERT_EQ(calls.size(), 53u);
  EXPECT_EQ(calls[0], "add 1 大标题");
  EXPECT_EQ(calls[1], "add 2 /tmp/p.jpg");
  EXPECT_EQ(calls[50], "print P1|宋体|9");
  EXPECT_EQ(calls[51], "add 0 L48");
  EXPECT_EQ(calls[52], "print P1|宋体|9");
}

TEST_F(LibraryPrinting, AFailedLibraryPrintIsShownOncePerRun) {
  ::setenv("ZAVRO_FAKE_QUILLPORT_RESULT", "-1", 1);
  // Both prints get -1 from the library, and the second is only logged. The variable is cleared
  // before the checks, as a failed ASSERT leaves the test at once.
  for (int i = 0; i < 2; ++i) {
    model::PrintAccountReq lines{{"X"}, false};
    PrintCommonReQ req;
    req.PrintAccountReq = &lines;
    PrintCommon("3", req);
  }
  ::unsetenv("ZAVRO_FAKE_QUILLPORT_RESULT");
  auto got = takeShown();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("P1"), std::string::npos);
}

TEST_F(LibraryPrinting, FontSizeThatIsNoNumberPassesZero) {
  // The size goes through layout::Num, which turns text that is no number into 0, and the print
  // still goes ahead.
  settings().print_fontsize = "abc";
  model::PrintAccountReq lines{{"X"}, false};
  PrintCommonReQ req;
  req.PrintAccountReq = &lines;
  PrintCommon("3", req);
  EXPECT_EQ(testing::LibraryCalls(log_), (std::vector<std::string>{"add 0 X", "print P1|宋体|0"}));
}

}  // namespace
}  // namespace zavropos::com
