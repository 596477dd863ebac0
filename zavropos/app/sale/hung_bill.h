// Held bills: the package functions of the hold, the listing, the recall and the counts, and the
// hold voucher's layout.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::sale {

// The number of held bills in t_rm_hungbill, those taken by a recall of this run left out.
Result<int> GetBillNum();
// Every held bill's head, newest oper_date first, those taken left out; a failure is logged.
Result<std::vector<model::TRmHungbill>> GetHungInfos();

// A recalled held bill is taken, not deleted: its rows stay stored until the bill it became is
// saved (in the save's own transaction), held again (in the new hold's) or voided, so a till
// that dies meanwhile has it in the list again at the next start. Taken numbers live in this
// run only. Thread-safe.
// Takes the number; false when it is taken already (a second recall of one held bill).
bool TakeHold(const std::string& holdNo);
// Gives the number back: its rows are gone, or the bill that took it let it go.
void ReleaseHold(const std::string& holdNo);
bool HoldTaken(const std::string& holdNo);
// Forgets every taken number (tests: a new sale.db).
void ForgetTakenHolds();
// Deletes the stored rows of a held bill on `conn` (inside the caller's transaction).
Status DeleteHeldRows(db::Conn& conn, const std::string& holdNo);
// Deletes them in a transaction of their own and gives the number back; a failure is logged.
void DropTakenHold(const std::string& holdNo);
// The next hold number: the highest stored number read as a whole number, plus one, written
// with at least four digits ("0001"); "0000" (logged) when the numbers cannot be read.
std::string GetNewHungBillNo();
// The item's current prices and flags for a rebuilt line (branch price first); an empty record
// when the item does not qualify; a read failure is logged and returned.
Result<model::TBdItemInfo> GetItemInfo(const std::string& branchNo, const std::string& itemNo);
// The lines of one held bill rebuilt as bill lines, in their stored order, brought up to date
// with the item master.
Result<std::vector<model::SaleFlow>> GetHungBillSaleRow(const std::string& flowNo,
                                                        const std::string& cardId);
// oper_name of the operator; "" (logged) when the read fails.
std::string GetCashierName(const std::string& operId);
// The back office's count of new online-mall orders; 0 while the till is offline and for an answer
// that is not a decimal whole number; a transport failure is the error.
Result<int> GetWxOrderNum();
// Pushes the held-bill and online-order counts to the sale screen; failures are only logged.
void RefreshGDNumbers();
// Ends the count ticker (program end); waits for its thread.
void StopOrderTicker();
// How many times the count ticker was started in this run (0 or 1).
int OrderTickerStarts();

// What the hold voucher shows of the held bill.
struct HoldVoucherInput {
  std::string number;  // the hold number
  std::string time;    // "yyyy-MM-dd HH:mm:ss"
  std::string saleMan;
  double total = 0;  // whole cents
  std::string posId;
  bool showFoodCard = false;
  std::string foodCardNo;
  std::vector<model::SaleFlow> lines;
};
// The voucher's text lines; `row` gives the item rows of one line and its row number.
com::Lines HoldVoucher(const HoldVoucherInput& in, const gfunc::PrintSettings& p,
                       const std::function<com::Lines(const model::SaleFlow&, int)>& row);

}  // namespace zavropos::sale
