// The receipt composers against golden receipts and the tables of their rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/scoped_zone.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/testing/members.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"

namespace zavropos::com {
namespace {

using testing::DefaultEnv;
using testing::Golden;
using testing::SampleBill;
using testing::SerialText;

gfunc::PrintSettings& edit(ReceiptEnv& env) {
  auto copy = std::make_shared<gfunc::PrintSettings>(*env.print);
  env.print = copy;
  return *copy;
}
gfunc::SaleSettings& editSale(ReceiptEnv& env) {
  auto copy = std::make_shared<gfunc::SaleSettings>(*env.sale);
  env.sale = copy;
  return *copy;
}

struct GoldenCase {
  const char* name;
  std::function<SampleBill()> bill;
  std::function<void(ReceiptEnv&)> setup;
  bool reprint = false;
};

void memberSettings(ReceiptEnv& env) {
  auto& s = edit(env);
  s.pos_sav_prnname = true;
  s.pos_sav_prnflow = true;
  s.pos_sav_prnamt = true;
  s.pos_print_jf_bc = true;
  s.pos_vip_consume = true;
  s.pos_sav_prnconsum = true;
  s.pos_vip_usenum = true;
  s.pos_vip_validdate = true;
  s.pos_vip_tel = true;
  auto& ss = editSale(env);
  ss.pos_vipno_print = true;
  ss.pos_vipname_print = true;
  env.online = true;
}

const GoldenCase kCases[] = {
    {"sale", testing::CashSale, [](ReceiptEnv&) {}},
    {"return", testing::ReturnBill, [](ReceiptEnv&) {}},
    {"member_sav", testing::MemberSale, memberSettings},
    {"reprint",
     [] {
       SampleBill b = testing::CashSale();
       b.pay.BIsPrintAgaint = true;
       return b;
     },
     [](ReceiptEnv& env) { edit(env).pos_prn_real_amt = "1"; }, true},
};

TEST(GoldenReceipts, EachBillOnBothPapersPrintsItsGoldenText) {
  for (const GoldenCase& c : kCases) {
    for (const char* paper : {"32", "40"}) {
      ReceiptEnv env = DefaultEnv(paper);
      c.setup(env);
      auto look = testing::SampleLookups();
      look.billPoints = 12;
      SampleBill b = c.bill();
      MemberFacts facts =
          std::string(c.name) == "member_sav" ? testing::GoldenMemberFacts() : MemberFacts{};
      const std::string text =
          SerialText(ComposeSaleReceipt(env, look, facts, b.bill, b.pay, c.reprint));
      const std::string name = std::string(c.name) + "_" + paper;
      EXPECT_EQ(text, Golden(name, text)) << name;
    }
  }
}

TEST(GoldenReceipts, RechargeSlipPrintsItsGoldenText) {
  for (const char* paper : {"32", "40"}) {
    ReceiptEnv env = DefaultEnv(paper);
    auto look = testing::SampleLookups();
    MemberFacts none;
    Composer c(env, look, none, nullptr);
    const std::string text = SerialText(c.PrintSAV(testing::Recharge()));
    const std::string name = std::string("recharge_") + paper;
    EXPECT_EQ(text, Golden(name, text)) << name;
  }
}

TEST(Format, RoundsTheExactFloatToTheGivenDecimals) {
  struct Case {
    int decimals;
    float value;
    const char* want;
  } cases[] = {{3, 1.5f, "1.500"},   {7, 2.345f, "2.35"}, {0, -0.4f, "-0"},
               {2, 12.37f, "12.37"}, {1, 0.25f, "0.2"},   {4, 1.0f, "1.0000"}};
  for (const auto& c : cases) EXPECT_EQ(format(c.decimals, c.value), c.want) << c.value;
}

struct PaperCase {
  const char* paper;
  const char* font;
  const char* size;
  bool win;
  int want;
};

TEST(PaperWidth, FollowsPaperFontSizeAndPrinterKind) {
  const PaperCase cases[] = {
      {"40", "宋体", "9", true, 40},  {"40", "宋体", "12", true, 34},
      {"40", "宋体", "8", true, 50},  {"40", "宋体", "14", true, 32},
      {"32", "宋体", "9", true, 29},  {"32", "宋体", "8", true, 32},
      {"32", "宋体", "8", false, 29}, {"40", "宋体", "8", false, 40},
      {"40", "Arial", "9", true, 40}, {"abc", "宋体", "9", true, 0},
      {"40", "黑体", "11", true, 36},
  };
  for (const auto& c : cases) {
    ReceiptEnv env = DefaultEnv(c.paper);
    auto& s = edit(env);
    s.print_fontname = c.font;
    s.print_fontsize = c.size;
    s.select_win_print = c.win;
    auto look = testing::SampleLookups();
    MemberFacts none;
    EXPECT_EQ(Composer(env, look, none, nullptr).GetPaperCharLen(), c.want)
        << c.paper << " " << c.font << " " << c.size << " " << c.win;
  }
}

struct DynCase {
  int paper;  // font size on the system printer that gives it
  const char* cnLine;
  const char* source;
  const char* itemName;
  const char* disabled;  // "" all four, else "price", "qty", "amount"
  bool split;
  Widths want;
};

TEST(DynamicLen, GivesTheTablesColumnsByPaperFlagsAndDisabledColumn) {
  const DynCase cases[] = {
      {40, "", "1", "1", "", false, {16, 8, 0, 8, 8, 0}},
      {40, "", "1", "1", "", true, {16, 8, 0, 8, 8, 0}},
      {40, "1", "1", "1", "", false, {40, 24, 0, 8, 8, 0}},
      {40, "1", "1", "1", "", true, {5, 19, 0, 8, 8, 0}},
      {40, "", "1", "2", "", false, {16, 8, 0, 8, 8, 0}},
      {40, "", "1", "2", "", true, {5, 19, 0, 8, 8, 0}},
      {29, "", "1", "1", "", false, {29, 13, 0, 7, 9, 0}},
      {29, "", "1", "1", "", true, {5, 8, 0, 7, 9, 0}},
      {32, "", "1", "1", "", false, {32, 14, 0, 9, 9, 0}},
      {34, "1", "1", "1", "", false, {34, 21, 0, 6, 7, 0}},
      {34, "1", "", "1", "", true, {5, 15, 0, 8, 8, 0}},
      {34, "", "1", "2", "", false, {11, 7, 0, 8, 8, 0}},
      {34, "", "1", "1", "", true, {11, 7, 0, 8, 8, 0}},
      {36, "1", "1", "1", "", true, {5, 16, 0, 7, 8, 0}},
      {36, "", "1", "1", "", false, {14, 8, 0, 6, 8, 0}},
      {36, "", "1", "4", "", false, {12, 8, 0, 8, 8, 0}},
      {50, "", "1", "1", "", false, {18, 8, 0, 6, 8, 0}},
      {40, "", "1", "1", "amount", false, {24, 8, 0, 8, 8, 0}},
      {40, "1", "", "1", "price", false, {40, 0, 0, 32, 8, 0}},
      {40, "1", "1", "1", "qty", false, {40, 30, 0, 0, 10, 0}},
      {40, "1", "1", "1", "qty", true, {5, 25, 0, 0, 10, 0}},
      {40, "1", "", "1", "price", true, {5, 0, 0, 27, 8, 0}},
      {32, "", "1", "1", "amount", false, {15, 9, 0, 9, 0, 0}},
      {29, "1", "1", "1", "qty", true, {5, 16, 0, 0, 0, 0}},
      {36, "1", "1", "1", "price", false, {36, 0, 0, 26, 26, 0}},
  };
  for (const auto& c : cases) {
    ReceiptEnv env = DefaultEnv(c.paper == 29 || c.paper == 32 ? "32" : "40");
    auto& s = edit(env);
    s.select_win_print = true;
    const std::map<int, const char*> sizes = {{29, "9"},  {32, "8"}, {34, "12"},
                                              {36, "11"}, {40, "9"}, {50, "8"}};
    s.print_fontsize = sizes.at(c.paper);
    s.prt_cn_line_flag = c.cnLine;
    s.pos_prn_source = c.source;
    s.pos_prn_itemname = c.itemName;
    if (std::string(c.disabled) == "price") s.xp_prc_len = "0";
    if (std::string(c.disabled) == "qty") s.xp_qty_len = "0";
    if (std::string(c.disabled) == "amount") s.xp_cnt_len = "0";
    auto look = testing::SampleLookups();
    MemberFacts none;
    Composer comp(env, look, none, nullptr);
    ASSERT_EQ(comp.GetPaperCharLen(), c.paper);
    EXPECT_EQ(comp.DynamicLen(c.split), c.want)
        << c.paper << " cn=" << c.cnLine << " src=" << c.source << " mode=" << c.itemName
        << " off=" << c.disabled << " split=" << c.split;
  }
}

TEST(PrintIn, WrapsByDisplayColumnsAndKeepsTheRest) {
  struct Case {
    int width;
    const char* text;
    Lines want;
  } cases[] = {
      {4, "abcdef", {"abcd", "ef"}}, {3, "中文字", {"中", "文", "字"}},
      {5, "ab中文", {"ab中", "文"}}, {4, "abcd", {"abcd"}},
      {0, "ab", {"a", "b", ""}},
  };
  for (const auto& c : cases) {
    Lines out;
    PrintIn(out, c.width, c.text);
    EXPECT_EQ(out, c.want) << c.text;
  }
}

TEST(Header, BranchLineFollowsItsTwoSwitches) {
  struct Case {
    const char* no;
    const char* name;
    const char* want;
  } cases[] = {{"1", "0", "分店:0001"}, {"0", "1", "样例门店"}, {"1", "1", "[0001]样例门店"}};
  for (const auto& c : cases) {
    ReceiptEnv env = DefaultEnv("40");
    auto& s = edit(env);
    s.pos_prn_branchno = c.no;
    s.pos_prn_branchname = c.name;
    auto look = testing::SampleLookups();
    MemberFacts none;
    SampleBill b = testing::CashSale();
    Lines lines = Composer(env, look, none, nullptr).PrintHeader(b.bill, b.pay);
    bool found = false;
    for (const auto& l : lines) found |= l.rfind(c.want, 0) == 0;
    EXPECT_TRUE(found) << c.want;
  }
}

TEST(Header, LastSheetNumberMovesTheNumberAfterTheCashier) {
  ReceiptEnv env = DefaultEnv("40");
  edit(env).print_last_sheet_no = "1";
  auto look = testing::SampleLookups();
  MemberFacts none;
  SampleBill b = testing::CashSale();
  Lines lines = Composer(env, look, none, nullptr).PrintHeader(b.bill, b.pay);
  size_t top = 0, no = 0, cashier = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("单号:000110012612", 0) == 0) top = i;
    if (lines[i].rfind("NO.00011001261219001", 0) == 0) no = i;
    if (lines[i].find("收银员:张三") != std::string::npos) cashier = i;
  }
  EXPECT_GT(top, 0u);
  EXPECT_GT(no, cashier);
}

