// The login, the screen lock and the exit over real databases (item.db and sale.db made by the
// program's own creation) in a scratch working folder, with an in-memory page answering the
// dialogs and the back-office fake over loopback: the agreement gate, the account and password
// table, the program's own count of failures, the WeChat binding's outcomes, the unlock by
// LockedOperId and the exit's outcomes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/os/clock.h"
#include "platform/os/power.h"
#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/backoffice_login.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_class.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"

// Debian's cpp-httplib carries no ThreadSanitizer instrumentation.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::login {
namespace {

namespace fs = std::filesystem;
using webshell::Json;
using webshell::testing::FakePage;

class LoginFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::current_path() /
        ("login_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    office_.Start();
    std::ofstream(dir_ / "config.json", std::ios::binary)
        << R"({"ServiceUrl":")" << office_.BaseUrl() << R"(","BranchNo":"0001","PosId":"1001"})";
    std::ofstream(dir_ / "pos.json", std::ios::binary) << R"({"pos":{"down_data":"1"}})";
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
    ASSERT_TRUE(dataexchange::CreateItemDb(nullptr).ok());
    ASSERT_TRUE(dataexchange::CreateSaleDb().ok());
    db::SetItemDb(*db::OpenDB(gvar::ItemDbPath()));
    db::SetSaleDb(*db::OpenDB(gvar::SaleDbPath()));
    for (const auto& [id, name, pw, status] :
         std::vector<std::array<std::string, 4>>{{"1001", "张三", "1234", "1"},
                                                 {"1002", "李四", "5678", "1"},
                                                 {"1003", "王五", "9012", "停用"}}) {
      ASSERT_TRUE(
          db::ItemDb()
              ->Exec("insert into t_sys_operator (oper_id, oper_name, oper_pw, oper_status, "
                     "branch_no, cashier_flag) values (?, ?, ?, ?, '0001', '1')",
                     {id, name, gfunc::Encrypt(pw), status})
              .ok());
    }
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurProductType.Set("1");
    gvar::CurPosType.Set("R");
    gvar::DefaultSaleMan.Set("9999");
    gvar::IsOnline = false;
    gvar::CurOperator.Set(nullptr);
    gvar::CurOperId.Set("");
    gvar::CurShiftNo.Set("");
    gfunc::SetBridgeGuards({});
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
    loginApi.Set(std::make_unique<loginZvImpl>());
    lockLoginApi.Set(std::make_unique<lockLoginZvImpl>());
    loginServices() = LoginServices{};
    loginServices().EndProgram = [this] { ++ended_; };
    loginServices().StartUpload = [this] { ++uploads_; };
    loginServices().SendFunc = [this] { ++usageReports_; };
    Attempts().Succeeded();
    SetLockMode(false);
    SetReadStatus(true);
  }
  void TearDown() override {
    WaitLoginTasksForTest();
    gvar::WindowContext = nullptr;
    page_.reset();
    office_.Stop();
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    os::SetClockForTest(nullptr);
    os::SetExitSystemForTest(nullptr);
    loginServices() = LoginServices{};
  }

  // The page answers every dialog with `key`.
  void pressInDialogs(const std::string& key) {
    FakePage* p = page_.get();
    page_->On("CallCommonFunc", [p, key](const Json& args) {
      if (args[0]["FuncId"] != "ShowDialog") return;
      p->Answer(args[0]["CallBackName"].get<std::string>(),
                Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", key}}}));
    });
  }
  size_t dialogs() const {
    size_t n = 0;
    for (const auto& [name, args] : page_->Received()) {
      n += name == "CallCommonFunc" && args[0]["FuncId"] == "ShowDialog";
    }
    return n;
  }

  static LoginReq req(std::string account, std::string password, int mode = 0) {
    LoginReq r;
    r.Account = std::move(account);
    r.Password = std::move(password);
    r.LoginMode = mode;
    return r;
  }
  std::string pos(const std::string& key) const {
    return config::PosConfig()->GetString("pos." + key);
  }

  fs::path dir_;
  fakes::FakeBackofficeLogin office_;
  std::unique_ptr<FakePage> page_;
  int ended_ = 0, uploads_ = 0;
  std::atomic<int> usageReports_{0};
};

TEST_F(LoginFlowTest, AgreementGateWritesTheBoxAndStopsThere) {
  SetReadStatus(false);
  auto r = LoginProcess(req("1001", "1234"));
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, kAgreementText);
  EXPECT_EQ(pos("login_read_status"), "0");
  EXPECT_EQ(gvar::CurOperId.Get(), "");
  LockLoginReq lock;
  lock.Account = "1001";
  lock.Password = "1234";
  EXPECT_EQ(LockLoginProcess(lock).Msg, kAgreementText);
  WaitLoginTasksForTest();
  EXPECT_EQ(usageReports_, 0);

