// The whole-bill pass at the total: limited special prices, quantity tiers and second pieces,
// the merge of split lines, and the full-amount reductions with their choice of tiers.
#include <gmock/gmock.h>

#include <cmath>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/pubConsole/promote/bill_rules.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/pubConsole/promote/promote_test_support.h"

namespace zavropos::promote::testing {
namespace {

// Builds a plan in memory for tests that call the executors directly, so no stored plan is read.
// What `result` means depends on the kind: PQ and PE take it as the new price, DQ as a factor on
// the price (0.5 turns 10 into 5), FR as the amount taken off the bill.
model::PlanMaster PlanOf(const std::string& no, const std::string& rule, const std::string& range,
                         const std::string& buyItem, float result, float threshold = 0) {
  model::PlanMaster p;
  p.PlanNo = no;
  p.RuleNo = rule;
  p.RangeFlag = range;
  p.BuyItem = buyItem;
  p.ResultPrice = result;
  p.BuyQtyMoney = threshold;
  p.MultipleFlag = "0";
  p.PromoteFlag = true;
  return p;
}

// Both values are narrowed to float so that pairs of small quantities and prices can be matched by
// plain equality.
std::vector<std::pair<float, float>> QtyPrice(const Lines& lines) {
  std::vector<std::pair<float, float>> out;
  for (const auto& l : lines)
    out.push_back({static_cast<float>(l.SaleQnty), static_cast<float>(l.SalePrice)});
  return out;
}

// The running sum is a float, which is exact enough for the small bills here; the test of large
// lines counts whole cents instead.
float Total(const Lines& lines) {
  float t = 0;
  for (const auto& l : lines) t += l.SaleMoney;
  return t;
}

// Keeps one bill across calls, as a till would: Enter feeds the answer of each entry pass into the
// next one, while Tot works on a copy. A test can therefore total the same entered bill several
// times, with another mode or sale way.
class BillPassTest : public EngineTest {
 protected:
  model::PromCalculateParam bill_;
  void SetUp() override {
    EngineTest::SetUp();
    bill_.CurSaleWay = "A";
  }
  void Enter(model::SaleFlow line) {
    // Numbers start at 1 because FlowId 0 stands for a line an executor split off, which the entry
    // points mark "2" as new. The numbering comes before the push so that the line in the bill and
    // CurFlow carry the same number.
    line.FlowId = static_cast<float>(bill_.FlowList.size() + 1);
    bill_.FlowList.push_back(line);
    model::PromCalculateParam p = bill_;
    p.CurFlow = line;
    p.CalcMode = "1";
    bill_.FlowList = PromCalculateSale(p, At()).FlowList;
  }
  // The default "1" is neither "U" nor "T", so PromCalculateTot clears it and the whole pass runs,
  // the per-line re-run included.
  model::PromCalculateParam Tot(const std::string& mode = "1") {
    model::PromCalculateParam p = bill_;
    p.CalcMode = mode;
    return PromCalculateTot(p, At());
  }
};

TEST_F(BillPassTest, ALimitedSpecialPriceAppliesAtTheTotalAndNotAtEntry) {
  TestPlan p{"PSLIM", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "8"}, {1, "T1", "2"}}};
  p.cardLimit = "2";
  Plan(p);
  Enter(Line("A01", 10, 5));
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 10) << "not at entry";
  auto out = Tot();
  ASSERT_EQ(out.FlowList.size(), 2u);
  // T1 limits the special price to 2 pieces, so the line of 5 is split into 2 at 8 and 3 at 10,
  // the reduced part first.
  EXPECT_THAT(QtyPrice(out.FlowList),
              ::testing::ElementsAre(::testing::Pair(2, 8), ::testing::Pair(3, 10)));
  // The caret is added on the way out of the entry point. The next call strips it again before the
  // rules compare marks, so it does not pile up.
  EXPECT_EQ(out.FlowList[0].SpecFlag, "^ps");
  // The first part keeps its line number, so it is compared with the line as it came in: the
  // quantity went from 5 to 2 and a plan number was added, which makes it "1".
  EXPECT_EQ(out.FlowList[0].UpdateFlag, "1");
  EXPECT_EQ(out.FlowList[1].UpdateFlag, "2") << "the part split off is new";
}

