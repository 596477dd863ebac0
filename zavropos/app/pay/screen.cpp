// The figures of the bill in payment and the payment screen: opening, refreshing and closing it,
// the other-scan switch, and the helpers the payment's parts share.
#include <condition_variable>
#include <mutex>

#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/sale/member_coupons.h"

namespace zavropos::pay {

// `body` runs with BillLock held, so page and service calls do not belong in it, and the
// references it gets must not outlive it. False means that the bill or its payment was missing and
// `body` did not run.
bool WithPayment(const std::function<void(InPayment)>& body) {
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PaySaleData || !gvar::PayPayData) return false;
  body(InPayment{*gvar::PaySaleData, *gvar::PayPayData});
  return true;
}

bool PaymentBusy() {
  std::lock_guard lock(gvar::BillLock);
  return gvar::PayPayData && gvar::PayPayData->IsBusy;
}

// Filled by position: the two values must follow the member order of FigureRules.
FigureRules CurrentFigureRules() {
  auto s = gfunc::CurSaleParams.Load();
  return FigureRules{s->pos_dct_max, s->pos_promotion_goods};
}

// A parameter that is not set reads as "", so a test against "1" treats it as switched off.
std::string PosParam(const std::string& id) { return gfunc::FindPosParam(id).value_or(""); }
std::string SysParam(const std::string& id) { return gfunc::FindSysParam(id).value_or(""); }

std::string OperId() { return gvar::CurOperId.Get(); }
int64_t OperPkId() {
  auto op = gvar::CurOperator.Get();
  return op ? op->PkId : 0;
}

// Reads the records directly, so the caller holds BillLock. For sale way "B" the three amounts
// change sign: -50.00 in the payment shows as 50.00. Discount and change keep the sign they have.
model::RefreshAmtParam ScreenFigures(const model::SaleData& bill, const model::PayData& pay) {
  model::RefreshAmtParam f;
  const float sign = bill.CurSaleWay == "B" ? -1.0f : 1.0f;
  f.TotalRemainAmt = sign * pay.TotalRemainAmt;
  f.RemainAmt = sign * pay.RemainAmt;
  f.PaedAmt = sign * pay.PaedAmt;
  f.DctAmt = pay.DctAmt;
  f.ChgAmt = pay.ChgAmt;
  f.Qty = PiecesOf(bill);
  f.Status = pay.PayDataFlag;
  if (bill.VipSaleState && !bill.CurVipData.CardNo.empty()) f.Trmvipinfo = bill.CurVipData;
  return f;
}

// The page's answer is dropped; a caller that must know whether the call worked uses CallUIFunc
// itself.
void CallPayFunc(const std::string& funcId, const Json& data) {
  sale::Pages->CallUIFunc(funcId, "CallPayFunc", data, false);
}

// Takes whatever type the page sent: "12" and 12 both give "12", while null and a missing key give
// "".
std::string CouponText(const Json& coupon, const char* key) {
  const Json* v = webshell::Member(coupon, key);
  // The coupon record names its code "coupon_code".
  if (!v && std::string_view(key) == "CouponCode") v = webshell::Member(coupon, "coupon_code");
  if (!v) return "";
  if (v->is_string()) return v->get<std::string>();
  if (v->is_null()) return "";
  return v->dump();
}
// A number sent as text is converted, and anything else counts as 0, so a coupon without a value
// takes nothing off.
double CouponNumber(const Json& coupon, const char* key) {
  const Json* v = webshell::Member(coupon, key);
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return gfunc::ToFloat64(v->get<std::string>());
  return 0;
}
bool CouponOnline(const Json& coupon) { return CouponText(coupon, "Form") == "线上券"; }

double PayCommonImpl::SaleAmountPosDctMax(double amount, bool noRounding) {
  // The pay:: prefix selects the free function; without it the name would resolve to this method.
  return pay::SaleAmountPosDctMax(amount, noRounding, CurrentFigureRules().RoundStep);
}

