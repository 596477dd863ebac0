// The stock checks against the back-office fake over loopback: no request with the defaults,
// the warning with right 37, the refusal texts, the fractional rest, a part of a kind-"4"
// combination, a bundle's short components, the unsent sums, the answer's forms, a stalled back
// office, and the stock query key.
#include <gmock/gmock.h>

#include "zavropos/app/sale/backoffice_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The checks are reached by two roads here: Scan runs a whole key press with its boxes and rights,
// while Line builds a bill line by hand for calling a check directly and reading back what it
// wrote into the line.
class StockTest : public BackOfficeSaleTest {
 protected:
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    Catalogue({{"S1", "库存商品", 5.0f, "0", "0", {}, "0", "", "", "", "1"},
               {"P1", "组合成员", 1.0f, "0", "0", {}, "0", "", "", "", "1"},
               {"K4", "库存组合", 12.0f, "0", "0", {}, "4"},
               {"X", "捆绑", 9.0f, "0", "0", {}, "1"},
               {"C1", "成分一", 1.0f},
               {"C2", "成分二", 1.0f}});
  }
  // pos_chk_stock_qty on, with these system parameters.
  void Check(const Values& system) { Settings({{"pos_chk_stock_qty", "1"}}, system); }
  // The defaults describe a plain stocked item of quantity 1 at price 5. The bundle test passes
  // CombineSta "1" and ItemStock "0" instead.
  static SaleFlow Line(const std::string& itemNo, const std::string& combine = "0",
                       const std::string& stock = "1") {
    SaleFlow l;
    l.ItemNo = itemNo;
    l.CombineSta = combine;
    l.ItemStock = stock;
    l.StockType = "B";
    l.SaleQnty = 1;
    l.SalePrice = 5;
    return l;
  }
  // Counts the whole request log of the fake, not just the latest step, so a test that has already
  // asked must compare with an earlier count.
  size_t StockRequests() {
    return office_.RequestsTo("/api/POS/GetItemStockQtyForCombineSta").size();
  }
};

// The switch pos_chk_stock_qty alone changes nothing: the tests that expect a refusal or a warning
// also set pos_non_stock_sale to "0" or pos_non_stock_alert to "1".
TEST_F(StockTest, WithTheDefaultParametersNoRequestIsMadeAndEveryLinePasses) {
  Settings({{"pos_chk_stock_qty", "1"}});
  EXPECT_EQ(Scan("S1").Code, 200);
  EXPECT_EQ(Scan("S1").Code, 200);
  EXPECT_EQ(StockRequests(), 0u);
  EXPECT_EQ(stock_->asked, 0);
  EXPECT_TRUE(pages_->boxes.empty());
}

// Stock 0.5 is short of the one unit scanned, so each scan opens the warning. Cancel ends it, OK
// leads on to right 37, and only with that right does the line reach the bill.
TEST_F(StockTest, AWarningAsksOkOrCancelAndOkAsksForRight37) {
  Check({{"pos_non_stock_alert", "1"}});
  Stock("S1", "0.5");
  // This is the base check's own warning with ",不足本单销售!" added for the box. The warning has an
  // ASCII colon after 库存为 where the refusal has a full-width one, and the comparison is exact.
  const std::string warning = "请注意:商品[S1]在[0001]的库存为:0.50,已不足销售!,不足本单销售!";

  pages_->boxAnswers = {"Cancel"};
  EXPECT_EQ(Scan("S1").Code, 400);
  EXPECT_EQ(pages_->LastBox(), warning);
  EXPECT_TRUE(Bill().SaleList.empty()) << "Cancel refuses the line";

  pages_->boxAnswers = {"OK"};
  EXPECT_EQ(Scan("S1").Code, 200);
  // The list holds one entry after two scans, so the cancelled scan did not ask for the right.
  EXPECT_THAT(shared_->grantsAsked, ElementsAre(37));
  ASSERT_EQ(Bill().SaleList.size(), 1u);
  EXPECT_FLOAT_EQ(Bill().SaleList[0].StockNum, 0.5f);

  shared_->refused = {37};
  pages_->boxAnswers = {"OK"};
  EXPECT_EQ(Scan("S1").Code, 400);
  EXPECT_EQ(pages_->LastNotice(), "您没有[权限37]操作权限!");
  EXPECT_EQ(Bill().SaleList.size(), 1u);
}

