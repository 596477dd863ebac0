// The payment core's tender of an online channel: the checks before a channel is called, the
// source payment a return refunds, the call, the payment row's values, the voice and the last
// dialog event; and the cancel of a running wait.
#include "zavropos/app/pay/online/channels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/pay/online/relays.h"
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

// The pay-way row of a code: the last one of it, or with `first` the first.
std::optional<model::TBdPaymentInfo> row(const std::string& way, bool first = false) {
  std::optional<model::TBdPaymentInfo> found;
  for (const auto& w : gfunc::PayWayList.Get()) {
    if (Upper(w.PayWay) != way) continue;
    found = w;
    if (first) break;
  }
  return found;
}

// "%.0f" of |yuan| x 100 read back: the relays' whole fen.
float fenOf(double yuan) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(yuan) * 100);
  return std::strtof(buf, nullptr);
}

// What a channel's answer means for the payment row.
struct Answered {
  std::string rowCode;  // the pay-way row it is stored under; "" when it is no payment
  std::string memo;     // what a later return by bill reads back
  std::string failText;
  std::string outTradeNo;      // our number, for the refund of a paid trade no row takes
  bool unknownWallet = false;  // paid, under a wallet the till has no row for
  std::string phrase;
};

Answered answered(const ZvpRetInfo& a) {
  Answered r;
  r.failText = a.Msg;
  r.outTradeNo = a.OutTradeNo;
  const std::string& w = a.PayWay;
  r.rowCode = w == "WX" ? "QWX" : w == "ALI" ? "QZF" : w == "UNIONPAY" ? "QUP" : "";
  r.unknownWallet = r.rowCode.empty() && !w.empty();
  r.memo = a.OutTradeNo + "/" + (a.TradeTime.empty() ? a.OrgTradeTime : a.TradeTime);
  r.phrase = w == "UNIONPAY" ? "云闪付收款" : w == "WX" ? "微信收款" : "支付宝收款";
  return r;
}
// The bank channel keeps every sub-channel under its one row; the memo's letter names it.
Answered bankAnswered(const ZvpRetInfo& a) {
  Answered r;
  r.failText = a.Msg;
  r.outTradeNo = a.OutTradeNo;
  const std::string& w = a.PayWay;
  if (!w.empty()) r.rowCode = "CRD";
  const std::string letter = w == "ALI" ? "A" : w == "WX" ? "W" : w == "UNIONPAY" ? "U" : "";
  r.memo = a.OutTradeNo + "/" + (a.TradeTime.empty() ? a.OrgTradeTime : a.TradeTime) + "/" + letter;
  r.phrase = letter == "A"   ? "支付宝收款"
             : letter == "U" ? "云闪付收款"
             : letter == "W" ? "微信收款"
                             : "收款成功";
  return r;
}
Answered answered(const online::WXRspInfo& a) {
  Answered r;
  r.failText = a.ErrCodeDes;
  r.outTradeNo = a.OutTradeNo;
  if (!a.OutTradeNo.empty()) r.rowCode = "WXF";
  r.memo = a.OutTradeNo;
  r.phrase = "微信收款";
  return r;
}
Answered answered(const online::AliPayRspInfo& a) {
  Answered r;
  r.failText = a.Response.Msg;
  r.outTradeNo = a.Response.OutTradeNo;
  if (!a.Response.TradeNo.empty()) r.rowCode = "ZFB";
  r.memo = a.Response.TradeNo;
  r.phrase = "支付宝收款";
  return r;
}

// One branch of the channel tender: its texts, rows and the reading of a source payment.
struct Branch {
  const char* name;   // in the texts: "澜岳Pay", "微信", "支付宝"
  const char* event;  // the dialog's PayWay
  const char* code;   // the channel's pending-file code
  const char* training;
  std::function<std::string()> setUp;  // "" when the channel can be used
  std::vector<std::string> rows;       // the pay-way rows it needs
  const char* rowsMissing;
  const char *recharge, *noSource, *notPaid, *mixed, *badSource;
  // Fills the return fields from a qualifying source payment; false when it does not qualify.
  std::function<bool(const model::TRmPayflow&, const std::string& payWay, ZvpParam&)> source;
  bool testAllFields;  // RetTradeNo, RetOrgTradeTime and RetPayWay, else RetTradeNo only
  // The call: the answer read for the row, the call's message and step.
  std::function<Answered(const ZvpParam&, std::string& msg, float& step)> call;
  std::function<void(const std::string& outTradeNo)> refundUnrecorded;
};

