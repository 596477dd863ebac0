// The payment core's tests: the sale core's fixture with the real payment core bound in place of
// its fake, spies at the seams of the completion and the online channels, scripted member roles,
// and a bill handed over by the total key.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/standins.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::pay::testing {

// The completion seam: records every end and answers as the program's stand-in does.
class SpyCompletion : public ICompletion {
 public:
  // Answers a tender of State 2 that covers the bill with the failure text "completed", a marker
  // for tests and not an error: a Chg of 12.40 gives it, while -37.60 passes the end's own Ok and
  // Msg through. The figures are recalculated first, so a test sees them with the new row counted.
  Outcome Complete(const TenderEnd& end) override {
    {
      // The lock ends with this block, so it isn't held while the payment core recalculates.
      std::lock_guard lock(mu);
      ends.push_back(end);
    }
    PayCommon->CalcPayAmt();
    if (end.State == 2 && gfunc::CompareMoney(end.Chg, 0) >= 0) return Outcome::Fail("completed");
    return Outcome{end.Ok, end.Msg};
  }
  std::mutex mu;
  std::vector<TenderEnd> ends;
};

// Records each online tender instead of sending it. The answer names the pay way in its message
// ("channel CRD"), so a test can tell from the key's result which channel was reached. Bank input
// is refused each time.
class SpyChannels : public IChannels {
 public:
  ChannelTender Pay(const std::string& payWay, const CallFuncParam& call, float amount) override {
    std::lock_guard lock(mu);
    paid.push_back({payWay, call.Input, amount});
    ChannelTender t;
    t.Msg = "channel " + payWay;
    return t;
  }
  Outcome BankInput(CallFuncParam&) override { return Outcome::Fail("no bank"); }
  model::ResultData CancelMobilePay(const std::string&) override { return {0, "", nullptr}; }
  struct Paid {
    std::string way, input;
    float amount;
  };
  std::mutex mu;
  std::vector<Paid> paid;
};

// The member roles, scripted: each answer is set by the test; every call is recorded.
class FakeVipPay : public vip::IVipPay {
 public:
  // Keeps the arguments as strings in parameter order. std::to_string writes six decimals, so an
  // amount of 12.5 is recorded as "12.500000" and has to be expected in that form. The second
  // value returned is "N2" whatever `answer` holds.
  std::pair<vip::VipAnswer, std::string> PaySavCancel(const std::string& card, double amount,
                                                      const std::string& order,
                                                      const std::string& kind,
                                                      const std::string& memo) override {
    std::lock_guard lock(mu);
    calls.push_back({card, std::to_string(amount), order, kind, memo});
    return {answer, "N2"};
  }
  std::mutex mu;
  vip::VipAnswer answer{200, ""};
  std::vector<std::vector<std::string>> calls;
};

// Scripts the coupon calls without a lock, unlike the other fakes, so a test should read the
// records only once the call that fills them has returned. The member's coupon list is always
// empty with code 200; only the online list can be set.
class FakeCoupons : public vip::ICoupon {
 public:
  std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(const std::string&,
                                                                   const std::string&) override {
    return {online, onlineList};
  }
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string&,
                                                                   bool) override {
    return {{200, "", nullptr}, {}};
  }
  model::ResultData HxCoupon(const Json& c) override {
    single.push_back(c);
    return singleAnswer;
  }
  // Adds one entry per call holding the whole list, so batch.size() counts calls and not coupons.
  // batchResults starts empty: a test that needs an answer per coupon must fill it.
  std::pair<model::ResultData, std::vector<vip::RetResult2>> HxDYCoupon(
      const std::vector<Json>& c) override {
    batch.push_back(c);
    return {batchAnswer, batchResults};
  }
  model::ResultData RefundALLCoupon(const vip::RefundCoupon& r, int kind, const std::string& flowNo,
                                    const std::string& cert) override {
    // Only the first coupon id of a refund is recorded, or 0 when the list is empty; further ids
    // leave no trace here.
    refunds.push_back({r.Refcoupon.empty() ? 0 : r.Refcoupon[0], kind, cert, flowNo});
    return refundAnswer;
  }
  model::ResultData online{200, "", nullptr};
  std::vector<Json> onlineList;
  model::ResultData singleAnswer{200, "", "W1"};
  model::ResultData batchAnswer{200, "", nullptr};
  std::vector<vip::RetResult2> batchResults;
  model::ResultData refundAnswer{200, "", nullptr};
  std::vector<Json> single;
  std::vector<std::vector<Json>> batch;
  struct Refund {
    int64_t id;
    int kind;
    std::string cert, flowNo;
  };
  std::vector<Refund> refunds;
};

