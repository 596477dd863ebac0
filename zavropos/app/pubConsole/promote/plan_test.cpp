// The plan query and the plan record over a real item.db: which plans a set of items finds, and
// the records their rows make.
#include <gmock/gmock.h>

#include <set>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/plan_record.h"
#include "zavropos/app/pubConsole/promote/promote_test_support.h"

namespace zavropos::promote::testing {
namespace {

// Codes left out stay empty, and that matters to the cases below: an item without a supplier asks
// for no supplier plan, not even one whose supplier value is empty.
model::TBdItemInfo Item(std::string no, std::string cls = "", std::string brand = "",
                        std::string sup = "") {
  model::TBdItemInfo i;
  i.ItemNo = std::move(no);
  i.ItemClsno = std::move(cls);
  i.ItemBrand = std::move(brand);
  i.MainSupcust = std::move(sup);
  return i;
}

// The set drops order and repeats, so a plan with many detail rows counts once. Tests comparing
// these sets check which plans are found, not in what order their rows come.
std::set<std::string> PlansFound(const std::vector<PlanMasterTemp>& rows) {
  std::set<std::string> out;
  for (const auto& r : rows) out.insert(r.PlanNo);
  return out;
}

class PlanQueryTest : public EngineTest {};

TEST_F(PlanQueryTest, TheRuleLineNamingTheItemComesBackWithAllItsParameters) {
  Plan({"P1",
        "PS",
        "I",
        {{1, "ITEM1", "A01"}, {1, "R1", "5"}, {2, "ITEM1", "A02"}, {2, "R1", "6"}}});
  auto rows = GetPromoteMaster({Item("A02")}, "", "0", At());
  // A fatal assertion, because the checks below index into the rows and would read past the end if
  // none came back.
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) EXPECT_EQ(r.RowId, 2);
  EXPECT_EQ(rows[0].RuleDescribe, "直接特价");
  EXPECT_EQ(rows[0].MultipleFlag, "0") << "a null multiple_flag reads 0";
  EXPECT_EQ(rows[0].PubFlag, "1") << "a null pub_flag reads 1";
}

TEST_F(PlanQueryTest, WhichPlansTheItemsReach) {
  // A plan's class value must begin the item's class, not the other way round: 01 begins 0102, so
  // an item of class 0102 reaches both plans, while an item of class 01 does not reach the plan on
  // 0102.
  Plan({"CLS01", "DD", "C", {{1, "CLS1", "01"}, {1, "R1", "0.9"}}});
  Plan({"CLS0102", "DD", "C", {{1, "CLS1", "0102"}, {1, "R1", "0.9"}}});
  Plan({"BRAB", "DD", "B", {{1, "BRAND1", "ab"}, {1, "R1", "0.9"}}});
  // The empty text begins every supplier code, so this plan is reached by any item that has a
  // supplier.
  Plan({"SUPX", "DD", "C", {{1, "SUP1", ""}, {1, "R1", "0.9"}}});
  Plan({"ALL", "DD", "A", {{1, "R1", "0.95"}}});
  // The quote would end a text literal if the item code were pasted into a statement, so this plan
  // shows that the code is compared as data.
  Plan({"QUOTE", "PS", "I", {{1, "ITEM1", "A'1"}, {1, "R1", "1"}}});
  // Read as a LIKE pattern, 0% would match class 0123 and A_ in the next plan would match brand
  // AB. Compared as plain beginnings, neither does.
  Plan({"PCT", "DD", "C", {{1, "CLS1", "0%"}, {1, "R1", "0.9"}}});
  Plan({"UND", "DD", "B", {{1, "BRAND1", "A_"}, {1, "R1", "0.9"}}});
  // Each plan number doubles as the label expected in `found`. Items of class 99 reach none of the
  // class plans, which leaves the brand, supplier or item code as the only thing under test beside
  // the range "A" plan.
  struct Case {
    const char* name;
    model::TBdItemInfo item;
    bool exactBrand;
    std::set<std::string> found;
  } cases[] = {
      {"class 01 and its whole-range plan", Item("X", "01"), false, {"CLS01", "ALL"}},
      {"sub-class 0102 reaches both class plans",
       Item("X", "0102"),
       false,
       {"CLS01", "CLS0102", "ALL"}},
      {"class 01A reaches 01", Item("X", "01a"), false, {"CLS01", "ALL"}},
      {"brand ABC by its beginning", Item("X", "99", "ABC"), false, {"BRAB", "ALL"}},
      {"brand ABC with the exact-brand flag", Item("X", "99", "ABC"), true, {"ALL"}},
      {"brand ab with the exact-brand flag", Item("X", "99", "AB"), true, {"BRAB", "ALL"}},
      {"no supplier: no supplier plan", Item("X", "99"), false, {"ALL"}},
      {"a supplier finds the empty supplier value",
       Item("X", "99", "", "S1"),
       false,
       {"SUPX", "ALL"}},
      {"a quote in an item code matches only itself", Item("A'1", "99"), false, {"QUOTE", "ALL"}},
      {"a percent in a plan value is no wildcard", Item("X", "0123"), false, {"CLS01", "ALL"}},
      {"an underscore in a plan value is no wildcard",
       Item("X", "99", "AB"),
       false,
       {"BRAB", "ALL"}},
      {"an underscore matches an underscore", Item("X", "99", "A_B"), false, {"UND", "ALL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are made anew for each case, so the exact-brand flag of one does not carry into the
    // next.
    Settings s = At();
    s.ExactBrand = c.exactBrand;
    EXPECT_EQ(PlansFound(GetPromoteMaster({c.item}, "", "0", s)), c.found);
  }
}

TEST_F(PlanQueryTest, DayMemberBranchAndApproval) {
  // The week text has six characters, one a day from Monday. Sunday is weekday 7, where substr
  // gives an empty text that is not '1', so the plan fails on Sunday without an explicit 0.
  Plan({"WEEKDAYS", "DD", "A", {{1, "R1", "0.9"}}, "ALL", "111111"});
  Plan({"N", "DD", "A", {{1, "R1", "0.9"}}, "N"});
  Plan({"Y", "DD", "A", {{1, "R1", "0.9"}}, "Y"});
  // List and card are both wrapped in commas and lower-cased before the search: ",vip1,vip2,"
  // contains ",vip2," but not ",vip,", so card VIP does not pass as a part of VIP1.
  Plan({"LIST", "DD", "A", {{1, "R1", "0.9"}}, "VIP1,VIP2"});
  // An empty member type matches neither a member nor a customer without a card, so this plan is
  // in none of the expected sets. The group plan statement differs: there an empty type holds
  // without a card.
  Plan({"EMPTY", "DD", "A", {{1, "R1", "0.9"}}, ""});
  // A plan without branch rows holds at every branch. Once it has some, the current branch must be
  // among them, so 0002 alone excludes this plan and the next one passes through its 0001 row.
  TestPlan other{"OTHERBRANCH", "DD", "A", {{1, "R1", "0.9"}}};
  other.branches = {"0002"};
  Plan(other);
  TestPlan mine{"MYBRANCH", "DD", "A", {{1, "R1", "0.9"}}};
  mine.branches = {"0002", "0001"};
  Plan(mine);
  TestPlan unapproved{"UNAPPROVED", "DD", "A", {{1, "R1", "0.9"}}};
  unapproved.approve = "0";
  Plan(unapproved);
  TestPlan ended{"ENDED", "DD", "A", {{1, "R1", "0.9"}}};
  // Dates are compared by day, both ends included: the 17th is still valid until midnight, and the
  // reference day, the 18th, is already past it.
  ended.endDate = "2026-03-17 23:59:59";
  Plan(ended);
  struct Case {
    const char* name;
    std::string card;
    Settings s;
    std::set<std::string> found;
  } cases[] = {
      {"no member on a Wednesday", "", At(), {"WEEKDAYS", "N", "MYBRANCH"}},
      {"member vip2", "vip2", At(), {"WEEKDAYS", "Y", "LIST", "MYBRANCH"}},
      {"member VIP", "VIP", At(), {"WEEKDAYS", "Y", "MYBRANCH"}},
      {"no member on a Sunday", "", At(10, 0, 0, 22), {"N", "MYBRANCH"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlansFound(GetPromoteMaster({Item("X")}, c.card, "0", c.s)), c.found);
  }
  // Now stays on the Wednesday and only Reference moves to Sunday the 22nd, which shows that
  // weekday and dates are taken from Reference.
  Settings training = At();
  training.studydisplay = true;
  training.Reference = ReferenceTime(true, "2026-03-22", training.Now);
  EXPECT_EQ(PlansFound(GetPromoteMaster({Item("X")}, "", "0", training)),
            (std::set<std::string>{"N", "MYBRANCH"}))
      << "a training date on a Sunday finds the Sunday plans";
  training.Reference = ReferenceTime(true, "2026-02-30", training.Now);
  EXPECT_TRUE(GetPromoteMaster({Item("X")}, "", "0", training).empty())
      << "a training date that does not read finds no plan";
}

TEST_F(PlanQueryTest, TimeOfDayWindowsAreInclusiveToTheSecond) {
  TestPlan p{"TIMED", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "5"}}};
  p.isTime = "1";
  p.timeBegin = "08:00:00";
  p.timeEnd = "10:00:00";
  Plan(p);
  // It has a begin but no end and leaves isTime unset, so the local flavour does not hold it to a
  // window and finds it at 10:00:01 too.
  TestPlan noEnd{"NOEND", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "5"}}};
  noEnd.timeBegin = "08:00:00";
  Plan(noEnd);
  TestPlan dt{"DTNOEND", "DT", "I", {{1, "ITEM1", "A01"}}};
  Plan(dt);
  EXPECT_EQ(PlansFound(GetPromoteMaster({Item("A01")}, "", "0", At(10, 0, 0))),
            (std::set<std::string>{"TIMED", "NOEND", "DTNOEND"}));
  EXPECT_EQ(PlansFound(GetPromoteMaster({Item("A01")}, "", "0", At(10, 0, 1))),
            (std::set<std::string>{"NOEND", "DTNOEND"}));
  // Nine o'clock lies inside the window of TIMED and after the begin of NOEND, so only the empty
  // end can remove NOEND here.
  Settings cloud = At(9, 0, 0);
  cloud.Cloud = true;
  EXPECT_EQ(PlansFound(GetPromoteMaster({Item("A01")}, "", "0", cloud)),
            (std::set<std::string>{"TIMED", "DTNOEND"}))
      << "the cloud flavour tests every window but DT's; an empty end never holds";
}