template <class A>
Answered answeredOf(const A& a) {
  return answered(a);
}

template <class A>
std::function<Answered(const ZvpParam&, std::string&, float&)> callOf(
    const online::Protocol<A>& proto, Answered (*read)(const A&) = answeredOf<A>) {
  return [&proto, read](const ZvpParam& p, std::string& msg, float& step) {
    A answer{};
    online::RunChannel(proto, p, answer, msg, step);
    return read(answer);
  };
}
template <class A>
std::function<void(const std::string&)> refundOf(const online::Protocol<A>& proto) {
  return [&proto](const std::string& no) { online::RefundIfUnrecorded(proto, no); };
}

bool allSet(std::initializer_list<const char*> ids) {
  for (const char* id : ids)
    if (SysParam(id).empty()) return false;
  return true;
}

const Branch& ownBranch() {
  static const Branch b{
      "澜岳Pay",
      "ZVP",
      "ZVP",
      "培训状态下,澜岳支付功能键无效!",
      [] { return SysParam("vrelpay_shopno").empty() ? "澜岳支付商户号未设置,请到后台设置!" : ""; },
      {"QWX", "QZF", "QUP"},
      "澜岳Pay支付方式数据不完整!",
      "反充值不能退澜岳Pay!",
      "非按单退货不能退澜岳Pay!",
      "原单未使用澜岳Pay支付,不能退澜岳Pay!",
      "按单退货退澜岳Pay,原单付款方式必须全部为澜岳Pay!",
      "原单数据错误,不能退澜岳Pay!",
      [](const model::TRmPayflow& s, const std::string&, ZvpParam& p) {
        const std::string way = Upper(s.PayWay);
        if (way != "QWX" && way != "QZF" && way != "QUP") return false;
        auto parts = split(s.Memo, '/');
        if (parts.size() >= 2) {
          p.RetTradeNo = parts[0];
          p.RetOrgTradeTime = parts[1];
          p.SrcPayAmt = static_cast<float>(s.PayAmount);
          p.RetPayWay = way == "QUP" ? "UNIONPAY" : way == "QWX" ? "WX" : "ALI";
        }
        return true;
      },
      true,
      callOf(online::ZvpProtocol()),
      refundOf(online::ZvpProtocol())};
  return b;
}

const Branch& bankBranch() {
  static const Branch b{
      "银联",
      "CRD",
      "CRD",
      "培训状态下,银联功能键无效!",
      [] {
        const int state = gfunc::GetBankInfoState();
        if (state == 2) return "银联商户信息未完成加载,请稍后!";
        if (state != 1 || gfunc::CurBankInfo.Get().MchNo.empty()) return "请先配置银行云接口商户!";
        return "";
      },
      {"CRD"},
      "银联支付方式数据不完整!",
      "反充值不能退银联!",
      "非按单退货不能退银联!",
      "原单未使用银联支付,不能退银联!",
      "按单退货退银联,原单付款方式必须全部为银联!",
      "原单数据错误,不能退银联!",
      [](const model::TRmPayflow& s, const std::string&, ZvpParam& p) {
        if (!IsBankChannel(Upper(s.PayWay))) return false;
        auto parts = split(s.Memo, '/');
        if (parts.size() >= 3) {
          p.RetTradeNo = parts[0];
          p.RetOrgTradeTime = parts[1];
          p.SrcPayAmt = static_cast<float>(s.PayAmount);
          const std::string& l = parts[2];
          p.RetPayWay = l == "A" ? "ALI" : l == "U" ? "UNIONPAY" : l == "W" ? "WX" : "";
        }
        return true;
      },
      true,
      callOf(online::BankProtocol(), bankAnswered),
      refundOf(online::BankProtocol())};
  return b;
}

const Branch& wxBranch() {
  static const Branch b{
      "微信",
      "WX",
      "WX",
      "培训状态下,微信支付功能键无效!",
      [] {
        return allSet({"wzf_appid", "wzf_mch_id", "wzf_sub_mch_id", "wzf_paternerkey"})
                   ? ""
                   : "未开通微信支付,请到后台设置!";
      },
      {"WXF"},
      "微信支付方式数据不完整!",
      "反充值不能退微信!",
      "非按单退货不能退微信!",
      "原单未使用微信支付,不能退微信!",
      "按单退货退微信,原单付款方式必须全部为微信支付!",
      "原单数据错误,不能退微信!",
      [](const model::TRmPayflow& s, const std::string& payWay, ZvpParam& p) {
        if (Upper(s.PayWay) != payWay || s.Memo.empty()) return false;
        p.RetTradeNo = s.Memo;
        p.RetOrgTradeTime = s.OperDate;
        p.SrcPayAmt = fenOf(s.PayAmount);
        p.RetPayWay = payWay;
        return true;
      },
      false,
      callOf(online::WxProtocol()),
      refundOf(online::WxProtocol())};
  return b;
}

