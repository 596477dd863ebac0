// The connection test in both flavours against loopback fakes, and the cashier-bound salesperson.
#include "zavropos/app/common/gfunc/connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/utils/http/http.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;

// The cloud platform as far as the connection test sees it: its address answers a post.
class FakeCloudAddress : public fakes::FakeServer {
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
  office_.SetFailure("/api/ZavroPos/TestConnection",
                     {fakes::Failure::Timeout, 0, std::chrono::milliseconds(3000), -1});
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

}  // namespace
}  // namespace zavropos::gfunc
