// The payment's life and its tenders: the start, cash and its rows, stored value, coupons, other
// pay ways, the whole-bill price and discount, leaving and dropping the bill.
#include <limits>
#include <tuple>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::testing {
namespace {

using gfunc::Cents;

class TenderTest : public PayTest {};

TEST_F(TenderTest, TheTotalOpensThePaymentScreenWithTheDue) {
  Total();
  auto shown = pages_->CallsOf("ShowPayUI");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].wait);
  // Money is compared in whole cents, so the float and double steps on the way to the page cannot
  // fail the check: 10.53 comes out as 1053.
  EXPECT_EQ(Cents(shown[0].data["TotalRemainAmt"].get<double>()), 1053);
  EXPECT_EQ(shown[0].data["Qty"], 2);
  EXPECT_EQ(Bill().PosState, "PAY");
  EXPECT_EQ(StartState(), 2);
}

TEST_F(TenderTest, AScreenThatFailsLeavesThePayment) {
  // The page answers code 400 with no data. The bill must then be back in "PLU" with both its
  // lines and no payment state behind it, so that the sale can go on as if the total had not been
  // pressed.
  pages_->Answer("ShowPayUI", nullptr, 400);
  Total();
  EXPECT_EQ(Bill().PosState, "PLU");
  EXPECT_EQ(Bill().SaleList.size(), 2u);
  std::lock_guard lock(gvar::BillLock);
  EXPECT_FALSE(gvar::PayPayData);
}

TEST_F(TenderTest, CashPartThenTheRestReachesTheCompletionCovered) {
  Total();
  ASSERT_EQ(PayKey("rmb", "5").Code, 200);
  // 10.53 due less 5.00 leaves 5.53, which the next key pays to the cent.
  EXPECT_EQ(Cents(Payment().RemainAmt), 553);
  model::ResultData rest = PayKey("rmb", "5.53");
  EXPECT_EQ(rest.Msg, "completed");
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 2u);
  // Tenders of one payment share one flow number, and it has to be filled in by the time the rows
  // are written.
  EXPECT_EQ(p.PayList[0].FlowNo, p.PayList[1].FlowNo);
  EXPECT_FALSE(p.PayList[0].FlowNo.empty());
  // The completion hears about the part payment as well as the last one, so the covering tender is
  // the second entry. State 2 with zero change is how a covered bill is reported here.
  ASSERT_EQ(completion_->ends.size(), 2u);
  EXPECT_EQ(completion_->ends[1].State, 2);
  EXPECT_EQ(Cents(completion_->ends[1].Chg), 0);
  // The busy flag must be down again after the tenders, since a payment still marked busy refuses
  // both exit and cancel.
  EXPECT_FALSE(p.IsBusy);
}

TEST_F(TenderTest, TypedAmountsThatAreNoAmounts) {
  // The texts cover a sign, an exponent, a word that number parsers accept, a third decimal, no
  // text at all, and twenty digits, which is more than a signed 64-bit integer holds. They share
  // one message and leave no row.
  for (const char* text : {"-5", "1e3", "nan", "12.345", "", "12345678901234567890"}) {
    SCOPED_TRACE(text);
    BillOf(20);
    model::ResultData r = PayKey("rmb", text);
    EXPECT_EQ(r.Msg, "支付金额错误!");
    EXPECT_TRUE(Payment().PayList.empty());
  }
}

