// The statements of one full settlement period, checked against texts worked out by hand from
// the statement rules: a morning of the cashier's takings with a pay line of every memo class,
// sell ways A to D, deposit uses, on-account lines and repayments, a card at half rate, pay ways
// missing from the payment list, own-channel lines, gifts and a weighed quantity, with lines of
// another cashier, another branch, the last settlement's end and an unreadable date as noise.
// Every expected text, figure and settlement column below was computed from the fixture's table,
// not read back from the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/sale/account_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// The paper: 40 columns, or none when the width setting is no number.
struct Paper {
  std::string rule = std::string(40, '-');
  // Centred texts: half the free columns before, the padding rule's fill after.
  std::string cashierTitle = sp(12) + "   收银对帐单   " + sp(12);
  std::string itemTitle = sp(12) + "   商品对账单   " + sp(12);
  std::string clsTitle = sp(12) + "   类别对账单   " + sp(12);
  std::string equals = sp(12) + "================" + sp(12);
  std::string history = sp(9) + "   历史收银对帐记录   " + sp(9);
  std::string footer = sp(17) + "==完==" + sp(17);
  // The values are given by position, one for each of the seven members. A member added above
  // without an entry here would keep its 40-column default and break the case of the unreadable
  // width.
  static Paper None() { return {"", "", "", "", "", "", ""}; }
};

