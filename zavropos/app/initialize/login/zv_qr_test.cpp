// The back-office flavour's QR login against the maker's WeChat QR service fake over loopback,
// with real databases in a scratch folder: the picture kept for ten minutes, the sealed records,
// the login of the operator bound to the scanning identity, the binding asked for an identity
// bound to nobody, and the unlock by the locked operator's identity only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/wx_qr.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/login_class.h"
#include "zavropos/app/initialize/login/qr_login.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::login {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using webshell::Json;
using webshell::testing::FakePage;

class BackOfficeQrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::current_path() /
           ("zvqr_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    std::ofstream(dir_ / "config.json", std::ios::binary) << Json{
        {"BranchNo", "0001"},
        {"PosId", "1001"},
        {"WxQrServiceUrl", service_.BaseUrl()},
        {"WxQrAesKey", service_.Key()}}.dump();
    std::ofstream(dir_ / "pos.json", std::ios::binary) << R"({"pos":{"down_data":"1"}})";
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
    ASSERT_TRUE(dataexchange::CreateItemDb(nullptr).ok());
    ASSERT_TRUE(dataexchange::CreateSaleDb().ok());
    db::SetItemDb(*db::OpenDB(gvar::ItemDbPath()));
    db::SetSaleDb(*db::OpenDB(gvar::SaleDbPath()));
    for (const auto& [id, pw, wx] : std::vector<std::array<std::string, 3>>{
             {"1001", "1234", "wx-zhang"}, {"1002", "5678", "wx-li"}, {"1003", "9012", ""}}) {
      ASSERT_TRUE(db::ItemDb()
                      ->Exec("insert into t_sys_operator (oper_id, oper_name, oper_pw, "
                             "oper_status, branch_no, cashier_flag, oper_wxid) values (?, ?, ?, "
                             "'1', '0001', '1', ?)",
                             {id, "收银员" + id, gfunc::Encrypt(pw), wx})
                      .ok());
    }
    gvar::CurMerchantId.Set("");
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurProductType.Set("1");
    gvar::IsOnline = false;
    gvar::CurOperator.Set(nullptr);
    gvar::CurOperId.Set("");
    gfunc::SetBridgeGuards({});
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
    loginApi.Set(std::make_unique<loginZvImpl>());
    lockLoginApi.Set(std::make_unique<lockLoginZvImpl>());
    loginServices() = LoginServices{};
    loginServices().EndProgram = [] {};
    Attempts().Succeeded();
    SetLockMode(false);
    SetReadStatus(true);
    QrPollState = 0;
    SetQrTimingForTest(milliseconds(40), milliseconds(60000));
  }
  void TearDown() override {
    EndQrPollForTest();
    SetQrTimingForTest(milliseconds(2000), milliseconds(60000));
    WaitLoginTasksForTest();
    loginApi.ResetForTest();
    lockLoginApi.ResetForTest();
    SetLockMode(false);
    QrLoginId.Set("");
    gvar::WindowContext = nullptr;
    page_.reset();
    loginServices() = LoginServices{};
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
  }
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& [n, args] : page_->Received())
      if (n == name) out.push_back(args);
    return out;
  }
  std::optional<Json> waitFor(const std::string& name, milliseconds limit = milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto got = events(name);
      if (!got.empty()) return got.front();
      std::this_thread::sleep_for(milliseconds(10));
    }
    return std::nullopt;
  }
  std::string pos(const std::string& key) { return config::PosConfig()->GetString("pos." + key); }
  // Makes the kept picture `seconds` old.
  void age(int64_t seconds) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(os::Now().time_since_epoch()).count();
    ASSERT_TRUE(config::SetConfig(*config::PosConfig(), "pos", "qrcode_create_time",
                                  std::to_string(now - seconds))
                    .ok());
  }

  fakes::FakeWxQrService service_;
  fs::path dir_;
  std::unique_ptr<FakePage> page_;
};

TEST_F(BackOfficeQrTest, APictureIsKeptForTenMinutesAndThenShownAgainUnderItsId) {
  model::ResultData first = loginApi->qrImage();
  ASSERT_EQ(first.Code, 200) << first.Msg;
  const std::string id = QrLoginId.Get();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(first.Data, Json(fakes::FakeWxQrService::PictureOf(id)));
  EXPECT_EQ(ReadQrCode(), fakes::FakeWxQrService::PictureOf(id));
  EXPECT_EQ(pos("qrcode_id"), id);
  EXPECT_EQ(pos("qrcode_branch_no"), "0001");
  EXPECT_EQ(pos("qrcode_is_web"), "0");
  // The service read the record the till sealed under its key.
  Json record = Json::parse(service_.OpenedRecords().at(0));
  EXPECT_EQ(record["id"], id);
  EXPECT_EQ(record["pos_id"], "1001");

  // Opened again within ten minutes: fetched again, under a new id.
  ASSERT_EQ(loginApi->qrImage().Code, 200);
  EXPECT_NE(QrLoginId.Get(), id);
  EXPECT_EQ(service_.CodeIds().size(), 2u);

  // Ten minutes later with the till unchanged: the kept picture, no request.
  const std::string kept = QrLoginId.Get();
  age(600);
  model::ResultData again = loginApi->qrImage();
  EXPECT_EQ(again.Code, 200);
  EXPECT_EQ(again.Data, Json(fakes::FakeWxQrService::PictureOf(kept)));
  EXPECT_EQ(QrLoginId.Get(), kept);
  EXPECT_EQ(service_.CodeIds().size(), 2u);

  // Another till value: fetched again under the kept id.
  age(700);
  gvar::CurPosNo.Set("1002");
  ASSERT_EQ(loginApi->qrImage().Code, 200);
  EXPECT_EQ(service_.CodeIds().size(), 3u);
  EXPECT_EQ(service_.CodeIds().back(), kept);
}