TEST_F(PlanQueryTest, AFailingQueryIsLoggedAndFindsNothing) {
  Plan({"P1", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "5"}}});
  // Both branch conditions name this table, so the statement fails as a whole. P1 would otherwise
  // match, which makes the empty answer a result of the failure and not of a lack of plans.
  Exec("drop table t_pub_plan_branch");
  bool failed = false;
  ItemCodes codes;
  codes.Items = {"A01"};
  EXPECT_TRUE(SLDGetPromoteMaster(codes, "", "0", true, At(), &failed).empty());
  EXPECT_TRUE(failed);
}

class PlanRecordTest : public EngineTest {
 protected:
  // The kind must be the same in both steps, since it selects the rows and then how records are
  // made of them. `cache` stands for the records already held when new ones are made.
  std::vector<model::PlanMaster> Records(const std::vector<model::TBdItemInfo>& items,
                                         const std::string& kind = "0",
                                         const std::vector<model::PlanMaster>& cache = {}) {
    auto rows = GetPromoteMaster(items, "", kind, At());
    return GetPlanMaster(rows, kind, "0001", cache, At());
  }
};

TEST_F(PlanRecordTest, RuleParametersMakeTheRecords) {
  Plan({"PS2",
        "PS",
        "I",
        {{1, "ITEM1", "a01"}, {1, "R1", "5"}, {2, "ITEM1", "A02"}, {2, "R1", "6"}}});
  Plan({"PSD", "PS", "I", {{1, "ITEM1", "B01"}, {1, "R1", "10"}, {1, "DIS1", "0.85"}}});
  Plan({"PT1",
        "PT",
        "I",
        {{1, "ITEM1", "C01"}, {1, "R1", "3"}, {1, "T1", "08:00:00"}, {1, "T2", ""}}});
  // Indexes follow plan number and then rule line: PS2 gives two records, PSD one and PT1 one. The
  // price of PSD is 10 × 0.85 = 8.5 with no discount left over, and the empty T2 of PT1 reads as
  // midnight of the reference day.
  auto recs = Records({Item("a01"), Item("A02"), Item("B01"), Item("C01")});
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].BuyItem, "A01") << "upper-cased";
  EXPECT_FLOAT_EQ(recs[0].ResultPrice, 5);
  EXPECT_EQ(recs[1].BuyItem, "A02");
  EXPECT_FLOAT_EQ(recs[1].ResultPrice, 6);
  EXPECT_FLOAT_EQ(recs[2].ResultPrice, 8.5f);
  EXPECT_FLOAT_EQ(recs[2].Discount, 0);
  EXPECT_EQ(DateTimeText(recs[3].BuyStartTime), "2026-03-18 08:00:00");
  EXPECT_EQ(DateTimeText(recs[3].BuyEndTime), "2026-03-18 00:00:00");
  EXPECT_EQ(recs[0].BranchNo, "0001");
  EXPECT_TRUE(recs[0].PromoteFlag);
}

