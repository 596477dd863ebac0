// The dispatcher's function-id table with a spy per handler, the refusals before it, the
// receipt-printing switch, and the scan routing of payment, member and scale codes.
#include <gmock/gmock.h>

#include <fstream>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records which handler ran; every key handler answers 200 with its own name.
struct Calls {
  // Guards the list while a handler adds its name. The tests read and clear the list without it,
  // after the key call has returned.
  std::mutex mu;
  std::vector<std::string> names;
  ResultData record(const std::string& name) {
    std::lock_guard lock(mu);
    names.push_back(name);
    return ResultData{200, name, nullptr};
  }
};

// Replaces the key handlers alone; whatever else SaleCommonImpl offers stays real, so the
// dispatcher runs with its usual surroundings.
class SpyCommon : public SaleCommonImpl {
 public:
  explicit SpyCommon(Calls& c) : c_(c) {}
// The method's own name is turned into the recorded text, so the handler names in the table below
// must match the spelling of the methods, such as "funcKeyRet" beside "FunKeyMin".
#define SPY(method) \
  ResultData method() override { return c_.record(#method); }
  SPY(FunKeyZJM)
  SPY(funcKeyRet)
  SPY(StockQuery)
  SPY(ItemBarCodeModify)
  SPY(FunKeySaleMan)
  SPY(FunKeyMin)
  SPY(FunKeyPRC)
  SPY(FunKeyAmt)
  SPY(FunKeyDCT)
  SPY(funcKeyGIV)
  SPY(FunKeyCAN)
  SPY(funcKeyPwd)
  SPY(FunKeyGDJ)
  SPY(FunKeyLOK)
  SPY(FunKeyJC)
  SPY(FunKeyOPD)
  SPY(CashAccount)
  SPY(LockScreen)
  SPY(FunKeyESC)
  SPY(funcKeyNetChg)
  SPY(FunKeySystem)
  SPY(FunKeyStyleChg)
  SPY(FunKeyWRD)
  SPY(FunKeyJHWM)
  SPY(FunKeyDown)
#undef SPY
  ResultData FunKeyNum(const std::string& input) override {
    // The input is recorded as well, to show what the dispatcher hands on.
    return c_.record("FunKeyNum:" + input);
  }
  ResultData ItemQuery(const std::string& code) override { return c_.record("ItemQuery:" + code); }

 private:
  Calls& c_;
};

// Stands in for item entry, the other-functions view and the total. A test that wants real items
// on the bill has to put SaleGoodImpl back.
class SpyGood : public SaleGoodImpl {
 public:
  explicit SpyGood(Calls& c) : c_(c) {}
  ResultData plu(const std::string& code) override { return c_.record("plu:" + code); }
  ResultData showOther() override { return c_.record("showOther"); }
  Outcome tot(const CallFuncParam& call) override {
    // The total is reached both by its key and by a scanned payment code; the recorded function id
    // tells them apart as "tot:tot" and "tot:rmb".
    c_.record("tot:" + call.FuncId);
    return Outcome::Ok();
  }

 private:
  Calls& c_;
};

// The spies are put in by the tests that ask for them; the others run the real handlers.
class DispatcherTest : public SaleTest {
 protected:
  void Spies() {
    iSaleCommon.Set(std::make_unique<SpyCommon>(calls_));
    iSaleGood.Set(std::make_unique<SpyGood>(calls_));
  }
  Calls calls_;
};

// Presses each function id once and checks that the one expected handler ran. What counts as
// having run depends on the row: a spy's name, a call of a neighbour's fake, a notice or a bare
// refusal.
TEST_F(DispatcherTest, FunctionIdTable) {
  Spies();
  struct Row {
    std::string funcId, input;
    std::string handler;  // the spy or neighbour that must run
  };
  // The "itq" row types "x" yet expects "ItemQuery:" with nothing after it, because the key's
  // input is not handed to the query. An empty handler marks an id that is known but runs nothing.
  const std::vector<Row> rows = {
      {"plu", "6901234567892", "plu:6901234567892"},
      {"qt", "", "showOther"},
      {"zjm", "", "FunKeyZJM"},
      {"tot", "", "tot:tot"},
      {"ret", "", "funcKeyRet"},
      {"stq", "", "StockQuery"},
      {"pcxg", "", "ItemBarCodeModify"},
      {"dou", "", "FunKeySaleMan"},
      {"num", "3", "FunKeyNum:3"},
      {"min", "", "FunKeyMin"},
      {"prc", "", "FunKeyPRC"},
      {"amt", "", "FunKeyAmt"},
      {"dct", "", "FunKeyDCT"},
      {"giv", "", "funcKeyGIV"},
      {"can", "", "FunKeyCAN"},
      {"chp", "", "funcKeyPwd"},
      {"gdj", "", "FunKeyGDJ"},
      {"lok", "", "FunKeyLOK"},
      {"jc", "", "FunKeyJC"},
      {"opd", "", "FunKeyOPD"},
      {"caa", "", "CashAccount"},
      {"lock", "", "LockScreen"},
      {"exit", "", "FunKeyESC"},
      {"netchg", "", "funcKeyNetChg"},
      {"system", "", "FunKeySystem"},
      {"stylechg", "", "FunKeyStyleChg"},
      {"down", "", "FunKeyDown"},
      {"wrd", "", "FunKeyWRD"},
      {"itq", "x", "ItemQuery:"},
      {"jhwm", "", "FunKeyJHWM"},
      {"vip", "", "vip"},
      {"vipquery", "", "vip"},
      {"help", "", "OpenHelp:help"},
      {"navigation", "", "OpenHelp:navigation"},
      {"setting", "", "OpenSetting"},
      {"AiStudy", "", "AiStudy"},
      {"AiCorrectStudy", "", "AiCorrectStudy"},
      {"aimatch", "", "aimatch"},
      {"printchg", "", "printchg"},
      {"chs", "", ""},
      {"logq", "", ""},
  };
  std::vector<std::string> covered;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.funcId);
    covered.push_back(row.funcId);
    // Each row starts with empty records, so that ElementsAre proves one call and no more. Member
    // keys and notices are counted as a difference instead.
    calls_.names.clear();
    config_->opened.clear();
    ai_->called.clear();
    int vipKeys = members_->vipKeys;
    size_t notices = pages_->notices.size();
    ResultData r = Key(row.funcId, row.input);
    if (row.handler == "vip") {
      EXPECT_EQ(members_->vipKeys, vipKeys + 1);
      // The key went to the member neighbour and to no spy as well.
      EXPECT_THAT(calls_.names, IsEmpty());
    } else if (row.handler.rfind("Open", 0) == 0) {
      // A search that may match at position 0 alone is a test for a prefix.
      EXPECT_THAT(config_->opened, ElementsAre(row.handler));
    } else if (row.handler.rfind("Ai", 0) == 0 || row.handler == "aimatch") {
      EXPECT_THAT(ai_->called, ElementsAre(row.handler));
    } else if (row.handler == "printchg") {
      // The switch answers 400 although it did its work; the notice is what shows that it ran.
      EXPECT_EQ(r.Code, 400);
      EXPECT_EQ(pages_->notices.size(), notices + 1);
    } else if (row.handler.empty()) {
      // The empty message sets these ids apart from unknown ones, which are refused with a text.
      EXPECT_EQ(r.Code, 400);
      EXPECT_EQ(r.Msg, "");
      EXPECT_THAT(calls_.names, IsEmpty());
    } else {
      EXPECT_THAT(calls_.names, ElementsAre(row.handler));
    }
  }
  std::sort(covered.begin(), covered.end());
  // Ties the table to the dispatcher: an id added there without a row here fails the test, and so
  // does a row for an id that was dropped. FuncIds() has to be sorted for the comparison to hold.
  EXPECT_EQ(covered, Sale::FuncIds());
}