// The expected figures below all hang on this fixture's rows. Changing one pay line means working
// out again the way's line, the totals, the special lines, the payment-way sections and the
// settlement's amount.
class GoldenTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The current operator is copied, changed and set anew, so the object already shared stays as
    // it was. The 42 comes back in the settlement row's OperPkId.
    auto oper = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
    oper->PkId = 42;
    gvar::CurOperator.Set(oper);
    // The payment list in the order the database returns it.
    PayWay("RMB", "人民币", 1);
    // The list's rate and the coin rate stored on the card's pay lines are both 0.5 but are used
    // in different places: the cashier statement follows the list, as the cases at rate 0 and 1
    // show, while the settlement's amount uses the stored one.
    PayWay("CRD", "银行卡", 0.5);
    PayWay("WXF", "微信", 1);
    PayWay("QZF", "澜岳Pay-支付宝", 1);
    PayWay("SAV", "储值卡", 1);
    PayWay("JCB", "购物卡", 1, "1");
    PayWay("CHG", "抹零", 1);
    PayWay("GZH", "挂账", 1);
    // The cashier's last settlement ended at 09:00:03.
    Settled("2024-03-18 09:00:03", "2024-03-18 09:00:05");
    // Flow numbers are 16 characters: 0101, the date, 00 and two digits, so f(7) is
    // 0101202403180007. The date inside matters for deposit vouchers, where 20240317 is another
    // day and 20240318 the fixture's own.
    auto f = [](int n) {
      return std::string("01012024031800") + (n < 10 ? "0" : "") + std::to_string(n);
    };
    auto at = [](const char* hms) { return std::string("2024-03-18 ") + hms; };
    // flow, line, pay way, sell way, amount, date, memo, coin rate, operator, branch, voucher
    const std::vector<Pay> pays = {
        {f(1), 1, "RMB", "A", 50, at("10:00:00")},
        {f(1), 2, "CHG", "A", 0.3, at("10:00:00")},
        {f(2), 1, "RMB", "B", 20, at("10:05:00")},
        {f(3), 1, "CRD", "A", 40, at("10:10:00"), "", 0.5},
        {f(4), 1, "WXF", "A", 15, at("10:15:00")},
        {f(5), 1, "QZF", "A", 8, at("10:20:00")},
        {f(6), 1, "QWX", "A", 6, at("10:25:00")},
        {f(7), 1, "WLT", "A", 12, at("10:30:00")},
        {f(8), 1, "JCB", "A", 9, at("10:35:00")},
        {f(9), 1, "RMB", "C", 3, at("10:40:00")},
        {f(10), 1, "RMB", "D", 4, at("10:45:00")},
        {f(11), 1, "GZH", "A", 25, at("10:50:00")},
        // A deposit taken on another day is used; one taken the same day is not counted.
        {f(12), 1, "DJF", "A", 15, at("10:55:00"), "", 1, "1001", "0001", "0101202403170099"},
        {f(12), 2, "RMB", "A", 5, at("10:55:00")},
        {f(13), 1, "DJF", "A", 7, at("10:58:00"), "", 1, "1001", "0001", "0101202403180077"},
        {f(13), 2, "RMB", "A", 3, at("10:58:00")},
        {f(14), 1, "RMB", "A", 100, at("11:00:00"), "储值项目A"},
        {f(15), 1, "RMB", "A", 200, at("11:05:00"), "储值卡充值"},
        {f(16), 1, "CRD", "A", 60, at("11:10:00"), "储值卡项目充值", 0.5},
        {f(17), 1, "RMB", "A", 30, at("11:15:00"), "会员#挂账回款"},
        {f(18), 1, "SAV", "A", 50, at("11:20:00"), "收订金"},
        {f(19), 1, "CRD", "B", 10, at("11:25:00"), "退订金", 0.5},
        {f(20), 1, "RMB", "A", 40, at("11:30:00"), "#订金收取"},
        {f(21), 1, "RMB", "B", 16, at("11:35:00"), "#订金返还"},
        {f(22), 1, "SAV", "A", 88, at("11:40:00"), "计次充值10次"},
        {f(23), 1, "SAV", "B", 18, at("11:45:00"), "套餐退单"},
        {f(24), 1, "SAV", "A", 66, at("11:50:00"), "券包销售"},
        {f(25), 1, "SAV", "A", 99, at("11:55:00"), "plus会员购买"},
        {f(26), 1, "RMB", "A", 500, at("12:00:00"), "房租(非交易收入)"},
        {f(27), 1, "RMB", "A", 120, at("12:05:00"), "水电(非交易支出)"},
        {f(28), 1, "RMB", "B", 30, at("12:10:00"), "水电(非交易支出)"},
        {f(29), 1, "VIP", "A", 35, at("12:15:00"), "积分兑换"},
        {f(30), 1, "SAV", "A", 45, at("12:20:00"), "微商城微订单"},
        {f(31), 1, "SAV", "A", 22, at("12:25:00")},
        {f(32), 1, "CRD", "A", 14, at("12:30:00"), "x挂账回款", 0.5},
        // Noise: another cashier, another branch, the last settlement's end, no date.
        {f(40), 1, "RMB", "A", 999, at("11:00:00"), "", 1, "1002"},
        {f(41), 1, "RMB", "A", 777, at("11:00:00"), "", 1, "1001", "0002"},
        {f(42), 1, "RMB", "A", 1, at("09:00:03")},
        {f(43), 1, "RMB", "A", 55, "garbage"},
    };
    for (const auto& p : pays) Add(p);
    // flow, item, quantity, price, source price, sell way, date, operator, branch
    const std::vector<Line> lines = {
        {f(1), "100001", 5, 10, 10, "A", at("10:00:00")},
        {f(1), "100003", 1, 0, 5, "C", at("10:00:00")},
        {f(2), "100001", 2, 10, 10, "B", at("10:05:00")},
        {f(3), "100002", 4, 10, 10, "A", at("10:10:00")},
        {f(4), "20001", 1.5, 10, 10, "A", at("10:15:00")},
        {f(9), "100003", 2, 0, 5, "C", at("10:40:00")},
        {f(10), "100002", 1, 4, 4, "D", at("10:45:00")},
        {f(12), "100004", 2, 10, 10, "A", at("10:55:00")},
        {f(40), "100001", 9, 10, 10, "A", at("11:00:00"), "1002"},
        {f(41), "100001", 9, 10, 10, "A", at("11:00:00"), "1001", "0002"},
        {f(42), "100001", 9, 10, 10, "A", at("09:00:03")},
        {f(43), "100001", 9, 10, 10, "A", "garbage"},
    };
    // The goods noise mirrors the pay noise: f(40) to f(43) would each add 9 colas if the
    // operator, branch, start or date test let them through.
    for (const auto& l : lines) Add(l);
  }
  // The product type and the payment list are globals that outlast the fixture. The cloud cases
  // change them, so they are put back here before the base class takes the rest down.
  void TearDown() override {
    gvar::CurProductType.Set("1");
    gfunc::PayWayList.Set({});
    AccountTest::TearDown();
  }

  // Sends a request by name with a JSON body, so the choice by type, the period lookup and the
  // JSON form are tested along with the statement texts.
  ResultData Statement(const std::string& type) {
    return Queries->Forward("AccountQuery", Json{{"Qtype", type}});
  }
  static Lines PrintList(const ResultData& r) {
    return r.Data["printList"].get<std::vector<std::string>>();
  }
};

