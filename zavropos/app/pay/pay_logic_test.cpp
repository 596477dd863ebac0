// The payment's arithmetic: the figures, the total rounding, typed amounts, the rows a tender
// writes and the routing of payment codes.
#include "zavropos/app/pay/pay_logic.h"

#include <gtest/gtest.h>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::pay {
namespace {

using gfunc::Cents;

// Builds a bill line whose SaleMoney is quantity times price rounded to cents. A negative `source`
// means the source price equals the price, so the line carries no discount; line(2, 4.5f, "A", 5)
// gives 9.00 against 10.00, a discount of 1.00. PrefAmt is left as the model sets it, so a test of
// stored discounts fills it in itself.
model::SaleFlow line(float qty, float price, std::string way = "A", float source = -1,
                     std::string measure = "0") {
  model::SaleFlow l;
  l.ItemNo = "1";
  l.SaleQnty = qty;
  l.SalePrice = price;
  l.SourcePrice = source < 0 ? price : source;
  l.SaleMoney = gfunc::Round(qty * price, 2);
  l.SellWay = std::move(way);
  l.MeasureType = std::move(measure);
  return l;
}

// Builds a payment row. With `amount` left negative, PayAmount repeats ConvertAmt, which fits a
// tender at rate 1. `chg` goes into the row's own ChgAmt, as on a row cut down to the amount due;
// a separate change row is made with sell way "D" instead.
model::TRmPayflow row(std::string way, float convert, float chg = 0, std::string sellWay = "A",
                      float amount = -1) {
  model::TRmPayflow r;
  r.PayWay = std::move(way);
  r.ConvertAmt = convert;
  r.PayAmount = amount < 0 ? convert : amount;
  r.ChgAmt = chg;
  r.SellWay = std::move(sellWay);
  return r;
}

// The total is taken as given and not summed from `lines`, so a test may pass 0 with lines when
// only the discount or the pieces matter.
model::SaleData bill(std::string way, float total, std::vector<model::SaleFlow> lines = {}) {
  model::SaleData b = model::NewSaleData();
  b.CurSaleWay = std::move(way);
  b.TotalAmt = total;
  b.SaleList = std::move(lines);
  return b;
}

// Each case starts from a fresh PayData and gives the paid sum, rounded total, remainder and
// change expected. In the cut-row case 87.60 plus its change of 12.40 counts as 100 paid. In the
// LEV case 30 less 5 is 25 paid, which is 15 over the 10 due, and the 5 comes off that change as
// well, leaving 10.
TEST(FiguresTest, PaidRemainderChangeAndDiscount) {
  struct Row {
    const char* name;
    model::SaleData b;
    std::vector<model::TRmPayflow> rows;
    FigureRules rules;
    bool realAmtPay, wPayed;
    float paid, total, remain, chg;
  } rows[] = {
      {"nothing paid", bill("A", 87.4f), {}, {}, false, false, 0, 87.4f, 87.4f, 0},
      {"cash 100 on 87.40",
       bill("A", 87.4f),
       {row("RMB", 100)},
       {},
       false,
       false,
       100,
       87.4f,
       0,
       12.6f},
      {"10.00 + 1.06 covers 11.06",
       bill("A", 11.06f),
       {row("RMB", 10), row("RMB", 1.06f)},
       {},
       false,
       false,
       11.06f,
       11.06f,
       0,
       0},
      {"change rows and SHC rows do not count",
       bill("A", 50),
       {row("RMB", 60), row("RMB", 10, 0, "D"), row("SHC", 5)},
       {},
       false,
       false,
       60,
       50,
       0,
       10},
      {"a cut row counts its change",
       bill("A", 87.6f),
       {row("RMB", 87.6f, 12.4f)},
       {},
       false,
       false,
       100,
       87.6f,
       0,
       12.4f},
      {"LEV subtracts and leaves the change",
       bill("A", 10),
       {row("RMB", 30), row("LEV", 5, 0, "A", 5)},
       {},
       false,
       false,
       25,
       10,
       0,
       10},
      {"return: positive magnitude due", bill("B", 50), {}, {}, false, false, 0, 50, 50, 0},
      {"return with pos_promotion_goods", bill("B", 50), {}, {0, true}, false, false, 0, 50, 50, 0},
      {"rounded to the tenth",
       bill("A", 12.37f),
       {},
       {0.1f, false},
       false,
       false,
       0,
       12.3f,
       12.3f,
       0},
      {"RealAmtPay pays the exact total",
       bill("A", 12.37f),
       {},
       {0.1f, false},
       true,
       false,
       0,
       12.37f,
       12.37f,
       0},
      {"IsWPayed is not rounded",
       bill("A", 12.37f),
       {},
       {0.1f, false},
       false,
       true,
       0,
       12.37f,
       12.37f,
       0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    model::PayData p = model::NewPayData();
    p.PayList = r.rows;
    p.RealAmtPay = r.realAmtPay;
    p.IsWPayed = r.wPayed;
    CalcPayAmounts(r.b, p, r.rules);
    // Amounts are compared as cents because the floats need not be equal bit for bit: 10 plus
    // 1.06f has to match 11.06f.
    EXPECT_EQ(Cents(p.PaedAmt), Cents(r.paid));
    EXPECT_EQ(Cents(p.TotalRemainAmt), Cents(r.total));
    EXPECT_EQ(Cents(p.RemainAmt), Cents(r.remain));
    EXPECT_EQ(Cents(p.ChgAmt), Cents(r.chg));
    // RealBalancePayAmt keeps the bill's unrounded total even when TotalRemainAmt is cut, so 12.37
    // stays here while the rounded case expects 12.30 to pay.
    EXPECT_EQ(Cents(p.RealBalancePayAmt), Cents(r.b.TotalAmt));
  }
}

TEST(FiguresTest, DiscountOfLinesAgainstTheirSourcePrice) {
  model::SaleData b = bill("A", 0, {line(2, 4.5f, "A", 5), line(1, 3, "B", 4), line(3, 2)});
  model::PayData p = model::NewPayData();
  CalcPayAmounts(b, p, {});
  EXPECT_EQ(Cents(p.DctAmt), 0);  // +1.00 for the sale line, -1.00 for the return line
  // Removes the plain line and then the return line, so the sale line's 1.00 is left without its
  // counterpart.
  b.SaleList.pop_back();
  b.SaleList.pop_back();
  CalcPayAmounts(b, p, {});
  EXPECT_EQ(Cents(p.DctAmt), 100);
}

TEST(FiguresTest, TheDiscountShownIsTheSumOfTheLinesStoredDiscounts) {
  // Six lines at 2.375 against 2.50, each stored as 2.38 with 0.12 off: 0.72, not 0.78.
  model::SaleData b = bill("A", 0);
  for (int i = 0; i < 6; ++i) {
    // SaleMoney and PrefAmt are overwritten so that the case doesn't depend on how line() rounds
    // 2.375. 2.50 - 2.38 gives the stored 0.12, and six of them make 0.72; rounding the unit
    // difference of 0.125 up to 0.13 per line would give 0.78.
    model::SaleFlow l = line(1, 2.375f, "A", 2.5f);
    l.SaleMoney = 2.38f;
    l.PrefAmt = 0.12f;
    b.SaleList.push_back(l);
  }
  model::PayData p = model::NewPayData();
  CalcPayAmounts(b, p, {});
  EXPECT_EQ(Cents(p.DctAmt), 72);
}

TEST(FiguresTest, RechargeKeepsItsOwnTotals) {
  model::SaleData b = bill("A", 30);
  model::PayData p = model::NewPayData();
  // Caller 1 makes this a recharge. The bill's total of 30 differs from the preset 100 on purpose:
  // totals taken from the bill would show up as 3000 cents.
  p.Caller = 1;
  p.RealBalancePayAmt = 100;
  p.BalancePayAmt = 100;
  CalcPayAmounts(b, p, {});
  EXPECT_EQ(Cents(p.TotalRemainAmt), 10000);
  EXPECT_EQ(Cents(p.RemainAmt), 10000);
}

// Covers every documented step, a step of 0 and an unlisted one (0.3), which both leave the amount
// alone. Under 0.5 an exact half goes down (12.50 to 12) while one cent more goes up (12.51 to
// 13). Under 0.9 a fraction of .37 drops to the unit and .63 to the half. Negative amounts mirror
// the positive ones.
TEST(TotalRoundingTest, Steps) {
  struct Row {
    float step, amount, want;
  } rows[] = {{0.1f, 12.37f, 12.3f},  {1.0f, 12.37f, 12},      {0.9f, 12.37f, 12},
              {0.9f, 12.63f, 12.5f},  {0.9f, -12.63f, -12.5f}, {0.9f, -12.37f, -12},
              {0.05f, 12.37f, 12.4f}, {0.5f, 12.5f, 12},       {0.5f, 12.51f, 13},
              {0, 12.37f, 12.37f},    {0.3f, 12.37f, 12.37f},  {0.1f, -12.37f, -12.3f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.step << " on " << r.amount);
    EXPECT_EQ(Cents(SaleAmountPosDctMax(r.amount, false, r.step)), Cents(r.want));
    // With `noRounding` set the same amount must come back unchanged, whatever the step.
    EXPECT_EQ(Cents(SaleAmountPosDctMax(r.amount, true, r.step)), Cents(r.amount));
  }
}

// Guards the cut against binary fractions, for 0.10 up to 1000.00. 0.7f is stored slightly below
// 0.7, so multiplying it by ten and truncating would give 6 tenths and lose ten cents; working on
// whole cents keeps 70.
TEST(TotalRoundingTest, EveryWholeTenthStaysUnderTheTenthStep) {
  for (int tenths = 1; tenths <= 10000; ++tenths) {
    const float amount = static_cast<float>(gfunc::FromCents(tenths * 10));
    // An assertion that stops the test at the first wrong amount, since one mistake in the cut
    // could otherwise report thousands of failures.
    ASSERT_EQ(Cents(SaleAmountPosDctMax(amount, false, 0.1f)), tenths * 10) << amount;
    // Only every tenth value is a whole unit, which the unit step must also leave as it is.
    if (tenths % 10 == 0) {
      ASSERT_EQ(Cents(SaleAmountPosDctMax(amount, false, 1.0f)), tenths * 10) << amount;
    }
  }
}

TEST(PiecesTest, WeighedLinesCountOne) {
  // Measure type "1" marks the weighed line, so its 1.2 counts as 1; the other line's 2.5 is
  // rounded up to 3, which makes 4.
  model::SaleData b = bill("A", 0, {line(1.2f, 1, "A", -1, "1"), line(2.5f, 1)});
  EXPECT_EQ(PiecesOf(b), 4);
}

// One tender against preset figures. The table fills this struct by position, so a member inserted
// in the middle shifts the later values of each case.
struct RowCase {
  const char* name;
  std::string way = "A";
  float total = 0, rounded = 0;  // RealBalancePayAmt, TotalRemainAmt
  float paid = 0;
  TenderValues t;
  RowRules rules;
  bool djNoItem = false;
  // The rows expected: way, name, sell way, pay amount, convert amount, chg amount.
  std::vector<std::tuple<std::string, std::string, std::string, float, float, float>> want;
};

// Checks the rows written for one tender. A negative Chg means the bill isn't covered yet, so the
// partial tender gets no rounding-off row although its total was rounded; paid exactly, the same
// bill gets a CHG row of 87.63 - 87.60 = 0.03. An overpaid coupon that may not give change is cut
// to 30 with ChgAmt 0, while cut cash keeps its 12.40 there. The DJF case gets a cash change row
// even with ChgSav off.
TEST(TenderRowsTest, RowsOfOneTender) {
  // `chg` isn't worked out here, so each case must pass the value that fits its figures: 100 -
  // 87.60 = 12.40 for the cash, and 10 x 7 - 100 = -30 for the foreign tender.
  auto tv = [](std::string way, float amount, float chg, float rate = 1, std::string name = "") {
    TenderValues t;
    t.PayWay = std::move(way);
    t.Amount = amount;
    t.Chg = chg;
    t.Rate = rate;
    t.PayName = std::move(name);
    t.FlowNo = "F1";
    return t;
  };
  RowCase rows[] = {
      {"exact cash", "A", 50, 50, 0, tv("RMB", 50, 0), {}, false, {{"RMB", "", "A", 50, 50, 0}}},
      {"cash 100 for 87.6 with a change row",
       "A",
       87.6f,
       87.6f,
       0,
       tv("RMB", 100, 12.4f),
       RowRules{true, false, "", 0},
       false,
       {{"RMB", "", "A", 100, 100, 0}, {"RMB", "找零", "D", 12.4f, 12.4f, 0}}},
      {"cash 100 for 87.6 cut down",
       "A",
       87.6f,
       87.6f,
       0,
       tv("RMB", 100, 12.4f),
       {},
       false,
       {{"RMB", "", "A", 87.6f, 87.6f, 12.4f}}},
      {"a return never gets a change row",
       "B",
       30,
       30,
       0,
       tv("RMB", 40, 10),
       RowRules{true, false, "", 0},
       false,
       {{"RMB", "", "B", 30, 30, 10}}},
      {"rounded total paid exactly",
       "A",
       87.63f,
       87.6f,
       0,
       tv("RMB", 87.6f, 0),
       {},
       false,
       {{"RMB", "", "A", 87.6f, 87.6f, 0}, {"CHG", "抹零", "A", 0.03f, 0, 0}}},
      {"partial tender writes its row only",
       "A",
       87.63f,
       87.6f,
       0,
       tv("RMB", 50, -37.6f),
       {},
       false,
       {{"RMB", "", "A", 50, 50, 0}}},
      {"coupon 50 on 30 forfeits the rest",
       "A",
       30,
       30,
       0,
       tv("SHP", 50, 20, 1, "券"),
       {},
       false,
       {{"SHP", "券", "A", 30, 30, 0}}},
      {"coupon 50 on 30 gives change",
       "A",
       30,
       30,
       0,
       tv("SHP", 50, 20, 1, "券"),
       RowRules{true, true, "", 0},
       false,
       {{"SHP", "券", "A", 50, 50, 0}, {"SHP", "券找零", "D", 20, 20, 0}}},
      {"coupon keeps its whole value",
       "A",
       30,
       30,
       0,
       tv("SHP", 50, 20, 1, "券"),
       RowRules{false, true, "", 0},
       false,
       {{"SHP", "券", "A", 50, 50, 0}}},
      {"DJF on a bill without items",
       "A",
       10,
       10,
       0,
       tv("DJF", 15, 5),
       {},
       true,
       {{"DJF", "", "A", 15, 15, 0}, {"RMB", "人民币现金找零", "D", 5, 5, 0}}},
      {"foreign pay way at rate 7",
       "A",
       100,
       100,
       0,
       tv("USD", 10, -30, 7),
       {},
       false,
       {{"USD", "", "A", 10, 70, 0}}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    model::SaleData b = bill(r.way, r.total);
    b.IsDJNoItem = r.djNoItem;
    model::PayData p = model::NewPayData();
    // The figures are set by hand instead of through CalcPayAmounts, so a failure here points to
    // the row step alone.
    p.RealBalancePayAmt = r.total;
    p.TotalRemainAmt = r.rounded;
    p.PaedAmt = r.paid;
    WriteTenderRows(b, p, r.t, r.rules);
    // Must stop the test on a mismatch, because the loop below indexes PayList up to the number of
    // expected rows.
    ASSERT_EQ(p.PayList.size(), r.want.size());
    for (size_t i = 0; i < r.want.size(); ++i) {
      const auto& got = p.PayList[i];
      const auto& [way, name, sell, amount, convert, chg] = r.want[i];
      EXPECT_EQ(got.PayWay, way);
      EXPECT_EQ(got.PayName, name);
      EXPECT_EQ(got.SellWay, sell);
      EXPECT_EQ(Cents(got.PayAmount), Cents(amount));
      // The converted amount of a rounding-off row isn't checked, so the 0 given for it in the
      // table is no expectation.
      if (way != "CHG") {
        EXPECT_EQ(Cents(got.ConvertAmt), Cents(convert));
      }
      EXPECT_EQ(Cents(got.ChgAmt), Cents(chg));
      // FlowId is a float that numbers the rows from 1 in the order written; small whole numbers
      // are exact in a float, so plain equality holds.
      EXPECT_EQ(got.FlowId, static_cast<float>(i + 1));
      EXPECT_EQ(got.FlowNo, "F1");
    }
    if (!p.PayList.empty()) {
      // At rate 1 the currency is "RMB" whatever the pay way, coupons included; at any other rate
      // it is the pay way's own code, here USD at 7.
      EXPECT_EQ(p.PayList[0].CoinNo, r.t.Rate == 1 ? "RMB" : r.t.PayWay);
      EXPECT_EQ(p.PayList[0].CoinRate, r.t.Rate);
    }
  }
}

// Three tenders go into one PayData, so the waiting OtherPayMemo must survive the first two rows
// and be used up by the third. Each pays 5 of 10 and writes a single row, which makes back() the
// tender's own row.
TEST(TenderRowsTest, MemoOfRechargesAndWaitingMemos) {
  model::SaleData b = bill("A", 10);
  model::PayData p = model::NewPayData();
  p.RealBalancePayAmt = p.TotalRemainAmt = 10;
  p.OtherPayMemo = "手工抹零";
  TenderValues t;
  t.PayWay = "RMB";
  t.Amount = 5;
  t.Chg = -5;
  t.Memo = "m";
  WriteTenderRows(b, p, t, {});
  EXPECT_EQ(p.PayList.back().Memo, "m");
  EXPECT_EQ(p.OtherPayMemo, "手工抹零");  // only a CHG or bank row takes it
  // For a recharge the fixed text takes the memo's place and the tender's own memo moves to
  // Other1.
  p.Caller = 1;
  WriteTenderRows(b, p, t, {});
  EXPECT_EQ(p.PayList.back().Memo, "储值卡充值");
  EXPECT_EQ(p.PayList.back().Other1, "m");
  // A bank row takes the waiting memo in place of "m" and clears it, so that a later row can't
  // carry it again.
  t.PayWay = "CRD";
  p.Caller = 0;
  WriteTenderRows(b, p, t, {});
  EXPECT_EQ(p.PayList.back().Memo, "手工抹零");
  EXPECT_EQ(p.OtherPayMemo, "");
}

// The member's card number is expected in both CardNo and VipNo, and an AccFlag of 1 is written as
// "Y". The tender is exact and the total unrounded, so no change or rounding-off row follows and
// back() is the cash row.
TEST(TenderRowsTest, MemberOnTheBillIsWritten) {
  model::SaleData b = bill("A", 10);
  b.VipSaleState = true;
  b.CurVipData.CardNo = "C1";
  b.CurVipData.CardId = "I1";
  b.CurVipData.AccFlag = 1;
  model::PayData p = model::NewPayData();
  p.RealBalancePayAmt = p.TotalRemainAmt = 10;
  TenderValues t;
  t.PayWay = "RMB";
  t.Amount = 10;
  WriteTenderRows(b, p, t, {});
  const auto& r = p.PayList.back();
  EXPECT_EQ(r.CardNo, "C1");
  EXPECT_EQ(r.CardId, "I1");
  EXPECT_EQ(r.VipNo, "C1");
  EXPECT_EQ(r.AccFlag, "Y");
}

// Each set-up enables only the channels its cases need, so an expected route can't come from
// another one. The length counts as well as the first digits: 18 digits beginning 13 are taken as
// WeChat, while 17 are refused as unreadable.
TEST(RoutingTest, CodesToChannels) {
  RouteInputs bank;
  bank.OtherScan = true;
  bank.MchType = "1";
  bank.MchNo = "M";
  bank.BankInfoState = 1;
  RouteInputs own;
  own.OwnChannel = true;
  RouteInputs relays;
  relays.WeChatRelay = relays.AlipayRelay = true;
  // Differs from `relays` only in the screen, so the refusal expected for it is due to the sale
  // screen alone.
  RouteInputs saleRelays = relays;
  saleRelays.SaleScreen = true;
  RouteInputs bankOnly;
  bankOnly.MchNo = "M";
  // State 2 (still loading) already counts as ready for digital renminbi, which also goes to the
  // bank with other_scan off.
  bankOnly.BankInfoState = 2;
  RouteInputs bankScreen = bank;
  bankScreen.SaleScreen = true;
  const std::string none = "请开通澜岳Pay后再扫码支付!";
  struct Row {
    const char* name;
    std::string code;
    RouteInputs in;
    std::string func, msg;
  } rows[] = {
      {"WeChat to the bank", "134567890123456789", bank, "crd", ""},
      {"WeChat to the own channel", "134567890123456789", own, "qpay", ""},
      {"WeChat to its relay", "134567890123456789", relays, "wxf", ""},
      {"no relay from the sale screen", "134567890123456789", saleRelays, "", none},
      {"Alipay of 16 digits", "2845678901234567", relays, "zfb", ""},
      {"code beginning 31", "3145678901234567", relays, "", "对输入内容解析出错!"},
      {"17 digits beginning 13", "13456789012345678", relays, "", "对输入内容解析出错!"},
      {"UnionPay never to a relay", "6212345678901234567", relays, "", none},
      {"UnionPay to the own channel", "6212345678901234567", own, "qpay", ""},
      {"e-CNY to a ready bank, other_scan off", "0112345678901234567", bankOnly, "crd", ""},
      {"e-CNY from the sale screen", "0112345678901234567", bankScreen, "crd", ""},
      {"e-CNY without a bank", "0112345678901234567", own, "",
       "请先设置银行云接口后再使用数字人民币支付!"},
      {"bank not offered on the sale screen", "134567890123456789", bankScreen, "", none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Route got = RoutePaymentCode(r.code, r.in);
    // A route is Ok exactly when it has no message, so the table needs no column for it.
    EXPECT_EQ(got.Ok, r.msg.empty());
    EXPECT_EQ(got.FuncId, r.func);
    EXPECT_EQ(got.Msg, r.msg);
  }
}

// Merchant type "2" shares WeChat codes between the bank and the own channel. Both are set up, so
// the counter alone decides: 10 to 14 go to "qpay", 15 to 19 to "crd".
TEST(RoutingTest, BillCounterSplitsTheBank) {
  RouteInputs in;
  in.OtherScan = true;
  in.MchType = "2";
  in.MchNo = "M";
  in.BankInfoState = 1;
  in.OwnChannel = true;
  for (int counter = 10; counter <= 19; ++counter) {
    in.FlowCounter = counter;
    EXPECT_EQ(RoutePaymentCode("134567890123456789", in).FuncId, counter >= 15 ? "crd" : "qpay")
        << counter;
  }
}

}  // namespace
}  // namespace zavropos::pay
