// The records that cross between the payment core and the online channels: the call's input,
// the gateway's answer, and the pending-order record kept on disk for every trade.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::pay::online {

// The input of one channel call.
struct ZvpParam {
  std::string FlowNo;
  float PayAmt = 0;  // yuan
  std::string Input;
  std::string RetOrgTradeTime;
  std::string RetPayWay;  // "WX", "ALI" or "UNIONPAY"
  std::string RetTradeNo;
  float SrcPayAmt = 0;
  bool IsHX = false;
  std::string DisAmt;
  std::string UnDisAmt;
};

// The answer of the aggregated and the bank gateway; all texts.
struct ZvpRetInfo {
  std::string Code, Msg, TradeNo, OutTradeNo, OutRequestNo, VrelPayChannel, TradeStatus, PayWay,
      TotalAmount, TradeTime, BuyerUserId, SubOpenId, RandomStrA, RandomStrB, OrgTradeTime;
};

// Every answer of the WeChat relay: the outer codes in clear, the inner part encrypted.
struct WXRspInfo {
  std::string ReturnCode, ReturnMsg, ResultCode, TransActionId;
  int32_t RefundCount = 0;
  std::string IsSubscribe, SubIsSubscribe, TotalFee, CashFee, OutTradeNo, TimeEnd, OpenId,
      SubOpenId, ErrCode, ErrCodeDes, RspAesData, TradeState, RefundId, OutRefundNo;
};
// The decrypted inner part of a WeChat relay answer.
struct WXRspAesModel {
  std::string RandomStrA, RandomStrB, ReturnCode, ResultCode;
};

// One fund of an Alipay trade.
struct AliFundBillList {
  std::string FundChannel, Amount;
};
// The body of an Alipay relay answer; the amounts are JSON numbers.
struct AliTradeResponse {
  std::string Code, Msg, SubCode, SubMsg, BuyerLogonId;
  float BuyerPayAmount = 0, InvoiceAmount = 0, PointAmount = 0, ReceiptAmount = 0, TotalAmount = 0;
  std::string OpenId, OutTradeNo, TradeNo, GmtPayment;
  std::vector<AliFundBillList> BillList;
  std::string TradeStatus, SendPayDate, TerminalId, AlipayStoreId, StoreId, BuyerUserId, RefundFee,
      GmtRefundPay;
};
// An answer of the Alipay relay. The trade-pay, query and refund answers name their body
// "alipay_trade_pay_response", "alipay_trade_query_response" and "alipay_trade_refund_response";
// each is read into this one record (ReadAliAnswer).
struct AliPayRspInfo {
  AliTradeResponse Response;
  std::string Sign;
  bool CheckSignSuccess = false;
  std::string RspAesData;
};
// The decrypted inner part of the trade-pay answer.
struct AliRspAesModel {
  std::string RandomStrA, RandomStrB, Code;
};

// One trade as the pending-order file keeps it. The file is a journal: a record is appended
// before the create is sent, again when the gateway named its numbers, and once the trade is
// final; the last record of an out_trade_no is its state. State "" is open (the buyer may still
// pay), "paid" (a payment row records it), "failed", "refunded" (paid, then given back),
// "refunding" (a refund was sent under RefundNo and its answer is not known yet).
struct PendingOrder {
  std::string OutTradeNo;
  std::string TradeNo;
  std::string FlowNo;
  std::string TotalAmount;  // encrypted amount text
  std::string OrderTime;
  std::string PayWay;
  std::string State;
  std::string RefundNo;
};

// A record of a return's refund (its own number stands as the trade number), not a payment.
inline bool IsRefundRecord(const PendingOrder& o) {
  return !o.RefundNo.empty() && o.RefundNo == o.OutTradeNo;
}

}  // namespace zavropos::pay::online

