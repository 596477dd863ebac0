// Line edits and line keys: the quantity bounds, quantity changes by key and dialog, the
// delete, the gift key, the refusals of the price keys, the minimise key and the recomputation.
#include <gmock/gmock.h>

#include <limits>

#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

// Puts bills straight into the shared state instead of entering items, so each test starts from
// exactly the lines it names.
class LineTest : public SaleTest {
 protected:
  // Replaces the whole bill, numbers the lines from 1 and selects the last one. Tests that need
  // another line selected set RowIndex afterwards.
  void Lines(std::vector<model::SaleFlow> lines, std::string way = "A") {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    gvar::CurSaleData->CurSaleWay = std::move(way);
    for (size_t i = 0; i < lines.size(); ++i) lines[i].FlowId = static_cast<float>(i + 1);
    gvar::CurSaleData->SaleList = std::move(lines);
    gvar::CurSaleData->RowIndex = static_cast<int32_t>(gvar::CurSaleData->SaleList.size()) - 1;
  }
  // An ordinary line that the keys accept: sale and source price are equal, and discount, price
  // change and gift are all allowed. A test then spoils just the field it is about.
  static model::SaleFlow L(std::string item, float qty, float price, std::string measure = "0") {
    model::SaleFlow l;
    l.ItemNo = std::move(item);
    l.ItemName = "品名";
    l.SaleQnty = qty;
    l.SalePrice = price;
    l.SourcePrice = price;
    l.SaleMoney = qty * price;
    l.SourceMoney = qty * price;
    l.SellWay = "A";
    l.MeasureType = std::move(measure);
    l.AllowDiscount = "1";
    l.AllowChgPrice = "1";
    l.IsGive = "1";
    return l;
  }
};

// Accepted rows go through the check and then through the real change, so the quantity announced
// and the one stored must agree. Refused rows stop after the check.
TEST_F(LineTest, QuantityBounds) {
  struct Row {
    const char* name;
    Values till;
    float qty;  // the line's quantity
    std::string measure;
    // 0 and 1 take number as the new quantity; 2 and 3 step by one, and number plays no part.
    int type;
    float number;
    std::string msg;  // "" accepted
    float result;
  } rows[] = {
      {"1000 is refused", {}, 1, "0", 0, 1000, "请正确输入数量值(0.001 - 999.999)", 0},
      {"999.99 is accepted", {}, 1, "0", 0, 999.99f, "", 999.99f},
      {"0 is refused", {}, 1, "0", 1, 0, "请正确输入数量值(0.001 - 999.999)", 0},
      {"negative is refused", {}, 1, "0", 1, -2, "请正确输入数量值(0.001 - 999.999)", 0},
      {"fraction with whole quantities only",
       {{"pos_no_input_dec", "1"}},
       1,
       "0",
       0,
       2.5f,
       "非称重商品禁止输入小数数量",
       0},
      {"fraction of a weighed line", {{"pos_no_input_dec", "1"}}, 1, "1", 0, 2.5f, "", 2.5f},
      {"add one", {}, 1, "0", 2, 0, "", 2},
      {"subtract one", {}, 1.5f, "0", 3, 0, "", 0.5f},
      {"subtract one to a fraction with whole quantities only",
       {{"pos_no_input_dec", "1"}},
       1.5f,
       "0",
       3,
       0,
       "非称重商品禁止输入小数数量",
       0},
      {"rounded to the quantity decimals", {}, 1, "0", 0, 2.345f, "", 2.35f},
      {"weighed lines keep three decimals", {}, 1, "1", 0, 2.3456f, "", 2.346f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Settings must drop what the row before set: "subtract one" leaves 0.5 and would fail if
    // pos_no_input_dec were still on.
    Settings(row.till);
    // Each row gets a fresh bill, because the accepted rows change the line's quantity.
    Lines({L("6901234567892", row.qty, 2.5f, row.measure)});
    SaveDetailReq req;
    req.Number = row.number;
    req.NumberType = row.type;
    req.DialogResult = "OK";
    CheckModifyResult chk = iSaleGoodsModifyQty->checkParams(req);
    if (!row.msg.empty()) {
      EXPECT_EQ(chk.Code, 400);
      EXPECT_EQ(chk.Msg, row.msg);
      continue;
    }
    ASSERT_EQ(chk.Code, 200) << chk.Msg;
    // The check already returns the rounded quantity: 2.345 becomes 2.35 on a counted line, and
    // 2.3456 becomes 2.346 on a weighed one.
    EXPECT_FLOAT_EQ(chk.Data->ModifyQtyFloat32, row.result);
    ResultData applied = iSaleGoodsModifyQty->SaveGoodsModifyQty(req);
    EXPECT_EQ(applied.Code, 200) << applied.Msg;
    EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, row.result);
  }
}

