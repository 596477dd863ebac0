// The entry points line by line as the sale core enters the lines: the plain path, the member
// path, the marks between calls, the return bills, and both entry points from two threads.
#include <gmock/gmock.h>

#include <thread>

#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/pubConsole/promote/promote_test_support.h"

namespace zavropos::promote::testing {
namespace {

// Between calls bill_ takes over only the returned FlowList. Prices and marks carry on from one
// entry to the next, while the sale way, the member and the other bill fields stay as the test set
// them.
class EntryTest : public EngineTest {
 protected:
  // The bill the sale core prices: its lines and its context.
  model::PromCalculateParam bill_;

  // The two plans are told apart by item and class. PS10 gives item 100001 the price R1 times
  // DIS1, 10 * 0.85 = 8.5. DD08 multiplies the price of class 02 by 0.8, so 5 becomes 4.
  void SetUp() override {
    EngineTest::SetUp();
    bill_.CurSaleWay = "A";
    Plan({"PS10", "PS", "I", {{1, "ITEM1", "100001"}, {1, "R1", "10"}, {1, "DIS1", "0.85"}}});
    Plan({"DD08", "DD", "C", {{1, "CLS1", "02"}, {1, "R1", "0.8"}}});
  }
  // Appends the line as item entry does and runs the per-line pass; the line as priced.
  model::SaleFlow Enter(model::SaleFlow line, const Settings& s = At()) {
    // The number is the count before the append plus one, so the first line gets 1. It is set
    // before the line is copied into the bill, so that the listed line and the CurFlow handed to
    // the engine carry the same number.
    line.FlowId = static_cast<float>(bill_.FlowList.size() + 1);
    bill_.FlowList.push_back(line);
    return Run(line, s);
  }
  // The answer is the last line of the bill, whichever line cur is. A test that re-runs an earlier
  // line has to read it from bill_, and the bill must hold at least one line.
  model::SaleFlow Run(const model::SaleFlow& cur, const Settings& s = At()) {
    model::PromCalculateParam p = bill_;
    p.CurFlow = cur;
    p.CalcMode = "1";
    p.IsVipRead = false;
    bill_.FlowList = PromCalculateSale(p, s).FlowList;
    return bill_.FlowList.back();
  }
  // The member path as the sale core runs it after a member was read: once per line.
  void ReadMember(const Settings& s = At()) {
    // The loop walks a temporary copy, since its body replaces bill_.FlowList and would otherwise
    // pull the list from under the iteration. Each CurFlow is therefore the line as it stood
    // before the member pass began, while p carries the lines as the earlier rounds left them.
    for (const auto& l : model::PromCalculateParam(bill_).FlowList) {
      model::PromCalculateParam p = bill_;
      p.CurFlow = l;
      p.CalcMode = "1";
      p.IsVipRead = true;
      bill_.FlowList = PromCalculateSale(p, s).FlowList;
    }
  }
  // This only fills in the member. No line changes its price until ReadMember or another entry
  // runs the engine.
  void Member(const std::string& saleWay, const std::string& priceType, float discount = 1) {
    bill_.VipSaleState = true;
    bill_.CurVipData.CardId = "C001";
    bill_.CurVipData.CardType = "V1";
    bill_.CurVipData.SaleWay = saleWay;
    bill_.CurVipData.PriceType = priceType;
    bill_.CurVipData.Discount = discount;
  }
};

// The second entry and the quantity change both send lines that are already priced through the
// pass again, so the test also shows that a discount is not taken twice.
TEST_F(EntryTest, EnteredLinesTakeTheirPlansAndKeepThemThroughAQuantityChange) {
  auto ps = Enter(Line("100001", 10));
  EXPECT_FLOAT_EQ(ps.SalePrice, 8.5f);
  EXPECT_FLOAT_EQ(ps.SaleMoney, 8.5f);
  EXPECT_FLOAT_EQ(ps.SourcePrice, 10);
  EXPECT_EQ(ps.SpecFlag, "^ps");
  EXPECT_EQ(ps.PlanNo, "PS10");
  EXPECT_EQ(ps.UpdateFlag, "1") << "its money changed in this call";
  EXPECT_FLOAT_EQ(ps.SourceVipPrice, -1) << "no member";
  // Class 0201 is a sub-class of 02, so DD08 holds it: 5 * 0.8 = 4.
  auto dd = Enter(Line("200001", 5, 1, "0201"));
  EXPECT_FLOAT_EQ(dd.SalePrice, 4);
  EXPECT_EQ(dd.SpecFlag, "^dd");
  // The mark tells of the latest call only. The first line got its 8.5 in the call before, so this
  // call found and left the same amount.
  EXPECT_EQ(bill_.FlowList[0].UpdateFlag, "0") << "the first line did not change";
  EXPECT_EQ(bill_.FlowList[0].SpecFlag, "^ps");
  // The cashier changes the quantity of the first line; the sale core re-runs the pass.
  bill_.FlowList[0].SaleQnty = 3;
  // The amount moves with the quantity at the price already reached, 3 * 8.5 = 25.5, so the pass
  // gets a line whose price, quantity and amount agree.
  bill_.FlowList[0].SaleMoney = 3 * bill_.FlowList[0].SalePrice;
  Run(bill_.FlowList[0]);
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 8.5f);
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SaleMoney, 25.5f);
  // The second line was priced again as well: it stays at 4, where a discount on the discounted
  // price would give 3.2.
  EXPECT_FLOAT_EQ(bill_.FlowList[1].SalePrice, 4);
}

