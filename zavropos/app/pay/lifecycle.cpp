// The life of one payment: the sale core's callbacks, the start (figures, screen, the keys a bill
// needs before the cashier touches anything), leaving it and dropping the bill.
#include <algorithm>

#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"

namespace zavropos::pay {

int StartState() {
  std::lock_guard lock(sale::RefreshFlagsLock);
  return PayStartState;
}
void SetStartState(int state) {
  std::lock_guard lock(sale::RefreshFlagsLock);
  PayStartState = state;
}

sale::PayCallbacks TakeCallbacks() {
  std::lock_guard lock(CallbacksLock);
  return Callbacks;
}

Outcome PayMainImpl::InitPay(sale::PayCallbacks callbacks) {
  std::lock_guard lock(CallbacksLock);
  Callbacks = std::move(callbacks);
  return Outcome::Ok();
}

Outcome PayMainImpl::ShowUiHXQ() {
  CallPayFunc("HXQ");
  return Outcome::Ok();
}
Outcome PayMainImpl::ShowUiHYF() {
  CallPayFunc("HYF");
  return Outcome::Ok();
}
Outcome PayMainImpl::showOtherUI() {
  CallPayFunc("fkf");
  return Outcome::Ok();
}

namespace {

// Why the return bill in payment may not be left or dropped now: a refund of it was sent or done
// and no row records it (the buyer may have that money back). "" when it may.
std::string refundBinds() {
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || gvar::PaySaleData->CurSaleWay != "B") return "";
    flowNo = gvar::PayPayData->FlowNo;
  }
  if (flowNo.empty() || !OnlineRefundBound) return "";
  std::string why = OnlineRefundBound(flowNo, "");
  if (!why.empty()) logger::Info("单号[%s]%s", flowNo, why);
  return why;
}

// Sets the start state to 2, renews the roles and runs one key through the dispatcher.
void runKey(const CallFuncParam& call) {
  SetStartState(2);
  NewPay();
  (void)CallKeyFunc(call);
}

// The key that refunds one source payment line of a return, if any.
std::optional<CallFuncParam> refundKey(const model::TRmPayflow& line, bool returnAll, bool all) {
  std::string way = line.PayWay;
  for (auto& ch : way) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  CallFuncParam k;
  if (IsOwnChannel(way) || way == "CRD" || way == "WXF" || way == "ZFB" || way == "SAV" ||
      way == "RMB") {
    if (!all) return std::nullopt;
    if (IsOwnChannel(way))
      k.FuncId = "qpay";
    else if (way == "SAV") {
      k.FuncId = "hyf";
      k.Code = "ref";
    } else if (way == "RMB") {
      k.FuncId = "rmb";
      k.Input = logger::Format("%.2f", line.PayAmount);
    } else {
      std::string lower = way;
      for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      k.FuncId = lower;
    }
    return k;
  }
  if (way == "SHP" && returnAll) {
    k.FuncId = "hxq";
    return k;
  }
  if (!all) return std::nullopt;
  std::string lower = line.PayWay;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  k.FuncId = lower;
  k.Code = "Other";
  k.TData = "ref";
  return k;
}

void execWayPay(const CallFuncParam& call, int index) {
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) gvar::PayPayData->ReturnALLPayIndex = index;
  }
  runKey(call);
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PayPayData) gvar::PayPayData->ReturnALLPayIndex = -1;
}

