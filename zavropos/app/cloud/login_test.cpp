// The cloud flavour's login against the fake platform: the local check with the salted password,
// the re-verification that opens the platform session, the platform's login with the till's
// enrolment, and the refusals.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/cloud/bind.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::cloud {
namespace {

using login::LoginReq;

class CloudLoginTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    ASSERT_TRUE(dataexchange::CreateItemDb(nullptr).ok());
    ASSERT_TRUE(dataexchange::CreateSaleDb().ok());
    db::SetItemDb(*db::OpenDB(gvar::ItemDbPath()));
    db::SetSaleDb(*db::OpenDB(gvar::SaleDbPath()));
    addOperator("1001", "张三", "secret-pw", "1");
    addOperator("1003", "王五", "pw3", "停用");
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    BindCloud();
    login::loginServices().EndProgram = [] {};
    login::Attempts().Succeeded();
    login::CloudLoginType = 0;
    gvar::CurClientId = 3;
    gvar::CurBranchName.Set("翠屿一店");
    gvar::IsOnline = false;
    platform_.Answer("system/clientinfo", R"({"Code":0,"Data":{"pos_id":"5"}})");
  }
  void TearDown() override {
    login::WaitLoginTasksForTest();
    gvar::WindowContext = nullptr;
    page_.reset();
    login::loginServices() = login::LoginServices{};
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    CloudTest::TearDown();
  }
  void addOperator(const std::string& id, const std::string& name, const std::string& pw,
                   const std::string& status) {
    std::string stored = gfunc::Md5Utf8(pw + "s");
    for (auto& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_sys_operator (oper_id, oper_name, oper_pw, oper_status, "
                           "branch_no, cashier_flag) values (?, ?, ?, ?, '0001', '1')",
                           {id, name, stored, status})
                    .ok());
  }
  model::ResultData logIn(const std::string& account, const std::string& password,
                          const std::string& lockNo = "M42") {
    LoginReq r;
    r.Account = account;
    r.Password = password;
    r.LockNo = lockNo;
    return login::loginCyImpl().loginProcess(r);
  }
  int64_t operators(const std::string& id) {
    auto n =
        db::ItemDb()->QueryValue("select count(*) from t_sys_operator where oper_id = ?", {id});
    return n.ok() ? std::get<int64_t>(*n) : -1;
  }
  std::unique_ptr<webshell::testing::FakePage> page_;
};

