// The plans the engine keeps in memory are the plans of item.db: a plan changed by the download's
// plan merge, by a full plan import or by any other write to the file is seen by the next line
// and the next total, and a plan whose dates begin or end at midnight holds from the first line
// after it.
#include <gtest/gtest.h>

#include <functional>

#include "tests/fakes/backoffice_exchange.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/pubConsole/promote/promote_test_support.h"

namespace zavropos::promote::testing {
namespace {

using fakes::Cell;
using fakes::SqlTable;

class PlanChangeTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    gvar::CurProductType.Set("1");
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    bill_.CurSaleWay = "A";
  }

  // Enters a line of the item as item entry does; the line as priced.
  model::SaleFlow Enter(const std::string& itemNo, float price, const Settings& s = At()) {
    model::SaleFlow line = Line(itemNo, price);
    line.FlowId = static_cast<float>(bill_.FlowList.size() + 1);
    bill_.FlowList.push_back(line);
    model::PromCalculateParam p = bill_;
    p.CurFlow = line;
    p.CalcMode = "1";
    bill_.FlowList = PromCalculateSale(p, s).FlowList;
    return bill_.FlowList.back();
  }
  // The total of the bill: the money of its lines after the whole-bill pass.
  float Total(const Settings& s = At()) {
    model::PromCalculateParam p = bill_;
    p.CalcMode = "";
    float sum = 0;
    for (const auto& l : PromCalculateTot(p, s).FlowList) sum += l.SaleMoney;
    return sum;
  }

  // A plan file as the back office sends it: one special price for the item and one reduction
  // of `off` for every 20.00 of class 01 (which the download merges, or a full import replaces
  // the store's plans with).
  std::string PlanFile(const std::string& special, const std::string& off) {
    const std::string path = (dir_ / "plans.db").string();
    auto master = [](const std::string& no, const std::string& rule, const std::string& range) {
      return std::vector<Cell>{no,
                               "方案" + no,
                               rule,
                               range,
                               std::string("1"),
                               std::string("1111111"),
                               std::string("2026-01-01 00:00:00"),
                               std::string("2026-12-31 00:00:00"),
                               std::string("ALL"),
                               std::string("2026-01-02 08:00:00")};
    };
    std::vector<SqlTable> tables{
        {"t_pub_plan_master",
         {"plan_no", "plan_name", "rule_no", "range_flag", "approve_flag", "week", "begin_date",
          "end_date", "vip_type", "confirm_date"},
         {master("PS1", "PS", "I"), master("FR1", "FR", "C")}},
        {"t_pub_plan_branch", {"plan_no", "branch_no"}, {}},
        {"t_pub_plan_detail",
         {"plan_no", "row_id", "rule_para", "rule_val"},
         {{std::string("PS1"), int64_t{1}, std::string("ITEM1"), std::string("100001")},
          {std::string("PS1"), int64_t{1}, std::string("R1"), special},
          {std::string("FR1"), int64_t{1}, std::string("CLS1"), std::string("01")},
          {std::string("FR1"), int64_t{1}, std::string("T1"), std::string("20")},
          {std::string("FR1"), int64_t{1}, std::string("R1"), off}}},
        {"t_pub_plan_detail_b", {"flow_id"}, {}},
        {"t_pub_plan_flow", {"id"}, {}},
        {"t_pub_plan_rule", {"rule_no", "range_flag", "rule_describe"}, {}},
        {"t_pub_plan_sendext", {"flow_id"}, {}},
        {"t_sys_cm_breakpoint",
         {"branch_no", "pos_id", "com_table", "bk_datetime"},
         {{std::string("0001"), std::string("1001"), std::string("t_pub_plan_master"),
           std::string("2026-03-18 09:00:00")}}},
    };
    EXPECT_EQ(fakes::WriteSqliteFile(path, tables), "");
    return path;
  }

  model::PromCalculateParam bill_;
};

