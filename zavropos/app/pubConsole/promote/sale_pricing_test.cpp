// The sale core with the promotion engine bound: a scanned item takes its plan through the key
// dispatcher, and a bill in payment with a member is priced for that member while the sale
// screen's bill, without one, is left alone.
#include <gmock/gmock.h>

#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/member_price.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

// Checks bill prices, promotion marks and plan numbers against a small catalogue with two
// special-price plans. The fixture resets the promotion engine, fills the item database and then
// binds a new set of promotions, so the plans are in place before the first scan. Three tests work
// through scans and the shared bills in gvar, which they touch under BillLock. The last two call
// SetVipPricePlu and GetClsDiscount directly and scan nothing.
class SalePricingTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    promote::ResetEngine();
    Catalogue({{"6901234567892", "矿泉水", 2.5f},
               {"6900000000001", "面包", 8.03f},
               {"6907777777777", "牙刷", 10}});
    auto item = db::ItemDb();
    ASSERT_TRUE(dataexchange::CreateItemDb(item.get()).ok());
    dataexchange::InsertPlanRule(item.get());
    // Members buy the water at 2.00 (it sells at 2.50); everybody buys the bread at 6.00.
    for (const auto& [no, itemNo, price, cardLimit] : std::vector<std::array<std::string, 4>>{
             {"PSVIP", "6901234567892", "2", "1"}, {"PSALL", "6900000000001", "6", ""}}) {
      ASSERT_TRUE(item->Exec("insert into t_pub_plan_master (plan_no, rule_no, range_flag,"
                             " approve_flag, week, begin_date, end_date, vip_type, card_limit)"
                             " values (?, 'PS', 'I', '1', '1111111', '2020-01-01', '2099-12-31',"
                             " 'ALL', ?)",
                             {no, cardLimit})
                      .ok());
      // Both rows carry row_id 1: ITEM1 names the item and R1 holds its price, which is why the
      // plan number is bound twice.
      ASSERT_TRUE(item->Exec("insert into t_pub_plan_detail (plan_no, row_id, rule_para, rule_val)"
                             " values (?, 1, 'ITEM1', ?), (?, 1, 'R1', ?)",
                             {no, itemNo, no, price})
                      .ok());
    }
    Promotions.Set(promote::NewPromotions());
  }
  void TearDown() override {
    // Runs in the reverse order of SetUp: the engine is reset before the base fixture is taken
    // down.
    promote::ResetEngine();
    SaleTest::TearDown();
  }
};

TEST_F(SalePricingTest, AScannedItemTakesItsPlan) {
  ASSERT_EQ(Scan("6900000000001").Code, 200);
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 2u);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SalePrice, 6);
  EXPECT_EQ(bill.SaleList[0].SpecFlag, "^ps");
  EXPECT_EQ(bill.SaleList[0].PlanNo, "PSALL");
  EXPECT_FLOAT_EQ(bill.SaleList[1].SalePrice, 2.5f) << "the members' plan needs a member";
  // 6.00 for the bread on its plan plus 2.50 for the water at its catalogue price.
  EXPECT_FLOAT_EQ(bill.TotalAmt, 8.5f);
}

TEST_F(SalePricingTest, TheBillInPaymentIsPricedForItsMemberAndTheScreensBillIsLeftAlone) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  model::SaleData screen = Bill();
  // A separate copy, so that setting the member here leaves the bill in gvar::CurSaleData without
  // one; the last expectations depend on that.
  auto inPayment = std::make_shared<model::SaleData>(screen);
  inPayment->VipSaleState = true;
  inPayment->CurVipData.CardId = "C001";
  inPayment->CurVipData.CardType = "V1";
  inPayment->CurVipData.SaleWay = "1";
  {
    // Covers just the handing over of the bill; the lock is released before execPromotion is
    // called.
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = inPayment;
  }
  auto priced = iSaleGood->execPromotion(inPayment->SaleList[0], inPayment);
  // Held until the test ends, so it covers the reads of the screen's bill and the clearing of the
  // bill in payment.
  std::lock_guard lock(gvar::BillLock);
  EXPECT_FLOAT_EQ(priced->SaleList[0].SalePrice, 2);
  EXPECT_EQ(priced->SaleList[0].PlanNo, "PSVIP");
  EXPECT_FLOAT_EQ(gvar::CurSaleData->SaleList[0].SalePrice, 2.5f);
  EXPECT_EQ(gvar::CurSaleData->SaleList[0].PlanNo, "");
  gvar::PaySaleData.reset();
}