Outcome firstSteps() {
  struct Facts {
    int payDataFlag = 0, caller = 0;
    bool autoSav = false, returnBill = false, wrdRefund = false, bySheet = false, all = false,
         returnAll = false, needMember = false;
    std::string memberCard;
    std::vector<model::TRmPayflow> source;
  } f;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || !gvar::CurSaleData) return Outcome::Ok();
    const auto& s = *gvar::PaySaleData;
    const auto& p = *gvar::PayPayData;
    f.payDataFlag = s.PayDataFlag;
    f.caller = p.Caller;
    f.autoSav = PosParam("pos_payamt_savepay") == "1" && gvar::CurSaleData->CurSaleWay == "A" &&
                gvar::IsOnline && !s.IsWRD && s.VipSaleState && s.CurVipData.ResidualAmt > 0;
    f.returnBill = gvar::CurSaleData->CurSaleWay == "B";
    f.source = p.ReturnSrcPayList;
    f.bySheet = s.IsReturnBySheet || s.ReturnALL;
    f.returnAll = s.ReturnALL;
    f.all = s.ReturnALL || f.source.size() == 1;
    if (f.returnBill && !gvar::CurSaleData->VipSaleState &&
        !gvar::CurSaleData->ReturnSrcSaleList.empty() &&
        !gvar::CurSaleData->ReturnSrcSaleList[0].CardNo.empty()) {
      f.needMember = true;
      f.memberCard = gvar::CurSaleData->ReturnSrcSaleList[0].CardNo;
    }
  }
  if (f.payDataFlag != 0 || f.caller != 0) return Outcome::Ok();
  if (f.autoSav) {
    CallFuncParam k;
    k.FuncId = "hyf";
    runKey(k);
  }
  if (!f.returnBill || f.source.empty()) return Outcome::Ok();
  if (f.needMember) {
    sale::VipLookup found = sale::Membership->GetVipInfo(f.memberCard);
    if (found.Code == 200) {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData->CurVipData = found.Member;
      gvar::CurSaleData->VipSaleState = true;
    }
  }
  if (f.source[0].Memo.find("微商城微订单") != std::string::npos) {
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PaySaleData) gvar::PaySaleData->IsWRD = true;
      if (gvar::CurSaleData) gvar::CurSaleData->IsWRD = true;
      if (gvar::PayPayData) {
        auto& w = gvar::PayPayData->WxPayInfo;
        w.OrderNo = f.source[0].VoucherNo;
        w.PayMode = "WZF";
        w.PaymodeName = "微支付";
        w.Amount = gvar::PayPayData->RemainAmt;
      }
    }
    CallFuncParam k;
    k.FuncId = "wdd";
    runKey(k);
    return Outcome::Ok();
  }
  if (!f.bySheet) return Outcome::Ok();
  for (size_t i = 0; i < f.source.size(); ++i) {
    if (auto k = refundKey(f.source[i], f.returnAll, f.all)) execWayPay(*k, static_cast<int>(i));
  }
  return Outcome::Ok();
}

}  // namespace

Outcome PayMainImpl::StartPay() {
  Outcome result = Outcome::Ok();
  sale::SharedFuncs->CatchPanic(0, [&] {
    struct SetUp {
      ~SetUp() { SetStartState(2); }
    } setUp;
    SetStartState(1);
    result = PayCommon->CalcPayAmt();
    int model = 0;
    std::vector<model::AutoExecData> first;
    {
      std::lock_guard lock(gvar::BillLock);
      if (!gvar::PayPayData || !gvar::PaySaleData) {
        result = Outcome::Fail("支付数据未初始化!");
      } else {
        model = gvar::PayPayData->PayModel;
        first = gvar::PayPayData->FirstExecFunc;
        if (model == 0) gvar::PaySaleData->PosState = "PAY";
      }
    }
    if (result.ok && model != 0) {
      // A code scanned on the sale screen is paid once, after the figures.
      SetStartState(2);
      for (const auto& step : first) {
        CallFuncParam k;
        k.FuncId = "rmb";
        k.Input = step.Param;
        k.TData = "sale_scan_qrcode";
        NewPay();
        (void)CallKeyFunc(k);
      }
      return;
    }
    if (result.ok) result = PayCommon->ShowPayUI();
    if (result.ok) {
      SetStartState(2);
      for (const auto& step : first) {
        CallFuncParam k;
        k.FuncId = "rmb";
        k.Input = step.Param;
        NewPay();
        (void)CallKeyFunc(k);
      }
      firstSteps();
    }
    if (!result.ok) {
      SetStartState(2);
      sale::PayCallbacks cb = TakeCallbacks();
      if (cb.EXitPay) result = cb.EXitPay("1");
    }
  });
  return result;
}

