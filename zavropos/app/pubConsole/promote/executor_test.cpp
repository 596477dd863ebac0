// The line results and the executors of the per-line kinds: what each does to the lines it is
// handed.
#include <gmock/gmock.h>

#include "zavropos/app/pubConsole/promote/promote_test_support.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote::testing {
namespace {

// Builds the plan in memory, so the executors can be tested without reading plans from the
// database. What result means depends on the kind: a price for PS and PT, a factor such as 0.8 for
// DD.
model::PlanMaster PlanOf(const std::string& no, const std::string& rule, const std::string& range,
                         const std::string& buyItem, float result) {
  model::PlanMaster p;
  p.PlanNo = no;
  p.RuleNo = rule;
  p.RangeFlag = range;
  p.BuyItem = buyItem;
  p.ResultPrice = result;
  p.PromoteFlag = true;
  return p;
}

class LineResultTest : public EngineTest {};

TEST_F(LineResultTest, ResultsResetsAndLists) {
  auto l = Line("A", 1, 2);
  // The price is rounded first and the amount follows from it: 0.125 becomes 0.13 and two pieces
  // cost 0.26, not 0.25. The saving is (1 - 0.13) * 2 = 1.74.
  SetResultToSaleflow(l, 0.125f, "P1", At());
  EXPECT_FLOAT_EQ(l.SalePrice, 0.13f);
  EXPECT_FLOAT_EQ(l.SaleMoney, 0.26f);
  EXPECT_FLOAT_EQ(l.PrefAmt, (1 - 0.13f) * 2) << "not rounded";
  EXPECT_EQ(l.PlanNo, "P1");
  l.SpecFlag = "ps";
  l.SaleQnty = 3;
  // With false the line keeps its price, mark and plan, and only the amount is worked out again
  // for the new quantity: 3 * 0.13 = 0.39.
  ResetSaleflow(l, false, At());
  EXPECT_EQ(l.SpecFlag, "ps");
  EXPECT_EQ(l.PlanNo, "P1");
  EXPECT_FLOAT_EQ(l.SaleMoney, 0.39f);
  // With true the line drops its plan and mark and goes back to its source price of 1.
  ResetSaleflow(l, true, At());
  EXPECT_EQ(l.SpecFlag, "");
  EXPECT_EQ(l.PlanNo, "");
  EXPECT_FLOAT_EQ(l.SalePrice, 1);
  EXPECT_FLOAT_EQ(l.PrefAmt, 0);

  EXPECT_TRUE(IsExists("0102", "01|99", false));
  // The last argument asks for a whole entry: 0102 begins with 01 but is not equal to it. Upper
  // and lower case count as the same either way.
  EXPECT_FALSE(IsExists("0102", "01|99", true));
  EXPECT_TRUE(IsExists("ab", "||AB", true));
  EXPECT_FALSE(IsExists("x", "", false));

  Lines lines{l};
  EXPECT_FALSE(ExecResultOfPLU("0001", lines, {}, "FR", l, "", false, "", false, At()));
}

TEST_F(LineResultTest, NoPointsMarks) {
  TestPlan p{"NOACC", "PS", "I", {{1, "ITEM1", "A"}, {1, "R1", "5"}}};
  p.notaccFlag = "1";
  Plan(p);
  Plan({"ACC", "PS", "I", {{1, "ITEM1", "B"}, {1, "R1", "5"}}});
  Lines lines{Line("A", 10), Line("B", 10), Line("C", 10)};
  // The plan numbers are put on the lines by hand, since SetNoAccFlag goes by the plan a line
  // carries and no executor needs to run first.
  lines[0].PlanNo = "NOACC";
  lines[1].PlanNo = "ACC";
  lines[2].NotAcct = true;  // set earlier, its plan changed since
  SetNoAccFlag(lines, At());
  EXPECT_TRUE(lines[0].NotAcct);
  EXPECT_FALSE(lines[1].NotAcct);
  // The pass only sets the mark. A line that already has it keeps it, even when no plan on the
  // line asks for it.
  EXPECT_TRUE(lines[2].NotAcct);
  Settings off = At();
  off.NoPointsMarkOff = true;
  // The mark is taken off by hand because the pass would not clear it; otherwise the check below
  // could not tell the setting at work.
  lines[0].NotAcct = false;
  SetNoAccFlag(lines, off);
  EXPECT_FALSE(lines[0].NotAcct);
}

class SpecialPriceTest : public EngineTest {};

// With a limit of 2, five pieces become two at 8 and three more on a line of their own. Those
// three cost 10 each, or the member price of 9 when the line has one.
TEST_F(SpecialPriceTest, PSTable) {
  struct Case {
    const char* name;
    std::string cardLimit;
    float limit;
    float planPrice;
    std::string card;
    float sourceVipPrice;
    // The answer tells whether a plan applied to the line, not whether the price moved: the plan
    // price of 10 on a line at 10 answers true and changes nothing.
    bool executed;
    std::vector<std::pair<float, float>> qtyPrice;  // per resulting line
    std::vector<std::string> marks;
  } cases[] = {
      {"a limit of 2 on 5 pieces splits the line",
       "2",
       2,
       8,
       "",
       -1,
       true,
       {{2, 8}, {3, 10}},
       {"ps", ""}},
      {"the split part takes the member price",
       "2",
       2,
       8,
       "",
       9,
       true,
       {{2, 8}, {3, 9}},
       {"ps", "pv"}},
      {"no limit: every piece", "", 0, 8, "", -1, true, {{5, 8}}, {"ps"}},
      {"members only without a member changes nothing", "1", 0, 8, "", -1, false, {{5, 10}}, {""}},
      {"members only with a member", "1", 0, 8, "C1", -1, true, {{5, 8}}, {"ps"}},
      {"a plan price not below the line's changes nothing",
       "",
       0,
       10,
       "",
       -1,
       true,
       {{5, 10}},
       {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = PlanOf("PS1", "PS", "I", "A01", c.planPrice);
    plan.CardLimit = c.cardLimit;
    plan.AddQtyMoney = c.limit;
    // The line says a01 and the plan A01, so every case also relies on item numbers being matched
    // without regard to case.
    auto line = Line("a01", 10, 5);
    line.FlowId = 1;
    line.SourceVipPrice = c.sourceVipPrice;
    Lines lines{line};
    EXPECT_EQ(ExecForPS(lines, {plan}, line, c.card, At()), c.executed);
    // Stops the test when the number of lines is wrong, before the loop indexes the expected pairs
    // by line.
    ASSERT_EQ(lines.size(), c.qtyPrice.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].SaleQnty, c.qtyPrice[i].first);
      EXPECT_FLOAT_EQ(lines[i].SalePrice, c.qtyPrice[i].second);
      EXPECT_FLOAT_EQ(lines[i].SaleMoney, c.qtyPrice[i].first * c.qtyPrice[i].second);
      EXPECT_EQ(lines[i].SpecFlag, c.marks[i]);
    }
    if (lines.size() == 2) {
      // The split-off part has no number yet, which the change marks of the entry point take as a
      // new line.
      EXPECT_EQ(lines[1].FlowId, 0);
    }
  }
}

TEST_F(SpecialPriceTest, PTWindowIsExclusive) {
  auto plan = PlanOf("PT1", "PT", "I", "A01", 7);
  // The start itself lies outside the window: at 08:00:00 sharp the line still costs 10, while at
  // 09:00 it costs 7.
  plan.BuyStartTime = os::FromLocal(2026, 3, 18, 8, 0, 0);
  plan.BuyEndTime = os::FromLocal(2026, 3, 18, 11, 0, 0);
  struct Case {
    const char* name;
    Settings s;
    float price;
  } cases[] = {
      {"inside the window", At(9), 7},
      {"exactly at its start", At(8), 10},
      {"after its end", At(11, 0, 1), 10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = Line("A01", 10, 2);
    Lines lines{line};
    ExecForPT("0001", lines, {plan}, line, "", c.s);
    EXPECT_FLOAT_EQ(lines[0].SalePrice, c.price);
    EXPECT_EQ(lines[0].SpecFlag, c.price == 7 ? "pt" : "");
  }
  Settings training = At(9);
  // The clock reads 9:00, inside the window, so the price of 10 shows that an unreadable training
  // date does not fall back to the current time.
  training.Reference = ReferenceTime(true, "not a date", training.Now);
  auto line = Line("A01", 10, 2);
  Lines lines{line};
  ExecForPT("0001", lines, {plan}, line, "", training);
  EXPECT_FLOAT_EQ(lines[0].SalePrice, 10) << "a training date that does not read";
}

class RangeDiscountTest : public EngineTest {};

// Whole-range plans and the narrower ones choose differently. Of two whole-range plans the later
// wins even when it is dearer, 8 over 5. Among class plans the lowest price wins, 8 over 9, and
// the first plan keeps it when another gives the same.
TEST_F(RangeDiscountTest, DDTable) {
  struct Case {
    const char* name;
    std::vector<model::PlanMaster> plans;
    model::SaleFlow line;
    bool exactBrand;
    float price;
    std::string planNo;
  } cases[] = {
      {"the later of two whole-range plans",
       {PlanOf("A1", "DD", "A", "", 0.5f), PlanOf("A2", "DD", "A", "", 0.8f)},
       Line("X", 10),
       false,
       8,
       "A2"},
      {"a class and its sub-classes",
       {PlanOf("C1", "DD", "C", "01", 0.8f)},
       Line("X", 10, 1, "0101"),
       false,
       8,
       "C1"},
      {"not another class",
       {PlanOf("C1", "DD", "C", "0102", 0.8f)},
       Line("X", 10, 1, "01"),
       false,
       10,
       ""},
      {"brand ab by its beginning",
       {PlanOf("B1", "DD", "B", "AB", 0.8f)},
       Line("X", 10, 1, "99", "abc"),
       false,
       8,
       "B1"},
      {"brand ABC not with the exact-brand flag",
       {PlanOf("B1", "DD", "B", "AB", 0.8f)},
       Line("X", 10, 1, "99", "ABC"),
       true,
       10,
       ""},
      {"a lower price stays",
       {PlanOf("C1", "DD", "C", "01", 0.9f)},
       [] {
         auto l = Line("X", 10);
         // The line already stands at a member price of 8. The plan would give 10 * 0.9 = 9, which
         // is higher, so price, mark and plan number stay as they are.
         l.SalePrice = 8;
         l.SpecFlag = "pv";
         return l;
       }(),
       false,
       8,
       ""},
      {"the lowest price over the plans, the first among equal ones",
       {PlanOf("C1", "DD", "C", "01", 0.8f), PlanOf("C2", "DD", "C", "0", 0.8f),
        PlanOf("C3", "DD", "C", "", 0.9f)},
       Line("X", 10),
       false,
       8,
       "C1"},
      {"a return line is discounted",
       {PlanOf("C1", "DD", "C", "01", 0.8f)},
       [] {
         auto l = Line("X", 10);
         l.SellWay = "B";
         return l;
       }(),
       false,
       8,
       "C1"},
      {"a line the engine leaves alone",
       {PlanOf("C1", "DD", "C", "01", 0.8f)},
       [] {
         auto l = Line("X", 10);
         l.SellWay = "C";
         return l;
       }(),
       false,
       10,
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = At();
    s.ExactBrand = c.exactBrand;
    Lines lines{c.line};
    // The answer is true in all these cases, also where no line is discounted, so it does not tell
    // whether a price changed.
    EXPECT_TRUE(ExecForDD("0001", lines, c.plans, c.line, "", false, "", s));
    EXPECT_FLOAT_EQ(lines[0].SalePrice, c.price);
    EXPECT_EQ(lines[0].PlanNo, c.planNo);
    // The mark is checked only where a plan is expected to win; the line with the lower price
    // keeps its pv.
    if (!c.planNo.empty()) {
      EXPECT_EQ(lines[0].SpecFlag, "dd");
    }
  }
}

TEST_F(RangeDiscountTest, ExcludedItemsAndTheExactItemPass) {
  auto cls = PlanOf("C1", "DD", "C", "01", 0.8f);
  cls.ExtItems = {"x1"};
  auto exact = PlanOf("I1", "DD", "I", "X1", 0.7f);
  // The exact-item plan excludes the very item it names and still prices it, 10 * 0.7 = 7: the
  // exclusion list does not hold back this pass.
  exact.ExtItems = {"X1"};
  auto line = Line("X1", 10);
  Lines lines{line, Line("X2", 10)};
  EXPECT_TRUE(ExecForDD("0001", lines, {cls, exact}, line, "", false, "", At()));
  EXPECT_FLOAT_EQ(lines[0].SalePrice, 7) << "the exact-item pass still discounts its item";
  EXPECT_FLOAT_EQ(lines[1].SalePrice, 8);

  auto only = PlanOf("C2", "DD", "C", "01", 0.5f);
  // A plan with an only-list reaches just the items on it. X1 is in the plan's class but not on
  // the list and stays at 10, while X2 goes to 5.
  only.OnlItems = {"X2"};
  auto stop = Line("X3", 10);
  // The reference line is not among the lines handed over, so its N decides the answer but not the
  // prices.
  stop.PromoteFlag = "N";
  Lines more{Line("X1", 10), Line("X2", 10)};
  EXPECT_FALSE(ExecForDD("0001", more, {only}, stop, "", false, "", At()))
      << "a reference line without promotions answers false";
  EXPECT_FLOAT_EQ(more[0].SalePrice, 10);
  EXPECT_FLOAT_EQ(more[1].SalePrice, 5) << "the other lines are still priced";
}

// X1 and X2 are each named by a special price plan that is active in March and X3 by none, so with
// pos_ps_nopu on only X3 takes the class discount, 10 * 0.8 = 8.
TEST_F(RangeDiscountTest, ActiveSpecialPricesBarRangeDiscounts) {
  Exec(
      "insert into t_pub_plan_master (plan_no, rule_no, range_flag, approve_flag, week,"
      " begin_date, end_date, vip_type) values ('SP', 'PS', 'I', '1', '1111111',"
      " '2026-01-01', '2026-03-31', '无'), ('SPALL', 'PS', 'I', '1', '1111111',"
      " '2026-01-01', '2026-03-31', 'ALL')");
  Exec(
      "insert into t_pub_plan_detail_b (flow_id, plan_no, row_id, range_flag, item_no) values"
      " (1, 'SP', 1, 'I', 'X1'), (2, 'SPALL', 1, 'I', 'X2')");
  auto plan = PlanOf("C1", "DD", "C", "01", 0.8f);
  Settings s = At();
  s.pos_ps_nopu = true;
  Lines lines{Line("X1", 10), Line("X2", 10), Line("X3", 10)};
  ExecForDD("0001", lines, {plan}, lines[2], "", false, "", s);
  EXPECT_FLOAT_EQ(lines[0].SalePrice, 10) << "an active PS plan of 无 bars the discount";
  EXPECT_FLOAT_EQ(lines[1].SalePrice, 10) << "ALL without a member, whatever its case";
  EXPECT_FLOAT_EQ(lines[2].SalePrice, 8);
  // The answer serves as a yes or no: 1 while an active plan names the item, 0 once none does.
  EXPECT_EQ(GetPSPrice("0001", "X1", "10:00:00", "", s), 1);
  Settings later = At(10, 0, 0, 31);
  // The clock moves to 1 April, the day after both plans end. The time of day passed in stays the
  // same, so only the date can change the answer.
  later.Now = os::FromLocal(2026, 4, 1, 10);
  later.pos_ps_nopu = true;
  EXPECT_EQ(GetPSPrice("0001", "X1", "10:00:00", "", later), 0) << "after its end date";
}

TEST_F(RangeDiscountTest, DTPeriods) {
  // The rates are percentages of the price, so 90 turns 10 into 9. DT2 begins at 22:00 and ends at
  // 02:00, and no time of one day is both after the first and before the second.
  Exec(
      "insert into t_pub_plan_multime (plan_no, begin_time, end_time, rule_val) values"
      " ('DT1', '08:00:00', '11:59:59', 90), ('DT1', '12:00:00', '13:59:59', 80),"
      " ('DT2', '22:00:00', '02:00:00', 50)");
  // The result is left at 0 because a DT plan takes its rate from the period that holds at the
  // moment, not from the plan itself.
  auto dt1 = PlanOf("DT1", "DT", "C", "01", 0);
  auto dt2 = PlanOf("DT2", "DT", "A", "", 0);
  struct Case {
    const char* name;
    Settings s;
    bool executed;
    float price;
  } cases[] = {
      {"at 09:30", At(9, 30), true, 9},
      {"at 12:30", At(12, 30), true, 8},
      {"at 15:00 no period holds", At(15), false, 10},
      {"a period across midnight never holds", At(23), false, 10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = Line("X", 10, 1, "0101");
    Lines lines{line};
    // Unlike the DD executor, this one answers false when no plan has a period for the current
    // time, and the line keeps its price.
    EXPECT_EQ(ExecForDT("0001", lines, {dt1, dt2}, line, "", false, "", c.s), c.executed);
    EXPECT_FLOAT_EQ(lines[0].SalePrice, c.price);
  }
}

}  // namespace
}  // namespace zavropos::promote::testing