// With stock 2 the totals 1 and 2 pass and 3 is refused. The text then quotes the stock and the
// 2.00 already on the bill, without the unit just scanned.
TEST_F(StockTest, ARefusalNamesTheQuantityAlreadyOnTheBill) {
  Check({{"pos_non_stock_sale", "0"}});
  Stock("S1", "2");
  EXPECT_EQ(Scan("S1").Code, 200);
  EXPECT_EQ(Scan("S1").Code, 200) << "stock equal to the total passes";
  EXPECT_EQ(Scan("S1").Code, 400);
  EXPECT_EQ(pages_->LastBox(),
            "商品[S1]在[0001]的库存为：2.00,本单已销售数量为：2.00,库存不足,不允许销售!");
  // Summing quantities keeps the test independent of whether repeated scans share a line.
  float onBill = 0;
  for (const auto& l : Bill().SaleList) onBill += l.SaleQnty;
  EXPECT_FLOAT_EQ(onBill, 2);
}

// Calls the base check directly, so its text comes back in the outcome and no box is involved. The
// stock compared is the answer less the unsent quantity: in the first row 3 - 1 = 2 covers 1 on
// the bill plus 1 added, and in the last 5 - 4.5 = 0.5 does not cover 1.
TEST_F(StockTest, TheBaseCheckByCase) {
  struct Row {
    const char* name;
    Values system;
    std::string stock;  // the back office's answer for the stock item
    // Stored as a line that is not uploaded; 0 stores nothing.
    double unsent;
    float onBill, add;
    bool ok;
    std::string msg;
    // What the check leaves in the line. The quantity starts at 1, so 0.01 in the fractional row
    // shows that the check itself rewrote it.
    float stockNum, saleQnty;
  } rows[] = {
      {"enough", {{"pos_non_stock_sale", "0"}}, "3", 1, 1, 1, true, "", 2, 1},
      {"exactly 0 fails even for nothing",
       {{"pos_non_stock_sale", "0"}},
       "0",
       0,
       0,
       0,
       false,
       "商品[S1]在[0001]的库存为：0.00,库存不足",
       0,
       1},
      {"short with the alert on and selling beyond stock allowed: a warning",
       {{"pos_non_stock_sale", "1"}, {"pos_non_stock_alert", "1"}},
       "1",
       0,
       1,
       1,
       true,
       "请注意:商品[S1]在[0001]的库存为:1.00,已不足销售!",
       1,
       1},
      {"a fractional rest is sold as 0.01",
       {{"pos_non_stock_sale", "0"}, {"pos_stock_decimal", "1"}},
       "0.5",
       0,
       0,
       1,
       true,
       "",
       0.5f,
       0.01f},
      {"the unsent quantity counts",
       {{"pos_non_stock_sale", "0"}},
       "5",
       4.5,
       0,
       1,
       false,
       "商品[S1]在[0001]的库存为：0.50,库存不足",
       0.5f,
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Check(row.system);
    Stock("S1", row.stock);
    // Unsent lines of the row before would lower this row's stock: the 1 stored by the first row
    // would turn the second row's 0.00 into -1.00.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
    if (row.unsent > 0) Stored("S1", row.unsent, "0");
    SaleFlow line = Line("S1");
    Outcome o = checkItemStockQtyKeyNumBase(row.onBill, line, row.add);
    EXPECT_EQ(o.ok, row.ok);
    EXPECT_EQ(o.msg, row.msg);
    EXPECT_FLOAT_EQ(line.StockNum, row.stockNum);
    EXPECT_FLOAT_EQ(line.SaleQnty, row.saleQnty);
  }
}

// The bill already holds 0.6 of a stock of 0.5, so nothing is really left, yet the line passes
// with 0.01. Unlike the base row with an empty bill, a box is shown, and its text has no brackets
// around the branch.
TEST_F(StockTest, AFractionalRestBesideWhatTheBillHoldsIsSoldWithANotice) {
  Check({{"pos_non_stock_sale", "0"}, {"pos_stock_decimal", "1"}});
  Stock("S1", "0.5");
  {
    std::lock_guard lock(gvar::BillLock);
    SaleFlow held = Line("S1");
    held.SaleQnty = 0.6f;
    gvar::CurSaleData->SaleList.push_back(held);
  }
  SaleFlow line = Line("S1");
  EXPECT_TRUE(iSaleGood->checkStockQty(line).ok);
  EXPECT_FLOAT_EQ(line.SaleQnty, 0.01f);
  EXPECT_EQ(pages_->LastBox(), "商品[S1]在0001的库存为:0.50,库存不足");
}

// The gift's 2 plus the new 1 exceed the stock of 2.
TEST_F(StockTest, AGiftLineOfTheItemCountsAsAlreadyOnTheBill) {
  Check({{"pos_non_stock_sale", "0"}});
  Stock("S1", "2");
  {
    std::lock_guard lock(gvar::BillLock);
    SaleFlow gift = Line("S1");
    gift.SalePrice = 0;
    gift.SellWay = "C";
    gift.SaleQnty = 2;
    gvar::CurSaleData->SaleList.push_back(gift);
    // Also priced 0, but with SellWay "A". If it counted, the text would name 3.00 as already
    // sold.
    SaleFlow unpriced = Line("S1");
    unpriced.SalePrice = 0;
    unpriced.SellWay = "A";
    gvar::CurSaleData->SaleList.push_back(unpriced);
  }
  SaleFlow line = Line("S1");
  EXPECT_FALSE(iSaleGood->checkStockQty(line).ok);
  EXPECT_EQ(pages_->LastBox(),
            "商品[S1]在[0001]的库存为：2.00,本单已销售数量为：2.00,库存不足,不允许销售!")
      << "the gift counts, the unpriced sale line does not";
}

// The part's unsent quantity comes off the combination's stock before the multiplication: (3 - 5)
// * 12 = -24, not 3 * 12 - 5 = 31.
TEST_F(StockTest, APartOfAKind4CombinationTakesItsStockTimesItsQuantity) {
  Check({{"pos_non_stock_sale", "0"}});
  Component("K4", "P1", 12);
  Stock("K4", "3");
  Stored("P1", 5, "0");
  SaleFlow line = Line("P1");
  Outcome o = checkItemStockQtyKeyNumBase(0, line, 1);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.msg, "商品[P1]在[0001]的库存为：-24.00,库存不足");
  EXPECT_FLOAT_EQ(line.StockNum, -24);
  auto asked = office_.RequestsTo("/api/POS/GetItemStockQtyForCombineSta");
  // One request in all: the part's own stock is not asked as well.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.at("itemNo"), "K4") << "the stock item is the combination";
}

