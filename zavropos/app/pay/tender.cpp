// The tender step: one tender at a time, its classification and amount, the branches of stored
// value, coupons and the other pay ways, the online channels' seam, the payment rows and the
// hand-over to the completion. Bill records are read and changed under BillLock only; every page
// call and every member-service call runs with it released.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/sale/bill_query.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay {
namespace {

using gfunc::Cents;
using gfunc::FromCents;
using sale::Format;

std::string upper(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The tender context of one inPayment call.
struct Tender {
  std::string payWay;
  float state = 0;
  bool ok = true;
  std::string msg;
  TenderValues v;
  int64_t remainAbs = 0;  // cents
  int64_t paid = 0;       // cents
  bool returnBill = false;
  bool bySheet = false;  // return by bill with a source line being refunded
  model::TRmPayflow source;
  std::string srcMemo, srcCardNo;
  bool savCharged = false;  // the stored-value dialog charged the card
  model::SavTempDTO sav;

  void fail(std::string text, bool shown = false) {
    state = -1;
    ok = false;
    msg = std::move(text);
    if (shown && !msg.empty()) sale::Pages->ShowMessage(msg);
  }
  void accept(double amount, float rate) {
    v.Amount = amount;
    v.Rate = rate;
    v.Chg = FromCents(paid + Cents(amount) - remainAbs);
    state = 1;
  }
};

// An amount a dialog answered: the text as the cashier typed it, or a number by its shortest
// decimal. Only a positive, whole number of cents is an amount ("12.345", "1e308", "NaN", "-10",
// "0" and "" are not); its cents.
std::optional<int64_t> dialogCents(const Json* value) {
  if (!value) return std::nullopt;
  std::string text;
  if (value->is_string()) {
    text = value->get<std::string>();
  } else if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    text = gfunc::DoubleText(d);
  } else if (value->is_number()) {
    text = value->dump();
  } else {
    return std::nullopt;
  }
  std::optional<int64_t> cents = gfunc::ParseCents(text);
  if (!cents || *cents <= 0) return std::nullopt;
  return cents;
}

// Logs a refused typed amount (a long text masked like a payment code).
void badAmount(const std::string& text) {
  const std::string shown = text.size() > 15 ? sale::MaskCode(text) : text;
  logger::Error("支付金额[%s]错误:%+v", shown, "不是金额");
}

std::optional<model::TBdPaymentInfo> payWayRow(const std::string& way) {
  for (const auto& w : gfunc::PayWayList.Get())
    if (w.PayWay == way) return w;
  return std::nullopt;
}
std::optional<model::TBdPaymentInfo> otherWayRow(const std::string& way) {
  for (const auto& w : gfunc::OtherPayWayList.Get())
    if (upper(w.PayWay) == upper(way)) return w;
  return std::nullopt;
}

// A write-off answer's data as text (a number is written in decimal).
std::string answerText(const Json& data) {
  if (data.is_string()) return data.get<std::string>();
  if (data.is_null()) return "";
  return data.dump();
}

void refreshFigures() {
  PayCommon->CalcPayAmt();
  PayCommon->RefreshPayData();
}

// Re-reads the paid and due cents after a recomputation.
void reread(Tender& t) {
  WithPayment([&](InPayment p) {
    t.remainAbs = std::llabs(Cents(p.Pay.TotalRemainAmt));
    t.paid = Cents(p.Pay.PaedAmt);
  });
}

// A coupon worth more than what is left of the bill pays without change unless the store gives
// coupon change: the cashier is told the excess before the coupon is written off, and may keep
// the coupon for another bill.
bool couponExcessAccepted(const Tender& t, const Json& coupon) {
  const auto s = gfunc::CurSaleParams.Load();
  if (s->pos_getnum_gwj && s->pos_chg_sav) return true;
  const int64_t value = Cents(CouponNumber(coupon, "Discountmoney"));
  const int64_t left = t.remainAbs - t.paid;
  if (value <= left || left < 0) return true;
  const std::string question =
      Format("券面额%.2f元大于待收金额%.2f元，超出的%.2f元不找零，是否使用该券？",
             FromCents(value), FromCents(left), FromCents(value - left));
  return sale::Pages->MsgBox(question, "Yes|No", "No") == "Yes";
}

bool couponsSelected() {
  std::lock_guard lock(gvar::BillLock);
  return !SelectedCoupons.empty();
}

bool covered() {
  bool yes = false;
  WithPayment([&](InPayment p) {
    yes = Cents(p.Pay.PaedAmt) - std::llabs(Cents(p.Pay.TotalRemainAmt)) >= 0;
  });
  return yes;
}

// A mall coupon row whose give-back was sent may already be back at the mall: before anything
// else moves for the bill, a row given back goes (the cashier pays that part again) and a row
// whose give-back is not known yet holds the bill.
std::optional<Outcome> mallCouponsGivenBack() {
  if (!AskCouponGiveBacks) return std::nullopt;
  std::vector<std::string> ids;
  WithPayment([&](InPayment p) {
    for (const auto& r : p.Pay.PayList)
      if (r.PayWay == "SHP" && r.Memo.find("线上优惠券") != std::string::npos && !r.PayCard.empty())
        ids.push_back(r.PayCard);
  });
  if (ids.empty()) return std::nullopt;
  CouponGiveBacks state = AskCouponGiveBacks(ids);
  if (!state.given.empty()) {
    WithPayment([&](InPayment p) {
      std::erase_if(p.Pay.PayList, [&](const model::TRmPayflow& r) {
        return r.PayWay == "SHP" &&
               std::find(state.given.begin(), state.given.end(), r.PayCard) != state.given.end();
      });
    });
    if (Completion) Completion->RowsChanged();
    PayCommon->CalcPayAmt();
    PayCommon->RefreshPayData();
    std::string text = "优惠券已退回商城,其付款已删除,请重新付款!";
    logger::Info("%s", text);
    return Outcome::Fail(text);
  }
  if (!state.unknown.empty()) return Outcome::Fail(state.unknown);
  return std::nullopt;
}

// A return by bill gives back no more than its bill sold, weighed against every return saved
// since the bill was opened (another till's, or an earlier one of an online order's bill), before
// any refund goes out.
std::optional<Outcome> overReturn() {
  std::string src, own;
  std::vector<model::SaleFlow> lines;
  WithPayment([&](InPayment p) {
    const auto& b = p.Bill;
    if (b.CurSaleWay != "B" || b.IsWRDSheet || !(b.IsReturnBySheet || b.ReturnALL) ||
        p.Pay.PayFinished)
      return;
    src = b.ReturnSrcFlowNo;
    own = p.Pay.FlowNo;
    lines = b.SaleList;
  });
  if (src.empty()) return std::nullopt;
  std::string over = sale::OverReturned(src, lines, own);
  if (over.empty()) return std::nullopt;
  logger::Info("单号[%s]%s", src, over);
  return Outcome::Fail(over);
}

// The coupon tender run ahead of cash or stored value.
Outcome payCouponsFirst() {
  CallFuncParam k;
  k.FuncId = "SHP";
  k.Code = "SHP";
  return PayCommon->inPayment(k);
}

void lowerUseCount(const Json& coupon) {
  const std::string id = CouponText(coupon, "Voucherid");
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PayPayData) return;
  auto& uses = gvar::PayPayData->CertUseNum;
  if (auto it = uses.find(id); !uses.empty() && it != uses.end() && it->second > 0) --it->second;
}