// --- The expected statements, piece by piece. -----------------------------------------------

const Lines kCashierTitles = {" 机构： 样例门店", " 仓库： 样例门店", " 收银员：[1001]张三",
                              " POS机： 01", " 对账日期：2024-03-18 18:30:00"};
const Lines kPayWayTitles = {"  机构： 样例门店", "  仓库： 样例门店", "  收银员： [1001] 张三",
                             "  POS机： 01", "  对账日期： 2024-03-18 18:30:00"};
const Lines kGoodsTitles = {"  机构： 样例门店", "  仓库： 样例门店", "  收银机号： 01",
                            "  收 银 员： [1001] 张三", "  对账日期： 2024-03-18 18:30:00"};

// The pay lines and the receipts-and-payments total of the back-office payment list: cash codes
// RMB and JCB; the card at rate 0.5 (54 class-0, 60 top-up, 10 returned deposit); the own channel
// holds QZF only, QWX being in no entry; VIP and WLT print under their codes.
const Lines kPayLines = {" 人民币:15笔 990.00元", " 微支付:1笔 15.00元",   " 银行卡:4笔 52.00元",
                         " 储值卡:7笔 352.00元",  " 抹零:1笔 0.30元",      " 挂账:1笔 25.00元",
                         " 澜岳Pay:1笔 8.00元",   " VIP:1笔 35.00元",      " WLT:1笔 12.00元",
                         " 收支合计笔数：32",     " 收支合计金额：1495.30"};

// 计次充值 nets 88 - 18 = 70, but 非交易支出 stays at 120 although 30 came back with sell way B. 挂账回款 is 30
// + 14 = 44 with the card's 14 not halved, while the returned deposit is halved: 10 x 0.5 = 5.
// 线下储值 is the way's 352 less the online 45, so 307.
const Lines kSpecialLines = {
    " 储值卡充值金额:200.00",  " 计次充值金额:70.00",     " PLUS会员购买金额:99.00",
    " 收定金金额:50.00",       " 退订金金额:-5.00",       " 订金收取金额:40.00",
    " 订金返还金额:-16.00",    " 订金抵用金额:15.00",     " 挂账回款金额:44.00",
    " 券包销售金额:66.00",     " 非交易收入:500.00",      " 非交易支出:120.00",
    " 抹零金额:0.30",          " 积分兑换付款金额:35.00", " 线上储值付款金额:45.00",
    " 线下储值付款金额:307.00"};

Lines Cashier(const Paper& p, const Lines& payLines = kPayLines,
              const Lines& specials = kSpecialLines) {
  Lines l{"", p.cashierTitle, p.rule};
  l.insert(l.end(), kCashierTitles.begin(), kCashierTitles.end());
  l.insert(l.end(), {" 首笔： 2024-03-18 10:00:00", " 末笔： 2024-03-18 12:30:00", p.rule});
  // The ways' lines add up to 1489.30, while the total reads 1495.30: the 6.00 of QWX is counted
  // without a line of its own. In the 990.00 of cash, sell way C adds 3, D takes off 4 and JCB
  // brings 9.
  l.insert(l.end(), payLines.begin(), payLines.end());
  l.push_back(p.rule);
  l.push_back(" 其他业务说明：");
  l.insert(l.end(), specials.begin(), specials.end());
  // The total is sales less returns, 105.30 - 20.00 = 85.30, but its count takes in the gifts: 4 +
  // 1 + 2 = 7. Gifts are valued at their source price, (1 + 2) x 5 = 15.
  l.insert(l.end(), {p.rule, " 商品销售:4单 105.30元", " 商品退货:1单 -20.00元",
                     " 商品赠送:2单 15.00元", p.rule, " 商品总量:7单 85.30元", p.rule, p.footer});
  return l;
}

