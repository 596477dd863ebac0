// Records of the calls into the payment screen and the member dialogs (events "CallPayFunc",
// "CallFunc", "CallCommonFunc"): the payment figures, the screen's opening and closing, the
// whole-bill price and discount dialog, the online-payment popup and write-off, the other pay
// ways, coupons, the member dialog and the stored-value dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/member_tables.h"

namespace zavropos::model {

// A coupon as the pages hand it back in the coupon and stored-value answers: kept as the pages
// sent it, so every carried field passes on unchanged; membership reads it into its coupon record.
using CouponJson = Json;

// The payment screen's figures ("RefreshAmt"); keys equal the field names.
struct RefreshAmtParam {
  double TotalRemainAmt = 0;
  double RemainAmt = 0;
  double DctAmt = 0;
  double PaedAmt = 0;
  double ChgAmt = 0;
  int32_t Qty = 0;  // pieces
  int32_t Status = 0;
  bool OtherScan = false;
  model::TRmVipInfo Trmvipinfo;  // the bill's member, or an empty record
};

template <>
struct Describe<RefreshAmtParam> {
  using T = RefreshAmtParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"TotalRemainAmt", &T::TotalRemainAmt, "", "", "TotalRemainAmt"},
             Field{"RemainAmt", &T::RemainAmt, "", "", "RemainAmt"},
             Field{"DctAmt", &T::DctAmt, "", "", "DctAmt"},
             Field{"PaedAmt", &T::PaedAmt, "", "", "PaedAmt"},
             Field{"ChgAmt", &T::ChgAmt, "", "", "ChgAmt"}, Field{"Qty", &T::Qty, "", "", "Qty"},
             Field{"Status", &T::Status, "", "", "Status"},
             Field{"OtherScan", &T::OtherScan, "", "", "OtherScan"},
             Field{"Trmvipinfo", &T::Trmvipinfo, "", "", "trmvipInfo"});
};

// The payload of "ShowPayUI": the figures of RefreshAmtParam at the top level.
struct ShowPayUIParam {
  model::RefreshAmtParam RefreshAmtParam;
};

template <>
struct Describe<ShowPayUIParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"RefreshAmtParam", &ShowPayUIParam::RefreshAmtParam, "", "", "RefreshAmtParam", Embed});
};

// The payload of "ClosePayUI", "Recharge" and "WRDSheet": the figures at the top level and
// whether the payment finished.
struct ClosePayUIParam {
  model::RefreshAmtParam RefreshAmtParam;
  bool PayFinished = false;
};

template <>
struct Describe<ClosePayUIParam> {
  using T = ClosePayUIParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"RefreshAmtParam", &T::RefreshAmtParam, "", "", "RefreshAmtParam", Embed},
             Field{"PayFinished", &T::PayFinished, "", "", "PayFinished"});
};

// A discounted line listed by the whole-bill price and discount dialog.
struct PrcOrDctGoodsItem {
  std::string ItemName;
  double SaleMoney = 0;
  double SaleQnty = 0;
  double PrefAmt = 0;
};

template <>
struct Describe<PrcOrDctGoodsItem> {
  using T = PrcOrDctGoodsItem;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemName", &T::ItemName, "", "", "item_name"},
                                        Field{"SaleMoney", &T::SaleMoney, "", "", "sale_money"},
                                        Field{"SaleQnty", &T::SaleQnty, "", "", "sale_qnty"},
                                        Field{"PrefAmt", &T::PrefAmt, "", "", "pref_amt"});
};

// The payload of the whole-bill price and discount dialog ("prc_pay", "dct_pay").
struct PrcOrDctResp {
  std::vector<PrcOrDctGoodsItem> GoodsList;
  double TotalAmt = 0;  // whole cents
  double TotalNum = 0;
  double TotalDiscount = 0;  // whole cents
};

template <>
struct Describe<PrcOrDctResp> {
  using T = PrcOrDctResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"GoodsList", &T::GoodsList, "", "", "goods_list"},
             Field{"TotalAmt", &T::TotalAmt, "", "", "total_amt"},
             Field{"TotalNum", &T::TotalNum, "", "", "total_num"},
             Field{"TotalDiscount", &T::TotalDiscount, "", "", "total_discount"});
};

