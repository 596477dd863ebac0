// Combination items on real item.db files: the look-ups, the check at item entry by kind and
// flavour, and the bundling at the total.
#include "zavropos/app/sale/combinations.h"

#include <gmock/gmock.h>

#include "zavropos/app/sale/backoffice_test_support.h"

namespace zavropos::sale::testing {
namespace {

// A to D are plain items; X, Y, Z, W and E are bundles, PP is auto-processed and MX is mixed-sale.
// The catalogue gives no components: each test adds those it needs, so a bundle it does not
// mention has none and can never form.
class CombinationTest : public BackOfficeSaleTest {
 protected:
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    Catalogue({{"A", "成分甲", 2.0f},
               {"B", "成分乙", 3.0f},
               {"C", "成分丙", 4.0f},
               {"D", "成分丁", 5.0f},
               {"X", "捆绑甲乙", 7.0f, "0", "0", {}, "1"},
               {"Y", "捆绑甲丙", 5.0f, "0", "0", {}, "1"},
               {"Z", "捆绑甲丁", 6.0f, "0", "0", {}, "1"},
               {"W", "捆绑乙丙", 6.5f, "0", "0", {}, "1"},
               {"E", "空捆绑", 1.0f, "0", "0", {}, "1"},
               {"PP", "加工品", 1.0f, "0", "0", {}, "P"},
               {"MX", "混售品", 1.0f, "0", "0", {}, "A"}});
  }
  // Puts lines on the bill directly: item, quantity, price.
  void Lines(const std::vector<std::tuple<std::string, float, float>>& rows) {
    // Writes to the bill past item entry, so that quantity and price are exactly those given, a
    // price of 0 included.
    std::lock_guard lock(gvar::BillLock);
    auto& b = *gvar::CurSaleData;
    b.SaleList.clear();
    for (const auto& [item, qty, price] : rows) {
      SaleFlow l;
      l.ItemNo = item;
      l.SaleQnty = qty;
      l.SalePrice = price;
      l.SaleMoney = qty * price;
      // Kind "0" lets the line trigger bundling; AutoComb skips other kinds.
      l.CombineSta = "0";
      l.SellWay = "A";
      l.FlowId = static_cast<float>(b.SaleList.size() + 1);
      b.SaleList.push_back(l);
    }
  }
  // The bill as item x quantity texts.
  std::vector<std::string> Shown() {
    // The part after "#" is the FlowId, so a comparison also checks that the lines were
    // renumbered.
    std::vector<std::string> out;
    for (const auto& l : Bill().SaleList)
      out.push_back(l.ItemNo + "x" + logger::Format("%g", l.SaleQnty) + "#" +
                    logger::Format("%g", l.FlowId));
    return out;
  }
};

// A allows 3 / 1 = 3 bundles and B 4 / 2 = 2, so two are made. A keeps 1 and B is used up.
TEST_F(CombinationTest, ABundleOfTheLinesReplacesItsComponents) {
  Component("X", "A", 1);
  Component("X", "B", 2);
  Lines({{"A", 3, 2.0f}, {"B", 4, 3.0f}});
  Outcome o = iSaleGood->AutoComb();
  EXPECT_TRUE(o.ok) << o.msg;
  EXPECT_THAT(Shown(), ::testing::ElementsAre("Ax1#1", "Xx2#2"));
  auto bill = Bill();
  const SaleFlow& x = bill.SaleList.at(1);
  EXPECT_EQ(x.SpecFlag, "cs");
  EXPECT_EQ(x.SellWay, "A");
  // Two bundles at X's own price of 7.
  EXPECT_FLOAT_EQ(x.SaleMoney, 14);
  EXPECT_EQ(x.OperId, "1001");
  EXPECT_EQ(x.PosId, "01");
  // The bundle was appended at index 2, and the removal of B moved the selection to 1.
  EXPECT_EQ(bill.RowIndex, 1);
  EXPECT_FLOAT_EQ(bill.SaleList.at(0).SaleMoney, 2) << "the rest of A at its price";
}

TEST_F(CombinationTest, NoLineIsSkippedAfterAnItemWhoseBundlesAreIncomplete) {
  // A belongs to two bundles, neither complete; B's own bundle with C is complete.
  Component("Y", "A", 1);
  // Y needs 5 of C and the bill has 1; Z needs D, which is not on the bill. Both fail on the
  // trigger A, and the scan must then move on by one line, not by one for each failed bundle, or B
  // would be passed over.
  Component("Y", "C", 5);
  Component("Z", "A", 1);
  Component("Z", "D", 1);
  Component("W", "B", 1);
  Component("W", "C", 1);
  Lines({{"A", 1, 2.0f}, {"B", 1, 3.0f}, {"C", 1, 4.0f}});
  ASSERT_TRUE(iSaleGood->AutoComb().ok);
  // W takes all of B and C, so both lines go and W is numbered 2.
  EXPECT_THAT(Shown(), ::testing::ElementsAre("Ax1#1", "Wx1#2"));
}

// The bill has to come out exactly as it went in, while AutoComb still answers Ok: finding no
// bundle is not an error.
TEST_F(CombinationTest, WhatMakesNoBundle) {
  Component("X", "A", 2);
  // A component needed 0 times cannot be counted: that bundle is never complete.
  Component("E", "A", 1);
  Component("E", "B", 0);
  struct Row {
    const char* name;
    std::vector<std::tuple<std::string, float, float>> lines;
  } rows[] = {
      {"two lines of one each, no single line of two", {{"A", 1, 2.0f}, {"A", 1, 2.0f}}},
      {"a gift line neither triggers nor counts", {{"A", 2, 0.0f}}},
      {"a bundle with a component of quantity 0", {{"A", 1, 2.0f}, {"B", 1, 3.0f}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Lines(row.lines);
    // Taken from the bill itself, so each row needs no expected text of its own.
    const auto before = Shown();
    ASSERT_TRUE(iSaleGood->AutoComb().ok);
    EXPECT_EQ(Shown(), before);
  }
}

TEST_F(CombinationTest, TheEntryCheckByKindAndFlavour) {
  Component("X", "A", 1);
  // The mixed-sale check reads this table, so the test creates it here. Its one row has ratio 0: a
  // row exists, yet the item counts as having no ratio.
  ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TBdItemElement>()).ok());
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_bd_item_element (branch_no, comb_item_no, item_no, "
                         "item_qty, PkId) values ('0001', 'MX', 'A', 0, 0)")
                  .ok());
  struct Row {
    const char* name;
    std::string item, flavour;
    bool ok;
    std::string box;
  } rows[] = {
      {"a bundle with components", "X", "1", true, ""},
      {"a bundle without", "E", "1", false,
       "商品[空捆绑]为未定义成分商品的捆绑商品,不能销售!\r\n注:后台的商品组合设置该商品!"},
      {"a bundle without, cloud", "E", "3", false,
       "商品[空捆绑]为未定义成分商品的捆绑商品,不能销售!\r\n注:后台的组合商品设置该商品!"},
      {"auto-processed without", "PP", "1", false,
       "商品[加工品]为未定义成分商品的自动加工商品,不能销售!\r\n注:后台的商品组合设置该商品!"},
      {"mixed sale with ratios 0", "MX", "1", false,
       "商品[混售品]为未设置成分商品或成分比例的混售商品,不能销售!\r\n"
       "注:请到后台的混售商品成分设置中设置对应的成分商品或成分比例!"},
      {"mixed sale, cloud", "MX", "3", true, ""},
      {"a plain item", "A", "1", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gvar::CurProductType.Set(row.flavour);
    // Boxes of the row before would otherwise be taken for this one's; an empty expected text
    // means that no box was shown.
    pages_->boxes.clear();
    SaleFlow line = iSaleCommon->getSaleflowByItemNo("0001", row.item).second;
    // Makes sure that the item was found, so that the check below runs on the kind the row is
    // about.
    ASSERT_EQ(line.ItemNo, row.item);
    EXPECT_EQ(iSaleGood->checkCombineSta(line), row.ok);
    EXPECT_EQ(pages_->LastBox(), row.box);
  }
  // The flavour is a global value, so it is put back for whatever runs next.
  gvar::CurProductType.Set("1");
}

TEST_F(CombinationTest, TheLookUps) {
  Component("X", "A", 1);
  Component("X", "B", 2);
  // GONE has no item row, and neither has K below. The inner joins must drop the first as a
  // component and the second as a combination.
  Component("X", "GONE", 1);
  Component("K", "A", 12);
  SetItem("X", "status", "2");
  auto [ok, parts] = getListCombsplit("X");
  ASSERT_TRUE(ok.ok);
  ASSERT_EQ(parts.size(), 2u) << "a component missing from the items is left out";
  EXPECT_EQ(parts[0].ItemNo, "A");
  EXPECT_FLOAT_EQ(parts[1].ItemQty, 2);
  EXPECT_TRUE(getListCombMaster("A").second.empty()) << "X is inactive, K no item";
  // No kind "4" combination holds A, so the look-up answers with A itself, once.
  auto [co, self] = iSaleCommon->getCombsplitInfo("A", "4");
  ASSERT_TRUE(co.ok);
  EXPECT_EQ(self.CombItemNo, "A");
  EXPECT_FLOAT_EQ(self.ItemQty, 1);
}

// X needs 2 of B on one line, so the test also depends on both scans of B ending up on the same
// line. The bill is read as the payment received it, which shows that bundling ran before the
// hand-over.
TEST_F(CombinationTest, TheTotalKeyBundlesWhenSwitchedOn) {
  Component("X", "A", 1);
  Component("X", "B", 2);
  Settings({{"pos_auto_kb_sale", "1"}, {"sum_item", "1"}});
  ASSERT_EQ(Scan("A").Code, 200);
  ASSERT_EQ(Scan("B").Code, 200);
  ASSERT_EQ(Scan("B").Code, 200);
  Key("tot");
  std::vector<std::string> items;
  for (const auto& l : payment_->handedOver.SaleList) items.push_back(l.ItemNo);
  EXPECT_EQ(items, std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace zavropos::sale::testing