TEST_F(TenderTest, CashRefusals) {
  // Way "A" is a sale and "B" a return; box is the answer given to any question. The change limit
  // is inclusive: 120 on 20 gives back 100.00 and passes, 120.01 gives back 100.01 and does not.
  // The last two rows both answer "No": 99999 completes, so nothing was asked, while 99999.01 ends
  // with no message and no row because the question was declined. Its due of 99999.50 is higher
  // still, so no change limit comes into play.
  struct Row {
    const char* name;
    std::string way;
    float total;
    std::string input, box, msg;
    size_t rows;
  } rows[] = {
      {"zero on a bill with a due", "A", 20, "0", "Yes", "支付金额不能为0!", 0},
      {"change over 100", "A", 20, "120.01", "Yes", "找零金额不能超过100.00,请重新输入付款金额!",
       0},
      {"change of exactly 100", "A", 20, "120", "Yes", "completed", 1},
      {"refund over the remainder", "B", 50, "50.01", "Yes", "退款金额不能大于剩余金额[50.00]", 0},
      {"99999 asks nothing", "A", 99999, "99999", "No", "completed", 1},
      {"over 99999 refused at the question", "A", 99999.5f, "99999.01", "No", "", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(r.total, r.way);
    pages_->defaultBoxAnswer = r.box;
    model::ResultData got = PayKey("rmb", r.input);
    EXPECT_EQ(got.Msg, r.msg);
    EXPECT_EQ(Payment().PayList.size(), r.rows);
  }
}

TEST_F(TenderTest, EveryTotalPaidByANoteAndTheRestIsCoveredExactly) {
  const int notes[] = {100, 50, 20, 10};
  // Runs through every total from 0.01 to 1000.00, because a float rounding error may show at one
  // amount and not at its neighbours.
  for (int cents = 1; cents <= 100000; ++cents) {
    const float total = static_cast<float>(gfunc::FromCents(cents));
    BillOf(total);
    // The recorded calls are emptied for each total, so they do not pile up over the whole run and
    // the last end belongs to this bill.
    completion_->ends.clear();
    pages_->calls.clear();
    int64_t rest = cents;
    for (int note : notes) {
      // Picks the largest note strictly below the total. For 55.53 the 100 is too big, the 50 is
      // paid and 5.53 is left. For 20.00 the 20 does not qualify, so 10 is paid and 10.00 is left.
      // Totals up to 10.00 take no note and are paid in one go.
      if (note * 100 < cents) {
        ASSERT_EQ(PayKey("rmb", std::to_string(note)).Code, 200) << total;
        rest -= note * 100;
        break;
      }
    }
    // The rest is kept in integer cents and printed with two decimals, so the typed text is exact
    // even where the float total is not.
    ASSERT_EQ(PayKey("rmb", logger::Format("%.2f", gfunc::FromCents(rest))).Msg, "completed")
        << total;
    const TenderEnd& end = completion_->ends.back();
    ASSERT_EQ(end.State, 2) << total;
    ASSERT_EQ(Cents(end.Chg), 0) << total;
  }
}

TEST_F(TenderTest, StoredValueWithoutItsPayWayChargesNothing) {
  // With no pay ways known, the key has to fail before the card dialog opens; otherwise a card
  // could be charged for a row that cannot be written.
  gfunc::PayWayList.Set({});
  gvar::IsOnline = true;
  BillOf(20);
  model::ResultData r = PayKey("hyf");
  EXPECT_EQ(r.Msg, "付款方式数据不完整!");
  EXPECT_TRUE(pages_->CallsOf("SAV").empty());
  EXPECT_TRUE(vipPay_->calls.empty());
}

TEST_F(TenderTest, StoredValuePaymentWritesItsRow) {
  gvar::IsOnline = true;
  BillOf(20);
  // Closing the member dialog does not end the tender: the card dialog still opens and its answer
  // pays.
  pages_->Answer("SavInput", Json{{"DialogResult", "Close"}});
  pages_->Answer("SAV", Json{{"DialogResult", "OK"},
                             {"SavTempDTO",
                              {{"PayAmt", 12.5}, {"PayCardNum", "C77"}, {"OperOrderNo", "OP1"}}}});
  model::ResultData r = PayKey("hyf");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 1u);
  EXPECT_EQ(p.PayList[0].PayWay, "SAV");
  // The memo joins the amount, with two decimals, and the card number. The order number has its
  // own field, which a later refund of the card needs.
  EXPECT_EQ(p.PayList[0].Memo, "储值卡付款12.50#C77");
  EXPECT_EQ(p.PayList[0].OperOrderno, "OP1");
  // The amount, card and order number come from the dialog's answer, so no further stored value
  // call may follow; it would be a second charge.
  EXPECT_TRUE(vipPay_->calls.empty());
}

TEST_F(TenderTest, ACouponTheBatchAnswerLacksDoesNotPay) {
  BillOf(50);
  {
    std::lock_guard lock(gvar::BillLock);
    SelectedCoupons = {Json{{"Form", "线上券"}, {"CouponCode", "A"}, {"Discountmoney", 10}},
                       Json{{"Form", "线上券"}, {"CouponCode", "B"}, {"Discountmoney", 10}}};
  }
  // The batch answer knows coupon A only, under id 11, and is the same for both key presses. The
  // first press writes A's row. The second gets to B, finds no result for it and refuses, leaving
  // A's row in place.
  coupons_->batchResults = {{11, "A"}};
  model::ResultData first = PayKey("shp");
  EXPECT_EQ(first.Code, 200) << first.Msg;
  model::ResultData second = PayKey("shp");
  EXPECT_EQ(second.Msg, "券号B 核销失败！");
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 1u);
  EXPECT_EQ(p.PayList[0].PayCard, "11");
  EXPECT_EQ(coupons_->batch.size(), 2u);  // each key press makes its own batch
}

