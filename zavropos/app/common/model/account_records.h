// The records of the cashier's reconciliation and shift settlement: the statement request and
// result with its pay and special entries, the aggregated pay row the statements read, a past
// settlement's period and one row of the settlement history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// A statement request: Qtype "0" cashier, "1" item, "2" class, "3" payment way, "4" history.
struct AccountQueryReq {
  std::string Qtype;
  bool ChkAccountQuery = false;  // true: an empty statement at once
};

template <>
struct Describe<AccountQueryReq> {
  using T = AccountQueryReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Qtype", &T::Qtype, "", "", "qtype"},
             Field{"ChkAccountQuery", &T::ChkAccountQuery, "", "", "chkAccountQuery"});
};

// One printed pay line of the cashier statement.
struct AccoutReportRMB {
  std::string PayName;
  float PayCount = 0;
  float PayMoney = 0;
};

template <>
struct Describe<AccoutReportRMB> {
  using T = AccoutReportRMB;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"PayName", &T::PayName, "", "", "payName"},
                                        Field{"PayCount", &T::PayCount, "", "", "payCount"},
                                        Field{"PayMoney", &T::PayMoney, "", "", "payMoney"});
};

// One printed special-business line of the cashier statement.
struct AccoutReportSpecial {
  std::string PayName;
  float PayMoney = 0;
};

template <>
struct Describe<AccoutReportSpecial> {
  using T = AccoutReportSpecial;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"PayName", &T::PayName, "", "", "payName"},
                                        Field{"PayMoney", &T::PayMoney, "", "", "payMoney"});
};

// A statement: its printable lines, title lines, totals and entries, and the identity texts.
struct AccountQueryRet {
  std::vector<std::string> PrintList;
  std::vector<std::string> PrintTitle;
  float SaleMoney = 0;
  float SaleQty = 0;
  float SaleRMB = 0;
  float ItemAmt = 0;
  float ItemQty = 0;
  float ItemAmtSend = 0;
  float ItemQtySend = 0;
  float ItemAmtRet = 0;
  float ItemQtyRet = 0;
  float ItemMoney = 0;
  float ItemCount = 0;
  float SAVAmt = 0;
  float SAVQty = 0;
  float UnSaleAmt = 0;
  float UnSaleQty = 0;
  std::string BranchNo;
  std::string StoreNo;
  std::string PosId;
  std::string CashierNo;
  std::string AccTime;
  std::string MinOper;
  std::string MaxOper;
  std::vector<AccoutReportRMB> ReportRMBList;
  std::vector<AccoutReportSpecial> ReportSpecialList;
  float SaleRMBCount = 0;
};

template <>
struct Describe<AccountQueryRet> {
  using T = AccountQueryRet;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"PrintList", &T::PrintList, "", "", "printList"},
      Field{"PrintTitle", &T::PrintTitle, "", "", "printTitle"},
      Field{"SaleMoney", &T::SaleMoney, "", "", "saleMoney"},
      Field{"SaleQty", &T::SaleQty, "", "", "saleQty"},
      Field{"SaleRMB", &T::SaleRMB, "", "", "saleRmb"},
      Field{"ItemAmt", &T::ItemAmt, "", "", "itemAmt"},
      Field{"ItemQty", &T::ItemQty, "", "", "itemQty"},
      Field{"ItemAmtSend", &T::ItemAmtSend, "", "", "itemAmtSend"},
      Field{"ItemQtySend", &T::ItemQtySend, "", "", "itemQtySend"},
      Field{"ItemAmtRet", &T::ItemAmtRet, "", "", "itemAmtRet"},
      Field{"ItemQtyRet", &T::ItemQtyRet, "", "", "itemQtyRet"},
      Field{"ItemMoney", &T::ItemMoney, "", "", "itemMoney"},
      Field{"ItemCount", &T::ItemCount, "", "", "itemCount"},
      Field{"SAVAmt", &T::SAVAmt, "", "", "savAmt"}, Field{"SAVQty", &T::SAVQty, "", "", "savQty"},
      Field{"UnSaleAmt", &T::UnSaleAmt, "", "", "unSaleAmt"},
      Field{"UnSaleQty", &T::UnSaleQty, "", "", "unSaleQty"},
      Field{"BranchNo", &T::BranchNo, "", "", "branchNo"},
      Field{"StoreNo", &T::StoreNo, "", "", "storeNo"}, Field{"PosId", &T::PosId, "", "", "posId"},
      Field{"CashierNo", &T::CashierNo, "", "", "cashierNo"},
      Field{"AccTime", &T::AccTime, "", "", "accTime"},
      Field{"MinOper", &T::MinOper, "", "", "minOper"},
      Field{"MaxOper", &T::MaxOper, "", "", "maxOper"},
      Field{"ReportRMBList", &T::ReportRMBList, "", "", "reportRmbList"},
      Field{"ReportSpecialList", &T::ReportSpecialList, "", "", "reportSpecialList"},
      Field{"SaleRMBCount", &T::SaleRMBCount, "", "", "saleRmbCount"});
};

// The pay lines of one pay way, sell way and memo class; the signed figures turn with sell ways
// "B" and "D".
struct JYCashe {
  std::string PayWay;
  std::string SellWay;
  int32_t Count = 0;
  float Amount = 0;
  std::string Memo;  // the memo class
  float SignedAmount = 0;
  int32_t SignedCount = 0;
};

template <>
struct Describe<JYCashe> {
  using T = JYCashe;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"PayWay", &T::PayWay, "pay_way", "", ""},
      Field{"SellWay", &T::SellWay, "sell_way", "", ""}, Field{"Count", &T::Count, "count", "", ""},
      Field{"Amount", &T::Amount, "amount", "", ""}, Field{"Memo", &T::Memo, "memo", "", ""},
      Field{"SignedAmount", &T::SignedAmount, "signed_amount", "", ""},
      Field{"SignedCount", &T::SignedCount, "signed_count", "", ""});
};

// The period of a past settlement.
struct HistoryReq {
  TimePoint DtFrom{};
  TimePoint DtTo{};
};

template <>
struct Describe<HistoryReq> {
  using T = HistoryReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"DtFrom", &T::DtFrom, "", "", "dtFrom"},
                                        Field{"DtTo", &T::DtTo, "", "", "dtTo"});
};

// One settlement of the history as read; NULL columns read as 0 and "".
struct PosAccount {
  int32_t FlowId = 0;
  std::string CashierId;
  std::string AccountTime;
  std::string StartTime;
  std::string EndTime;
};

template <>
struct Describe<PosAccount> {
  using T = PosAccount;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FlowId", &T::FlowId, "flow_id", "", "flowId"},
             Field{"CashierId", &T::CashierId, "cashier_id", "", "cashierId"},
             Field{"AccountTime", &T::AccountTime, "account_time", "", "accountTime"},
             Field{"StartTime", &T::StartTime, "start_time", "", "startTime"},
             Field{"EndTime", &T::EndTime, "end_time", "", "endTime"});
};

}  // namespace zavropos::model