// An unknown id and an empty one get different texts, and neither reaches a handler.
TEST_F(DispatcherTest, RefusalsBeforeTheTable) {
  Spies();
  ResultData unknown = Key("xyz");
  EXPECT_EQ(unknown.Code, 400);
  EXPECT_EQ(unknown.Msg, "功能[xyz]不存在!");
  ResultData empty = Key("");
  EXPECT_EQ(empty.Code, 400);
  EXPECT_EQ(empty.Msg, "功能键无效!");
  // Ids are matched with their case, so "PLU" is not "plu".
  ResultData upper = Key("PLU", "1");
  EXPECT_EQ(upper.Msg, "功能[PLU]不存在!");
  EXPECT_THAT(calls_.names, IsEmpty());
}

TEST_F(DispatcherTest, KeysOfLaterPartsSayTheyAreNotProvided) {
  // No locker has been set in this test, so the real lock handler has nothing to hand over to.
  // LockTest covers the key with a locker in place.
  for (const char* id : {"lock"}) {
    ResultData r = Key(id);
    EXPECT_EQ(r.Code, 400) << id;
    EXPECT_EQ(r.Msg, std::string("[") + id + "]功能尚未提供!");
  }
}

TEST_F(DispatcherTest, TheExchangeKeyRunsTheExchangeAndClosesItsProgressViewAtTheLastStep) {
  // The progress steps that the fake exchange reports while it runs. Each must reach the page as a
  // "Trans" call with its ExecCode unchanged.
  exchange_->records = {Json{{"TransType", "1"}, {"ExecCode", "3"}, {"Count", 2}, {"Current", 1}},
                        Json{{"TransType", "1"}, {"ExecCode", "5"}, {"Count", 2}, {"Current", 2}}};
  exchange_->results = {2, 2};
  {
    std::lock_guard lock(RefreshFlagsLock);
    // Both marks start at 0, so that the 1 seen at the end comes from this exchange.
    DownloadDoneMark = UploadDoneMark = 0;
  }
  ResultData r = Key("down");
  EXPECT_EQ(r.Code, 200);
  // The key answers before the exchange has ended, so the page calls are complete only after this
  // wait.
  WaitBackgroundForTest();
  EXPECT_EQ(exchange_->keyed, 1);
  auto trans = pages_->CallsOf("Trans");
  // Two reported steps and one closing call.
  ASSERT_EQ(trans.size(), 3u);
  EXPECT_EQ(trans[0].data["ExecCode"], "3");
  EXPECT_EQ(trans[1].data["ExecCode"], "5");
  EXPECT_EQ(trans[2].data["ExecCode"], "2") << "the last step also ends the exchange";
  EXPECT_EQ(trans[2].event, "CallCommonFunc");
  // The closing call does not wait for the page to answer.
  EXPECT_FALSE(trans[2].wait);
  EXPECT_EQ(pages_->LastNotice(), "数据交换结束!");
  std::lock_guard lock(RefreshFlagsLock);
  EXPECT_EQ(DownloadDoneMark, 1);
}