TEST_F(PlanRecordTest, MemberWholeBillPlansGiftsAndSavings) {
  TestPlan mr{"MR1", "MR", "C", {{1, "CLS1", "01"}, {2, "CLS2", "02"}}};
  Plan(mr);
  Exec("update t_pub_plan_master set amt = 100, ex_amt = 10 where plan_no = 'MR1'");
  // Plans are joined to their rule row by rule number and range, so without a row for MR in range
  // C the plan would not be found at all.
  Exec("insert or ignore into t_pub_plan_rule values ('MR', 'C', '混合', '', '', '1')");
  // Rows arrive sorted by key, so GAM1 comes before GID1 and the gift must be found by its number,
  // whichever key is first. The expected price of 20 is value 10 times quantity 2.
  Plan({"FL1",
        "FL",
        "C",
        {{1, "CLS1", "01"},
         {1, "GID1", "Q"},
         {1, "GAM1", "10"},
         {1, "GQT1", "2"},
         {1, "GID", "X"}}});
  Plan({"FL2", "FL", "C", {{1, "CLS1", "01"}, {1, "AR1", "0"}, {1, "R1", "7"}}});
  Plan({"MP1", "MP", "C", {{1, "CLS1", "01"}, {1, "R1", "-1"}}});
  auto recs = Records({Item("X", "01"), Item("Y", "02")}, "1");
  std::map<std::string, model::PlanMaster> by;
  for (const auto& r : recs) by[r.PlanNo] = r;
  // Indexing a map inserts an empty record for a missing key, so presence is asserted before the
  // fields are read.
  ASSERT_EQ(by.count("MR1"), 1u);
  EXPECT_EQ(by["MR1"].BuyItem, "01|02");
  EXPECT_FLOAT_EQ(by["MR1"].BuyQtyMoney, 100);
  EXPECT_FLOAT_EQ(by["MR1"].ResultPrice, 10);
  ASSERT_EQ(by["FL1"].GiftList.size(), 2u) << "a key without a number appends a gift of its own";
  EXPECT_EQ(by["FL1"].GiftList[0].Type, "Q");
  EXPECT_FLOAT_EQ(by["FL1"].GiftList[0].Value, 10);
  EXPECT_FLOAT_EQ(by["FL1"].GiftList[0].Qty, 2);
  EXPECT_EQ(by["FL1"].GiftList[1].ID, 0);
  EXPECT_EQ(by["FL1"].OrderId, 99);
  EXPECT_FLOAT_EQ(by["FL1"].ResultPrice, 20);
  EXPECT_TRUE(by["FL2"].GiftList.empty()) << "R1 before any gift touches no gift";
  EXPECT_FLOAT_EQ(by["FL2"].ResultPrice, 7);
  EXPECT_FLOAT_EQ(by["MP1"].LowPriceItemDec, 1);
  EXPECT_EQ(by["MP1"].RuleDescribe, "混合买满N个商品M个低价商品1.00折");
}

