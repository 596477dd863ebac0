// The payment's arithmetic: figures, total rounding, typed amounts, payment rows and the routing
// of payment codes.
#include "zavropos/app/pay/pay_logic.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::pay {

using gfunc::Cents;
using gfunc::FromCents;

namespace {

// Rounding to n decimals as the till has always made it: on the float of the amount while a
// float holds every cent of it (below 131,072), on the double past that.
double roundTotal(double amount, int n) {
  // A float has 24 significant bits, so just below 2^17 (131,072) its neighbours lie 1/128 apart,
  // finer than a cent; from there on the gap is 1/64 and cents would be lost.
  if (std::fabs(amount) < 131072) return gfunc::Round(static_cast<float>(amount), n);
  return gfunc::Round64(amount, n);
}

}  // namespace

// The step is compared in cents, so a float 0.1 matches case 10. Steps of 10 and 100 cents cut
// toward zero (12.37 gives 12.30 or 12.00), 5 and 50 round to one or no decimals, and an unlisted
// step leaves the amount as it is.
double SaleAmountPosDctMax(double amount, bool noRounding, float step) {
  if (noRounding) return amount;
  const int64_t c = Cents(amount);
  switch (Cents(step)) {
    case 10:
      return FromCents(c - c % 10);
    case 100:
      return FromCents(c - c % 100);
    case 5:
      return roundTotal(amount, 1);
    case 50:
      return roundTotal(amount, 0);
    // Cuts toward zero to a half unit: 12.62 has r = 62 and gives 12.50, 12.37 gives 12.00. For
    // negative amounts r is negative too, so -12.62 gives -12.50.
    case 90: {
      const int64_t r = c % 100;
      const int64_t w = c - r;
      if (r <= -50) return FromCents(w - 50);
      if (r >= 50) return FromCents(w + 50);
      return FromCents(w);
    }
    default:
      return amount;
  }
}

void CalcPayAmounts(const model::SaleData& bill, model::PayData& pay, const FigureRules& rules) {
  int64_t paid = 0, lev = 0;
  for (const auto& row : pay.PayList) {
    // Change rows ("D") stay out because the tender row beside them keeps the full amount given;
    // counting both would distort the paid sum.
    if (row.PayWay == "SHC" || row.SellWay == "D") continue;
    if (row.PayWay == "LEV") {
      paid -= Cents(row.ConvertAmt);
      lev += Cents(row.PayAmount);
    } else {
      // Where the change was netted into the tender row, ConvertAmt holds only the part due.
      // Adding ChgAmt restores what was given: 80 + 20 = 100.
      paid += Cents(static_cast<double>(row.ConvertAmt) + static_cast<double>(row.ChgAmt));
    }
  }
  pay.PaedAmt = FromCents(paid);
  // With Caller 1 (a stored-value top-up) the due amounts and the discount already in `pay` are
  // kept, not derived from the bill.
  if (pay.Caller != 1) {
    pay.RealBalancePayAmt = FromCents(Cents(bill.TotalAmt));
    pay.BalancePayAmt =
        FromCents(Cents(SaleAmountPosDctMax(bill.TotalAmt, pay.IsWPayed, rules.RoundStep)));
    int64_t dct = 0;
    for (const auto& l : bill.SaleList) {
      if (l.SalePrice == l.SourcePrice) continue;
      // The line's stored discount where it has one: the screens show what the receipt and the
      // figures will (a price of 2.375 would otherwise count its half cent).
      const int64_t d =
          l.PrefAmt != 0 ? Cents(l.PrefAmt)
                         : Cents((static_cast<double>(l.SourcePrice) - l.SalePrice) * l.SaleQnty);
      // Returned lines ("B") take their discount back out of the sum.
      dct += l.SellWay == "B" ? -d : d;
    }
    pay.DctAmt = FromCents(dct);
  }
  const double due = pay.RealAmtPay ? pay.RealBalancePayAmt : pay.BalancePayAmt;
  const int64_t dueCents = Cents(due);
  pay.TotalRemainAmt = FromCents(dueCents);
  // A return's total can be negative, so coverage is tested on the magnitude of the due.
  const int64_t absDue = std::llabs(dueCents);
  if (absDue > paid) {
    const bool magnitude = bill.CurSaleWay == "B" && rules.PromotionGoods && dueCents < 0;
    pay.RemainAmt = FromCents((magnitude ? absDue : dueCents) - paid);
    pay.ChgAmt = 0;
  } else {
    pay.RemainAmt = 0;
    int64_t chg = paid - absDue;
    // The LEV sum comes off the change only when it fits whole: change 20 with LEV 5 leaves 15,
    // with LEV 25 it stays 20.
    if (lev > 0 && lev <= chg) chg -= lev;
    pay.ChgAmt = FromCents(chg);
  }
}

