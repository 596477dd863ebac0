// The back-office address the cloud platform gives the sale screen (every reply that is not a
// success with a numeric code of 0 answers the failure text, and none ends the program), and the
// shared functions the program binds for the sale core.
#include <gmock/gmock.h>

#include "tests/fakes/recording_fake.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/standins.h"

namespace zavropos::sale::testing {
namespace {

// The platform's "passport/loginurl" answering one body.
class FakeLoginUrl : public fakes::RecordingFake {
 public:
  explicit FakeLoginUrl(std::string body) {
    Route("POST", "/api/v1/clientpos/post", [body](const fakes::Received&) {
      return fakes::Reply{200, body};
    });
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
  void Renew(bool) override {}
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
    BindOwnNeighboursAndTestStandIns();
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
  for (const char* body :
       {R"({"Code":"0","Data":"/home"})", R"({"Code":"abc"})", R"({"Code":null})",
        R"({"Code":[0]})", R"({"Code":3,"Message":"x"})", R"({})", "not json"}) {
    ResultData r = Open(body);
    EXPECT_EQ(r.Code, 400) << body;
    EXPECT_EQ(r.Msg, "打开后台url解析出错 ") << body;
  }
}

// The program's own shared functions as the sale core reaches them: the till's stock branch and
// the pay-service merchant that the start-up loaded.
class SharedFunctionsTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    SharedFuncs.ResetForTest();
    BindOwnNeighboursAndTestStandIns();
  }
  void TearDown() override {
    {
      std::lock_guard lock(gfunc::BankInfoLock);
      gfunc::BankInfoState = 0;
    }
    gfunc::CurBankInfo.Set({});
    gvar::CurPosStore.Set("");
    SaleTest::TearDown();
  }
  void Loaded(gfunc::BankInfo info) {
    gfunc::CurBankInfo.Set(std::move(info));
    std::lock_guard lock(gfunc::BankInfoLock);
    gfunc::BankInfoState = 1;
  }
};

TEST_F(SharedFunctionsTest, TheStockBranchIsTheTillsStore) {
  gvar::CurBranchNo.Set("0001");
  gvar::CurPosStore.Set("0009");
  EXPECT_EQ(SharedFuncs->StockBranchNo(), "0009");
}

TEST_F(SharedFunctionsTest, TheMerchantsNoticeIsTakenOnceAndOnlyFromALoadedUsableAccount) {
  EXPECT_FALSE(SharedFuncs->BankMerchantReady());
  EXPECT_EQ(SharedFuncs->TakeBankNotice(), "") << "nothing loaded";
  Loaded({"8801", "样例商户", "", "", "", "", "1", "", "余额不足"});
  EXPECT_TRUE(SharedFuncs->BankMerchantReady());
  EXPECT_EQ(SharedFuncs->TakeBankNotice(), "余额不足");
  EXPECT_EQ(SharedFuncs->TakeBankNotice(), "") << "shown once";
  Loaded({"8801", "", "", "", "", "", "2", "", "余额不足"});
  EXPECT_EQ(SharedFuncs->TakeBankNotice(), "") << "an account of another type";
  Loaded({"8", "", "", "", "", "", "1", "", ""});
  EXPECT_FALSE(SharedFuncs->BankMerchantReady()) << "a one-character merchant number";
}

}  // namespace
}  // namespace zavropos::sale::testing
