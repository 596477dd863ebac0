// The records that cross between the payment core and the online channels: the call's input,
// the gateway's answer, and the pending-order record kept on disk for every trade.
#pragma once

#include <string>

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

}  // namespace zavropos::model