TEST_F(CloudLoginTest, TheInputIsCheckedBeforeAnything) {
  struct Row {
    const char* name;
    std::string account, password, lockNo, message;
  } rows[] = {
      {"no merchant", "1001", "secret-pw", "", "请输入商户号!"},
      {"no password", "1001", "", "M42", "请输入收银员密码!"},
      {"an account too long", "100001", "x", "M42", "请正确输入4位收银员编码!"},
      {"another merchant: nothing is wiped", "1001", "secret-pw", "M77", "更改商户号功能尚未提供!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    model::ResultData r = logIn(row.account, row.password, row.lockNo);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.message);
  }
  EXPECT_TRUE(platform_.Opened().empty());
  EXPECT_EQ(operators("1001"), 1);
}

TEST_F(CloudLoginTest, AnOfflineTillChecksTheSaltedPasswordLocally) {
  model::ResultData ok = logIn("1001", "secret-pw");
  EXPECT_EQ(ok.Code, 200) << ok.Msg;
  EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  EXPECT_TRUE(platform_.Opened().empty());

  model::ResultData wrong = logIn("1001", "nope");
  EXPECT_EQ(wrong.Msg, "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。");
  EXPECT_EQ(logIn("1003", "pw3").Msg, "当前操作员已停用，不能登录");
}

TEST_F(CloudLoginTest, AnOnlineLocalLoginOpensThePlatformSessionBehindIt) {
  gvar::IsOnline = true;
  model::ResultData ok = logIn("1001", "secret-pw");
  EXPECT_EQ(ok.Code, 200) << ok.Msg;
  login::WaitLoginTasksForTest();
  auto logins = platform_.OpenedOf("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].operatorCode, "1001");
  EXPECT_FALSE(SessionSnapshot().AppToken.empty());
  EXPECT_EQ(SessionSnapshot().OperatorCode, "1001");
  EXPECT_TRUE(sale::Cloud->Session().has_value());
}

TEST_F(CloudLoginTest, AnOperatorThePlatformNoLongerAcceptsLosesTheRowAndReturnsToTheLogin) {
  gvar::IsOnline = true;
  platform_.AddOperator("1001", "changed-at-the-office");
  auto* page = page_.get();
  page_->On("CallCommonFunc", [page](const Json& args) {
    if (args[0]["FuncId"] != "ShowDialog") return;
    page->Answer(args[0]["CallBackName"].get<std::string>(),
                 Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", "OK"}}}));
  });
  ASSERT_EQ(logIn("1001", "secret-pw").Code, 200);
  login::WaitLoginTasksForTest();
  EXPECT_EQ(operators("1001"), 0);
  // The page thread records what the program sent after the task that sent it has ended.
  auto reLoginSent = [&] {
    for (const auto& [name, args] : page_->Received())
      if (name == "CallCommonFunc" && args[0]["FuncId"] == "ReLogin") return true;
    return false;
  };
  for (int i = 0; i < 500 && !reLoginSent(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reLoginSent());
}

TEST_F(CloudLoginTest, ANewTillLogsInAtThePlatformAndIsEnrolled) {
  gvar::IsOnline = true;
  gvar::CurClientId = 0;
  model::ResultData r = logIn("1001", "secret-pw");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(platform_.OpenedOf("system/clientinfo").size(), 1u);
  EXPECT_EQ(gvar::CurClientId.load(), 3);
  EXPECT_EQ(configJson()["posclientid"], 3);

  // An operator the platform refuses is refused with the hint, the platform's own words mapped.
  gvar::CurClientId = 0;
  model::ResultData wrong = logIn("1001", "bad");
  EXPECT_EQ(wrong.Msg, "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。");
}

TEST_F(CloudLoginTest, AnOperatorOnlyThePlatformKnowsWaitsForTheDownload) {
  gvar::IsOnline = true;
  platform_.AddOperator("1009", "far");
  model::ResultData r = logIn("1009", "far");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "必要的基础数据未更新完成,请重新登录!");
}

TEST_F(CloudLoginTest, OnlyTheOperatorWhoLockedUnlocksAndNobodyLeavesWhileLocked) {
  ASSERT_EQ(logIn("1001", "secret-pw").Code, 200);
  login::LockedOperId.Set("1001");
  login::SetLockMode(true);
  auto* page = page_.get();
  page_->On("CallCommonFunc", [page](const Json& args) {
    if (args[0]["FuncId"] != "ShowDialog") return;
    page->Answer(args[0]["CallBackName"].get<std::string>(),
                 Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", "OK"}}}));
  });
  bool ended = false;
  login::loginServices().EndProgram = [&ended] { ended = true; };
  EXPECT_EQ(login::loginCyImpl().exitApp().Code, 300);
  EXPECT_FALSE(ended);

  login::lockLoginCyImpl lock;
  struct Row {
    const char* name;
    std::string account, password, message;
  } rows[] = {
      {"another operator", "1002", "secret-pw", login::kNotLockedOperatorText},
      {"no password", "1001", " ", "请输入收银员密码!"},
      {"a wrong password", "1001", "nope",
       "密码输入错误！<br>注意：请输入收银员密码，不是后台登录密码。"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    login::LockLoginReq r{row.account, row.password, 0};
    model::ResultData refused = lock.lockLoginProcess(r);
    EXPECT_EQ(refused.Code, 400);
    EXPECT_EQ(refused.Msg, row.message);
    EXPECT_TRUE(login::IsScreenLocked());
  }
  login::Attempts().Succeeded();
  EXPECT_EQ(lock.lockLoginProcess({"1001", "secret-pw", 0}).Code, 200);
  EXPECT_FALSE(login::IsScreenLocked());
}

TEST_F(CloudLoginTest, TheStartUpReadsTheIdentityAndTheHandshakeAddressOfItsPlatform) {
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
  auto local = config::LocalConfig();
  ASSERT_TRUE(local
                  ->SetAndWrite({{"CyTest", "1"},
                                 {"CyTestHost", "http://127.0.0.1:9/"},
                                 {"PosClientId", 7},
                                 {"TenantName", "翠屿测试商户"}})
                  .ok());
  auto [ok, message] = CyInitBaseData();
  WaitStartupTasksForTest();
  EXPECT_TRUE(ok) << message;
  EXPECT_EQ(gvar::CurServiceUrl.Get(), "http://127.0.0.1:9/platform/api/clientsystem/shakehands");
  EXPECT_EQ(gvar::CurClientId.load(), 7);
  EXPECT_EQ(gvar::CurPosStore.Get(), "0001");
  EXPECT_EQ(gvar::CurTenantName.Get(), "翠屿测试商户");
  EXPECT_NE(db::ItemDb(), nullptr);
  EXPECT_NE(db::SaleDb(), nullptr);
}

}  // namespace
}  // namespace zavropos::cloud
