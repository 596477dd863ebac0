// The total key: its refusals, the whole-bill steps, the first payment step of a scanned code,
// the hand-over to a fake payment core, and the bill after payment is left or finished.
#include <gmock/gmock.h>

#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

class TotalTest : public SaleTest {
 protected:
  // A bill of 2 x water (2.50) and 1 x bread (8.03).
  void TwoLines() {
    // The two water scans stay separate lines, so the bill has three lines and comes to 2.50 +
    // 2.50 + 8.03 = 13.03.
    ASSERT_EQ(Scan("6901234567892").Code, 200);
    ASSERT_EQ(Scan("6901234567892").Code, 200);
    ASSERT_EQ(Scan("EXTRA001").Code, 200);
  }
  // Lets a test call tot directly with a chosen FuncId and Input and see its Outcome, without the
  // key handling in between.
  CallFuncParam TotCall(std::string funcId = "tot", std::string input = "") {
    CallFuncParam c;
    c.FuncId = std::move(funcId);
    c.Input = std::move(input);
    return c;
  }
};

// Every row must fail without starting a payment. The rows differ in whether the refusal also
// restarts the bill: a bill already in payment has to keep its lines.
TEST_F(TotalTest, Refusals) {
  struct Row {
    const char* name;
    std::function<void(model::SaleData&)> setup;
    std::string msg;
    bool emptiedAfter;
  } rows[] = {
      {"empty sale bill", [](model::SaleData&) {}, "", true},
      {"empty return bill", [](model::SaleData& b) { b.CurSaleWay = "B"; },
       "交易取消!重新开始交易!", true},
      {"empty exchange", [](model::SaleData& b) { b.IsReturnBySheet = true; },
       "交易取消!重新开始交易!", true},
      {"exchange of return lines only",
       [](model::SaleData& b) {
         b.IsReturnBySheet = true;
         b.SaleList.resize(1);
         b.SaleList[0].SellWay = "B";
       },
       "当前为换货操作,请选择需要换货的商品!", true},
      {"already in payment",
       [](model::SaleData& b) {
         b.SaleList.resize(1);
         b.PosState = "PAY";
       },
       "当前已是结算状态,结算键无效!", false},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(gvar::BillLock);
      // A new bill for each row, so that lines or a "PAY" state left by one cannot decide the
      // next.
      gvar::CurSaleData = NewBill();
      row.setup(*gvar::CurSaleData);
    }
    const int flow = shared_->flowNo;
    Outcome o = iSaleGood->tot(TotCall());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.msg, row.msg);
    EXPECT_EQ(Bill().SaleList.empty(), row.emptiedAfter);
    EXPECT_EQ(shared_->flowNo, flow);  // a restart here keeps the flow number
    EXPECT_EQ(payment_->started, 0);
  }
  // A payment still running.
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    gvar::CurSaleData->SaleList.resize(1);
    // A fresh payment state is not finished, which is all the refusal looks at; the bill itself is
    // in order.
    gvar::PayPayData = NewPayState();
  }
  EXPECT_EQ(iSaleGood->tot(TotCall()).msg, "上一单正在扣款,本单不能进行结算!");
  // The right to total.
  shared_->refused = {22};
  // The unfinished payment from the step above is still set, so this also shows that the right is
  // checked before anything else.
  EXPECT_EQ(iSaleGood->tot(TotCall()).msg, "您没有[权限22]操作权限!");
}

// A sale without lines fails with an empty text, but its member survives the restart, and the page
// is not told to clear the member either.
TEST_F(TotalTest, EmptyBillKeepsItsMember) {
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->VipSaleState = true;
    gvar::CurSaleData->CurVipData.CardId = "V9";
  }
  ResultData r = Key("tot");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "");
  EXPECT_TRUE(Bill().VipSaleState);
  EXPECT_EQ(Bill().CurVipData.CardId, "V9");
  EXPECT_TRUE(pages_->CallsOf("EmptyVip").empty());
}

