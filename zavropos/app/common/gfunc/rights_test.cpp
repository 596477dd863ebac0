// Operator lookup and right checks over a real item.db, and the delegation through the fake page:
// the question box, the authorisation dialog and the password check the dialog runs.
#include "zavropos/app/common/gfunc/rights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;
using webshell::Json;

class RightsTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    AddOperator("0001", "张三", "1234", "正常", "0001", "1", std::string(30, '0'));
    AddOperator("9001", "主管", "8888", "正常", "0001", "1", std::string(70, '1'));
    auto cur = std::make_shared<model::TSysOperator>();
    cur->OperId = "0001";
    cur->OperStatus = "正常";
    cur->OperPw = Encrypt("1234");
    cur->CashierGrant = std::string(30, '0');
    gvar::CurOperator.Set(cur);
    gvar::SysParams.Store(gvar::ParamTable{});
  }
  void TearDown() override {
    gvar::CurOperator.Set(nullptr);
    ServicesDbTest::TearDown();
  }

  static void AddOperator(const std::string& id, const std::string& name, const std::string& pw,
                          const std::string& status, const std::string& branch,
                          const std::string& cashier, const std::string& grants, float dctOne = 0,
                          float dctAll = 0, float rate = 1) {
    model::TSysOperator o;
    o.OperId = id;
    o.OperName = name;
    o.OperPw = pw.empty() ? "" : " " + Encrypt(pw) + " ";
    o.OperStatus = status;
    o.BranchNo = branch;
    o.CashierFlag = cashier;
    o.CashierGrant = grants;
    o.CashierDctOne = dctOne;
    o.CashierDctAll = dctAll;
    o.DiscountRate = rate;
    Status st = db::ItemDb()->Upsert(o);
    ASSERT_TRUE(st.ok()) << st.message();
  }

  // The pages as they work: the question box answers `button`; the authorisation dialog checks
  // the typed operator and password with the password check for the right and answers OK only
  // when it passed, else the cashier closes it (400).
  void Pages(const std::string& button, const std::string& typedOper, const std::string& typedPw) {
    auto* p = page_.get();
    page_->On("CallCommonFunc", [p, button, typedOper, typedPw](const Json& got) {
      const Json& msg = got[0];
      std::string back = msg["CallBackName"];
      if (msg["FuncId"] == "ShowDialog") {
        p->Answer(back, Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", button}}}));
      } else if (msg["FuncId"] == "Grant") {
        int right = msg["Data"]["Grant"];
        auto check = PosCheckGrantBase(typedOper, right, typedPw, GrantMode::Password);
        if (check.Result == 1) {
          p->Answer(back,
                    Json::array({{{"Code", 200},
                                  {"Msg", "收银员授权成功"},
                                  {"Data", {{"OperId", typedOper}, {"DialogResult", "OK"}}}}}));
        } else {
          p->Answer(back, Json::array({{{"Code", 200},
                                        {"Msg", check.Msg},
                                        {"Data", {{"OperId", ""}, {"DialogResult", "Cancel"}}}}}));
        }
      }
    });
  }
};

TEST_F(RightsTest, GrantNames) {
  EXPECT_EQ(GetOperGrantName(1), "退货");
  EXPECT_EQ(GetOperGrantName(22), "前台结算");
  EXPECT_EQ(GetOperGrantName(57), "使用现金付款(RMB,USD,HKD)");
  EXPECT_EQ(GetOperGrantName(20001), "云会员离线储值操作");
  EXPECT_EQ(GetOperGrantName(40), "修改会员密码");
  EXPECT_EQ(GetOperGrantName(64), "修改会员密码");
  for (int code : {0, 47, 63, 68, 20002, -1}) EXPECT_EQ(GetOperGrantName(code), "未知功能") << code;
}

// The right string: character n is "1" when right n is held; rights beyond it take the defaults.
struct RightCase {
  const char* grants;
  int right;
  int expected;
};

class RightStringTest : public RightsTest, public ::testing::WithParamInterface<RightCase> {};