class PayTest : public sale::testing::SaleTest {
 protected:
  // The base fixture is set up first, because the steps after it replace what it bound, such as
  // its fake payment core.
  void SetUp() override {
    SaleTest::SetUp();
    auto c = std::make_unique<SpyCompletion>();
    // The raw pointer is taken before the move, which leaves `c` empty. The slot then owns the
    // spy, so the pointer is good only until the slot is set again.
    completion_ = c.get();
    Completion.Set(std::move(c));
    auto ch = std::make_unique<SpyChannels>();
    channels_ = ch.get();
    Channels.Set(std::move(ch));
    auto vp = std::make_unique<FakeVipPay>();
    vipPay_ = vp.get();
    vip::iVipPay.Set(std::move(vp));
    auto cp = std::make_unique<FakeCoupons>();
    coupons_ = cp.get();
    vip::iCoupon.Set(std::move(cp));
    vip::iVipBase.Set(std::make_unique<vip::NoVipBase>());
    NewPay();
    sale::PaymentCore.Set(NewPaymentCore());
    BindUnbuiltPayNeighbours();
    // The payment's state lives in inline variables that outlast a test, so this and the two
    // blocks below reset it; a KeyCallRunning left true would look like a key call still in
    // progress.
    SetStartState(2);
    {
      std::lock_guard lock(KeyCallLock);
      KeyCallRunning = false;
    }
    {
      // The coupons and the prepared change are guarded by BillLock. The block closes before
      // InitPay is called, so the lock isn't held across it.
      std::lock_guard lock(gvar::BillLock);
      SelectedCoupons.clear();
      CouponWriteOffResults.clear();
      OnlineCouponBatchDone = false;
      Prepared.reset();
    }
    model::TBdPaymentInfo rmb, sav, shp;
    rmb.PayWay = "RMB";
    rmb.PayName = "人民币";
    rmb.Rate = 1;
    sav.PayWay = "SAV";
    sav.PayName = "储值卡";
    sav.Rate = 1;
    shp.PayWay = "SHP";
    shp.PayName = "优惠券";
    shp.Rate = 1;
    gfunc::PayWayList.Set({rmb, sav, shp});
    model::TBdPaymentInfo usd;
    usd.PayWay = "USD";
    usd.PayName = "美元";
    // The one pay way with a rate other than 1, kept in the separate list: 10 in this currency
    // counts as 70.
    usd.Rate = 7;
    gfunc::OtherPayWayList.Set({usd});
    // The sale core's callbacks as InitSale hands them over.
    sale::PayCallbacks cb;
    // The lambdas capture nothing and look up iSaleGood when called, so they reach whatever is
    // bound at that moment.
    cb.EXitPay = [](const std::string& mode) { return sale::iSaleGood->exitPay(mode); };
    cb.CancelOrder = [] { return sale::iSaleGood->cancelOrder(); };
    cb.PayFinished = [](int n) { return sale::iSaleGood->payFinished(n); };
    cb.RefreshSaleAmt = [] { return sale::iSaleGood->refreshSaleAmt(); };
    cb.ExecPromotion = [](const model::SaleFlow& line, std::shared_ptr<model::SaleData> bill) {
      return sale::iSaleGood->execPromotion(line, std::move(bill));
    };
    cb.ExecPromotionTOT = [] { return sale::iSaleGood->execPromotionTOT(); };
    cb.AutoComb = [] { return sale::iSaleGood->AutoComb(); };
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a payment
    // core that didn't start.
    ASSERT_TRUE(PayMain->InitPay(std::move(cb)).ok);
  }

  // Two lines (2.50 and 8.03) and the total key: the bill is in payment, its screen shown.
  void Total() {
    // These assertions leave only Total() on failure, and the calling test goes on; a test that
    // depends on the total should check HasFatalFailure() afterwards.
    ASSERT_EQ(Scan("6901234567892").Code, 200);
    ASSERT_EQ(Scan("6900000000001").Code, 200);
    ASSERT_EQ(Key("tot").Code, 200);
  }

  // A bill in payment of `total` without going through the sale screen.
  void BillOf(float total, std::string way = "A") {
    // Held to the end of the function, so the bill, the payment and its figures appear together to
    // code that takes the same lock.
    std::lock_guard lock(gvar::BillLock);
    auto b = sale::NewBill();
    b->CurSaleWay = std::move(way);
    b->TotalAmt = total;
    b->PosState = "PAY";
    auto p = sale::NewPayState();
    p->FlowNo = "000101260101";
    // Both names point to one bill, and likewise for the payment below, so a change made through
    // either is seen through the other.
    gvar::CurSaleData = gvar::PaySaleData = b;
    gvar::CurPayData = gvar::PayPayData = p;
    // The figures must be worked out here because no total key ran; they follow the till's current
    // settings, so a rounding step in force also cuts `total`.
    CalcPayAmounts(*b, *p, CurrentFigureRules());
  }

  // Goes through the key dispatcher, so a test covers the call guard and the dispatch as well as
  // the key's own function.
  model::ResultData PayKey(const std::string& funcId, const std::string& input = "",
                           const std::string& code = "", const std::string& tdata = "") {
    CallFuncParam c;
    c.FuncId = funcId;
    c.Input = input;
    c.Code = code;
    c.TData = tdata;
    return CallKeyFunc(c);
  }

  // Returns a copy made under the lock, so later changes don't show in it and a test calls this
  // again after each key. With no open payment it gives a default PayData instead of failing.
  model::PayData Payment() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PayPayData ? *gvar::PayPayData : model::PayData{};
  }

  // Set in SetUp and not owned: the objects belong to the slots they were bound to.
  SpyCompletion* completion_ = nullptr;
  SpyChannels* channels_ = nullptr;
  FakeVipPay* vipPay_ = nullptr;
  FakeCoupons* coupons_ = nullptr;
};

}  // namespace zavropos::pay::testing