// The answer of the whole-bill price and discount dialog (and its validation request).
struct SavePrcOrDctReq {
  std::string FuncId;
  double Value = 0;  // the new amount or the discount percentage
  std::string DialogResult;
};

template <>
struct Describe<SavePrcOrDctReq> {
  using T = SavePrcOrDctReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FuncId", &T::FuncId, "", "", "func_id"}, Field{"Value", &T::Value, "", "", "value"},
      Field{"DialogResult", &T::DialogResult, "", "", "dialog_result"});
};

// The state of the online-payment popup ("MobilePay").
struct MobilePayParam {
  std::string PayWay;
  int32_t PayStatus = 0;  // 3 paid, 0 failed, 1 paying, 2 waiting for the payer's password
  int32_t PayUIStatus = 0;
  int32_t CancelTime = 0;  // seconds before the cancel button appears
  bool CanChangeUI = false;
  std::string ErrMsg;
};

template <>
struct Describe<MobilePayParam> {
  using T = MobilePayParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"PayWay", &T::PayWay, "", "", "PayWay"},
             Field{"PayStatus", &T::PayStatus, "", "", "PayStatus"},
             Field{"PayUIStatus", &T::PayUIStatus, "", "", "PayUIStatus"},
             Field{"CancelTime", &T::CancelTime, "", "", "CancelTime"},
             Field{"CanChangeUI", &T::CanChangeUI, "", "", "CanChangeUI"},
             Field{"ErrMsg", &T::ErrMsg, "", "", "ErrMsg"});
};

// One pending online-payment order; all texts (the amount kept encrypted).
struct PayHistoryOrder {
  std::string OutTradeNo;
  std::string TradeNo;
  std::string FlowNo;
  std::string TotalAmount;
  std::string OrderTime;
  std::string PayWay;
};

template <>
struct Describe<PayHistoryOrder> {
  using T = PayHistoryOrder;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"OutTradeNo", &T::OutTradeNo, "", "", "out_trade_no"},
             Field{"TradeNo", &T::TradeNo, "", "", "trade_no"},
             Field{"FlowNo", &T::FlowNo, "", "", "flow_no"},
             Field{"TotalAmount", &T::TotalAmount, "", "", "total_amount"},
             Field{"OrderTime", &T::OrderTime, "", "", "order_time"},
             Field{"PayWay", &T::PayWay, "", "", "pay_way"});
};

// The payload of the pending-order write-off ("MobilePayHX").
struct MobilePayHXParam {
  std::string PayWay;  // "CRD", "ZVP", "WX" or "ZFB"
  std::vector<PayHistoryOrder> Orders;
};

template <>
struct Describe<MobilePayHXParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"PayWay", &MobilePayHXParam::PayWay, "", "", "PayWay"},
             Field{"Orders", &MobilePayHXParam::Orders, "", "", "Orders"});
};

// The payload of the other-pay-way dialog ("OtherPay").
struct OtherPayResp {
  std::vector<TBdPaymentInfo> PaymentInfoNoList;
  std::string FuncId;
  double Amount = 0;
};

template <>
struct Describe<OtherPayResp> {
  using T = OtherPayResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"PaymentInfoNoList", &T::PaymentInfoNoList, "", "", "payment_info_no_list"},
             Field{"FuncId", &T::FuncId, "", "", "func_id"},
             Field{"Amount", &T::Amount, "", "", "amount"});
};

// The answer of the other-pay-way dialog.
struct OtherPayReq {
  std::string PayWay;
  double Amount = 0;  // the payment core reads the answer's text itself
  std::string DialogResult;
};

template <>
struct Describe<OtherPayReq> {
  using T = OtherPayReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"PayWay", &T::PayWay, "", "", "pay_way"}, Field{"Amount", &T::Amount, "", "", "amount"},
      Field{"DialogResult", &T::DialogResult, "", "", "dialog_result"});
};

// The answer of the coupon write-off dialog ("hxq").
struct CouponPayResp {
  std::string DialogResult;
  std::vector<CouponJson> DvrList;
};