TEST_P(RightStringTest, DecidesTheRight) {
  const RightCase& c = GetParam();
  AddOperator("0002", "李四", "1", "正常", "0001", "1", c.grants);
  GrantBase got = PosCheckGrantBase("0002", c.right, "", GrantMode::Own);
  EXPECT_EQ(got.Result, c.expected) << c.grants << " right " << c.right;
  EXPECT_EQ(got.Oper.OperId, c.expected == 1 ? "0002" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RightStringTest,
    ::testing::Values(RightCase{"1010", 1, 1}, RightCase{"1010", 2, 0}, RightCase{"1010", 3, 1},
                      RightCase{"1010", 4, 0}, RightCase{"1010", 41, 1}, RightCase{"1010", 47, 0},
                      RightCase{"1010", 0, 0}, RightCase{"", 41, 1}, RightCase{"", 46, 1},
                      RightCase{"", 57, 1}, RightCase{"", 58, 1}, RightCase{"", 65, 1},
                      RightCase{"", 68, 1}, RightCase{"", 1, 0}, RightCase{"", 40, 0},
                      RightCase{"", 47, 0}, RightCase{"", 66, 0},
                      RightCase{"0000000000000000000000000000000000000000000", 41, 0}));

TEST_F(RightsTest, OperatorStateAndPassword) {
  AddOperator("0003", "王五", "abc", "停用", "0001", "1", "1111");
  AddOperator("0004", "赵六", "abc", "", "0001", "1", "1111");
  struct Case {
    const char* oper;
    const char* password;
    GrantMode mode;
    int result;
    const char* msg;
  } cases[] = {
      {"0009", "", GrantMode::Own, -1, "收银员不存在"},
      {"0003", "", GrantMode::Own, -1, "收银员无效"},
      {"0004", "", GrantMode::Own, -1, "收银员无效"},
      {"9001", "8888", GrantMode::Password, 1, ""},
      {"9001", "  8888 ", GrantMode::Password, 1, ""},  // blanks around the typed text
      {"9001", "8889", GrantMode::Password, -2, "密码不正确"},
      {"9001", "", GrantMode::Password, -2, "密码不正确"},  // an empty password is refused
      {"9001", "   ", GrantMode::Password, -2, "密码不正确"},
      {"9001", "", GrantMode::Own, 1, ""},
  };
  for (const auto& c : cases) {
    GrantBase got = PosCheckGrantBase(c.oper, 13, c.password, c.mode);
    EXPECT_EQ(got.Result, c.result) << c.oper << " [" << c.password << "]";
    EXPECT_EQ(got.Msg, c.msg) << c.oper << " [" << c.password << "]";
  }
}

TEST_F(RightsTest, CloudComparesTheDigestExactlyAndAlwaysGrantsSettlement) {
  gvar::CurProductType.Set("3");
  model::TSysOperator o;
  o.OperId = "7001";
  o.OperName = "云";
  o.OperPw = " 5f4dcc3b5aa765d61d8327deb882cf99 ";
  o.OperStatus = "正常";
  o.BranchNo = "0001";
  o.CashierFlag = "1";
  o.CashierGrant = std::string(30, '0');
  ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
  const std::string digest = "5F4DCC3B5AA765D61D8327DEB882CF99";
  EXPECT_EQ(PosCheckGrantBase("7001", 13, digest, GrantMode::Password).Result, 0);
  EXPECT_EQ(PosCheckGrantBase("7001", 22, digest, GrantMode::Password).Result, 1);
  EXPECT_EQ(PosCheckGrantBase("7001", 22, " " + digest, GrantMode::Password).Result, -2);
  EXPECT_EQ(PosCheckGrantBaseALL("7001", 22, digest, GrantMode::Password).Result, 0);
  gvar::CurProductType.Set("1");
  EXPECT_EQ(PosCheckGrantBase("7001", 22, "", GrantMode::Own).Result, 0);
}

TEST_F(RightsTest, OperatorLookupByBranchAndSharing) {
  AddOperator("1001", "系统", "1", "正常", "9999", "0", "1");
  AddOperator("0005", "总部", "1", "正常", " 0000 ", "1", "1");
  AddOperator("0006", "他店", "1", "正常", "0002", "1", "1");
  AddOperator("0007", "非收银", "1", "正常", "0001", "0", "1");
  AddOperator("0008", "尾空格", "1", "正常", "0001  ", "1", "1");
  struct Case {
    const char* allUse;
    const char* headShared;
    const char* oper;
    bool found;
  } cases[] = {
      {"0", "0", "1001", true},  {"0", "0", "0005", false}, {"0", "0", "0006", false},
      {"0", "0", "0007", false}, {"0", "0", "0008", true},  {"1", "0", "0006", true},
      {"1", "0", "0007", true},  {"1", "1", "0005", true},  {"1", "1", "0006", false},
      {"1", "1", "0007", false}, {"1", "1", "0008", true},
  };
  for (const auto& c : cases) {
    gvar::ParamTable sys;
    sys["cashier_all_use"] = {"cashier_all_use", c.allUse, false};
    sys["chk_head_shared"] = {"chk_head_shared", c.headShared, false};
    gvar::SysParams.Store(sys);
    OperInfo info = GetOperInfo(c.oper, "0001");
    EXPECT_TRUE(info.Ok);
    EXPECT_EQ(!info.Oper.OperId.empty(), c.found) << c.allUse << c.headShared << " " << c.oper;
    if (c.found) {
      EXPECT_EQ(info.Oper.OperPw, Encrypt("1"));  // trimmed
    }
  }
}

TEST_F(RightsTest, ALookupFailureIsLoggedAndRefused) {
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_sys_operator").ok());
  OperInfo info = GetOperInfo("0002", "0001");
  EXPECT_FALSE(info.Ok);
  EXPECT_EQ(info.Msg, "数据查询失败");
  GrantBase got = PosCheckGrantBase("0002", 1, "", GrantMode::Own);
  EXPECT_EQ(got.Result, -1);
  EXPECT_EQ(got.Msg, "数据查询失败");
  EXPECT_THAT(Log("Error"), HasSubstr("数据查询失败:"));
}

TEST_F(RightsTest, TheLoggedInOperatorIsCheckedInMemory) {
  auto cur = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
  cur->CashierGrant = "1";
  gvar::CurOperator.Set(cur);  // differs from its stored row
  EXPECT_EQ(PosCheckGrant("0001", 1).OperId, "0001");
  EXPECT_TRUE(page_->Received().empty());
}

// Rights 3 and 4 also need a discount allowance.
TEST_F(RightsTest, DiscountRightsNeedAnAllowance) {
  struct Case {
    int right;
    float dctOne, dctAll, rate;
    bool granted;
  } cases[] = {
      {3, 0, 0, 1, false},   {3, 0, 0, 0, false}, {3, 0, 0, 1.5f, false}, {3, 0, 0, 0.9f, true},
      {3, 5, 0, 1, true},    {3, 0, 5, 1, false}, {4, 0, 5, 1, true},     {4, 5, 0, 1, false},
      {4, 0, 0, 0.8f, true}, {1, 0, 0, 1, true},
  };
  Pages("No", "", "");
  for (const auto& c : cases) {
    AddOperator("0010", "折扣", "1", "正常", "0001", "1", "1111", c.dctOne, c.dctAll, c.rate);
    GrantOutcome got = PosCheckGrant("0010", c.right);
    EXPECT_EQ(got.Granted, c.granted) << c.right << " " << c.dctOne << " " << c.rate;
    if (c.granted) {
      EXPECT_EQ(got.OperId, "0010");
    }
  }
}

TEST_F(RightsTest, DelegationGrantedByASupervisor) {
  Pages("Yes", "9001", "8888");
  GrantOutcome got = PosCheckGrant("0001", 9);
  EXPECT_TRUE(got.Granted);
  EXPECT_EQ(got.OperId, "9001");
  EXPECT_EQ(got.Msg, "您没有[开钱箱]操作权限!");
  auto box = Calls("ShowDialog");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]["Data"]["Msg"], "您没有[开钱箱]操作权限!是否选择其他的收银员?");
  EXPECT_EQ(box[0]["Data"]["Buttons"], "Yes|No");
  EXPECT_EQ(box[0]["Data"]["Default"], "Yes");
  auto grant = Calls("Grant");
  ASSERT_EQ(grant.size(), 1u);
  EXPECT_EQ(grant[0]["Data"], (Json{{"Grant", 9}, {"grantName", "开钱箱"}}));
  EXPECT_THAT(Log("Info"), HasSubstr("[9001]给[0001]进行[开钱箱]操作权限授权!"));
}