// Going from 3 to 2 asks for right 16 and is refused, while going up to 4 passes with the same
// right missing.
TEST_F(LineTest, LoweringAQuantityNeedsTheRight) {
  Lines({L("A", 3, 2)});
  shared_->refused = {16};
  ResultData r = Key("num", "2");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "您没有[权限16]操作权限!");
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, 3);
  EXPECT_EQ(Key("num", "4").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, 4);
  // 4 at 2 gives 8, on the line and in the bill's total, so the change also ran the recomputation.
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleMoney, 8);
  EXPECT_FLOAT_EQ(Bill().TotalAmt, 8);
  // One entry for two key presses: the refused change is not recorded.
  EXPECT_THAT(shared_->watched, ElementsAre("修改数量"));
}

// With int_quantity the check lets 2.5 through with code 200 and only a message; the refusal comes
// when the change is applied. pos_no_input_dec differs in that the check itself answers 400.
TEST_F(LineTest, FractionRefusedWhenApplied) {
  Settings({{"int_quantity", "1"}});
  Lines({L("A", 1, 2)});
  SaveDetailReq req;
  req.Number = 2.5f;
  req.DialogResult = "OK";
  CheckModifyResult chk = iSaleGoodsModifyQty->checkParams(req);
  EXPECT_EQ(chk.Code, 200);
  EXPECT_EQ(chk.Msg, "当前系统设置为非称重商品禁止数量输入小数!");
  ResultData applied = iSaleGoodsModifyQty->SaveGoodsModifyQty(req);
  EXPECT_EQ(applied.Code, 400);
  EXPECT_EQ(applied.Msg, "当前系统设置为非称重商品禁止数量输入小数!");
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, 1);
}