TEST_F(BackOfficeQrTest, AServiceThatCannotAnswerGivesTheMessage) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
  } rows[] = {
      {"no key set",
       [] {
         ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"WxQrAesKey", ""}}).ok());
       }},
      {"an error status",
       [&] {
         service_.SetFault("/WxApi/GetWxQr", fakes::FaultMode{fakes::Fault::ErrorStatus, 500});
       }},
      {"a reply not sealed", [&] { service_.SetFault("/WxApi/GetWxQr", fakes::Fault::Malformed); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    model::ResultData r = loginApi->qrImage();
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "获取图片错误");
    service_.SetFault("/WxApi/GetWxQr", fakes::Fault::None);
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"WxQrAesKey", service_.Key()}}).ok());
  }
}

TEST_F(BackOfficeQrTest, TheOperatorBoundToTheScanningIdentityIsLoggedIn) {
  ASSERT_EQ(loginApi->qrImage().Code, 200);
  service_.ScanAs("wx-li", 2);
  loginApi->setStatus(true);
  auto success = waitFor("LoginSuccess");
  ASSERT_TRUE(success.has_value());
  EXPECT_EQ((*success)[0]["code"], 200) << success->dump();
  EXPECT_EQ((*success)[0]["data"]["operId"], "1002");
  EXPECT_EQ(gvar::CurOperId.Get(), "1002");
  EXPECT_EQ(QrPollState.load(), 2);
}

TEST_F(BackOfficeQrTest, AnIdentityBoundToNobodyAsksForTheBindingAndStopsThePoll) {
  ASSERT_EQ(loginApi->qrImage().Code, 200);
  const std::string first = QrLoginId.Get();
  service_.ScanAs("wx-stranger", 1);
  loginApi->setStatus(true);
  auto bind = waitFor("AccountBind");
  ASSERT_TRUE(bind.has_value());
  EXPECT_EQ(*bind, Json::array({{{"wxOpenId", "wx-stranger"}, {"loginMode", 1}}}));
  auto fresh = waitFor("GetQrImage");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NE(QrLoginId.Get(), first);
  EXPECT_EQ(*fresh, Json::array({fakes::FakeWxQrService::PictureOf(QrLoginId.Get()), ""}));
  const size_t polls = service_.OpenedRecords().size();
  std::this_thread::sleep_for(milliseconds(250));
  EXPECT_EQ(service_.OpenedRecords().size(), polls) << "the poll stopped";
  EXPECT_TRUE(events("LoginSuccess").empty());
  EXPECT_EQ(gvar::CurOperId.Get(), "");
}

TEST_F(BackOfficeQrTest, OnlyTheLockedOperatorsIdentityUnlocks) {
  LoginReq req;
  req.Account = "1001";
  req.Password = "1234";
  ASSERT_EQ(loginApi->loginProcess(req).Code, 200);
  LockScreen();
  ASSERT_TRUE(IsScreenLocked());
  ASSERT_EQ(loginApi->qrImage().Code, 200);
  for (const std::string other : {"wx-li", "wx-stranger"}) {
    SCOPED_TRACE(other);
    const size_t before = events("LockAccountBind").size();
    const size_t codes = events("GetQrImage").size();
    service_.ScanAs(other, 1);
    SetQrStatus(true);
    // The refusal, then the fresh code the next scan is of.
    const auto end = std::chrono::steady_clock::now() + milliseconds(5000);
    while (events("GetQrImage").size() == codes && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(events("LockAccountBind").size(), before + 1);
    EXPECT_EQ(events("LockAccountBind").back(),
              Json::array({"请使用绑定了该操作员[1001]的微信进行扫码\n"}));
    EXPECT_TRUE(IsScreenLocked());
    EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  }
  EXPECT_TRUE(events("LockLoginSuccess").empty());
  service_.ScanAs("wx-zhang", 1);
  auto unlocked = waitFor("LockLoginSuccess");
  ASSERT_TRUE(unlocked.has_value());
  EXPECT_EQ((*unlocked)[0]["code"], 200);
  EXPECT_FALSE(IsScreenLocked());
}

}  // namespace
}  // namespace zavropos::login
