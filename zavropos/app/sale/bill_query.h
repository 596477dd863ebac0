// The transaction query's two flavours (iSaleBillQuery), the reprint record of the bill last
// opened, the period of a page request, and the bill-history methods the pages reach through
// IQueries::Forward (BillQueries).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/bill_query_records.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

// The first and last day ("yyyy-mm-dd", local time) of a page request's period at `now`:
// "today", "yesterday", "week" (Monday to Sunday), "month", "lastMonth" (the calendar month
// before the current one); any other text is today.
struct BillDays {
  std::string first, last;
};
BillDays BillDateRange(const std::string& range, os::TimePoint now);

// A bill's payment lines with one line per pay way, in the order the ways first appear, each
// carrying the sum of its way's amounts.
std::vector<model::TRmPayflow> MergedByPayWay(const std::vector<model::TRmPayflow>& lines);

// The text as a LIKE pattern part that matches only itself (`%`, `_` and `\` escaped with `\`;
// the statements say "escape '\'").
std::string LikeLiteral(const std::string& text);

// Whether the bill query's text can match a bill at all: no bill or item number holds a NUL,
// and SQLite stops matching a LIKE pattern at one, so a text holding a NUL is taken whole and
// matches nothing (neither cut at the NUL nor sent on to a server).
bool BillQueryCanMatch(const std::string& typed);

// The reprint record of the bill last opened (none at start), read and replaced under BillLock.
// A copy; nullptr when no bill was opened in the run.
std::shared_ptr<model::BillPrint> CurrentReprintBill();
// Forgets it (tests).
void ClearReprintBill();
// With gvar::BillLock held: replaces the reprint record; the record itself (a fresh one when
// none was opened yet), to change in place.
void SetReprintBillLocked(std::shared_ptr<model::BillPrint> rec);
std::shared_ptr<model::BillPrint> ReprintBillLocked();

// Where the reprint's print jobs go: the receipt printing's PrintCommon unless a test installs a
// recorder (nullptr restores it). Thread-safe.
using ReprintPrinter = std::function<void(const std::string& type, com::PrintCommonReQ& job)>;
void SetReprintPrinter(ReprintPrinter printer);

// Pieces the settlement's bill lists share with the transaction query.
// The bills of the payment lines (alias pp) at the till's branch and of the logged-in operator
// that meet `where` (empty: no more), one row per bill with
// the sum of its payments, newest first, followed by `tail` ("limit ? offset ?"); `args` bind
// `where` and `tail` in order. `from` names the payment lines read (alias pp), with `fromArgs`
// binding it. A failed read is logged and lists none.
// Why a return of `returnLines` (each naming its sold line by OldFlowId) against the bill
// `srcFlowNo` gives back more than that bill sold, counting every other return saved against it
// (the return's own flow number `returnFlowNo` left out); empty when it does not, or when sale.db
// does not hold the bill.
std::string OverReturned(const std::string& srcFlowNo,
                         const std::vector<model::SaleFlow>& returnLines,
                         const std::string& returnFlowNo = "");

std::vector<model::BillPayFlowItem> SelectBills(const std::string& where, db::Args args,
                                                const std::string& tail,
                                                const std::string& from = "t_rm_payflow pp",
                                                const db::Args& fromArgs = {});
// The flow numbers among the bills' that have sale lines in sale.db.
std::set<std::string> FlowsWithSaleLines(const std::vector<model::BillPayFlowItem>& bills);
// Puts item.db's data (names, brand, class, unit, size, shelf life, remark, supplier) on the
// lines whose item it holds; whether it held any.
bool PutItemData(std::vector<model::SaleFlow>& lines);
// Receipts show, and the queries search, the random receipt number instead of the flow number.
bool ReceiptNumberMode();
// Sale line and bill line, field by field by name.
model::BillSaleFlowItem ToBillItem(const model::SaleFlow& line);
model::SaleFlow ToSaleLine(const model::BillSaleFlowItem& item);
// Prints a job of the reprint kind through the reprint's printer (SetReprintPrinter).
void ReprintJob(const std::string& type, com::PrintCommonReQ& job);

// The back-office flavour. The cloud flavour differs in small overrides of the same flow.
class SaleBillQueryImpl : public ISaleBillQuery {
 public:
  ResultData BillPrint() override;
  ResultData GetBillDetails(const model::BillDetailReq& req) override;
  ResultData GetBillPager(const model::BillPagerReq& req) override;
  std::string GetFlowNo(const std::string& rdmNo) override;
  std::vector<model::TRmPayflow> GetPayInfo(const std::string& flowNo,
                                            const std::string& label) override;
  model::TBdPaymentInfo GetPaymentInfo(const std::string& payWay) override;
  std::vector<model::RechargeFlowResp> GetRechargeFlow(const model::RechargeFlowReq& req) override;
  std::vector<model::BillSaleFlowItem> GetSaleFlow(const std::string& flowNo) override;
  std::vector<model::BillSaleFlowItem> GetSaleFlowDetails(const std::string& key,
                                                          const std::string& label) override;

 protected:
  // The salesperson code that stands for "no salesperson" on a line.
  virtual std::string noSalesmanCode() const { return "9999"; }
  // Whether the back office may be asked for what sale.db does not hold. Without it the bill is
  // read as the till keeps it: a return without sale lines (a stored-value refund) is a recharge,
  // refund payments show negated, a change line of 0 stays, no receipt-number translation.
  virtual bool asksBackOffice() const { return true; }
  // The LIKE pattern a page search matches flow numbers with (outside receipt-number mode).
  virtual std::string flowNoPattern(const std::string& key) const;
  // A page row's card number as shown.
  virtual std::string shownCardNo(const std::string& cardNo) const;
  // The reprint of `rec` once its right is checked: a sale or return receipt (type "1") or the
  // recharge slip (type "2"), with the member looked up by `Membership`.
  ResultData printReprint(const model::BillPrint& rec);
  // The bill read from sale.db alone with its lines and payments (the readers of this class,
  // whatever a flavour overrides).
  ResultData localBillDetails(const model::BillDetailReq& req);
};

// The flavour of the ProductType ("3": cloud).
std::unique_ptr<ISaleBillQuery> NewSaleBillQuery(const std::string& productType);

// The bill-history methods of the sale screen: "GetBillPager", "GetBillDetails", "BillPrint",
// "GetSaleFlowDetails" ({"FlowNo", "Kind"}: 200 with the list of lines), handed to
// iSaleBillQuery; "AccountDetailQuery" and "AccountDetailPrint" to the settlement's bill lists.
std::unique_ptr<IBillQueries> NewBillQueries();

}  // namespace zavropos::sale