Lines PayWays(const Paper& p) {
  Lines l{"", p.cashierTitle, p.rule};
  l.insert(l.end(), kPayWayTitles.begin(), kPayWayTitles.end());
  // 人民币 nets 58 - 20 + 3 - 4 = 37: the C and D lines enter the amount but not the sales and
  // returns lines under it. Under 挂账回款 those two lines cover the way's whole period, not just
  // repayments: for the card (40 + 60 + 14) x 0.5 = 57 and 10 x 0.5 = 5, though its own line reads
  // 14.00 at no rate. The goods return prints without a minus sign here, unlike in the cashier
  // statement.
  l.insert(l.end(), {"  首笔： 2024-03-18 10:00:00",
                     "  末笔： 2024-03-18 12:30:00",
                     p.rule,
                     "  [交易类]",
                     "  人民币:37.00元",
                     "  销售:3笔 58.00元",
                     "  退货:1笔 20.00元",
                     "  微支付:15.00元",
                     "  澜岳Pay-微信:6.00元",
                     "  澜岳Pay-支付宝:8.00元",
                     "  挂账:25.00元",
                     "  抹零金额:0.30元",
                     "  订金抵用金额:15.00",
                     "  银行卡:27.00元",
                     "  储值卡:22.00元",
                     "",
                     "  [计次充值类]",
                     "  储值卡:70.00元",
                     "  销售:1笔 88.00元",
                     "  退货:1笔 18.00元",
                     "",
                     "  [订金收取类]",
                     "  储值卡:50.00元",
                     "",
                     "  [订金返还类]",
                     "  银行卡:-5.00元",
                     "",
                     "  [券包销售类]",
                     "  储值卡:66.00元",
                     "",
                     "  [Plus会员购买类]",
                     "  储值卡:99.00元",
                     "",
                     "  [非交易类(人民币)]",
                     "  购物卡:9.00元",
                     "",
                     "  [挂账回款类]",
                     "  银行卡:14.00元",
                     "  销售:3笔 57.00元",
                     "  退货:1笔 5.00元",
                     "  人民币:30.00元",
                     "  销售:9笔 1048.00元",
                     "  退货:3笔 66.00元",
                     p.rule,
                     "  商品销售:4单 105.30元",
                     "  商品退货:1单 20.00元",
                     "  商品赠送:2单 15.00元",
                     p.rule,
                     "  商品总量:7单 85.30元",
                     p.rule,
                     p.footer});
  return l;
}

// The item lines: name left in 18, price right in 8, quantity centred in 6, amount right in 8.
const std::string kColaReturn = "可乐" + sp(14) + "   10.00" + "-2.00 " + "  -20.00";
// Sell way separates lines of the same item and price, so 5 sold and 2 returned print as two lines
// and not as 3.
const std::string kColaSale = "可乐" + sp(14) + "   10.00" + " 5.00 " + "   50.00";
// Sell way D keeps a positive amount here, although the settlement's amount takes it off.
const std::string kSpriteD = "雪碧" + sp(14) + "    4.00" + " 1.00 " + "    4.00";
const std::string kSpriteSale = "雪碧" + sp(14) + "   10.00" + " 4.00 " + "   40.00";
// Two gift lines, 1 and 2, are joined into 3.00 at the price 0.00; the source price of 5 does not
// appear in this statement.
const std::string kGift = "小熊饼干赠品" + sp(6) + "    0.00" + " 3.00 " + "    0.00";
const std::string kLongName = "一二三四五六七八九十甲乙" + std::string("   10.00") + " 2.00 " +
                              "   20.00";  // 24 columns, not cut: 12 characters are not above 18
const std::string kApples = "散装苹果" + sp(10) + "   10.00" + " 1.50 " + "   15.00";
// Rising by stored quantity: 1, 1.5, 2, 2, 3, 4, 5. The return stands among the twos, not first,
// since its minus sign does not take part in the order.
const Lines kByQuantity = {kSpriteD, kApples,     kColaReturn, kLongName,
                           kGift,    kSpriteSale, kColaSale};
// Item numbers are ordered as text: 20001 comes after 100004, though it is the smaller number.
const Lines kByItemNo = {kColaSale, kColaReturn, kSpriteD, kSpriteSale, kGift, kLongName, kApples};

