// Function-usage counting over a real sale.db (also from many threads at once), the run mode
// from config.json, and the training-date question through the fake page.
#include "zavropos/app/common/gfunc/usage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "zavropos/app/common/gfunc/services_db_test_fixture.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;

class UsageTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    gvar::CurMerchantId.Set("M100");
    gvar::CurProductID.Set("P9");
    gvar::StudyProDate.Set("");
  }
  void TearDown() override {
    gvar::StudyProDate.Set("");
    ServicesDbTest::TearDown();
  }

  static model::TPosFunc Func(const std::string& name) { return gvar::PosFuncTable().at(name); }

  static std::vector<model::TPosFunc> Rows() {
    auto rows = db::SaleDb()->Select<model::TPosFunc>(
        "select * from t_pos_func order by oper_date, func_id");
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    return rows.ok() ? *rows : std::vector<model::TPosFunc>{};
  }
};

TEST_F(UsageTest, FirstUseOfTheDayMakesARowLaterUsesCountIt) {
  WatchFunc(Func("开钱箱"));
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].OperDate, "2024-03-18");
  EXPECT_EQ(rows[0].FuncId, "01-25");
  EXPECT_EQ(rows[0].FuncName, "开钱箱");
  EXPECT_EQ(rows[0].HitNum, 1);
  EXPECT_EQ(rows[0].ComFlag, "0");
  EXPECT_EQ(rows[0].ID, "M100");
  EXPECT_EQ(rows[0].ProductType, "1");
  EXPECT_EQ(rows[0].BranchNo, "0001");
  EXPECT_EQ(rows[0].PosNo, "0101");
  EXPECT_EQ(rows[0].ProductID, "P9");

  WatchFunc(Func("开钱箱"));
  WatchFunc(Func("开钱箱"));
  WatchFunc(Func("挂单"));
  rows = Rows();  // by function id: 挂单 is 01-20, 开钱箱 01-25
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].FuncName, "挂单");
  EXPECT_EQ(rows[0].HitNum, 1);
  EXPECT_EQ(rows[1].FuncName, "开钱箱");
  EXPECT_EQ(rows[1].HitNum, 3);
}

TEST_F(UsageTest, AUseAfterMidnightStartsANewDay) {
  SetNow(os::FromLocal(2024, 3, 18, 23, 59, 59));
  WatchFunc(Func("挂单"));
  WatchFunc(Func("挂单"));
  SetNow(os::FromLocal(2024, 3, 19, 0, 0, 1));
  WatchFunc(Func("挂单"));
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].OperDate, "2024-03-18");
  EXPECT_EQ(rows[0].HitNum, 2);
  EXPECT_EQ(rows[1].OperDate, "2024-03-19");
  EXPECT_EQ(rows[1].HitNum, 1);
}

TEST_F(UsageTest, FirstUsesOnManyThreadsMakeOneRow) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 5; ++i) WatchFunc(gvar::PosFuncTable().at("现金支付"));
    });
  }
  for (auto& t : threads) t.join();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].HitNum, 40);
  EXPECT_EQ(Log("Error"), "");
}

TEST_F(UsageTest, ADatabaseFailureIsLoggedAndNotCounted) {
  ASSERT_TRUE(db::SaleDb()->Exec("drop table t_pos_func").ok());
  WatchFunc(Func("挂单"));
  EXPECT_THAT(Log("Error"), HasSubstr("WatchFunc err:"));
}

struct PosTypeCase {
  const char* name;
  const char* config;
  const char* expected;
};

class PosTypeTest : public ServicesTest, public ::testing::WithParamInterface<PosTypeCase> {};

TEST_P(PosTypeTest, IsOneOfFourLettersElseR) {
  WriteConfig(GetParam().config);
  EXPECT_EQ(GetPosType(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PosTypeTest,
                         ::testing::Values(PosTypeCase{"Debug", R"({"PosType":"D"})", "D"},
                                           PosTypeCase{"Blanks", R"({"PosType":" d "})", "D"},
                                           PosTypeCase{"Other", R"({"postype":"o"})", "O"},
                                           PosTypeCase{"G", R"({"PosType":"G"})", "G"},
                                           PosTypeCase{"Word", R"({"PosType":"DEBUG"})", "R"},
                                           PosTypeCase{"Unknown", R"({"PosType":"X"})", "R"},
                                           PosTypeCase{"Empty", R"({"PosType":""})", "R"},
                                           PosTypeCase{"Missing", R"({})", "R"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsageTest, TrainingModeAsksForTheDateOnce) {
  StorePosParams({{"studydisplay", "1", false}});
  AnswerCommon("studydate", 200, "选择培训日期", "2024-01-05");
  SetStudyProDate();
  EXPECT_EQ(gvar::StudyProDate.Get(), "2024-01-05");
  ASSERT_EQ(Calls("studydate").size(), 1u);
  EXPECT_EQ(Calls("studydate")[0]["Data"], "");
  SetStudyProDate();  // a date is kept: no second question
  EXPECT_EQ(Calls("studydate").size(), 1u);
}

TEST_F(UsageTest, TheSaleParameterLoaderAsksForTheDate) {
  StorePosParams({{"studydisplay", "1", false}});
  AnswerCommon("studydate", 200, "选择培训日期", "2024-02-29");
  LoadSaleParams("0");
  EXPECT_TRUE(Calls("studydate").empty());
  LoadSaleParams("1");
  EXPECT_EQ(gvar::StudyProDate.Get(), "2024-02-29");
  EXPECT_EQ(Calls("studydate").size(), 1u);
}

TEST_F(UsageTest, ACancelledDateIsAskedAgainNextTime) {
  StorePosParams({{"StudyDisplay", "1", false}});
  AnswerCommon("studydate", 400, "选择培训日期", "");
  SetStudyProDate();
  EXPECT_EQ(gvar::StudyProDate.Get(), "");
  EXPECT_THAT(Log("Error"), HasSubstr("关闭设置促销日期"));
  SetStudyProDate();
  EXPECT_EQ(Calls("studydate").size(), 2u);
}

TEST_F(UsageTest, AnyOtherAnswerIsLogged) {
  StorePosParams({{"studydisplay", "1", false}});
  AnswerCommon("studydate", 500, "页面出错", "");
  SetStudyProDate();
  EXPECT_EQ(gvar::StudyProDate.Get(), "");
  EXPECT_THAT(Log("Error"), HasSubstr("设置促销日期出错:页面出错"));
}

TEST_F(UsageTest, NoQuestionOutsideTrainingMode) {
  StorePosParams({{"studydisplay", "0", false}});
  SetStudyProDate();
  EXPECT_TRUE(Calls("studydate").empty());
  EXPECT_TRUE(page_->Received().empty());
}

}  // namespace
}  // namespace zavropos::gfunc