TEST_F(EntryTest, ABillWithoutLinesAndANewPlanBetweenEntries) {
  model::PromCalculateParam empty;
  empty.CalcMode = "1";
  // The engine is called directly here because Run reads the last line of the result, which an
  // empty bill does not have.
  EXPECT_TRUE(PromCalculateSale(empty, At()).FlowList.empty());
  Enter(Line("100001", 10));
  // With R1 at 9 and DIS1 still 0.85, the same item now comes to 9 * 0.85 = 7.65.
  Exec("update t_pub_plan_detail set rule_val = '9' where plan_no = 'PS10' and rule_para = 'R1'");
  auto again = Enter(Line("100001", 10));
  EXPECT_FLOAT_EQ(again.SalePrice, 7.65f) << "the plans are read anew at each entry";
}

TEST_F(EntryTest, MarksBetweenCallsAndTheShownTexts) {
  // Neither plan of the fixture names item 300001, so its mark can only come from the line itself.
  auto own = Line("300001", 6);
  own.SpecFlag = "ps";  // an item's own special price, without a plan
  own.ItemName = "苹果[大]{红}";
  Settings keep = At();
  keep.KeepItemSpecialPrice = true;
  Enter(own, keep);
  EXPECT_EQ(bill_.FlowList[0].SpecFlag, "ps");
  EXPECT_EQ(bill_.FlowList[0].ItemName, "苹果(大)(红)");
  // Entering a second line with the plain settings sends the whole bill through the pass, and that
  // changes the mark of the first line too.
  Enter(Line("300002", 6));
  EXPECT_EQ(bill_.FlowList[0].SpecFlag, "^ps") << "any other till marks it";
}

// Each case enters one line for PS10 and one for DD08, so the two prices show which kind of plan
// ran: 8.5 against 10 for the special price, 4 against 5 for the range discount.
TEST_F(EntryTest, ReturnBills) {
  struct Case {
    const char* name;
    std::string way;
    bool returnTj, bySheet, noChange;
    float psPrice, ddPrice;
  } cases[] = {
      {"a return bill without pos_return_tj takes range discounts only", "B", false, false, false,
       10, 4},
      {"a return bill with pos_return_tj takes special prices", "B", true, false, false, 8.5f, 4},
      {"pos_no_changeitem on a return by bill", "A", false, true, true, 10, 5},
      {"a return by bill without pos_no_changeitem", "A", false, true, false, 8.5f, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    // Emptying the bill makes the line numbers start at 1 again. It also wipes the sale way from
    // SetUp, so the case has to set its own afterwards.
    bill_ = {};
    bill_.CurSaleWay = c.way;
    bill_.IsReturnBySheet = c.bySheet;
    Settings s = At();
    s.pos_return_tj = c.returnTj;
    s.pos_no_changeitem = c.noChange;
    Enter(Line("100001", 10), s);
    Enter(Line("200001", 5, 1, "02"), s);
    EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, c.psPrice);
    EXPECT_FLOAT_EQ(bill_.FlowList[1].SalePrice, c.ddPrice);
  }
}