// Relies on printing being on at the start: the first press turns it off, the second turns it on
// again and so leaves the flag as it was found.
TEST_F(DispatcherTest, PrintSwitchFlipsTwice) {
  ResultData first = Key("printchg");
  ResultData second = Key("printchg");
  EXPECT_EQ(first.Code, 400);
  EXPECT_EQ(second.Code, 400);
  EXPECT_THAT(pages_->notices, ElementsAre("打印已关闭", "打印已开启"));
  EXPECT_TRUE(PrintReceipts);
  // Each press is recorded as a use of the function, whichever way the switch went.
  EXPECT_THAT(shared_->watched, ElementsAre("打印切换", "打印切换"));
}

TEST_F(DispatcherTest, PluOnlyWhileEnteringItems) {
  Spies();
  {
    std::lock_guard lock(gvar::BillLock);
    // In payment state an item code has to be refused by the dispatcher itself, before the plu
    // handler sees it.
    gvar::CurSaleData->PosState = "PAY";
  }
  ResultData r = Scan("6901234567892");
  EXPECT_EQ(r.Msg, "当前状态，此功能键无效!");
  EXPECT_THAT(calls_.names, IsEmpty());
}

// Follows one scanned code through the choices before item entry: payment code, then member
// number, then plain item code. Each row checks both where the code ended and whether the payment
// neighbour was asked about it.
TEST_F(DispatcherTest, ScanRouting) {
  Spies();
  const std::string payCode = "134567890123456789";  // 18 digits beginning "13"
  const std::string scale18 = "221234501250004562";
  // The scale code is listed as a payment code too. If it were offered, the fake would accept it
  // and the scan would end at the total, so the row shows that it is held back earlier.
  payment_->payCodes = {payCode, scale18};
  model::TRmVipInfo member;
  member.CardId = "V001";
  member.CardNo = "13800138000";
  // The look-up key is the scanned mobile number; CardId is what the bill must show afterwards.
  members_->members["13800138000"] = member;
  // The defaults describe the plain case: an ordinary sale, online, with no question to the
  // payment neighbour. The 16-character row is offered and turned down, so it goes on to item
  // entry with offeredToPayment still true.
  struct Row {
    const char* name;
    std::string code;
    Values till;
    std::string way = "A";
    bool online = true;
    std::string expected;  // the spy call, or "member"
    bool offeredToPayment = false;
  } rows[] = {
      {"payment code goes to the total as rmb", payCode, {}, "A", true, "tot:rmb", true},
      {"18-character scale code is never a candidate",
       scale18,
       {},
       "A",
       true,
       "plu:" + scale18,
       false},
      {"training mode", payCode, {{"studydisplay", "1"}}, "A", true, "plu:" + payCode, false},
      {"return bill", payCode, {}, "B", true, "plu:" + payCode, false},
      {"16 characters, not a payment code",
       "9123456789012345",
       {},
       "A",
       true,
       "plu:9123456789012345",
       true},
      {"mobile with member recognition, online",
       "13800138000",
       {{"pos_discern_vip", "1"}},
       "A",
       true,
       "member",
       false},
      {"mobile with member recognition, offline",
       "13800138000",
       {{"pos_discern_vip", "1"}},
       "A",
       false,
       "plu:13800138000",
       false},
      {"mobile without member recognition", "13800138000", {}, "A", true, "plu:13800138000", false},
      {"unknown mobile goes on to item entry",
       "13900139000",
       {{"pos_discern_vip", "1"}},
       "A",
       true,
       "plu:13900139000",
       false},
      {"ordinary code", "6901234567892", {}, "A", true, "plu:6901234567892", false},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(row.till);
    // A global value; the last row is an online one, so it is left at true after the loop.
    gvar::IsOnline = row.online;
    {
      std::lock_guard lock(gvar::BillLock);
      // A fresh bill for each row, since a member recognised in one row would otherwise stay on
      // the bill of the next.
      gvar::CurSaleData = NewBill();
      gvar::CurSaleData->CurSaleWay = row.way;
    }
    calls_.names.clear();
    payment_->offered.clear();
    members_->lookedUp.clear();
    ResultData r = Scan(row.code);
    // Checked apart from the destination, because a code that was offered and declined ends at plu
    // just like one that was never offered.
    EXPECT_EQ(!payment_->offered.empty(), row.offeredToPayment);
    if (row.expected == "member") {
      EXPECT_EQ(r.Code, 200);
      // A recognised member number is used up: it must not be tried as an item code as well.
      EXPECT_THAT(calls_.names, IsEmpty());
      EXPECT_THAT(members_->lookedUp, ElementsAre(row.code));
      // The member has to be on the bill, not just found.
      EXPECT_TRUE(Bill().VipSaleState);
      EXPECT_EQ(Bill().CurVipData.CardId, "V001");
    } else {
      // One handler and no second one, for instance not both the total and item entry.
      EXPECT_THAT(calls_.names, ElementsAre(row.expected));
    }
  }
}