const Branch& aliBranch() {
  static const Branch b{"支付宝",
                        "ZFB",
                        "ZFB",
                        "培训状态下,支付宝支付功能键无效!",
                        [] {
                          const bool ok =
                              SysParam("alipay_UseAuthoriza") == "1"
                                  ? allSet({"alipay_appid"})
                                  : allSet({"alipay_appid", "alipay_key", "alipay_public_key"});
                          return ok ? "" : "未开通支付宝支付,请到后台设置!";
                        },
                        {"ZFB"},
                        "支付宝支付方式数据不完整!",
                        "反充值不能退支付宝!",
                        "非按单退货不能退支付宝!",
                        "原单未使用支付宝支付,不能退支付宝!",
                        "按单退货退支付宝,原单付款方式必须全部为支付宝支付!",
                        "原单数据错误,不能退支付宝!",
                        [](const model::TRmPayflow& s, const std::string& payWay, ZvpParam& p) {
                          if (Upper(s.PayWay) != payWay || s.Memo.empty()) return false;
                          p.RetTradeNo = s.Memo;
                          p.RetOrgTradeTime = s.OperDate;
                          p.SrcPayAmt = static_cast<float>(s.PayAmount);
                          p.RetPayWay = payWay;
                          return true;
                        },
                        false,
                        callOf(online::AliProtocol()),
                        refundOf(online::AliProtocol())};
  return b;
}

// The Alipay sale's discountable and undiscountable amounts by alipay_dis_mode.
void aliAmounts(ZvpParam& p, double amount) {
  std::string mode = SysParam("alipay_dis_mode");
  if (mode.empty()) mode = "3";
  bool firstTender = true, special = false;
  {
    std::lock_guard lock(gvar::BillLock);
    firstTender = !gvar::PayPayData || gvar::PayPayData->PayList.empty();
    if (gvar::PaySaleData)
      for (const auto& l : gvar::PaySaleData->SaleList)
        if (!l.SpecFlag.empty()) special = true;
  }
  const std::string all = online::Money2(amount), none = online::Money2(0);
  bool discountable = false;
  if (mode == "3") discountable = firstTender;
  if (mode == "2") discountable = firstTender && !special;
  p.DisAmt = discountable ? all : none;
  p.UnDisAmt = discountable ? none : all;
}

