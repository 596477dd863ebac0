// The back-office address the cloud platform gives the sale screen: every reply that is not a
// success with a numeric code of 0 answers the failure text, and none ends the program.
#include <gmock/gmock.h>

#include "tests/fakes/recording_fake.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

// The platform's "passport/loginurl" answering one body.
class FakeLoginUrl : public fakes::RecordingFake {
 public:
  explicit FakeLoginUrl(std::string body) {
    Route("POST", "/api/v1/clientpos/post",
          [body](const fakes::Received&) { return fakes::Reply{200, body}; });
    Start();
  }
  ~FakeLoginUrl() override { Stop(); }
};

class CloudAt final : public ICloud {
 public:
  explicit CloudAt(std::string base) : base_(std::move(base)) {}
  std::optional<CloudSession> Session() override {
    return CloudSession{base_, "http://office.example", "key", "token"};
  }
  std::string SignText(const Json&, const std::vector<std::pair<std::string, std::string>>&,
                       const std::string&) override {
    return "text";
  }
  std::string PasswordSalt() override { return ""; }

 private:
  std::string base_;
};

class OpenBackgroundTest : public SaleTest {
 protected:
  void TearDown() override {
    Cloud.ResetForTest();
    BindUnbuiltNeighbours();
    SaleTest::TearDown();
  }
  ResultData Open(const std::string& body) {
    FakeLoginUrl platform(body);
    Cloud.Set(std::make_unique<CloudAt>(platform.BaseUrl()));
    return sale_->OpenBackground();
  }
};

TEST_F(OpenBackgroundTest, OnlyANumericCodeZeroGivesTheAddress) {
  ResultData ok = Open(R"({"Code":0,"Data":"/home"})");
  EXPECT_EQ(ok.Code, 200);
  EXPECT_EQ(ok.Data, "http://office.example/home");
  for (const char* body : {R"({"Code":"0","Data":"/home"})", R"({"Code":"abc"})",
                           R"({"Code":null})", R"({"Code":[0]})", R"({"Code":3,"Message":"x"})",
                           R"({})", "not json"}) {
    ResultData r = Open(body);
    EXPECT_EQ(r.Code, 400) << body;
    EXPECT_EQ(r.Msg, "打开后台url解析出错 ") << body;
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