namespace zavropos::model {

template <>
struct Describe<pay::online::ZvpParam> {
  using T = pay::online::ZvpParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FlowNo", &T::FlowNo, "", "", "FlowNo"}, Field{"PayAmt", &T::PayAmt, "", "", "PayAmt"},
      Field{"Input", &T::Input, "", "", "Input"},
      Field{"RetOrgTradeTime", &T::RetOrgTradeTime, "", "", "RetOrgTradeTime"},
      Field{"RetPayWay", &T::RetPayWay, "", "", "RetPayWay"},
      Field{"RetTradeNo", &T::RetTradeNo, "", "", "RetTradeNo"},
      Field{"SrcPayAmt", &T::SrcPayAmt, "", "", "SrcPayAmt"},
      Field{"IsHX", &T::IsHX, "", "", "IsHX"}, Field{"DisAmt", &T::DisAmt, "", "", "DisAmt"},
      Field{"UnDisAmt", &T::UnDisAmt, "", "", "UnDisAmt"});
};

template <>
struct Describe<pay::online::ZvpRetInfo> {
  using T = pay::online::ZvpRetInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Code", &T::Code, "", "", "code"}, Field{"Msg", &T::Msg, "", "", "msg"},
             Field{"TradeNo", &T::TradeNo, "", "", "trade_no"},
             Field{"OutTradeNo", &T::OutTradeNo, "", "", "out_trade_no"},
             Field{"OutRequestNo", &T::OutRequestNo, "", "", "out_request_no"},
             Field{"VrelPayChannel", &T::VrelPayChannel, "", "", "vrel_pay_channel"},
             Field{"TradeStatus", &T::TradeStatus, "", "", "trade_status"},
             Field{"PayWay", &T::PayWay, "", "", "pay_way"},
             Field{"TotalAmount", &T::TotalAmount, "", "", "total_amount"},
             Field{"TradeTime", &T::TradeTime, "", "", "trade_time"},
             Field{"BuyerUserId", &T::BuyerUserId, "", "", "buyer_user_id"},
             Field{"SubOpenId", &T::SubOpenId, "", "", "sub_openid"},
             Field{"RandomStrA", &T::RandomStrA, "", "", "random_str_a"},
             Field{"RandomStrB", &T::RandomStrB, "", "", "random_str_b"},
             Field{"OrgTradeTime", &T::OrgTradeTime, "", "", "OrgTradeTime"});
};

template <>
struct Describe<pay::online::PendingOrder> {
  using T = pay::online::PendingOrder;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"OutTradeNo", &T::OutTradeNo, "", "", "out_trade_no"},
      Field{"TradeNo", &T::TradeNo, "", "", "trade_no"},
      Field{"FlowNo", &T::FlowNo, "", "", "flow_no"},
      Field{"TotalAmount", &T::TotalAmount, "", "", "total_amount"},
      Field{"OrderTime", &T::OrderTime, "", "", "order_time"},
      Field{"PayWay", &T::PayWay, "", "", "pay_way"}, Field{"State", &T::State, "", "", "state"},
      Field{"RefundNo", &T::RefundNo, "", "", "refund_no"});
};

template <>
struct Describe<pay::online::WXRspInfo> {
  using T = pay::online::WXRspInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ReturnCode", &T::ReturnCode, "", "", "return_code"},
             Field{"ReturnMsg", &T::ReturnMsg, "", "", "return_msg"},
             Field{"ResultCode", &T::ResultCode, "", "", "result_code"},
             Field{"TransActionId", &T::TransActionId, "", "", "transaction_id"},
             Field{"RefundCount", &T::RefundCount, "", "", "refund_count"},
             Field{"IsSubscribe", &T::IsSubscribe, "", "", "is_subscribe"},
             Field{"SubIsSubscribe", &T::SubIsSubscribe, "", "", "sub_is_subscribe"},
             Field{"TotalFee", &T::TotalFee, "", "", "total_fee"},
             Field{"CashFee", &T::CashFee, "", "", "cash_fee"},
             Field{"OutTradeNo", &T::OutTradeNo, "", "", "out_trade_no"},
             Field{"TimeEnd", &T::TimeEnd, "", "", "time_end"},
             Field{"OpenId", &T::OpenId, "", "", "openid"},
             Field{"SubOpenId", &T::SubOpenId, "", "", "sub_openid"},
             Field{"ErrCode", &T::ErrCode, "", "", "err_code"},
             Field{"ErrCodeDes", &T::ErrCodeDes, "", "", "err_code_des"},
             Field{"RspAesData", &T::RspAesData, "", "", "rsp_aes_data"},
             Field{"TradeState", &T::TradeState, "", "", "trade_state"},
             Field{"RefundId", &T::RefundId, "", "", "refund_id"},
             Field{"OutRefundNo", &T::OutRefundNo, "", "", "out_refund_no"});
};