Lines Items(const Paper& p, const Lines& itemLines = kByQuantity) {
  Lines l{"", p.itemTitle, p.equals, p.rule};
  l.insert(l.end(), kGoodsTitles.begin(), kGoodsTitles.end());
  l.push_back(p.rule);
  l.push_back("品名" + sp(14) + "    售价" + " 数量 " + "    金额");
  l.insert(l.end(), itemLines.begin(), itemLines.end());
  // The returned colas are taken off: 5 - 2 + 1 + 4 + 3 + 2 + 1.5 = 14.50 and 50 - 20 + 4 + 40 + 0
  // + 20 + 15 = 109.00. Both item orders share these totals.
  l.insert(l.end(), {p.rule, "合计：" + sp(12) + sp(8) + "14.50 " + "  109.00", p.footer});
  return l;
}

// Classes by the first two characters: 饮料 (cola, sprite), 生鲜 (apples), 零食 (gift, long name),
// in the order their first line comes by quantity.
Lines Classes(const Paper& p) {
  Lines l{"", p.clsTitle, p.equals, p.rule};
  l.insert(l.end(), kGoodsTitles.begin(), kGoodsTitles.end());
  // 饮料 joins cola and sprite across their sell ways: 5 - 2 + 4 + 1 = 8 and 50 - 20 + 40 + 4 = 74.
  // The columns are 18, 10 and 12 wide, and an empty line stands before the footer, which the item
  // statement does not have.
  l.insert(l.end(), {p.rule, "类别名称" + sp(10) + "      数量" + "        小计",
                     "饮料" + sp(14) + "      8.00" + "       74.00",
                     "生鲜" + sp(14) + "      1.50" + "       15.00",
                     "零食" + sp(14) + "      5.00" + "       20.00", p.rule,
                     "合计：" + sp(12) + "     14.50" + "      109.00", "", p.footer});
  return l;
}

struct Settlement {
  std::string operDate, start, end;
};
// Entries are numbered from 1 in the order given, so the caller must pass the newest settlement
// first. The history has neither a rule nor a footer.
Lines History(const Paper& p, const std::vector<Settlement>& newestFirst) {
  Lines l{p.history};
  int n = 0;
  for (const auto& s : newestFirst)
    l.insert(l.end(),
             {"  行    号： " + std::to_string(++n), "  收 银 员： [1001] 张三",
              "  对账日期： " + s.operDate, "  首笔交易： " + s.start, "  末笔交易： " + s.end});
  return l;
}
const Settlement kEarlier{"2024-03-18 09:00:05", "2024-03-18 08:00:00", "2024-03-18 09:00:03"};

// --- The tests. ----------------------------------------------------------------------------

TEST_F(GoldenTest, ThePeriodRunsFromTheFirstToTheLastLineSinceTheLastSettlement) {
  // The start lies one second before the first line, 10:00:00, and the end three seconds after the
  // last, 12:30:00. The noise must not move either end: f(42) sits exactly on the last
  // settlement's end and is left out.
  model::QueryPeriodRet period = Queries->SetQueryPeriod();
  EXPECT_EQ(Text(period.DtFrom), "2024-03-18 09:59:59");
  EXPECT_EQ(Text(period.DtTo), "2024-03-18 12:30:03");
  EXPECT_TRUE(period.HasData);
}

TEST_F(GoldenTest, EveryStatementTypeAnswersItsLinesAndTitlesForThePeriod) {
  const Paper p;
  struct Case {
    std::string type;
    Lines lines, titles;
  };
  // Type 4 answers the cashier titles although its printed lines do not contain them, so titles
  // are checked apart from the lines.
  const std::vector<Case> cases = {
      {"0", Cashier(p), kCashierTitles},
      {"1", Items(p), kGoodsTitles},
      {"2", Classes(p), kGoodsTitles},
      {"3", PayWays(p), kPayWayTitles},
      {"4", History(p, {kEarlier}), kCashierTitles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + c.type);
    ResultData r = Statement(c.type);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_THAT(PrintList(r), ElementsAreArray(c.lines));
    EXPECT_THAT(r.Data["printTitle"].get<std::vector<std::string>>(), ElementsAreArray(c.titles));
    // Every type keeps the cashier statement's totals and the identity texts.
    EXPECT_FLOAT_EQ(r.Data["saleMoney"].get<float>(), 1495.3f);
    EXPECT_EQ(r.Data["cashierNo"], "[1001] 张三");
  }
}