TEST_F(TotalTest, HandOverToPaymentAndLeaveIt) {
  TwoLines();
  // Only the first of the two water lines is lowered, so a total that ignored the promotion or
  // applied it twice would show.
  promos_->billRule = [](std::vector<model::SaleFlow>& lines) {
    lines[0].SalePrice = 2.0f;  // a whole-bill promotion lowers the water
  };
  ResultData r = Key("tot");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(payment_->started, 1);
  EXPECT_EQ(payment_->preparing, 1);
  const model::SaleData& paid = payment_->handedOver;
  ASSERT_EQ(paid.SaleList.size(), 3u);
  EXPECT_FLOAT_EQ(paid.SaleList[0].SaleMoney, 2.0f);  // recomputed after the promotion
  EXPECT_FLOAT_EQ(paid.SaleList[0].PrefAmt, 0.5f);
  // 2.00 + 2.50 + 8.03, against 13.03 before the promotion.
  EXPECT_FLOAT_EQ(paid.TotalAmt, 12.53f);
  EXPECT_FLOAT_EQ(paid.TotalQty, 3);
  EXPECT_EQ(Bill().PosState, "PAY");
  {
    std::lock_guard lock(gvar::BillLock);
    // Compares pointers: payment holds the very bill on the till, not a copy.
    EXPECT_EQ(gvar::PaySaleData, gvar::CurSaleData);
    EXPECT_EQ(gvar::PayPayData, gvar::CurPayData);
    EXPECT_EQ(gvar::CurPayData->PayModel, 0);
  }
  EXPECT_EQ(pages_->CallsOf("GuidePay").size(), 1u);
  // A second press during payment is refused by the bill's state and leaves the payment as it is.
  EXPECT_EQ(Key("tot").Msg, "当前已是结算状态,结算键无效!");

  // Leaving payment with nothing paid gives the lines back as they were before the total.
  Outcome left =
      payment_->callbacks.EXitPay ? payment_->callbacks.EXitPay("1") : iSaleGood->exitPay("1");
  ASSERT_TRUE(left.ok) << left.msg;
  auto bill = Bill();
  EXPECT_EQ(bill.PosState, "PLU");
  EXPECT_FLOAT_EQ(bill.SaleList[0].SalePrice, 2.5f);
  EXPECT_TRUE(bill.BackupSaleList.empty());
  // The sums follow the restored lines: without the recalculation on leaving, the total would
  // still read 12.53.
  EXPECT_FLOAT_EQ(bill.TotalAmt, 13.03f);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_FALSE(gvar::PaySaleData);
    EXPECT_FALSE(gvar::PayPayData);
  }
  EXPECT_EQ(display_->ended, 1);
}

// Mode "0" gives up the whole bill, in contrast to mode "1" above, which keeps the lines. Since
// nothing was sold, the number is free for the next bill.
TEST_F(TotalTest, CancelledInPaymentEmptiesTheBillKeepingTheFlowNumber) {
  TwoLines();
  ASSERT_EQ(Key("tot").Code, 200);
  const int flow = shared_->flowNo;
  ASSERT_TRUE(iSaleGood->exitPay("0").ok);
  EXPECT_TRUE(Bill().SaleList.empty());
  EXPECT_EQ(shared_->flowNo, flow);
}

TEST_F(TotalTest, PaidBillStartsTheNextWithTheNextFlowNumber) {
  TwoLines();
  ASSERT_EQ(Key("tot").Code, 200);
  const int flow = shared_->flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    // Set by hand in place of the payment core, which is a fake here.
    gvar::PayPayData->PayFinished = true;
  }
  // The argument 0 asks for the next flow number; any other value would leave it as it was.
  ASSERT_TRUE(iSaleGood->payFinished(0).ok);
  auto bill = Bill();
  EXPECT_TRUE(bill.SaleList.empty());
  EXPECT_EQ(bill.PosState, "PLU");
  EXPECT_EQ(bill.SaleMan, "9999");
  EXPECT_EQ(shared_->flowNo, flow + 1);
  EXPECT_EQ(payment_->handedOver.SaleList.size(), 3u);
}