TEST_F(TenderTest, OtherPayWays) {
  struct Row {
    const char* name;
    Json answer;
    std::string msg;
    size_t rows;
  } rows[] = {
      {"cancelled", Json{{"dialog_result", "Cancel"}}, "", 0},
      {"an unknown way", Json{{"pay_way", "EUR"}, {"amount", 5}, {"dialog_result", "OK"}},
       "付款方式数据不完整!", 0},
      {"above the remainder", Json{{"pay_way", "usd"}, {"amount", 41}, {"dialog_result", "OK"}}, "",
       0},
      {"ten dollars", Json{{"pay_way", "usd"}, {"amount", 2}, {"dialog_result", "OK"}}, "", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(40);
    PayCommon->CalcPayAmt();
    pages_->Answer("OtherPay", r.answer);
    model::ResultData got = PayKey("usd", "", "Other");
    EXPECT_EQ(got.Msg, r.msg);
    model::PayData p = Payment();
    ASSERT_EQ(p.PayList.size(), r.rows);
    if (r.rows) {
      // The key and the dialog say "usd" in lower case; the row carries the code in upper case.
      EXPECT_EQ(p.PayList[0].CoinNo, "USD");
      EXPECT_EQ(Cents(p.PayList[0].ConvertAmt), 1400);
      EXPECT_EQ(Cents(p.RemainAmt), 2600);
    }
  }
}

// The rows the figures count, in cents: what the bill has been paid.
int64_t countedCents(const model::PayData& p) {
  // Rows with SellWay "D" are left out. Converted amount and change are added within a row and
  // turned into cents there, so the sum over rows is integer arithmetic and cannot drift.
  int64_t paid = 0;
  for (const auto& r : p.PayList)
    if (r.SellWay != "D") paid += Cents(r.ConvertAmt + r.ChgAmt);
  return paid;
}

TEST_F(TenderTest, OnlyAPositiveWholeNumberOfCentsPaysAndTheRowsAlwaysAgreeWithTheDue) {
  model::TBdPaymentInfo kmk, eur;
  kmk.PayWay = "KMK";
  kmk.PayName = "卡";
  kmk.Rate = 1;
  eur.PayWay = "EUR";
  eur.PayName = "欧元";
  eur.Rate = 0.92f;
  // Copied from eur, so any field not set below keeps eur's value.
  model::TBdPaymentInfo gbp = eur;
  gbp.PayWay = "GBP";
  gbp.PayName = "英镑";
  gbp.Rate = 7.1f;
  gfunc::OtherPayWayList.Set({kmk, eur, gbp});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The currency rows turn on rounding. At 0.92, 100 is 92.00 and 101 is 92.92. 10.00 due is
  // 10.8696, offered as 10.87, which converts back to 10.0004, that is 10.00. At 7.10 the due is
  // 1.4085, offered as 1.41, which converts to 10.011, a cent too much but accepted because it is
  // the due rounded up. 10.88 at 0.92 also comes to 10.01, yet is refused: it is more than the
  // rounded-up due of 10.87.
  struct Row {
    const char* name;
    std::string way;  // "" cash typed, else the other pay way answered by the dialog
    Json amount;
    float due;
    // An empty message is no proof of payment: it comes back for a part payment and also for an
    // amount above the due. The paid column tells the two apart.
    std::string msg;
    int64_t paid;  // cents the bill holds afterwards
  } rows[] = {
      {"cash -10", "", "-10", 20, "支付金额错误!", 0},
      {"cash 0", "", "0", 20, "支付金额不能为0!", 0},
      {"cash empty", "", "", 20, "支付金额错误!", 0},
      {"cash letters", "", "abc", 20, "支付金额错误!", 0},
      {"cash 12.345", "", "12.345", 20, "支付金额错误!", 0},
      {"cash 1e308", "", "1e308", 20, "支付金额错误!", 0},
      {"cash NaN", "", "NaN", 20, "支付金额错误!", 0},
      {"cash 10.00", "", "10.00", 20, "", 1000},
      {"other -10", "KMK", -10, 20, "支付金额错误!", 0},
      {"other -10 typed", "KMK", "-10", 20, "支付金额错误!", 0},
      {"other 0", "KMK", 0, 20, "支付金额错误!", 0},
      {"other empty", "KMK", "", 20, "支付金额错误!", 0},
      {"other letters", "KMK", "abc", 20, "支付金额错误!", 0},
      {"other 12.345", "KMK", 12.345, 20, "支付金额错误!", 0},
      {"other 12.345 typed", "KMK", "12.345", 20, "支付金额错误!", 0},
      {"other 1e308", "KMK", 1e308, 20, "支付金额错误!", 0},
      {"other 1e308 typed", "KMK", "1e308", 20, "支付金额错误!", 0},
      {"other NaN", "KMK", nan, 20, "支付金额错误!", 0},
      {"other NaN typed", "KMK", "NaN", 20, "支付金额错误!", 0},
      {"other no amount", "KMK", nullptr, 20, "支付金额错误!", 0},
      {"other 10.00 typed", "KMK", "10.00", 20, "", 1000},
      {"other 10", "KMK", 10, 20, "", 1000},
      {"100 of a currency at 0.92 pays 92.00 due", "EUR", "100", 92, "completed", 9200},
      {"101 of it is more than 92.00 due", "EUR", "101", 92, "", 0},
      // The dialog offers 10.00 due at 0.92 as 10.87, rounded up so that it covers the bill.
      {"10.87 of it, the due rounded up, pays 10.00 due", "EUR", "10.87", 10, "completed", 1000},
      {"10.88 of it is more than 10.00 due", "EUR", "10.88", 10, "", 0},
      {"1.41 of a currency at 7.10, the due rounded up, pays 10.00 due and a cent back", "GBP",
       "1.41", 10, "completed", 1001},
      {"1.42 of it is more than 10.00 due", "GBP", "1.42", 10, "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(r.due);
    model::ResultData got;
    if (r.way.empty()) {
      // Cash rows must hold their amount as a JSON string, since reading a number as a string
      // throws.
      got = PayKey("rmb", r.amount.get<std::string>());
    } else {
      Json answer{{"pay_way", r.way}, {"dialog_result", "OK"}};
      // A null amount stands for an answer without the key at all.
      if (!r.amount.is_null()) answer["amount"] = r.amount;
      pages_->Answer("OtherPay", answer);
      got = PayKey(r.way, "", "Other");
    }
    EXPECT_EQ(got.Msg, r.msg);
    model::PayData p = Payment();
    EXPECT_EQ(countedCents(p), r.paid);
    EXPECT_EQ(Cents(p.PaedAmt), r.paid) << "the figures count the rows";
    // Checked only while money is still owed: with 1001 paid on 1000 due the subtraction would
    // give -1.
    if (r.paid < Cents(r.due)) {
      EXPECT_EQ(Cents(p.RemainAmt), Cents(r.due) - r.paid) << "the due less what the rows paid";
    }
    if (r.paid == 0) {
      EXPECT_TRUE(p.PayList.empty()) << "a refused amount writes no row";
    }
  }
}

TEST_F(TenderTest, ExitAndCancel) {
  // The start column is the start state: 2 is ready, while 0 and 1 are still setting up and refuse
  // to leave. The other flags add one obstacle at a time, so the message shows which check
  // answered.
  struct Row {
    const char* name;
    int start;
    bool busy, paid, refused;
    std::string key, msg;
    int code;
  } rows[] = {
      {"exit while a tender runs", 2, true, false, false, "exit", "正在支付中,不能退出!", 400},
      {"exit while setting up", 1, false, false, false, "exit", "正在准备结算数据,不能退出!", 400},
      {"exit with a payment line", 2, false, true, false, "exit", "已存在付款记录,不能退出!", 400},
      {"exit", 2, false, false, false, "exit", "", 200},
      {"cancel with a payment line", 2, false, true, false, "aca", "已存在付款记录,不能整单取消!",
       400},
      {"cancel while a tender runs", 2, true, false, false, "aca", "正在支付中,不能整单取消!", 400},
      {"cancel while setting up", 0, false, false, false, "aca", "正在准备结算数据,不能整单取消!",
       400},
      {"cancel refused by the right", 2, false, false, true, "aca", "您没有[权限6]操作权限!", 400},
      {"cancel", 2, false, false, false, "aca", "", 200},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    {
      std::lock_guard lock(gvar::BillLock);
      // The previous row may have left the payment open, dropped it or emptied the bill, so the
      // current and the paying state are both renewed before the total is pressed again.
      gvar::CurSaleData = sale::NewBill();
      gvar::CurPayData = sale::NewPayState();
      gvar::PaySaleData.reset();
      gvar::PayPayData.reset();
    }
    // Must come before the overrides below: it creates the PayPayData they write to and sets the
    // start state itself.
    Total();
    SetStartState(r.start);
    {
      std::lock_guard lock(shared_->mu);
      shared_->refused.clear();
      // Right 6 is the one the refusal message names.
      if (r.refused) shared_->refused.insert(6);
      // Cleared after the total, so that only what the key itself records is counted.
      shared_->watched.clear();
    }
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->IsBusy = r.busy;
      if (r.paid) gvar::PayPayData->PayList.push_back(model::TRmPayflow{});
    }
    model::ResultData got = PayKey(r.key);
    EXPECT_EQ(got.Code, r.code);
    EXPECT_EQ(got.Msg, r.msg);
    const bool left = r.code == 200;
    EXPECT_EQ(Bill().PosState, left ? "PLU" : "PAY");
    if (left) {
      // Leaving keeps the two lines for further selling; cancelling empties the bill.
      EXPECT_EQ(Bill().SaleList.size(), r.key == "exit" ? 2u : 0u);
    }
    std::lock_guard lock(shared_->mu);
    // A cancel is recorded when it goes through and also when a payment line stops it. One stopped
    // by a running tender, the setup or the missing right is not recorded, and neither is an exit.
    const bool counted = r.key == "aca" && (left || r.paid);
    EXPECT_EQ(shared_->watched.size(), counted ? 1u : 0u);
    SetStartState(2);
    std::lock_guard bill(gvar::BillLock);
    // A successful exit or cancel may have dropped the payment state, hence the check before the
    // flag and the added line are cleared.
    if (gvar::PayPayData) {
      gvar::PayPayData->IsBusy = false;
      gvar::PayPayData->PayList.clear();
    }
  }
}

TEST_F(TenderTest, AScannedCodeIsTenderedOnceAfterTheFigures) {
  Settings({}, {{"vrelpay_shopno", "S1"}});
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  // The first scan put an item of 2.50 on the bill. This longer code is taken as a payment code:
  // it goes straight to the channel for that due, without the payment screen.
  ASSERT_EQ(Scan("134567890123456789").Code, 200);
  ASSERT_EQ(channels_->paid.size(), 1u);
  EXPECT_EQ(channels_->paid[0].way, "QPAY");
  EXPECT_EQ(Cents(channels_->paid[0].amount), 250);  // the figures were there
  EXPECT_TRUE(pages_->CallsOf("ShowPayUI").empty());
}

TEST_F(TenderTest, AStateReplacedMidTenderKeepsItsOwnBusyFlag) {
  BillOf(40);
  std::shared_ptr<model::PayData> first, second;
  {
    std::lock_guard lock(gvar::BillLock);
    // Keeps the original state alive and reachable after the global pointer moves on.
    first = gvar::PayPayData;
  }
  // Runs while the dialog is open, in the middle of the tender, and swaps in a state that is busy
  // on another tender's behalf.
  pages_->scripts["OtherPay"] = [&](const Json&) {
    std::lock_guard lock(gvar::BillLock);
    second = sale::NewPayState();
    second->IsBusy = true;  // another tender's state
    gvar::PayPayData = gvar::CurPayData = second;
    return sale::PageAnswer{200, "", Json{{"dialog_result", "Cancel"}}};
  };
  PayKey("usd", "", "Other");
  std::lock_guard lock(gvar::BillLock);
  // The tender has to lower the flag on the state it raised it on. Lowering it through the global
  // pointer would leave the first state busy and free the second while its own tender still ran.
  EXPECT_FALSE(first->IsBusy);
  EXPECT_TRUE(second->IsBusy);
}

}  // namespace
}  // namespace zavropos::pay::testing