TEST_F(PlanRecordTest, OverridesAndTheCache) {
  TestPlan a{"PSA", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "5"}}};
  TestPlan b{"PSB", "PS", "I", {{1, "ITEM1", "A01"}, {1, "R1", "6"}}};
  Plan(a);
  Plan(b);
  auto recs = Records({Item("A01")});
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].PlanNo, "PSA") << "equal dates: the higher price goes";
  // PSB still has the higher price, 6 against 5, so its winning now shows that the confirmation
  // date is weighed before the price.
  Exec("update t_pub_plan_master set confirm_date = '2026-02-01 00:00:00' where plan_no = 'PSB'");
  recs = Records({Item("A01")});
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].PlanNo, "PSB") << "the earlier plan goes first";
  for (const auto& r : Records({Item("A01")}, "0", recs))
    EXPECT_NE(r.PlanNo, "PSB") << "a row the cache holds makes nothing";

  Plan({"DDOLD", "DD", "C", {{1, "CLS1", "01"}, {1, "R1", "0.9"}}});
  auto cached = Records({Item("X", "01")});
  ASSERT_EQ(cached.size(), 1u);
  // The new number keeps the cached record from being taken for the same row. Only the comparison
  // of the two plans can then remove DDOLD.
  cached[0].PlanNo = "DDCACHED";
  cached[0].ConfirmDate = os::FromLocal(2026, 3, 1);
  EXPECT_TRUE(Records({Item("X", "01")}, "0", cached).empty())
      << "a later plan of the same range in the cache removes the new one";
  EXPECT_EQ(format(2, 1), "1.00");
  // 2.5 is exact in binary, so this is a true tie and goes to the even digit, 2 and not 3.
  EXPECT_EQ(format(0, 2.5f), "2");
  EXPECT_EQ(format(4, 0.125f), "0.1250");
}