struct DelegationCase {
  const char* name;
  const char* button;
  const char* oper;
  const char* password;
  const char* msg;
  size_t grantCalls;
};

class DelegationRefusedTest : public RightsTest,
                              public ::testing::WithParamInterface<DelegationCase> {};

TEST_P(DelegationRefusedTest, IsNotGranted) {
  const DelegationCase& c = GetParam();
  Pages(c.button, c.oper, c.password);
  GrantOutcome got = PosCheckGrant("0001", 9);
  EXPECT_FALSE(got.Granted);
  EXPECT_EQ(got.OperId, "");
  EXPECT_EQ(got.Msg, c.msg);
  EXPECT_EQ(Calls("Grant").size(), c.grantCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, DelegationRefusedTest,
    ::testing::Values(
        DelegationCase{"AnswerNo", "No", "9001", "8888", "您没有[开钱箱]操作权限!", 0},
        DelegationCase{"BoxFailed", "", "9001", "8888", "您没有[开钱箱]操作权限!", 0},
        DelegationCase{"Cancelled", "Yes", "", "", "您取消了[开钱箱]授权!", 1},
        DelegationCase{"WrongPassword", "Yes", "9001", "1111", "您取消了[开钱箱]授权!", 1},
        DelegationCase{"EmptyPassword", "Yes", "9001", "", "您取消了[开钱箱]授权!", 1},
        // The supervisor must hold the right himself.
        DelegationCase{"AuthoriserWithoutTheRight", "Yes", "0001", "1234", "您取消了[开钱箱]授权!",
                       1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RightsTest, ADialogAnswerWithoutAPassedCheckGrantsNothing) {
  AnswerCommon("ShowDialog", 200, "确定", "Yes");
  AnswerCommon("Grant", 200, "收银员授权成功", Json{{"OperId", "9001"}, {"DialogResult", "OK"}});
  GrantOutcome got = PosCheckGrant("0001", 9);
  EXPECT_FALSE(got.Granted);
  EXPECT_EQ(got.Msg, "您没有[开钱箱]操作权限!");

  // A check passed for another right does not count either.
  page_ = std::make_unique<webshell::testing::FakePage>();
  gvar::WindowContext = page_.get();
  AnswerCommon("ShowDialog", 200, "确定", "Yes");
  AnswerCommon("Grant", 200, "收银员授权成功", Json{{"OperId", "9001"}, {"DialogResult", "OK"}});
  ASSERT_EQ(PosCheckGrantBase("9001", 1, "8888", GrantMode::Password).Result, 1);
  EXPECT_FALSE(PosCheckGrant("0001", 9).Granted);
}

// The one-use grant ticket: each round opens the authorisation dialog for right 9, in which the
// page runs the password checks listed and then answers "OK" (or "Cancel") naming an operator.
struct TicketCheck {
  const char* oper;
  const char* password;
  int right;
};
struct TicketRound {
  std::vector<TicketCheck> checks;
  const char* answerOper;
  const char* dialogResult;
  bool granted;
};
struct TicketCase {
  const char* name;
  std::vector<TicketCheck> beforeAnyDialog;
  std::vector<TicketRound> rounds;
};

class GrantTicketTest : public RightsTest, public ::testing::WithParamInterface<TicketCase> {};

TEST_P(GrantTicketTest, OnlyATicketOfTheSameRequestCounts) {
  const TicketCase& c = GetParam();
  AddOperator("9002", "主管二", "7777", "正常", "0001", "1", std::string(70, '1'));
  for (const auto& check : c.beforeAnyDialog) {
    PosCheckGrantBase(check.oper, check.right, check.password, GrantMode::Password);
  }
  for (size_t i = 0; i < c.rounds.size(); ++i) {
    const TicketRound& round = c.rounds[i];
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    auto* p = page_.get();
    page_->On("CallCommonFunc", [p, &round](const Json& got) {
      const Json& msg = got[0];
      std::string back = msg["CallBackName"];
      if (msg["FuncId"] == "ShowDialog") {
        p->Answer(back, Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", "Yes"}}}));
        return;
      }
      // The page's check arrives as a bound call on a thread of its own.
      std::thread([&round] {
        for (const auto& check : round.checks) {
          PosCheckGrantBase(check.oper, check.right, check.password, GrantMode::Password);
        }
      }).join();
      p->Answer(back, Json::array({{{"Code", 200},
                                    {"Msg", ""},
                                    {"Data",
                                     {{"OperId", round.answerOper},
                                      {"DialogResult", round.dialogResult}}}}}));
    });
    GrantOutcome got = PosCheckGrant("0001", 9);
    EXPECT_EQ(got.Granted, round.granted) << "round " << i;
    EXPECT_EQ(got.OperId, round.granted ? round.answerOper : "") << "round " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, GrantTicketTest,
    ::testing::Values(
        TicketCase{"CheckedInTheDialog", {}, {{{{"9001", "8888", 9}}, "9001", "OK", true}}},
        TicketCase{"NoCheck", {}, {{{}, "9001", "OK", false}}},
        TicketCase{"CheckedBeforeTheDialog", {{"9001", "8888", 9}}, {{{}, "9001", "OK", false}}},
        TicketCase{"FailedCheck", {}, {{{{"9001", "1111", 9}}, "9001", "OK", false}}},
        TicketCase{"EmptyPassword", {}, {{{{"9001", "", 9}}, "9001", "OK", false}}},
        TicketCase{"CheckedForAnotherRight", {}, {{{{"9001", "8888", 1}}, "9001", "OK", false}}},
        TicketCase{"AnotherOperatorChecked", {}, {{{{"9002", "7777", 9}}, "9001", "OK", false}}},
        TicketCase{"EitherOfTwoChecked",
                   {},
                   {{{{"9002", "7777", 9}, {"9001", "8888", 9}}, "9001", "OK", true}}},
        // A ticket is used up, and one left over from a cancelled dialog does not carry over.
        TicketCase{"UsedOnce",
                   {},
                   {{{{"9001", "8888", 9}}, "9001", "OK", true}, {{}, "9001", "OK", false}}},
        TicketCase{"LeftOverFromACancel",
                   {},
                   {{{{"9001", "8888", 9}}, "", "Cancel", false}, {{}, "9001", "OK", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RightsTest, OtherAnswersOfTheDialog) {
  AnswerCommon("ShowDialog", 200, "确定", "Yes");
  AnswerCommon("Grant", 200, "", Json{{"OperId", ""}, {"DialogResult", "OK"}});
  EXPECT_EQ(PosCheckGrant("0001", 9).Msg, "您没有[开钱箱]操作权限!");

  page_ = std::make_unique<webshell::testing::FakePage>();
  gvar::WindowContext = page_.get();
  AnswerCommon("ShowDialog", 200, "确定", "Yes");
  AnswerCommon("Grant", 500, "页面出错", nullptr);
  GrantOutcome got = PosCheckGrant("0001", 9);
  EXPECT_FALSE(got.Granted);
  EXPECT_EQ(got.Msg, "您没有[开钱箱]操作权限!");
  EXPECT_THAT(Log("Error"), HasSubstr("调用授权界面出错:页面出错"));
}

TEST_F(RightsTest, AnEmptyOperatorGoesStraightToTheDialog) {
  Pages("No", "9001", "8888");
  GrantOutcome got = PosCheckGrant("", 3);
  EXPECT_TRUE(got.Granted);
  EXPECT_EQ(got.OperId, "9001");
  EXPECT_TRUE(Calls("ShowDialog").empty());
}

TEST_F(RightsTest, AnUnusableOperatorIsStillOfferedAnotherCashier) {
  AddOperator("0003", "王五", "abc", "停用", "0001", "1", "1111");
  Pages("No", "", "");
  GrantOutcome got = PosCheckGrant("0003", 1);
  EXPECT_FALSE(got.Granted);
  EXPECT_EQ(Calls("ShowDialog").size(), 1u);
}

TEST_F(RightsTest, TheAllVariantAsksWhetherToAuthorise) {
  // "No" stops.
  Pages("No", "9001", "8888");
  GrantOutcome refused = PosCheckGrantALL("", 25);
  EXPECT_FALSE(refused.Granted);
  auto box = Calls("ShowDialog");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]["Data"]["Msg"], "您没有[储值卡充值]操作权限!是否进行授权？");
  EXPECT_EQ(box[0]["Data"]["Default"], "No");
  EXPECT_TRUE(Calls("Grant").empty());

  // A failed box opens the dialog all the same.
  page_ = std::make_unique<webshell::testing::FakePage>();
  gvar::WindowContext = page_.get();
  Pages("", "9001", "8888");
  GrantOutcome granted = PosCheckGrantALL("0001", 25);
  EXPECT_TRUE(granted.Granted);
  EXPECT_EQ(granted.OperId, "9001");

  // A missing discount allowance opens the dialog without asking.
  page_ = std::make_unique<webshell::testing::FakePage>();
  gvar::WindowContext = page_.get();
  AddOperator("0010", "折扣", "1", "正常", "0001", "1", "1111");
  Pages("No", "9001", "8888");
  EXPECT_TRUE(PosCheckGrantALL("0010", 3).Granted);
  EXPECT_TRUE(Calls("ShowDialog").empty());
  EXPECT_EQ(Calls("Grant").size(), 1u);
}

}  // namespace
}  // namespace zavropos::gfunc