TEST_F(SalePricingTest, ReadingAMemberPricesTheLinesForItAndRemovingItTakesThemBack) {
  Settings({{"pos_discern_vip", "1"}, {"pos_vip_dct_item", "1"}});
  gvar::IsOnline = true;
  model::TRmVipInfo member;
  member.CardId = "V001";
  member.CardNo = "13800138000";
  member.CardType = "V1";
  member.SaleWay = "0";  // the source price times the class discount, here the member's own
  member.Discount = 0.9f;
  members_->members["13800138000"] = member;
  for (const char* code : {"6901234567892", "6900000000001", "6907777777777"})
    ASSERT_EQ(Scan(code).Code, 200);
  ASSERT_EQ(Scan("13800138000").Code, 200);
  auto bill = Bill();
  ASSERT_TRUE(bill.VipSaleState);
  ASSERT_EQ(bill.SaleList.size(), 3u);
  // The lower of plan price and member discount is expected. The water at 2.50 x 0.9 = 2.25 stays
  // above its plan's 2, the bread at 8.03 x 0.9 = 7.23 stays above 6, and the toothbrush has no
  // plan, so it sells at 10 x 0.9 = 9 with the member mark.
  struct Want {
    float price;
    std::string mark, plan;
  } read[] = {{2, "^ps", "PSVIP"}, {6, "^ps", "PSALL"}, {9, "^pv", ""}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(bill.SaleList[i].ItemName);
    EXPECT_FLOAT_EQ(bill.SaleList[i].SalePrice, read[i].price);
    EXPECT_EQ(bill.SaleList[i].SpecFlag, read[i].mark);
    EXPECT_EQ(bill.SaleList[i].PlanNo, read[i].plan);
    EXPECT_EQ(bill.SaleList[i].CardId, "V001");
  }
  {
    std::lock_guard lock(gvar::BillLock);
    // Takes the member off the bill directly; the lines keep their member prices until
    // VipPriceShow works them out again.
    gvar::CurSaleData->VipSaleState = false;
    gvar::CurSaleData->CurVipData = {};
  }
  iSaleCommon->VipPriceShow(SaleFlow{}, false);
  bill = Bill();
  // The water loses the members' plan and the toothbrush its discount, while the bread keeps a
  // plan that needs no card: 2.50 + 6 + 10 = 18.50.
  Want removed[] = {{2.5f, "", ""}, {6, "^ps", "PSALL"}, {10, "", ""}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(bill.SaleList[i].ItemName);
    EXPECT_FLOAT_EQ(bill.SaleList[i].SalePrice, removed[i].price);
    EXPECT_EQ(bill.SaleList[i].SpecFlag, removed[i].mark);
    EXPECT_EQ(bill.SaleList[i].CardId, "");
  }
  EXPECT_FLOAT_EQ(bill.TotalAmt, 18.5f);
}