template <>
struct Describe<CouponPayResp> {
  using T = CouponPayResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "dialogResult"},
             Field{"DvrList", &T::DvrList, "", "", "dvrList"});
};

// The member dialog record: payload of "vip", "OKVip", "SavInput", "InputVip" and "SAV", and the
// answer of "vip", "OKVip" and "SavInput".
struct SelectVipInfoReq {
  std::string DialogResult;
  model::TRmVipInfo TRmVipInfo;
  std::string VipType;  // "posvip" on the sale screen, "payvip" on the payment screen
  float OrderMaxAmt = 0;
  std::string Msg;
  bool IsPay = false;
  model::RefreshAmtParam RefreshAmtParam;
};

template <>
struct Describe<SelectVipInfoReq> {
  using T = SelectVipInfoReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "dialogResult"},
             Field{"TRmVipInfo", &T::TRmVipInfo, "", "", "trmvipInfo"},
             Field{"VipType", &T::VipType, "", "", "viptype"},
             Field{"OrderMaxAmt", &T::OrderMaxAmt, "", "", "orderMaxAmt"},
             Field{"Msg", &T::Msg, "", "", "msg"}, Field{"IsPay", &T::IsPay, "", "", "ispay"},
             Field{"RefreshAmtParam", &T::RefreshAmtParam, "", "", "refreshAmtParam"});
};

// One stored-value tender as the stored-value dialog hands it back (the record membership's
// card payment answers).
struct SavTempDTO {
  std::string BranchNo;
  bool IsManageByArea = false;
  std::string CardId;
  std::string CardNo;
  std::string Password;
  std::string CardType;
  double PayAmt = 0;
  bool BPayNeedPass = false;
  std::string FlowNo;
  std::string CashierNo;
  bool IsStudy = false;
  Json Ds;
  std::string PayCardNum;
  std::string SaleId;
  std::string Memo;
  std::string OperOrderNo;
  bool IsOffline = false;
  double RemainAmt = 0;
  double Balance = 0;
  double SurplusScore = 0;
};

template <>
struct Describe<SavTempDTO> {
  using T = SavTempDTO;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &T::BranchNo, "", "", "branchNo"},
      Field{"IsManageByArea", &T::IsManageByArea, "", "", "isManageByArea"},
      Field{"CardId", &T::CardId, "", "", "cardId"}, Field{"CardNo", &T::CardNo, "", "", "cardNo"},
      Field{"Password", &T::Password, "", "", "password", Secret},
      Field{"CardType", &T::CardType, "", "", "card_type"},
      Field{"PayAmt", &T::PayAmt, "", "", "payAmt"},
      Field{"BPayNeedPass", &T::BPayNeedPass, "", "", "bPayNeedPass"},
      Field{"FlowNo", &T::FlowNo, "", "", "flowNO"},
      Field{"CashierNo", &T::CashierNo, "", "", "cashierNo"},
      Field{"IsStudy", &T::IsStudy, "", "", "bIsStudy"}, Field{"Ds", &T::Ds, "", "", "ds"},
      Field{"PayCardNum", &T::PayCardNum, "", "", "PayCardNum"},
      Field{"SaleId", &T::SaleId, "", "", "saleId"}, Field{"Memo", &T::Memo, "", "", "memo"},
      Field{"OperOrderNo", &T::OperOrderNo, "", "", "operOrderNo"},
      Field{"IsOffline", &T::IsOffline, "", "", "isOffline"},
      Field{"RemainAmt", &T::RemainAmt, "", "", "remainAmt"},
      Field{"Balance", &T::Balance, "", "", "balance"},
      Field{"SurplusScore", &T::SurplusScore, "", "", "surplusScore"});
};

// The answer of the stored-value dialog ("SAV"): the outcome, the tender and the coupons chosen.
struct SelectSAVReq {
  std::string DialogResult;
  model::SavTempDTO SavTempDTO;
  std::vector<CouponJson> DvrList;
};

template <>
struct Describe<SelectSAVReq> {
  using T = SelectSAVReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "dialogResult"},
             Field{"SavTempDTO", &T::SavTempDTO, "", "", "savTempDTO"},
             Field{"DvrList", &T::DvrList, "", "", "dvrList"});
};

}  // namespace zavropos::model