TEST(Items, MergedLinesSumQuantitiesAndLeaveTheBillAlone) {
  ReceiptEnv env = DefaultEnv("40");
  edit(env).pos_merge_print = true;
  auto look = testing::SampleLookups();
  MemberFacts none;
  SampleBill b = testing::CashSale();
  b.bill.SaleList = {b.bill.SaleList[0], b.bill.SaleList[1], b.bill.SaleList[0]};
  Lines lines = Composer(env, look, none, nullptr).PrintSaleItem(b.bill);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("精品红富士果"), std::string::npos);
  EXPECT_NE(lines[1].find("4.00"), std::string::npos);
  EXPECT_NE(lines[1].find("14.00"), std::string::npos);
  EXPECT_EQ(b.bill.SaleList[0].SaleQnty, 2);
}

TEST(Items, MarksPromotionAndDiscountRateAndGiftStoredMark) {
  ReceiptEnv env = DefaultEnv("40");
  auto& s = edit(env);
  s.prt_promote_flag = "1";
  s.prt_row_dicount = "1";
  s.prt_gift_item_flag = "1";
  auto look = testing::SampleLookups();
  MemberFacts none;
  SampleBill b = testing::CashSale();
  model::SaleFlow l = b.bill.SaleList[0];
  l.SalePrice = 8.5f;
  l.SourcePrice = 10;
  Composer c(env, look, none, nullptr);
  Lines rows = c.PrintAtOnceSaleRow(l, "", "", false, 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("*8.50"), std::string::npos);
  EXPECT_EQ(rows[1], "原价：10.00(85%)");
  model::SaleFlow gift = l;
  gift.SalePrice = 0;
  gift.SellWay = "C";
  gift.IsJC = true;
  gift.ItemSubName = "这是一个很长很长的赠品名称";
  Lines giftRows = c.PrintAtOnceSaleRow(gift, "", "", false, 1);
  EXPECT_NE(giftRows[0].find("[赠|存]"), std::string::npos);
}