TEST_F(GoldenTest, TheCashierStatementsFiguresAndListsAreThoseOfItsLines) {
  ResultData r = Statement("0");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  model::AccountQueryRet ret;
  ASSERT_TRUE(model::FromJson(r.Data, ret).ok());
  struct Figure {
    const char* name;
    float value, expected;
  };
  // SAVAmt holds the 200 of 储值卡充值 alone, not the 100 and 60 of the other two top-up memos.
  // UnSaleAmt is the income of 500 without the 120 paid out.
  for (const Figure& f : std::vector<Figure>{{"SaleMoney", ret.SaleMoney, 1495.3f},
                                             {"SaleQty", ret.SaleQty, 32},
                                             {"SaleRMB", ret.SaleRMB, 990},
                                             {"SaleRMBCount", ret.SaleRMBCount, 15},
                                             {"ItemAmt", ret.ItemAmt, 105.3f},
                                             {"ItemQty", ret.ItemQty, 4},
                                             {"ItemAmtRet", ret.ItemAmtRet, -20},
                                             {"ItemQtyRet", ret.ItemQtyRet, 1},
                                             {"ItemAmtSend", ret.ItemAmtSend, 15},
                                             {"ItemQtySend", ret.ItemQtySend, 2},
                                             {"ItemMoney", ret.ItemMoney, 85.3f},
                                             {"ItemCount", ret.ItemCount, 7},
                                             {"SAVAmt", ret.SAVAmt, 200},
                                             {"SAVQty", ret.SAVQty, 1},
                                             {"UnSaleAmt", ret.UnSaleAmt, 500},
                                             {"UnSaleQty", ret.UnSaleQty, 1}})
    EXPECT_FLOAT_EQ(f.value, f.expected) << f.name;
  struct Label {
    const char* name;
    std::string value, expected;
  };
  // BranchNo and StoreNo carry the store's name, not a number. MinOper and MaxOper are the times
  // of the lines themselves, without the seconds that the period adds at its ends.
  for (const Label& t : std::vector<Label>{{"BranchNo", ret.BranchNo, "样例门店"},
                                           {"StoreNo", ret.StoreNo, "样例门店"},
                                           {"PosId", ret.PosId, "01"},
                                           {"CashierNo", ret.CashierNo, "[1001] 张三"},
                                           {"AccTime", ret.AccTime, "2024-03-18 18:30:00"},
                                           {"MinOper", ret.MinOper, "2024-03-18 10:00:00"},
                                           {"MaxOper", ret.MaxOper, "2024-03-18 12:30:00"}})
    EXPECT_EQ(t.value, t.expected) << t.name;

  struct Entry {
    std::string name;
    float count, money;
  };
  const std::vector<Entry> pays = {{"人民币", 15, 990}, {"微支付", 1, 15}, {"银行卡", 4, 52},
                                   {"储值卡", 7, 352},  {"抹零", 1, 0.3f}, {"挂账", 1, 25},
                                   {"澜岳Pay", 1, 8},   {"VIP", 1, 35},    {"WLT", 1, 12}};
  // The size is asserted first because the loop indexes both lists, and a shorter answer would be
  // read past its end.
  ASSERT_EQ(ret.ReportRMBList.size(), pays.size());
  for (size_t i = 0; i < pays.size(); ++i) {
    SCOPED_TRACE(pays[i].name);
    EXPECT_EQ(ret.ReportRMBList[i].PayName, pays[i].name);
    EXPECT_FLOAT_EQ(ret.ReportRMBList[i].PayCount, pays[i].count);
    EXPECT_FLOAT_EQ(ret.ReportRMBList[i].PayMoney, pays[i].money);
  }
  const std::vector<std::pair<std::string, float>> specials = {
      {"储值卡充值金额", 200},  {"计次充值金额", 70},     {"PLUS会员购买金额", 99},
      {"收定金金额", 50},       {"退订金金额", -5},       {"订金收取金额", 40},
      {"订金返还金额", -16},    {"订金抵用金额", 15},     {"挂账回款金额", 44},
      {"券包销售金额", 66},     {"非交易收入", 500},      {"非交易支出", 120},
      {"抹零金额", 0.3f},       {"积分兑换付款金额", 35}, {"线上储值付款金额", 45},
      {"线下储值付款金额", 307}};
  ASSERT_EQ(ret.ReportSpecialList.size(), specials.size());
  for (size_t i = 0; i < specials.size(); ++i) {
    SCOPED_TRACE(specials[i].first);
    EXPECT_EQ(ret.ReportSpecialList[i].PayName, specials[i].first);
    EXPECT_FLOAT_EQ(ret.ReportSpecialList[i].PayMoney, specials[i].second);
  }
}

