// The cloud flavour's QR login against the platform fake's scan-login service: the code and its
// failures, the poll loop until the platform reports a confirmed scan, the scan login that only
// that operator under that code can make, the expiry of the code shown, and the unlock by scan.
#include "zavropos/app/initialize/login/qr_login.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/cloud/scan_login.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/bind.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/login_class.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::cloud {
namespace {

using std::chrono::milliseconds;

class CloudQrLoginTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    scan_ = fakes::InstallScanLogin(platform_);
    std::string host = platform_.BaseUrl() + "scan";
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"CyScanLoginHost", host}}).ok());
    ASSERT_TRUE(dataexchange::CreateItemDb(nullptr).ok());
    ASSERT_TRUE(dataexchange::CreateSaleDb().ok());
    db::SetItemDb(*db::OpenDB(gvar::ItemDbPath()));
    db::SetSaleDb(*db::OpenDB(gvar::SaleDbPath()));
    addOperator("1001", "张三", "secret-pw", "1");
    addOperator("1002", "李四", "pw2", "1");
    addOperator("1003", "王五", "pw3", "停用");
    platform_.AddOperator("1002", "pw2");
    platform_.AddOperator("1003", "pw3");
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    BindCloud();
    sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
    pay::CloudCommit.Set(std::make_unique<cloud::PlatformCommit>());
    login::loginServices().EndProgram = [] {};
    login::Attempts().Succeeded();
    login::loginApi.Set(std::make_unique<login::loginCyImpl>());
    login::lockLoginApi.Set(std::make_unique<login::lockLoginCyImpl>());
    login::AgreementReadStatus.Set("1");
    login::SetLockMode(false);
    login::QrPollState = 0;
    gvar::CurClientId = 3;
    gvar::CurBranchName.Set("翠屿一店");
    gvar::CurBranchId = 11;
    gvar::IsOnline = false;
    login::SetQrTimingForTest(milliseconds(40), milliseconds(60000));
  }
  void TearDown() override {
    login::EndQrPollForTest();
    login::SetQrTimingForTest(milliseconds(2000), milliseconds(60000));
    login::WaitLoginTasksForTest();
    login::loginApi.ResetForTest();
    login::lockLoginApi.ResetForTest();
    login::SetLockMode(false);
    login::QrLoginId.Set("");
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
  // The events `name` the page received so far.
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& [n, args] : page_->Received())
      if (n == name) out.push_back(args);
    return out;
  }
  // Waits until `done` holds, up to a limit only a hung program reaches; whether it holds.
  static bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }
  // Waits for the first event `name`.
  std::optional<Json> waitFor(const std::string& name) {
    if (!waitUntil([&] { return !events(name).empty(); })) return std::nullopt;
    return events(name).front();
  }
  // The code shown: the picture fetched, its fingerprint.
  std::string showCode() {
    model::ResultData r = login::loginApi->qrImage();
    EXPECT_EQ(r.Code, 200) << r.Msg;
    EXPECT_FALSE(scan_->Codes().empty());
    const std::string fp = scan_->Codes().empty() ? "" : scan_->Codes().back();
    EXPECT_EQ(r.Data, Json(fakes::FakeScanLogin::PictureOf(fp)));
    EXPECT_EQ(login::QrLoginId.Get(), fp);
    return fp;
  }
  int64_t operators(const std::string& id) {
    auto n =
        db::ItemDb()->QueryValue("select count(*) from t_sys_operator where oper_id = ?", {id});
    return n.ok() ? std::get<int64_t>(*n) : -1;
  }

  std::shared_ptr<fakes::FakeScanLogin> scan_;
  std::unique_ptr<webshell::testing::FakePage> page_;
};

TEST_F(CloudQrLoginTest, AScanConfirmedOnTheSecondPollLogsThatOperatorIn) {
  const std::string fp = showCode();
  scan_->ScanAs("1001", 2);
  login::loginApi->setStatus(true);
  auto success = waitFor("LoginSuccess");
  ASSERT_TRUE(success.has_value());
  EXPECT_EQ((*success)[0]["code"], 200) << success->dump();
  EXPECT_EQ((*success)[0]["data"]["operId"], "1001");
  EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  EXPECT_EQ(login::QrPollState.load(), 2);
  std::this_thread::sleep_for(milliseconds(200));
  // The poll stops after the login: two polls, one login event.
  EXPECT_EQ(scan_->Polls(fp), 2);
  EXPECT_EQ(events("LoginSuccess").size(), 1u);
}