TEST_F(DispatcherTest, PaymentCodeWhileAScanToPayRuns) {
  Spies();
  const std::string payCode = "134567890123456789";
  payment_->payCodes = {payCode};
  {
    std::lock_guard lock(gvar::BillLock);
    // A payment state in this place means that a scan-to-pay is under way. A second payment code
    // must then be refused before the total is asked.
    gvar::PayPayData = NewPayState();
  }
  ResultData r = Scan(payCode);
  EXPECT_EQ(r.Msg, "上一单正在扣款,本单不能进行结算!");
  EXPECT_THAT(calls_.names, IsEmpty());
}

// Two answers to input during a scan-to-pay: a function key is refused, while an item code opens
// the next bill and leaves the one being paid alone.
TEST_F(DispatcherTest, KeysRefusedWhileTheBillIsPaidByScan) {
  Spies();
  {
    std::lock_guard lock(gvar::BillLock);
    // The current bill and the bill in payment are made the same one here, since that is the case
    // in which keys have to be refused.
    gvar::CurPayData->PayModel = 1;
    gvar::PayPayData = gvar::CurPayData;
    gvar::PaySaleData = gvar::CurSaleData;
    gvar::CurSaleData->PayDataFlag = 1;
    gvar::PayPayData->PayUIStatus = 1;
  }
  ResultData dct = Key("dct");
  EXPECT_EQ(dct.Code, 400);
  // The reason is shown as a notice on the page; the answer itself carries no text.
  EXPECT_EQ(dct.Msg, "");
  EXPECT_THAT(pages_->notices, ElementsAre("正在扣款中，此操作无效!"));
  EXPECT_THAT(calls_.names, IsEmpty());
  // An item code starts the next bill; refused, the bill in payment is current again.
  BillPtr paying;
  {
    std::lock_guard lock(gvar::BillLock);
    paying = gvar::CurSaleData;
  }
  // From here on real item entry is needed, because a spy would neither refuse the code nor add a
  // line.
  iSaleGood.Set(std::make_unique<SaleGoodImpl>());
  iSaleCommon.Set(std::make_unique<SaleCommonImpl>());
  Catalogue({});  // an empty price table refuses every code
  ResultData refused = Scan("6901234567892");
  EXPECT_EQ(refused.Msg, "本地商品价格信息没有下载,不能销售!");
  {
    std::lock_guard lock(gvar::BillLock);
    // Compares pointers: the very same bill must be back, not an equal one.
    EXPECT_EQ(gvar::CurSaleData, paying);
  }
  Catalogue({{"6901234567892", "矿泉水", 2.5f}});
  ResultData accepted = Scan("6901234567892");
  EXPECT_EQ(accepted.Code, 200) << accepted.Msg;
  std::lock_guard lock(gvar::BillLock);
  // Success keeps the new bill, holding the scanned item, and the bill in payment gained nothing.
  EXPECT_NE(gvar::CurSaleData, paying);
  EXPECT_EQ(gvar::CurSaleData->SaleList.size(), 1u);
  EXPECT_TRUE(paying->SaleList.empty());
}