namespace zavropos::pay::testing {
namespace {

class ReturnTest : public PayTest {};

TEST_F(ReturnTest, AWholeBillReturnRefundsEachSourceLineByItsOwnWay) {
  gvar::IsOnline = true;
  BillOf(50, "B");
  {
    std::lock_guard lock(gvar::BillLock);
    // With ReturnALL set, starting the payment refunds the source lines without a key press: 30 in
    // cash and 20 to the card make up the 50 due.
    gvar::PaySaleData->ReturnALL = true;
    model::TRmPayflow cash, card;
    cash.PayWay = "RMB";
    cash.PayAmount = 30;
    card.PayWay = "SAV";
    card.PayAmount = 20;
    card.CardNo = "C9";
    card.OperOrderno = "OP7";
    gvar::PayPayData->ReturnSrcPayList = {cash, card};
  }
  ASSERT_TRUE(PayMain->StartPay().ok);
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 2u);
  EXPECT_EQ(p.PayList[0].PayWay, "RMB");
  EXPECT_EQ(Cents(p.PayList[0].PayAmount), 3000);
  EXPECT_EQ(p.PayList[1].PayWay, "SAV");
  // The new row gets the refund's own order number, while the original OP7 is what the refund call
  // is given below.
  EXPECT_EQ(p.PayList[1].OperOrderno, "N2");
  // The index points at the source line being refunded and is back at -1 once none is left.
  EXPECT_EQ(p.ReturnALLPayIndex, -1);
  ASSERT_EQ(vipPay_->calls.size(), 1u);
  EXPECT_EQ(vipPay_->calls[0][0], "C9");
  EXPECT_EQ(vipPay_->calls[0][2], "OP7");
  EXPECT_EQ(vipPay_->calls[0][3], "BackAmt");
  EXPECT_EQ(completion_->ends.back().State, 2);
  EXPECT_EQ(Cents(completion_->ends.back().Chg), 0);
}

TEST_F(ReturnTest, AReturnByBillWithTwoSourceLinesRefundsNothingByItself) {
  gvar::IsOnline = true;
  BillOf(50, "B");
  {
    std::lock_guard lock(gvar::BillLock);
    // A return by bill, without ReturnALL. Both lines are cash and together match the due, so it
    // is not the pay way or the sum that holds the refund back.
    gvar::PaySaleData->IsReturnBySheet = true;
    model::TRmPayflow a, b;
    a.PayWay = b.PayWay = "RMB";
    a.PayAmount = b.PayAmount = 25;
    gvar::PayPayData->ReturnSrcPayList = {a, b};
  }
  ASSERT_TRUE(PayMain->StartPay().ok);
  EXPECT_TRUE(Payment().PayList.empty());
}

TEST_F(ReturnTest, AStoredValueRefundWithoutItsOrderNumberIsRefusedBeforeAnyCall) {
  gvar::IsOnline = true;
  BillOf(20, "B");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->ReturnALL = true;
    model::TRmPayflow card;
    card.PayWay = "SAV";
    card.PayAmount = 20;
    // Blanks count as no order number. The payment itself still starts; only the refund is
    // refused, with a notice.
    card.OperOrderno = "  ";
    gvar::PayPayData->ReturnSrcPayList = {card};
  }
  ASSERT_TRUE(PayMain->StartPay().ok);
  EXPECT_TRUE(Payment().PayList.empty());
  EXPECT_TRUE(vipPay_->calls.empty());
  EXPECT_EQ(pages_->LastNotice(), "储值卡退款失败，退款券号为空！");
}