  SetReadStatus(true);
  EXPECT_EQ(LoginProcess(req("1001", "1234")).Code, 200);
  EXPECT_EQ(pos("login_read_status"), "1");
  WaitLoginTasksForTest();
  EXPECT_EQ(usageReports_, 1);
}

TEST_F(LoginFlowTest, AccountAndPasswordTable) {
  struct Case {
    std::string account, password;
    int mode;
    int code;
    std::string msg, operId;
  };
  const Case cases[] = {
      {"1001", "1234", 0, 200, "", "1001"},
      {" 1002 ", " 5678 ", 0, 200, "", "1002"},
      {"10011", "", 0, 400, "请正确输入4位收银员编码!", ""},
      {"收银", "1234", 0, 400, "请正确输入4位收银员编码!", ""},
      {"收", "1234", 0, 400, "收银员编码不包括汉字或全角!", ""},
      {"1001", "  ", 0, 400, "请输入收银员密码!", ""},
      {"7777", "1234", 0, 400, "编号无效，重输收银员编号!", ""},
      {"1001", "4321", 0, 400, "密码错误，请重新输入密码!", ""},
      {"1003", "9012", 0, 400, "当前操作员已停用，不能登录", ""},
      {"1003", "0000", 0, 400, "密码错误，请重新输入密码!", ""},  // password before status
      {"1001", "1234", 4, 400, "不支持的登录方式!", ""},
      {"1001", "1234", -1, 400, "不支持的登录方式!", ""},
  };
  for (const auto& c : cases) {
    Attempts().Succeeded();
    gvar::CurOperId.Set("");
    auto r = LoginProcess(req(c.account, c.password, c.mode));
    EXPECT_EQ(r.Code, c.code) << c.account << "/" << c.password << "/" << c.mode;
    if (c.code == 200) {
      EXPECT_EQ(r.Data["operId"], c.operId);
      EXPECT_EQ(pos("login_account"), c.account) << "the account as sent";
    } else {
      EXPECT_EQ(r.Msg, c.msg) << c.account << "/" << c.password << "/" << c.mode;
    }
    EXPECT_EQ(gvar::CurOperId.Get(), c.operId) << c.account << "/" << c.mode;
  }
}

TEST_F(LoginFlowTest, TheLoginAnswersTheBranchShiftsAtASetClock) {
  for (const auto& [id, value] :
       std::vector<std::pair<std::string, std::string>>{{"shift_ctrl", "1"},
                                                        {"pos_m_starttime", "08:00:001"},
                                                        {"pos_m_endtime", "16:00:001"},
                                                        {"pos_n_starttime", "22:00:001"},
                                                        {"pos_n_endtime", "06:00:002"}}) {
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_sys_system_branch_shift (branch_no, sys_var_id, "
                           "sys_var_value) values ('0001', ?, ?)",
                           {id, value})
                    .ok());
  }
  struct Case {
    int day, hour;
    std::string date, marked;
  };
  for (const Case& c : {Case{18, 23, "20240318", "3"}, Case{19, 1, "20240318", "3"},
                        Case{19, 9, "20240319", "1"}}) {
    os::SetClockForTest([&c] { return os::FromLocal(2024, 3, c.day, c.hour); });
    auto r = LoginProcess(req("1001", "1234"));
    ASSERT_EQ(r.Code, 200);
    EXPECT_EQ(r.Data["shiftCtrl"], true);
    EXPECT_EQ(r.Data["shiftDate"], c.date) << c.hour;
    std::string marked;
    for (const auto& s : r.Data["shiftList"]) {
      if (s["isCheck"] == true) marked = s["shiftNo"];
    }
    EXPECT_EQ(marked, c.marked) << c.hour;
  }
  auto saved = SaveShift("20240318", "3");
  EXPECT_EQ(saved.Code, 200);
  EXPECT_EQ(gvar::CurShiftNo.Get(), "202403183");
}

TEST_F(LoginFlowTest, ThreeFailuresRefuseEvenTheRightPasswordForAWhile) {
  // The login's background tasks read the clock too: the test moves it through an atomic.
  const os::TimePoint start = os::FromLocal(2024, 3, 18, 9);
  static std::atomic<int> passed{0};
  passed = 0;
  os::SetClockForTest([start] { return start + std::chrono::seconds(passed.load()); });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginProcess(req("1001", "bad")).Code, 400);
  auto refused = LoginProcess(req("1001", "1234"));
  EXPECT_EQ(refused.Msg, RefusedText(30));
  EXPECT_EQ(gvar::CurOperId.Get(), "");
  passed = 31;
  EXPECT_EQ(LoginProcess(req("1001", "1234")).Code, 200);
}

