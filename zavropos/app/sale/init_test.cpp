// InitSale: the answer's data, the new bill, the callbacks handed to the payment core (and the
// payment core coming back through them), the loops started whatever happened, and the guides.
#include <gmock/gmock.h>

#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

// Runs InitSale against the fixture's fakes and then checks what they recorded as well as the
// returned data. The tests cover a fresh start, a reload over a bill that already has lines and a
// member, a failing pay-key list, and the guide step called directly. Background work must be
// waited for before the fakes are read, and the bill is shared state guarded by BillLock.
class InitTest : public SaleTest {};

TEST_F(InitTest, PreparesTheScreenAndHandsOverTheCallbacks) {
  model::TRmFunction num;
  num.FuncId = "num";
  num.HotKey = "F5";
  config_->saleKeys = {num};
  // The non-numeric theme mode "x" must come out as 0 rather than fail the call, while touchmode
  // "1" arrives as the number 1.
  Settings({{"touchmode", "1"}, {"pos_theme_mode", "x"}});
  // Taken before the call, because opening the new bill advances the number by one.
  const int flow = shared_->flowNo;
  ResultData r = sale_->InitSale(InitSaleParam{20});
  // The loops and the guide run on tasks of their own, so the counts below are only settled after
  // this wait.
  WaitBackgroundForTest();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Data["SaleUIModel"], 1);
  EXPECT_EQ(r.Data["PosThemeMode"], 0);
  EXPECT_EQ(r.Data["SaleFuncList"][0]["FuncId"], "num");
  for (const char* key :
       {"PayFuncList", "ClsList", "ItemList", "ItemCount", "TouchModelCol", "TouchPictureMode",
        "SaleUIFontSize", "PosItemShowPicture", "BottomLagerItem", "user_name", "PLUKeyList"}) {
    EXPECT_TRUE(r.Data.contains(key)) << key;
  }
  EXPECT_EQ(shared_->flowNo, flow + 1);
  EXPECT_EQ(HotKeyOf("num"), "F5");
  EXPECT_EQ(exchange_->exchanges, 1);
  EXPECT_EQ(exchange_->upgrades, 1);
  EXPECT_EQ(pages_->CallsOf("GuideSale").size(), 1u);
  // With nothing stored before, the operator's id is appended behind a "|" separator.
  EXPECT_EQ(config_->written["pos.guide_sale"], "|1001");

  // The payment core comes back through the callbacks it was given.
  ASSERT_TRUE(payment_->callbacks.EXitPay && payment_->callbacks.PayFinished);
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  ASSERT_EQ(Key("tot").Code, 200);
  EXPECT_EQ(Bill().PosState, "PAY");
  ASSERT_TRUE(payment_->callbacks.EXitPay("1").ok);
  EXPECT_EQ(Bill().PosState, "PLU");
  EXPECT_EQ(Bill().SaleList.size(), 1u);
  // EXitPay put the bill back to PLU with its line kept, so payment has to be entered again before
  // it can finish.
  ASSERT_EQ(Key("tot").Code, 200);
  ASSERT_TRUE(payment_->callbacks.PayFinished(0).ok);
  EXPECT_TRUE(Bill().SaleList.empty());
  // One step came from InitSale and one from the finished payment, which opens the next bill.
  EXPECT_EQ(shared_->flowNo, flow + 2);
  ASSERT_TRUE(payment_->callbacks.RefreshSaleAmt().ok);
}

TEST_F(InitTest, AReloadOfThePagesShowsTheKeptBillsMemberAgain) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  {
    // The inner scope releases BillLock before InitSale runs.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->VipSaleState = true;
    gvar::CurSaleData->CurVipData.CardId = "V1";
    gvar::CurSaleData->CurVipData.CardNo = "M1";
  }
  ASSERT_EQ(sale_->InitSale(InitSaleParam{20}).Code, 200);
  WaitBackgroundForTest();
  EXPECT_EQ(Bill().SaleList.size(), 1u) << "the bill is kept";
  std::lock_guard lock(members_->mu);
  // The member is looked up by CardNo "M1", not by CardId "V1", and shown exactly once.
  EXPECT_EQ(members_->shown, std::vector<std::string>{"M1"});
}

TEST_F(InitTest, AFailingListStillStartsTheLoops) {
  config_->payListFails = true;
  ResultData r = sale_->InitSale(InitSaleParam{20});
  WaitBackgroundForTest();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "读取支付功能键出错");
  EXPECT_TRUE(r.Data.is_null());
  EXPECT_EQ(exchange_->exchanges, 1);
  EXPECT_EQ(exchange_->upgrades, 1);
  // The failure comes before the hand-over, so the payment core holds no callback.
  EXPECT_FALSE(payment_->callbacks.EXitPay);
}

TEST_F(InitTest, AGuideIsShownOncePerOperatorFoundBySubstring) {
  Settings({{"guide_sale", "|10"}});
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1";
  gvar::CurOperator.Set(oper);
  GuideStep("GuideSale", "guide_sale");  // "1" occurs in "|10"
  EXPECT_TRUE(pages_->CallsOf("GuideSale").empty());
  // A new object is published instead of changing the one already handed to CurOperator.
  oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1001";
  gvar::CurOperator.Set(oper);
  GuideStep("GuideSale", "guide_sale");
  GuideStep("GuideSale", "guide_sale");
  // "1001" does not occur in "|10", so the first call shows the guide; the second finds it in
  // "|10|1001" and shows nothing.
  EXPECT_EQ(pages_->CallsOf("GuideSale").size(), 1u);
  EXPECT_EQ(config_->written["pos.guide_sale"], "|10|1001");
  EXPECT_EQ(gfunc::FindPosParam("guide_sale").value_or(""), "|10|1001");
}

}  // namespace
}  // namespace zavropos::sale::testing