// The settlement of the period: every column of the row, then a period with nothing in it, which
// every statement type answers with its own lines.
TEST_F(GoldenTest, TheSettlementWritesThePeriodsRowAndTheNextPeriodIsEmpty) {
  // The settlement has to come first, as its end at 12:30:03 is what leaves the next period empty
  // for the second attempt and for the statements. Its amount is the cashier statement's 1495.30
  // less the gift's 3 and the on-account 25, so 1467.30.
  ResultData settled = iSaleAccount->InsertAccountRecord();
  ASSERT_EQ(settled.Code, 200) << settled.Msg;
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const model::TRmPosAccount& w = rows.back();
  EXPECT_EQ(w.FlowId, 2);
  EXPECT_EQ(w.BranchNo, "0001");
  EXPECT_EQ(w.PosNo, "01");
  EXPECT_EQ(w.CashierId, "1001");
  EXPECT_EQ(w.OperDate, "2024-03-18 18:30:00");
  // The row keeps the period's widened ends, not the times of the first and last line, and the
  // next period counts from 12:30:03.
  EXPECT_EQ(w.StartTime, "2024-03-18 09:59:59");
  EXPECT_EQ(w.EndTime, "2024-03-18 12:30:03");
  // Sales at their coin rates 1560.30 less returns 93.00 (sell ways B and D); the gift's line
  // (sell way C), the deposit uses and the on-account sale count nothing.
  EXPECT_FLOAT_EQ(w.SaleAmt, 1467.3f);
  EXPECT_FLOAT_EQ(w.HandAmt, 0);
  EXPECT_EQ(w.ComFlag, "0");
  EXPECT_EQ(w.ShiftNo, "");
  EXPECT_EQ(w.Platform, "");
  EXPECT_EQ(w.BranchPkId, 0);
  EXPECT_EQ(w.OperPkId, 42);

  // No dated line of this cashier and branch lies after the new end, so the answer is 400 and no
  // row is added. The line with the unreadable date does not count as data.
  ResultData again = iSaleAccount->InsertAccountRecord();
  EXPECT_EQ(again.Code, 400);
  EXPECT_EQ(again.Msg, "自上次对账(截止:2024-03-18 12:30:03)后无收银数据！");
  EXPECT_EQ(Rows().size(), 2u);

  const Paper p;
  auto noRecord = [&](const std::string& title) {
    return Lines{p.rule, sp(16) + title + sp(16), p.rule, "收银员(1001)今天无收付款记录. "};
  };
  const Settlement mine{"2024-03-18 18:30:00", "2024-03-18 09:59:59", "2024-03-18 12:30:03"};
  // Types 0 and 3 share one title. Type 4 does not need pay lines: it lists both settlements, the
  // new one first.
  const std::vector<std::pair<std::string, Lines>> cases = {{"0", noRecord("收银对帐")},
                                                            {"1", noRecord("商品对账")},
                                                            {"2", noRecord("类别对账")},
                                                            {"3", noRecord("收银对帐")},
                                                            {"4", History(p, {mine, kEarlier})}};
  for (const auto& [type, lines] : cases) {
    SCOPED_TRACE("type " + type);
    ResultData r = Statement(type);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_THAT(PrintList(r), ElementsAreArray(lines));
    EXPECT_EQ(r.Data["saleMoney"], 0);
    EXPECT_TRUE(r.Data["printTitle"].empty());
  }
}

