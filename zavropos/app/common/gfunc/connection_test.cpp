// The connection test in both flavours against loopback fakes, and the cashier-bound salesperson.
#include "zavropos/app/common/gfunc/connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/http/http.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;

// The cloud platform as far as the connection test sees it: its address answers a post.
class FakeCloudAddress : public fakes::RecordingFake {
 public:
  explicit FakeCloudAddress(int status) {
    Route("POST", "/", [status](const fakes::Received&) { return fakes::Reply{status, "{}"}; });
    Start();
  }
  ~FakeCloudAddress() override { Stop(); }
};

class ConnectionTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::IsOnline = false;
  }
  fakes::FakeBackOffice office_;
};

struct AnswerCase {
  const char* name;
  const char* body;
  bool online;
};

class BackOfficeAnswerTest : public ConnectionTest,
                             public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BackOfficeAnswerTest, OnlineExactlyForTrue) {
  office_.SetConnectionAnswer(GetParam().body);
  gvar::IsOnline = !GetParam().online;
  EXPECT_EQ(TestConnection(), GetParam().online);
  EXPECT_EQ(gvar::IsOnline.load(), GetParam().online);
  auto seen = office_.RequestsTo("/api/ZavroPos/TestConnection");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BackOfficeAnswerTest,
    ::testing::Values(AnswerCase{"True", "true", true}, AnswerCase{"LeadingBlank", " true", false},
                      AnswerCase{"Capital", "True", false}, AnswerCase{"LineEnd", "true\n", false},
                      AnswerCase{"Quoted", "\"true\"", false}, AnswerCase{"False", "false", false},
                      AnswerCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, SilenceIsOfflineWithOneErrorLine) {
  http::TimeLimits limits;
  limits.fixedSeconds = 1;
  http::SetTimeLimitsForTest(limits);
  office_.SetFault("/api/ZavroPos/TestConnection",
                   {fakes::Fault::Timeout, 0, std::chrono::milliseconds(3000), -1});
  gvar::IsOnline = true;
  EXPECT_FALSE(TestConnection());
  EXPECT_FALSE(gvar::IsOnline.load());
  http::SetTimeLimitsForTest(http::TimeLimits{});
  std::string log = Log("Error");
  EXPECT_THAT(log, HasSubstr("获取联网状态出错 "));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(ConnectionTest, NobodyListeningIsOffline) {
  office_.Stop();
  gvar::IsOnline = true;
  EXPECT_FALSE(TestConnection());
  EXPECT_THAT(Log("Error"), HasSubstr("获取联网状态出错 "));
}

TEST_F(ConnectionTest, CloudIsOnlineWhenItsAddressAnswers200) {
  gvar::CurProductType.Set("3");
  for (int status : {200, 500}) {
    FakeCloudAddress cloud(status);
    gvar::CurServiceUrl.Set(cloud.BaseUrl());
    gvar::IsOnline = status != 200;
    EXPECT_EQ(TestConnection(), status == 200) << status;
    auto seen = cloud.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/");
    EXPECT_EQ(seen[0].body, "1");
  }
  EXPECT_TRUE(office_.Requests().empty());
}

// The salesperson bound to the logged-in cashier.
class SaleManTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    auto oper = std::make_shared<model::TSysOperator>();
    oper->OperId = "0001";
    gvar::CurOperator.Set(oper);
    gvar::DefaultSaleMan.Set("9999");
    gvar::CashierBindSaleMan.Set("");
    gvar::CurSaleMan.Set("");
    gvar::IsOnline = true;
  }
  void TearDown() override {
    gvar::CurOperator.Set(nullptr);
    ConnectionTest::TearDown();
  }
};

class SaleManFormTest : public SaleManTest,
                        public ::testing::WithParamInterface<fakes::TextForm> {};

TEST_P(SaleManFormTest, EveryFormOfTheAnswerGivesTheCode) {
  office_.SetBoundSaleMan("0001", "1002", GetParam());
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "1002");
  EXPECT_EQ(gvar::CurSaleMan.Get(), "1002");
  auto seen = office_.RequestsTo("/api/POS/GetCashierBindSaleMan");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params.at("cashierId"), "0001");
  EXPECT_EQ(seen[0].params.at("branchNo"), "0001");
  EXPECT_EQ(seen[0].body, "branchNo=0001&cashierId=0001");
}

INSTANTIATE_TEST_SUITE_P(Forms, SaleManFormTest,
                         ::testing::Values(fakes::TextForm::Bare, fakes::TextForm::Quoted,
                                           fakes::TextForm::Escaped),
                         [](const auto& info) {
                           switch (info.param) {
                             case fakes::TextForm::Bare:
                               return std::string("Bare");
                             case fakes::TextForm::Quoted:
                               return std::string("Quoted");
                             default:
                               return std::string("Escaped");
                           }
                         });

TEST_F(SaleManTest, NoneBoundGivesTheDefault) {
  GetCashierBindSaleMan();  // the fake answers an empty body for an unknown cashier
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "9999");
  EXPECT_EQ(gvar::CurSaleMan.Get(), "9999");

  office_.SetBoundSaleMan("0001", "\"");
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "9999");
}

TEST_F(SaleManTest, OfflineAsksNothing) {
  gvar::IsOnline = false;
  gvar::CashierBindSaleMan.Set("1002");
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "");
  EXPECT_EQ(gvar::CurSaleMan.Get(), "9999");
  EXPECT_TRUE(office_.Requests().empty());
}

TEST_F(SaleManTest, AFailedRequestKeepsTheEarlierSalesperson) {
  gvar::CashierBindSaleMan.Set("1002");
  office_.Stop();
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "1002");
  EXPECT_EQ(gvar::CurSaleMan.Get(), "1002");
  EXPECT_THAT(Log("Error"), HasSubstr("获取收银员绑定的营业员异常,"));
}

TEST_F(SaleManTest, AnErrorStatusPutsNoErrorPageOnTheBill) {
  gvar::CashierBindSaleMan.Set("1002");
  office_.SetFault("/api/POS/GetCashierBindSaleMan",
                   fakes::FaultMode{fakes::Fault::ErrorStatus, 404});
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CashierBindSaleMan.Get(), "1002");
  EXPECT_EQ(gvar::CurSaleMan.Get(), "1002");
  EXPECT_THAT(Log("Error"), HasSubstr("获取收银员绑定的营业员异常,"));
}

TEST_F(SaleManTest, TheCloudFlavourHasNoDefaultSalesperson) {
  gvar::DefaultSaleMan.Set("");
  GetCashierBindSaleMan();
  EXPECT_EQ(gvar::CurSaleMan.Get(), "");
}

}  // namespace
}  // namespace zavropos::gfunc
