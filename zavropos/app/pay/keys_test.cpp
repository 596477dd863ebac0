// The key dispatcher of the payment screen: keys in each situation of the bill, the one-call
// guard, the code under "rmb" (payment code, coupon, member, cash).
#include <future>
#include <thread>

#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::testing {
namespace {

// Checks the key dispatcher from the outside: each test puts a bill in some state, presses a key
// through PayKey and compares the code and message, and where it matters the payment rows or the
// calls recorded by the fakes. The fixture's fakes stand for the pages, members, coupons and
// channels. Bill, settings and online state are shared with the code under test, so a test changes
// bill data under BillLock and sets the state it relies on before pressing the key.
class KeysTest : public PayTest {};

TEST_F(KeysTest, KeysInEachSituation) {
  enum Situation { Sale, Return, NoBill, Busy, Recharge, Training, Offline, Locked };
  // The message is compared as well as the code, since most rows expect 400 and only the text
  // shows which check answered. An empty text is a real expectation: "vipxq" without a member
  // tells the cashier through a page message instead.
  struct Row {
    const char* name;
    Situation where;
    std::string key, code;
    int want;
    std::string msg;
  } rows[] = {
      {"csc is not for this bill", Sale, "csc", "", 400, "此支付方式不支持当前业务使用!"},
      {"sco does nothing", Sale, "sco", "", 400, ""},
      {"an unknown key", Sale, "xyz", "", 400, "功能[xyz]不存在!"},
      {"an empty key", Sale, "", "", 400, "功能键无效!"},
      {"Other goes to the tender whatever its key", Sale, "xyz", "Other", 400,
       "付款方式数据不完整!"},
      {"fkf opens the menu", Sale, "fkf", "", 200, ""},
      {"fkf while a tender runs", Busy, "fkf", "", 400, "正在支付中,不能打开“更多”界面!"},
      {"aca of a recharge", Recharge, "aca", "", 400, "此支付方式不支持当前业务使用!"},
      {"dct while a tender runs", Busy, "dct", "", 400, "正在支付中,不能进行议价!"},
      {"prc of a recharge", Recharge, "prc", "", 400, "此支付方式不支持当前业务使用!"},
      {"hyf in training", Training, "hyf", "", 400, "培训模式下，会员付不可用！"},
      {"hyf offline", Offline, "hyf", "", 400, "断网状态，操作取消！"},
      {"hyf of a recharge", Recharge, "hyf", "", 400, "此支付方式不支持当前业务使用!"},
      {"hyf while a tender runs", Busy, "hyf", "", 400, "正在支付中,会员付不可用!"},
      {"hyf without a bill", NoBill, "hyf", "", 400, "销售数据未初始化!"},
      {"hyf on a return without ref", Return, "hyf", "", 400, "退货退储值只能原路退!"},
      {"hxq offline", Offline, "hxq", "", 400, "断网状态，操作取消！"},
      {"hxq in training", Training, "hxq", "", 400, "培训状态下,核销券功能键无效!"},
      {"wdd in training", Training, "wdd", "", 400, "培训状态下,微订单功能键无效!"},
      {"bank on a return", Return, "bank", "", 400, "退货状态下此功能无效!"},
      {"bank while a tender runs", Busy, "bank", "", 400, "正在支付中,不能打开扫码功能!"},
      {"bank without its channel", Sale, "bank", "", 400, "no bank"},
      {"qpay without a bill", NoBill, "qpay", "", 400, "销售数据未初始化!"},
      {"qpay reaches the channel", Sale, "qpay", "", 400, "channel QPAY"},
      {"vipxq offline", Offline, "vipxq", "", 400, ""},
      {"vipxq without a member", Sale, "vipxq", "", 400, ""},
      {"vipcz without a bill", NoBill, "vipcz", "", 400, "此状态不支持当前业务使用!"},
      {"help opens without a member", Sale, "help", "", 200, ""},
      {"a locked screen", Locked, "fkf", "", 400, sale::ScreenLockedMsg},
      {"rmb while a tender runs", Busy, "rmb", "", 400, "正在支付中!"},
      {"rmb without a bill", NoBill, "rmb", "5", 400, "销售数据未初始化!"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new bill of 20 for each row, so the busy or recharge mark of one row does not carry into
    // the next.
    BillOf(20, r.where == Return ? "B" : "A");
    Settings({{"studydisplay", r.where == Training ? "1" : "0"}});
    gvar::IsOnline = r.where != Offline;
    sale::SetScreenLockedCheck([locked = r.where == Locked] { return locked; });
    {
      std::lock_guard lock(gvar::BillLock);
      if (r.where == Busy) gvar::PayPayData->IsBusy = true;
      // Set through PayPayData although "aca" and "prc" read the mark from CurPayData: these rows
      // rely on both pointers naming one record after BillOf.
      if (r.where == Recharge) gvar::PayPayData->Caller = 1;
      // Only the sale record goes; the payment record stays, which is why these rows use keys that
      // ask for the sale.
      if (r.where == NoBill) gvar::PaySaleData.reset();
    }
    model::ResultData got = PayKey(r.key, "", r.code);
    EXPECT_EQ(got.Code, r.want);
    EXPECT_EQ(got.Msg, r.msg);
  }
  // The check is global, so it is removed here to keep later tests from meeting a lambda of this
  // one.
  sale::SetScreenLockedCheck({});
}

TEST_F(KeysTest, PageKeysSendTheirPageAndCountTheirUse) {
  BillOf(20);
  gvar::IsOnline = true;
  {
    std::lock_guard lock(gvar::BillLock);
    // The three member keys need a member on the bill; the card number is what makes "vipxq" set
    // ShowCurrentVip.
    gvar::PaySaleData->VipSaleState = true;
    gvar::PaySaleData->CurVipData.CardNo = "V1";
  }
  for (const char* key : {"help", "ckyhq", "vipxq", "vipcz"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(PayKey(key).Code, 200);
    auto sent = pages_->CallsOf(key);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event, "CallPayFunc");
    EXPECT_FALSE(sent[0].wait);
  }
  EXPECT_TRUE(ShowCurrentVip);
  std::lock_guard lock(shared_->mu);
  // Four keys were pressed but two uses are expected: "vipxq" and "vipcz" are not counted.
  EXPECT_EQ(shared_->watched, (std::vector<std::string>{"结算帮助", "查询优惠券"}));
}

TEST_F(KeysTest, TwoCallsAtOnceRunOne) {
  BillOf(20);
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  // The scripted page stops the first call inside dispatch, while it still owns the guard.
  pages_->scripts["fkf"] = [&](const Json&) {
    entered.set_value();
    released.wait();
    return sale::PageAnswer{200, "", nullptr};
  };
  auto first = std::async(std::launch::async, [&] { return PayKey("fkf"); });
  // Without this wait the second key could run before the first had taken the guard, and the
  // result would depend on timing.
  entered.get_future().wait();
  // "sco" alone answers 400 with an empty text, so the busy message can only come from the guard.
  model::ResultData second = PayKey("sco");
  // The first call is blocked until this point; first.get() would otherwise never return.
  release.set_value();
  EXPECT_EQ(second.Code, 400);
  EXPECT_EQ(second.Msg, "功能正在执行中!");
  EXPECT_EQ(first.get().Code, 200);
  EXPECT_EQ(PayKey("sco").Msg, "");  // the guard is free again
}

TEST_F(KeysTest, TheGuardIsFreeAfterAThrow) {
  BillOf(20);
  pages_->scripts["fkf"] = [](const Json&) -> sale::PageAnswer {
    throw std::runtime_error("page gone");
  };
  EXPECT_THROW(PayKey("fkf"), std::runtime_error);  // the test's panic guard lets it through
  // Removes the throwing script, so the next press shows whether the guard was freed and not
  // whether the page still fails.
  pages_->scripts.erase("fkf");
  EXPECT_EQ(PayKey("fkf").Code, 200);
}

TEST_F(KeysTest, ScannedCouponAnswers) {
  // Twelve digits with a leading 5, the form cashKey takes for an electronic coupon.
  const std::string code = "512345678901";
  Json available = {{"CouponCode", code},
                    {"Discountmoney", 5},
                    {"IsAvailable", true},
                    {"Form", "线上券"},
                    {"Voucherid", 7}};
  Json unavailable = {{"CouponCode", code}, {"IsAvailable", false}, {"IsAvailableMemo", "已过期"}};
  struct Row {
    const char* name;
    model::ResultData answer;
    std::vector<Json> list;
    std::string msg;
    // Write-offs expected: a coupon that is missing, ambiguous or unavailable must not be written
    // off.
    size_t writeOffs;
  } rows[] = {
      {"the service failed", {400, "券服务出错", nullptr}, {}, "券服务出错", 0},
      {"none", {200, "", nullptr}, {}, "未找到优惠券，请确认优惠券有效期是否在使用范围！", 0},
      {"several",
       {200, "", nullptr},
       {available, available},
       "存在多张优惠券，请在券核销处使用！",
       0},
      {"unavailable", {200, "", nullptr}, {unavailable}, "已过期", 0},
      {"one", {200, "", nullptr}, {available}, "", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(20);
    coupons_->online = r.answer;
    coupons_->onlineList = r.list;
    // The fake records calls across rows; clearing it makes the size below count this row only.
    coupons_->single.clear();
    model::ResultData got = PayKey("rmb", code);
    EXPECT_EQ(got.Msg, r.msg);
    EXPECT_EQ(coupons_->single.size(), r.writeOffs);
    if (r.writeOffs) {
      model::PayData p = Payment();
      ASSERT_EQ(p.PayList.size(), 1u);
      EXPECT_EQ(p.PayList[0].PayWay, "SHP");
      EXPECT_EQ(p.PayList[0].PayCard, "W1");
      // The text before the bar matters beyond display: delPay looks for it in the memo to give
      // the coupon back online instead of releasing a gift certificate.
      EXPECT_EQ(p.PayList[0].Memo, "线上优惠券|W1");
      EXPECT_EQ(p.PayList[0].Voucherid, "7");
    }
  }
}

// The coupon branch asks for a sale, so here 512345678901 is an amount far above the 20.00 left,
// and no coupon is written off.
TEST_F(KeysTest, ACouponCodeOnAReturnIsPaidAsCash) {
  BillOf(20, "B");
  model::ResultData got = PayKey("rmb", "512345678901");
  EXPECT_EQ(got.Code, 400);
  EXPECT_EQ(got.Msg, "退款金额不能大于剩余金额[20.00]");
  EXPECT_TRUE(coupons_->single.empty());
}

TEST_F(KeysTest, LongCodesAreRoutedOrRefused) {
  BillOf(20);
  // The same eighteen-digit code is pressed with and without this parameter: with it the code
  // reaches the channel, without it the router's message ends the key before the cash tender.
  Settings({}, {{"vrelpay_shopno", "S1"}});
  model::ResultData routed = PayKey("rmb", "134567890123456789");
  EXPECT_EQ(routed.Msg, "channel QPAY");
  Settings({});
  model::ResultData refused = PayKey("rmb", "134567890123456789");
  EXPECT_EQ(refused.Msg, "请开通澜岳Pay后再扫码支付!");
  // A long code of no kind keeps the router's message into the cash tender's refusal.
  model::ResultData unknown = PayKey("rmb", "9999999999999999");
  EXPECT_EQ(unknown.Msg, "支付金额错误!");
  // Three long codes were pressed and one payment was sent, so neither the refused nor the unknown
  // code reached a channel.
  ASSERT_EQ(channels_->paid.size(), 1u);
  EXPECT_EQ(channels_->paid[0].way, "QPAY");
}

TEST_F(KeysTest, MobileNumberEntersAMember) {
  // Without this parameter the eleven digits would be read as cash from the first press.
  Settings({{"pos_discern_vip", "1"}});
  gvar::IsOnline = true;
  Total();
  members_->members["13800000000"] = [] {
    model::TRmVipInfo m;
    m.CardNo = "13800000000";
    m.CardId = "V9";
    return m;
  }();
  model::ResultData got = PayKey("rmb", "13800000000");
  EXPECT_EQ(got.Code, 200) << got.Msg;
  EXPECT_TRUE(Bill().VipSaleState);
  EXPECT_EQ(Bill().CurVipData.CardId, "V9");
  // With the member on the bill the same text is cash of that amount.
  model::ResultData cash = PayKey("rmb", "13800000000");
  // The member now on the bill closes the member branch, so 13800000000 is tendered as cash and
  // fails on the change limit.
  EXPECT_EQ(cash.Msg, "找零金额不能超过100.00,请重新输入付款金额!");
}

TEST_F(KeysTest, AMemberAfterAPartPaymentKeepsThePrices) {
  Settings({{"pos_discern_vip", "1"}});
  gvar::IsOnline = true;
  Total();
  // The 5 paid in cash leaves a row in PayList, which is what turns repricing off for the member
  // entered next.
  ASSERT_EQ(PayKey("rmb", "5").Code, 200);
  // An empty record will do, because enterMember tests the answer code of the lookup and not the
  // member's fields.
  members_->members["13800000000"] = model::TRmVipInfo{};
  EXPECT_EQ(PayKey("rmb", "13800000000").Code, 200);
  EXPECT_EQ(pages_->LastBox(), "已存在部分付款，将无法享受会员价格优惠！");
}

}  // namespace
}  // namespace zavropos::pay::testing
