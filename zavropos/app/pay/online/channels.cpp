// The payment core's tender of an online channel: the checks before a channel is called, the
// source payment a return refunds, the call, the payment row's values, the voice and the last
// dialog event; and the cancel of a running wait.
#include "zavropos/app/pay/online/channels.h"

#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/pay/online/zvp.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay {
namespace {

using online::Upper;
using online::ZvpParam;
using online::ZvpRetInfo;

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t end = s.find(sep, pos);
    parts.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return parts;
}

void speak(const std::string& phrase, float amount) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->pos_tts_open || !sale::Display) return;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::CurSaleData || gvar::CurSaleData->CurSaleWay != "A") return;
  }
  if (phrase == "收款失败") {
    sale::Display->PlayPay(phrase, 0);
  } else if (s->pos_tts_open_amount) {
    sale::Display->PlayPay(phrase, amount);
  } else {
    sale::Display->PlayPay("收款成功", 0);
  }
}

// The last dialog event of a tender; a failed background payment brings its bill back first.
void closeDialog(const std::string& payWay, bool paid, const std::string& errMsg) {
  model::MobilePayParam m;
  m.PayWay = payWay;
  bool restore = false, showUi = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) {
      m.PayUIStatus = gvar::PayPayData->PayUIStatus;
      m.CanChangeUI = gvar::PayPayData->Caller == 0;
    }
    if (!paid && gvar::CurPayData && gvar::CurPayData->PayModel == 1 && gvar::PayPayData) {
      restore = true;
      if (gvar::CurSaleData && gvar::CurSaleData->PayDataFlag == 0)
        gvar::PayPayData->PayDataFlag = 1;
      showUi = gvar::PayPayData->PayUIStatus == 0;
    }
  }
  if (restore) {
    PayCommon->CalcPayAmt();
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData) gvar::CurSaleData->PosState = "PAY";
      if (gvar::PaySaleData) gvar::PaySaleData->PosState = "PAY";
    }
    if (showUi) PayCommon->ShowPayUI();
  }
  m.PayStatus = paid ? 3 : 0;
  if (!paid) m.ErrMsg = errMsg;
  if (sale::Pages) sale::Pages->CallUIFunc("MobilePay", "CallCommonFunc", model::ToJson(m), false);
}

std::optional<model::TBdPaymentInfo> row(const std::string& way) {
  std::optional<model::TBdPaymentInfo> found;
  for (const auto& w : gfunc::PayWayList.Get())
    if (Upper(w.PayWay) == way) found = w;
  return found;
}