TEST_F(LoginFlowTest, BindingOutcomes) {
  struct Case {
    const char* name;
    std::string pressed;
    int bindStatus;
    std::string bindBody;
    bool officeUp;
    int code;
    std::string msg;
    std::string wxid;
  };
  const Case cases[] = {
      {"bound", "Yes", 200, "1", true, 200, "", "wx-1"},
      {"the cashier says no", "No", 200, "1", true, 400, "取消绑定", ""},
      {"the back office refuses", "Yes", 200, "0", true, 400, "绑定失败", ""},
      {"the back office is down", "Yes", 200, "1", false, 400, "绑定失败", ""},
  };
  for (const auto& c : cases) {
    WaitLoginTasksForTest();
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
    ASSERT_TRUE(db::ItemDb()->Exec("update t_sys_operator set oper_wxid = ''").ok());
    office_.ClearRequests();
    office_.SetBindAnswer(c.bindStatus, c.bindBody);
    gvar::CurServiceUrl.Set(c.officeUp ? office_.BaseUrl() : "http://127.0.0.1:9/");
    pressInDialogs(c.pressed);
    LoginReq r = req("1001", "1234", 1);
    r.WxOpenId = "wx-1";
    auto out = LoginProcess(r);
    EXPECT_EQ(out.Code, c.code) << c.name;
    EXPECT_EQ(out.Msg, c.msg) << c.name;
    auto wxid =
        db::ItemDb()->QueryValue("select oper_wxid from t_sys_operator where oper_id='1001'");
    ASSERT_TRUE(wxid.ok());
    EXPECT_EQ(db::ValueText(*wxid), c.wxid) << c.name;
    if (c.code == 200) {
      EXPECT_EQ(gvar::CurOperId.Get(), "1001");
      auto bind = office_.RequestsTo("/api/POS/BindCashierLoginWxOpenId");
      ASSERT_EQ(bind.size(), 1u);
      EXPECT_EQ(bind[0].params["cashierId"], "1001");
      EXPECT_EQ(bind[0].params["openId"], "wx-1");
      EXPECT_EQ(office_.RequestsTo("/api/POS/QrLoginRegist").size(), 1u) << c.name;
    } else {
      EXPECT_EQ(gvar::CurOperId.Get(), "") << c.name;
      ASSERT_TRUE(gvar::CurOperator.Get());
      EXPECT_EQ(gvar::CurOperator.Get()->OperId, "") << c.name;
      EXPECT_EQ(office_.RequestsTo("/api/POS/QrLoginRegist").size(), 0u) << c.name;
    }
  }
}

TEST_F(LoginFlowTest, OnlineLoginReportsToTheBackOffice) {
  gvar::IsOnline = true;
  ASSERT_EQ(LoginProcess(req("1001", "1234")).Code, 200);
  WaitLoginTasksForTest();
  auto sent = office_.RequestsTo("/api/POS/PosLogin");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params["branchNo"], "0001");
  EXPECT_EQ(sent[0].params["posId"], "1001");
  EXPECT_EQ(sent[0].params["operId"], "1001");
  EXPECT_EQ(sent[0].params["client_version"], gvar::AppVersion);
}

TEST_F(LoginFlowTest, OnlyTheLockedOperatorUnlocks) {
  ASSERT_EQ(LoginProcess(req("1001", "1234")).Code, 200);
  ASSERT_TRUE(config::SetConfig(*config::PosConfig(), "pos", "login_qr_status", "1").ok());
  LockScreen();
  EXPECT_TRUE(IsScreenLocked());
  EXPECT_EQ(LockedOperId.Get(), "1001");
  EXPECT_EQ(QrPollState, 0);
  // A scan login of another operator meanwhile does not move the lock to that operator.
  auto other = std::make_shared<model::TSysOperator>();
  other->OperId = "1002";
  gvar::CurOperator.Set(other);

  struct Case {
    std::string account, password, msg;
  };
  const Case refusals[] = {
      {"1001", "", "请输入收银员密码!"},
      {"1002", "5678", kNotLockedOperatorText},
      {"1001", "5678", "密码输入错误，请重新输入!"},
  };
  for (const auto& c : refusals) {
    LockLoginReq r{c.account, c.password, 0};
    auto out = LockLoginProcess(r);
    EXPECT_EQ(out.Code, 400) << c.account << c.password;
    EXPECT_EQ(out.Msg, c.msg) << c.account << c.password;
    EXPECT_TRUE(IsScreenLocked());
  }
  auto ok = LockLoginProcess(LockLoginReq{" 1001 ", "1234", 0});
  EXPECT_EQ(ok.Code, 200);
  EXPECT_FALSE(IsScreenLocked());
  EXPECT_EQ(QrPollState, 2);
  EXPECT_EQ(pos("login_qr_status"), "1");
  EXPECT_EQ(gvar::CurOperator.Get()->OperId, "1002") << "the unlock leaves CurOperator alone";
}