// Each component needs the bundle count times its own quantity. With 1 on the bill and 1 added, C1
// needs 2 of 0 and C2 needs 4 of 3, so both are listed. With nothing on the bill C2 needs only 2
// of 3 and drops out.
TEST_F(StockTest, ABundleListsEveryShortComponent) {
  Component("X", "C1", 1);
  Component("X", "C2", 2);
  Stock("C1", "0");
  Stock("C2", "3");
  SaleFlow line = Line("X", "1", "0");

  Check({{"pos_non_stock_sale", "0"}});
  Outcome o = checkItemStockQtyKeyNumBase(1, line, 1);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.msg, "商品[X]的成分商品:[C1]的库存为:0.00;[C2]的库存为:3.00;库存不足");
  EXPECT_FLOAT_EQ(line.StockNum, 0) << "not written for bundles";

  // With the alert on, the shortage still gives its text but the outcome is ok, so callers must
  // read the message even on success.
  Check({{"pos_non_stock_alert", "1"}});
  o = checkItemStockQtyKeyNumBase(0, line, 1);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.msg, "商品[X]的成分商品:[C1]的库存为:0.00;库存不足");
}

// An upload flag of "0" or "" counts as unsent, "1" does not: 1.5 + 2 + 8 = 11.5. The item sum
// includes lines with a barcode, and every quantity differs so that a wrong total points to the
// row behind it.
TEST_F(StockTest, TheUnsentSumsCountOnlyLinesNotUploaded) {
  Stored("S1", 1.5, "0");
  Stored("S1", 2, "");
  Stored("S1", 4, "1");
  Stored("S1", 8, "0", "B1");
  Stored("S2", 16, "0");
  EXPECT_FLOAT_EQ(getUnUploadQty("S1").second, 11.5f);
  EXPECT_FLOAT_EQ(getUnUploadBarcodeQty("S1", "B1").second, 8);
  EXPECT_FLOAT_EQ(getUnUploadBarcodeQty("S1", "B2").second, 0);
  EXPECT_FLOAT_EQ(getUnUploadQty("none").second, 0);
}

TEST_F(StockTest, TheStockAnswerIsReadBareQuotedOrEscaped) {
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    Stock("S1", "3.5", "", form);
    // The code holds & and =, the separators of a query string, so this also covers a code that
    // has to be encoded to arrive whole.
    Stock("S1", "2.25", "B&1=2", form);
    EXPECT_FLOAT_EQ(ZvGetItemStockQty("0001", "S1"), 3.5f);
    auto [ok, qty] = getItemBarcodeStockQty("0001", "S1", "B&1=2", true);
    EXPECT_TRUE(ok.ok);
    EXPECT_FLOAT_EQ(qty, 2.25f);
  }
  // An answer that is no number reads as plain 0 from the item query, while the barcode query
  // reports the failure. A caller of the first cannot tell this from an empty stock.
  Stock("S1", "many");
  EXPECT_FLOAT_EQ(ZvGetItemStockQty("0001", "S1"), 0);
  EXPECT_EQ(getItemBarcodeStockQty("0001", "S1", "", false).first.msg, "数据转换出错!");
  gvar::IsOnline = false;
  const size_t before = StockRequests();
  EXPECT_FLOAT_EQ(ZvGetItemStockQty("0001", "S1"), 0);
  // Offline the barcode query succeeds, unlike after a failed request.
  EXPECT_TRUE(getItemBarcodeStockQty("0001", "S1", "B1", true).first.ok);
  EXPECT_EQ(StockRequests(), before) << "offline: no request";
}