namespace {

// Why the return in payment may not be left or dropped now: a stored-value refund of it whose
// answer was lost is asked first. Still unknown, it keeps the return; given back to the card, it
// becomes the return's row. "" when it may go.
std::string refundStillOpen() {
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || gvar::PaySaleData->CurSaleWay != "B") return "";
    flowNo = gvar::PayPayData->FlowNo;
  }
  if (flowNo.empty() || !vip::iVipPay) return "";
  model::ResultData open = vip::iVipPay->SavRefundOpen(flowNo);
  if (open.Code == 0) return "";
  if (open.Code != 200) return open.Msg;
  CallFuncParam c;
  c.FuncId = "sav";
  c.Code = "ref";
  Outcome taken = PayCommon->execPay(c);
  if (!taken.ok && !taken.msg.empty()) return taken.msg;
  return "储值卡退款已成功,已记入付款记录!";
}

// Why the sale in payment may not be left or dropped now: a stored-value deduction of it whose
// answer was lost is asked first. Still unknown, it keeps the bill; taken by the card, it becomes
// the bill's row (what the card paid stays with the bill). "" when it may go.
std::string deductionBinds() {
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || gvar::PaySaleData->CurSaleWay == "B") return "";
    flowNo = gvar::PayPayData->FlowNo;
  }
  if (flowNo.empty() || !vip::iVipPay) return "";
  model::ResultData found = vip::iVipPay->SavDeductionOpen(flowNo);
  if (found.Code == 0) return "";
  if (found.Code != 200) {
    logger::Info("单号[%s]%s", flowNo, found.Msg);
    return found.Msg;
  }
  CallFuncParam c;
  c.FuncId = "sav";
  c.TData = Json{{"DialogResult", "OK"}, {"SavTempDTO", found.Data}}.dump();
  Outcome taken = PayCommon->execPay(c);
  if (!taken.ok && !taken.msg.empty()) return taken.msg;
  return "储值卡扣款已成功,已记入付款记录!";
}

}  // namespace

std::string GiveBackBinds(const std::function<Outcome(CallFuncParam&)>& couponKey) {
  std::string flowNo;
  bool returnBill = false;
  std::vector<model::TRmPayflow> source;
  std::vector<std::string> recorded;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData) return "";
    flowNo = gvar::PayPayData->FlowNo;
    returnBill = gvar::PaySaleData->CurSaleWay == "B";
    source = gvar::PayPayData->ReturnSrcPayList;
    for (const auto& r : gvar::PayPayData->PayList)
      if (r.PayWay == "SHP") recorded.push_back(r.PayCard);
  }
  if (flowNo.empty() || !vip::iCoupon) return "";
  model::ResultData found = vip::iCoupon->GiveBacksOpen(flowNo);
  if (found.Code == 0) return "";
  if (found.Code != 200) return found.Msg;
  if (!returnBill || !found.Data.is_array()) return "";
  bool taken = false;
  for (const Json& id : found.Data) {
    if (!id.is_string()) continue;
    // A coupon the return already records is settled.
    if (std::find(recorded.begin(), recorded.end(), id.get<std::string>()) != recorded.end())
      continue;
    for (size_t i = 0; i < source.size(); ++i) {
      std::string way = source[i].PayWay;
      for (auto& ch : way) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (way != "SHP" || source[i].PayCard != id.get<std::string>()) continue;
      {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PayPayData) gvar::PayPayData->ReturnALLPayIndex = static_cast<int>(i);
      }
      CallFuncParam c;
      c.FuncId = "shp";
      Outcome row = couponKey(c);
      {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PayPayData) gvar::PayPayData->ReturnALLPayIndex = -1;
      }
      if (!row.ok && !row.msg.empty()) return row.msg;
      taken = true;
      recorded.push_back(id.get<std::string>());
      break;
    }
  }
  return taken ? "优惠券已退回商城,已记入付款记录!" : "";
}

namespace {

std::string giveBackBinds() {
  return GiveBackBinds([](CallFuncParam& c) { return PayCommon->execPay(c); });
}

}  // namespace

