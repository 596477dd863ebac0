// Totals of sale and return bills, the screen's view of the bill, renumbering and the merge table.
#include "zavropos/app/sale/bill_logic.h"

#include <gtest/gtest.h>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {
namespace {

// The list price equals the sale price and SaleMoney is already qty * price rounded to two
// decimals, so a line carries no discount unless a test sets one. Way "A" sells, "B" returns and
// "C" is a gift; measure "1" marks a weighed line.
model::SaleFlow line(std::string item, float qty, float price, std::string way = "A",
                     std::string measure = "0") {
  model::SaleFlow l;
  l.ItemNo = std::move(item);
  l.SaleQnty = qty;
  l.SalePrice = price;
  l.SourcePrice = price;
  l.SaleMoney = gfunc::Round(qty * price, 2);
  l.SellWay = std::move(way);
  l.MeasureType = std::move(measure);
  return l;
}

// Starts from NewSaleData so that fields a test does not set have their usual defaults, and
// numbers the lines because line() leaves FlowId unset.
model::SaleData bill(std::string way, std::vector<model::SaleFlow> lines) {
  model::SaleData b = model::NewSaleData();
  b.CurSaleWay = std::move(way);
  b.SaleList = std::move(lines);
  RenumberLines(b.SaleList);
  return b;
}

// The bill and the screen use different signs, so each row checks both. A return bill keeps a
// positive total and the screen shows it negated: return lines of 3 and 2 store 5 and show -5.
// Within a bill, a line going the other way subtracts: 10 sold less 4 returned is 6, with quantity
// 1 - 1 = 0.
TEST(TotalsTest, SaleAndReturnBills) {
  struct Row {
    const char* name;
    model::SaleData b;
    float amt, qty, shownAmt;
  } rows[] = {
      {"sale with a return line", bill("A", {line("1", 1, 10), line("2", 1, 4, "B")}), 6, 0, 6},
      {"return bill of return lines", bill("B", {line("1", 1, 3, "B"), line("2", 1, 2, "B")}), 5, 2,
       -5},
      {"return bill counts a sale line negative",
       bill("B", {line("1", 1, 3, "B"), line("2", 1, 1, "A")}), 2, 0, -2},
      {"amounts summed in cents", bill("A", {line("1", 1, 10.00f), line("2", 1, 1.06f)}), 11.06f, 2,
       11.06f},
      {"gift line counts positive", bill("A", {line("1", 2, 5), line("2", 1, 0, "C")}), 10, 3, 10},
      {"empty bill", bill("A", {}), 0, 0, 0},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    ComputeTotals(row.b);
    EXPECT_FLOAT_EQ(row.b.TotalAmt, row.amt);
    EXPECT_FLOAT_EQ(row.b.TotalQty, row.qty);
    SaleUIData ui = BuildSaleUIData(row.b, 2);
    EXPECT_FLOAT_EQ(ui.TotalAmt, row.shownAmt);
    EXPECT_EQ(ui.CurSaleWay, row.b.CurSaleWay);
  }
}

TEST(TotalsTest, WeighedQuantitiesShownWithThreeDecimals) {
  // The sum 0.125 + 0.250 + 1 = 1.375 needs a third decimal, although BuildSaleUIData is asked for
  // two. Only the weighed lines get three decimals of their own; the piece line keeps the two
  // passed in.
  auto b = bill(
      "A", {line("1", 0.125f, 10, "A", "1"), line("2", 0.250f, 10, "A", "1"), line("3", 1, 1)});
  ComputeTotals(b);
  SaleUIData ui = BuildSaleUIData(b, 2);
  EXPECT_FLOAT_EQ(ui.TotalQty, 1.375f);
  EXPECT_EQ(ui.SaleList[0].PosSaleNumPoint, 3);
  EXPECT_EQ(ui.SaleList[2].PosSaleNumPoint, 2);
  auto weighedOnly = bill("A", {line("1", 0.125f, 10, "A", "1"), line("2", 0.250f, 10, "A", "1")});
  ComputeTotals(weighedOnly);
  EXPECT_FLOAT_EQ(BuildSaleUIData(weighedOnly, 2).TotalQty, 0.375f);
  // A weighed return must keep its third decimal and also turn negative on the screen.
  auto returned = bill("B", {line("1", 0.125f, 10, "B", "1")});
  ComputeTotals(returned);
  EXPECT_FLOAT_EQ(BuildSaleUIData(returned, 2).TotalQty, -0.125f);
}

// The two encoders must agree on the text, not merely on the values, so the bill holds cases where
// text can differ: a non-ASCII name, floats such as 10.1 without an exact binary form, and a
// discount on one line only.
TEST(TotalsTest, ScreenJsonIsTheRecordsJson) {
  auto b = bill("B", {line("1", 0.125f, 10.1f, "B", "1"), line("2", 3, 2.5f, "A")});
  b.SaleList[0].ItemName = "名称";
  b.SaleList[1].Discount = 0.85f;
  ComputeTotals(b);
  SaleUIData ui = BuildSaleUIData(b, 2);
  EXPECT_EQ(SaleUIDataJson(ui).dump(), model::ToJson(ui).dump());
}

TEST(TotalsTest, RefreshesEncodeEachBillAsTheRecordsJson) {
  // One sale screen's refreshes in turn: each payload is the whole bill, whatever was sent
  // before it.
  auto first = bill("A", {line("1", 1, 10), line("2", 1, 4)});
  // Each variant copies an earlier one and changes little, so a failing step points at the kind of
  // change that was missed. Removing a line also renumbers the rest, which changes lines that were
  // otherwise untouched.
  auto appended = first;
  appended.SaleList.push_back(line("3", 2, 1.5f));
  RenumberLines(appended.SaleList);
  auto merged = appended;
  merged.SaleList[0].SaleQnty = 2;
  merged.SaleList[0].SaleMoney = 20;
  auto removed = merged;
  removed.SaleList.erase(removed.SaleList.begin());
  RenumberLines(removed.SaleList);
  auto renamed = removed;
  renamed.SaleList[1].ItemName = "改名";
  auto negativeZero = renamed;
  // -0.0f == 0.0f is true, yet the two are written differently in JSON, so detecting changes by
  // comparing values would miss this step.
  negativeZero.SaleList[0].PrefAmt = -0.0f;
  auto returned = negativeZero;
  returned.CurSaleWay = "B";
  auto weighed = first;
  weighed.SaleList[1].MeasureType = "1";
  auto repriced = weighed;
  repriced.SaleList[0].SalePrice = 9.5f;
  repriced.SaleList[0].SaleMoney = 9.5f;
  struct Step {
    const char* name;
    model::SaleData b;
    int qtyDecimals = 2;
  } steps[] = {
      {"first bill", first},
      {"same bill again", first},
      {"a line appended", appended},
      {"a quantity merged", merged},
      {"a line removed", removed},
      {"a name changed", renamed},
      {"the same again", renamed},
      {"a zero turned negative", negativeZero},
      {"a return bill", returned},
      {"an empty bill", bill("A", {})},
      {"lines again", first},
      {"a line weighed", weighed},
      {"fewer quantity decimals", weighed, 0},
      {"a price changed", repriced, 0},
      {"the price back", weighed, 0},
      {"the first bill again", first},
  };
  // One object serves all steps on purpose: only then can rows kept from an earlier bill show up
  // as a wrong payload. A new one for each step would hide that.
  SaleUIRows shown;
  for (auto& step : steps) {
    SCOPED_TRACE(step.name);
    ComputeTotals(step.b);
    shown.Take(step.b, step.qtyDecimals);
    const Json& payload = shown.Encode();
    EXPECT_EQ(payload.dump(), SaleUIDataJson(BuildSaleUIData(step.b, step.qtyDecimals)).dump());
  }
}

TEST(MergeTest, Table) {
  auto serial = line("S", 1, 5);
  // The spaces around the flag must not stop the line from counting as a serial-number line. Its
  // row also asks for weighed merging, which must not loosen the rule.
  serial.ItemSnFlag = " 1 ";
  struct Row {
    const char* name;
    std::vector<model::SaleFlow> lines;
    bool mergeWeighed;
    std::vector<std::pair<std::string, float>> expected;  // item, quantity in order
  } rows[] = {
      {"same item twice", {line("A", 1, 2), line("A", 1, 2)}, false, {{"A", 2}}},
      {"into the first earlier line",
       {line("A", 1, 2), line("B", 1, 3), line("A", 2, 2)},
       false,
       {{"A", 3}, {"B", 1}}},
      {"another price stays apart",
       {line("A", 1, 2), line("A", 1, 1.5f)},
       false,
       {{"A", 1}, {"A", 1}}},
      {"another way stays apart",
       {line("A", 1, 2), line("A", 1, 2, "C")},
       false,
       {{"A", 1}, {"A", 1}}},
      {"serial-number lines never merge", {serial, serial}, true, {{"S", 1}, {"S", 1}}},
      {"weighed lines stay apart",
       {line("W", 0.5f, 9, "A", "1"), line("W", 0.25f, 9, "A", "1")},
       false,
       {{"W", 0.5f}, {"W", 0.25f}}},
      {"weighed lines merge when asked",
       {line("W", 0.5f, 9, "A", "1"), line("W", 0.25f, 9, "A", "1")},
       true,
       {{"W", 0.75f}}},
      {"three of one item", {line("A", 1, 2), line("A", 1, 2), line("A", 1, 2)}, false, {{"A", 3}}},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto b = bill("A", row.lines);
    // Selects the last line, the one most likely to vanish in a merge, so the check after the loop
    // catches a selection left past the shortened list.
    b.RowIndex = static_cast<int32_t>(b.SaleList.size()) - 1;
    MergeEqualLines(b, row.mergeWeighed, [](double a) { return gfunc::Round(a, 2); });
    ASSERT_EQ(b.SaleList.size(), row.expected.size());
    for (size_t i = 0; i < row.expected.size(); ++i) {
      EXPECT_EQ(b.SaleList[i].ItemNo, row.expected[i].first);
      EXPECT_FLOAT_EQ(b.SaleList[i].SaleQnty, row.expected[i].second);
      EXPECT_FLOAT_EQ(b.SaleList[i].FlowId, static_cast<float>(i + 1));
    }
    EXPECT_LT(b.RowIndex, static_cast<int32_t>(b.SaleList.size()));
  }
}

TEST(MergeTest, LongBillsMergeOnlyEqualItemsAndAreNumberedAgain) {
  std::vector<model::SaleFlow> distinct;
  for (int i = 1; i <= 300; ++i) distinct.push_back(line("I" + std::to_string(i), 1, 2));
  auto repeated = distinct;
  // I150 sits at index 149, so the 301st line must fold into it: quantity 2 there, 300 lines
  // again, and I300 still last with quantity 1.
  repeated.push_back(line("I150", 1, 2));
  struct Row {
    const char* name;
    std::vector<model::SaleFlow> lines;
    size_t count;
    std::vector<std::pair<size_t, float>> quantities;  // line index, quantity
  } rows[] = {
      {"300 items, each once", distinct, 300, {{0, 1}, {149, 1}, {299, 1}}},
      {"the last line repeats an earlier item", repeated, 300, {{149, 2}, {299, 1}}},
      {"items apart by letter case", {line("ab", 1, 2), line("AB", 1, 2)}, 2, {{0, 1}, {1, 1}}},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto b = bill("A", row.lines);
    for (auto& l : b.SaleList) l.FlowId = 0;  // numbers left stale by an earlier change
    b.RowIndex = static_cast<int32_t>(b.SaleList.size()) - 1;
    MergeEqualLines(b, false, [](double a) { return gfunc::Round(a, 2); });
    ASSERT_EQ(b.SaleList.size(), row.count);
    for (size_t i = 0; i < b.SaleList.size(); ++i)
      ASSERT_FLOAT_EQ(b.SaleList[i].FlowId, static_cast<float>(i + 1)) << i;
    for (auto [at, qty] : row.quantities) EXPECT_FLOAT_EQ(b.SaleList[at].SaleQnty, qty) << at;
    // The selection starts on the last line; for the repeated item it must move from 300 to 299 as
    // the list shrinks.
    EXPECT_EQ(b.RowIndex, static_cast<int32_t>(row.count) - 1);
  }
}

TEST(MergeTest, MergedLineAmountsFollowTheQuantity) {
  auto a = line("A", 1, 2.01f);
  a.SourcePrice = 2.50f;
  a.SourceMoney = 2.50f;
  a.PrefAmt = 0.49f;
  auto b = bill("A", {a, a, a});
  // Cuts instead of rounding, the harder case: 2.01 as a float lies slightly below 2.01, so three
  // times it, cut plainly, would give 6.02. The other amounts grow with the quantity too: 3 x 2.50
  // = 7.50 and 3 x 0.49 = 1.47.
  MergeEqualLines(b, false, [](double v) { return gfunc::CutToDecimals(v, 2); });
  ASSERT_EQ(b.SaleList.size(), 1u);
  EXPECT_FLOAT_EQ(b.SaleList[0].SaleMoney, 6.03f);  // 2.01 x 3 cut to the fen stays 6.03
  EXPECT_FLOAT_EQ(b.SaleList[0].SourceMoney, 7.50f);
  EXPECT_FLOAT_EQ(b.SaleList[0].PrefAmt, 1.47f);
}

TEST(RenumberTest, AppendSelectsTheNewLine) {
  auto b = bill("A", {line("A", 1, 1)});
  AppendLine(b, line("B", 1, 1));
  EXPECT_EQ(b.RowIndex, 1);
  EXPECT_FLOAT_EQ(b.SaleList[1].FlowId, 2);
  // Erasing a line directly leaves RowIndex at 1 with a single line left. SelectedIndex must
  // answer -1 then, not an index past the end.
  b.SaleList.erase(b.SaleList.begin());
  RenumberLines(b.SaleList);
  EXPECT_FLOAT_EQ(b.SaleList[0].FlowId, 1);
  EXPECT_EQ(SelectedIndex(b), -1);
}

}  // namespace
}  // namespace zavropos::sale