TEST(Items, WeighedLineInJinDoublesQuantityAndHalvesPrice) {
  for (bool kg : {false, true}) {
    ReceiptEnv env = DefaultEnv("40");
    edit(env).is_print_jin = "1";
    editSale(env).pos_qty_to_kg = kg;
    auto look = testing::SampleLookups();
    MemberFacts none;
    model::SaleFlow l = testing::CashSale().bill.SaleList[0];
    l.ItemNo = "20001";
    l.MeasureType = "1";
    l.SaleQnty = 1.5f;
    l.SalePrice = l.SourcePrice = 12;
    l.SaleMoney = 18;
    Lines rows = Composer(env, look, none, nullptr).PrintAtOnceSaleRow(l, "", "", false, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(kg ? "12.00" : "6.00"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(kg ? "1.500" : "3.000"), std::string::npos) << rows[0];
  }
}

// Lines no float holds to the cent print their price and amount to the cent, a return line with
// its sign.
TEST(Items, LinesPastAFloatsCentsPrintTheirPriceAndAmountToTheCent) {
  struct Case {
    double qty, price, money;
    const char* sellWay;
    const char* priceText;
    const char* moneyText;
  } cases[] = {
      {1, 170000.07, 170000.07, "A", "170000.07", "170000.07"},
      {3, 65536.67, 196610.01, "A", "65536.67", "196610.01"},
      {11, 9090909.09, 99999999.99, "A", "9090909.09", "99999999.99"},
      {1, 170000.07, 170000.07, "B", "170000.07", "-170000.07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moneyText);
    ReceiptEnv env = DefaultEnv("80");
    auto look = testing::SampleLookups();
    MemberFacts none;
    model::SaleFlow l = testing::CashSale().bill.SaleList[0];
    l.SaleQnty = c.qty;
    l.SalePrice = l.SourcePrice = c.price;
    l.SaleMoney = l.SourceMoney = c.money;
    l.PrefAmt = 0;
    l.SellWay = c.sellWay;
    Lines rows = Composer(env, look, none, nullptr).PrintAtOnceSaleRow(l, "", "", false, 1);
    std::string all;
    for (const auto& r : rows) all += r + "\n";
    EXPECT_NE(all.find(c.priceText), std::string::npos) << all;
    EXPECT_NE(all.find(c.moneyText), std::string::npos) << all;
  }
}

TEST(Payment, ZeroCoinRateCountsAsOneAndBadTextStillPrints) {
  ReceiptEnv env = DefaultEnv("40");
  auto look = testing::SampleLookups();
  MemberFacts none;
  SampleBill b = testing::CashSale();
  b.pay.PayList[0].CoinRate = 0;
  b.pay.PayList[0].PayWay = "CRD";
  b.pay.PayList[0].PayName = std::string("银行\xff卡");
  Lines lines = Composer(env, look, none, nullptr).PrintPayInfo(false, false, b.bill, b.pay);
  bool change = false, pay = false;
  for (const auto& l : lines) {
    change |= l.rfind("找零:", 0) == 0 && l.find("63.40") != std::string::npos;
    pay |= l.rfind("付款:", 0) == 0 && l.find("100.00") != std::string::npos;
  }
  EXPECT_TRUE(change);
  EXPECT_TRUE(pay);
}

// A total no float holds to the cent (a bill of many lines) prints to the cent, with what was paid.
TEST(Payment, ATotalPastAFloatsCentsPrintsToTheCent) {
  for (double total : {196610.01, 20099997.99, 99999999.99}) {
    SCOPED_TRACE(total);
    ReceiptEnv env = DefaultEnv("40");
    auto look = testing::SampleLookups();
    MemberFacts none;
    SampleBill b = testing::CashSale();
    b.bill.TotalAmt = total;
    b.pay.PayList[0].PayAmount = b.pay.PayList[0].ConvertAmt = b.pay.PayList[0].SaleAmount = total;
    b.pay.PayList[0].ChgAmt = 0;
    b.pay.BalancePayAmt = b.pay.RealBalancePayAmt = total;
    const std::string text = gfunc::DoubleText(total);
    Lines lines = Composer(env, look, none, nullptr).PrintPayInfo(false, false, b.bill, b.pay);
    bool printed = false;
    for (const auto& l : lines) printed |= l.find("合计:" + text) != std::string::npos;
    EXPECT_TRUE(printed) << text;
  }
}

TEST(Payment, RemarksDropStoredValueTextsAndNameDeposits) {
  struct Case {
    const char* memo;
    const char* want;  // nullptr: no remark line
  } cases[] = {
      {"ord_pay", "备注信息：订金支付"}, {"储值卡付款", nullptr}, {"abc", "备注信息：ABC"}};
  for (const auto& c : cases) {
    ReceiptEnv env = DefaultEnv("40");
    auto look = testing::SampleLookups();
    MemberFacts none;
    SampleBill b = testing::CashSale();
    b.pay.PayList[0].Memo = c.memo;
    Lines lines = Composer(env, look, none, nullptr).PrintPayInfo(false, false, b.bill, b.pay);
    bool found = false;
    for (const auto& l : lines) found |= l.rfind("备注信息：", 0) == 0;
    if (c.want == nullptr) {
      EXPECT_FALSE(found) << c.memo;
    } else {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.want), lines.end()) << c.memo;
    }
  }
}