// An amount exactly half a cent in decimal is held by a double just below the half: it still
// rounds up, whichever plan or product made it.
TEST_F(BillPassTest, HalfCentAmountsRoundUpWhicheverPlanMadeThem) {
  // R1 of a DD plan is the share still paid, not the share taken off: 0.25 on 19.98 leaves 4.995,
  // which has to become 5.00. The plans are stored once, and each case picks its own through its
  // item.
  Plan({"DD1", "DD", "I", {{1, "ITEM1", "D1"}, {1, "R1", "0.5"}}});
  Plan({"DD2", "DD", "I", {{1, "ITEM1", "D2"}, {1, "R1", "0.25"}}});
  Plan({"DD3", "DD", "I", {{1, "ITEM1", "D3"}, {1, "R1", "0.05"}}});
  Plan({"DQ1", "DQ", "I", {{1, "ITEM1", "Q1"}, {1, "R1", "0.5"}, {1, "T1", "1"}}});
  Plan({"PS1", "PS", "I", {{1, "ITEM1", "P1"}, {1, "R1", "9.99"}, {1, "DIS1", "0.5"}}});
  // The cases with an f suffix widen a float to double: 9.99f is about 9.98999977, half of it
  // about 4.99499989, and plain rounding would give 4.99. In the weighed cases the half cent
  // arises in the line amount, as in 1.5 x 3.33 = 4.995.
  struct Case {
    const char* name;
    std::string item;
    double price, qty;
    double wantPrice, wantMoney;
  } cases[] = {
      {"50 % off 9.99", "D1", 9.99, 1, 5.00, 5.00},
      {"50 % off 9.99 held as a float", "D1", 9.99f, 1, 5.00, 5.00},
      {"50 % off 0.01", "D1", 0.01, 1, 0.01, 0.01},
      {"25 % of 19.98", "D2", 19.98, 1, 5.00, 5.00},
      {"5 % of 9.90", "D3", 9.9f, 1, 0.50, 0.50},
      {"a quantity discount of 50 % on 9.99", "Q1", 9.99, 1, 5.00, 5.00},
      {"a quantity discount of 50 % on 9.99 held as a float", "Q1", 9.99f, 1, 5.00, 5.00},
      {"a special price of 9.99 at 50 %", "P1", 12, 1, 5.00, 5.00},
      {"1.5 kg at 50 % off 6.66", "D1", 6.66, 1.5, 3.33, 5.00},
      {"1.5 kg at 50 % off 6.66 held as floats", "D1", 6.66f, 1.5f, 3.33, 5.00},
      {"0.5 kg at 50 % off 1.98", "D1", 1.98, 0.5, 0.99, 0.50},
      {"0.25 kg at 50 % off 3.98", "D1", 3.98, 0.25, 1.99, 0.50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines of an earlier case would take part in this total, so the bill starts empty; that also
    // wipes the sale way set in SetUp, which must be set again.
    bill_ = {};
    bill_.CurSaleWay = "A";
    Enter(Line(c.item, c.price, c.qty));
    model::PromCalculateParam total = Tot();
    ASSERT_EQ(total.FlowList.size(), 1u);
    const model::SaleFlow& l = total.FlowList[0];
    // Comparing whole cents leaves out the binary error of the stored values, so a difference here
    // is a real cent.
    EXPECT_EQ(gfunc::Cents(l.SalePrice), gfunc::Cents(c.wantPrice));
    EXPECT_EQ(gfunc::Cents(l.SaleMoney), gfunc::Cents(c.wantMoney));
  }
}

// Two tiers of one plan number: 4 pieces reach the tier of 3, exactly 6 already take the tier of
// 6, and 2 reach neither. ExecForPQ answers true in the last case too, so its answer does not tell
// whether a price changed.
TEST_F(BillPassTest, QuantityTiers) {
  auto t3 = PlanOf("PQ", "PQ", "I", "A01", 9, 3);
  auto t6 = PlanOf("PQ", "PQ", "I", "A01", 8, 6);
  struct Case {
    float qty, price;
  } cases[] = {{4, 9}, {6, 8}, {2, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qty);
    auto l = Line("A01", 10, c.qty);
    Lines lines{l};
    EXPECT_TRUE(ExecForPQ(lines, {t3, t6}, l, "", At()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].SalePrice, c.price);
  }
  auto repeat = PlanOf("PQ", "PQ", "I", "A01", 8, 3);
  // With the flag at "0" a reached tier reprices the whole line. With "1" it covers just the
  // excess, 5 - 3 = 2 pieces, and these are placed ahead of the rest.
  repeat.MultipleFlag = "1";
  auto l = Line("A01", 10, 5);
  l.FlowId = 1;
  Lines lines{l};
  ExecForPQ(lines, {repeat}, l, "", At());
  EXPECT_THAT(QtyPrice(lines),
              ::testing::ElementsAre(::testing::Pair(2, 8), ::testing::Pair(3, 10)))
      << "the rest beyond the threshold takes the tier; the part up to it keeps its price";
}

TEST_F(BillPassTest, SecondPieces) {
  auto pe = PlanOf("PE1", "PE", "I", "A01", 5);
  auto l = Line("A01", 10, 3);
  l.FlowId = 1;
  Lines lines{l};
  EXPECT_TRUE(ExecForPE(lines, {pe}, l, false, "", At()));
  // Three pieces hold one pair: the first at full price, the second at 5, and the odd piece left
  // over as a line of its own at 10.
  EXPECT_THAT(QtyPrice(lines), ::testing::ElementsAre(::testing::Pair(1, 10), ::testing::Pair(1, 5),
                                                      ::testing::Pair(1, 10)));
  EXPECT_EQ(lines[1].SpecFlag, "pe");
  // One piece has no second, so the executor answers false and leaves the plan unused.
  Lines one{Line("A01", 10, 1)};
  EXPECT_FALSE(ExecForPE(one, {pe}, one[0], false, "", At()));
  // A weighed 2.345 splits into 1, 1 and 0.345; rounding the rest to whole pieces or two decimals
  // would lose goods.
  auto weighed = Line("A01", 10, 2.345f);
  weighed.MeasureType = "1";
  Lines w{weighed};
  ExecForPE(w, {pe}, weighed, false, "", At());
  ASSERT_EQ(w.size(), 3u);
  EXPECT_FLOAT_EQ(w[2].SaleQnty, 0.345f) << "a weighed rest keeps three decimals";
}

// Line a has a number and is the target; b and c have FlowId 0 and are folded into it, 1 + 1.25 +
// 1.125 = 3.375. Line dd also has FlowId 0 and the same item and price, so its mark alone keeps it
// apart.
TEST_F(BillPassTest, SumItemMergesSplitLines) {
  auto a = Line("A01", 10, 1);
  a.FlowId = 1;
  auto b = Line("A01", 10, 1.25f);
  b.MeasureType = "1";
  b.FlowId = 0;
  auto c = Line("A01", 10, 1.125f);
  c.MeasureType = "1";
  c.FlowId = 0;
  auto dd = Line("A01", 10, 1);
  dd.SpecFlag = "DD";
  dd.FlowId = 0;
  Lines lines{a, b, c, dd};
  SumItem(lines, At());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].SaleQnty, 3.375f);
  EXPECT_EQ(lines[1].SpecFlag, "DD") << "a range-discounted line is never merged";
  Lines whole{a};
  SumItem(whole, At());
  EXPECT_EQ(whole.size(), 1u);
}