// The item query hides the failure behind a 0 and the barcode query returns its own text.
TEST_F(StockTest, AStalledBackOfficeFailsTheRequestAfterItsBound) {
  office_.StallStockQueries(true);
  EXPECT_FLOAT_EQ(ZvGetItemStockQty("0001", "S1"), 0);
  auto [ok, qty] = getItemBarcodeStockQty("0001", "S1", "B1", false);
  EXPECT_FALSE(ok.ok);
  EXPECT_EQ(ok.msg, "查询具体仓库具体商品对应批次库存出错!");
  // The stalled stock reads as 0: with selling beyond stock not allowed the line is refused.
  Check({{"pos_non_stock_sale", "0"}});
  EXPECT_EQ(Scan("S1").Code, 400);
  EXPECT_THAT(pages_->LastBox(), HasSubstr("库存为：0.00,库存不足"));
}

// Each of the three exemptions is tried with the other two off, so none can pass on the strength
// of another. The parameters would otherwise make this line ask for its stock.
TEST_F(StockTest, AReturnADepositAndAnOpenOrderPassWithoutRequest) {
  Check({{"pos_non_stock_sale", "0"}});
  SaleFlow line = Line("S1");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "B";
  }
  EXPECT_TRUE(checkItemStockQtyKeyNum(0, line, 1));
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "A";
    gvar::CurSaleData->IsOpenCusOrderFlow = true;
  }
  EXPECT_TRUE(checkItemStockQtyKeyNum(0, line, 1));
  {
    std::lock_guard lock(gvar::BillLock);
    // Switched off again so that IsJC is the only exemption left for the last call.
    gvar::CurSaleData->IsOpenCusOrderFlow = false;
  }
  line.IsJC = true;
  EXPECT_TRUE(checkItemStockQtyKeyNum(0, line, 1));
  EXPECT_EQ(StockRequests(), 0u);
}

// Right 20 decides whether the key works at all. Right 21 never refuses; its absence only turns
// the flag sent to the page to true.
TEST_F(StockTest, TheStockQueryKeySendsTheCrossBranchFlagOfRight21) {
  struct Row {
    const char* name;
    std::set<int> refused;
    bool online;
    int code;
    std::string msg;
    bool sent, restricted;
  } rows[] = {
      {"both rights", {}, true, 200, "", true, false},
      {"without right 21", {21}, true, 200, "", true, true},
      {"without right 20", {20}, true, 400, "您没有[权限20]操作权限!", false, false},
      {"offline", {}, false, 400, "断网状态，操作取消!", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(shared_->mu);
      shared_->refused = row.refused;
      // Emptied for each row, because the checks below expect exactly one entry.
      shared_->baseChecks.clear();
    }
    pages_->calls.clear();
    gvar::IsOnline = row.online;
    ResultData r = Key("stq");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    auto sent = pages_->CallsOf("stq");
    ASSERT_EQ(sent.size(), row.sent ? 1u : 0u);
    if (row.sent) {
      EXPECT_EQ(sent[0].data, Json(row.restricted));
      EXPECT_FALSE(sent[0].wait);
    }
    // The offline row belongs here because right 21 is read before the missing connection stops
    // the key. The name is compared through std::string, since == on two char pointers would
    // compare addresses.
    if (row.code == 200 || row.name == std::string("offline")) {
      // Right 21 is read for the operator who passed right 20, without any password.
      ASSERT_EQ(shared_->baseChecks.size(), 1u);
      EXPECT_EQ(shared_->baseChecks[0], (std::vector<std::string>{"1001", "21", "", "0"}));
    }
  }
}

TEST_F(StockTest, TheStockQueryKeyIsRefusedInPayment) {
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
  }
  // Called directly, so the refusal shown is the function's own and not one made on the way from
  // the key.
  ResultData r = iSaleCommon->StockQuery();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "当前状态，此功能键无效!");
}

}  // namespace
}  // namespace zavropos::sale::testing
