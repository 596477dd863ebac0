// The fixture of the engine's tests: a scratch working folder whose item.db is made by the
// program's own creation code, the plan rules seeded as the program seeds them, plans written by
// the test, and settings with a set clock (Wednesday 18 March 2026, 10:00:00).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::promote::testing {

// A plan as a test writes it: its master row, its detail rows and its branches.
struct TestPlan {
  using Details = std::vector<std::tuple<int, std::string, std::string>>;
  TestPlan(std::string no, std::string rule, std::string range, Details d, std::string vip = "ALL",
           std::string w = "1111111")
      : planNo(std::move(no)),
        ruleNo(std::move(rule)),
        rangeFlag(std::move(range)),
        details(std::move(d)),
        vipType(std::move(vip)),
        week(std::move(w)) {}
  std::string planNo, ruleNo, rangeFlag;
  Details details;  // (row_id, rule_para, rule_val)
  std::string vipType;
  std::string week;
  std::string beginDate = "2026-01-01 00:00:00", endDate = "2026-12-31 00:00:00";
  std::string confirmDate = "2026-01-02 08:00:00";
  std::string cardLimit, multipleFlag, notaccFlag, isTime, timeBegin, timeEnd, other2;
  std::vector<std::string> branches;
  std::string approve = "1";
};

// A bill line as the sale core makes it: price, quantity, amounts and the item's codes.
model::SaleFlow Line(const std::string& itemNo, double price, double qty = 1,
                     const std::string& cls = "01", const std::string& brand = "",
                     const std::string& supplier = "");

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the plan (and a rule row for its kind and range when the seeded rules lack one).
  void Plan(const TestPlan& p);
  void Exec(const std::string& sql);
  // Settings of a back-office till in branch 0001 at the fixture's moment.
  static Settings At(int hour = 10, int minute = 0, int second = 0, int day = 18);

  std::filesystem::path dir_;
  std::shared_ptr<db::Database> db_;
};

}  // namespace zavropos::promote::testing