TEST_F(BillPassTest, FullAmountReductions) {
  auto l1 = Line("X1", 60, 1, "0102");
  auto out = Line("Y1", 30, 1, "09");
  auto l3 = Line("X2", 80, 1, "0102");
  Lines lines{l1, out, l3};
  // Range C matches a class by its beginning: "01" holds "0102" but not "09". The sum tested
  // against 100 is therefore 60 + 80 = 140, without the 30 of Y1.
  auto fr = PlanOf("FR1", "FR", "C", "01", 10, 100);
  auto plans = GetConditionPlan({fr}, lines, "0", At());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_FLOAT_EQ(plans[0].AllSaleAmt, 140);
  // GetConditionPlan has to run first: it works out the sum and marks the lines, and the plan it
  // answers, not the bare `fr`, is handed on. The 10 is taken off the 140 once, leaving 130 over
  // the two lines.
  ExecResultFR(lines, plans[0], At());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].ItemNo, "X1");
  EXPECT_EQ(lines[1].ItemNo, "X2");
  EXPECT_EQ(lines[2].ItemNo, "Y1") << "the plan's lines come first";
  EXPECT_FLOAT_EQ(lines[0].SaleMoney + lines[1].SaleMoney, 130);
  EXPECT_EQ(lines[0].SpecFlag, "fr");

  // Thirds: the spread leaves a cent for the first line, whose price keeps the price decimals.
  Lines thirds{Line("X1", 33.33f, 1, "01"), Line("X2", 33.33f, 1, "01"),
               Line("X3", 33.34f, 1, "01")};
  auto fr2 = PlanOf("FR2", "FR", "C", "01", 10, 90);
  auto p2 = GetConditionPlan({fr2}, thirds, "0", At());
  ASSERT_EQ(p2.size(), 1u);
  ExecResultFR(thirds, p2[0], At());
  EXPECT_FLOAT_EQ(gfunc::RoundToDecimalPlace(Total(thirds), 2), 90);
  for (const auto& l : thirds)
    EXPECT_FLOAT_EQ(l.SalePrice, gfunc::RoundToDecimalPlace(l.SalePrice, 4));

  Lines few{Line("X1", 50, 1, "01")};
  auto p3 = GetConditionPlan({fr}, few, "0", At());
  EXPECT_TRUE(p3.empty()) << "50 does not reach 100";
}