TEST_F(ReturnTest, AReturnByBillBeyondWhatItsBillSoldSinceRefundsNothing) {
  gvar::IsOnline = true;
  // Order WD1002's bill sold 2 units; a return naming the order took 1 since the bill was opened.
  auto sale = db::SaleDb();
  ASSERT_NE(sale, nullptr);
  for (const std::string& sql :
       {model::CreateTableSql<model::TRmPayflow>(), model::CreateTableSql<model::TRmSaleflow>()})
    ASSERT_TRUE(sale->Exec(sql).ok());
  // S1 is the sale and S1R a return; they are tied together by the shared voucher number.
  for (const auto& [flow, way, voucher] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"S1", "A", "WD1002"},
                                                                      {"S1R", "B", "WD1002"}})
    ASSERT_TRUE(
        sale->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, "
                   "pay_way, pay_amount, oper_id, voucher_no) values (?, 1, '0001', ?, 'SAV', "
                   "10, '1001', ?)",
                   {flow, way, voucher})
            .ok());
  ASSERT_TRUE(sale->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                         "sale_qnty, sell_way, old_flow_id) values ('S1', 1, '0001', 'I1', 2, 'A', "
                         "0), ('S1R', 1, '0001', 'I1', 1, 'B', 1)")
                  .ok());
  BillOf(10, "B");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->ReturnALL = true;
    gvar::PaySaleData->ReturnSrcFlowNo = "S1";
    model::SaleFlow back;
    back.ItemNo = "I1";
    back.OldFlowId = 1;
    // Asks for 2 units of that line, one more than is left.
    back.SaleQnty = 2;
    back.SellWay = "B";
    gvar::PaySaleData->SaleList = {back};
    model::TRmPayflow card;
    card.PayWay = "SAV";
    card.PayAmount = 10;
    card.CardNo = "C9";
    card.OperOrderno = "OP7";
    gvar::PayPayData->ReturnSrcPayList = {card};
  }
  (void)PayMain->StartPay();
  EXPECT_TRUE(Payment().PayList.empty());
  EXPECT_TRUE(vipPay_->calls.empty()) << "no refund sent";
  // Paying out by hand meets the same quantity check, so cash is no way round the refusal of the
  // automatic refund.
  EXPECT_EQ(PayKey("rmb", "10").Msg, "退货数量不能大于原单销售数量!");
  EXPECT_TRUE(Payment().PayList.empty());
}

}  // namespace
}  // namespace zavropos::pay::testing