// The aggregated channel's tender.
ChannelTender ownChannel(const CallFuncParam& call, float amount) {
  ChannelTender out;
  auto refuse = [&](std::string text) {
    out.Msg = std::move(text);
    return out;
  };
  if (gfunc::CurSaleParams.Load()->studydisplay) return refuse("培训状态下,澜岳支付功能键无效!");
  if (SysParam("vrelpay_shopno").empty()) return refuse("澜岳支付商户号未设置,请到后台设置!");
  if (gfunc::Cents(amount) == 0) return refuse("支付金额为0,无须交易!");
  ZvpParam p;
  bool saleBill = false, recharge = false, returnAll = false;
  std::vector<model::TRmPayflow> sources;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData) return refuse("支付已取消,如已付款将原路退款!");
    saleBill = gvar::PaySaleData->CurSaleWay == "A";
    recharge = gvar::PayPayData->Caller == 1;
    returnAll = gvar::PaySaleData->ReturnALL;
    sources = gvar::PayPayData->ReturnSrcPayList;
    p.FlowNo = recharge ? gvar::PayPayData->SavCardAddAmtInfo.FlowNO : gvar::PayPayData->FlowNo;
  }
  if (saleBill && call.Code != "HX" && call.Input.empty()) return refuse("付款码为空!");
  auto qwx = row("QWX"), qzf = row("QZF"), qup = row("QUP");
  if (!qwx || !qzf || !qup) return refuse("澜岳Pay支付方式数据不完整!");
  if (!saleBill) {
    if (sources.empty())
      return refuse(recharge ? "反充值不能退澜岳Pay!" : "非按单退货不能退澜岳Pay!");
    bool paidBy = false, mixed = false;
    for (const auto& s : sources) {
      const std::string way = Upper(s.PayWay);
      if (way == "QWX" || way == "QZF" || way == "QUP") {
        paidBy = true;
        if (p.RetTradeNo.empty()) {
          auto parts = split(s.Memo, '/');
          if (parts.size() >= 2) {
            p.RetTradeNo = parts[0];
            p.RetOrgTradeTime = parts[1];
            p.SrcPayAmt = s.PayAmount;
            p.RetPayWay = way == "QUP" ? "UNIONPAY" : way == "QWX" ? "WX" : "ALI";
          }
        }
      } else if (way != "CHG" && way != "GIF") {
        mixed = true;
      }
    }
    if (!paidBy) return refuse("原单未使用澜岳Pay支付,不能退澜岳Pay!");
    if (mixed && !returnAll) return refuse("按单退货退澜岳Pay,原单付款方式必须全部为澜岳Pay!");
    if (p.RetTradeNo.empty() || p.RetOrgTradeTime.empty() || p.RetPayWay.empty())
      return refuse("原单数据错误,不能退澜岳Pay!");
  }
  p.Input = call.Input;
  p.PayAmt = amount;
  p.IsHX = call.Code == "HX";
  // The bill is journaled before the trade starts, so that a kill during the payment leaves the
  // bill for the next start to give the paid trade its row in.
  if (saleBill && !ReadPending(p.FlowNo)) {
    PendingBill record;
    record.FlowNo = p.FlowNo;
    bool have = false;
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PaySaleData && gvar::PayPayData) {
        record.Bill = *gvar::PaySaleData;
        record.Pay = *gvar::PayPayData;
        have = true;
      }
    }
    if (have) {
      if (Status st = WritePending(record); !st.ok())
        logger::Error("单号[%s]写入待保存记录出错:%+v", p.FlowNo, st);
    }
  }
  float step = 0;
  std::string msg;
  ZvpRetInfo answer;
  logger::Trace("澜岳PAY传入参数：step=%.2f,%+v", step,
                model::ToJsonText(ZvpParam{p.FlowNo, p.PayAmt, sale::MaskCode(p.Input),
                                           p.RetOrgTradeTime, p.RetPayWay, p.RetTradeNo,
                                           p.SrcPayAmt, p.IsHX, p.DisAmt, p.UnDisAmt}));
  online::ZVP(p, answer, msg, step);
  logger::Trace("澜岳PAY返回参数msg=%s,step=%.2f,zvpRet=%+v", msg, step, model::ToJsonText(answer));
  const std::string word = answer.PayWay;
  const bool paidWallet = word == "WX" || word == "ALI" || word == "UNIONPAY";
  bool dropped = false;
  {
    std::lock_guard lock(gvar::BillLock);
    dropped = !gvar::PayPayData;
  }
  if (dropped) {
    // The record written before the call goes with the bill, unless rows made it the bill's.
    if (auto r = ReadPending(p.FlowNo); r && r->Pay.PayList.empty()) RemovePending(p.FlowNo);
    if (saleBill && paidWallet) online::RefundIfUnrecorded(answer.OutTradeNo);
    out.Dropped = true;
    return refuse(online::kCancelledText);
  }
  if (!paidWallet) JournalRows();  // no row came: the bill's record goes when it holds none
  if (step == -1) return refuse(msg);
  if (paidWallet) {
    const auto& r = word == "WX" ? *qwx : word == "ALI" ? *qzf : *qup;
    out.Paid = true;
    out.PayWay = Upper(r.PayWay);
    out.PayName = r.PayName;
    out.Memo = answer.OutTradeNo + "/" +
               (answer.TradeTime.empty() ? answer.OrgTradeTime : answer.TradeTime);
    speak(word == "UNIONPAY" ? "云闪付收款" : word == "WX" ? "微信收款" : "支付宝收款", amount);
    closeDialog("ZVP", true, "");
    return out;
  }
  if (!word.empty()) {
    answer.Msg = "澜岳Pay支付方式数据不完整,不能结算!";
    if (saleBill) online::RefundIfUnrecorded(answer.OutTradeNo);
  }
  speak("收款失败", 0);
  closeDialog("ZVP", false, answer.Msg);
  return refuse(answer.Msg);
}