int PiecesOf(const model::SaleData& bill) {
  int n = 0;
  for (const auto& l : bill.SaleList) {
    if (l.MeasureType == "1") {
      n += 1;
    } else {
      // Rounding to 4 decimals first keeps float noise from adding a piece: 3.00001 counts as 3,
      // while 2.5 counts as 3 as well.
      n += static_cast<int>(std::ceil(gfunc::Round64(l.SaleQnty, 4)));
    }
  }
  return n;
}

// These tests match upper-case keys only; the lower-case ids from RoutePaymentCode, such as
// "qpay", do not match.
bool IsOwnChannel(const std::string& w) {
  return w == "QWX" || w == "QZF" || w == "QUP" || w == "QPAY";
}
bool IsBankChannel(const std::string& w) {
  return w == "CRD" || w == "YLA" || w == "YLB" || w == "YLC";
}
bool IsOnlineOrAccount(const std::string& w) {
  return IsOwnChannel(w) || IsBankChannel(w) || w == "ZFB" || w == "WXF" || w == "SAV" ||
         w == "VIP";
}
bool IsOnlineRow(const std::string& w) {
  return IsOwnChannel(w) || IsBankChannel(w) || w == "WXF" || w == "ZFB";
}

namespace {

model::TRmPayflow baseRow(const model::SaleData& bill, const model::PayData& pay,
                          const RowRules& rules, const std::string& flowNo) {
  model::TRmPayflow r;
  r.FlowNo = flowNo;
  r.SaleAmount = pay.RealBalancePayAmt;
  r.OperId = rules.OperId;
  r.OperPkId = rules.OperPkId;
  (void)bill;
  return r;
}

void append(model::PayData& pay, model::TRmPayflow row) {
  // The number is the row's position, so it stays unique only while rows are removed from the end.
  row.FlowId = static_cast<float>(pay.PayList.size() + 1);
  pay.PayList.push_back(std::move(row));
}

}  // namespace