namespace zavropos::pay::testing {
namespace {

class CouponAndOtherTest : public PayTest {};

TEST_F(CouponAndOtherTest, ACouponRefundOfAPartReturnIsRefused) {
  // A return without ReturnALL counts as a part return.
  BillOf(30, "B");
  model::ResultData r = PayKey("shp");
  EXPECT_EQ(r.Msg, "优惠券付款必须全退!");
  EXPECT_EQ(pages_->LastNotice(), "优惠券付款必须全退!");
  EXPECT_TRUE(coupons_->refunds.empty());
}

TEST_F(CouponAndOtherTest, TheWriteOffDialogWritesOffOnlyItsFirstCoupon) {
  BillOf(100);
  pages_->Answer("hxq",
                 Json{{"DialogResult", "OK"},
                      {"DvrList",
                       {Json{{"Form", "礼券"}, {"CouponCode", "G1"}, {"Discountmoney", 10}},
                        Json{{"Form", "线上券"}, {"CouponCode", "O1"}, {"Discountmoney", 5}}}}});
  EXPECT_EQ(PayKey("shp").Code, 200);
  // Two coupons come back from the dialog, but only G1 is written off, singly and not in a batch,
  // and only its 10.00 is paid.
  ASSERT_EQ(coupons_->single.size(), 1u);
  EXPECT_EQ(coupons_->single[0]["CouponCode"], "G1");
  EXPECT_TRUE(coupons_->batch.empty());
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 1u);
  EXPECT_EQ(p.PayList[0].Memo, "");  // a certificate has no online memo
  EXPECT_EQ(Cents(p.PayList[0].PayAmount), 1000);
}

TEST_F(CouponAndOtherTest, ACouponWorthMoreThanIsLeftAsksBeforeItPaysWithoutChange) {
  const Json scanned = {{"CouponCode", "512345678901"},
                        {"Discountmoney", 10},
                        {"IsAvailable", true},
                        {"Form", "线上券"},
                        {"Voucherid", 7}};
  const Json certificate = {{"Form", "礼券"}, {"CouponCode", "GC0001"}, {"Discountmoney", 20}};
  // Rows within the due answer "No" on purpose: had a question been asked, the coupon would have
  // been declined and the write-off count would be 0. The equal case, 10 on 10, counts as within.
  struct Row {
    const char* name;
    float total;
    bool scannedCoupon;  // typed at the payment input; else chosen in the write-off dialog
    std::string answer;
    bool asked;
    size_t writeOffs;
  } rows[] = {
      {"a typed coupon above the due, kept", 6.35f, true, "No", true, 0},
      {"a typed coupon above the due, used", 6.35f, true, "Yes", true, 1},
      {"a typed coupon within the due", 10, true, "No", false, 1},
      {"a certificate above the due, kept", 9, false, "No", true, 0},
      {"a certificate above the due, used", 9, false, "Yes", true, 1},
      {"a certificate within the due", 25, false, "No", false, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(r.total);
    coupons_->single.clear();
    pages_->boxes.clear();
    pages_->defaultBoxAnswer = r.answer;
    model::ResultData got;
    if (r.scannedCoupon) {
      coupons_->onlineList = {scanned};
      // The coupon code is typed into the cash input and has to be recognised as a coupon rather
      // than refused as an amount.
      got = PayKey("rmb", "512345678901");
    } else {
      pages_->Answer("hxq", Json{{"DialogResult", "OK"}, {"DvrList", {certificate}}});
      got = PayKey("shp");
    }
    const bool excess = r.total < (r.scannedCoupon ? 10 : 20);
    ASSERT_EQ(pages_->boxes.size(), r.asked ? 1u : 0u);
    if (r.asked) {
      // The box names face value, due and the part lost: 10.00 less 6.35 is 3.65, and 20.00 less
      // 9.00 is 11.00.
      EXPECT_EQ(pages_->boxes[0],
                r.scannedCoupon ? "券面额10.00元大于待收金额6.35元，超出的3.65元不找零，是否使用该券？"
                                : "券面额20.00元大于待收金额9.00元，超出的11.00元不找零，是否使用该券？");
    }
    // Declining must come before the write-off, because a coupon written off without a row would
    // be spent for nothing.
    EXPECT_EQ(coupons_->single.size(), r.writeOffs);
    EXPECT_EQ(Payment().PayList.size(), r.writeOffs);
    if (r.writeOffs == 0) {
      EXPECT_EQ(got.Msg, "取消使用优惠券");
    } else if (excess) {
      EXPECT_EQ(got.Msg, "completed");
    }
  }
}

TEST_F(CouponAndOtherTest, AnOtherPayWayAboveTheRemainderLessSelectedCouponsIsRefused) {
  BillOf(40);
  {
    std::lock_guard lock(gvar::BillLock);
    SelectedCoupons = {Json{{"Form", "线上券"}, {"CouponCode", "A"}, {"Discountmoney", 15}}};
  }
  model::TBdPaymentInfo kmk;
  kmk.PayWay = "KMK";
  kmk.PayName = "卡";
  kmk.Rate = 1;
  gfunc::OtherPayWayList.Set({kmk});
  // The selected coupon reserves 15 of the 40 due, leaving 25. An amount of 26 is below the bill
  // total but above that, so it is refused.
  pages_->Answer("OtherPay", Json{{"pay_way", "KMK"}, {"amount", 26}, {"dialog_result", "OK"}});
  model::ResultData r = PayKey("kmk", "", "Other");
  EXPECT_EQ(r.Msg, "");
  EXPECT_EQ(pages_->LastNotice(), "付款金额不能大于应收金额!");
  EXPECT_TRUE(Payment().PayList.empty());
}

TEST_F(CouponAndOtherTest, AnOtherPayWayOnAReturnNamedByRefNeedsNoDialogNorChangeLimit) {
  model::TBdPaymentInfo kmk;
  kmk.PayWay = "KMK";
  kmk.PayName = "卡";
  kmk.Rate = 1;
  gfunc::OtherPayWayList.Set({kmk});
  BillOf(300, "B");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->ReturnALL = true;
    model::TRmPayflow card;
    card.PayWay = "kmk";
    card.PayAmount = 300;
    gvar::PayPayData->ReturnSrcPayList = {card};
    gvar::PayPayData->ReturnALLPayIndex = 0;
  }
  // Given "ref", the key pays back the full 300.00 without opening the dialog, and the 100.00
  // limit on change does not apply. The source line's "kmk" is matched despite its lower case.
  model::ResultData r = PayKey("kmk", "", "Other", "ref");
  EXPECT_EQ(r.Msg, "completed");
  EXPECT_TRUE(pages_->CallsOf("OtherPay").empty());
  model::PayData p = Payment();
  ASSERT_EQ(p.PayList.size(), 1u);
  EXPECT_EQ(p.PayList[0].PayWay, "KMK");
  EXPECT_EQ(Cents(p.PayList[0].PayAmount), 30000);
}

TEST_F(CouponAndOtherTest, OtherScanTwiceLeavesTheSwitchAsItWas) {
  BillOf(10);
  Settings({{"other_scan", "1"}});
  EXPECT_EQ(PayKey("otherscan").Code, 200);
  EXPECT_EQ(PayKey("otherscan").Code, 200);
  auto sent = pages_->CallsOf("OtherScan");
  ASSERT_EQ(sent.size(), 2u);
  // The setting starts as "1", so the first press sends off and the second sends on, and the last
  // value written is "1" again.
  EXPECT_EQ(sent[0].data, false);
  EXPECT_EQ(sent[1].data, true);
  EXPECT_EQ(config_->written["pos.other_scan"], "1");
}

TEST_F(CouponAndOtherTest, AReturnShowsItsPositiveRemainderNegated) {
  BillOf(50, "B");
  model::RefreshAmtParam f;
  // The stored remainder of a return stays positive; the sign is turned only in the figures made
  // for the screen.
  WithPayment([&](InPayment p) {
    EXPECT_EQ(Cents(p.Pay.RemainAmt), 5000);
    f = ScreenFigures(p.Bill, p.Pay);
  });
  EXPECT_EQ(Cents(f.RemainAmt), -5000);
  EXPECT_EQ(Cents(f.TotalRemainAmt), -5000);
}

}  // namespace
}  // namespace zavropos::pay::testing