// The two upper bounds show who refused: 999.99 comes from the key itself, 999.999 from the
// quantity check behind it.
TEST_F(LineTest, NumKey) {
  struct Row {
    const char* name;
    std::string input;
    std::string msg;
  } rows[] = {{"letters", "abc", "请正确输入数量值(0.001 - 999.99)"},
              {"zero", "0", "请正确输入数量值(0.001 - 999.99)"},
              {"negative passes the key and is refused by the check", "-2",
               "请正确输入数量值(0.001 - 999.999)"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Lines({L("A", 3, 2)});
    EXPECT_EQ(Key("num", row.input).Msg, row.msg);
  }
  Lines({L("A", 3, 2)});
  // From 3 the step leaves 2. From 1, in the next case, it removes the line and answers 400 with
  // an empty text.
  EXPECT_EQ(Key("num", "minus").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, 2);
  Lines({L("A", 1, 2)});
  ResultData gone = Key("num", "minus");
  EXPECT_EQ(gone.Code, 400);
  EXPECT_EQ(gone.Msg, "");
  EXPECT_TRUE(Bill().SaleList.empty());
  // Relies on the bill that the minus key has just emptied.
  EXPECT_EQ(Key("num", "1").Msg, "当前无商品销售，操作取消!");
  auto fresh = L("W", 0.3f, 10, "1");
  fresh.IsFreshItem = true;
  Lines({fresh});
  // pos_scalqty_modify is not set yet, so the key refuses a weighed line before it looks at the
  // scale.
  EXPECT_EQ(Key("num", "1").Msg, "称重商品不能修改数量");
  Settings({}, {{"pos_scalqty_modify", "1"}});
  ScaleConfigured = true;
  // The typed 1 is ignored: the line ends up with the 0.512 on the scale.
  ScaleWeight = 0.512f;
  EXPECT_EQ(Key("num", "1").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleQnty, 0.512f);
}

// The number key on a weighed line puts the weight on screen on it unasked: a weight past the
// line's largest quantity (a garbled reading) is refused as item entry refuses it, and the line
// keeps its quantity.
TEST_F(LineTest, TheNumberKeyRefusesAScaleWeightPastTheLargestQuantity) {
  auto fresh = L("W", 0.3f, 10, "1");
  fresh.IsFreshItem = true;
  Settings({}, {{"pos_scalqty_modify", "1"}});
  ScaleConfigured = true;
  // 1000 is the limit itself and must already fail. NaN needs its own case because no comparison
  // with a limit catches it.
  for (float weight : {1000.0f, 999999.0f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(weight);
    // Renewed for each weight, so that the 0.3 checked below cannot be left over from the round
    // before.
    Lines({fresh});
    ScaleWeight = weight;
    ResultData r = Key("num", "1");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "请正确读取重量值(0.001 - 1000.000)!");
    EXPECT_FLOAT_EQ(Bill().SaleList.at(0).SaleQnty, 0.3f);
  }
  // The largest weight of three decimals under the limit still passes, which fixes the bound from
  // the other side.
  ScaleWeight = 999.999f;
  ASSERT_EQ(Key("num", "1").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList.at(0).SaleQnty, 999.999f);
}

// The answers act on line B, the selected one, whose price is 3.
TEST_F(LineTest, DetailDialogAnswers) {
  Lines({L("A", 2, 5), L("B", 1, 3)});
  // Price 4 differs from the line's 3 and a discount of 90 is given as well: two changes in one
  // answer, which is refused.
  pages_->Answer("num", Json{{"number", 2},
                             {"price", 4},
                             {"discount", 90},
                             {"sale_man", ""},
                             {"dialog_result", "OK"}});
  ResultData both = Key("num");
  EXPECT_EQ(both.Msg, "单价、折扣、金额只能修改其中一项");
  // Price 3 equals the line's price and discount 0 is none, so neither counts as a change and the
  // answer is accepted.
  pages_->Answer(
      "num",
      Json{
          {"number", 1}, {"price", 3}, {"discount", 0}, {"sale_man", ""}, {"dialog_result", "OK"}});
  ResultData qty = Key("num");
  EXPECT_EQ(qty.Code, 200) << qty.Msg;
  EXPECT_FLOAT_EQ(Bill().SaleList[1].SaleQnty, 1);
  pages_->Answer("num", Json{{"dialog_result", "Cancel"}});
  EXPECT_EQ(Key("num").Code, 400);
  // A failed call without an answer record changes nothing.
  pages_->Answer("num", nullptr, 500);
  EXPECT_EQ(Key("num").Code, 400);
  EXPECT_EQ(Bill().SaleList[1].SaleMan, "");
  // The dialog must have been opened for the selected line, not for the first one.
  auto shown = pages_->CallsOf("num").back().data;
  EXPECT_EQ(shown["source"], "sale");
  EXPECT_EQ(shown["item_no"], "B");
}

// Without pos_saleman_more a salesperson chosen on line B goes to the bill and to line A too. With
// it on, S2 reaches only line B, and line A keeps S1.
TEST_F(LineTest, SalesPersonFromTheDialog) {
  Lines({L("A", 1, 5), L("B", 1, 3)});
  pages_->Answer("num",
                 Json{{"number", 1}, {"price", 3}, {"sale_man", "S1"}, {"dialog_result", "OK"}});
  ASSERT_EQ(Key("num").Code, 200);
  auto bill = Bill();
  EXPECT_EQ(bill.SaleMan, "S1");
  EXPECT_EQ(bill.SaleList[0].SaleMan, "S1");
  Settings({}, {{"pos_saleman_more", "1"}});
  pages_->Answer("num",
                 Json{{"number", 1}, {"price", 3}, {"sale_man", "S2"}, {"dialog_result", "OK"}});
  ASSERT_EQ(Key("num").Code, 200);
  bill = Bill();
  EXPECT_EQ(bill.SaleList[0].SaleMan, "S1");
  EXPECT_EQ(bill.SaleList[1].SaleMan, "S2");
}

TEST_F(LineTest, Delete) {
  auto a = L("W", 0.3f, 10, "1");
  a.IsFreshItem = true;
  a.FreshGuid = "g1";
  // The copy shares FreshGuid "g1" with the first weighed line, which ties the two together for
  // the delete.
  auto b = a;
  b.SaleQnty = 0.2f;
  Lines({L("X", 1, 1), a, L("Y", 1, 1), b});
  {
    std::lock_guard lock(gvar::BillLock);
    // Selects the first of the two weighed lines; the test helper had selected the last.
    gvar::CurSaleData->RowIndex = 1;
  }
  EXPECT_EQ(Key("can").Code, 200);
  auto bill = Bill();
  // One key press takes both lines with the same FreshGuid although Y stands between them. X and Y
  // remain, and Y moves from number 3 to 2.
  ASSERT_EQ(bill.SaleList.size(), 2u);
  EXPECT_EQ(bill.SaleList[1].ItemNo, "Y");
  EXPECT_FLOAT_EQ(bill.SaleList[1].FlowId, 2);
  auto promo = L("P", 1, 1);
  // A line with this flag cannot be deleted; the key answers code 0 and the reason appears as a
  // notice.
  promo.ProFlag = "1";
  Lines({promo});
  EXPECT_EQ(Key("can").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "当前商品为条件组合促销，不能删除！");
  // Without right 10 the line stays, again with code 0 rather than 400.
  shared_->refused = {10};
  Lines({L("Z", 1, 1)});
  EXPECT_EQ(Key("can").Code, 0);
  EXPECT_EQ(Bill().SaleList.size(), 1u);
}

// With pos_delitem_cleanvip on, removing the only line also drops the member, resets the
// salesperson from S7 to "9999" and tells the page once through "EmptyVip".
TEST_F(LineTest, DeletingTheLastLineWithAMember) {
  Settings({{"pos_delitem_cleanvip", "1"}});
  Lines({L("Z", 1, 1)});
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->VipSaleState = true;
    gvar::CurSaleData->CurVipData.CardId = "V1";
    gvar::CurSaleData->SaleMan = "S7";
  }
  EXPECT_EQ(Key("can").Code, 200);
  auto bill = Bill();
  EXPECT_FALSE(bill.VipSaleState);
  EXPECT_EQ(bill.CurVipData.CardId, "");
  EXPECT_EQ(bill.SaleMan, "9999");
  EXPECT_FLOAT_EQ(bill.TotalAmt, 0);
  EXPECT_EQ(pages_->CallsOf("EmptyVip").size(), 1u);
}