// The tender of an online channel: the checks, the source payment of a return, the call and the
// payment row's values.
ChannelTender channelTender(const Branch& br, const std::string& payWay, const CallFuncParam& call,
                            float amount) {
  ChannelTender out;
  auto refuse = [&](std::string text) {
    out.Msg = std::move(text);
    return out;
  };
  if (gfunc::CurSaleParams.Load()->studydisplay) return refuse(br.training);
  if (std::string why = br.setUp(); !why.empty()) return refuse(why);
  if (gfunc::Cents(amount) == 0) return refuse("支付金额为0,无须交易!");
  ZvpParam p;
  bool saleBill = false, recharge = false, returnAll = false;
  std::vector<model::TRmPayflow> sources;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData) return refuse(online::kCancelledText);
    saleBill = gvar::PaySaleData->CurSaleWay == "A";
    recharge = gvar::PayPayData->Caller == 1;
    returnAll = gvar::PaySaleData->ReturnALL;
    sources = gvar::PayPayData->ReturnSrcPayList;
    p.FlowNo = recharge ? gvar::PayPayData->SavCardAddAmtInfo.FlowNO : gvar::PayPayData->FlowNo;
  }
  if (saleBill && call.Code != "HX" && call.Input.empty()) return refuse("付款码为空!");
  std::map<std::string, model::TBdPaymentInfo> rows;
  for (const std::string& code : br.rows) {
    // A channel of one row takes its first; the own channel's later rows replace earlier ones.
    auto r = row(code, br.rows.size() == 1);
    if (!r) return refuse(br.rowsMissing);
    rows[code] = *r;
  }
  if (!saleBill) {
    if (sources.empty()) return refuse(recharge ? br.recharge : br.noSource);
    bool paidBy = false, mixed = false;
    for (const auto& s : sources) {
      ZvpParam found;
      if (br.source(s, payWay, found)) {
        paidBy = true;
        if (p.RetTradeNo.empty()) {
          p.RetTradeNo = found.RetTradeNo;
          p.RetOrgTradeTime = found.RetOrgTradeTime;
          p.SrcPayAmt = found.SrcPayAmt;
          p.RetPayWay = found.RetPayWay;
        }
      } else if (Upper(s.PayWay) != "CHG" && Upper(s.PayWay) != "GIF") {
        mixed = true;
      }
    }
    if (!paidBy) return refuse(br.notPaid);
    if (mixed && !returnAll) return refuse(br.mixed);
    if (p.RetTradeNo.empty() ||
        (br.testAllFields && (p.RetOrgTradeTime.empty() || p.RetPayWay.empty())))
      return refuse(br.badSource);
  }
  p.Input = call.Input;
  p.PayAmt = std::string(br.code) == "WX" ? fenOf(amount) : amount;
  p.IsHX = call.Code == "HX";
  if (std::string(br.code) == "ZFB" && saleBill) aliAmounts(p, amount);
  // The bill is journaled before the trade starts, so that a kill during the payment leaves the
  // bill for the next start to give the paid trade its row in; a return bill so that a kill while
  // its refund is on its way brings it back, its next attempt settling the same request.
  if (!ReadPending(p.FlowNo)) {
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
  ZvpParam traced = p;
  traced.Input = sale::MaskCode(p.Input);
  const std::string traceName = std::string(br.code) == "ZVP" ? "澜岳PAY" : br.name;
  logger::Trace("%s传入参数：step=%.2f,%+v", traceName, step, model::ToJsonText(traced));
  Answered a = br.call(p, msg, step);
  logger::Trace("%s返回参数msg=%s,step=%.2f,row=%s,memo=%s", traceName, msg, step, a.rowCode,
                a.memo);
  const bool paid = step != -1 && !a.rowCode.empty();
  bool dropped = false;
  {
    std::lock_guard lock(gvar::BillLock);
    dropped = !gvar::PayPayData;
  }
  if (dropped) {
    // The record written before the call goes with the bill, unless rows made it the bill's.
    if (auto r = ReadPending(p.FlowNo); r && r->Pay.PayList.empty()) RemovePending(p.FlowNo);
    if (saleBill && (paid || a.unknownWallet)) br.refundUnrecorded(a.outTradeNo);
    out.Dropped = true;
    return refuse(saleBill ? online::kCancelledText : online::kRefundCancelledText);
  }
  // No row came: the bill's record goes when it holds none, unless its refund was sent or done.
  if (!paid && !online::BillHasRefund(p.FlowNo)) JournalRows();
  const std::string channel = br.code;
  if (step == -1) {
    if (channel == "WX" || channel == "ZFB") speak("收款失败", 0);
    return refuse(msg);
  }
  if (paid) {
    const auto& r = rows.at(a.rowCode);
    out.Paid = true;
    out.PayWay = Upper(r.PayWay);
    out.PayName = r.PayName;
    out.Memo = a.memo;
    speak(a.phrase, amount);
    closeDialog(br.event, true, "");
    return out;
  }
  if (a.unknownWallet) {
    a.failText = std::string(br.name) + "支付方式数据不完整,不能结算!";
    if (saleBill) br.refundUnrecorded(a.outTradeNo);
  }
  if (channel != "CRD") speak("收款失败", 0);
  closeDialog(br.event, false, a.failText);
  return refuse(a.failText);
}

const Branch* branchOf(const std::string& payWay) {
  if (IsOwnChannel(payWay)) return &ownBranch();
  if (IsBankChannel(payWay)) return &bankBranch();
  if (payWay == "WXF") return &wxBranch();
  if (payWay == "ZFB") return &aliBranch();
  return nullptr;
}