// The bill of 250 reaches both tiers. The tier of 200 alone gives 250 - 30 = 220; the lower one
// alone would give 240, and both together 210.
TEST_F(BillPassTest, TheHighestTierOfAFamilyAndGiftPlans) {
  Plan({"FR100", "FR", "C", {{1, "CLS1", "01"}, {1, "T1", "100"}, {1, "R1", "10"}}});
  Plan({"FR200", "FR", "C", {{1, "CLS1", "01"}, {1, "T1", "200"}, {1, "R1", "30"}}});
  Enter(Line("X1", 150, 1, "01"));
  Enter(Line("X2", 100, 1, "01"));
  auto out = Tot();
  EXPECT_FLOAT_EQ(Total(out.FlowList), 220) << "only the 200 tier";
  for (const auto& l : out.FlowList) EXPECT_EQ(l.PlanNo, "FR200");

  // With nothing but gift kinds in the list, no plan is chosen, yet both plans still come back in
  // the second part of the answer, unselected.
  auto [chosen, list] =
      PromoteSel({PlanOf("G1", "FG", "A", "", 0), PlanOf("G2", "FI", "A", "", 0)}, {});
  EXPECT_FALSE(chosen);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].SelectFlag);
}

TEST_F(BillPassTest, AReturnBillAndModeT) {
  TestPlan p{"PSLIM", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "8"}, {1, "T1", "2"}}};
  p.cardLimit = "2";
  Plan(p);
  Enter(Line("A01", 10, 5));
  auto t = Tot("T");
  ASSERT_EQ(t.FlowList.size(), 1u) << "mode T skips the per-line re-run";
  EXPECT_FLOAT_EQ(t.FlowList[0].SalePrice, 10);
  // Sale way "B" makes PromCalculateTot return before the whole-bill pass, so the limited price
  // that would split this line in a sale is not applied.
  bill_.CurSaleWay = "B";
  auto r = Tot();
  ASSERT_EQ(r.FlowList.size(), 1u);
  EXPECT_FLOAT_EQ(r.FlowList[0].SalePrice, 10);
}