TEST_F(LoginFlowTest, ExitOutcomes) {
  struct Case {
    const char* name;
    bool online;
    bool unsent;
    std::string pressed;  // "": the dialog fails (the page answers nothing usable)
    int code;
    int ended, uploads;
    size_t dialogs;
  };
  const Case cases[] = {
      {"offline: no question", false, true, "Yes", 200, 1, 0, 0},
      {"nothing unsent", true, false, "Yes", 200, 1, 0, 0},
      {"unsent, Yes", true, true, "Yes", 200, 1, 0, 1},
      {"unsent, No", true, true, "No", 300, 0, 0, 1},
      {"unsent, SynchronizeNow", true, true, "SynchronizeNow", 300, 0, 1, 1},
      {"unsent, the dialog fails", true, true, "", 300, 0, 1, 1},
  };
  for (const auto& c : cases) {
    WaitLoginTasksForTest();
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
    ended_ = uploads_ = 0;
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    if (c.unsent) {
      ASSERT_TRUE(db::SaleDb()
                      ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, "
                             "com_flag) values ('A1', 1, '0001', '1001', '0'), "
                             "('A2', 1, '0001', '1001', null), ('A3', 1, '0001', '1001', '1')")
                      .ok());
    }
    gvar::IsOnline = c.online;
    if (c.pressed.empty()) {
      FakePage* p = page_.get();
      page_->On("CallCommonFunc", [p](const Json& args) {
        p->Answer(args[0]["CallBackName"].get<std::string>(), Json::array());  // no answer record
      });
    } else {
      pressInDialogs(c.pressed);
    }
    auto r = ExitApp();
    WaitLoginTasksForTest();
    EXPECT_EQ(r.Code, c.code) << c.name;
    EXPECT_EQ(ended_, c.ended) << c.name;
    EXPECT_EQ(uploads_, c.uploads) << c.name;
    EXPECT_EQ(dialogs(), c.dialogs) << c.name;
  }
}

TEST_F(LoginFlowTest, ExitShutsTheComputerDownWhenTheTillSaysSo) {
  std::vector<os::PowerAction> asked;
  os::SetExitSystemForTest([&asked](os::PowerAction a) {
    asked.push_back(a);
    return std::string();
  });
  EXPECT_EQ(ExitApp().Code, 200);
  EXPECT_TRUE(asked.empty());
  auto params = std::make_shared<gvar::ParamTable>();
  (*params)["posshutdown"].SysVarValue = "1";
  gvar::PosParams.Store(params);
  EXPECT_EQ(ExitApp().Code, 200);
  EXPECT_EQ(asked, std::vector<os::PowerAction>{os::PowerAction::Shutdown});
  EXPECT_EQ(ended_, 2);
}

TEST_F(LoginFlowTest, BeginInitChoosesThePageAndSendsTheAgreement) {
  struct Case {
    std::string pos, page, agreement;
    int poll;
  };
  const Case cases[] = {
      {R"({"pos":{}})", "1", "0", 0},
      {R"({"pos":{"touchmode":"1"}})", "0", "0", 1},
      {R"({"pos":{"login_qr_status":"1","touchmode":"1","login_read_status":"1"}})", "1", "1", 0},
      {R"({"pos":{"login_qr_status":"0"}})", "0", "0", 1},
  };
  for (const auto& c : cases) {
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
    std::ofstream(dir_ / "pos.json", std::ios::binary) << c.pos;
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
    BeginInit();
    auto got = page_->WaitReceived(1);
    EXPECT_EQ(got[0].first, "ChangeStatus");
    EXPECT_EQ(got[0].second, Json::array({c.page, c.agreement})) << c.pos;
    EXPECT_EQ(QrPollState, c.poll) << c.pos;
  }
}

}  // namespace
}  // namespace zavropos::login
