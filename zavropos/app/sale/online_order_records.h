// The records an online-mall order travels in between the back office, the mall, the till and the
// order page: the back office's order rows, the order and its lines as the page sees them, the
// tabs, the refund request and answer, and the dispatch records. JSON keys are the servers' and
// the page's own; a record without keys of its own is read with letter case ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {

using model::Json;

// The order page's query: a period of ten-character dates, a search text, a branch or "ALL".
struct WddPagerReq {
  std::string BeginDate, EndDate, Keys, BranchNo;
};

// One row of an order as the back office sends it: one row per line, the order's own data
// repeated on each. Only the fields the till reads or passes on are kept.
struct TOrderBillWeixin {
  int32_t FlowId = 0;
  std::string SheetNO;
  float Price = 0;
  std::string ItemNo;
  float RealQty = 0;
  std::string OrderMan, OrderTel, OperDate, Dealtime, SendAddress, Memo;
  float Amt = 0;
  std::string ItemName, ItemSubno, ItemBrand, ItemClsno, ItemFlag, ItemSubname;
  int32_t PayType = 0;
  int32_t DealType = 0;
  std::string Paystatus;
  int32_t DeliveryType = 0;
  std::string BranchNo;
  float InPrice = 0;
  std::string CardId, CardNo;
  std::string IsDownload;
  int32_t AutoNo = 0;
};

// One line of an order.
struct WxOrderDetail {
  int32_t Id = 0;
  std::string SheetId, ItemNo, ItemSubNo, ItemSubName, ItemBrand, ItemClsNo, CombineSta, ItemName;
  float ItemPrice = 0, ItemQty = 0, ItemAmt = 0, InPrice = 0;
  std::vector<std::string> PropertysList;
};

// One order as the till and the page see it. Times are the back office's clock readings as
// "yyyy-mm-ddThh:mm:ssZ" (the zero time for a reading that cannot be read).
struct WxOrderMaster {
  int32_t Id = 0;
  int32_t SN = 0;
  std::string SheetId, Source, Cust, CardId, CardNo, Mobile, PrivacyMobile, OperDate;
  std::string SelectStatus, SelectStatusName, OrderStatus, OrderStatusName, PayStatus,
      PayStatusName;
  int32_t PayType = 0;
  std::string PayTypeName, Receiving, Address, Memo;
  int32_t ReceivType = 0;
  std::string ReceivTypeName;
  float DeliveryFee = 0, MealFee = 0, DiscountPrice = 0;
  std::string DeliverSendDate, DeliveryStatus;
  float OriginPrice = 0, SheetAmt = 0, EstimatedRevenue = 0;
  std::vector<std::string> ButtonList;
  std::vector<WxOrderDetail> OrderDetail, RefundDetail;
};

// The order page's tabs.
struct WxOrderMasterClass {
  std::vector<WxOrderMaster> ReceivingOrders, InProgressOrders, CompletedOrders,
      RefundRequestOrders, AbnormalOrders;
};

// The refund request before it is encrypted (keys in this order, every value text).
struct RefundData {
  std::string ShopId, Orderno, Amt, Type, Timestamp;
};

struct WddResultData {
  bool Pay_type = false;
  std::string Pay_amt, Remark;
};
// The mall's answer to a refund.
struct WddResult {
  bool Success = false;
  std::string Message;
  WddResultData Data;
};

// The mall's answer to an operation ("0000" success); `Data` is passed on as it is.
struct ReturnDataDD {
  std::string ErrorCode, ErrorMessage;
  Json Data;
};

// A Dada price answer as the page hands it back to the dispatch.
struct DeliverFeeResult {
  float Distance = 0, Fee = 0, DeliverFee = 0;
  std::string DeliveryNo;
};

// The back office's record of a Dada dispatch.
struct UpdateDadaOrder {
  std::string OrderNo, DeliveryNo;
  float Weight = 0, DeliverFee = 0;
};

// A dispatch by express company or delivery staff, also the back office's record of it.
struct UpdateOrderDeliverParam {
  std::string OrderNo;
  int32_t DeliveryType = 0;
  int32_t Isotherexpress = 0;
  std::string OtherExpressCompanyName, OtherExpressNo;
  int64_t ExpressCompany = 0, DeliveryMan = 0;
  std::string DeliveryManName, StaffTel;
};

