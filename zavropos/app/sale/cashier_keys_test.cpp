// The till keys of the sale screen: their refusals and codes, usage counts, the exit's question
// both ways, the network switch both ways and the deposit dialog's answers.
#include <gmock/gmock.h>

#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Stands in for the real deposit and records each input value, so a test can tell whether the key
// got as far as saving.
class DepositSpy : public SaleDepositImpl {
 public:
  ResultData SaveDeposit(const SaveDepositReq& req) override {
    saved.push_back(req.InputValue);
    return {200, "寄存成功", nullptr};
  }
  std::vector<std::string> saved;
};

class CashierKeysTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // The raw pointer is taken before the move because iSaveDeposit then owns the spy; deposit_ is
    // usable only while that spy stays installed.
    auto spy = std::make_unique<DepositSpy>();
    deposit_ = spy.get();
    iSaveDeposit.Set(std::move(spy));
    auto db = db::SaleDb();
    // The exit key counts held bills, so their table must exist even for rows that hold none.
    ASSERT_TRUE(db->Exec(model::CreateTableSql<model::TRmHungbill>()).ok());
    SetQrPollStateSetter([this](int s) { qr_ = s; });
  }
  void TearDown() override {
    // The setter captures this fixture, so it is removed before the fixture goes away.
    SetQrPollStateSetter(nullptr);
    SaleTest::TearDown();
  }
  // Gives each row a fresh bill with no payment state. The callback runs after the reset and with
  // BillLock held, so it may install a payment of its own but must not take the lock again.
  void SetBill(const std::function<void(model::SaleData&)>& f) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    gvar::PayPayData.reset();
    f(*gvar::CurSaleData);
  }
  // One default line is enough, since the keys only ask whether the list is empty.
  static void OneLine(model::SaleData& b) { b.SaleList.resize(1); }
  DepositSpy* deposit_ = nullptr;
  // -1 is neither of the values the exit reports (0 and 1), so it shows that the setter was not
  // called.
  int qr_ = -1;
};