// Having no payment is not an error here: nothing is computed and the result is still Ok. Callers
// that need to know find out from RefreshPayData, which fails in that case.
Outcome PayCommonImpl::CalcPayAmt() {
  const FigureRules rules = CurrentFigureRules();
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData && gvar::PayPayData) {
    CalcPayAmounts(*gvar::PaySaleData, *gvar::PayPayData, rules);
    // The paid sum counts the rows of the bill being entered, which are the same rows unless a
    // scanned code is paid while the next bill is entered.
  }
  return Outcome::Ok();
}

namespace {

// The member's coupons, fetched outside BillLock.
void fetchMemberCoupons() {
  // Copied under the lock so that the service call below can run without it.
  std::string card;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PaySaleData && gvar::PaySaleData->VipSaleState)
      card = gvar::PaySaleData->CurVipData.CardNo;
  }
  if (card.empty()) return;
  if (gvar::CurPosType.Get() == "D") logger::Info("获取会员优惠券");
  // The lock was free during the fetch, so the bill in payment may have changed by now; the card
  // that was asked about is handed over with the coupons.
  auto [answer, coupons] = vip::iCoupon->GetVipCouponList(card, false);
  (void)sale::KeepMemberCoupons(&gvar::PaySaleData, card, coupons);
}

// The customer display's figures: total, due, discount, the due again as received, change.
void showOnDisplay(const model::RefreshAmtParam& f) {
  if (sale::Display)
    sale::Display->SendPayData(f.TotalRemainAmt, f.RemainAmt, f.DctAmt, f.RemainAmt, f.ChgAmt);
}

// The figures with the chosen coupons taken off what is due, as the payment screen shows them.
std::optional<model::RefreshAmtParam> figuresWithCoupons() {
  // Empty when no bill is in payment. SelectedCoupons is guarded by BillLock too, so figures and
  // coupons are read under the one lock.
  std::optional<model::RefreshAmtParam> f;
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData && gvar::PayPayData) {
    f = ScreenFigures(*gvar::PaySaleData, *gvar::PayPayData);
    for (const auto& c : SelectedCoupons) {
      // With 100.00 due, a discount of 5.00 and a coupon of 20.00, the screen shows 80.00 due and
      // 25.00 discount. The sum is made in whole cents so that no binary fraction builds up. The
      // payment itself is not changed.
      const double v = CouponNumber(c, "Discountmoney");
      f->RemainAmt = gfunc::MoneyDiff(f->RemainAmt, v);
      f->DctAmt = gfunc::FromCents(gfunc::Cents(f->DctAmt) + gfunc::Cents(v));
    }
  }
  return f;
}

// Unlike figuresWithCoupons, leaves the chosen coupons out. The result is a copy and may be used
// after the lock is released.
std::optional<model::RefreshAmtParam> figuresNow() {
  std::optional<model::RefreshAmtParam> f;
  WithPayment([&](InPayment p) { f = ScreenFigures(p.Bill, p.Pay); });
  return f;
}

}  // namespace

// Takes BillLock in short stretches and releases it for the page call, so it must be called
// without the lock.
Outcome PayCommonImpl::ShowPayUI() {
  const bool debug = gvar::CurPosType.Get() == "D";
  if (debug) logger::Info("showPayUI");
  fetchMemberCoupons();
  auto f = figuresNow();
  if (!f) return Outcome::Fail("支付数据未初始化!");
  f->OtherScan = gfunc::CurBankInfo.Get().MchType == "1" && PosParam("other_scan") == "1";
  model::ShowPayUIParam payload{*f};
  if (debug) logger::Info("通知前端显示结算界面 开始");
  sale::PageAnswer a =
      sale::Pages->CallUIFunc("ShowPayUI", "CallFunc", model::ToJson(payload), true);
  if (debug) logger::Info("通知前端显示结算界面 结束:%d", a.Code);
  if (a.Code != 200) {
    logger::Error("显示结算界面出错:%+v", a.Msg);
    return Outcome::Fail(a.Msg);
  }
  {
    // The payment is looked up again, as it may have ended while the page was opening. The status
    // is set only after the page answered 200; PayUIData goes by it.
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) gvar::PayPayData->PayUIStatus = 1;
  }
  showOnDisplay(*f);
  return Outcome::Ok();
}