// Online coupons first; the order within each group is not kept.
void sortOnlineFirst(std::vector<Json>& list) {
  std::stable_partition(list.begin(), list.end(), [](const Json& c) { return CouponOnline(c); });
}

void couponAccepted(Tender& t, const Json& coupon, const model::TBdPaymentInfo& row, float rate,
                    std::string card, std::string memo) {
  t.v.PayWay = "SHP";
  t.v.PayName = row.PayName;
  t.v.PayCard = std::move(card);
  t.v.Memo = std::move(memo);
  t.v.VoucherId = CouponText(coupon, "Voucherid");
  t.accept(CouponNumber(coupon, "Discountmoney"), rate);
}

// Selected coupons: the batch of the online ones once per key press, then the first coupon.
void selectedCouponTender(Tender& t, const model::TBdPaymentInfo& row) {
  std::vector<Json> online;
  bool batch = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!OnlineCouponBatchDone) {
      batch = true;
      sortOnlineFirst(SelectedCoupons);
      for (const auto& c : SelectedCoupons)
        if (CouponOnline(c)) online.push_back(c);
    }
  }
  if (batch) {
    if (!online.empty()) {
      auto [answer, results] = vip::iCoupon->HxDYCoupon(online);
      if (answer.Code == 200) {
        std::lock_guard lock(gvar::BillLock);
        CouponWriteOffResults = results;
      } else {
        {
          std::lock_guard lock(gvar::BillLock);
          if (!SelectedCoupons.empty()) SelectedCoupons.erase(SelectedCoupons.begin());
          OnlineCouponBatchDone = true;
        }
        t.fail("线上券核销失败：" + answer.Msg, true);
        refreshFigures();
        return;
      }
    }
    std::lock_guard lock(gvar::BillLock);
    OnlineCouponBatchDone = true;
  }
  Json coupon;
  bool fromBatch = false;
  std::string writeOff;
  bool found = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (SelectedCoupons.empty()) return;
    coupon = SelectedCoupons.front();
    if (!CouponWriteOffResults.empty()) {
      fromBatch = true;
      const std::string code = CouponText(coupon, "CouponCode");
      for (auto it = CouponWriteOffResults.begin(); it != CouponWriteOffResults.end(); ++it) {
        if (it->CouponCode == code) {
          writeOff = std::to_string(it->Id);
          found = true;
          CouponWriteOffResults.erase(it);
          break;
        }
      }
      SelectedCoupons.erase(SelectedCoupons.begin());
    }
  }
  if (fromBatch) {
    // A coupon the batch answer lacks was not written off: it must not pay.
    if (!found) {
      t.fail(Format("券号%s 核销失败！%s", CouponText(coupon, "CouponCode"), ""), true);
      refreshFigures();
      return;
    }
    couponAccepted(t, coupon, row, row.Rate, writeOff, "线上优惠券|" + writeOff);
    return;
  }
  model::ResultData answer = vip::iCoupon->HxCoupon(coupon);
  {
    std::lock_guard lock(gvar::BillLock);
    if (!SelectedCoupons.empty()) SelectedCoupons.erase(SelectedCoupons.begin());
  }
  if (answer.Code != 200) {
    t.fail(Format("券号%s 核销失败！%s", CouponText(coupon, "CouponCode"), answer.Msg), true);
    refreshFigures();
    return;
  }
  couponAccepted(t, coupon, row, row.Rate, answerText(answer.Data), "");
}