TEST_F(SalePricingTest, TheMemberPriceOfOneLine) {
  MemberPriceRules rules;
  // A fixed day in March, so the birthday 1990-03-02 falls in the current month whenever the test
  // runs.
  rules.Today = os::FromLocal(2026, 3, 18, 10);
  // Source price 10 and quantity 1 are the same for all cases, so the line's money equals its
  // price and the saving is 10 minus that price.
  auto line = [](float sale, float vip, float vip3, std::string allow = "1") {
    SaleFlow l;
    l.ItemNo = "X";
    l.SourcePrice = 10;
    l.SalePrice = sale;
    l.SaleQnty = 1;
    l.VipPrice = vip;
    l.VipPrice3 = vip3;
    l.AllowVipDiscount = allow;
    return l;
  };
  auto member = [](std::string way, std::string type, std::string birthday = "") {
    model::TRmVipInfo m;
    m.CardId = "V1";
    m.CardType = "T1";
    m.SaleWay = way;
    m.PriceType = type;
    m.Discount = 0.9f;
    m.Birthday = birthday;
    return m;
  };
  // A member price is expected to replace the sale price when it is lower. In the third case 10 x
  // 0.9 = 9 does not beat a sale price of 9, so the line stays unmarked; in the fourth, 80 % of 10
  // gives 8, which beats the member price of 9.5.
  struct Case {
    const char* name;
    SaleFlow line;
    model::TRmVipInfo member;
    std::string birthdayRule;
    float price;
    std::string mark;
  } cases[] = {
      {"price type 2 without its price: the member price", line(10, 8, 0), member("1", "2"), "", 8,
       "pv"},
      {"no member prices: unchanged", line(10, 0, 0), member("1", "2"), "", 10, ""},
      {"source times the class discount above a promotion price", line(9, 0, 0), member("0", ""),
       "", 9, ""},
      {"a birthday this month at 80 % of the source price", line(10, 9.5f, 0),
       member("1", "", "1990-03-02"), "2/6/80", 8, "pv"},
      {"a birthday rule without price index", line(10, 9.5f, 0), member("1", "", "1990-03-02"),
       "1/0/90", 9.5f, "pv"},
      {"a birthday rule without '/'", line(10, 9.5f, 0), member("1", "", "1990-03-02"), "80", 9.5f,
       "pv"},
      {"no member prices on the item: no birthday price either", line(10, 9.5f, 0, "0"),
       member("1", "", "1990-03-02"), "2/6/80", 10, ""},
      {"another sale way: the birthday price alone", line(10, 9.5f, 0, "0"),
       member("9", "", "1990-03-02"), "2/6/80", 8, "pv"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One rules object serves all cases, so the birthday rule has to be set anew in each round,
    // the empty one included.
    rules.vip_birthday_price = c.birthdayRule;
    SaleFlow l = c.line;
    SetVipPricePlu(l, c.member, rules);
    EXPECT_FLOAT_EQ(l.SalePrice, c.price);
    EXPECT_EQ(l.SpecFlag, c.mark);
    EXPECT_FLOAT_EQ(l.SaleMoney, c.price);
    if (c.mark == "pv") {
      EXPECT_TRUE(l.IsVipSale);
      EXPECT_FLOAT_EQ(l.PrefAmt, 10 - c.price);
    }
  }
}

TEST_F(SalePricingTest, AnEmptyClassDiscountIsNoDiscountOfTheClass) {
  auto item = db::ItemDb();
  ASSERT_TRUE(
      item->Exec("insert into t_rm_vip_cls_discount (vip_type, cls_no, discount) values"
                 " ('V1', '01', NULL), ('V1', '02', ''), ('V1', '03', 0.5), ('V1', '04', -1)")
          .ok());
  // Class 03 has a usable rate and gets 0.5. NULL, an empty text, a negative rate and class 05,
  // which has no row, all fall back to the 0.9 passed in.
  struct Case {
    const char* cls;
    float discount;
  } cases[] = {{"01", 0.9f}, {"02", 0.9f}, {"03", 0.5f}, {"04", 0.9f}, {"05", 0.9f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    // The blanks around the card type are deliberate input: the row stored under 'V1' must still
    // be found.
    EXPECT_FLOAT_EQ(GetClsDiscount(0.9f, c.cls, " V1 "), c.discount);
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