// While one bill is being paid by scan and another has been entered, the total key goes back to
// the payment instead of totalling the new bill.
TEST_F(DispatcherTest, TotReopensTheScanToPayScreen) {
  Spies();
  BillPtr a;
  {
    std::lock_guard lock(gvar::BillLock);
    a = gvar::CurSaleData;
    gvar::CurPayData->PayModel = 1;
    gvar::PayPayData = gvar::CurPayData;
    gvar::PaySaleData = a;
    // Now the current bill and the bill in payment differ, unlike in the test before.
    gvar::CurSaleData = NewBill();  // bill B entered meanwhile
  }
  ResultData r = Key("tot");
  EXPECT_EQ(r.Code, 200);
  // The payment is worked out and its screen shown once each, and the total handler of the new
  // bill is not called.
  EXPECT_EQ(payment_->calculated, 1);
  EXPECT_EQ(payment_->shown, 1);
  EXPECT_THAT(calls_.names, IsEmpty());
  std::lock_guard lock(gvar::BillLock);
  EXPECT_EQ(gvar::PayPayData->PayDataFlag, 1);
  // The state change is on the bill in payment, although another one was current when the key was
  // pressed.
  EXPECT_EQ(a->PosState, "PAY");
}

TEST_F(DispatcherTest, SelectionAndRights) {
  // An index of -1 means no selection and is accepted even on an empty bill; 0 there is refused
  // with a text.
  EXPECT_EQ(sale_->ChangeSelectedIndex(-1).Code, 200);
  EXPECT_EQ(sale_->ChangeSelectedIndex(0).Msg, "当前无商品销售，操作取消!");
  {
    std::lock_guard lock(gvar::BillLock);
    // Three default lines are enough, as only their number matters for the selection.
    gvar::CurSaleData->SaleList.resize(3);
  }
  EXPECT_EQ(sale_->ChangeSelectedIndex(2).Code, 200);
  EXPECT_EQ(Bill().RowIndex, 2);
  // With 3 lines the valid indexes are 0 to 2. Both 3 and -2 are answered with 200 but change
  // nothing, so RowIndex stays 2.
  EXPECT_EQ(sale_->ChangeSelectedIndex(3).Code, 200);
  EXPECT_EQ(sale_->ChangeSelectedIndex(-2).Code, 200);
  EXPECT_EQ(Bill().RowIndex, 2);

  // The fake refuses right 7 and grants the others used here, such as 22.
  shared_->refused = {7};
  EXPECT_EQ(sale_->PosCheckGrant(22).Code, 200);
  ResultData no = sale_->PosCheckGrant(7);
  EXPECT_EQ(no.Msg, "[1001]没有[权限7]操作权限!");
  // The logged-in cashier's own check compares no password; a supervisor's typed one is checked.
  ASSERT_EQ(shared_->baseChecks.size(), 2u);
  // In a recorded check, element 2 is the password and element 3 tells whether it is to be
  // compared.
  EXPECT_EQ(shared_->baseChecks[0][3], "0");
  EXPECT_EQ(sale_->CheckGrantParams("1002", 22, "secret").Code, 200);
  EXPECT_EQ(shared_->baseChecks.back()[2], "secret");
  EXPECT_EQ(shared_->baseChecks.back()[3], "1");
  gvar::CurProductType.Set("3");
  sale_->CheckGrantParams("1002", 22, "secret");
  // With product type "3" the password is passed on as a 32-digit upper-case hexadecimal text
  // instead of as typed.
  EXPECT_EQ(shared_->baseChecks.back()[2], "5EBE2294ECD0E0F08EAB7690D2A6EE69");
}

