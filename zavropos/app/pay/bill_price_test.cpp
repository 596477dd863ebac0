// Deleting a payment line and the whole bill's price change and discount.
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/pay/pay_test_support.h"
#include "zavropos/app/sale/lookup.h"

namespace zavropos::pay::testing {
namespace {

using gfunc::Cents;

// Drives the payment screen's delete key and its two whole-bill keys, prc_pay and dct_pay, against
// a bill built directly in the shared gvar state. Both fixtures extend PayTest: a test sets up
// lines or payment rows under BillLock, scripts the answers of the coupon role or the dialogs,
// then presses a key through PayKey or calls PayMain directly. The outcome is read from the
// returned code and message, from the shared bill, and from the calls that the role objects
// recorded.
class DeleteTest : public PayTest {
 protected:
  // Takes BillLock itself, so callers add rows after BillOf and outside their own lock. The flow
  // number set here is the one every coupon give-back is later expected to carry.
  void AddRow(std::string way, float amount, std::string card = "", std::string memo = "") {
    std::lock_guard lock(gvar::BillLock);
    model::TRmPayflow r;
    r.PayWay = std::move(way);
    r.PayAmount = r.ConvertAmt = amount;
    r.PayCard = std::move(card);
    r.Memo = std::move(memo);
    r.FlowNo = "F&1";
    r.CardNo = "C1";
    r.OperOrderno = "OP";
    r.SellWay = "A";
    gvar::PayPayData->PayList.push_back(r);
  }
};

TEST_F(DeleteTest, LastLines) {
  const model::ResultData given{200, "", nullptr};
  struct Row {
    const char* name;
    std::string way, card, memo;
    model::ResultData back;  // the coupon role's give-back answer
    std::string msg;
    bool removed;
  } rows[] = {
      {"cash goes", "RMB", "", "", given, "", true},
      {"a channel row stays", "QPAY", "", "", given, "线上支付记录不能删除,请先退款!", false},
      {"a bank row stays", "CRD", "", "", given, "线上支付记录不能删除,请先退款!", false},
      {"a coupon without number", "SHP", "", "", given, "优惠券取消失败:券号为空！", false},
      {"an online coupon goes back", "SHP", "123", "线上优惠券|123", given, "", true},
      {"an online coupon not known yet stays",
       "SHP",
       "124",
       "线上优惠券|124",
       {400, "券号C1 退回结果未知,请稍后重试!", nullptr},
       "退优惠券失败:券号C1 退回结果未知,请稍后重试!",
       false},
      {"an online coupon of no number", "SHP", "12x", "线上优惠券|12x", given,
       "退优惠券失败:券号[12x]错误", false},
      {"a certificate released", "SHP", "G&1", "", given, "", true},
      {"a certificate whose release is not known yet goes",
       "SHP",
       "G2",
       "",
       {200, "券号[G2]退回结果未知,稍后自动重发", nullptr},
       "券号[G2]退回结果未知,稍后自动重发",
       true},
      {"a certificate the back office did not release stays",
       "SHP",
       "G1",
       "",
       {400, "退优惠券失败:已使用", nullptr},
       "退优惠券失败:已使用",
       false},
      {"stored value cancelled", "SAV", "", "", given, "", true},
  };
  // Each row needs BillOf to start a payment with no rows, as the sizes expected are 1 or 2. The
  // coupon and member objects are not reset between rows, so their recorded calls add up over the
  // whole table.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BillOf(50);
    AddRow("RMB", 10);
    AddRow(r.way, 20, r.card, r.memo);
    coupons_->refundAnswer = r.back;
    model::ResultData got = PayKey("del");
    EXPECT_EQ(got.Msg, r.msg);
    EXPECT_EQ(Payment().PayList.size(), r.removed ? 1u : 2u);
    // The cash row of 10 lies beneath the row under test. When only the last row goes, the paid
    // amount falls from 30 to 10, which is 1000 cents.
    if (r.removed) {
      EXPECT_EQ(Cents(Payment().PaedAmt), 1000);
    }
  }
  // Each give-back under the bill's own flow number: the mall's by write-off id, the back
  // office's by certificate number.
  ASSERT_EQ(coupons_->refunds.size(), 5u);
  // The refunds follow table order: 123, 124, G&1, G2, G1. The coupon without a number and the one
  // numbered 12x are refused before the role is called, so they leave no entry, while a give-back
  // that fails still does.
  EXPECT_EQ(coupons_->refunds[0].id, 123);
  EXPECT_EQ(coupons_->refunds[0].kind, 1);
  EXPECT_EQ(coupons_->refunds[1].id, 124);
  EXPECT_EQ(coupons_->refunds[2].cert, "G&1");
  EXPECT_EQ(coupons_->refunds[2].kind, 2);
  for (const auto& f : coupons_->refunds) EXPECT_EQ(f.flowNo, "F&1");
  ASSERT_EQ(vipPay_->calls.size(), 1u);
  EXPECT_EQ(vipPay_->calls[0][4], "取消");
}

TEST_F(DeleteTest, RefusedWhileATenderRunsAndNotCounted) {
  BillOf(50);
  AddRow("RMB", 10);
  {
    // The inner scope lets go of BillLock before delPay is called on this same thread.
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->IsBusy = true;
  }
  EXPECT_EQ(PayMain->delPay().msg, "正在支付中,不能删除!");
  std::lock_guard lock(shared_->mu);
  EXPECT_TRUE(shared_->watched.empty());
}

class PriceTest : public PayTest {
 protected:
  // Three lines priced 3.33 each (the amount at total 9.99), all open to a price change.
  void Bill999(std::string allow = "1") {
    BillOf(9.99f);
    std::lock_guard lock(gvar::BillLock);
    auto& b = *gvar::PaySaleData;
    // SalePrice equals SourcePrice on each line, so none counts as already discounted; the Checks
    // test lowers one price to 3 to break that.
    for (int i = 1; i <= 3; ++i) {
      model::SaleFlow l;
      l.FlowId = static_cast<float>(i);
      l.ItemNo = "I" + std::to_string(i);
      l.SaleQnty = 1;
      l.SalePrice = l.SourcePrice = 3.33f;
      l.SaleMoney = l.SourceMoney = 3.33f;
      l.SellWay = "A";
      l.AllowChgPrice = allow;
      l.AllowDiscount = "1";
      b.SaleList.push_back(l);
    }
    // The backup is copied after the loop so that it holds all three lines.
    b.BackupSaleList = b.SaleList;
  }
  // Runs only the check of an OK answer and changes no line; PayKey is what applies a price or a
  // discount.
  model::ResultData Check(std::string key, float value) {
    model::SavePrcOrDctReq req;
    req.FuncId = std::move(key);
    req.Value = value;
    req.DialogResult = "OK";
    return PayMain->checkParams(req);
  }
  // The logged-in cashier's discount limit and largest whole-bill reduction.
  void Operator(float rate, float maxAll) {
    auto db = sale::ItemDbHandle();
    // A failed ASSERT in a helper returns from the helper only, so the calling test would still
    // run on with the operator not stored.
    ASSERT_TRUE(db.ok());
    model::TSysOperator op;
    op.OperId = "1001";
    op.DiscountRate = rate;
    op.CashierDctAll = maxAll;
    ASSERT_TRUE((*db)->Upsert(op).ok());
  }
  void AnswerDialog(const std::string& key, float value) {
    pages_->Answer(key, Json{{"func_id", key}, {"value", value}, {"dialog_result", "OK"}});
  }
};

TEST_F(PriceTest, Checks) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::string key;
    float value;
    std::string msg;
  } rows[] = {
      {"discount 100", [] {}, "dct_pay", 100, "折扣值输入错误!值应在1-99之间!"},
      {"discount 0", [] {}, "dct_pay", 0, "折扣值输入错误!值应在1-99之间!"},
      {"discount 99", [] {}, "dct_pay", 99, ""},
      {"a paid line forbids",
       [] {
         std::lock_guard lock(gvar::BillLock);
         gvar::PayPayData->PayList.push_back({});
       },
       "prc_pay", 5, "已有部分付款,不能再议价!"},
      {"a free coupon line does not",
       [] {
         std::lock_guard lock(gvar::BillLock);
         model::TRmPayflow r;
         r.Memo = "领用券";
         gvar::PayPayData->PayList.push_back(r);
       },
       "dct_pay", 90, ""},
      {"a discounted line",
       [] {
         std::lock_guard lock(gvar::BillLock);
         gvar::PaySaleData->SaleList[0].SalePrice = 3;
       },
       "prc_pay", 5, "此单含优惠、折扣商品不允许整单议价!"},
      {"no line open to a price change",
       [] {
         std::lock_guard lock(gvar::BillLock);
         for (auto& l : gvar::PaySaleData->SaleList) l.AllowChgPrice = "0";
       },
       "prc_pay", 5, "此单商品均不允许议价!"},
      {"an unknown key", [] {}, "xyz", 5, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The bill is rebuilt before setup runs, so a payment row or a changed line from one case
    // cannot decide the next.
    Bill999();
    r.setup();
    model::ResultData got = Check(r.key, r.value);
    EXPECT_EQ(got.Msg, r.msg);
    // An unknown key gives 400 with an empty message, so an empty message alone does not mean the
    // check passed.
    EXPECT_EQ(got.Code, r.msg.empty() && r.key != "xyz" ? 200 : 400);
  }
}