TEST_F(BillPassTest, QuantityDiscounts) {
  // The threshold counts the pieces of the item over all its lines, so three lines of 1 reach 3
  // together and each is repriced.
  auto item3 = PlanOf("DQ1", "DQ", "I", "A01", 0.5f, 3);
  struct Case {
    const char* name;
    std::vector<float> qtys;
    model::PlanMaster plan;
    std::vector<float> prices;
  } cases[] = {
      {"three single pieces reach 3", {1, 1, 1}, item3, {5, 5, 5}},
      {"two pieces do not", {1, 1}, item3, {10, 10}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    for (float q : c.qtys) lines.push_back(Line("A01", 10, q));
    const auto ref = lines[0];
    EXPECT_TRUE(ExecForDQ(lines, {c.plan}, ref, At()));
    std::vector<float> prices;
    for (const auto& l : lines) prices.push_back(l.SalePrice);
    EXPECT_EQ(prices, c.prices);
  }
  auto section = PlanOf("DQ2", "DQ", "I", "A01", 0.5f, 2);
  // SectDis "1" discounts from the threshold's piece onward instead of the whole quantity. The
  // line is cut into single pieces: with a threshold of 2, the first stays at 10 and the other
  // four cost 5.
  section.SectDis = "1";
  Lines five{Line("A01", 10, 5)};
  ExecForDQ(five, {section}, Line("A01", 10, 5), At());
  ASSERT_EQ(five.size(), 5u);
  EXPECT_FLOAT_EQ(five[0].SalePrice, 10);
  for (size_t i = 1; i < 5; ++i) EXPECT_FLOAT_EQ(five[i].SalePrice, 5);
  section.OverNodis = "1";
  Lines once{Line("A01", 10, 5)};
  ExecForDQ(once, {section}, Line("A01", 10, 5), At());
  EXPECT_FLOAT_EQ(once[1].SalePrice, 5);
  EXPECT_FLOAT_EQ(once[2].SalePrice, 10) << "only the threshold's piece";

  // Two plans over the whole bill, handed in with the higher threshold first: 3 pieces reach the
  // tier of 2 and pay 9, while 5 pieces reach the tier of 5 and pay 8. The factors are not
  // multiplied together.
  auto a2 = PlanOf("DA2", "DQ", "A", "", 0.9f, 2), a5 = PlanOf("DA5", "DQ", "A", "", 0.8f, 5);
  Lines three{Line("B01", 10, 3)}, fiveA{Line("B01", 10, 5)};
  ExecForDQ(three, {a5, a2}, Line("B01", 10), At());
  ExecForDQ(fiveA, {a5, a2}, Line("B01", 10), At());
  EXPECT_FLOAT_EQ(three[0].SalePrice, 9);
  EXPECT_FLOAT_EQ(fiveA[0].SalePrice, 8);

  // The range decides how a weighed line is cut: under range A, 2.5 becomes two lines, under an
  // item range three, the last holding the 0.5 left after two whole units.
  auto weighed = Line("A01", 10, 2.5f);
  weighed.MeasureType = "1";
  Lines wa{weighed}, wi{weighed};
  ExecForDQ(wa, {PlanOf("DA", "DQ", "A", "", 0.9f, 1)}, weighed, At());
  ExecForDQ(wi, {PlanOf("DI", "DQ", "I", "A01", 0.9f, 1)}, weighed, At());
  EXPECT_EQ(wa.size(), 2u);
  ASSERT_EQ(wi.size(), 3u);
  EXPECT_FLOAT_EQ(wi[2].SaleQnty, 0.5f);

  // PromoteFlag "N" on the current line makes the executor answer false, but the bill has still
  // been repriced by the range A plan. A caller must not read false as "lines unchanged".
  auto stop = Line("A01", 10, 3);
  stop.PromoteFlag = "N";
  Lines n{Line("B01", 10, 3)};
  EXPECT_FALSE(ExecForDQ(n, {a2}, stop, At()));
  EXPECT_FLOAT_EQ(n[0].SalePrice, 9) << "ranges A to C still apply";
}

TEST_F(BillPassTest, PlusOnlyPlansAndTheOrderOfEqualPrices) {
  auto fv = PlanOf("FV1", "FV", "A", "", 5, 10);
  auto plus = PlanOf("FV2", "FV", "A", "", 8, 10);
  plus.PlusOnly = "1";
  // The amount of 20 reaches both thresholds of 10, so the plus flag alone decides whether the
  // second plan stays in the list.
  Lines lines{Line("X", 20)};
  EXPECT_EQ(GetConditionPlan({fv, plus}, lines, "1", At()).size(), 2u) << "a plus member";
  EXPECT_EQ(GetConditionPlan({fv, plus}, lines, "0", At()).size(), 1u);

  // P1 is sold once, so no second-piece price arises and the lines differ only in their order. The
  // dearest line goes first, and the three lines at 5 need a stable sort to stay X, Y, Z.
  Plan({"PE1", "PE", "I", {{1, "P1", ""}, {1, "ITEM1", "P1"}, {1, "R1", "5"}}});
  for (const char* item : {"X", "P1", "Y", "Z"})
    Enter(Line(item, std::string(item) == "P1" ? 10 : 5));
  auto out = Tot();
  std::vector<std::string> order;
  for (const auto& l : out.FlowList) order.push_back(l.ItemNo);
  EXPECT_EQ(order, (std::vector<std::string>{"P1", "X", "Y", "Z"}))
      << "sorted by price, lines of equal price in their bill order";
}

TEST_F(BillPassTest, AReductionThatSpreadsEvenlyMovesNoRest) {
  struct Case {
    const char* name;
    std::vector<float> prices;
    // Each reduction divides without a remainder: 10.1 off a sum of 101 takes 1.01, 2.02, 3.03 and
    // 4.04. A stray cent from float noise would show up in the total or in a line amount.
    float reduction;
  } cases[] = {
      {"two halves", {50, 50}, 10},
      {"thirds of 0.3", {0.1f, 0.1f, 0.1f}, 0.03f},
      {"tenths", {10.1f, 20.2f, 30.3f, 40.4f}, 10.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    float sum = 0;
    for (float p : c.prices) {
      lines.push_back(Line("X", p, 1, "01"));
      sum += p;
    }
    // The threshold is 0.01 so that even the bill of 0.30 reaches the plan.
    auto fr = PlanOf("FR", "FR", "C", "01", c.reduction, 0.01f);
    auto plans = GetConditionPlan({fr}, lines, "0", At());
    ASSERT_EQ(plans.size(), 1u);
    ExecResultFR(lines, plans[0], At());
    EXPECT_FLOAT_EQ(gfunc::RoundToDecimalPlace(Total(lines), 2),
                    gfunc::RoundToDecimalPlace(sum - c.reduction, 2));
    for (const auto& l : lines) {
      EXPECT_FLOAT_EQ(l.SaleMoney, gfunc::RoundToDecimalPlace(l.SaleMoney, 2));
      EXPECT_FLOAT_EQ(l.SalePrice, gfunc::RoundToDecimalPlace(l.SalePrice, 4));
    }
  }
}

// Lines past what a float holds to the cent (131,072) keep their cents through the plans.
TEST_F(BillPassTest, LargeLinesKeepTheirCentsThroughThePlans) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> lines;  // price, quantity
    float reduction;
    // The expected total is in whole cents, worked out by hand. For the second case: 3 x 65536.67
    // = 196610.01, plus 170000.07 is 366610.08, less 10.01 is 366600.07.
    long long totalCents;
  } cases[] = {
      {"one line of 170000.07", {{170000.07, 1}}, 10, 16999007},
      {"three of 65536.67 and one of 170000.07", {{65536.67, 3}, {170000.07, 1}}, 10.01f, 36660007},
      {"near the largest amount", {{99999999.99, 1}}, 100, 9999989999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    for (auto [price, qty] : c.lines) lines.push_back(Line("X", price, qty, "01"));
    auto fr = PlanOf("FR", "FR", "C", "01", c.reduction, 100);
    auto plans = GetConditionPlan({fr}, lines, "0", At());
    ASSERT_EQ(plans.size(), 1u);
    ExecResultFR(lines, plans[0], At());
    long long cents = 0;
    for (const auto& l : lines) {
      EXPECT_EQ(l.SpecFlag, "fr");
      // The amount itself must sit on a cent. Rounding alone, as in the sum below, would hide a
      // line that is off by a fraction of a cent.
      EXPECT_NEAR(l.SaleMoney * 100, std::llround(l.SaleMoney * 100), 1e-6) << l.SaleMoney;
      cents += std::llround(l.SaleMoney * 100);
    }
    EXPECT_EQ(cents, c.totalCents);
  }
  // A quantity discount's half price of a large line, to the cent.
  Lines big{Line("A01", 170000.08, 1), Line("A01", 170000.08, 1)};
  // Two lines of one piece reach the threshold of 2 together, and half of 170000.08 is exactly
  // 85000.04.
  ASSERT_TRUE(ExecForDQ(big, {PlanOf("DQ", "DQ", "I", "A01", 0.5f, 2)}, big[0], At()));
  for (const auto& l : big) EXPECT_EQ(std::llround(l.SaleMoney * 100), 8500004) << l.SaleMoney;
}

TEST_F(BillPassTest, SecondPiecesAcrossLinesWithSumItem) {
  Plan({"PE1", "PE", "I", {{1, "ITEM1", "A01"}, {1, "R1", "5"}}});
  Settings s = At();
  s.sum_item = true;
  auto l = Line("A01", 10, 4);
  l.FlowId = 1;
  // The line is put in by hand rather than through Enter, which would run the entry pass with the
  // default settings, without sum_item.
  bill_.FlowList = {l};
  model::PromCalculateParam p = bill_;
  p.CurFlow = l;
  p.CalcMode = "1";
  bill_.FlowList = PromCalculateSale(p, s).FlowList;
  EXPECT_EQ(bill_.FlowList.size(), 1u) << "no second pieces at entry";
  model::PromCalculateParam t = bill_;
  t.CalcMode = "1";
  auto out = PromCalculateTot(t, s);
  // Quantity and money are summed over the lines, so the test does not depend on how the pass
  // splits or merges them: 2 x 10 + 2 x 5 = 30.
  float money = 0, qty = 0;
  for (const auto& x : out.FlowList) {
    money += x.SaleMoney;
    qty += x.SaleQnty;
  }
  EXPECT_FLOAT_EQ(qty, 4);
  EXPECT_FLOAT_EQ(money, 30) << "two of the four pieces at 5.00";
}

TEST_F(BillPassTest, TheCloudFlavoursReductionPlanOverSeveralItems) {
  Settings cloud = At();
  cloud.Cloud = true;
  // Both entries carry one plan number with an item each. Neither 60 nor 50 reaches 100 alone, but
  // their sum of 110 does, and the 10 is taken off once, not once per entry.
  auto a = PlanOf("FR9", "FR", "I", "A01", 10, 100);
  auto b = PlanOf("FR9", "FR", "I", "B01", 10, 100);
  Lines lines{Line("A01", 60), Line("B01", 50), Line("C01", 70)};
  auto plans = GetConditionPlan({a, b}, lines, "0", cloud);
  ASSERT_EQ(plans.size(), 1u) << "one plan over both items";
  EXPECT_FLOAT_EQ(plans[0].AllSaleAmt, 110);
  ExecResultFR(lines, plans[0], cloud);
  EXPECT_FLOAT_EQ(lines[0].SaleMoney + lines[1].SaleMoney, 100);
  EXPECT_EQ(lines[2].ItemNo, "C01");
  EXPECT_FLOAT_EQ(lines[2].SaleMoney, 70);
}

TEST_F(BillPassTest, AMembersSpecialPricesRunAgainAtTheTotal) {
  TestPlan p{"PSVIP", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "6"}}};
  p.cardLimit = "1";
  Plan(p);
  Enter(Line("A01", 10));
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 10) << "no member yet";
  // The member is read after the goods were entered. The card was missing when the line was
  // priced, so the re-run at the total is what brings the price down to 6.
  bill_.VipSaleState = true;
  bill_.CurVipData.CardId = "C1";
  bill_.CurVipData.CardType = "V1";
  auto out = Tot();
  EXPECT_FLOAT_EQ(out.FlowList[0].SalePrice, 6);
  EXPECT_EQ(out.FlowList[0].PlanNo, "PSVIP");
  EXPECT_EQ(out.FlowList[0].UpdateFlag, "1");
}