// Variants of the fixture, each with the whole statement it answers.
TEST_F(GoldenTest, SettingsRatesAndTheFlavourChangeOnlyTheLinesTheyGovern) {
  const Paper p;
  // Takes the list by value, so the shared constants stay as they are. The positions used below
  // are 2 for the card's pay line, 10 for the total and 4 for the returned deposit among the
  // special lines; a line inserted before them moves these.
  auto with = [](Lines l, size_t at, const std::string& line) {
    l[at] = line;
    return l;
  };
  // At rate 0 the returned deposit comes to 0.00 and its line disappears, whereas the card's pay
  // line stays with its count of 4.
  Lines noDepositReturn = kSpecialLines;
  noDepositReturn.erase(noDepositReturn.begin() + 4);
  // JCB is no longer part of cash: 990 - 9 = 981. The card counts in full, 54 + 60 - 10 = 104.
  // Neither own-channel way has a line, but their 8 + 6 are in the total: 1533.30 + 14.00 =
  // 1547.30.
  const Lines cloudPayLines = {
      " 现金:14笔 981.00元", " 微支付:1笔 15.00元", " 会员卡:7笔 352.00元",  " CHG:1笔 0.30元",
      " CRD:4笔 104.00元",   " GZH:1笔 25.00元",    " JCB:1笔 9.00元",       " VIP:1笔 35.00元",
      " WLT:1笔 12.00元",    " 收支合计笔数：32",   " 收支合计金额：1547.30"};
  auto itemDb = [](const std::string& sql) { ASSERT_TRUE(db::ItemDb()->Exec(sql).ok()) << sql; };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string type;
    Lines lines;
  };
  const std::vector<Case> cases = {
      // Rounding leaves the total only; its pay line and special line stay.
      {"cbaccount7 1",
       [&] {
         Settings({{"cbaccount7", "1"}});
       },
       "0", Cashier(p, with(kPayLines, 10, " 收支合计金额：1495.00"))},
      {"cbaccount7 true is off",
       [&] {
         // The switch does not take this word for 1, so the statement must equal the one without
         // the setting.
         Settings({{"cbaccount7", "true"}});
       },
       "0", Cashier(p)},
      {"the card at rate 0",
       [&] { itemDb("update t_bd_payment_info set rate = 0 where pay_way = 'CRD'"); }, "0",
       Cashier(p, with(with(kPayLines, 2, " 银行卡:4笔 0.00元"), 10, " 收支合计金额：1443.30"),
               noDepositReturn)},
      {"the card at rate 1",
       [&] { itemDb("update t_bd_payment_info set rate = 1 where pay_way = 'CRD'"); }, "0",
       Cashier(p, with(with(kPayLines, 2, " 银行卡:4笔 104.00元"), 10, " 收支合计金额：1547.30"),
               with(kSpecialLines, 4, " 退订金金额:-10.00"))},
      {"a width that is no number",
       [&] {
         Settings({{"xp_prt_len", "abc"}});
         // Unlike the other settings in this table, the width is read ahead of the statement, so
         // it has to be loaded again after the change.
         ASSERT_EQ(gfunc::LoadPrintParams().Code, 200);
       },
       "0", Cashier(Paper::None())},
      {"goods_account 0 orders the items by number",
       [&] {
         Settings({{"goods_account", "0"}});
       },
       "1", Items(p, kByItemNo)},
      {"goods_account 1 orders them by quantity",
       [&] {
         // Gives the same order as having no setting, which is how the test of the statement types
         // runs.
         Settings({{"goods_account", "1"}});
       },
       "1", Items(p)},
      // The cloud flavour's list: cash RMB only, the card at no rate, every other way by its code.
      {"the cloud flavour's payment list",
       [&] {
         gvar::CurProductType.Set("3");
         model::TBdPaymentInfo cash, card;
         cash.PayWay = "RMB", cash.PayFlag = "0", cash.PayName = "现金", cash.Rate = 1;
         card.PayWay = "SAV", card.PayFlag = "0", card.PayName = "会员卡", card.Rate = 1;
         // In this flavour names and rates come from this list in memory and not from item.db, so
         // CRD, which it lacks, prints under its code at the full amount.
         gfunc::PayWayList.Set({cash, card});
       },
       "0", Cashier(p, cloudPayLines, with(kSpecialLines, 4, " 退订金金额:-10.00"))},
      // The payment-way statement reads the back office's list in both flavours.
      {"the cloud flavour's payment-way statement",
       [&] {
         gvar::CurProductType.Set("3");
         // With this list empty, a statement that read it would lose the ways' names and the
         // card's rate; unchanged lines show that it does not.
         gfunc::PayWayList.Set({});
       },
       "3", PayWays(p)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a renewed fixture, and arrange has to follow SetUp, which would
    // otherwise work on top of the case's changes.
    TearDown();
    SetUp();
    c.arrange();
    ResultData r = Statement(c.type);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_THAT(PrintList(r), ElementsAreArray(c.lines));
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
