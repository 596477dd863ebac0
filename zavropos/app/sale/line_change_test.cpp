// The price, amount and discount checks of the line dialog and the changes they prepare: the
// refusals, the cashier's limits with a supervisor taking over, and a prepared change that never
// reaches another line or survives a refusal.
#include "zavropos/app/sale/line_change.h"

#include <gmock/gmock.h>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

// Runs the checks and Save methods against a live bill, mostly of one line. Each test starts with
// two operators who have no limits; a test that needs limits stores the operators again with its
// own values.
class LineChangeTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // A rate and a maximum of 0 switch the operator limits off, so the other rules can be tested
    // alone.
    Operator("1001", 0, 0);
    Operator("2002", 0, 0);
  }
  // Upserts by OperId, so a second call for the same id changes that operator's limits.
  void Operator(const std::string& id, float rate, float maxOff) {
    model::TSysOperator o;
    o.OperId = id;
    o.OperName = id;
    o.DiscountRate = rate;
    o.CashierDctOne = maxOff;
    ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
  }
  // A bill of one line of 2 x 10.00 (item "6901234567892", minimum price 0), selected.
  model::SaleFlow& OneLine(float qty = 2, float price = 10) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    model::SaleFlow l;
    // FlowId and ItemNo are what a prepared change is matched by, together with the bill itself.
    l.FlowId = 1;
    l.ItemNo = "6901234567892";
    l.SaleQnty = qty;
    l.SalePrice = price;
    // Equal to SalePrice on purpose: a line below its original price would be refused as already
    // reduced.
    l.SourcePrice = price;
    l.SaleMoney = qty * price;
    l.SellWay = "A";
    l.AllowDiscount = "1";
    l.AllowChgPrice = "1";
    gvar::CurSaleData->SaleList = {l};
    gvar::CurSaleData->RowIndex = 0;
    return gvar::CurSaleData->SaleList[0];
  }
  // Alters the live line under the lock, so a row can break one rule on an otherwise acceptable
  // line.
  void Edit(const std::function<void(model::SaleFlow&)>& f) {
    std::lock_guard lock(gvar::BillLock);
    f(gvar::CurSaleData->SaleList[0]);
  }
  // Type 0 sends a unit price, type 1 the amount of the whole line.
  static SaveDetailReq Price(float p, int type = 0) {
    SaveDetailReq r;
    r.Price = p;
    r.PriceType = type;
    return r;
  }
  static SaveDetailReq Discount(float d) {
    SaveDetailReq r;
    r.Discount = d;
    return r;
  }
  // A copy taken at the time of the call; call it again after a change to see the new values.
  model::SaleFlow Line() { return Bill().SaleList.at(0); }
};

// Each row starts from a line that would pass and breaks one rule. The messages are compared in
// full because several refusals share the same code, 400.
TEST_F(LineChangeTest, PriceCheckRefusals) {
  struct Row {
    const char* name;
    Values system;
    std::function<void(model::SaleFlow&)> line;
    SaveDetailReq req;
    std::string msg;
  } rows[] = {
      {"gift line",
       {},
       [](auto& l) { l.SellWay = "C", l.SalePrice = 0; },
       Price(5),
       "商品[6901234567892]已赠送，不可以改价!"},
      {"coupon line",
       {},
       [](auto& l) { l.GiftType = "1"; },
       Price(5),
       "当前商品已使用领用券，不允许改价!"},
      {"already cheaper",
       {},
       [](auto& l) { l.SalePrice = 9; },
       Price(5),
       "商品[6901234567892]已优惠，不可以改价!"},
      {"fixed price",
       {},
       [](auto& l) { l.IsSaleprice = true; },
       Price(5),
       "商品[6901234567892]是定价商品，不允许改价"},
      {"no price change",
       {},
       [](auto& l) { l.AllowChgPrice = "0"; },
       Price(5),
       "商品[6901234567892]不能改价!"},
      {"no price change, promotion switch without a plan",
       {{"discount_by_cuxiao", "1"}},
       [](auto& l) { l.AllowChgPrice = "0"; },
       Price(5),
       "商品[6901234567892]不能改价!"},
      {"zero price",
       {},
       [](auto&) {},
       Price(0),
       "修改价格失败!\\r\\n后台[分店销售]->[销售设置]已经设置不允许销售售价为0的商品!"},
      {"negative price", {}, [](auto&) {}, Price(-1), "商品[6901234567892]价格不能为负数!"},
      {"above the original price",
       {{"low_sale_price", "1"}},
       [](auto&) {},
       Price(12),
       "商品[6901234567892]价格不能价格不能高于原售价10,请输入新的价格!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings({}, row.system);
    // A fresh line for each row, so one row's edit does not reach the next.
    OneLine();
    Edit(row.line);
    ResultData r = iSaveInputPrice->checkParams(row.req);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.msg);
    // A refusal must also leave no approval behind that a later Save could apply.
    EXPECT_FALSE(LineCheckPending());
  }
}