template <>
struct Describe<pay::online::WXRspAesModel> {
  using T = pay::online::WXRspAesModel;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"RandomStrA", &T::RandomStrA, "", "", "random_str_a"},
                                        Field{"RandomStrB", &T::RandomStrB, "", "", "random_str_b"},
                                        Field{"ReturnCode", &T::ReturnCode, "", "", "return_code"},
                                        Field{"ResultCode", &T::ResultCode, "", "", "result_code"});
};

template <>
struct Describe<pay::online::AliFundBillList> {
  using T = pay::online::AliFundBillList;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FundChannel", &T::FundChannel, "", "", "fund_channel"},
             Field{"Amount", &T::Amount, "", "", "amount"});
};

template <>
struct Describe<pay::online::AliTradeResponse> {
  using T = pay::online::AliTradeResponse;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Code", &T::Code, "", "", "code"}, Field{"Msg", &T::Msg, "", "", "msg"},
             Field{"SubCode", &T::SubCode, "", "", "sub_code"},
             Field{"SubMsg", &T::SubMsg, "", "", "sub_msg"},
             Field{"BuyerLogonId", &T::BuyerLogonId, "", "", "buyer_logon_id"},
             Field{"BuyerPayAmount", &T::BuyerPayAmount, "", "", "buyer_pay_amount"},
             Field{"InvoiceAmount", &T::InvoiceAmount, "", "", "invoice_amount"},
             Field{"PointAmount", &T::PointAmount, "", "", "point_amount"},
             Field{"ReceiptAmount", &T::ReceiptAmount, "", "", "receipt_amount"},
             Field{"TotalAmount", &T::TotalAmount, "", "", "total_amount"},
             Field{"OpenId", &T::OpenId, "", "", "open_id"},
             Field{"OutTradeNo", &T::OutTradeNo, "", "", "out_trade_no"},
             Field{"TradeNo", &T::TradeNo, "", "", "trade_no"},
             Field{"GmtPayment", &T::GmtPayment, "", "", "gmt_payment"},
             Field{"BillList", &T::BillList, "", "", "fund_bill_list"},
             Field{"TradeStatus", &T::TradeStatus, "", "", "trade_status"},
             Field{"SendPayDate", &T::SendPayDate, "", "", "send_pay_date"},
             Field{"TerminalId", &T::TerminalId, "", "", "terminal_id"},
             Field{"AlipayStoreId", &T::AlipayStoreId, "", "", "alipay_store_id"},
             Field{"StoreId", &T::StoreId, "", "", "store_id"},
             Field{"BuyerUserId", &T::BuyerUserId, "", "", "buyer_user_id"},
             Field{"RefundFee", &T::RefundFee, "", "", "refund_fee"},
             Field{"GmtRefundPay", &T::GmtRefundPay, "", "", "gmt_refund_pay"});
};

template <>
struct Describe<pay::online::AliPayRspInfo> {
  using T = pay::online::AliPayRspInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Response", &T::Response, "", "", "alipay_trade_pay_response"},
             Field{"Sign", &T::Sign, "", "", "sign"},
             Field{"CheckSignSuccess", &T::CheckSignSuccess, "", "", "CheckSignSuccess"},
             Field{"RspAesData", &T::RspAesData, "", "", "rsp_aes_data"});
};

template <>
struct Describe<pay::online::AliRspAesModel> {
  using T = pay::online::AliRspAesModel;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"RandomStrA", &T::RandomStrA, "", "", "random_str_a"},
                                        Field{"RandomStrB", &T::RandomStrB, "", "", "random_str_b"},
                                        Field{"Code", &T::Code, "", "", "code"});
};

}  // namespace zavropos::model