TEST_F(LineTest, ContinuousWeighingAsksBeforeDeleting) {
  Settings({{"pos_continuity_get_weight", "1"}});
  Lines({L("W", 0.3f, 10, "1")});
  {
    std::lock_guard lock(gvar::BillLock);
    // Set by hand to match the line's 0.3, so that the delete has a running weight to take off.
    gvar::CurSaleData->TotalWeight = 0.3f;
  }
  // "No" must leave both the line and the running weight alone; "Yes" then removes the line and
  // brings the weight from 0.3 to 0.
  pages_->defaultBoxAnswer = "No";
  EXPECT_EQ(Key("can").Code, 0);
  EXPECT_EQ(Bill().SaleList.size(), 1u);
  EXPECT_FLOAT_EQ(Bill().TotalWeight, 0.3f);
  pages_->defaultBoxAnswer = "Yes";
  EXPECT_EQ(Key("can").Code, 200);
  EXPECT_FLOAT_EQ(Bill().TotalWeight, 0);
}

TEST_F(LineTest, GiftKey) {
  Lines({L("A", 2, 5)});
  ASSERT_EQ(Key("giv").Code, 200);
  auto l = Bill().SaleList[0];
  EXPECT_EQ(l.SellWay, "C");
  EXPECT_FLOAT_EQ(l.SalePrice, 0);
  EXPECT_FLOAT_EQ(l.SaleMoney, 0);
  // 2 at source price 5: the full 10 becomes the saving, and the total drops to 0.
  EXPECT_FLOAT_EQ(l.PrefAmt, 10);
  EXPECT_FLOAT_EQ(Bill().TotalAmt, 0);
  ASSERT_EQ(Key("giv").Code, 200);  // "Yes" takes the gift back
  l = Bill().SaleList[0];
  EXPECT_EQ(l.SellWay, "A");
  EXPECT_FLOAT_EQ(l.SalePrice, 5);
  EXPECT_FLOAT_EQ(l.SaleMoney, 10);
  // The promotion pass ran once for two presses: taking the gift back runs it, giving the line
  // away does not.
  EXPECT_EQ(promos_->linePasses, 1);
  // Way "B" is refused although the line itself could be given.
  Lines({L("A", 2, 5)}, "B");
  EXPECT_EQ(Key("giv").Msg, "必须在正常销售状态并已有商品项下，才能使用赠送键赠送所选商品！");
  auto noGift = L("N", 1, 1);
  noGift.IsGive = "0";
  Lines({noGift});
  EXPECT_EQ(Key("giv").Msg, "该商品不支持前台赠送！");
}