// The first and last four digits stay readable, as in 1345****6789, while the 13-digit item code
// is kept whole.
TEST_F(DispatcherTest, TheLogMasksPaymentAndMemberCodes) {
  Spies();
  Scan("134567890123456789");
  Scan("13800138000");
  Scan("6901234567892");
  // The log files are read only after the background work is done, or lines still to be written
  // would be missed.
  WaitBackgroundForTest();
  std::string text;
  // Reads whatever is in the log folder, so a full code written by another log line would fail the
  // test as well.
  for (const auto& f : std::filesystem::directory_iterator(dir_ / "Log")) {
    std::ifstream in(f.path());
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(text.find("134567890123456789"), std::string::npos);
  EXPECT_NE(text.find("1345****6789"), std::string::npos);
  EXPECT_EQ(text.find("13800138000"), std::string::npos);
  EXPECT_NE(text.find("1380****8000"), std::string::npos);
  EXPECT_NE(text.find("6901234567892"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::sale::testing

namespace zavropos::sale::testing {
namespace {

// Tests of the locked screen, which run the real handlers.
class LockTest : public SaleTest {
 protected:
  void TearDown() override {
    // The check installed by a test refers to that test's local variable, so it has to be gone
    // before anything else asks it.
    SetScreenLockedCheck({});
    SaleTest::TearDown();
  }
  // Goes through the table of bound methods, as a page does, instead of calling the sale object
  // directly; the tests below expect the refusal on this path.
  Json Call(const webshell::Methods& m, const std::string& name, const Json& args) {
    return m.at(name).run(args);
  }
};

// While the screen is locked the methods that change the bill are refused and leave it as it
// was; the others still answer; unlocked, the same calls go through.
TEST_F(LockTest, BillMethodsAreRefusedWhileTheScreenIsLocked) {
  webshell::Methods m = BoundMethods(sale_);
  // Puts one line on the bill while unlocked, so that there is something for the refused calls to
  // leave alone.
  ASSERT_EQ(Call(m, "CallKeyFunc", Json::array({{{"FuncId", "plu"}, {"Input", "6901234567892"}}}))
                .at("code"),
            200);
  bool locked = true;
  // The variable is captured by reference, so setting it to false later unlocks the screen without
  // installing another check.
  SetScreenLockedCheck([&locked] { return locked; });
  struct Case {
    std::string method;
    Json args;
  };
  // The calls differ widely, from item entry to a password change, and all must get the same
  // refusal.
  const std::vector<Case> refused = {
      {"CallKeyFunc", Json::array({{{"FuncId", "plu"}, {"Input", "6901234567892"}}})},
      {"CallKeyFunc", Json::array({{{"FuncId", "can"}, {"Input", ""}}})},
      {"ChangeSelectedIndex", Json::array({0})},
      {"FunKeyCLE", Json::array()},
      {"FunKeyAQP", Json::array()},
      {"SetSaleMan", Json::array()},
      {"DelHungBill", Json::array({{{"hungInfoFlow", "0001"}}})},
      {"ChangePwd", Json::array({"1234", "5678"})},
  };
  for (const auto& c : refused) {
    Json r = Call(m, c.method, c.args);
    EXPECT_EQ(r.at("code"), 400) << c.method;
    EXPECT_EQ(r.at("msg"), ScreenLockedMsg) << c.method;
  }
  // Still the one line from before the lock: neither the item codes nor the cancel key had an
  // effect.
  EXPECT_EQ(Bill().SaleList.size(), 1u);
  // A check of rights changes no bill, so it must get past the lock. Its result does not matter
  // here, only that the lock's text is absent.
  EXPECT_NE(Call(m, "PosCheckGrant", Json::array({22})).at("msg"), ScreenLockedMsg);

  locked = false;
  Json r = Call(m, "CallKeyFunc", Json::array({{{"FuncId", "plu"}, {"Input", "6901234567892"}}}));
  EXPECT_EQ(r.at("code"), 200) << r.dump();
  // The same item code that was refused above now adds its line, so the refusal came from the lock
  // and not from the call.
  EXPECT_EQ(Bill().SaleList.size(), 2u);
}

// The lock key refuses in payment state and with held bills, and without a lock to hand over to;
// otherwise it shows the lock screen, counts its use and hands over to the lock's owner.
TEST_F(LockTest, LockKeyRefusesOrHandsOverToTheLock) {
  // Counts the hand-overs to the lock's owner; the lambda below counts how often the page was told
  // to show the lock screen. The two are checked apart.
  int locks = 0;
  auto lockCalls = [&] {
    int n = 0;
    for (const auto& c : pages_->calls) n += c.funcId == "lock" && c.event == "CallFunc";
    return n;
  };
  ResultData r = Key("lock");
  EXPECT_EQ(r.Code, 400) << "no lock to hand over to";
  // Set before the next refusals, so that these are due to the payment state and the held bills
  // and not to a missing locker.
  SetScreenLocker([&] { ++locks; });
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
  }
  EXPECT_EQ(Key("lock").Msg, "当前状态，此功能键无效!");
  {
    std::lock_guard lock(gvar::BillLock);
    // Back to item entry, or the payment state would hide the refusal for held bills.
    gvar::CurSaleData->PosState = "PLU";
  }
  auto saleDb = SaleDbHandle();
  ASSERT_TRUE(saleDb.ok());
  // The key counts the rows of this table. Two are inserted, and the message must name that
  // number.
  ASSERT_TRUE((*saleDb)->Exec(model::CreateTableSql<model::TRmHungbill>()).ok());
  ASSERT_TRUE((*saleDb)->Exec("insert into t_rm_hungbill (flow_no) values ('A1'), ('A2')").ok());
  EXPECT_EQ(Key("lock").Msg, "存在2挂单记录，请先对挂单进行处理后再继续");
  // After three refusals, neither the owner nor the page has been called.
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(lockCalls(), 0);

  ASSERT_TRUE((*saleDb)->Exec("delete from t_rm_hungbill").ok());
  // With the held bills gone and nothing else changed, the same key goes through.
  r = Key("lock");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(lockCalls(), 1);
  EXPECT_THAT(shared_->watched, Contains("锁屏"));
  // The locker writes to a local variable of this test, so it is taken out before that variable
  // ends.
  SetScreenLocker({});
}

}  // namespace
}  // namespace zavropos::sale::testing

namespace zavropos::sale::testing {
namespace {

// The key call's log line holds the call's record as JSON text, a possible payment or member code
// masked, whatever the call's texts hold.
TEST(KeyCallLogTest, TheLineHoldsTheCallsRecordWithPaymentCodesMasked) {
  // The texts are chosen for what JSON must escape or cannot hold as it is: quotes, backslashes,
  // control characters and bytes that are not UTF-8. The masking must not disturb any of them.
  struct Row {
    const char* name;
    CallFuncParam call;
    std::string maskedInput;
  } rows[] = {
      {"an item code", {"plu", "6901234567892", "", "", "", ""}, "6901234567892"},
      {"every field set", {"qt", "2", "sp ace", "F5", "c1", "t<d>"}, "2"},
      {"a payment code", {"plu", "134567890123456789", "", "", "", ""}, "1345****6789"},
      {"a member number", {"plu", "13912345678", "", "", "", ""}, "1391****5678"},
      {"Chinese text", {"plu", "可乐", "", "", "", "备注"}, "可乐"},
      {"quotes and backslashes", {"plu", "a\"b\\c", "", "", "", ""}, "a\"b\\c"},
      {"control characters", {"plu", "a\tb\x01", "", "\n", "", ""}, "a\tb\x01"},
      {"bytes that are not UTF-8", {"plu", "ab\xff\xfe", "", "", "", ""}, "ab\xff\xfe"},
      {"DEL", {"plu", "a\x7f", "", "", "", ""}, "a\x7f"},
      {"nothing", {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CallFuncParam shown = row.call;
    // Input alone is replaced, so the other fields must appear in the log text just as they were
    // given.
    shown.Input = row.maskedInput;
    // The expected text comes from the same record writer instead of being spelt out, so the log
    // line has to follow its field order and escaping exactly.
    EXPECT_EQ(KeyCallLogText(row.call), model::ToJsonText(shown));
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
