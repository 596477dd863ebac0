// The records of the transaction query: the page and detail requests of the pages, the recharge
// record the back office keeps of a stored-value top-up, and the reprint record of the bill last
// opened. The bill and line records themselves are in print_records.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"

namespace zavropos::model {

// A page of the cashier's bills: the search text (may be empty), the period ("today",
// "yesterday", "week", "month", "lastMonth"; anything else is today), bills per page (0: 20) and
// the page counted from 1 (0: 1).
struct BillPagerReq {
  std::string KeyQuery;
  std::string DateRange;
  int32_t PageSize = 0;
  int32_t PageIndex = 0;
};

template <>
struct Describe<BillPagerReq> {
  using R = BillPagerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"KeyQuery", &R::KeyQuery, "", "", "keyQuery"},
                                        Field{"DateRange", &R::DateRange, "", "", "dateRange"},
                                        Field{"PageSize", &R::PageSize, "", "", "pageSize"},
                                        Field{"PageIndex", &R::PageIndex, "", "", "pageIndex"});
};

// One bill to open, by its flow number.
struct BillDetailReq {
  std::string FlowNo;
};

template <>
struct Describe<BillDetailReq> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FlowNo", &BillDetailReq::FlowNo, "", "", "flowNo"});
};

// The request for the recharge records of a bill.
struct RechargeFlowReq {
  std::string CardID;
  std::string FlowNo;
  std::string BranchNo;
};

template <>
struct Describe<RechargeFlowReq> {
  using R = RechargeFlowReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"CardID", &R::CardID, "", "", "card_id"},
                                        Field{"FlowNo", &R::FlowNo, "", "", "flow_no"},
                                        Field{"BranchNo", &R::BranchNo, "", "", "branch_no"});
};

// One recharge record of the back office: amount paid, amount credited to the card, the balance
// after it, the points of the recharge and the points balance.
struct RechargeFlowResp {
  std::string FlowNo;
  std::string CardNo;
  std::string VipName;
  std::string Mobile;
  float RealAmt = 0;
  float ConsumAmt = 0;
  float RemainAmt = 0;
  float AccNum = 0;
  float RemainAcc = 0;
};

template <>
struct Describe<RechargeFlowResp> {
  using R = RechargeFlowResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FlowNo", &R::FlowNo, "", "", "flow_no"},
                                        Field{"CardNo", &R::CardNo, "", "", "card_no"},
                                        Field{"VipName", &R::VipName, "", "", "vip_name"},
                                        Field{"Mobile", &R::Mobile, "", "", "mobile"},
                                        Field{"RealAmt", &R::RealAmt, "", "", "real_amt"},
                                        Field{"ConsumAmt", &R::ConsumAmt, "", "", "consum_amt"},
                                        Field{"RemainAmt", &R::RemainAmt, "", "", "remain_amt"},
                                        Field{"AccNum", &R::AccNum, "", "", "acc_num"},
                                        Field{"RemainAcc", &R::RemainAcc, "", "", "remain_acc"});
};

// The bills behind a figure of the reconciliation: the settlement period (instants), the
// figure's amount shown when the bills' own sum is 0, and the kind ("1" sales, "2" returns, "3"
// stored-value recharges, "4" non-trade income; anything else all bills).
struct AccountDetailReq {
  TimePoint DtFrom{};
  TimePoint DtTo{};
  float SaleMoney = 0;
  std::string DetailType;
};

template <>
struct Describe<AccountDetailReq> {
  using R = AccountDetailReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DtFrom", &R::DtFrom, "", "", "dtFrom"}, Field{"DtTo", &R::DtTo, "", "", "dtTo"},
             Field{"SaleMoney", &R::SaleMoney, "", "", "saleMoney"},
             Field{"DetailType", &R::DetailType, "", "", "detailType"});
};

// The answer: the bills and the sum of the figure.
struct AccountDetailRet {
  std::vector<BillPayFlowItem> BillPayFlowItemList;
  float SaleMoney = 0;
};

template <>
struct Describe<AccountDetailRet> {
  using R = AccountDetailRet;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"BillPayFlowItemList", &R::BillPayFlowItemList, "", "", "billPayFlowItemList"},
             Field{"SaleMoney", &R::SaleMoney, "", "", "saleMoney"});
};

// One bill of the list to print.
struct AccountDetailPrintReq {
  std::string FlowNo;
};

template <>
struct Describe<AccountDetailPrintReq> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FlowNo", &AccountDetailPrintReq::FlowNo, "", "", "flowNo"});
};

// The bill last opened, kept for its reprint (never serialised): its payment lines as read
// (amounts rounded, not merged), its sale lines as sold with the item data, the bill as answered
// when it is a recharge, its label and the sell way of its first payment line.
struct BillPrint {
  std::vector<TRmPayflow> PayList;
  std::vector<SaleFlow> SaleList;
  BillPayFlowItem Recharge;
  std::string FlowLabel;
  std::string SellWay;
};

}  // namespace zavropos::model