namespace zavropos::pay::testing {
namespace {

class StoredValueDialogTest : public PayTest {};

TEST_F(StoredValueDialogTest, AMemberChosenInTheDialogJoinsTheBillBeforeTheCardDialog) {
  gvar::IsOnline = true;
  Total();
  pages_->Answer("SavInput", Json{{"DialogResult", "OK"},
                                  {"trmvipInfo", {{"card_no", "V5"}, {"residual_amt", 0}}}});
  pages_->Answer("SAV", Json{{"DialogResult", "Cancel"}});
  model::ResultData r = PayKey("hyf");
  // Cancelling the card dialog is a quiet failure: code 400 with no message to show. The member
  // chosen before it stays on the bill.
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "");
  EXPECT_TRUE(Bill().VipSaleState);
  EXPECT_EQ(Bill().CurVipData.CardNo, "V5");
  auto sav = pages_->CallsOf("SAV");
  ASSERT_EQ(sav.size(), 1u);
  EXPECT_EQ(sav[0].data["ispay"], false);  // no balance: the card cannot pay
  EXPECT_EQ(sav[0].data["trmvipInfo"]["card_no"], "V5");
  EXPECT_TRUE(vipPay_->calls.empty());
  EXPECT_TRUE(Payment().PayList.empty());
}

TEST_F(StoredValueDialogTest, ACardDialogCutOffByAReloadOpensAgainOnTheReloadedPaymentScreen) {
  gvar::IsOnline = true;
  Total();
  pages_->Answer("SavInput", Json{{"DialogResult", "OK"},
                                  {"trmvipInfo", {{"card_no", "V5"}, {"residual_amt", 80}}}});
  int sent = 0;
  {
    std::lock_guard lock(pages_->mu);
    pages_->scripts["SAV"] = [&sent](const Json&) {
      // The first is left unanswered by the pages going away; the reloaded payment screen asks
      // for its figures before the call is given up.
      if (++sent == 1) {
        // The reloaded screen must be able to fetch its figures while the tender is still waiting
        // for the lost dialog.
        EXPECT_EQ(PayUIData().Code, 200);
        return sale::PageAnswer{400, "返回结果错误", nullptr};
      }
      return sale::PageAnswer{200, "", Json{{"DialogResult", "Cancel"}}};
    };
  }
  model::ResultData r = PayKey("hyf");
  EXPECT_EQ(r.Code, 400);
  auto sav = pages_->CallsOf("SAV");
  // The dialog is opened a second time with the same member and figures, without asking for the
  // member again. Cancelling that one ends the tender with nothing charged and no row.
  ASSERT_EQ(sav.size(), 2u);
  EXPECT_EQ(sav[1].data["trmvipInfo"]["card_no"], "V5");
  EXPECT_EQ(sav[1].data["refreshAmtParam"], sav[0].data["refreshAmtParam"]);
  EXPECT_TRUE(vipPay_->calls.empty());
  EXPECT_TRUE(Payment().PayList.empty());
}

}  // namespace
}  // namespace zavropos::pay::testing