// Gives a paid trade found at start its row in the unfinished bill of its flow number.
bool attachToPending(const online::PendingOrder& trade, const Answered& a) {
  auto b = ReadPending(trade.FlowNo);
  if (!b || b->Finished || b->Bill.CurSaleWay != "A") return false;
  const std::string amountText = online::OpenAmount(trade.TotalAmount);
  std::optional<int64_t> cents = gfunc::ParseCents(amountText);
  if (!cents || *cents <= 0) return false;
  const double amount = gfunc::FromCents(*cents);
  auto way = a.rowCode.empty() ? std::nullopt : row(a.rowCode);
  if (!way) return false;
  const FigureRules figures = CurrentFigureRules();
  CalcPayAmounts(b->Bill, b->Pay, figures);
  // A channel's tender is the rest of the bill at its start, so a trade larger than what the bill
  // still owes is not its payment: another tender (the new scan after a cancel) paid it already.
  // Its row would keep only the rest, or nothing, of the money charged: it is given back whole.
  const int64_t owed =
      std::llabs(gfunc::Cents(b->Pay.TotalRemainAmt)) - gfunc::Cents(b->Pay.PaedAmt);
  if (*cents > owed) {
    logger::Info("线上支付[%s]金额[%s]大于单号[%s]未付金额[%.2f],不补入,原路退款", trade.OutTradeNo,
                 amountText, trade.FlowNo, gfunc::FromCents(std::max<int64_t>(owed, 0)));
    return false;
  }
  TenderValues v;
  v.PayWay = a.rowCode;
  v.PayName = way->PayName;
  v.Memo = a.memo;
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

template <class A>
void recover(const online::Protocol<A>& proto, os::TimePoint deadline,
             Answered (*read)(const A&) = answeredOf<A>) {
  online::RecoverTrades<A>(
      proto,
      [read](const online::PendingOrder& t, const A& a) { return attachToPending(t, read(a)); },
      deadline);
}

class ChannelsImpl final : public IChannels {
 public:
  ChannelTender Pay(const std::string& payWay, const CallFuncParam& call, float amount) override {
    if (const Branch* br = branchOf(payWay)) return channelTender(*br, payWay, call, amount);
    ChannelTender t;
    t.Msg = NotBuilt(payWay);
    return t;
  }
  // The bank key: the code from the bank scan dialog, routed like any scanned code.
  Outcome BankInput(CallFuncParam& call) override {
    if (gfunc::CurSaleParams.Load()->studydisplay)
      return Outcome::Fail("培训状态下,云银联扫码功能键无效!");
    const int state = gfunc::GetBankInfoState();
    if (state == 2) return Outcome::Fail("银联商户信息未完成加载,请稍后!");
    if (state != 1 || gfunc::CurBankInfo.Get().MchNo.size() < 2)
      return Outcome::Fail("请先配置银行云接口商户!");
    if (!sale::Pages) return Outcome::Fail("显示银联扫码界面失败!");
    sale::PageAnswer page = sale::Pages->CallUIFunc("BankInput", "CallPayFunc", Json(""), true);
    if (page.Code != 200) {
      logger::Error("显示银联扫码界面出错:%+v", page.Msg);
      return Outcome::Fail("显示银联扫码界面失败!");
    }
    const std::string code = page.Data.is_string() ? page.Data.get<std::string>() : "";
    if (code.empty()) return Outcome::Fail("");
    call.Input = code;
    call.FuncId = "crd";
    return PayCommon->CheckPayWay(call);
  }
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

std::unique_ptr<IChannels> NewChannels() { return std::make_unique<ChannelsImpl>(); }

void BindChannels() {
  // A return bill whose refund was sent or done is kept like a sale with a trade open: its next
  // attempt settles the refund under its number and gives the bill its row.
  OnlineTradeOpen = [](const std::string& flowNo) {
    return online::BillHasOpenTrade(flowNo) || online::BillHasRefund(flowNo);
  };
  OnlineRefundBound = [](const std::string& flowNo, const std::string& payWay) -> std::string {
    for (const auto& [code, refund] : online::BillRefunds(flowNo)) {
      // Every channel's return row keeps the refunded trade's number in its memo.
      bool rowed = false;
      {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PayPayData && gvar::PayPayData->FlowNo == flowNo) {
          for (const auto& row : gvar::PayPayData->PayList)
            if (!refund.TradeNo.empty() && row.Memo.find(refund.TradeNo) != std::string::npos)
              rowed = true;
        }
      }
      if (rowed) continue;
      const std::string way = Upper(payWay);
      const bool itsKey = (code == "ZVP" && IsOwnChannel(way)) ||
                          (code == "CRD" && IsBankChannel(way)) || (code == "WX" && way == "WXF") ||
                          (code == "ZFB" && way == "ZFB");
      if (!itsKey) return online::kRefundBoundText;
    }
    return "";
  };
}

void ResumeWithTrades() {
  // At most 15 s in all; what is still open then goes to the watchers.
  const os::TimePoint deadline = os::Now() + std::chrono::seconds(15);
  recover(online::ZvpProtocol(), deadline);
  recover(online::BankProtocol(), deadline, bankAnswered);
  recover(online::WxProtocol(), deadline);
  recover(online::AliProtocol(), deadline);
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