TEST_F(CashierKeysTest, TransactionQuery) {
  struct Row {
    const char* name;
    std::function<void(model::SaleData&)> bill;
    std::set<int> refused;
    std::string flavour;
    int code;
    std::string msg;
  } rows[] = {
      {"in payment on an empty bill", [](auto& b) { b.PosState = "PAY"; }, {}, "1", 200, ""},
      {"with a line", OneLine, {}, "1", 400, "当前已有商品项在正常销售，查询交易键无效!"},
      {"another state",
       [](auto& b) { b.PosState = "RET"; },
       {},
       "1",
       400,
       "当前已交易查询键状态,按“结算”键返回销售!"},
      {"right 12 refused", [](auto&) {}, {12}, "1", 400, "您没有[权限12]操作权限!"},
      {"cloud flavour", [](auto&) {}, {}, "3", 200, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetBill(row.bill);
    shared_->refused = row.refused;
    gvar::CurProductType.Set(row.flavour);
    // The fakes keep adding up across rows, so each row is measured against the counts before its
    // key press.
    const int uploads = exchange_->uploads, cancels = members_->cancelled;
    const size_t shown = pages_->CallsOf("lok").size();
    ResultData r = Key("lok");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    // A refused row must leave the screen, the membership and the exchange alone. An accepted one
    // adds one screen and one cancel, plus one upload only for flavour "3".
    EXPECT_EQ(pages_->CallsOf("lok").size(), shown + (row.code == 200 ? 1 : 0));
    EXPECT_EQ(members_->cancelled, cancels + (row.code == 200 ? 1 : 0));
    EXPECT_EQ(exchange_->uploads, uploads + (row.code == 200 && row.flavour == "3" ? 1 : 0));
  }
}

// Each row's dialog flag says whether the page should be asked at all. The row that fails with a
// record carries "A1" and "OK" under code 500, yet must end like a cancel: 400, no message and
// nothing saved.
TEST_F(CashierKeysTest, Deposit) {
  struct Row {
    const char* name;
    std::function<void(model::SaleData&)> bill;
    bool online;
    Values till;
    PageAnswer answer;
    int code;
    std::string msg;
    bool dialog;
  } rows[] = {
      {"lines on the bill",
       OneLine,
       true,
       {},
       {},
       400,
       "销售列表存在销售数据，本功能不能使用!",
       false},
      {"offline", [](auto&) {}, false, {}, {}, 400, "断网状态，操作取消!", false},
      {"training",
       [](auto&) {},
       true,
       {{"studydisplay", "1"}},
       {},
       400,
       "寄存功能在培训模式下不可用!",
       false},
      {"return bill",
       [](auto& b) { b.CurSaleWay = "B"; },
       true,
       {},
       {},
       400,
       "退货状态下寄存功能不可用!",
       false},
      {"in payment",
       [](auto& b) { b.PosState = "PAY"; },
       true,
       {},
       {},
       400,
       "当前状态，此功能键无效!",
       false},
      {"cancelled",
       [](auto&) {},
       true,
       {},
       {200, "", Json{{"DialogResult", "Cancel"}}},
       400,
       "",
       true},
      {"failed with a record",
       [](auto&) {},
       true,
       {},
       {500, "页面出错", Json{{"inputValue", "A1"}, {"DialogResult", "OK"}}},
       400,
       "",
       true},
      {"entered",
       [](auto&) {},
       true,
       {},
       {200, "", Json{{"inputValue", "A1"}, {"DialogResult", "OK"}}},
       200,
       "寄存成功",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(row.till);
    SetBill(row.bill);
    gvar::IsOnline = row.online;
    PageAnswer answer = row.answer;
    // The answer is captured by value because the script outlives this turn of the loop.
    pages_->scripts["jc"] = [answer](const Json&) { return answer; };
    const size_t asked = pages_->CallsOf("jc").size();
    deposit_->saved.clear();
    ResultData r = Key("jc");
    // The online flag is needed only during the key press and is put back before the results are
    // compared.
    gvar::IsOnline = false;
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_EQ(pages_->CallsOf("jc").size(), asked + (row.dialog ? 1 : 0));
    // The list was emptied before the press, so its size belongs to this row alone.
    EXPECT_EQ(deposit_->saved.size(), row.code == 200 ? 1u : 0u);
  }
}

TEST_F(CashierKeysTest, DrawerAndReconciliation) {
  // Grants every right, so the drawer key gets past the permission check and the 400 comes from
  // the unset port.
  cashbox::SetGrantCheck([](const std::string&, int) {
    gfunc::GrantOutcome g;
    g.Granted = true;
    return g;
  });
  ResultData drawer = Key("opd");
  // Removed straight after the press so that the stub does not carry over into later checks.
  cashbox::SetGrantCheck(nullptr);
  EXPECT_EQ(drawer.Code, 400);
  EXPECT_EQ(drawer.Msg, "需先设置钱箱端口");
  // The drawer did not open, yet the press is counted.
  EXPECT_THAT(shared_->watched, Contains("开钱箱"));

  // Denied first: code 0, no screen and no usage count. The same key is then allowed, and both
  // must appear.
  queries_->accountAllowed = false;
  ResultData refused = Key("caa");
  EXPECT_EQ(refused.Code, 0);
  EXPECT_EQ(refused.Msg, "");
  EXPECT_TRUE(pages_->CallsOf("caa").empty());
  EXPECT_THAT(shared_->watched, Not(Contains("收银对账")));
  queries_->accountAllowed = true;
  // A marked period lets the test see that the record reaching the page is the one the query side
  // returned.
  queries_->period.HasData = true;
  ResultData shown = Key("caa");
  EXPECT_EQ(shown.Code, 200);
  // An assertion rather than an expectation, because the next check indexes the first call.
  ASSERT_EQ(pages_->CallsOf("caa").size(), 1u);
  EXPECT_EQ(pages_->CallsOf("caa")[0].data["hasData"], true);
  EXPECT_THAT(shared_->watched, Contains("收银对账"));
}

// Each row trips one refusal, and all end alike: code 0 with "ret", a notice, no exit screen and
// the scale tasks left running.
TEST_F(CashierKeysTest, ExitRefusals) {
  struct Row {
    const char* name;
    std::function<void(model::SaleData&)> bill;
    bool held;
    std::string notice;
  } rows[] = {
      {"payment running", [](auto&) { gvar::PayPayData = NewPayState(); }, false,
       "上一单正在扣款,退出无效!"},
      {"in payment", [](auto& b) { b.PosState = "PAY"; }, false, "当前状态，此功能键无效!"},
      {"lines", OneLine, false, "只能在正常销售状态下且无商品销售时，才退出收银状态！"},
      {"a held bill", [](auto&) {}, true, "存在1挂单记录，请先对挂单进行处理后再继续"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied for every row so that the held-bill notice counts exactly the one record inserted
    // below.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungbill").ok());
    if (row.held) {
      model::TRmHungbill h;
      h.FlowNo = "0001";
      ASSERT_TRUE(db::SaleDb()->Insert(h).ok());
    }
    SetBill(row.bill);
    ResultData r = Key("exit");
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Data, Json("ret"));
    EXPECT_EQ(pages_->LastNotice(), row.notice);
    EXPECT_TRUE(pages_->CallsOf("esc").empty());
    EXPECT_FALSE(StopScaleTasks);
  }
  std::lock_guard lock(gvar::BillLock);
  gvar::PayPayData.reset();
}

// Covers the answer and the saved QR choice together. "No" leaves the poll state at -1; "Yes"
// gives 1 for "0" or an empty choice and 0 for "1".
TEST_F(CashierKeysTest, ExitAsked) {
  struct Row {
    const char* name;
    std::string answer, qrStatus;
    int code, qr;
  } rows[] = {
      {"no", "No", "", 0, -1},
      {"yes with the password page next", "Yes", "0", 200, 1},
      {"yes with no choice saved", "Yes", "", 200, 1},
      {"yes with the QR page next", "Yes", "1", 200, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qr_ = -1;
    // A confirmed exit sets this flag, so it is lowered again before each row.
    StopScaleTasks = false;
    ASSERT_TRUE(
        config::SetConfig(*config::PosConfig(), "pos", "login_qr_status", row.qrStatus).ok());
    // Starts with a salesman and a member on the bill, so that both what the exit resets and what
    // it leaves can be seen.
    SetBill([](auto& b) {
      b.SaleMan = "0007";
      b.VipSaleState = true;
      b.CurVipData.CardNo = "V1";
    });
    pages_->defaultBoxAnswer = row.answer;
    const size_t emptied = pages_->CallsOf("EmptyVip").size();
    ResultData r = Key("exit");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(pages_->LastBox(),
              "请确认是否退出？\n  <是>--[1001] 收银员换班重新登录\n  <否>--留在系统");
    auto bill = Bill();
    // Expected for "No" as well: the salesman changes from "0007" before the question is asked.
    EXPECT_EQ(bill.SaleMan, "9999");
    EXPECT_EQ(qr_, row.qr);
    const bool left = row.code == 200;
    EXPECT_EQ(pages_->CallsOf("esc").empty(), !left);
    // The member stays on the bill when the cashier stays, and is dropped from bill and page when
    // leaving.
    EXPECT_EQ(bill.VipSaleState, !left);
    EXPECT_EQ(pages_->CallsOf("EmptyVip").size(), emptied + (left ? 1 : 0));
    EXPECT_EQ(StopScaleTasks, left);
    // The exit screen is checked as present or absent, not as a difference, so one row's call must
    // not remain for the next.
    pages_->calls.clear();
  }
}

TEST_F(CashierKeysTest, NetworkSwitch) {
  gvar::IsOnline = true;
  ResultData off = Key("netchg");
  EXPECT_EQ(off.Code, 200);
  EXPECT_FALSE(gvar::IsOnline);
  // The page receives the text "false", while the stored parameter checked next holds "0".
  EXPECT_EQ(pages_->CallsOf("changeNet").back().data, Json("false"));
  EXPECT_EQ(gfunc::FindPosParam("pos_sale_checknettime").value_or(""), "0");
  EXPECT_EQ(pages_->LastNotice(), "网络已断开");
  // Back online only when the connection test passes; the till has no back office here.
  ResultData on = Key("netchg");
  EXPECT_EQ(on.Code, 400);
  EXPECT_EQ(on.Msg, "联网失败，请检查网络是否畅通!");
  EXPECT_FALSE(gvar::IsOnline);
  // Still the single call from going offline: the failed attempt to reconnect never reaches the
  // page.
  EXPECT_EQ(pages_->CallsOf("changeNet").size(), 1u);
  // Both presses are counted, as counting comes before the connection test.
  EXPECT_EQ(std::count(shared_->watched.begin(), shared_->watched.end(), "网络切换"), 2);
}

// Both keys hand the page's code and message through, but only the system menu is counted, even
// when its screen fails.
TEST_F(CashierKeysTest, SystemMenuAndStyle) {
  struct Row {
    const char* funcId;
    PageAnswer answer;
    int code;
    std::string msg;
    bool counted;
  } rows[] = {
      {"system", {200, "", nullptr}, 200, "", true},
      {"system", {500, "页面出错", nullptr}, 500, "页面出错", true},
      {"stylechg", {200, "", nullptr}, 200, "", false},
      {"stylechg", {404, "不支持", nullptr}, 404, "不支持", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.funcId) + " " + std::to_string(row.answer.Code));
    // Cleared so that an entry found after the press can only come from this row.
    shared_->watched.clear();
    PageAnswer answer = row.answer;
    pages_->scripts[row.funcId] = [answer](const Json&) { return answer; };
    ResultData r = Key(row.funcId);
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    // Emptiness is tested first because back() must not be called on an empty container, which is
    // what the style key leaves.
    EXPECT_EQ(!shared_->watched.empty() && shared_->watched.back() == "系统功能", row.counted);
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