Outcome PayMainImpl::exitPay(const std::string&) {
  const int start = StartState();
  bool busy = false, rows = false, recharge = false;
  {
    std::lock_guard lock(gvar::BillLock);
    busy = gvar::PayPayData && gvar::PayPayData->IsBusy;
    rows = gvar::PayPayData && !gvar::PayPayData->PayList.empty();
    recharge = gvar::PayPayData && gvar::PayPayData->Caller == 1;
  }
  if (busy) {
    logger::Info("正在支付中,不能退出!");
    return Outcome::Fail("正在支付中,不能退出!");
  }
  if (start != 2) {
    logger::Info("正在准备结算数据,不能退出!");
    return Outcome::Fail("正在准备结算数据,不能退出!");
  }
  if (rows) return Outcome::Fail("已存在付款记录,不能退出!");
  if (std::string why = refundBinds(); !why.empty()) return Outcome::Fail(why);
  if (std::string open = refundStillOpen(); !open.empty()) return Outcome::Fail(open);
  if (std::string kept = deductionBinds(); !kept.empty()) return Outcome::Fail(kept);
  if (std::string kept = giveBackBinds(); !kept.empty()) return Outcome::Fail(kept);
  if (Completion) {
    if (Outcome kept = Completion->Abandoned("退出"); !kept.ok) return kept;
  }
  Outcome closed = PayCommon->closePayUI();
  bool parked = false;
  {
    std::lock_guard lock(gvar::BillLock);
    parked = sale::ParkedPaySaleData && !sale::ParkedPaySaleData->SaleList.empty();
  }
  if (recharge && parked) return Outcome::Fail(closed.msg);
  if (!closed.ok) return closed;
  sale::PayCallbacks cb = TakeCallbacks();
  if (!cb.EXitPay) return Outcome::Fail(NotBuilt("结算"));
  return cb.EXitPay("1");
}

Outcome PayMainImpl::cancelPay() {
  auto counted = [](Outcome o) {
    sale::SharedFuncs->WatchFunc("整单取消");
    return o;
  };
  bool rows = false, busy = false;
  {
    std::lock_guard lock(gvar::BillLock);
    rows = gvar::PayPayData && !gvar::PayPayData->PayList.empty();
    busy = gvar::PayPayData && gvar::PayPayData->IsBusy;
  }
  if (rows) return counted(Outcome::Fail("已存在付款记录,不能整单取消!"));
  if (std::string open = refundStillOpen(); !open.empty()) return counted(Outcome::Fail(open));
  const int start = StartState();
  if (busy) {
    logger::Info("正在支付中,不能整单取消!");
    return Outcome::Fail("正在支付中,不能整单取消!");
  }
  if (start != 2) {
    logger::Info("正在准备结算数据,不能整单取消!");
    return Outcome::Fail("正在准备结算数据,不能整单取消!");
  }
  if (std::string kept = deductionBinds(); !kept.empty()) return counted(Outcome::Fail(kept));
  if (std::string kept = giveBackBinds(); !kept.empty()) return counted(Outcome::Fail(kept));
  sale::GrantResult grant = sale::SharedFuncs->PosCheckGrant(OperId(), 6);
  if (!grant.granted) {
    // A refused right is a refusal: the page keeps the payment screen and shows why.
    return Outcome::Fail(grant.msg);
  }
  if (std::string why = refundBinds(); !why.empty()) return counted(Outcome::Fail(why));
  if (Completion) {
    if (Outcome kept = Completion->Abandoned("整单取消"); !kept.ok) return counted(kept);
  }
  Outcome closed = PayCommon->closePayUI();
  if (!closed.ok) return counted(closed);
  sale::PayCallbacks cb = TakeCallbacks();
  if (!cb.EXitPay) return counted(Outcome::Fail(NotBuilt("结算")));
  return counted(cb.EXitPay("0"));
}

Outcome PayMainImpl::VipRefreshPayData() {
  sale::PayCallbacks cb = TakeCallbacks();
  if (cb.RefreshSaleAmt) {
    if (Outcome o = cb.RefreshSaleAmt(); !o.ok) return o;
  }
  if (Outcome o = PayCommon->CalcPayAmt(); !o.ok) return o;
  return PayCommon->RefreshPayData();
}

}  // namespace zavropos::pay