struct ExpressCompany {
  std::string Shopid, Expressname;
  int32_t Isshow = 0;
  Json Adddate;
  std::string Expresscode;
};

struct DeliveryStaff {
  std::string Shopid, StaffName, StaffTel;
  int32_t EmployState = 0;
  Json AddDate;
  bool SmsNotice = false, WxtempNotice = false;
  std::string BranchNos;
};

}  // namespace zavropos::sale

namespace zavropos::model {

template <>
struct Describe<sale::WddPagerReq> {
  using R = sale::WddPagerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"BeginDate", &R::BeginDate, "", "", "beginDate"},
                                        Field{"EndDate", &R::EndDate, "", "", "endDate"},
                                        Field{"Keys", &R::Keys, "", "", "keys"},
                                        Field{"BranchNo", &R::BranchNo, "", "", "branchNo"});
};

template <>
struct Describe<sale::TOrderBillWeixin> {
  using R = sale::TOrderBillWeixin;
  static constexpr std::string_view table = "t_order_bill_weixin";
  static constexpr auto fields = Fields(
      Field{"FlowId", &R::FlowId, "", "", "flow_id"},
      Field{"SheetNO", &R::SheetNO, "", "", "sheet_no"}, Field{"Price", &R::Price, "", "", "price"},
      Field{"ItemNo", &R::ItemNo, "", "", "item_no"},
      Field{"RealQty", &R::RealQty, "", "", "real_qty"},
      Field{"OrderMan", &R::OrderMan, "", "", "orderman"},
      Field{"OrderTel", &R::OrderTel, "", "", "ordertel"},
      Field{"OperDate", &R::OperDate, "", "", "oper_date"},
      Field{"Dealtime", &R::Dealtime, "", "", "dealtime"},
      Field{"SendAddress", &R::SendAddress, "", "", "send_address"},
      Field{"Memo", &R::Memo, "", "", "memo"}, Field{"Amt", &R::Amt, "", "", "amt"},
      Field{"ItemName", &R::ItemName, "", "", "item_name"},
      Field{"ItemSubno", &R::ItemSubno, "", "", "item_subno"},
      Field{"ItemBrand", &R::ItemBrand, "", "", "item_brand"},
      Field{"ItemClsno", &R::ItemClsno, "", "", "item_clsno"},
      Field{"ItemFlag", &R::ItemFlag, "", "", "item_flag"},
      Field{"ItemSubname", &R::ItemSubname, "", "", "item_subname"},
      Field{"PayType", &R::PayType, "", "", "pay_type"},
      Field{"DealType", &R::DealType, "", "", "deal_type"},
      Field{"Paystatus", &R::Paystatus, "", "", "paystatus"},
      Field{"DeliveryType", &R::DeliveryType, "", "", "delivery_type"},
      Field{"BranchNo", &R::BranchNo, "", "", "branch_no"},
      Field{"InPrice", &R::InPrice, "", "", "in_price"},
      Field{"CardId", &R::CardId, "", "", "card_id"},
      Field{"CardNo", &R::CardNo, "", "", "card_no"},
      Field{"IsDownload", &R::IsDownload, "", "", "IsDownload"},
      Field{"AutoNo", &R::AutoNo, "", "", "auto_no"});
};

template <>
struct Describe<sale::WxOrderDetail> {
  using R = sale::WxOrderDetail;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Id", &R::Id, "", "", "Id"}, Field{"SheetId", &R::SheetId, "", "", "SheetId"},
             Field{"ItemNo", &R::ItemNo, "", "", "ItemNo"},
             Field{"ItemSubNo", &R::ItemSubNo, "", "", "ItemSubNo"},
             Field{"ItemSubName", &R::ItemSubName, "", "", "ItemSubName"},
             Field{"ItemBrand", &R::ItemBrand, "", "", "ItemBrand"},
             Field{"ItemClsNo", &R::ItemClsNo, "", "", "ItemClsNo"},
             Field{"CombineSta", &R::CombineSta, "", "", "CombineSta"},
             Field{"ItemName", &R::ItemName, "", "", "ItemName"},
             Field{"ItemPrice", &R::ItemPrice, "", "", "ItemPrice"},
             Field{"ItemQty", &R::ItemQty, "", "", "ItemQty"},
             Field{"ItemAmt", &R::ItemAmt, "", "", "ItemAmt"},
             Field{"InPrice", &R::InPrice, "", "", "InPrice"},
             Field{"PropertysList", &R::PropertysList, "", "", "PropertysList"});
};