// The expected figures follow from 2 x 10.00. A price of 8 gives 16 and saves 4; 12 is capped at
// 10 and saves nothing; an amount of 15 means 7.50 each and saves 5; a price of 0 saves the full
// 20.
TEST_F(LineChangeTest, PriceAndAmountChanges) {
  struct Row {
    const char* name;
    Values system;
    SaveDetailReq req;
    float price, money, pref;
  } rows[] = {
      {"a unit price", {}, Price(8), 8, 16, 4},
      {"capped at the original price", {{"uprice_not_sourcepc", "1"}}, Price(12), 10, 20, 0},
      {"an amount becomes the unit price", {}, Price(15, 1), 7.5f, 15, 5},
      {"a zero price where allowed", {{"pos_prc_zero_sale", "1"}}, Price(0), 0, 0, 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings({}, row.system);
    OneLine();
    ResultData c = iSaveInputPrice->checkParams(row.req);
    ASSERT_EQ(c.Code, 200) << c.Msg;
    ResultData s = iSaveInputPrice->Save(row.req, Line());
    EXPECT_EQ(s.Code, 200) << s.Msg;
    auto l = Line();
    EXPECT_FLOAT_EQ(l.SalePrice, row.price);
    EXPECT_FLOAT_EQ(l.SaleMoney, row.money);
    EXPECT_FLOAT_EQ(l.PrefAmt, row.pref);
    EXPECT_EQ(l.SpecFlag, "pc");
    // The first Save used up the approval, so repeating the same request is refused.
    EXPECT_EQ(iSaveInputPrice->Save(row.req, Line()).Msg, "无效修改");
  }
}

// Amounts that do not divide evenly. 10 for 3 units is 3.3333 each, and 3 x 3.3333 is 9.9999, yet
// the line must stay at 10.00. The saving is measured against the original amount: 15 - 10 = 5,
// and for 0.456 x 25 = 11.40 it is 1.40.
TEST_F(LineChangeTest, ATypedLineAmountIsKeptAndTheBillsTotalIsTheirSum) {
  struct Row {
    float qty, price, amount, newPrice;
  } rows[] = {
      {3, 5, 10, 3.3333f}, {7, 5, 10, 1.4286f}, {6, 20, 100, 16.6667f}, {0.456f, 25, 10, 21.9298f}};
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    float id = 0;
    for (const Row& r : rows) {
      model::SaleFlow l;
      // The lines share one item number, so FlowId alone tells them apart when a change is
      // applied.
      l.FlowId = ++id;
      l.ItemNo = "6901234567892";
      l.SaleQnty = r.qty;
      l.SalePrice = l.SourcePrice = r.price;
      l.SaleMoney = r.qty * r.price;
      l.SellWay = "A";
      l.AllowChgPrice = "1";
      gvar::CurSaleData->SaleList.push_back(l);
    }
  }
  int64_t sum = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.qty);
    {
      std::lock_guard lock(gvar::BillLock);
      // Both the check and Save work on the selected line, so the selection has to move before
      // each pair.
      gvar::CurSaleData->RowIndex = static_cast<int>(i);
    }
    ResultData c = iSaveInputPrice->checkParams(Price(r.amount, 1));
    ASSERT_EQ(c.Code, 200) << c.Msg;
    ResultData s = iSaveInputPrice->Save(Price(r.amount, 1), Bill().SaleList.at(i));
    ASSERT_EQ(s.Code, 200) << s.Msg;
    const model::SaleFlow l = Bill().SaleList.at(i);
    EXPECT_FLOAT_EQ(l.SalePrice, r.newPrice);
    // Compared in cents, since the stored amounts are floats.
    EXPECT_EQ(gfunc::Cents(l.SaleMoney), gfunc::Cents(r.amount)) << "the typed amount";
    EXPECT_EQ(gfunc::Cents(l.PrefAmt),
              gfunc::Cents(static_cast<double>(r.qty) * r.price) - gfunc::Cents(r.amount))
        << "what price x quantity misses is saving";
    sum += gfunc::Cents(r.amount);
  }
  // 10 + 10 + 100 + 10 = 130.00. Totals built from price x quantity could drift from this.
  EXPECT_EQ(gfunc::Cents(Bill().TotalAmt), sum);
}