void couponTender(Tender& t, const CallFuncParam& c) {
  if (t.returnBill) {
    bool returnAll = false;
    WithPayment([&](InPayment p) { returnAll = p.Bill.ReturnALL; });
    if (!returnAll) return t.fail("优惠券付款必须全退!", true);
    auto row = payWayRow("SHP");
    if (!row) return t.fail("付款方式数据不完整!");
    if (t.source.PayCard.empty()) return t.fail("退优惠券失败，退款券号为空！", true);
    vip::RefundCoupon refund;
    int kind = 2;
    if (t.srcMemo.find("线上优惠券") != std::string::npos) {
      refund.Refcoupon.push_back(gfunc::ToInt64(t.source.PayCard).first);
      kind = 1;
    }
    model::ResultData r = vip::iCoupon->RefundALLCoupon(refund, kind, t.v.FlowNo, t.source.PayCard);
    if (r.Code != 200) return t.fail("退优惠券失败:" + r.Msg, true);
    t.v.PayWay = "SHP";
    t.v.PayName = row->PayName;
    t.v.Memo = "退礼券";
    t.v.PayCard = t.source.PayCard;
    t.v.OperOrderNo = t.source.OperOrderno;
    t.accept(t.v.Amount, row->Rate);
    return;
  }
  if (couponsSelected()) {
    auto row = payWayRow("SHP");
    if (!row) return t.fail("付款方式数据不完整!");
    return selectedCouponTender(t, *row);
  }
  if (c.Code == "Fast") {
    auto row = payWayRow("SHP");
    if (!row) return t.fail("付款方式数据不完整!");
    if (gfunc::CurSaleParams.Load()->studydisplay)
      return t.fail("培训状态下,核销券功能键无效!", true);
    Json coupon = base::ParseJson<Json>(c.TData);
    if (!couponExcessAccepted(t, coupon)) return t.fail("取消使用优惠券");
    model::ResultData r = vip::iCoupon->HxCoupon(coupon);
    if (r.Code != 200)
      return t.fail(Format("券号%s 核销失败！%s", CouponText(coupon, "CouponCode"), r.Msg), true);
    const std::string id = answerText(r.Data);
    return couponAccepted(t, coupon, *row, 1, id, "线上优惠券|" + id);
  }
  sale::PageAnswer a = sale::Pages->CallUIFunc("hxq", "CallCommonFunc", "", true);
  if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
  model::CouponPayResp resp = sale::DecodeAnswer<model::CouponPayResp>(a.Data);
  if (resp.DialogResult == "Cancel") {
    std::lock_guard lock(gvar::BillLock);
    SelectedCoupons.clear();
    t.fail("");
    return;
  }
  if (resp.DvrList.empty()) return t.fail("核销失败，未返回券信息!");
  auto row = payWayRow("SHP");
  if (!row) return t.fail("付款方式数据不完整!");
  std::vector<Json> online;
  for (const auto& cpn : resp.DvrList)
    if (CouponOnline(cpn)) online.push_back(cpn);
  if (online.size() > 1) {
    bool batch = false;
    {
      std::lock_guard lock(gvar::BillLock);
      batch = !OnlineCouponBatchDone;
    }
    if (batch) {
      auto [answer, results] = vip::iCoupon->HxDYCoupon(online);
      std::lock_guard lock(gvar::BillLock);
      OnlineCouponBatchDone = true;
      if (answer.Code == 200) {
        SelectedCoupons = resp.DvrList;
        sortOnlineFirst(SelectedCoupons);
        CouponWriteOffResults = results;
      } else {
        SelectedCoupons.clear();
        t.fail("线上券核销失败：" + answer.Msg);
      }
    }
    if (!t.ok) {
      sale::Pages->ShowMessage(t.msg);
      lowerUseCount(resp.DvrList.front());
      refreshFigures();
      return;
    }
    bool results = false;
    {
      std::lock_guard lock(gvar::BillLock);
      results = !CouponWriteOffResults.empty();
    }
    if (results) selectedCouponTender(t, *row);
    return;
  }
  const Json& coupon = resp.DvrList.front();
  if (!couponExcessAccepted(t, coupon)) {
    {
      std::lock_guard lock(gvar::BillLock);
      SelectedCoupons.clear();
    }
    lowerUseCount(coupon);
    refreshFigures();
    return t.fail("取消使用优惠券");
  }
  model::ResultData r = vip::iCoupon->HxCoupon(coupon);
  {
    std::lock_guard lock(gvar::BillLock);
    SelectedCoupons.clear();
  }
  if (r.Code != 200) {
    t.fail(Format("券号%s 核销失败！%s", CouponText(coupon, "CouponCode"), r.Msg), true);
    lowerUseCount(coupon);
    refreshFigures();
    return;
  }
  const std::string id = answerText(r.Data);
  couponAccepted(t, coupon, *row, 1, id, CouponOnline(coupon) ? "线上优惠券|" + id : "");
}

