// Bill flow numbers over a real sale.db and flowno.isf: the correction from both sources, the
// advance and its wrap, both layouts, offline and kind suffixes, a day change, random numbering,
// the booking date-time, branch and till numbers of other lengths, and a restart.
#include "zavropos/app/common/gfunc/flowno.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/files.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"

namespace zavropos::gfunc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class FlowNoTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    ResetFlowNoForTest();
    SetDefDateTime(false, {});
  }
  void TearDown() override {
    ResetFlowNoForTest();
    SetDefDateTime(false, {});
    ServicesDbTest::TearDown();
  }

  static void SaveBill(const std::string& number) {
    model::TRmPayflow pay;
    pay.FlowNo = number;
    pay.PayWay = "RMB";
    Status st = db::SaleDb()->Insert(pay);
    ASSERT_TRUE(st.ok()) << st.message();
  }
  static void WriteFlowFile(const std::string& content) {
    std::ofstream(gvar::FlowNoFile(), std::ios::binary) << content;
  }
  static std::string FlowFile() {
    std::ifstream in(gvar::FlowNoFile(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string RandFile() {
    std::ifstream in(gvar::RandNoFile(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void RandomNumbering(bool on) {
    PrintSettings p;
    p.random_num = on ? "1" : "0";
    CurPrintParams.Store(p);
  }

  // Branch 0001, till 0101, 18 March 2024.
  static inline const std::string kPrefix = "00010101240318";
};

TEST_F(FlowNoTest, FirstCallOfTheRunWithNothingSavedGivesOneAndWritesNothing) {
  Status st = SetFlowNo(true);
  EXPECT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(GetFlowCounter(), 1);
  EXPECT_EQ(GetLastFlowDate(), "2024-03-18");
  EXPECT_FALSE(fs::exists(gvar::FlowNoFile()));
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00001");
  std::string info = Log("Info");
  EXPECT_THAT(info, HasSubstr("校正单号开始"));
  EXPECT_THAT(info, HasSubstr("本地单号文件不存在"));
  EXPECT_THAT(info, HasSubstr("本地库未找到单号数据"));
  EXPECT_THAT(info, HasSubstr("新单号:[1]"));
}

// The correction takes the highest of the file and the saved bills.
struct CorrectionCase {
  const char* name;
  const char* file;  // nullptr: no flowno.isf
  std::vector<std::string> saved;
  int expected;
  const char* logged;  // a line the correction logs, "" for none in particular
};

class CorrectionTest : public FlowNoTest, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionTest, ResumesAfterTheHighestSource) {
  const CorrectionCase& c = GetParam();
  if (c.file) WriteFlowFile(c.file);
  for (const auto& n : c.saved) SaveBill(n);
  EXPECT_TRUE(SetFlowNo(false).ok());
  EXPECT_EQ(GetFlowCounter(), c.expected);
  if (*c.logged) {
    EXPECT_THAT(Log("Info") + Log("Error"), HasSubstr(c.logged));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CorrectionTest,
    ::testing::Values(CorrectionCase{"FileAheadOfBills",
                                     "2024-03-18 123",
                                     {"00010101240318"
                                      "00100",
                                      "00010101240318"
                                      "00099"},
                                     124,
                                     ""},
                      CorrectionCase{"BillsAheadOfFile",
                                     "2024-03-18 12",
                                     {"00010101240318"
                                      "00040T",
                                      "00010101240318"
                                      "00041B"},
                                     42,
                                     ""},
                      CorrectionCase{"FileOfAnotherDay",
                                     "2024-03-17 500",
                                     {"00010101240318"
                                      "00007"},
                                     8,
                                     "本地单号文件日期与当前日期不一致"},
                      CorrectionCase{"FileWithOnlyADate",
                                     "2024-03-18",
                                     {"00010101240318"
                                      "00007"},
                                     8,
                                     "本地单号文件内容格式不正确"},
                      CorrectionCase{"FileWithGarbage",
                                     "2024-03-18 x9",
                                     {"00010101240318"
                                      "00003"},
                                     4,
                                     "本地单号文件内容[x9]错误:"},
                      // Bills of yesterday, of another till and of another branch do not count.
                      CorrectionCase{"OtherDaysAndTills",
                                     nullptr,
                                     {"00010101240317"
                                      "00900",
                                      "00010102240318"
                                      "00800",
                                      "00020101240318"
                                      "00700",
                                      "00010101240318"
                                      "00005"},
                                     6,
                                     ""},
                      CorrectionCase{"SavedNumberOfAnotherShape",
                                     nullptr,
                                     {"00010101240318"
                                      "12"},
                                     1,
                                     "从本地库获取最大单号内容[0001010124031812]错误:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowNoTest, BothSourcesFailingIsAnErrorThatLeavesTheDate) {
  WriteFlowFile("2024-03-18");
  ASSERT_TRUE(db::SaleDb()->Exec("drop table t_rm_payflow").ok());
  Status st = SetFlowNo(true);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "单号校正出错!");
  EXPECT_EQ(GetFlowCounter(), 0);
  EXPECT_EQ(GetLastFlowDate(), "0001-01-01");
  EXPECT_THAT(Log("Error"), HasSubstr("从本地库获取最大单号出错:"));
  // The number is still given, and the next call corrects again.
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00000");
  EXPECT_EQ(GetLastFlowDate(), "0001-01-01");
}

TEST_F(FlowNoTest, EachAdvanceAfterTheFirstWritesTheCompletedCounter) {
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_FALSE(fs::exists(gvar::FlowNoFile()));
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_EQ(FlowFile(), "2024-03-18 1");
  ASSERT_TRUE(SetFlowNo(false).ok());  // no advance, no correction: nothing changes
  EXPECT_EQ(GetFlowCounter(), 2);
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_EQ(FlowFile(), "2024-03-18 2");
  EXPECT_EQ(GetFlowCounter(), 3);
  EXPECT_EQ(unsigned(fs::status(gvar::FlowNoFile()).permissions() & fs::perms::all),
            0666u & ~os::FileCreationMask());
}

TEST_F(FlowNoTest, AnUnwritableFileIsReportedAndTheCounterStillAdvances) {
  ASSERT_TRUE(SetFlowNo(true).ok());
  fs::create_directories(gvar::FlowNoFile());  // a folder where the file should be
  Status st = SetFlowNo(true);
  EXPECT_EQ(st.message(), "读写本地单号文件出错!");
  EXPECT_EQ(GetFlowCounter(), 2);
  EXPECT_THAT(Log("Error"), HasSubstr("写入本地单号文件出错:"));
}

TEST_F(FlowNoTest, BackOfficeNumbersWrapAfter99998) {
  SetFlowCounterForTest(99998, "2024-03-18");
  EXPECT_EQ(GetFlowNo(""), kPrefix + "99998");
  ASSERT_TRUE(SetFlowNo(true).ok());  // bill 99998 completed
  EXPECT_EQ(GetFlowCounter(), 99999);
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00001");
  EXPECT_EQ(FlowFile(), "2024-03-18 99999");
  EXPECT_THAT(Log("Info"), HasSubstr("单号超出[99999],重置成[1]"));
}

TEST_F(FlowNoTest, CloudNumbersCarryTheWallClockAndFourCounterDigits) {
  gvar::CurProductType.Set("3");
  gvar::CurBranchNo.Set("01");
  SetFlowCounterForTest(42, "2024-03-18");
  EXPECT_EQ(GetFlowNo(""),
            "010101"
            "240318093015"
            "0042");
  gvar::IsOnline = false;  // never a suffix
  EXPECT_EQ(GetFlowNo("N"),
            "010101"
            "240318093015"
            "0042");

  SetFlowCounterForTest(9999, "2024-03-18");
  EXPECT_EQ(GetFlowNo(""),
            "010101"
            "240318093015"
            "0001");
  EXPECT_THAT(Log("Info"), HasSubstr("单号超出[9999],重置成[1]"));
}

TEST_F(FlowNoTest, SuffixesOfOfflineTillsAndOfKindN) {
  SetFlowCounterForTest(7, "2024-03-18");
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00007");
  EXPECT_EQ(GetFlowNo("N"), kPrefix + "00007B");
  gvar::IsOnline = false;
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00007T");
  EXPECT_EQ(GetFlowNo("N"), kPrefix + "00007T");
  EXPECT_EQ(GetFlowCounter(), 7);  // asking never advances
}

TEST_F(FlowNoTest, ANewDayRestartsTheCounterUnlessTheBusinessDateGoverns) {
  SetFlowCounterForTest(5, "2024-03-17");
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00001");
  EXPECT_THAT(Log("Info"), HasSubstr("日期变化,重置单号"));

  ResetFlowNoForTest();
  SetFlowCounterForTest(5, "2024-03-17");
  SetDefDateTime(true, os::FromLocal(2024, 3, 17, 20, 0, 0));
  EXPECT_EQ(GetFlowNo(""),
            "00010101240317"
            "00005");
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_EQ(GetFlowCounter(), 6);
  EXPECT_EQ(FlowFile(), "2024-03-17 5");
}

TEST_F(FlowNoTest, RandomNumbersStayWithTheirCounterAndEachBillGetsItsOwn) {
  RandomNumbering(true);
  std::string first = GetFlowNo("");
  ASSERT_EQ(first.size(), kPrefix.size() + 9);
  EXPECT_EQ(first.substr(0, kPrefix.size()), kPrefix);
  EXPECT_EQ(GetFlowCounter(), 1);
  EXPECT_EQ(GetFlowNo(""), first);
  EXPECT_EQ(GetRandNo(), first);

  // The completed bill advances the counter, so the next bill has a number of its own.
  ASSERT_TRUE(SetFlowNo(true).ok());
  std::string second = GetFlowNo("");
  EXPECT_NE(second, first);
  const std::string a = first.substr(kPrefix.size()), b = second.substr(kPrefix.size());
  EXPECT_EQ(RandFile(), kPrefix + "\r\nnumber,counter\r\n" + a + ",00001\r\n" + b + ",00002\r\n");
  EXPECT_EQ(FlowFile(), "2024-03-18 1");

  // A restart reads the numbers of the day back; the counter resumes after the highest one
  // issued, also when flowno.isf is lost.
  fs::remove(gvar::FlowNoFile());
  ResetFlowNoForTest();
  std::string third = GetFlowNo("");
  EXPECT_EQ(GetFlowCounter(), 3);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  SetFlowCounterForTest(1, "2024-03-18");
  EXPECT_EQ(GetRandNo(), first);
  gvar::IsOnline = false;
  EXPECT_EQ(GetRandNo(), first + "T");

  // A new day empties the table and starts the file afresh.
  SetNow(os::FromLocal(2024, 3, 19, 8, 0, 0));
  std::string next = GetFlowNo("");
  EXPECT_EQ(next.substr(0, kPrefix.size()), "00010101240319");
  EXPECT_EQ(GetFlowCounter(), 1);
  EXPECT_EQ(RandFile().substr(0, kPrefix.size() + 2), "00010101240319\r\n");

  RandomNumbering(false);
  EXPECT_EQ(GetRandNo(), "");
}

TEST_F(FlowNoTest, ShiftDateTimeBooksAfterMidnightBillsUnderTheShiftsDay) {
  EXPECT_EQ(GetShiftDateTime(), kNow);
  gvar::IsShiftCtrl = true;
  gvar::CurShiftNo.Set("202403171");
  EXPECT_EQ(GetShiftDateTime(), os::FromLocal(2024, 3, 17, 9, 30, 15));
  gvar::CurShiftNo.Set("202403182");
  EXPECT_EQ(GetShiftDateTime(), kNow);
  gvar::CurShiftNo.Set("2024031");  // too short to hold a date
  EXPECT_EQ(GetShiftDateTime(), kNow);
  gvar::CurShiftNo.Set("2024ab171");
  EXPECT_EQ(GetShiftDateTime(), kNow);
  EXPECT_THAT(Log("Error"), HasSubstr("班次时间转换失败:"));
}

// Branch and till numbers of any length: the counter is read right after the known prefix, so a
// lost flowno.isf never leads to a number already saved.
struct LengthCase {
  const char* name;
  const char* productType;
  const char* branch;
  const char* till;
  std::vector<std::string> saved;
  std::string expectedNext;
};

class NumberLengthTest : public FlowNoTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(NumberLengthTest, NextNumberFollowsTheSavedOnes) {
  const LengthCase& c = GetParam();
  gvar::CurProductType.Set(c.productType);
  gvar::CurBranchNo.Set(c.branch);
  gvar::CurPosNo.Set(c.till);
  for (const auto& n : c.saved) SaveBill(n);
  ASSERT_FALSE(fs::exists(gvar::FlowNoFile()));
  ASSERT_TRUE(SetFlowNo(true).ok());
  std::string next = GetFlowNo("");
  EXPECT_EQ(next, c.expectedNext);
  for (const auto& n : c.saved) EXPECT_NE(next, n);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NumberLengthTest,
                         ::testing::Values(LengthCase{"TenCharacters",
                                                      "1",
                                                      "BR0001",
                                                      "T001",
                                                      {"BR0001T001240318"
                                                       "00057",
                                                       "BR0001T001240318"
                                                       "00058T"},
                                                      "BR0001T001240318"
                                                      "00059"},
                                           LengthCase{"FourCharacters",
                                                      "1",
                                                      "01",
                                                      "02",
                                                      {"0102240318"
                                                       "00310"},
                                                      "0102240318"
                                                      "00311"},
                                           LengthCase{"CloudTenCharacters",
                                                      "3",
                                                      "BR0001",
                                                      "T001",
                                                      {"BR0001T001"
                                                       "240318080000"
                                                       "0041"},
                                                      "BR0001T001"
                                                      "240318093015"
                                                      "0042"},
                                           // A "_" or "%" in a branch number matches only itself.
                                           LengthCase{"WildcardInBranch",
                                                      "1",
                                                      "0_01",
                                                      "0101",
                                                      {"0A010101240318"
                                                       "00900",
                                                       "0_010101240318"
                                                       "00004"},
                                                      "0_010101240318"
                                                      "00005"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowNoTest, ARestartResumesAfterTheLastCompletedOrSavedBill) {
  gvar::CurBranchNo.Set("BR0001");
  gvar::CurPosNo.Set("T001");
  const std::string prefix = "BR0001T001240318";
  ASSERT_TRUE(SetFlowNo(true).ok());  // bill 1 being entered
  SaveBill(GetFlowNo(""));
  ASSERT_TRUE(SetFlowNo(true).ok());  // bill 2
  SaveBill(GetFlowNo(""));
  ASSERT_TRUE(SetFlowNo(true).ok());  // bill 3, then the program stops
  EXPECT_EQ(FlowFile(), "2024-03-18 2");

  ResetFlowNoForTest();
  OpenDatabases();
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_EQ(GetFlowNo(""), prefix + "00003");  // bill 3 was never completed
  SaveBill(GetFlowNo(""));

  // flowno.isf lost as well: the saved bills alone carry on.
  fs::remove(gvar::FlowNoFile());
  ResetFlowNoForTest();
  OpenDatabases();
  ASSERT_TRUE(SetFlowNo(true).ok());
  EXPECT_EQ(GetFlowNo(""), prefix + "00004");
}

TEST_F(FlowNoTest, ANumberHeldByAnUnsavedBillIsNotGivenAgain) {
  ASSERT_TRUE(SetFlowNo(true).ok());
  SaveBill(GetFlowNo(""));
  ASSERT_TRUE(SetFlowNo(true).ok());  // bill 2 paid, the program killed before it was saved
  const std::string held = GetFlowNo("");
  ReservedFlowNos = [held] { return std::set<std::string>{held, "99990101240318" "00077"}; };
  ResetFlowNoForTest();
  OpenDatabases();
  Status st = SetFlowNo(true);
  ReservedFlowNos = nullptr;
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(GetFlowNo(""), kPrefix + "00003");
}

TEST_F(FlowNoTest, AdvancesFromManyThreadsAreAllCounted) {
  ASSERT_TRUE(SetFlowNo(true).ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        (void)SetFlowNo(true);
        (void)GetFlowNo("");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(GetFlowCounter(), 401);
  EXPECT_EQ(FlowFile(), "2024-03-18 400");
}

}  // namespace
}  // namespace zavropos::gfunc