// The same change through each road a plan reaches item.db.
TEST_F(PlanChangeTest, APlanChangedInItemDbIsSeenByTheNextLineAndTheNextTotal) {
  struct Road {
    const char* name;
    std::function<void(PlanChangeTest&, const std::string&, const std::string&)> change;
  };
  const Road roads[] = {
      {"the download's merge of the plan tables",
       [](PlanChangeTest& t, const std::string& special, const std::string& off) {
         EXPECT_EQ(dataexchange::ImportPubPlan(t.PlanFile(special, off), false),
                   dataexchange::ImportOutcome::Imported);
       }},
      {"a full plan import",
       [](PlanChangeTest& t, const std::string& special, const std::string& off) {
         EXPECT_EQ(dataexchange::ImportPubPlan(t.PlanFile(special, off), true),
                   dataexchange::ImportOutcome::Imported);
       }},
      {"a write through another handle of item.db",
       [](PlanChangeTest&, const std::string& special, const std::string& off) {
         auto other = db::Database::Open(gvar::ItemDbPath());
         ASSERT_TRUE(other.ok());
         EXPECT_TRUE((*other)
                         ->Exec("update t_pub_plan_detail set rule_val = ? where plan_no = 'PS1'"
                                " and rule_para = 'R1'",
                                {special})
                         .ok());
         EXPECT_TRUE((*other)
                         ->Exec("update t_pub_plan_detail set rule_val = ? where plan_no = 'FR1'"
                                " and rule_para = 'R1'",
                                {off})
                         .ok());
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    bill_.FlowList.clear();
    road.change(*this, "8", "1");
    EXPECT_FLOAT_EQ(Enter("100001", 10).SalePrice, 8);
    EXPECT_FLOAT_EQ(Enter("100001", 10).SalePrice, 8);
    EXPECT_FLOAT_EQ(Total(), 16) << "16.00 of class 01 is under the 20.00 threshold";
    EXPECT_FLOAT_EQ(Enter("100002", 10).SalePrice, 10);
    EXPECT_FLOAT_EQ(Total(), 25) << "26.00 reaches the threshold once";
    road.change(*this, "7", "2");
    EXPECT_FLOAT_EQ(Enter("100001", 10).SalePrice, 7) << "the line after the change";
    EXPECT_FLOAT_EQ(bill_.FlowList[0].SalePrice, 7) << "the item's earlier lines are priced again";
    EXPECT_FLOAT_EQ(Total(), 29) << "7 + 7 + 10 + 7 = 31.00, less the new reduction of 2.00";
  }
}

// The dates of a plan hold whole days: one ending on the 18th holds until the last second of
// that day, one beginning on the 19th from its first second, and a till running across
// midnight prices the first line after it by the new day.
TEST_F(PlanChangeTest, APlanWhoseDatesBeginOrEndAtMidnightHoldsFromTheFirstLineAfterIt) {
  TestPlan ending{"END", "PS", "I", {{1, "ITEM1", "100001"}, {1, "R1", "8"}}};
  ending.endDate = "2026-03-18 00:00:00";
  Plan(ending);
  TestPlan beginning{"BEGIN", "PS", "I", {{1, "ITEM1", "100002"}, {1, "R1", "6"}}};
  beginning.beginDate = "2026-03-19 00:00:00";
  Plan(beginning);
  const Settings before = At(23, 59, 59, 18), after = At(0, 0, 0, 19);
  struct Case {
    const char* item;
    const Settings& at;
    float price;
  };
  const Case cases[] = {
      {"100001", before, 8}, {"100002", before, 10}, {"100001", after, 10},
      {"100002", after, 6},  {"100001", before, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " at " + DateTimeText(c.at.Reference));
    EXPECT_FLOAT_EQ(Enter(c.item, 10, c.at).SalePrice, c.price);
  }
}

}  // namespace
}  // namespace zavropos::promote::testing
