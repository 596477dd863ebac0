// The cashier's password change against the back-office fake over loopback: the refusals made
// before any request, the back office's answers 1, -1 and 0, an unreachable back office, values
// that need escaping, and the cloud flavour without a platform session.
#include <gmock/gmock.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

// Drives ChangePwd and the "chp" key with a real operator table and a back office on loopback.
// SetUp puts the same encrypted "1234" into the table row of operator 1001 and into the session's
// operator, because ChangePwd checks the old password against the session but writes the new one
// to both. Stored and Session read the two copies, so a test can see whether they moved together.
// The fake office gives the set answer and keeps the requests it got.
class PasswordTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    model::TSysOperator o;
    o.OperId = "1001";
    o.OperName = "张三";
    o.OperPw = gfunc::Encrypt("1234");
    ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
    // The session's operator is shared, so a changed copy replaces it instead of an edit in place.
    auto session = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
    session->OperPw = o.OperPw;
    gvar::CurOperator.Set(session);
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::IsOnline = true;
  }
  void TearDown() override {
    // The flag is global and would otherwise stay on for tests that expect the till offline.
    gvar::IsOnline = false;
    SaleTest::TearDown();
  }
  std::string Stored() {
    auto v = db::ItemDb()->QueryValue("select oper_pw from t_sys_operator where oper_id = '1001'");
    return db::ValueText(*v);
  }
  std::string Session() { return gvar::CurOperator.Get()->OperPw; }
  fakes::FakeBackOffice office_;
};

TEST_F(PasswordTest, RefusedBeforeAnyRequest) {
  struct Row {
    const char* name;
    std::string oldPwd, newPwd, msg;
    // Only the offline row turns this off; the rest must get past the first check.
    bool online = true;
  } rows[] = {
      {"offline", "1234", "5678", "断网状态，操作取消!", false},
      {"no old password", "  ", "5678", "请输入原密码!"},
      {"no new password", "1234", " ", "请输入新密码!"},
      {"the same", "1234", "1234", "新密码不能和原密码相同，请重新输入新密码!"},
      {"wrong old password", "4321", "5678", "原密码输入错误，请重新输入!"},
      {"too long", "1234", std::string(51, 'x'), "新密码过长,请重新输入!"},
  };
  // The rows follow the order of ChangePwd's checks, and each passes the ones before its own. The
  // length limit of 50 applies to the stored form, not to the typed text.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gvar::IsOnline = row.online;
    ResultData r = sale_->ChangePwd(row.oldPwd, row.newPwd);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.msg);
  }
  EXPECT_TRUE(office_.RequestsTo("/api/Pos/SetCashierPwd").empty());
  EXPECT_EQ(Stored(), gfunc::Encrypt("1234"));
  // The use is counted before the first check, so refused attempts count too.
  EXPECT_THAT(shared_->watched, ::testing::Contains("修改收银员密码"));
}

TEST_F(PasswordTest, TheBackOfficesAnswers) {
  struct Row {
    const char* name;
    std::string answer;
    int code;
    std::string msg;
    bool changed;
  } rows[] = {
      {"accepted", "1", 200, "收银员密码已经更新,请保管好新密码！", true},
      {"wrong old password there", "-1", 400, "输入原密码错误,请重新输入！", false},
      {"failed there", "0", 400, "更新密码失败,请稍候重试！", false},
      {"not a number", "oops", 400, "更新密码失败,请稍候重试！", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    office_.SetCashierPwdAnswer(row.answer);
    const std::string before = Session();
    ResultData r = sale_->ChangePwd(row.changed ? "1234" : "1234", "a+b&c=d 5");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    const std::string expected = row.changed ? gfunc::Encrypt("a+b&c=d 5") : before;
    // The table is written before the request and the session only after the office accepted, so
    // after a success both must hold the new form.
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Session(), expected);
    auto sent = office_.RequestsTo("/api/Pos/SetCashierPwd");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().params.at("cashierId"), "1001");
    // The query carries the encrypted form. The office must see it again unchanged once the URL
    // escaping is undone.
    EXPECT_EQ(sent.back().params.at("nPwd"), gfunc::Encrypt("a+b&c=d 5"));
    if (row.changed) break;
  }
  // The new password is the one checked from now on.
  EXPECT_EQ(sale_->ChangePwd("1234", "9999").Msg, "原密码输入错误，请重新输入!");
}

TEST_F(PasswordTest, AnUnreachableBackOfficeChangesNothing) {
  gvar::CurServiceUrl.Set("http://127.0.0.1:1/");
  ResultData r = sale_->ChangePwd("1234", "5678");
  EXPECT_EQ(r.Code, 400);
  // The text comes from the failed request itself, so only its presence is checked.
  EXPECT_FALSE(r.Msg.empty());
  // ChangePwd had already written the new password here before posting, so the old value shows
  // that the rollback ran. The session was not touched yet.
  EXPECT_EQ(Stored(), gfunc::Encrypt("1234"));
  EXPECT_EQ(Session(), gfunc::Encrypt("1234"));
}

TEST_F(PasswordTest, TheCloudFlavourWithoutASessionSendsNothing) {
  gvar::CurProductType.Set("3");
  auto session = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
  // The cloud flavour compares this form. With the one from SetUp the change would stop at the
  // old-password check and never reach the platform step.
  session->OperPw = Upper(gfunc::Md5Utf8("1234"));
  gvar::CurOperator.Set(session);
  ResultData r = sale_->ChangePwd("1234", "5678");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "更新密码出错,请稍候重试！");
  // The platform step comes before any local write, so a change that is not sent leaves the
  // session as it was.
  EXPECT_TRUE(office_.Requests().empty());
  EXPECT_EQ(Session(), Upper(gfunc::Md5Utf8("1234")));
}

TEST_F(PasswordTest, TheKey) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    // The key's own refusals answer 0, unlike ChangePwd's 400.
    int code;
    std::string msg;
    bool opened;
  } rows[] = {
      {"in payment", [] { gvar::CurSaleData->PosState = "PAY"; }, 0, "当前状态，此功能键无效!",
       false},
      {"right 19 refused", [this] { shared_->refused.insert(19); }, 0, "您没有[权限19]操作权限!",
       false},
      {"offline", [] { gvar::IsOnline = false; }, 0, "断网状态，操作取消!", false},
      {"opens the dialog", [] {}, 200, "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(gvar::BillLock);
      // A fresh bill for each row; otherwise the "PAY" state of the first would block the
      // following ones.
      gvar::CurSaleData = NewBill();
    }
    shared_->refused.clear();
    gvar::IsOnline = true;
    {
      std::lock_guard lock(gvar::BillLock);
      // Runs after the resets so that they do not undo it, and under BillLock because a row may
      // change the bill. The lock is released before the key is pressed.
      row.setup();
    }
    // The recorded calls add up over the rows, so only the difference tells whether this one
    // opened the dialog.
    const size_t opened = pages_->CallsOf("chp").size();
    ResultData r = Key("chp");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_EQ(pages_->CallsOf("chp").size(), opened + (row.opened ? 1 : 0));
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
