// The statements' edge cases, one table per statement: small periods of one or two bills each,
// built in real sale.db and item.db files, with the lines each must show and must not show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "zavropos/app/sale/account_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;
using Lines = std::vector<std::string>;

// Both pay ways have rate 1, so the amounts a case expects are its pay lines' amounts as stored.
class EdgeTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    from_ = os::FromLocal(2024, 3, 18, 9, 0, 0);
    to_ = os::FromLocal(2024, 3, 18, 18, 0, 0);
    PayWay("RMB", "人民币", 1);
    PayWay("CRD", "银行卡", 1);
  }

  // The texts are compared with whole printed lines, leading blanks included: the cashier
  // statement indents by one blank, the payment-way statement by two. A wrong blank makes a shown
  // line fail but lets a notShown line pass unnoticed.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    Lines shown, notShown;
  };
  using Builder = Status (*)(os::TimePoint, os::TimePoint, model::AccountQueryRet&);
  // Runs the cases inside one test, so it has to renew the fixture itself: the first TearDown ends
  // the SetUp that gtest ran, and gtest's own TearDown ends the last SetUp. A builder that fails
  // stops the table at that case, because ASSERT_TRUE returns from here.
  void Check(const std::vector<Case>& cases, Builder build) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TearDown();
      SetUp();
      c.arrange();
      model::AccountQueryRet ret;
      ASSERT_TRUE(build(from_, to_, ret).ok());
      for (const auto& line : c.shown) EXPECT_THAT(ret.PrintList, Contains(line));
      for (const auto& line : c.notShown) EXPECT_THAT(ret.PrintList, Not(Contains(line)));
    }
  }

  os::TimePoint from_{}, to_{};  // 09:00 to 18:00 of the fixture's day
  const std::string rule_ = std::string(40, '-');
};

TEST_F(EdgeTest, TheCashierStatementsCountsGoodsAndSwitchesFollowTheirRules) {
  const Lines noRecord = {rule_, sp(16) + "收银对帐" + sp(16), rule_,
                          "收银员(1001)今天无收付款记录. "};
  const std::vector<Case> cases = {
      {"a bill whose pay lines carry two memos counts twice, two ways under one memo once",
       [&] {
         // B1's two lines share one memo and count once; B2's lines have different memos, so B2
         // counts twice: 1 + 2 = 3. The counts by way add up to 4, because B1 is counted under RMB
         // and under CRD.
         Add(Pay{"B1", 1, "RMB", "A", 10, "2024-03-18 10:00:00"});
         Add(Pay{"B1", 2, "CRD", "A", 5, "2024-03-18 10:00:00"});
         Add(Pay{"B2", 1, "RMB", "A", 10, "2024-03-18 10:10:00"});
         Add(Pay{"B2", 2, "RMB", "A", 3, "2024-03-18 10:10:00", "储值卡充值"});
       },
       {" 收支合计笔数：3", " 收支合计金额：28.00", " 人民币:3笔 23.00元", " 银行卡:1笔 5.00元"},
       {}},
      {"without a sale, a return or a gift the goods lines read nothing",
       [&] {
         Add(Pay{"B1", 1, "RMB", "A", 100, "2024-03-18 10:00:00", "储值卡充值"});
       },
       {" 商品销售:0单 0.00元", " 商品退货:0单 0.00元", " 商品赠送:0单 0.00元",
        " 商品总量:0单 0.00元", " 储值卡充值金额:100.00"},
       {}},
      {"cbaccount7 01 leaves the switch off",
       [&] {
         // The value 01 does not pass for 1, so the total keeps its 0.50. CHG is not in this
         // fixture's payment list, which is why its line prints the code for a name.
         Add(Pay{"B1", 1, "RMB", "A", 10, "2024-03-18 10:00:00"});
         Add(Pay{"B1", 2, "CHG", "A", 0.5, "2024-03-18 10:00:00"});
         Settings({{"cbaccount7", "01"}});
       },
       {" 收支合计金额：10.50", " CHG:1笔 0.50元", " 抹零金额:0.50"},
       {}},
      {"a return lowers the goods total by its stored sum",
       [&] {
         // Amount and quantity are stored positive, and sell way B turns them into -12.00. No
         // special business line arises, so the heading of those lines must be missing as well.
         Add(Pay{"B1", 1, "RMB", "B", 12, "2024-03-18 10:00:00"});
         Add(Line{"B1", "100001", 1, 12, 12, "B", "2024-03-18 10:00:00"});
       },
       {" 商品退货:1单 -12.00元", " 商品总量:1单 -12.00元", " 人民币:1笔 -12.00元"},
       {" 其他业务说明："}},
      {"a store number of two characters selects the branches that begin with them",
       [&] {
         // The last two arguments are the operator and the branch. 0001 and 0002 begin with 00 and
         // give 10 + 20 = 30; B3's branch 1001, which reads like the operator number, stays out.
         shared_->storeNo = "00";
         Add(Pay{"B1", 1, "RMB", "A", 10, "2024-03-18 10:00:00", "", 1, "1001", "0001"});
         Add(Pay{"B2", 1, "RMB", "A", 20, "2024-03-18 10:10:00", "", 1, "1001", "0002"});
         Add(Pay{"B3", 1, "RMB", "A", 40, "2024-03-18 10:20:00", "", 1, "1001", "1001"});
       },
       {" 人民币:2笔 30.00元", " 收支合计金额：30.00"},
       {}},
      {"an empty store number selects every branch",
       [&] {
         shared_->storeNo = "";
         Add(Pay{"B1", 1, "RMB", "A", 10, "2024-03-18 10:00:00", "", 1, "1001", "0001"});
         Add(Pay{"B2", 1, "RMB", "A", 20, "2024-03-18 10:10:00", "", 1, "1001", "0002"});
         Add(Pay{"B3", 1, "RMB", "A", 40, "2024-03-18 10:20:00", "", 1, "1001", "1001"});
       },
       {" 人民币:3笔 70.00元", " 收支合计金额：70.00"},
       {}},
      {"a period whose only pay lines are deposit uses has no record",
       [&] {
         // The voucher's flow number holds 20240317, the day before, so this is a deposit use that
         // counts; still, it does not make a record by itself.
         Add(Pay{"B1", 1, "DJF", "A", 15, "2024-03-18 10:00:00", "", 1, "1001", "0001",
                 "0101202403170099"});
       },
       noRecord,
       {" 订金抵用金额:15.00"}},
  };
  Check(cases, &AccountReportFromServer);
}