void storedValueTender(Tender& t, const CallFuncParam& c) {
  auto row = payWayRow("SAV");
  if (!row) return t.fail("付款方式数据不完整!");
  // A commit sent again carries the bill's stored value as it was charged: no row is added.
  if (std::string fixed = Completion ? Completion->StoredValueRowsFixed() : ""; !fixed.empty())
    return t.fail(fixed);
  if (t.returnBill) {
    std::string order = t.source.OperOrderno;
    order.erase(0, order.find_first_not_of(' '));
    if (auto e = order.find_last_not_of(' '); e != std::string::npos) order.erase(e + 1);
    if (order.empty()) return t.fail("储值卡退款失败，退款券号为空！", true);
    const std::string memo = Format("储值卡付款%.2f#%d", t.v.Amount, sale::CardTxnSeq.load());
    auto [answer, number] = vip::iVipPay->PaySavCancel(t.srcCardNo, gfunc::Round64(t.v.Amount, 2),
                                                       t.source.OperOrderno, "BackAmt", memo);
    if (answer.Code != 200) return t.fail("储值卡退款失败:" + answer.Msg, true);
    t.v.PayWay = "SAV";
    t.v.PayName = row->PayName;
    t.v.Memo = memo;
    t.v.PayCard = t.source.PayCard;
    t.v.OperOrderNo = number;
    t.accept(t.v.Amount, row->Rate);
    return;
  }
  if (c.TData.empty()) return t.fail("");
  const double amount = t.sav.PayAmt;
  if (amount == 0) {
    if (!couponsSelected()) return t.fail("会员付款金额不能为0", true);
    Outcome o = payCouponsFirst();
    t.msg = o.msg;
    t.ok = o.ok;
    t.state = -2;  // the coupon tender wrote its rows and reached the completion itself
    return;
  }
  const Json typed = amount;
  if (!dialogCents(&typed)) {
    badAmount(gfunc::DoubleText(amount));
    return t.fail("支付金额错误!");
  }
  t.v.PayWay = "SAV";
  t.v.PayName = row->PayName;
  t.v.Memo = Format("储值卡付款%.2f#%s", amount, t.sav.PayCardNum);
  t.v.OperOrderNo = t.sav.OperOrderNo;
  t.accept(amount, row->Rate);
}

void otherTender(Tender& t, const CallFuncParam& c) {
  if (c.TData == "ref" && t.returnBill) {
    auto row = otherWayRow(t.payWay);
    if (!row) return t.fail("付款方式数据不完整!");
    t.v.PayWay = upper(row->PayWay);
    t.v.PayName = row->PayName;
    t.v.Rate = row->Rate;
    t.v.Chg = FromCents(t.paid + Cents(gfunc::Widen(row->Rate) * t.v.Amount) - t.remainAbs);
    t.state = 1;
    return;
  }
  model::OtherPayResp req;
  req.PaymentInfoNoList = gfunc::OtherPayWayList.Get();
  req.FuncId = c.FuncId;
  double coupons = 0;
  WithPayment([&](InPayment p) {
    req.Amount = p.Pay.RemainAmt;
    for (const auto& cpn : SelectedCoupons) coupons += CouponNumber(cpn, "Discountmoney");
  });
  sale::PageAnswer a =
      sale::Pages->CallUIFunc("OtherPay", "CallCommonFunc", model::ToJson(req), true);
  if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
  model::OtherPayReq ans = sale::DecodeAnswer<model::OtherPayReq>(a.Data);
  if (ans.DialogResult == "Cancel") return t.fail("");
  auto row = otherWayRow(ans.PayWay);
  if (!row) return t.fail("付款方式数据不完整!");
  // The amount as the cashier typed it: refused before anything is written when it is no amount.
  const Json* typed = a.Data.is_object() ? webshell::Member(a.Data, "amount") : nullptr;
  const std::optional<int64_t> cents = dialogCents(typed);
  if (!cents) {
    badAmount(typed ? (typed->is_string() ? typed->get<std::string>() : typed->dump()) : "");
    return t.fail("支付金额错误!");
  }
  const double amount = FromCents(*cents);
  // A foreign currency pays its converted amount; it may pass what is due by less than one of its
  // cents (the due in that currency rounded up, as the dialog offers it), never by more.
  const int64_t converted = Cents(amount * gfunc::Widen(row->Rate));
  const int64_t due = gfunc::Cents(req.Amount) - gfunc::Cents(coupons);
  if (converted > due && *cents > gfunc::ForeignCents(due, row->Rate)) {
    sale::Pages->ShowMessage("付款金额不能大于应收金额!");
    return t.fail("");
  }
  t.v.PayWay = upper(row->PayWay);
  t.v.PayName = row->PayName;
  t.v.Amount = amount;
  t.v.Rate = row->Rate;
  t.v.Chg = FromCents(t.paid + converted - t.remainAbs);
  t.state = 1;
  const float limit = gfunc::CurSaleParams.Load()->pos_max_givchg;
  if (gfunc::MoneyExceeds(t.v.Chg, limit))
    t.fail(Format("找零金额不能超过%.2f,请重新输入付款金额!", limit));
}

}  // namespace