TEST_F(TotalTest, ScannedPaymentCodeTotalsAndPays) {
  TwoLines();
  // 18 digits beginning with 13, which fits the WXF class.
  const std::string payCode = "134567890123456789";
  payment_->payCodes = {payCode};
  ResultData r = Scan(payCode);
  ASSERT_EQ(r.Code, 200) << r.Msg;
  {
    std::lock_guard lock(gvar::BillLock);
    ASSERT_EQ(gvar::CurPayData->FirstExecFunc.size(), 1u);
    EXPECT_EQ(gvar::CurPayData->FirstExecFunc[0].FuncId, "WXF");
    EXPECT_EQ(gvar::CurPayData->FirstExecFunc[0].Param, payCode);
    // Scanning a payment code works as scan-to-pay: PayModel 1 here, where the total key in the
    // hand-over test leaves 0.
    EXPECT_EQ(gvar::CurPayData->PayModel, 1);
    EXPECT_EQ(gvar::CurSaleData->PayDataFlag, 1);
  }
  // The payment start pays the code once, after the figures: the total itself sends no key.
  WaitBackgroundForTest();
  EXPECT_EQ(payment_->started, 1);
  // Were the total to send the key as well, the same code would be charged twice.
  EXPECT_TRUE(payment_->payCalls.empty());
}

// One code for each class, and a last one of 16 digits that is long enough to be tried but begins
// with 91 and fits none. Such a code does not fail the total; payment simply starts without a
// first step.
TEST_F(TotalTest, FirstPaymentStepOfEachCodeClass) {
  struct Row {
    std::string code, step;
  } rows[] = {{"134567890123456789", "WXF"},
              {"284567890123456789", "ZFB"},
              {"6212345678901234567", "QUP"},
              {"0112345678901234567", "CRD"},
              {"9123456789012345", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = NewBill();
      // FirstExecFunc is appended to, so a state kept from the row before would hold two steps.
      // The unfinished PayPayData has to go as well, or the next total would be refused.
      gvar::CurPayData = NewPayState();
      gvar::PayPayData.reset();
      gvar::PaySaleData.reset();
    }
    ASSERT_EQ(Scan("6901234567892").Code, 200);
    // The key here is "tot", so the step is recorded for a plain total too and not only for
    // scan-to-pay.
    ASSERT_TRUE(iSaleGood->tot(TotCall("tot", row.code)).ok);
    // Ends this row's tasks before the next row replaces the shared pointers. It stands before the
    // lock, because a task waiting for that lock could never finish.
    WaitBackgroundForTest();
    std::lock_guard lock(gvar::BillLock);
    if (row.step.empty()) {
      EXPECT_TRUE(gvar::CurPayData->FirstExecFunc.empty());
    } else {
      ASSERT_EQ(gvar::CurPayData->FirstExecFunc.size(), 1u);
      EXPECT_EQ(gvar::CurPayData->FirstExecFunc[0].FuncId, row.step);
    }
  }
}

// Bill a is still being paid by scan-to-pay while b is already being entered. A restart at this
// point must drop neither b nor the payment state, so both pointers have to come out unchanged.
TEST_F(TotalTest, RestartDuringScanToPayKeepsTheNextBill) {
  BillPtr a, b = NewBill();
  {
    std::lock_guard lock(gvar::BillLock);
    a = gvar::CurSaleData;
    gvar::CurPayData->PayModel = 1;
    gvar::PaySaleData = a;
    gvar::PayPayData = gvar::CurPayData;
    // One line on b, so that the restart has something to lose.
    b->SaleList.resize(1);
    gvar::CurSaleData = b;
  }
  auto pay = gvar::CurPayData;
  ASSERT_TRUE(iSaleCommon->restartSale(false).ok);
  std::lock_guard lock(gvar::BillLock);
  EXPECT_EQ(gvar::CurSaleData, b);
  EXPECT_EQ(gvar::CurPayData, pay);
}

// The flag is the only difference between the two calls: false reuses the number, true moves it on
// by one.
TEST_F(TotalTest, RestartAdvancesTheFlowNumberOnlyWhenAsked) {
  const int flow = shared_->flowNo;
  ASSERT_TRUE(iSaleCommon->restartSale(false).ok);
  EXPECT_EQ(shared_->flowNo, flow);
  ASSERT_TRUE(iSaleCommon->restartSale(true).ok);
  EXPECT_EQ(shared_->flowNo, flow + 1);
}

}  // namespace
}  // namespace zavropos::sale::testing
