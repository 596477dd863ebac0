// The cloud flavour of the transaction query: bills the till does not find are asked of the
// platform ("bill/query", "bill/returnquery"), and a bill opened online comes from the platform's
// copy, converted into the transaction query's records with its lines for a return.
#pragma once

#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/cloud_bill_query_records.h"
#include "zavropos/app/sale/bill_query.h"

namespace zavropos::sale {

// The days "bill/query" is asked for: the first day of the page request's period and the day
// after its last ("yyyy-mm-dd", local time), the periods as BillDateRange has them.
struct CloudBillDays {
  std::string begin, end;
};
CloudBillDays CloudBillRange(const std::string& range, os::TimePoint now);

// A hexadecimal signed 64-bit number as the platform writes ids ("-" first when negative).
Result<int64_t> ReadHexId(const std::string& text);

// One platform bill as the transaction query shows it (`bill`, with its sale and payment lines)
// and its lines for a return (each with the platform's line id exact in CyLineId).
struct CloudBill {
  model::BillPayFlowItem bill;
  std::vector<model::SaleFlow> returnLines;
};

// The conversion of one platform bill. It reads item.db for the quantity decimals and logs ids
// that do not read; nothing else changes.
CloudBill ConvertCloudBill(const model::CyBillInfo& info);

// The platform's bills and the error text the look-ups pass on ("交易查询出错!",
// "json反序列化出错!", or the platform's refusal naming a return bill's number or an unknown bill).
struct CloudBillAnswer {
  std::vector<model::CyBillInfo> bills;
  std::string error;
};

class SaleBillQueryCyImpl final : public SaleBillQueryImpl {
 public:
  ResultData BillPrint() override;
  ResultData GetBillDetails(const model::BillDetailReq& req) override;
  ResultData GetBillPager(const model::BillPagerReq& req) override;
  std::vector<model::TRmPayflow> GetPayInfo(const std::string& flowNo,
                                            const std::string& label) override;
  model::TBdPaymentInfo GetPaymentInfo(const std::string& payWay) override;
  std::vector<model::RechargeFlowResp> GetRechargeFlow(const model::RechargeFlowReq& req) override;
  std::vector<model::BillSaleFlowItem> GetSaleFlowDetails(const std::string& flowNo,
                                                          const std::string& label) override;

  // "bill/query" for the page request's search text over its period (not paged).
  CloudBillAnswer getOrder(const model::BillPagerReq& req);
  // "bill/returnquery" for one bill number: at most one bill.
  CloudBillAnswer getReturnOrder(const std::string& billNo);
  // One bill by number and label ("sale": asked by number, again after 2 seconds when the
  // platform does not know it yet, by the month's search when the number is a return bill's;
  // "return": the month's search), converted; it replaces the reprint record and the current
  // bill's return source as the bill found gives them. None for any other label, or not found.
  std::vector<CloudBill> getReturnOrderHandl(const std::string& billNo, const std::string& label);

 protected:
  std::string noSalesmanCode() const override { return ""; }
  bool asksBackOffice() const override { return false; }
  std::string flowNoPattern(const std::string& key) const override;
  std::string shownCardNo(const std::string& cardNo) const override;
};

}  // namespace zavropos::sale