namespace {
// A lock of its own, so that waiting for the screen does not hold up the bill.
std::mutex screenAskLock;
std::condition_variable screenAsked;
uint64_t screenAsks = 0;  // under screenAskLock
}  // namespace

// Read before a page call and passed to ScreenAskedAfter afterwards, so a request that arrives in
// between still counts.
uint64_t ScreenAsksSoFar() {
  std::lock_guard lock(screenAskLock);
  return screenAsks;
}

void NoteScreenAsked() {
  {
    std::lock_guard lock(screenAskLock);
    ++screenAsks;
  }
  // Notified after the lock is released, so that a woken waiter does not at once block on it.
  screenAsked.notify_all();
}

// With `seen` 4 and the count already at 5 it returns true at once; otherwise it waits up to
// `bound` and returns false if no new request came. Testing the count also covers spurious
// wake-ups.
bool ScreenAskedAfter(uint64_t seen, std::chrono::milliseconds bound) {
  std::unique_lock lock(screenAskLock);
  return screenAsked.wait_for(lock, bound, [&] { return screenAsks > seen; });
}

model::ResultData PayUIData() {
  // Noted even when there is no payment to show: a waiter such as SavInput needs to learn that the
  // page was loaded again, not what it was told.
  NoteScreenAsked();
  std::optional<model::RefreshAmtParam> f;
  {
    std::lock_guard lock(gvar::BillLock);
    // Only a bill whose payment is under way: a finished one has left the screen.
    if (gvar::PaySaleData && gvar::PayPayData && !gvar::PayPayData->PayFinished &&
        gvar::PayPayData->PayUIStatus == 1)
      f = ScreenFigures(*gvar::PaySaleData, *gvar::PayPayData);
  }
  // No payment on the screen is a normal answer, code 200 with null data.
  if (!f) return {200, "", nullptr};
  f->OtherScan = gfunc::CurBankInfo.Get().MchType == "1" && PosParam("other_scan") == "1";
  return {200, "", model::ToJson(model::ShowPayUIParam{*f})};
}

// Each call for a bill with a member card asks the coupon service again before the figures are
// taken, so it must run without BillLock.
Outcome PayCommonImpl::RefreshPayData() {
  fetchMemberCoupons();
  std::optional<model::RefreshAmtParam> f = figuresWithCoupons();
  if (!f) return Outcome::Fail("支付数据未初始化!");
  f->OtherScan = false;
  sale::PageAnswer a =
      sale::Pages->CallUIFunc("RefreshAmt", "CallPayFunc", model::ToJson(*f), false);
  if (a.Code != 200) {
    logger::Error("刷新结算界面金额出错:%+v", a.Msg);
    return Outcome::Fail(a.Msg);
  }
  showOnDisplay(*f);
  return Outcome::Ok();
}