TEST_F(LineChangeTest, DiscountRangeAndChange) {
  struct Row {
    float d;
    int code;
  } rows[] = {{99, 200}, {99.5f, 400}, {0, 400}, {-5, 400}, {1, 200}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.d);
    // A new bill each time, so every value meets a line at its original price.
    OneLine();
    ResultData r = iSaveDiscount->checkParams(Discount(row.d));
    EXPECT_EQ(r.Code, row.code);
    if (row.code == 400) {
      EXPECT_EQ(r.Msg, "折扣值输入错误!值应在1-99之间!");
    }
  }
  OneLine();
  ASSERT_EQ(iSaveDiscount->checkParams(Discount(85)).Code, 200);
  ASSERT_EQ(iSaveDiscount->Save(Discount(85), Line()).Code, 200);
  auto l = Line();
  EXPECT_FLOAT_EQ(l.SalePrice, 8.5f);
  // Entered as 85 and stored as 0.85.
  EXPECT_FLOAT_EQ(l.Discount, 0.85f);
  EXPECT_FLOAT_EQ(l.SaleMoney, 17);
  EXPECT_FLOAT_EQ(l.PrefAmt, 3);
  EXPECT_EQ(l.SpecFlag, "pd");
  EXPECT_THAT(shared_->watched, ::testing::Contains("商品折扣"));
  // Once discounted the line is no longer at its original price.
  EXPECT_EQ(iSaveDiscount->checkParams(Discount(50)).Msg, "当前商品已是特价或已打过折!");
}