Outcome PayCommonImpl::execPay(CallFuncParam& call) {
  bool was = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PayPayData) return Outcome::Fail("销售数据为空!");
    was = gvar::PayPayData->IsBusy;
    gvar::PayPayData->IsBusy = true;
  }
  if (was) {
    logger::Info("%s不能执行[%s]", "正在支付中!", call.FuncId);
    return Outcome::Fail("正在支付中!");
  }
  std::shared_ptr<model::PayData> mine;
  {
    std::lock_guard lock(gvar::BillLock);
    mine = gvar::PayPayData;
  }
  struct Clear {
    std::shared_ptr<model::PayData> state;
    ~Clear() {
      // The state this call made busy, also when the bill in payment was replaced meanwhile.
      std::lock_guard lock(gvar::BillLock);
      if (state) state->IsBusy = false;
    }
  } clear{mine};
  return inPayment(call);
}

Outcome PayCommonImpl::inPayment(CallFuncParam& c) {
  Tender t;
  t.payWay = upper(c.FuncId);
  bool needFlowNo = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PayPayData) {
      logger::Error("支付数据未初始化!");
      return Outcome::Fail("支付数据未初始化!");
    }
    if (!gvar::PaySaleData) {
      logger::Error("销售数据未初始化!");
      return Outcome::Fail("销售数据未初始化!");
    }
    needFlowNo = gvar::PayPayData->FlowNo.empty() && gvar::PayPayData->Caller != 1;
    t.returnBill = gvar::PaySaleData->CurSaleWay == "B";
  }
  if (auto held = mallCouponsGivenBack()) return *held;
  if (auto over = overReturn()) return *over;
  // A coupon of the return that went back with no answer may be the customer's again: only the
  // coupon key, which asks the mall first, settles that part until the mall tells.
  if (t.returnBill && t.payWay != "SHP") {
    if (std::string kept = GiveBackBinds([this](CallFuncParam& k) { return inPayment(k); });
        !kept.empty())
      return Outcome::Fail(kept);
  }
  // A stored-value refund of the return whose answer was lost may have given the money back: it
  // is asked first. Given back, it becomes the return's row through the stored-value key, and
  // this key goes no further; still unknown, only the stored-value key settles that amount.
  if (t.returnBill && t.payWay != "SAV" && vip::iVipPay) {
    std::string flowNo;
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PayPayData) flowNo = gvar::PayPayData->FlowNo;
    }
    model::ResultData open = vip::iVipPay->SavRefundOpen(flowNo);
    if (open.Code != 0 && open.Code != 200) return Outcome::Fail(open.Msg);
    if (open.Code == 200) {
      CallFuncParam k;
      k.FuncId = "sav";
      k.Code = "ref";
      Outcome row = inPayment(k);
      if (!row.ok) return row;
      return Outcome{true, "储值卡退款已成功,已记入付款记录!"};
    }
  }
  const std::string fresh = needFlowNo ? gfunc::GetFlowNo("") : "";
  const bool allPayWay = SysParam("allpayway") == "1";
  auto s = gfunc::CurSaleParams.Load();
  bool listEmpty = true, wPayed = false, wrd = false, realDiffers = false;
  double totalRemain = 0;
  WithPayment([&](InPayment p) {
    if (p.Pay.FlowNo.empty() && p.Pay.Caller != 1) p.Pay.FlowNo = fresh;
    t.v.FlowNo = p.Pay.Caller == 1 ? p.Pay.SavCardAddAmtInfo.FlowNO : p.Pay.FlowNo;
    t.remainAbs = std::llabs(Cents(p.Pay.TotalRemainAmt));
    t.paid = Cents(p.Pay.PaedAmt);
    listEmpty = p.Pay.PayList.empty();
    wPayed = p.Pay.IsWPayed;
    wrd = p.Bill.IsWRD;
    realDiffers = Cents(p.Pay.RealBalancePayAmt) != Cents(p.Pay.BalancePayAmt);
    totalRemain = p.Pay.TotalRemainAmt;
    t.returnBill = p.Bill.CurSaleWay == "B";
    if (t.paid - t.remainAbs >= 0) {
      if (!listEmpty)
        t.state = p.Pay.PayFinished ? -1 : 2;
      else
        t.state = allPayWay && !wPayed && IsOnlineOrAccount(t.payWay) ? 0 : 1.1f;
    }
    const int idx = p.Pay.ReturnALLPayIndex;
    if (t.returnBill && (p.Bill.ReturnALL || p.Bill.IsReturnBySheet) && idx >= 0 &&
        idx < static_cast<int>(p.Pay.ReturnSrcPayList.size())) {
      t.bySheet = true;
      t.source = p.Pay.ReturnSrcPayList[idx];
    } else if (t.returnBill && t.payWay == "SAV" && (p.Bill.ReturnALL || p.Bill.IsReturnBySheet)) {
      // The stored-value key again on a return by bill: the next source card payment that has no
      // refund row yet (its refund failed or its outcome was unknown).
      size_t refunded = 0;
      for (const auto& r : p.Pay.PayList) refunded += r.PayWay == "SAV";
      for (const auto& src : p.Pay.ReturnSrcPayList) {
        if (upper(src.PayWay) != "SAV") continue;
        if (refunded > 0) {
          --refunded;
          continue;
        }
        t.bySheet = true;
        t.source = src;
        break;
      }
    }
    // Every posting of an online order carries the order (prepaid ones too), so that a second
    // settlement finds the bill by its voucher.
    if (wrd && !p.Pay.WxPayInfo.OrderNo.empty()) t.v.OrderNo = p.Pay.WxPayInfo.OrderNo;
  });
  t.v.PayWay = t.payWay;
  float rate = 1;
  if (!IsOwnChannel(t.payWay) && t.payWay != "RMB") {
    if (auto row = payWayRow(t.payWay)) rate = row->Rate;
  }
  if (t.payWay == "SAV" && !t.returnBill && !c.TData.empty()) {
    model::SelectSAVReq req;
    Json j = base::ParseJson<Json>(c.TData);
    if (j.is_object()) (void)model::FromJson(j, req);
    t.sav = req.SavTempDTO;
    t.savCharged = Cents(t.sav.PayAmt) > 0;
  }

  double payAmt = 0, convAmt = 0;
  if (t.state > -1 && t.state < 2) {
    if (t.payWay == "RMB") {
      // Read as decimal text straight into cents: no binary float loses a cent on the way.
      const std::optional<int64_t> amount = gfunc::ParseCents(c.Input);
      if (!amount) {
        badAmount(c.Input);
        t.msg = "支付金额错误!";
      } else if (*amount == 0 && t.remainAbs != 0) {
        if (couponsSelected())
          t.state = 0;
        else
          t.msg = "支付金额不能为0!";
      } else {
        payAmt = FromCents(*amount);
        bool go = true;
        if (*amount > 9999900) {
          const std::string q =
              "当前单支付金额大于99999，请问是否继续？\r\n【是】：继续录入\r\n【否】：取消本次录入";
          if (sale::Pages->MsgBox(q, "Yes|No", "No") != "Yes") {
            t.state = -1;
            t.ok = false;
            go = false;
          }
        }
        if (go) {
          if (t.bySheet) payAmt = std::min(t.source.PayAmount, totalRemain);
          convAmt = gfunc::Round64(gfunc::Widen(rate) * payAmt, 2);
          const int64_t chg = t.paid + Cents(convAmt) - t.remainAbs;
          t.v.Chg = FromCents(chg);
          if (t.returnBill && chg > 0) {
            t.msg = Format("退款金额不能大于剩余金额[%.2f]", FromCents(t.remainAbs - t.paid));
          } else if (gfunc::MoneyExceeds(t.v.Chg, s->pos_max_givchg)) {
            t.msg = Format("找零金额不能超过%.2f,请重新输入付款金额!", s->pos_max_givchg);
          }
        }
      }
      if (!t.msg.empty()) {
        t.state = -1;
        t.ok = false;
      }
    } else if (wrd) {
      PayCommon->CalcPayAmt();
      reread(t);
      model::TWxsfPayList w;
      bool sheet = false, returnAll = false;
      WithPayment([&](InPayment p) {
        w = p.Pay.WxPayInfo;
        sheet = p.Bill.IsWRDSheet;
        returnAll = p.Bill.ReturnALL;
      });
      if (!t.returnBill && wPayed) {
        payAmt = w.Amount;
        t.v.PayWay = w.PayMode;
        t.v.PayName = w.PaymodeName;
        if (w.PayMode == "SHP") {
          t.v.PayCard = w.Remark;
          t.v.Memo = "线上优惠券|" + w.Remark;
        } else {
          t.v.Memo = "微商城微订单";
        }
        t.state = 1;
      } else if (t.returnBill) {
        bool refunded = sheet;
        if (!sheet) {
          sale::PayCallbacks cb = TakeCallbacks();
          Outcome r = cb.WDDReturn ? cb.WDDReturn(w.OrderNo, w.Amount, returnAll, t.v.FlowNo)
                                   : Outcome::Fail(NotBuilt("微订单"));
          t.msg = r.msg;
          refunded = r.ok;
          if (!r.ok) {
            t.msg = "微订单线上退款失败：" + r.msg;
            t.state = -1;
            t.ok = false;
          }
        }
        if (refunded) {
          payAmt = w.Amount;
          t.v.PayWay = w.PayMode;
          t.v.PayName = w.PaymodeName;
          t.v.Memo = "微支付";
          t.state = 1;
        }
      }
      convAmt = payAmt;
      t.v.Chg = FromCents(t.paid + Cents(payAmt) - t.remainAbs);
    } else {
      if (allPayWay && !t.returnBill && !wPayed && listEmpty && realDiffers &&
          (IsOnlineOrAccount(t.payWay) || t.payWay == "SHP")) {
        WithPayment([](InPayment p) { p.Pay.RealAmtPay = true; });
        PayCommon->CalcPayAmt();
        PayCommon->RefreshPayData();
        reread(t);
        WithPayment([&](InPayment p) { totalRemain = p.Pay.TotalRemainAmt; });
      }
      if (t.bySheet && upper(t.source.PayWay) == t.payWay) {
        payAmt = std::min(t.source.PayAmount, totalRemain);
        t.v.OperOrderNo = t.source.OperOrderno;
        t.v.PayCard = t.source.PayCard;
        t.srcMemo = t.source.Memo;
        t.srcCardNo = t.source.CardNo;
      } else if (IsOnlineOrAccount(t.payWay) || t.payWay == "SHP") {
        payAmt = FromCents(Cents(totalRemain) - t.paid);
      }
      convAmt = payAmt;
    }
  }
  t.v.Amount = payAmt;
  t.v.Rate = rate;
  if (t.payWay == "RMB" && t.state != -1)
    t.v.Chg = FromCents(t.paid + Cents(convAmt) - t.remainAbs);
  if (t.state == 1.1f && Cents(payAmt) == 0 &&
      (IsOwnChannel(t.payWay) || IsBankChannel(t.payWay) || t.payWay == "WXF" ||
       t.payWay == "ZFB" || t.payWay == "SAV" || t.payWay == "SHP")) {
    t.fail("支付金额为0,不能使用此方式付款!");
  }

  // A refund sent or done without its row may have given the money back already.
  if (t.state > -1 && t.state < 2 && t.returnBill && OnlineRefundBound) {
    if (std::string why = OnlineRefundBound(t.v.FlowNo, t.payWay); !why.empty()) t.fail(why);
  }
  if (t.state == 0) {
    if (t.payWay == "RMB") {
      t.state = 1;
      if (couponsSelected()) {
        Outcome o = payCouponsFirst();
        t.msg = o.msg;
        if (o.ok && covered()) return o;
        reread(t);
      }
      t.v.Chg = FromCents(Cents(convAmt) + t.paid - t.remainAbs);
    } else if (IsOwnChannel(t.payWay) || IsBankChannel(t.payWay) || t.payWay == "WXF" ||
               t.payWay == "ZFB") {
      ChannelTender o = Channels->Pay(t.payWay, c, payAmt);
      if (o.Dropped) return Outcome::Fail(o.Msg);
      if (!o.Paid) {
        t.fail(o.Msg);
      } else {
        t.v.PayWay = o.PayWay;
        t.v.PayName = o.PayName;
        t.v.Memo = o.Memo;
        t.accept(payAmt, rate);
      }
    } else if (t.payWay == "SAV") {
      storedValueTender(t, c);
    } else if (t.payWay == "SHP") {
      couponTender(t, c);
    } else if (c.Code == "Other") {
      otherTender(t, c);
    } else {
      t.fail("此支付方式不支持当前业务使用!");
    }
  }
  if (t.state == -2) return Outcome{t.ok, t.msg};
  // A commit sent again carries the rows it was charged with: no coupon or points row is added.
  if ((t.state == 1 || t.state == 1.1f) && !CloudCommitCode(t.v.PayWay).empty()) {
    if (std::string fixed = Completion ? Completion->CommittedRowsFixed() : ""; !fixed.empty())
      t.fail(fixed);
  }

  bool rowKept = false;
  if (t.state == 1 || t.state == 1.1f) {
    RowRules rules{s->pos_chg_sav, s->pos_getnum_gwj, OperId(), OperPkId()};
    const FigureRules figures = CurrentFigureRules();
    std::vector<model::TRmPayflow> before;
    std::string memoBefore;
    WithPayment([&](InPayment p) {
      before = p.Pay.PayList;
      memoBefore = p.Pay.OtherPayMemo;
      CalcPayAmounts(p.Bill, p.Pay, figures);
      WriteTenderRows(p.Bill, p.Pay, t.v, rules);
    });
    if (!Completion || Completion->RowsChanged()) {
      t.state = 2;
      rowKept = true;
    } else {
      // A row a crash could lose is no payment: refused like a covering bill whose record cannot
      // be written. A written-off coupon stays, since dropping its row would lose the coupon.
      if (t.v.PayWay != "SHP") {
        WithPayment([&](InPayment p) {
          p.Pay.PayList = before;
          p.Pay.OtherPayMemo = memoBefore;
          CalcPayAmounts(p.Bill, p.Pay, figures);
        });
        PayCommon->RefreshPayData();
      }
      t.fail(logger::Format("单号[%s]写入待保存记录失败!", t.v.FlowNo));
    }
  }
  if (!rowKept && t.savCharged) {
    // The card was charged by the stored-value dialog but no row records it: give it back.
    const std::string card = t.sav.CardNo.empty() ? t.sav.CardId : t.sav.CardNo;
    auto [answer, number] =
        vip::iVipPay->PaySavCancel(card, t.sav.PayAmt, t.sav.OperOrderNo, "", "取消");
    (void)number;
    if (answer.Code != 200) {
      // The deduction stays in the money journal as taken with no row: the reconciler gives it
      // back once this payment has ended. Until then the card is short of it, and the cashier
      // must know why.
      logger::Error("储值卡取消失败:%s", answer.Msg);
      const std::string text = Format(
          "会员卡%s储值卡已扣款%.2f元未记入付款,退回失败:%s。该款仍从会员卡扣除,"
          "结算结束后系统自动退回,请核对!",
          card, t.sav.PayAmt, answer.Msg);
      sale::Pages->ShowMessage(text);
      t.msg = t.msg.empty() ? text : t.msg + "\n" + text;
    }
  }
  TenderEnd end{t.state, t.v.Chg, t.v.FlowNo, t.ok, t.msg, c.FuncId};
  Outcome done = Completion->Complete(end);
  {
    std::lock_guard lock(gvar::BillLock);
    OnlineCouponBatchDone = false;
  }
  return done;
}