TEST_F(CloudQrLoginTest, AnOnlineScanLoginIsCheckedAgainByTheCodeNotAPassword) {
  gvar::IsOnline = true;
  const std::string fp = showCode();
  scan_->ScanAs("1001", 1);
  login::loginApi->setStatus(true);
  ASSERT_TRUE(waitFor("LoginSuccess").has_value());
  login::WaitLoginTasksForTest();
  auto logins = platform_.OpenedOf("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].body["LoginType"], 1);
  EXPECT_EQ(logins[0].body["FingerPrint"], fp);
  EXPECT_EQ(logins[0].operatorCode, "1001");
  // The platform accepted the scan: the operator keeps the row and nobody is sent back.
  EXPECT_EQ(operators("1001"), 1);
  EXPECT_TRUE(events("CallCommonFunc").empty());
}

TEST_F(CloudQrLoginTest, ARefusedScanLoginIsSilentAndTriedAgainOnEveryPoll) {
  const std::string fp = showCode();
  scan_->ScanAs("1003", 1);  // disabled at the till
  login::loginApi->setStatus(true);
  EXPECT_TRUE(waitUntil([&] { return scan_->Polls(fp) >= 3; }));
  EXPECT_TRUE(events("LoginSuccess").empty());
  EXPECT_EQ(login::QrPollState.load(), 0);
}

TEST_F(CloudQrLoginTest, AConfirmedCodeLogsInNoOneFromThePage) {
  const std::string fp = showCode();
  scan_->ScanAs("1001", 1);
  EXPECT_EQ(login::loginApi->getWxResp(fp), "1001");
  // The page sending the confirmed code as if it were the scan login, for the scanning operator
  // and for another one: neither gets past the password.
  for (const std::string account : {"1001", "1002"}) {
    SCOPED_TRACE(account);
    login::LoginReq req;
    req.Account = account;
    req.LoginMode = 1;
    req.WxOpenId = fp;
    req.LockNo = "M42";
    req.PrivacyTag = 1;
    model::ResultData r = login::LoginProcess(req);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。");
  }
  // Only the poll's own scan login of that operator under that code gets in.
  EXPECT_EQ(login::LoginByScan(*login::loginApi.Get(), {"1001", fp}).Code, 200);
}

TEST_F(CloudQrLoginTest, ACodeThatCannotBeFetchedAnswersWhy) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    bool online;
    std::string message;
  } rows[] = {
      {"refused by the platform", [&] { scan_->RefuseCodes("额度不足"); }, true, "获取二维码错误"},
      {"refused while offline", [&] { scan_->RefuseCodes("额度不足"); }, false,
       "网络异常,获取二维码错误"},
      {"an error status",
       [&] {
         platform_.SetFault("/scan/ScanCodeLogin/BuildMiniProgramCode",
                            fakes::FaultMode{fakes::Fault::ErrorStatus, 502});
       },
       true, "获取二维码错误"},
      {"no JSON",
       [&] {
         platform_.SetFault("/scan/ScanCodeLogin/BuildMiniProgramCode", fakes::Fault::Malformed);
       },
       true, "获取二维码错误"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    login::QrLoginId.Set("before");
    row.arrange();
    gvar::IsOnline = row.online;
    model::ResultData r = login::loginApi->qrImage();
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.message);
    EXPECT_EQ(login::QrLoginId.Get(), "before");
    scan_->RefuseCodes("");
    platform_.SetFault("/scan/ScanCodeLogin/BuildMiniProgramCode", fakes::Fault::None);
  }
  EXPECT_TRUE(scan_->Codes().empty());
  // Without the scan-login host (none is built in) the page is told which setting to set.
  for (auto [test, key] : {std::pair{"0", "CyScanLoginHost"}, std::pair{"1", "CyScanLoginTestHost"}}) {
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"CyTest", test}, {key, ""}}).ok());
    const size_t before = platform_.Requests().size();
    model::ResultData r = login::loginApi->qrImage();
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, std::string("未设置扫码登录地址,请在config.json中设置") + key + "!");
    EXPECT_EQ(platform_.Requests().size(), before);
  }
}