// Everything the branches need is read in one stretch under BillLock; the page calls and the
// question to the cashier follow with it released.
Outcome PayCommonImpl::closePayUI() {
  model::ClosePayUIParam payload;
  bool finished = false, recharge = false, parked = false, wrdSheet = false, previous = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData && gvar::PayPayData->PayFinished && gvar::PaySaleData) {
      finished = true;
      payload.RefreshAmtParam = ScreenFigures(*gvar::PaySaleData, *gvar::PayPayData);
      // Replaces the payment's status, set by ScreenFigures, with the bill's.
      payload.RefreshAmtParam.Status = gvar::PaySaleData->PayDataFlag;
      payload.PayFinished = true;
    }
    // Decided before the swap below, which puts another payment, with a Caller of its own, in
    // place. The payload is filled earlier for the same reason: it describes the recharge and not
    // the parked bill.
    recharge = gvar::PayPayData && gvar::PayPayData->Caller == 1;
    if (recharge && sale::ParkedPaySaleData && !sale::ParkedPaySaleData->SaleList.empty()) {
      parked = true;
      // Bill and payment are exchanged under one hold of the lock, so no reader sees the one
      // beside the other's partner.
      gvar::CurPayData = gvar::ParkedPayData;
      gvar::PayPayData = gvar::ParkedPayData;
      gvar::PaySaleData = sale::ParkedPaySaleData;
    }
    wrdSheet = gvar::PaySaleData && gvar::PaySaleData->IsWRDSheet;
    previous = gvar::CurPayData && gvar::CurPayData->PayDataFlag == 1;
  }
  const Json data = model::ToJson(payload);
  if (recharge) {
    // The parked bill is current again, and its figures go to the screen before the recharge is
    // reported.
    if (parked) RefreshPayData();
    CallPayFunc("Recharge", data);
  } else if (wrdSheet) {
    CallPayFunc("WRDSheet", data);
  } else {
    // Asked only while the payment is unfinished. On "Cancel" the method leaves here: the screen
    // stays open, PayUIStatus is unchanged and PaymentClosed is not called. The empty message
    // gives the caller no text to show.
    if (previous && !finished &&
        sale::Pages->MsgBox("是否取消支付？\r\n注意:取消支付后不会恢复上一单的销售列表!",
                            "OK|Cancel", "Cancel") == "Cancel")
      return Outcome::Fail("");
    sale::PageAnswer a = sale::Pages->CallUIFunc("ClosePayUI", "CallPayFunc", data, false);
    // If the page did not confirm, the status stays 1, but the closing still goes on to
    // PaymentClosed and returns Ok.
    if (a.Code == 200) {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PayPayData) gvar::PayPayData->PayUIStatus = 0;
    }
  }
  if (PaymentClosed) PaymentClosed();
  return Outcome::Ok();
}

Outcome PayCommonImpl::SendPayDataToPerDevice() {
  if (auto f = figuresWithCoupons()) showOnDisplay(*f);
  return Outcome::Ok();
}

Outcome PayCommonImpl::OtherScan() {
  // Any value but "1", a missing one included, counts as off and turns to "1".
  const std::string now = PosParam("other_scan") == "1" ? "0" : "1";
  model::TSysSystem row;
  row.SysVarId = "other_scan";
  row.SysVarValue = now;
  gfunc::StorePosParams({row});
  sale::Config->SetConfig("pos", "other_scan", now);
  // The page gets a boolean, while the parameter and the configuration hold the text "1" or "0".
  CallPayFunc("OtherScan", now == "1");
  return Outcome::Ok();
}

// Collects the settings and leaves the decision to RoutePaymentCode. `call` is changed only when a
// route was found; on failure FuncId stays as it came.
Outcome PayCommonImpl::CheckPayWay(CallFuncParam& call) {
  RouteInputs in;
  in.OtherScan = PosParam("other_scan") == "1";
  const gfunc::BankInfo bank = gfunc::CurBankInfo.Get();
  in.MchType = bank.MchType;
  in.MchNo = bank.MchNo;
  in.BankInfoState = gfunc::GetBankInfoState();
  in.FlowCounter = gfunc::GetFlowCounter();
  in.SaleScreen = call.TData == "sale_scan_qrcode";
  in.OwnChannel = !SysParam("vrelpay_shopno").empty();
  in.WeChatRelay = !SysParam("wzf_sub_mch_id").empty();
  const std::string appid = SysParam("alipay_appid");
  // Either the authorisation switch or both keys will do, and the appid is needed in each case.
  // With an appid, the switch at "0" and one key empty, this is false.
  in.AlipayRelay =
      (SysParam("alipay_UseAuthoriza") == "1" && !appid.empty()) ||
      (!appid.empty() && !SysParam("alipay_public_key").empty() && !SysParam("alipay_key").empty());
  Route r = RoutePaymentCode(call.Input, in);
  if (!r.Ok) return Outcome::Fail(r.Msg);
  call.FuncId = r.FuncId;
  return Outcome::Ok();
}

}  // namespace zavropos::pay
