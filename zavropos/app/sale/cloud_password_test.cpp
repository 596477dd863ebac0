// The cloud flavour of the cashier's password change against the platform fake over loopback:
// the fake recovers the request key from TenantCode and decrypts both passwords with it; the
// till changes only after the platform accepted.
#include <gmock/gmock.h>

#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/cloud_test_support.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/standins.h"

namespace zavropos::sale::testing {
namespace {

// The path is matched as it stands, spelling included; the fake files the requests under it.
constexpr const char* kAction = "system/upadateoperpassword";

// The cashier's password lives in two places, item.db and the session's operator, and the tests
// follow both: after a change they must agree, and after a refusal neither may have moved.
class CloudPasswordTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    gvar::CurProductType.Set("3");
    gvar::CurMerchantId.Set("M42");
    gvar::IsOnline = true;
    Cloud.Set(std::make_unique<CloudOnFake>(platform_));
    model::TSysOperator o;
    o.OperId = "1001";
    o.OperName = "张三";
    o.OperPw = Stored("1234");
    ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
    // The operator is copied and the copy set, not the shared record edited, since others may hold
    // it.
    auto session = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
    session->OperPw = o.OperPw;
    gvar::CurOperator.Set(session);
  }
  void TearDown() override {
    gvar::IsOnline = false;
    gvar::CurProductType.Set("1");
    Cloud.ResetForTest();
    BindOwnNeighboursAndTestStandIns();
    SaleTest::TearDown();
  }
  // The form both places hold: MD5 over the password followed by the word salt, in capitals.
  static std::string Stored(const std::string& p) { return Upper(gfunc::Md5Utf8(p + "salt")); }
  std::string Local() {
    auto v = db::ItemDb()->QueryValue("select oper_pw from t_sys_operator where oper_id = '1001'");
    return db::ValueText(*v);
  }
  std::string Session() { return gvar::CurOperator.Get()->OperPw; }
  fakes::FakeCloudPlatform platform_;
};

TEST_F(CloudPasswordTest, ThePlatformReadsBothPasswordsOnlyThroughTheKeyInTenantCode) {
  // The +, & and = have a meaning of their own in form-encoded text, so a password that lost its
  // escaping on the way would arrive changed.
  ResultData r = sale_->ChangePwd("1234", "a+b&c=5");
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "收银员密码已经更新,请保管好新密码！");
  EXPECT_EQ(Local(), Stored("a+b&c=5"));
  EXPECT_EQ(Session(), Stored("a+b&c=5"));

  // The old password here is the one just set, so this call passes only if the first change took
  // hold; it also gives a second key to compare.
  ASSERT_EQ(sale_->ChangePwd("a+b&c=5", "9876").Code, 200);
  auto sent = platform_.OpenedOf(kAction);
  ASSERT_EQ(sent.size(), 2u);
  const auto& first = sent[0];
  EXPECT_EQ(first.tenantError, "");
  EXPECT_EQ(first.merchantId, "M42");
  EXPECT_EQ(first.oldPass, "1234");
  EXPECT_EQ(first.newPass, "a+b&c=5");
  EXPECT_EQ(sent[1].oldPass, "a+b&c=5");
  EXPECT_EQ(sent[1].newPass, "9876");
  // Neither password travels in the clear, and each request has a key of its own.
  EXPECT_EQ(first.body["OldPass"].get<std::string>().find("1234"), std::string::npos);
  EXPECT_NE(first.body["OldPass"], "1234");
  EXPECT_NE(first.requestKey, sent[1].requestKey);
  EXPECT_EQ(first.body["PKV"], "20240101");
  EXPECT_EQ(first.body["SessionVersion"], 1);
  EXPECT_EQ(first.body["PosId"], 7);
  EXPECT_EQ(first.body["AppName"], "zavro.pos.windows");
  EXPECT_EQ(first.headers.at("apptoken"), "the-token");
  EXPECT_FALSE(first.headers.at("sign").empty());
}

// A refusal passes the platform's own message on, an unreadable or empty reply gives the decoding
// error, and a platform that cannot be reached has a text of its own. The rows share the old
// password 1234, which works only because none of them changes it.
TEST_F(CloudPasswordTest, ARefusalOrAFailureChangesNothing) {
  struct Row {
    const char* name;
    std::string reply;
    std::string msg;
  } rows[] = {
      {"refused", R"({"Code":5,"Message":"原密码不正确"})", "原密码不正确"},
      {"not JSON", "<html>", "json反序列化出错!"},
      {"empty", "", "json反序列化出错!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform_.Replace(kAction, row.reply);
    ResultData r = sale_->ChangePwd("1234", "5678");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_EQ(Local(), Stored("1234"));
    EXPECT_EQ(Session(), Stored("1234"));
  }
  platform_.Stop();
  ResultData r = sale_->ChangePwd("1234", "5678");
  EXPECT_EQ(r.Msg, "更新密码出错,请稍候重试！");
  EXPECT_EQ(Session(), Stored("1234"));
}

TEST_F(CloudPasswordTest, AnEndedSessionIsRenewedAndTheChangeResentUnderANewKey) {
  auto* cloud = static_cast<CloudOnFake*>(Cloud.Get());
  // The two replies are used up in order: 103 for the first request, success for the resend.
  platform_.Answer(kAction, R"({"Code":103,"Message":"会话失效"})");
  platform_.Answer(kAction, R"({"Code":0,"Message":""})");
  ResultData r = sale_->ChangePwd("1234", "5678");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(Local(), Stored("5678"));
  // A check before the first request, the whole renewal after the 103, and one resend whose
  // passwords are sealed under its own key.
  EXPECT_EQ(cloud->renewals, (std::vector<bool>{true, false}));
  auto sent = platform_.OpenedOf(kAction);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].requestKey, sent[1].requestKey);
  EXPECT_EQ(sent[1].oldPass, "1234");
  EXPECT_EQ(sent[1].newPass, "5678");

  // Replace gives the same reply to each request, so the resend meets 103 as well. It is not tried
  // a third time: two requests from above and two here make 4.
  platform_.Replace(kAction, R"({"Code":103,"Message":"会话仍失效"})");
  ResultData twice = sale_->ChangePwd("5678", "0000");
  EXPECT_EQ(twice.Code, 400);
  EXPECT_EQ(twice.Msg, "会话仍失效");
  EXPECT_EQ(Local(), Stored("5678"));
  EXPECT_EQ(platform_.OpenedOf(kAction).size(), 4u);
}

// The old password is compared with the till's own copy first; 4321 fails there, so no request of
// any kind leaves the till.
TEST_F(CloudPasswordTest, AWrongOldPasswordIsRefusedWithoutARequest) {
  EXPECT_EQ(sale_->ChangePwd("4321", "5678").Msg, "原密码输入错误，请重新输入!");
  EXPECT_TRUE(platform_.Opened().empty());
}

}  // namespace
}  // namespace zavropos::sale::testing