// Appends the tender row, then a change row if one is due, then the rounding row once the bill is
// covered, all under one flow number. It reads the figures as they stood before this tender and
// does not update them, so CalcPayAmounts must run before and again after.
void WriteTenderRows(const model::SaleData& bill, model::PayData& pay, const TenderValues& t,
                     const RowRules& rules) {
  const auto& vip = bill.CurVipData;
  const bool member = bill.VipSaleState;
  const bool returnBill = bill.CurSaleWay == "B";
  const int64_t chg = Cents(t.Chg);

  model::TRmPayflow row = baseRow(bill, pay, rules, t.FlowNo);
  row.SellWay = bill.CurSaleWay;
  row.PayWay = t.PayWay;
  row.PayName = t.PayName;
  row.PayCard = t.PayCard;
  row.CoinNo = t.Rate == 1.0f ? "RMB" : t.PayWay;
  row.CoinRate = t.Rate;
  row.PayAmount = t.Amount;
  row.ConvertAmt = t.Amount * gfunc::Widen(t.Rate);
  row.CardNo = member ? vip.CardNo : vip.CardId;
  if (member) {
    row.CardId = vip.CardId;
    row.VipNo = vip.CardNo;
    if (vip.AccFlag == 1) row.AccFlag = "Y";
  }
  row.VoucherNo = t.OrderNo.empty() ? bill.ReturnSrcFlowNo : t.OrderNo;
  row.RecordNo = bill.RecordSheetNo;
  row.OperOrderno = t.OperOrderNo;
  row.Voucherid = t.VoucherId;

  std::string memo = t.Memo;
  // The pending memo is used once and cleared, so that a later row does not inherit it.
  if ((pay.OtherPayMemo == "手工抹零" && row.PayWay == "CHG") ||
      (IsBankChannel(row.PayWay) && !pay.OtherPayMemo.empty())) {
    memo = pay.OtherPayMemo;
    pay.OtherPayMemo.clear();
  }
  if (pay.Caller == 1) {
    row.Other1 = memo;
    memo = "储值卡充值";
  }
  row.Memo = memo;

  model::TRmPayflow change;
  // What was still open before this tender: due 80 with 30 paid leaves 50.
  const double dueRest = gfunc::MoneyDiff(pay.TotalRemainAmt, pay.PaedAmt);
  if (chg > 0) {
    auto changeRow = [&](const std::string& name, float rate, const std::string& way) {
      change = baseRow(bill, pay, rules, t.FlowNo);
      change.PayName = name + "找零";
      change.SellWay = "D";
      change.CardId = vip.CardId;
      change.VipNo = vip.CardNo;
      if (vip.AccFlag == 1) change.AccFlag = "Y";
      change.VoucherNo = bill.ReturnSrcFlowNo;
      change.ConvertAmt = t.Chg;
      change.PayWay = way;
      change.CoinNo = "RMB";
      change.CoinRate = rate;
      // ConvertAmt keeps the change in RMB while PayAmount is in the tender's coin: 71 at rate 7.1
      // is 10.
      change.PayAmount = rate == 1.0f ? t.Chg : gfunc::Round64(t.Chg / gfunc::Widen(rate), 2);
    };
    if (row.PayWay == "SHP") {
      if (!rules.GetNumGwj) {
        row.PayAmount = dueRest;
        row.ConvertAmt = dueRest;
      } else if (rules.ChgSav) {
        changeRow(row.PayName, 1, "SHP");
      }
    } else if ((rules.ChgSav && !returnBill) ||
               (row.PayWay == "DJF" && bill.IsDJNoItem && !returnBill)) {
      if (row.PayWay == "RMB") {
        changeRow(row.PayName, row.CoinRate, "RMB");
      } else if (row.PayWay == "DJF" && bill.IsDJNoItem) {
        changeRow("人民币现金", row.CoinRate, "RMB");
      } else {
        changeRow("", 1, "RMB");
      }
    } else {
      // No separate change row here: the tender shrinks to the open rest and ChgAmt carries the
      // surplus. With 50 open and 100 given at rate 1, both amounts become 50 and ChgAmt 50. A
      // zero rate skips the division.
      row.PayAmount =
          row.CoinRate == 0 ? dueRest : gfunc::Round64(dueRest / gfunc::Widen(row.CoinRate), 2);
      row.ConvertAmt = dueRest;
      row.ChgAmt = t.Chg;
    }
  }
  append(pay, std::move(row));
  if (!change.PayWay.empty()) append(pay, std::move(change));

  // Books the difference between the exact and the rounded total, so 12.37 due as 12.30 gives a
  // row of 0.07. A negative Chg means the bill is still open, and no row is written yet.
  if (chg >= 0 && Cents(pay.RealBalancePayAmt) != Cents(pay.TotalRemainAmt)) {
    model::TRmPayflow off = baseRow(bill, pay, rules, t.FlowNo);
    off.PayWay = "CHG";
    off.PayName = "抹零";
    off.SellWay = bill.CurSaleWay;
    off.CoinNo = "RMB";
    off.CoinRate = 1;
    off.PayAmount = gfunc::MoneyDiff(pay.RealBalancePayAmt, pay.TotalRemainAmt);
    append(pay, std::move(off));
  }
}

Route RoutePaymentCode(const std::string& code, const RouteInputs& in) {
  static const std::regex wechat(R"(^1[0-5]\d{16}$)");
  static const std::regex alipay(R"(^((2[5-9])|(30))\d{14,22}$)");
  static const std::regex unionpay(R"(^62\d{17}$)");
  static const std::regex ecny(R"(^01\d{17,100}$)");
  // Unless MchType is "1", the flow counter splits the codes: last digits 5 to 9 may go to the
  // bank, 0 to 4 go on to the other channels.
  const bool bankAllowed =
      !in.SaleScreen && in.OtherScan && (in.MchType == "1" || in.FlowCounter % 10 >= 5);
  const bool bankReady = in.BankInfoState != 0 && !in.MchNo.empty();
  const Route noChannel{false, "", "请开通澜岳Pay后再扫码支付!"};
  // Order of preference: bank, own channel, relay, refusal. An empty relay name, as for UnionPay
  // codes, leaves only the first two.
  auto own = [&](const std::string& relay, bool relayReady) -> Route {
    if (bankAllowed && bankReady) return {true, "crd", ""};
    if (in.OwnChannel) return {true, "qpay", ""};
    if (!relay.empty() && !in.SaleScreen && relayReady) return {true, relay, ""};
    return noChannel;
  };
  if (std::regex_match(code, wechat)) return own("wxf", in.WeChatRelay);
  if (std::regex_match(code, alipay)) return own("zfb", in.AlipayRelay);
  if (std::regex_match(code, unionpay)) return own("", false);
  if (std::regex_match(code, ecny)) {
    // Only the bank takes e-CNY codes, so bankAllowed is not asked: they go there from the sale
    // screen too, and with OtherScan off.
    if (bankReady) return {true, "crd", ""};
    return {false, "", "请先设置银行云接口后再使用数字人民币支付!"};
  }
  return {false, "", "对输入内容解析出错!"};
}

}  // namespace zavropos::pay