std::pair<Outcome, model::SelectSAVReq> PayCommonImpl::SavInput(const CallFuncParam&) {
  model::SelectVipInfoReq req;
  bool withCard = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PaySaleData && gvar::PaySaleData->VipSaleState &&
        !gvar::PaySaleData->CurVipData.CardNo.empty()) {
      withCard = true;
      req.TRmVipInfo = gvar::PaySaleData->CurVipData;
    }
  }
  req.VipType = "payvip";
  req.IsPay = true;
  sale::PageAnswer first =
      sale::Pages->CallUIFunc("SavInput", "CallPayFunc", model::ToJson(req), !withCard);
  if (first.Code != 200) {
    logger::Error("%s%+v", "结算时会员查询界面出错!", first.Msg);
    return {Outcome::Fail("结算时会员查询界面出错!"), {}};
  }
  auto chosen = sale::DecodeAnswer<model::SelectVipInfoReq>(first.Data);
  if (chosen.DialogResult == "Cancel") return {Outcome::Fail(""), {}};
  std::string chainMsg;
  bool saleWay = false;
  {
    std::lock_guard lock(gvar::BillLock);
    saleWay = gvar::CurSaleData && gvar::CurSaleData->CurSaleWay == "A";
  }
  if (chosen.DialogResult == "OK" && saleWay) {
    const model::TRmVipInfo m = chosen.TRmVipInfo;
    vip::iVipBase->GetVipReferParm(m.CardType, true);
    req.TRmVipInfo = m;
    if (m.ResidualAmt <= 0) {
      req.IsPay = false;
      req.Msg.clear();
    }
    bool quickPay = false, paidRows = false;
    std::shared_ptr<model::SaleData> paying;
    std::vector<model::SaleFlow> backup;
    {
      std::lock_guard lock(gvar::BillLock);
      quickPay = gvar::PayPayData && gvar::PayPayData->PayModel == 1 &&
                 gvar::PayPayData->PayDataFlag == 1 && gvar::PaySaleData;
      paidRows = gvar::PayPayData && !gvar::PayPayData->PayList.empty();
      auto target = quickPay ? gvar::PaySaleData : gvar::CurSaleData;
      if (target) {
        target->CurVipData = m;
        target->VipSaleState = true;
      }
      if (quickPay) {
        paying = gvar::PaySaleData;
        backup = paying->BackupSaleList;
      }
    }
    sale::PayCallbacks cb = TakeCallbacks();
    if (quickPay) {
      for (size_t i = 0; i < backup.size() && cb.ExecPromotion; ++i) {
        auto priced = cb.ExecPromotion(backup[i], paying);
        if (!priced) continue;
        paying = priced;
        std::lock_guard lock(gvar::BillLock);
        gvar::PaySaleData = paying;
        if (i < paying->BackupSaleList.size() && i < paying->SaleList.size())
          paying->BackupSaleList[i] = paying->SaleList[i];
      }
    } else if (paidRows) {
      sale::Pages->MsgBox("已存在部分付款，将无法享受会员价格优惠！", "OK", "OK");
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData = gvar::CurSaleData;
      gvar::PayPayData = gvar::CurPayData;
    } else {
      RepriceForMember();
    }
    Outcome step = cb.RefreshSaleAmt ? cb.RefreshSaleAmt() : Outcome::Ok();
    if (step.ok) step = CalcPayAmt();
    if (step.ok) step = RefreshPayData();
    if (step.ok) step = SendPayDataToPerDevice();
    if (!step.ok) chainMsg = step.msg;
  }
  sale::PageAnswer a;
  for (;;) {
    WithPayment([&](InPayment p) {
      req.RefreshAmtParam = ScreenFigures(p.Bill, p.Pay);
      for (const auto& c : SelectedCoupons) {
        const double v = CouponNumber(c, "Discountmoney");
        req.RefreshAmtParam.RemainAmt = gfunc::MoneyDiff(req.RefreshAmtParam.RemainAmt, v);
        req.RefreshAmtParam.DctAmt = FromCents(Cents(req.RefreshAmtParam.DctAmt) + Cents(v));
      }
    });
    const uint64_t asked = ScreenAsksSoFar();
    a = sale::Pages->CallUIFunc("SAV", "CallPayFunc", model::ToJson(req), true);
    if (a.Code == 200) break;
    logger::Error("发送提示信息出错:%+v", a.Msg);
    // A reload of the pages leaves the call unanswered: the page is opened again, with the
    // member and the figures as they are now, on the reloaded payment screen.
    if (!ScreenAskedAfter(asked, std::chrono::seconds(20))) break;
  }
  auto answer = sale::DecodeAnswer<model::SelectSAVReq>(a.Data);
  if (sale::Display) sale::Display->SendVipData();
  if (answer.DialogResult == "Cancel") return {Outcome::Fail(""), {}};
  return {Outcome::Ok(chainMsg), answer};
}

}  // namespace zavropos::pay