TEST_F(PriceTest, ALowDiscountRateAsksForAnotherOperator) {
  Bill999();
  // A rate of 0.9 stands against a requested 85, that is 0.85, so the discount goes deeper than
  // this cashier may give. The reduction limit of 100 is far above the 1.50 or so taken off, which
  // leaves the rate as the only cause.
  Operator(0.9f, 100);
  pages_->boxAnswers = {"No"};
  model::ResultData got = Check("dct_pay", 85);
  EXPECT_EQ(got.Msg, "取消折扣!");
  EXPECT_EQ(pages_->LastBox(), "收银员的折扣度不足,是否选择其他的收银员?");
}

TEST_F(PriceTest, AReductionAboveTheLimitAsksForAnotherOperator) {
  Bill999();
  // Going from 9.99 to 9 takes off 0.99, which is above the limit of 0.5.
  Operator(0, 0.5f);
  pages_->boxAnswers = {"No"};
  model::ResultData got = Check("prc_pay", 9);
  EXPECT_EQ(got.Msg, "取消整单议价!");
  EXPECT_EQ(pages_->LastBox(), "整单议价金额不能高于整单最高折让金额0.5,是否选择其他的收银员?");
}

TEST_F(PriceTest, APriceChangePutsTheCentOnTheFirstChangedLine) {
  Bill999();
  AnswerDialog("prc_pay", 10);
  ASSERT_EQ(Check("prc_pay", 10).Code, 200);
  ASSERT_EQ(PayKey("prc_pay").Code, 200);
  std::lock_guard lock(gvar::BillLock);
  // Summed in whole cents, so float rounding cannot hide or invent the odd cent.
  int64_t sum = 0;
  for (const auto& l : gvar::PaySaleData->SaleList) {
    EXPECT_EQ(l.SpecFlag, "pc");
    sum += Cents(l.SaleMoney);
  }
  EXPECT_EQ(sum, 1000);
  // Spreading 10 over three equal lines gives 3.33 each, or 9.99 in total. The missing cent goes
  // to the first line: 334 + 333 + 333 = 1000.
  EXPECT_EQ(Cents(gvar::PaySaleData->SaleList[0].SaleMoney), 334);
  EXPECT_EQ(Cents(gvar::PaySaleData->SaleList[1].SaleMoney), 333);
  // Applying the change uses up the prepared check, so it cannot serve a second key press.
  EXPECT_FALSE(Prepared);
}

