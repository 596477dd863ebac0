// The sale core with the promotion engine bound: a scanned item takes its plan through the key
// dispatcher, and a bill in payment with a member is priced for that member while the sale
// screen's bill, without one, is left alone.
#include <gmock/gmock.h>

#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

class SalePricingTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    promote::ResetEngine();
    auto item = db::ItemDb();
    ASSERT_TRUE(dataexchange::CreateItemDb(item.get()).ok());
    dataexchange::InsertPlanRule(item.get());
    // Members buy the water at 2.00 (it sells at 2.50); everybody buys the bread at 6.00.
    for (const auto& [no, itemNo, price, cardLimit] :
         std::vector<std::array<std::string, 4>>{{"PSVIP", "6901234567892", "2", "1"},
                                                 {"PSALL", "6900000000001", "6", ""}}) {
      ASSERT_TRUE(item->Exec("insert into t_pub_plan_master (plan_no, rule_no, range_flag,"
                             " approve_flag, week, begin_date, end_date, vip_type, card_limit)"
                             " values (?, 'PS', 'I', '1', '1111111', '2020-01-01', '2099-12-31',"
                             " 'ALL', ?)",
                             {no, cardLimit})
                      .ok());
      ASSERT_TRUE(item->Exec("insert into t_pub_plan_detail (plan_no, row_id, rule_para, rule_val)"
                             " values (?, 1, 'ITEM1', ?), (?, 1, 'R1', ?)",
                             {no, itemNo, no, price})
                      .ok());
    }
    Promotions.Set(promote::NewPromotions());
  }
  void TearDown() override {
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
  EXPECT_FLOAT_EQ(bill.TotalAmt, 8.5f);
}

TEST_F(SalePricingTest, TheBillInPaymentIsPricedForItsMemberAndTheScreensBillIsLeftAlone) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  model::SaleData screen = Bill();
  auto inPayment = std::make_shared<model::SaleData>(screen);
  inPayment->VipSaleState = true;
  inPayment->CurVipData.CardId = "C001";
  inPayment->CurVipData.CardType = "V1";
  inPayment->CurVipData.SaleWay = "1";
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = inPayment;
  }
  auto priced = iSaleGood->execPromotion(inPayment->SaleList[0], inPayment);
  std::lock_guard lock(gvar::BillLock);
  EXPECT_FLOAT_EQ(priced->SaleList[0].SalePrice, 2);
  EXPECT_EQ(priced->SaleList[0].PlanNo, "PSVIP");
  EXPECT_FLOAT_EQ(gvar::CurSaleData->SaleList[0].SalePrice, 2.5f);
  EXPECT_EQ(gvar::CurSaleData->SaleList[0].PlanNo, "");
  gvar::PaySaleData.reset();
}

}  // namespace
}  // namespace zavropos::sale::testing