TEST_F(EdgeTest, ThePaymentWayStatementsSectionsFollowTheirRules) {
  const std::vector<Case> cases = {
      {"sales and returns that cancel out print nothing for their way",
       [&] {
         // The way's net amount decides: 20 - 20 = 0 drops the way together with its sales and
         // returns lines, and with no way left the section heading goes too.
         Add(Pay{"B1", 1, "RMB", "A", 20, "2024-03-18 10:00:00"});
         Add(Pay{"B2", 1, "RMB", "B", 20, "2024-03-18 10:10:00"});
       },
       {},
       {"  人民币:0.00元", "  [交易类]", "  销售:1笔 20.00元"}},
      {"BZ and EP are passed over as pieces of the fixed text, QPAY is not",
       [&] {
         // All three ways are in the payment list and have takings, so the code alone makes the
         // difference. A code is looked for inside a longer text, where a short one can match.
         PayWay("BZ", "币种", 1);
         PayWay("EP", "电子券", 1);
         PayWay("QPAY", "聚合支付", 1);
         Add(Pay{"B1", 1, "BZ", "A", 5, "2024-03-18 10:00:00"});
         Add(Pay{"B2", 1, "EP", "A", 6, "2024-03-18 10:10:00"});
         Add(Pay{"B3", 1, "QPAY", "A", 7, "2024-03-18 10:20:00"});
       },
       {"  [交易类]", "  聚合支付:7.00元"},
       {"  币种:5.00元", "  电子券:6.00元"}},
      {"a deposit taken with sell way B is in neither deposit list",
       [&] {
         // Memo and sell way have to agree: this memo belongs to a deposit taken with sell way A.
         // The mixed pair must not turn up as a negative amount either.
         Add(Pay{"B1", 1, "CRD", "B", 10, "2024-03-18 10:00:00", "收订金"});
       },
       {},
       {"  [订金收取类]", "  [订金返还类]", "  银行卡:-10.00元"}},
      {"a cash-like way shows its rows of every memo class",
       [&] {
         // The fourth argument marks the way as cash-like. Its lines are then summed whatever the
         // memo, 9 + 50 = 59, and the top-up does not open a section of its own.
         PayWay("JCB", "购物卡", 1, "1");
         Add(Pay{"B1", 1, "JCB", "A", 9, "2024-03-18 10:00:00"});
         Add(Pay{"B2", 1, "JCB", "A", 50, "2024-03-18 10:10:00", "储值卡充值"});
       },
       {"  [非交易类(人民币)]", "  购物卡:59.00元"},
       {"  [储值充值类]"}},
  };
  Check(cases, &AccountPayWayServer);
}