// In fen, 10.001 and 10.004 are both 1000, so entry sees no change, while the total compares the
// plain values and does. 10 and 10.01 are 1000 and 1001 fen and differ in both.
TEST_F(EntryTest, ChangeMarksCompareAmountsToTheFenAtEntryAndExactlyAtTotal) {
  // The second line carries the number of the first, so it is compared with the first line as
  // the call found it: its mark tells how the two amounts compare.
  struct Row {
    const char* name;
    double first, second;
    const char* atEntry;
    const char* atTotal;
  } rows[] = {
      {"equal amounts", 10, 10, "0", "0"},
      {"a zero and a negative zero", 0, -0.0, "0", "0"},
      {"apart below the fen", 10.001, 10.004, "0", "1"},
      {"a fen apart", 10, 10.01, "1", "1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    model::PromCalculateParam p;
    p.CurSaleWay = "A";
    p.CalcMode = "1";
    for (double money : {row.first, row.second}) {
      // The item is in neither plan, so the engine leaves the amounts as they were put in and the
      // marks depend on them alone.
      auto l = Line("300001", 10);
      l.FlowId = 1;
      l.SaleMoney = money;
      // The lines come in marked 2, so a 0 afterwards proves that the call wrote the mark.
      l.UpdateFlag = "2";
      p.FlowList.push_back(l);
    }
    p.CurFlow = p.FlowList.back();
    auto entered = PromCalculateSale(p, At());
    ASSERT_EQ(entered.FlowList.size(), 2u);
    EXPECT_EQ(entered.FlowList[0].UpdateFlag, "0");
    EXPECT_EQ(entered.FlowList[1].UpdateFlag, row.atEntry);
    // The total gets the same p as the entry call and not its result, so both compare the same two
    // incoming amounts.
    auto total = PromCalculateTot(p, At());
    ASSERT_EQ(total.FlowList.size(), 2u);
    EXPECT_EQ(total.FlowList[0].UpdateFlag, "0");
    EXPECT_EQ(total.FlowList[1].UpdateFlag, row.atTotal);
  }
}

TEST_F(EntryTest, TheTotalLeavesAReturnBillAloneAndMarksNoPointsPlans) {
  // The flag is set before the lines are entered. Entry still leaves NotAcct unset, and only the
  // total turns it on.
  Exec("update t_pub_plan_master set notacc_flag = '1' where plan_no = 'PS10'");
  Enter(Line("100001", 10));
  Enter(Line("200001", 5, 1, "02"));
  model::PromCalculateParam tot = bill_;
  tot.CalcMode = "1";
  auto out = PromCalculateTot(tot, At());
  ASSERT_EQ(out.FlowList.size(), 2u);
  EXPECT_TRUE(out.FlowList[0].NotAcct);
  EXPECT_EQ(out.FlowList[0].UpdateFlag, "1") << "its no-points mark changed";
  EXPECT_FALSE(out.FlowList[1].NotAcct);
  EXPECT_EQ(out.FlowList[1].UpdateFlag, "0");
  EXPECT_EQ(out.FlowList[0].SpecFlag, "^ps");

  model::PromCalculateParam ret = bill_;
  ret.CurSaleWay = "B";
  // The mark 9 is none of the values these tests expect from the engine, so finding it afterwards
  // shows that the total did not touch the line.
  for (auto& l : ret.FlowList) l.UpdateFlag = "9";
  auto back = PromCalculateTot(ret, At());
  EXPECT_EQ(back.FlowList[0].UpdateFlag, "9");
  EXPECT_FALSE(back.FlowList[0].NotAcct);
  EXPECT_EQ(back.FlowList[0].SpecFlag, "^ps");
  EXPECT_FLOAT_EQ(back.FlowList[0].SalePrice, 8.5f);
}

// The item and its classes are outside both plans, so the member alone moves the price. From a
// source price of 10, class 05 at 0.5 gives 5, or 4 from the member price of 8, and the member's
// own 0.9 gives 9.
TEST_F(EntryTest, MemberPricesBySaleWayAndClassDiscount) {
  Exec(
      "insert into t_rm_vip_cls_discount (vip_type, cls_no, discount) values"
      " ('V1', '05', 0.5), ('V1', '06', NULL), ('V1', '07', -1)");
  struct Case {
    const char* name;
    std::string saleWay, priceType;
    std::string cls;
    float vip4, vipPrice;
    float price;
    std::string mark;
  } cases[] = {
      {"sale way 1, price type 3: the fourth member price", "1", "3", "09", 7, 8, 7, "^pv"},
      {"sale way 1 without the fourth: the member price", "1", "3", "09", 0, 8, 8, "^pv"},
      {"sale way 1 without member prices: unchanged", "1", "3", "09", 0, 0, 10, ""},
      {"sale way 2 times the class row", "2", "9", "05", 0, 8, 4, "^pv"},
      {"sale way 0: the source price times the class row", "0", "", "05", 0, 0, 5, "^pv"},
      {"no class row: the member's own discount", "0", "", "09", 0, 0, 9, "^pv"},
      {"an empty class discount: the member's own", "0", "", "06", 0, 0, 9, "^pv"},
      {"a negative class discount: the member's own", "0", "", "07", 0, 0, 9, "^pv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    bill_ = {};
    bill_.CurSaleWay = "A";
    auto l = Line("900001", 10, 1, c.cls);
    l.VipPrice4 = c.vip4;
    l.VipPrice = c.vipPrice;
    // The line is entered before the member is known, as at a till where the card is read late, so
    // ReadMember has to change the price of a line already on the bill.
    Enter(l);
    Member(c.saleWay, c.priceType, 0.9f);
    ReadMember();
    EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, c.price);
    EXPECT_EQ(bill_.FlowList[0].SpecFlag, c.mark);
  }
}

TEST_F(EntryTest, ReadingAMemberRepricesByThePlansThenTheMemberPrice) {
  TestPlan members{"PSVIP", "PS", "I", {{1, "ITEM1", "400001"}, {1, "R1", "6"}}};
  members.cardLimit = "1";
  Plan(members);
  auto l = Line("400001", 10);
  l.VipPrice = 9;
  Enter(l);
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 10) << "a members' plan without a member";
  // The member price of 9 is on offer too, but the members' plan gives 6 and the lower price
  // stands, with the plan's mark and not the member's.
  Member("1", "");
  ReadMember();
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 6);
  EXPECT_EQ(bill_.FlowList[0].SpecFlag, "^ps");
  EXPECT_FLOAT_EQ(bill_.FlowList[0].SourceVipPrice, 6) << "the member price the line ends at";
}