// The whole-bill records kept with the plans in memory are, record for record, what the rows of
// the plan query make: for codes reaching all, some or none of a plan's rule lines, plans in and
// out of their time windows, a plan without a confirmation date, overrides, another branch and
// another moment of the same day.
TEST_F(PlanRecordTest, KeptWholeBillRecordsAreThoseTheRowsMake) {
  for (const char* rule : {"FR", "MR", "FP", "FG", "FS", "MS"})
    for (const char* range : {"A", "B", "C", "I"})
      Exec(std::string("insert or ignore into t_pub_plan_rule values ('") + rule + "', '" + range +
           "', '整单', '', '', '1')");
  Plan({"FR1",
        "FR",
        "C",
        {{1, "CLS1", "01"},
         {1, "T1", "100"},
         {1, "R1", "10"},
         {2, "CLS1", "02"},
         {2, "T1", "50"},
         {2, "R1", "5"}}});
  // A member kind makes one record of all its lines. The asks below reach all three, two or one of
  // them, and a partial reach has to be built from the rows, as the kept record covers the whole
  // plan.
  Plan({"MR1", "MR", "C", {{1, "CLS1", "01"}, {2, "CLS2", "02"}, {3, "CLS3", "03"}}});
  Exec("update t_pub_plan_master set amt = 100, ex_amt = 10 where plan_no = 'MR1'");
  Plan({"FP1", "FP", "C", {{1, "CLS1", "01"}, {1, "T", "20"}, {1, "R", "3"}}});
  TestPlan fp2{"FP2", "FP", "C", {{1, "CLS1", "01"}, {1, "T", "30"}, {1, "R", "4"}}};
  fp2.confirmDate = "2026-02-01 00:00:00";
  Plan(fp2);
  // A missing confirmation date is filled with the reference time at each call, so the kept record
  // cannot hold it and the answers at 8:30 and 10:00 differ.
  TestPlan all{"FRA", "FR", "A", {{1, "T1", "300"}, {1, "R1", "30"}, {2, "T1", "600"}}};
  all.confirmDate = "";
  Plan(all);
  // FRT ends at 9:00 and FRW at 11:00: both hold at 8:30 and only FRW at 10:00, though the same
  // kept set serves both moments.
  TestPlan early{"FRT", "FR", "C", {{1, "CLS1", "02"}, {1, "T1", "10"}, {1, "R1", "1"}}};
  early.isTime = "1";
  early.timeBegin = "08:00:00";
  early.timeEnd = "09:00:00";
  Plan(early);
  TestPlan now = early;
  now.planNo = "FRW";
  now.timeEnd = "11:00:00";
  Plan(now);
  Plan({"MSI", "MS", "I", {{1, "ITEM1", "X1"}, {1, "ITEM2", "X2"}}});
  Plan({"FSB", "FS", "B", {{1, "BRAND1", "BR"}, {1, "T1", "10"}, {1, "R1", "1"}}});
  Plan({"FG1", "FG", "C", {{1, "CLS1", "0"}, {1, "GID1", "G"}, {1, "GQT1", "1"}}});

  auto codes = [](std::vector<std::string> items, std::vector<std::string> classes,
                  std::vector<std::string> brands = {}) {
    ItemCodes c;
    c.Items = std::move(items);
    c.Classes = std::move(classes);
    c.Brands = std::move(brands);
    return c;
  };
  // The odd ones test the look-up itself: no codes at all, an empty item code, "BR|" and "BRX"
  // reaching brand BR by its beginning, class 0 reaching only the value 0, and 03 before 01, where
  // the answer must still come in set order.
  const std::vector<ItemCodes> asked{
      codes({}, {}),
      codes({"X1"}, {"01"}),
      codes({"X1", "X2", ""}, {"01", "02", "03"}, {"BR|"}),
      codes({}, {"02"}),
      codes({}, {"0"}),
      codes({}, {"03", "01"}, {"BRX"}),
  };
  Settings cloud = At(10);
  cloud.Cloud = true;
  size_t made = 0;
  for (const Settings& s : {At(10), At(8, 30), cloud, At(10, 0, 0, 19)}) {
    for (const auto& c : asked) {
      auto rows = GetPromoteRows(c, "", "1", s);
      const auto fromRows = GetPlanMaster(rows.rows, "1", "0009", {}, s);
      // Comparing the JSON text checks the order of the records as well as their fields. Store
      // number 0009 is not the branch the plans were selected for, so it must come from the
      // argument.
      EXPECT_EQ(model::ToJsonText(GetBillPlans(c, "", "0009", s)), model::ToJsonText(fromRows))
          << model::ToJsonText(c.Classes) << " at " << DateTimeText(s.Reference);
      made += fromRows.size();
    }
  }
  // Two empty answers are equal too, so the total over the 24 comparisons guards against a test
  // that passes without making records.
  EXPECT_GT(made, 30u) << "the cases make records";

  // A plan number with two master rows of different windows (a table without its key): the
  // records are made from the rows.
  for (const char* sql : {
           "create table plan_copy as select * from t_pub_plan_master",
           "drop table t_pub_plan_master",
           "create table t_pub_plan_master as select * from plan_copy",
           "drop table plan_copy",
           "insert into t_pub_plan_master select * from t_pub_plan_master where plan_no = 'FRW'",
           "update t_pub_plan_master set time_end = '09:30:00' where rowid = (select max(rowid)"
           " from t_pub_plan_master)",
       })
    Exec(sql);
  // At 9:45 one FRW row holds (until 11:00) and its copy does not (until 9:30). One such plan
  // makes the whole set unfit for composing, so every ask here takes the path through the rows.
  for (const auto& c : asked) {
    auto rows = GetPromoteRows(c, "", "1", At(9, 45));
    EXPECT_EQ(model::ToJsonText(GetBillPlans(c, "", "0009", At(9, 45))),
              model::ToJsonText(GetPlanMaster(rows.rows, "1", "0009", {}, At(9, 45))));
  }
}

}  // namespace
}  // namespace zavropos::promote::testing
