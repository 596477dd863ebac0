// The records of the calls into the pages: every JSON key as the pages expect it, in order, and
// the few value forms that matter (shortest floats, times as RFC 3339, masked passwords).
#include "zavropos/app/common/model/ui_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavropos::model {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

template <class T>
std::vector<std::string> keys() {
  std::vector<std::string> out;
  Json j = ToJson(T{});
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

using Keys = std::vector<std::string>;
#define EXPECT_KEYS(T, ...) EXPECT_EQ(keys<T>(), (Keys{__VA_ARGS__})) << #T

TEST(UiRecords, DialogAndProgressKeys) {
  EXPECT_KEYS(MsgBoxParam, "Msg", "Buttons", "Default");
  EXPECT_KEYS(UpdateCallBackParam, "FuncCode", "CallerId", "ExecCode", "Msg", "ExecStatus", "Id",
              "Name", "Total", "Current", "Unit", "LockNo", "CurrVersion");
  EXPECT_KEYS(GrantParam, "Grant", "grantName");
  EXPECT_KEYS(GrantResult, "DialogResult", "OperId");
  EXPECT_KEYS(TransParam, "TransType", "ExecCode", "Count", "Current", "ItemCode", "ItemCount",
              "ItemCurrent", "MsgType", "Msg", "TransResult", "CanClose");
  EXPECT_KEYS(CallUIMessage<std::string>, "FuncId", "CallBackName", "Data");
  EXPECT_KEYS(EventResult<std::string>, "Code", "Msg", "Data");
  EXPECT_TRUE(ToJson(EventParam<std::string>{"a", "b", "c", true}).empty());  // never encoded
}

TEST(UiRecords, SaleScreenKeys) {
  EXPECT_KEYS(ItemBtn, "ItemNo", "ItemName", "UnitNo", "SalePrice", "ItemClsno");
  EXPECT_KEYS(PluKeyBtn, "ItemNo", "ItemName", "ItemType", "ItemSort", "PluKey", "Memo", "UnitNo",
              "SalePrice");
  EXPECT_KEYS(QueryInputSalerRet, "saleMan", "saleName", "saleStatus");
  EXPECT_KEYS(SaleUIData, "SaleList", "RowIndex", "TotalAmt", "TotalQty", "CurSaleWay");
  EXPECT_KEYS(SaleRow, "flowId", "itemNo", "itemName", "saleQnty", "sourcePrice", "salePrice",
              "saleMoney", "prefAmt", "discount", "sellWay", "posSaleNumPoint", "posSaleAmtPoint");
  EXPECT_KEYS(BalanceInfo, "balanceWd", "balanceWeight", "salePrice", "saleMoney", "balanceTare");
  EXPECT_KEYS(OrderNumbers, "BillNum", "WxOrderNum", "WmOrderNum");
  EXPECT_KEYS(QueryPeriodRet, "dtFrom", "dtTo", "hasData", "PosType");
  EXPECT_KEYS(GoodsDetailResp, "item_no", "item_name", "measure_type", "number", "price",
              "discount", "amount", "sale_man", "unit_no", "sale_man_list", "number_key",
              "price_key", "discount_key", "amount_key", "sale_man_key", "can_key", "give_key",
              "source", "posSaleNumPoint", "posSaleAmtPoint");
  EXPECT_KEYS(SaleInfo, "sale_man", "sale_name");
  EXPECT_KEYS(SaveDetailReq, "number", "price", "discount", "sale_man", "number_type", "price_type",
              "dialog_result");
  EXPECT_KEYS(HungInfoRet, "hungInfoList", "billNum");
  EXPECT_KEYS(GetHungBillRet, "master", "detailList");
  EXPECT_KEYS(HungBillMaster, "flowNo", "saleMan", "saleName", "operId", "operName", "operDate",
              "saleMoney", "prefAmt");
  EXPECT_KEYS(HungBillDetail, "flowNo", "itemNo", "itemName", "saleQnty", "sourcePrice",
              "salePrice", "saleMoney", "discount", "prefAmt", "posSaleNumPoint");
  EXPECT_KEYS(SelectHungBillReq, "dialogResult", "hungInfoFlow");
  EXPECT_KEYS(InputSalerResult, "DialogResult", "SaleMan", "SaleName");
  EXPECT_KEYS(AddGoodsResp, "ItemNo", "ItemName", "ItemClsNo", "SalePrice", "Price", "ItemCls");
  EXPECT_KEYS(SelectItemParam, "Items");
  EXPECT_KEYS(SelectItemResult, "ItemNo", "DialogResult");
  EXPECT_KEYS(SetItemSnParam, "ItemNo", "ItemName");
  EXPECT_KEYS(SetItemSnResult, "ItemSn", "DialogResult");
  EXPECT_KEYS(SaveDepositReq, "inputValue", "DialogResult");
  EXPECT_KEYS(ItemBarCodeModResult, "DialogResult", "item_barcode", "produce_date", "valid_date");
  EXPECT_KEYS(FoodSaleResult, "DialogResult", "FoodCardNo", "FoodStyle", "FoodMark");
}

TEST(UiRecords, PaymentAndMemberKeys) {
  const Keys amounts = {"TotalRemainAmt", "RemainAmt", "DctAmt",    "PaedAmt", "ChgAmt", "Qty",
                        "Status",         "OtherScan", "trmvipInfo"};
  EXPECT_EQ(keys<RefreshAmtParam>(), amounts);
  EXPECT_EQ(keys<ShowPayUIParam>(), amounts);  // the figures at the top level
  Keys closing = amounts;
  closing.push_back("PayFinished");
  EXPECT_EQ(keys<ClosePayUIParam>(), closing);
  EXPECT_KEYS(PrcOrDctResp, "goods_list", "total_amt", "total_num", "total_discount");
  EXPECT_KEYS(PrcOrDctGoodsItem, "item_name", "sale_money", "sale_qnty", "pref_amt");
  EXPECT_KEYS(SavePrcOrDctReq, "func_id", "value", "dialog_result");
  EXPECT_KEYS(MobilePayParam, "PayWay", "PayStatus", "PayUIStatus", "CancelTime", "CanChangeUI",
              "ErrMsg");
  EXPECT_KEYS(MobilePayHXParam, "PayWay", "Orders");
  EXPECT_KEYS(PayHistoryOrder, "out_trade_no", "trade_no", "flow_no", "total_amount", "order_time",
              "pay_way");
  EXPECT_KEYS(OtherPayResp, "payment_info_no_list", "func_id", "amount");
  EXPECT_KEYS(OtherPayReq, "pay_way", "amount", "dialog_result");
  EXPECT_KEYS(CouponPayResp, "dialogResult", "dvrList");
  EXPECT_KEYS(SelectVipInfoReq, "dialogResult", "trmvipInfo", "viptype", "orderMaxAmt", "msg",
              "ispay", "refreshAmtParam");
  EXPECT_KEYS(SelectSAVReq, "dialogResult", "savTempDTO", "dvrList");
  EXPECT_KEYS(SavTempDTO, "branchNo", "isManageByArea", "cardId", "cardNo", "password", "card_type",
              "payAmt", "bPayNeedPass", "flowNO", "cashierNo", "bIsStudy", "ds", "PayCardNum",
              "saleId", "memo", "operOrderNo", "isOffline", "remainAmt", "balance", "surplusScore");
}

TEST(UiRecords, ValueForms) {
  SaleRow row;
  row.SalePrice = 0.1f;
  row.SaleQnty = 12.37f;
  Json j = ToJson(row);
  EXPECT_EQ(j["salePrice"].dump(), "0.1");
  EXPECT_EQ(j["saleQnty"].dump(), "12.37");
  EXPECT_EQ(j["flowId"].dump(), "0");

  QueryPeriodRet period;
  ASSERT_TRUE(
      FromJson(Json{{"dtFrom", "2024-03-18T08:00:00+08:00"}, {"hasData", true}}, period).ok());
  using namespace std::chrono;
  EXPECT_EQ(period.DtFrom, sys_days(2024y / 3 / 18));  // 08:00 at +08:00
  EXPECT_TRUE(period.HasData);
  QueryPeriodRet back;
  ASSERT_TRUE(FromJson(ToJson(period), back).ok());  // written as RFC 3339 text
  EXPECT_TRUE(ToJson(period)["dtFrom"].is_string());
  EXPECT_EQ(back.DtFrom, period.DtFrom);

  // Coupons pass through as the pages sent them, every carried key included.
  Json coupon = {{"coupon_code", "C1"}, {"douyin", {{"time_card", {{"times_count", 2}}}}}};
  CouponPayResp coupons;
  ASSERT_TRUE(
      FromJson(Json{{"dialogResult", "OK"}, {"dvrList", Json::array({coupon})}}, coupons).ok());
  ASSERT_EQ(coupons.DvrList.size(), 1u);
  EXPECT_EQ(coupons.DvrList[0], coupon);

  SelectSAVReq sav;
  sav.SavTempDTO.CardNo = "8001";
  sav.SavTempDTO.Password = "135790";
  std::string printed = logger::Format("%+v", sav);
  EXPECT_THAT(printed, HasSubstr("CardNo:8001"));
  EXPECT_THAT(printed, Not(HasSubstr("135790")));
}

}  // namespace
}  // namespace zavropos::model