template <>
struct Describe<sale::WxOrderMaster> {
  using R = sale::WxOrderMaster;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Id", &R::Id, "", "", "Id"}, Field{"SN", &R::SN, "", "", "SN"},
      Field{"SheetId", &R::SheetId, "", "", "SheetId"},
      Field{"Source", &R::Source, "", "", "Source"}, Field{"Cust", &R::Cust, "", "", "Cust"},
      Field{"CardId", &R::CardId, "", "", "CardId"}, Field{"CardNo", &R::CardNo, "", "", "CardNo"},
      Field{"Mobile", &R::Mobile, "", "", "Mobile"},
      Field{"PrivacyMobile", &R::PrivacyMobile, "", "", "PrivacyMobile"},
      Field{"OperDate", &R::OperDate, "", "", "OperDate"},
      Field{"SelectStatus", &R::SelectStatus, "", "", "SelectStatus"},
      Field{"SelectStatusName", &R::SelectStatusName, "", "", "SelectStatusName"},
      Field{"OrderStatus", &R::OrderStatus, "", "", "OrderStatus"},
      Field{"OrderStatusName", &R::OrderStatusName, "", "", "OrderStatusName"},
      Field{"PayStatus", &R::PayStatus, "", "", "PayStatus"},
      Field{"PayStatusName", &R::PayStatusName, "", "", "PayStatusName"},
      Field{"PayType", &R::PayType, "", "", "PayType"},
      Field{"PayTypeName", &R::PayTypeName, "", "", "PayTypeName"},
      Field{"Receiving", &R::Receiving, "", "", "Receiving"},
      Field{"Address", &R::Address, "", "", "Address"}, Field{"Memo", &R::Memo, "", "", "Memo"},
      Field{"ReceivType", &R::ReceivType, "", "", "ReceivType"},
      Field{"ReceivTypeName", &R::ReceivTypeName, "", "", "ReceivTypeName"},
      Field{"DeliveryFee", &R::DeliveryFee, "", "", "DeliveryFee"},
      Field{"MealFee", &R::MealFee, "", "", "MealFee"},
      Field{"DiscountPrice", &R::DiscountPrice, "", "", "DiscountPrice"},
      Field{"DeliverSendDate", &R::DeliverSendDate, "", "", "DeliverSendDate"},
      Field{"DeliveryStatus", &R::DeliveryStatus, "", "", "DeliveryStatus"},
      Field{"OriginPrice", &R::OriginPrice, "", "", "OriginPrice"},
      Field{"SheetAmt", &R::SheetAmt, "", "", "SheetAmt"},
      Field{"EstimatedRevenue", &R::EstimatedRevenue, "", "", "EstimatedRevenue"},
      Field{"ButtonList", &R::ButtonList, "", "", "ButtonList"},
      Field{"OrderDetail", &R::OrderDetail, "", "", "OrderDetail"},
      Field{"RefundDetail", &R::RefundDetail, "", "", "RefundDetail"});
};

template <>
struct Describe<sale::WxOrderMasterClass> {
  using R = sale::WxOrderMasterClass;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ReceivingOrders", &R::ReceivingOrders, "", "", "ReceivingOrders"},
             Field{"InProgressOrders", &R::InProgressOrders, "", "", "InProgressOrders"},
             Field{"CompletedOrders", &R::CompletedOrders, "", "", "CompletedOrders"},
             Field{"RefundRequestOrders", &R::RefundRequestOrders, "", "", "RefundRequestOrders"},
             Field{"AbnormalOrders", &R::AbnormalOrders, "", "", "AbnormalOrders"});
};

template <>
struct Describe<sale::RefundData> {
  using R = sale::RefundData;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ShopId", &R::ShopId, "", "", "shopid"},
             Field{"Orderno", &R::Orderno, "", "", "orderno"}, Field{"Amt", &R::Amt, "", "", "amt"},
             Field{"Type", &R::Type, "", "", "type"},
             Field{"Timestamp", &R::Timestamp, "", "", "timestamp"});
};