TEST_F(PriceTest, OkWithAnotherValueOrAfterACancelChecksAgain) {
  Bill999();
  ASSERT_EQ(Check("dct_pay", 90).Code, 200);
  AnswerDialog("dct_pay", 100);  // not what was checked: checked again, and refused
  model::ResultData r = PayKey("dct_pay");
  EXPECT_EQ(r.Msg, "折扣值输入错误!值应在1-99之间!");
  // The refused 100 leaves the bill as it was, with 9.99 still to pay; the earlier approval of 90
  // is not applied in its place.
  EXPECT_EQ(Cents(Payment().TotalRemainAmt), 999);
  ASSERT_EQ(Check("dct_pay", 50).Code, 200);
  // Cancelling is not an error and returns 200, but it must also drop the prepared 50.
  pages_->Answer("dct_pay", Json{{"func_id", ""}, {"value", 0}, {"dialog_result", "Cancel"}});
  EXPECT_EQ(PayKey("dct_pay").Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_FALSE(Prepared);
  }
  AnswerDialog("dct_pay", 50);
  std::lock_guard lock(shared_->mu);
  shared_->grantsAsked.clear();
}

TEST_F(PriceTest, ADiscountOfNinetyOnTheBill) {
  Bill999();
  // No Check call comes first here: the key press has to do the checking itself.
  AnswerDialog("dct_pay", 90);
  ASSERT_EQ(PayKey("dct_pay").Code, 200);
  std::lock_guard lock(gvar::BillLock);
  for (const auto& l : gvar::PaySaleData->SaleList) {
    EXPECT_EQ(l.SpecFlag, "pd");
    // 3.33 at 90 percent is 2.997, which rounds to 3.00.
    EXPECT_EQ(Cents(l.SalePrice), 300);
  }
}

TEST_F(PriceTest, PriceDiscountZeroIsInert) {
  Settings({{"pricediscount", "0"}});
  Bill999();
  // The discount rate is 0 and the reduction limit is 100, so the 0.99 taken off is within the
  // limit and the change must go through without a refusal.
  Operator(0, 100);
  AnswerDialog("prc_pay", 9);
  ASSERT_EQ(PayKey("prc_pay").Code, 200);
  std::lock_guard lock(gvar::BillLock);
  int64_t sum = 0;
  for (const auto& l : gvar::PaySaleData->SaleList) sum += Cents(l.SaleMoney);
  // Each line comes to 3.33 × 9 / 9.99 = 3.00, so the three add up to 900 cents with no cent left
  // over.
  EXPECT_EQ(sum, 900);
}

}  // namespace
}  // namespace zavropos::pay::testing