// Each G value is the group of the ITEM with the same index, so group 1 holds A and B, group 2
// holds C and A. That gives two one-entry records and four pairs, each first entry followed by its
// extensions.
TEST_F(BillPassTest, GroupPlansEnumerateTheirCombinations) {
  TestPlan pg{"PG1",
              "PG",
              "I",
              {{1, "G1", "1"},
               {1, "ITEM1", "A"},
               {1, "G2", "1"},
               {1, "ITEM2", "B"},
               {1, "G3", "2"},
               {1, "ITEM3", "C"},
               {1, "G4", "2"},
               {1, "ITEM4", "A"}}};
  Plan(pg);
  Lines lines{Line("A", 1), Line("B", 1), Line("C", 1)};
  auto recs = GetPromotionOfPG(lines, "0001", "", At());
  std::vector<std::string> combos;
  for (const auto& r : recs) {
    std::string c;
    for (const auto& e : r.LstPromoteItem) c += e.BuyItem;
    combos.push_back(c);
  }
  EXPECT_EQ(combos, (std::vector<std::string>{"A", "AC", "AA", "B", "BC", "BA"}))
      << "every partial combination";
  EXPECT_EQ(recs[0].ExGroupNo, "g1");
  // The third record is "AA": A is taken from both groups, so it is listed as a shared item.
  EXPECT_EQ(recs[2].LstSameItemGp, std::vector<std::string>{"A"});
  EXPECT_EQ(GetPromotionOfPG(lines, "0001", "", At(), 4).size(), 4u) << "the cap";
  Lines none{Line("Z", 1)};
  EXPECT_TRUE(GetPromotionOfPG(none, "0001", "", At()).empty());
}