// Gives a paid trade found at start its row in the unfinished bill of its flow number.
bool attachToPending(const online::PendingOrder& trade, const ZvpRetInfo& inner) {
  auto b = ReadPending(trade.FlowNo);
  if (!b || b->Finished || b->Bill.CurSaleWay != "A") return false;
  const std::string amountText = online::OpenAmount(trade.TotalAmount);
  std::optional<int64_t> cents = gfunc::ParseCents(amountText);
  if (!cents || *cents <= 0) return false;
  const double amount = gfunc::FromCents(*cents);
  const std::string word = inner.PayWay.empty() ? trade.PayWay : inner.PayWay;
  const std::string code = word == "WX"         ? "QWX"
                           : word == "ALI"      ? "QZF"
                           : word == "UNIONPAY" ? "QUP"
                                                : "";
  auto way = code.empty() ? std::nullopt : row(code);
  if (!way) return false;
  const FigureRules figures = CurrentFigureRules();
  CalcPayAmounts(b->Bill, b->Pay, figures);
  TenderValues v;
  v.PayWay = code;
  v.PayName = way->PayName;
  v.Memo =
      inner.OutTradeNo + "/" + (inner.TradeTime.empty() ? inner.OrgTradeTime : inner.TradeTime);
  v.FlowNo = trade.FlowNo;
  v.Amount = amount;
  v.Rate = 1;
  v.Chg = gfunc::FromCents(gfunc::Cents(b->Pay.PaedAmt) + *cents -
                           std::llabs(gfunc::Cents(b->Pay.TotalRemainAmt)));
  auto s = gfunc::CurSaleParams.Load();
  WriteTenderRows(b->Bill, b->Pay, v,
                  RowRules{s->pos_chg_sav, s->pos_getnum_gwj, OperId(), OperPkId()});
  CalcPayAmounts(b->Bill, b->Pay, figures);
  if (Status st = WritePending(*b); !st.ok()) {
    logger::Error("单号[%s]写入待保存记录出错:%+v", trade.FlowNo, st);
    return false;
  }
  return true;
}

class ChannelsImpl final : public IChannels {
 public:
  ChannelTender Pay(const std::string& payWay, const CallFuncParam& call, float amount) override {
    if (IsOwnChannel(payWay)) return ownChannel(call, amount);
    ChannelTender t;
    t.Msg = NotBuilt(payWay);
    return t;
  }
  Outcome BankInput(CallFuncParam&) override { return Outcome::Fail(NotBuilt("bank")); }
  model::ResultData CancelMobilePay(const std::string& code) override {
    std::string channel;
    if (code == "ZVP_WX" || code == "ZVP_ALI" || code == "ZVP_QUP") channel = "ZVP";
    if (code == "CRD_WX" || code == "CRD_ALI" || code == "CRD_QUP") channel = "CRD";
    if (code == "WX" || code == "ZFB") channel = code;
    if (channel.empty()) return {400, "传入参数错误!", nullptr};
    online::Slot(channel).Cancel();
    return {0, "", nullptr};
  }
};

}  // namespace

void BindChannels() {
  Channels.Set(std::make_unique<ChannelsImpl>());
  OnlineTradeOpen = [](const std::string& flowNo) { return online::BillHasOpenTrade(flowNo); };
}

void ResumeWithTrades() {
  online::RecoverZvpTrades(attachToPending, os::Now() + std::chrono::seconds(15));
  if (!ResumePending()) return;
  bool covered = false;
  TenderEnd end;
  end.FuncId = "qpay";
  WithPayment([&](InPayment p) {
    if (p.Pay.PayList.empty()) return;
    const int64_t over =
        gfunc::Cents(p.Pay.PaedAmt) - std::llabs(gfunc::Cents(p.Pay.TotalRemainAmt));
    covered = over >= 0;
    end.State = 2;
    end.Chg = static_cast<float>(gfunc::FromCents(over));
    end.FlowNo = p.Pay.FlowNo;
  });
  if (covered && Completion) Completion->Complete(end);
}

}  // namespace zavropos::pay