// A repayment of another sell way is the period's only pay line: no section but its own.
TEST_F(EdgeTest, WithoutPayRowsThePaymentWayStatementHoldsTheHeadTheRepaymentsAndTheGoods) {
  // Sell way R counts neither as a sale nor as a return, so the way's line comes without those two
  // lines below it. The head still takes its first and last times from this pay line.
  Add(Pay{"B1", 1, "RMB", "R", 30, "2024-03-18 10:00:00", "#挂账回款"});
  model::AccountQueryRet ret;
  ASSERT_TRUE(AccountPayWayServer(from_, to_, ret).ok());
  EXPECT_THAT(ret.PrintList, ElementsAreArray(Lines{"",
                                                    sp(12) + "   收银对帐单   " + sp(12),
                                                    rule_,
                                                    "  机构： 样例门店",
                                                    "  仓库： 样例门店",
                                                    "  收银员： [1001] 张三",
                                                    "  POS机： 01",
                                                    "  对账日期： 2024-03-18 18:30:00",
                                                    "  首笔： 2024-03-18 10:00:00",
                                                    "  末笔： 2024-03-18 10:00:00",
                                                    rule_,
                                                    "",
                                                    "  [挂账回款类]",
                                                    "  人民币:30.00元",
                                                    rule_,
                                                    "  商品销售:0单 0.00元",
                                                    "  商品退货:0单 0.00元",
                                                    "  商品赠送:0单 0.00元",
                                                    rule_,
                                                    "  商品总量:0单 0.00元",
                                                    rule_,
                                                    sp(17) + "==完==" + sp(17)}));
}

TEST_F(EdgeTest, TheItemAndClassStatementsLinesFollowTheirRules) {
  struct GoodsCase {
    std::string name;
    std::function<void()> arrange;
    Builder build;
    Lines body;  // the lines between the header and the rule, then the rule and the total line
  };
  auto itemDb = [](const std::string& sql) { ASSERT_TRUE(db::ItemDb()->Exec(sql).ok()) << sql; };
  const std::vector<GoodsCase> cases = {
      {"a return of 2 at 3.50 lowers both totals",
       [&] {
         // The quantity is stored positive; sell way B makes it -2.00 and the amount -(2 x 3.50) =
         // -7.00, while the price keeps its sign. The columns are 18 + 8 + 6 + 8 = 40.
         Add(Line{"B1", "100001", 2, 3.5, 3.5, "B", "2024-03-18 10:00:00"});
       },
       &ItemAccountStatement,
       {"可乐" + sp(14) + "    3.50" + "-2.00 " + "   -7.00", rule_,
        "合计：" + sp(12) + sp(8) + "-2.00 " + "   -7.00"}},
      {"a name of 20 Latin letters is cut to 18 columns",
       [&] {
         itemDb(
             "update t_bd_item_info set item_name = 'ABCDEFGHIJKLMNOPQRST' where item_no = "
             "'100002'");
         Add(Line{"B1", "100002", 1, 10, 10, "A", "2024-03-18 10:00:00"});
       },
       &ItemAccountStatement,
       {"ABCDEFGHIJKLMNOPQR" + std::string("   10.00") + " 1.00 " + "   10.00", rule_,
        "合计：" + sp(12) + sp(8) + " 1.00 " + "   10.00"}},
      {"an item of a class without a name falls into the class of the empty name",
       [&] {
         // The item is grouped under 18 blanks, not left out. It comes before 饮料 since lines run
         // by rising quantity, 1 before 2, and the totals include it: 3.00 and 30.00.
         itemDb("update t_bd_item_info set item_clsno = '0909' where item_no = '100002'");
         Add(Line{"B1", "100002", 1, 10, 10, "A", "2024-03-18 10:00:00"});
         Add(Line{"B1", "100001", 2, 10, 10, "A", "2024-03-18 10:00:00"});
       },
       &ClsAccountStatement,
       {sp(18) + "      1.00" + "       10.00", "饮料" + sp(14) + "      2.00" + "       20.00",
        rule_, "合计：" + sp(12) + "      3.00" + "       30.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange();
    model::AccountQueryRet ret;
    ASSERT_TRUE(c.build(from_, to_, ret).ok());
    // The head: the empty line, two centred lines, a rule, five title lines, a rule, the header.
    ASSERT_GE(ret.PrintList.size(), 11u + c.body.size());
    // The body ends with the total line, so one item line too many shifts the rule and fails. The
    // size check above keeps the iterators inside the list; the footer is not compared.
    EXPECT_THAT(Lines(ret.PrintList.begin() + 11, ret.PrintList.begin() + 11 + c.body.size()),
                ElementsAreArray(c.body));
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
