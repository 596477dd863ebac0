// The cashier's reconciliation and shift settlement: the settlement period, the preconditions,
// the settlement row and its history, the statements (cashier, item, class, payment way) and the
// look-ups they share. Each call reads the till's identity and the databases afresh.
#pragma once

#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/model/account_records.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

// Who reconciles where, read at each call: the till's branch, its store (the back office's
// pos_store, the branch in the cloud flavour), the till, the logged-in operator.
struct AccountIdentity {
  std::string branchNo, storeNo, posNo, operId;
  int64_t operPkId = 0;
  int64_t branchPkId = 0;  // the platform's branch id from its login; 0 without that login
};
AccountIdentity CurrentAccountIdentity();

// A settlement period: lines later than `from` and not later than `to` belong to it. Its lines
// are those stored after the last one the operator's previous settlement here took
// (`settledRow`, com_no of t_rm_payflow), whatever their dates; without such a mark (-1: none
// made, or made before settlements kept it) those dated after that settlement's end.
struct AccountPeriod {
  os::TimePoint from{}, to{};
  bool hasData = false;
  int64_t settledRow = -1;
};

// The greatest end_time of the operator's settlements at this till; the zero time when there is
// none, it does not read, or the query fails (logged).
os::TimePoint GetLastAccountTime(db::Conn& c, const AccountIdentity& who);
// The last pay line (com_no) the operator's newest settlement at this till took; -1 when it
// kept none (none made, or made before settlements kept it) or the read fails (logged).
int64_t LastSettledRow(db::Conn& c, const AccountIdentity& who);
// The period from the operator's first pay line not yet settled at this till (one second
// earlier) to the last one (one second later); without lines from the last settlement, or
// midnight, to now. Failures are logged and give the defaults.
AccountPeriod GetQueryPeriod(db::Conn& c, const AccountIdentity& who);
// GetQueryPeriod with its end two seconds later: the period every statement and the settlement
// use.
AccountPeriod PutQueryPeriod(db::Conn& c, const AccountIdentity& who);

// The statement lines of the settlement history (type "4"): the ten newest settlements of the
// operator at this till, numbered from 1. A failed read lists none.
std::vector<std::string> GetAccountHistoryList(const AccountIdentity& who);

// The statement builders over a period. The cashier statement fills a new record; the others
// replace the lines (and, with data, the title lines) of the record they are given and keep the
// rest. A failure is the database's error; the record then keeps its former lines.
Status AccountReportFromServer(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret);
Status ItemAccountStatement(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret);
Status ClsAccountStatement(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret);
Status AccountPayWayServer(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret);

// The memo class of a pay line's memo: "0" plain, "1" to "77" the special business, or the memo
// itself for a non-trade item ("…(非交易收入)"); Latin letters compared without case.
std::string MemoClass(const std::string& memo);

// The text of every query the settlement and the statements run on sale.db (their plans are
// checked by a test); StatementQueryTexts those of the statements alone.
std::vector<std::string> AccountQueryTexts();
std::vector<std::string> StatementQueryTexts();

// Look-ups on item.db (the key always bound); a failed read is logged and gives "" (none).
std::string GetBranchName(const std::string& branchNo);
std::string GetItemName(const std::string& itemNo);
// The name of the class given by the first two characters of the item's class number.
std::string GetClsName(const std::string& itemNo);
// The payment ways of pay flag "0", "1", "6" or "8" (pay_way, pay_flag, pay_name, rate), in the
// database's order.
std::vector<model::TBdPaymentInfo> GetPaymentInfo();

// The only implementation of the settlement role.
class SaleAccountImpl final : public ISaleAccount {
 public:
  ResultData AccountQuery(const model::AccountQueryReq& req) override;
  bool CheckAccount() override;
  ResultData DoubleClickHistory(const model::HistoryReq& req) override;
  ResultData InsertAccountRecord() override;
  ResultData PrintAccount(const model::PrintAccountReq& req) override;
  model::QueryPeriodRet SetQueryPeriod() override;
  ResultData AccountDetailQuery(const model::AccountDetailReq& req) override;
  ResultData AccountDetailPrint(const model::AccountDetailPrintReq& req) override;

  // The bill lists' own readings of a bill: its sale lines (return quantities negated, names,
  // salespersons and discounts completed; the server's lines when sale.db has none), its payment
  // lines unmerged and named with refunds negated, and the rounding of a list for the pages.
  std::vector<model::BillSaleFlowItem> GetSaleFlowDetails(const std::string& key);
  std::vector<model::TRmPayflow> GetPayInfo(const std::string& flowNo);
  std::vector<model::BillPayFlowItem> RoundList(std::vector<model::BillPayFlowItem> list);
};

// The sum of the payments of a detail request's kind in its period (refunds negated, "DJF"
// left out) at the till's store and of the logged-in operator; 0 when none or the read fails
// (logged).
float GetPaySaleMoney(const model::AccountDetailReq& req);

}  // namespace zavropos::sale