TEST(PutInOrderTest, TheLinesEndInTheGivenOrderWhateverItsCycles) {
  struct Case {
    const char* what;
    std::vector<size_t> order;  // the place of each line in the bill as it was
  };
  const std::vector<Case> cases = {
      {"unchanged", {0, 1, 2, 3, 4}},           {"reversed", {4, 3, 2, 1, 0}},
      {"one long cycle", {1, 2, 3, 4, 0}},      {"two cycles and a fixed line", {1, 0, 2, 4, 3}},
      {"the last line first", {4, 0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    Lines lines;
    for (int i = 0; i < 5; ++i) lines.push_back(Line("I" + std::to_string(i), 1 + i));
    // The order holds pointers into `lines`, so they are taken after the last push_back; growing
    // the vector later could leave them dangling.
    LineOrder order;
    for (size_t at : c.order) order.push_back(&lines[at]);
    PutInOrder(lines, order);
    std::vector<std::string> got, want;
    for (const auto& l : lines) got.push_back(l.ItemNo);
    // Slot i of the result takes the line that stood at place order[i]: {1, 0, 2, 4, 3} must give
    // I1, I0, I2, I4, I3. Writing slot by slot without setting a line aside would lose one in each
    // cycle.
    for (size_t at : c.order) want.push_back("I" + std::to_string(at));
    EXPECT_EQ(got, want) << c.what;
  }
}

}  // namespace
}  // namespace zavropos::promote::testing