// Each row spoils one field of an otherwise acceptable line, so the message shows which rule
// stopped the key.
TEST_F(LineTest, PriceKeyRefusals) {
  auto discounted = L("D", 1, 4);
  // Price 4 against source price 5 makes the line count as discounted for both keys.
  discounted.SourcePrice = 5;
  auto gift = L("G", 1, 0);
  gift.SellWay = "C";
  auto fixed = L("F", 1, 5);
  fixed.IsSaleprice = true;
  auto noDiscount = L("N", 1, 5);
  noDiscount.AllowDiscount = "0";
  struct Row {
    const char* name;
    model::SaleFlow line;
    std::string key, msg;
  } rows[] = {
      {"discount on a discounted line", discounted, "dct", "当前商品已是特价或已打过折!"},
      {"price of a discounted line", discounted, "prc", "商品[D]已优惠，不可以改价!"},
      {"discount of a gift", gift, "dct", "商品[G]已赠送，不可以打折!"},
      {"price of a gift", gift, "prc", "商品[G]已赠送，不可以改价!"},
      {"amount of a fixed-price line", fixed, "amt", "商品[F]是定价商品，不允许改价"},
      {"discount not allowed", noDiscount, "dct", "当前商品不能折扣!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Lines({row.line});
    EXPECT_EQ(Key(row.key).Msg, row.msg);
  }
  // The setting lifts the refusal seen in the first row for the same line, and the dialog opens.
  Settings({}, {{"pos_speprice_single", "1"}});
  Lines({discounted});
  ResultData passes = Key("dct");  // the dialog opens; its change comes with the discount rules
  EXPECT_EQ(pages_->CallsOf("dct").size(), 1u);
  // The right stays granted after the discount key returns; the next line key, even one with empty
  // input, must take it away.
  EXPECT_TRUE(LineRightGranted);
  Key("num", "");
  EXPECT_FALSE(LineRightGranted);
  (void)passes;
}

TEST_F(LineTest, MinimiseKey) {
  Settings({{"windowskey", "1"}});
  EXPECT_EQ(Key("min").Msg, "禁用Windows功能键，不能最小化！");
  Settings({});
  EXPECT_EQ(Key("min").Code, 200);
  // Exactly one call over both presses: the refused one never reached the page.
  EXPECT_EQ(pages_->CallsOf("min").size(), 1u);
}

TEST_F(LineTest, Recomputation) {
  auto a = L("A", 3, 2.5f);
  a.SourcePrice = 3;
  // Deliberately not 3 * 2.5 = 7.5, so that the two modes give different results.
  a.SaleMoney = 7.4f;
  Lines({a});
  // Mode 0 works everything out from the prices: 3 * 3 = 9, 3 * 2.5 = 7.5, and (3 - 2.5) * 3 =
  // 1.5.
  ASSERT_TRUE(iSaleCommon->resetSaleFlowData(0).ok);
  auto l = Bill().SaleList[0];
  EXPECT_FLOAT_EQ(l.SourceMoney, 9);
  EXPECT_FLOAT_EQ(l.SaleMoney, 7.5f);
  EXPECT_FLOAT_EQ(l.PrefAmt, 1.5f);
  // The bill is set up again because the first run replaced 7.4 with 7.5.
  Lines({a});
  // Mode 1 keeps 7.4, and the saving becomes the difference of the amounts: 9 - 7.4 = 1.6.
  ASSERT_TRUE(iSaleCommon->resetSaleFlowData(1).ok);
  l = Bill().SaleList[0];
  EXPECT_FLOAT_EQ(l.SaleMoney, 7.4f);
  EXPECT_FLOAT_EQ(l.PrefAmt, 1.6f);
  Settings({{"pos_wgtxsw_format", "1/1"}});
  auto w = L("W", 0.355f, 12, "1");
  w.IsFreshItem = true;
  w.BarcodeType = 2;
  Lines({w});
  ASSERT_TRUE(iSaleCommon->resetSaleFlowData(0).ok);
  // 0.355 * 12 is 4.26, which this weight format rounds to one decimal.
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleMoney, 4.3f);
}

}  // namespace
}  // namespace zavropos::sale::testing