TEST_F(CloudQrLoginTest, AnExpiredCodeIsCoveredAndNoLongerPolled) {
  login::SetQrTimingForTest(milliseconds(40), milliseconds(100));
  scan_->SetExpiration(2);
  const std::string fp = showCode();
  login::loginApi->setStatus(true);
  auto covered = waitFor("CoverQrImage");
  ASSERT_TRUE(covered.has_value());
  EXPECT_EQ(*covered, Json::array({true}));
  EXPECT_EQ(login::QrPollState.load(), 1);
  std::this_thread::sleep_for(milliseconds(100));
  const int polls = scan_->Polls(fp);
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(scan_->Polls(fp), polls);
  // F5: a new code, shown and polled again.
  const std::string next = showCode();
  EXPECT_NE(next, fp);
  login::loginApi->setStatus(true);
  scan_->ScanAs("1001", 1);
  EXPECT_TRUE(waitFor("LoginSuccess").has_value());
}

TEST_F(CloudQrLoginTest, TheTimerOfAnOldCodeSparesTheNewOne) {
  login::SetQrTimingForTest(milliseconds(40), milliseconds(100));
  scan_->SetExpiration(3);
  showCode();
  scan_->SetExpiration(600);
  const std::string fresh = showCode();
  login::loginApi->setStatus(true);
  // The old code's timer is due after 300 ms: by 700 ms and four polls of the new one it has run.
  const auto due = std::chrono::steady_clock::now() + milliseconds(700);
  EXPECT_TRUE(waitUntil(
      [&] { return std::chrono::steady_clock::now() >= due && scan_->Polls(fresh) > 3; }));
  EXPECT_TRUE(events("CoverQrImage").empty());
  EXPECT_EQ(login::QrPollState.load(), 0);
}

TEST_F(CloudQrLoginTest, OnlyTheOperatorWhoLockedUnlocksByScan) {
  ASSERT_EQ(login::loginApi->loginProcess({"1001", "secret-pw", 1, "", 0, "M42"}).Code, 200);
  login::LockScreen();
  ASSERT_TRUE(login::IsScreenLocked());
  const std::string first = showCode();
  scan_->ScanAs("1002", 1);
  login::SetQrStatus(true);
  auto fresh = waitFor("GetQrImage");
  auto refused = waitFor("LockAccountBind");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, Json::array({"请使用绑定了该操作员[1001]的微信进行扫码\n"}));
  ASSERT_TRUE(fresh.has_value());
  ASSERT_EQ(scan_->Codes().size(), 2u);
  const std::string second = scan_->Codes().back();
  EXPECT_EQ(*fresh, Json::array({fakes::FakeScanLogin::PictureOf(second), ""}));
  EXPECT_TRUE(login::IsScreenLocked());
  EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  EXPECT_TRUE(events("LockLoginSuccess").empty());

  scan_->ScanAs("1001", 1);
  auto unlocked = waitFor("LockLoginSuccess");
  ASSERT_TRUE(unlocked.has_value());
  EXPECT_EQ((*unlocked)[0]["code"], 200);
  EXPECT_FALSE(login::IsScreenLocked());
  EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  EXPECT_NE(first, second);
}

TEST_F(CloudQrLoginTest, TheCloudExitCountsAnEmptyMarkAsUnsentAndSynchronisesOnRequest) {
  struct Row {
    const char* name;
    std::string mark;     // com_flag of the one pay line
    std::string pressed;  // the cashier's answer ("" no question expected)
    int code, uploads, ended;
  } rows[] = {
      {"an empty mark, synchronise now", "", "SynchronizeNow", 300, 1, 0},
      {"an empty mark, exit anyway", "", "Yes", 200, 0, 1},
      {"an empty mark, stay", "", "No", 300, 0, 0},
      {"everything sent", "1", "", 200, 0, 1},
  };
  gvar::IsOnline = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    int uploads = 0, ended = 0;
    login::loginServices().StartCloudUpload = [&] { ++uploads; };
    login::loginServices().EndProgram = [&] { ++ended; };
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, "
                           "com_flag) values ('A1', 1, '0001', '1001', ?)",
                           {row.mark})
                    .ok());
    webshell::testing::FakePage* p = page_.get();
    const std::string key = row.pressed;
    page_->On("CallCommonFunc", [p, key](const Json& args) {
      if (args[0]["FuncId"] != "ShowDialog") return;
      p->Answer(args[0]["CallBackName"].get<std::string>(),
                Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", key}}}));
    });
    model::ResultData r = login::loginApi->exitApp();
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(uploads, row.uploads);
    EXPECT_EQ(ended, row.ended);
    size_t dialogs = 0;
    for (const auto& [name, args] : page_->Received())
      dialogs += name == "CallCommonFunc" && args[0]["FuncId"] == "ShowDialog";
    EXPECT_EQ(dialogs, row.pressed.empty() ? 0u : 1u);
  }
}

}  // namespace
}  // namespace zavropos::cloud