TEST_F(EntryTest, BothEntryPointsFromTwoThreads) {
  // Each thread builds its own bill and writes its own result flag, so what the two share is the
  // engine and its data. Forty rounds give their calls the chance to overlap.
  auto run = [](const std::string& item, const std::string& cls, float expected, bool* ok) {
    for (int i = 0; i < 40; ++i) {
      model::PromCalculateParam p;
      p.CurSaleWay = "A";
      auto l = Line(item, 10, 1, cls);
      l.FlowId = 1;
      p.FlowList = {l};
      p.CurFlow = l;
      p.CalcMode = "1";
      auto out = PromCalculateSale(p, At());
      auto tot = PromCalculateTot(out, At());
      // The exact comparison works because 8.5 and 8.0 have exact float values. The total must
      // keep the price that entry gave.
      if (tot.FlowList.size() != 1 || tot.FlowList[0].SalePrice != expected) *ok = false;
    }
  };
  bool a = true, b = true;
  std::thread t1(run, "100001", "09", 8.5f, &a);
  std::thread t2(run, "200001", "0201", 8.0f, &b);
  // Both threads are joined before a and b are read; reading them earlier would race with the
  // writes.
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

// The change marks compare each line with the first line of the bill as it came in that has its
// number, however the bill is numbered: a line without a number, or whose number the bill did
// not have, is new.
TEST_F(EntryTest, EachLineIsComparedWithTheFirstIncomingLineOfItsNumber) {
  // A flowId of 0 stands for a line without a number.
  struct In {
    float flowId;
    double price;
  };
  struct Row {
    const char* name;
    std::vector<In> lines;
    // The marks read 0 for unchanged, 1 for changed and 2 for new. With the numbers 1, 2, 1 and
    // the prices 3, 4, 5, the third line is held against the first, 5 against 3, and gets a 1.
    std::vector<std::string> marks;
  } rows[] = {
      {"numbered in order", {{1, 3}, {2, 4}, {3, 5}}, {"0", "0", "0"}},
      {"numbered out of order", {{3, 3}, {1, 4}, {2, 5}}, {"0", "0", "0"}},
      {"a number twice, the later line differs", {{1, 3}, {2, 4}, {1, 5}}, {"0", "0", "1"}},
      {"a number twice, both lines alike", {{1, 3}, {1, 3}, {2, 4}}, {"0", "0", "0"}},
      {"a line without a number", {{1, 3}, {0, 4}, {2, 5}}, {"0", "2", "0"}},
      {"numbers with gaps", {{2, 3}, {5, 4}, {9, 5}}, {"0", "0", "0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    model::PromCalculateParam p;
    p.CurSaleWay = "A";
    for (size_t i = 0; i < row.lines.size(); ++i) {
      // Items 300000 to 300002 of class 09 meet no plan, so every line leaves at the price it came
      // with and its mark shows only which incoming line it was compared with.
      auto l = Line("30000" + std::to_string(i), row.lines[i].price, 1, "09");
      l.FlowId = row.lines[i].flowId;
      p.FlowList.push_back(l);
    }
    p.CurFlow = p.FlowList.back();
    p.CalcMode = "1";
    auto out = PromCalculateSale(p, At());
    std::vector<std::string> marks;
    for (const auto& l : out.FlowList) marks.push_back(l.UpdateFlag);
    EXPECT_EQ(marks, row.marks);
  }
}

}  // namespace
}  // namespace zavropos::promote::testing