TEST(Payment, AScannedCodeRowsGatewayTimePrintsInTheTillsOwnZone) {
  struct Case {
    const char* zone;
    const char* payWay;
    const char* memo;
    const char* want;
  } cases[] = {
      {"UTC0", "QZF", "T1/2026-12-29 11:38:18", "备注信息：T1/2026-12-29 03:38:18"},
      {"UTC0", "QWX", "T1/2026-12-29 05:00:00", "备注信息：T1/2026-12-28 21:00:00"},
      {"UTC0", "CRD", "T2/2026-12-29 11:38:18/W", "备注信息：T2/2026-12-29 03:38:18/W"},
      {"CST-8", "QUP", "T3/2026-12-29 11:38:18", "备注信息：T3/2026-12-29 11:38:18"},
      // not a gateway's time, or not a gateway's row: as stored
      {"UTC0", "QZF", "T4/2026-12-29 11:38", "备注信息：T4/2026-12-29 11:38"},
      {"UTC0", "RMB", "T5/2026-12-29 11:38:18", "备注信息：T5/2026-12-29 11:38:18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.payWay) + " " + c.memo + " in " + c.zone);
    zavropos::testing::ScopedZone zone(c.zone);
    ReceiptEnv env = DefaultEnv("40");
    auto look = testing::SampleLookups();
    MemberFacts none;
    SampleBill b = testing::CashSale();
    b.pay.PayList[0].PayWay = c.payWay;
    b.pay.PayList[0].Memo = c.memo;
    Lines lines = Composer(env, look, none, nullptr).PrintPayInfo(false, false, b.bill, b.pay);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.want), lines.end());
  }
}

TEST(Recharge, ReprintMarkAndMasking) {
  ReceiptEnv env = DefaultEnv("40");
  auto look = testing::SampleLookups();
  MemberFacts none;
  auto r = testing::Recharge();
  r.FlowNo = "R0001 补打";
  Composer c(env, look, none, nullptr);
  Lines lines = c.PrintSAV(r);
  EXPECT_EQ(lines[0], "储值卡充值 补打");
  EXPECT_EQ(lines[1], "充值单号:R0001");
  EXPECT_EQ(lines[4], "会员电话：138****8000");
  EXPECT_EQ(lines[5], "会员卡号：138****8000");
  r.FlowNo = "R0001补打";
  EXPECT_EQ(c.PrintSAV(r)[1], "充值单号:R0001补打");
  r.SaleMan = "";
  r.PayInfo[0].SellWay = "B";
  r.PayInfo[0].PayAmount = 50;
  Lines ret = c.PrintSAV(r);
  EXPECT_EQ(ret[ret.size() - 2], "  现金:-50");
  EXPECT_EQ(ret.back(), "营业员: 默认营业员 ");
}

}  // namespace
}  // namespace zavropos::com