// The cashier may go down to 90% and the supervisor to 80%. An entry of 85 lies between them and
// succeeds only through the takeover; 95 needs nobody.
TEST_F(LineChangeTest, TheCashiersRateAndASupervisor) {
  Operator("1001", 0.9f, 0);
  Operator("2002", 0.8f, 0);
  shared_->supervisor = "2002";
  struct Row {
    const char* name;
    std::string answer;
    float d;
    int code;
    std::string msg;
  } rows[] = {
      {"the cashier keeps the discount", "No", 85, 400, "取消折扣!"},
      {"a supervisor with a lower rate", "Yes", 85, 200, ""},
      {"within the cashier's rate", "No", 95, 200, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OneLine();
    // Emptied so that LastBox shows a question from this row and not from an earlier one.
    pages_->boxes.clear();
    pages_->defaultBoxAnswer = row.answer;
    ResultData r = iSaveDiscount->checkParams(Discount(row.d));
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    // Only entries below the cashier's 90% raise the question.
    if (row.d < 90) {
      EXPECT_EQ(pages_->LastBox(), "收银员的折扣度不足,是否选择其他的收银员?");
    }
  }
  // A supervisor's rate does not lift the item's minimum price.
  ASSERT_TRUE(
      db::ItemDb()
          ->Exec("update t_bd_item_info set sale_min_price = 9 where item_no = '6901234567892'")
          .ok());
  OneLine();
  pages_->defaultBoxAnswer = "Yes";
  // 85% of 10 is 8.50, below the minimum of 9, so the entry that passed with the supervisor above
  // is now refused.
  EXPECT_EQ(iSaveDiscount->checkParams(Discount(85)).Msg,
            "商品[6901234567892]价格不能低于最低商品限价");
}

// Each row breaks the tie between approval and line in a different way: the selection, the item,
// the bill, a later refusal, or a newly opened dialog. In every case Save must refuse and all
// prices stay at 10.
TEST_F(LineChangeTest, APreparedChangeStaysWithItsLine) {
  struct Row {
    const char* name;
    std::function<void()> meanwhile;
  } rows[] = {
      {"another line selected",
       [] {
         std::lock_guard lock(gvar::BillLock);
         model::SaleFlow other = gvar::CurSaleData->SaleList[0];
         // The copy gets its own FlowId and item and becomes the selected line, while the approved
         // line stays on the bill.
         other.FlowId = 2;
         other.ItemNo = "6900000000001";
         gvar::CurSaleData->SaleList.push_back(other);
         gvar::CurSaleData->RowIndex = 1;
       }},
      {"the line deleted and another in its place",
       [] {
         std::lock_guard lock(gvar::BillLock);
         // FlowId stays 1, so only the comparison of item numbers catches this case.
         gvar::CurSaleData->SaleList[0].ItemNo = "6900000000001";
       }},
      {"a new bill", [this] { OneLine(); }},
      {"a later check refused", [] { (void)iSaveInputPrice->checkParams(Price(-1)); }},
      {"a new line dialog",
       [this] {
         // Cancelling is enough: the approvals are dropped when the dialog opens, not when it
         // confirms.
         pages_->Answer("prc", Json{{"dialog_result", "Cancel"}});
         (void)Key("prc");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OneLine();
    ASSERT_EQ(iSaveInputPrice->checkParams(Price(8)).Code, 200);
    row.meanwhile();
    ResultData r = iSaveInputPrice->Save(Price(8), Line());
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "无效修改");
    // Covers every line, since the first row leaves two on the bill.
    for (const auto& l : Bill().SaleList) EXPECT_FLOAT_EQ(l.SalePrice, 10);
  }
}

// Follows the whole path: opening the dialog empties the slots, the script checks a price as the
// page would, and the confirmation applies that approval.
TEST_F(LineChangeTest, TheLineDialogAppliesItsCheckedPrice) {
  OneLine();
  pages_->scripts["prc"] = [](const Json&) {
    // The page checks the field before it confirms.
    SaveDetailReq field;
    field.Price = 9;
    // Has to run inside the script. An approval made before Key would be dropped as the dialog
    // opens.
    EXPECT_EQ(iSaveInputPrice->checkParams(field).Code, 200);
    return PageAnswer{200, "",
                      Json{{"number", 2},
                           {"price", 9},
                           {"discount", 0},
                           {"sale_man", ""},
                           {"dialog_result", "OK"}}};
  };
  // Quantity, discount and salesperson come back unchanged, so the price is the single change and
  // goes to its Save.
  ResultData r = Key("prc");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_FLOAT_EQ(Line().SalePrice, 9);
  // A dialog the bridge reports as failed applies nothing, whatever it carries.
  pages_->scripts["prc"] = [](const Json&) {
    // The price is approved and the record says OK, so only the failed code of 500 keeps 7 off the
    // line.
    EXPECT_EQ(iSaveInputPrice->checkParams(Price(7)).Code, 200);
    return PageAnswer{500, "页面出错", Json{{"number", 2}, {"price", 7}, {"dialog_result", "OK"}}};
  };
  // The line is already at 9 instead of 10; without this switch the check of 7 inside the script
  // would be refused.
  Settings({}, {{"pos_speprice_single", "1"}});
  EXPECT_EQ(Key("prc").Code, 400);
  EXPECT_FLOAT_EQ(Line().SalePrice, 9);
}

}  // namespace
}  // namespace zavropos::sale::testing