template <>
struct Describe<sale::WddResultData> {
  using R = sale::WddResultData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Pay_type", &R::Pay_type, "", "", "pay_type"},
                                        Field{"Pay_amt", &R::Pay_amt, "", "", "pay_amt"},
                                        Field{"Remark", &R::Remark, "", "", "remark"});
};

template <>
struct Describe<sale::WddResult> {
  using R = sale::WddResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Success", &R::Success, "", "", "success"},
                                        Field{"Message", &R::Message, "", "", "message"},
                                        Field{"Data", &R::Data, "", "", "data"});
};

template <>
struct Describe<sale::ReturnDataDD> {
  using R = sale::ReturnDataDD;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ErrorCode", &R::ErrorCode, "", "", "errorCode"},
             Field{"ErrorMessage", &R::ErrorMessage, "", "", "errorMessage"},
             Field{"Data", &R::Data, "", "", "data"});
};

template <>
struct Describe<sale::DeliverFeeResult> {
  using R = sale::DeliverFeeResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Distance", &R::Distance, "", "", "distance"},
                                        Field{"Fee", &R::Fee, "", "", "fee"},
                                        Field{"DeliverFee", &R::DeliverFee, "", "", "deliverFee"},
                                        Field{"DeliveryNo", &R::DeliveryNo, "", "", "deliveryNo"});
};

template <>
struct Describe<sale::UpdateDadaOrder> {
  using R = sale::UpdateDadaOrder;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"OrderNo", &R::OrderNo, "", "", "orderno"},
                                        Field{"DeliveryNo", &R::DeliveryNo, "", "", "deliveryNo"},
                                        Field{"Weight", &R::Weight, "", "", "weight"},
                                        Field{"DeliverFee", &R::DeliverFee, "", "", "deliverFee"});
};

template <>
struct Describe<sale::UpdateOrderDeliverParam> {
  using R = sale::UpdateOrderDeliverParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"OrderNo", &R::OrderNo, "", "", "orderno"},
             Field{"DeliveryType", &R::DeliveryType, "", "", "delivery_type"},
             Field{"Isotherexpress", &R::Isotherexpress, "", "", "isotherexpress"},
             Field{"OtherExpressCompanyName", &R::OtherExpressCompanyName, "", "",
                   "other_express_company_name"},
             Field{"OtherExpressNo", &R::OtherExpressNo, "", "", "other_express_no"},
             Field{"ExpressCompany", &R::ExpressCompany, "", "", "express_company"},
             Field{"DeliveryMan", &R::DeliveryMan, "", "", "delivery_man"},
             Field{"DeliveryManName", &R::DeliveryManName, "", "", "delivery_man_name"},
             Field{"StaffTel", &R::StaffTel, "", "", "staff_tel"});
};

template <>
struct Describe<sale::ExpressCompany> {
  using R = sale::ExpressCompany;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Shopid", &R::Shopid, "", "", "shopid"},
             Field{"Expressname", &R::Expressname, "", "", "expressname"},
             Field{"Isshow", &R::Isshow, "", "", "isshow"},
             Field{"Adddate", &R::Adddate, "", "", "adddate"},
             Field{"Expresscode", &R::Expresscode, "", "", "expresscode"});
};

template <>
struct Describe<sale::DeliveryStaff> {
  using R = sale::DeliveryStaff;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Shopid", &R::Shopid, "", "", "shopid"},
             Field{"StaffName", &R::StaffName, "", "", "staff_name"},
             Field{"StaffTel", &R::StaffTel, "", "", "staff_tel"},
             Field{"EmployState", &R::EmployState, "", "", "employ_state"},
             Field{"AddDate", &R::AddDate, "", "", "add_date"},
             Field{"SmsNotice", &R::SmsNotice, "", "", "smsnotice"},
             Field{"WxtempNotice", &R::WxtempNotice, "", "", "wxtemp_notice"},
             Field{"BranchNos", &R::BranchNos, "", "", "BranchNos"});
};

}  // namespace zavropos::model
