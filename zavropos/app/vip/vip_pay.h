// Stored-value payment of the back office's member payment (the tender, its cancellation and
// refund) and the reconciler of its journal. Each deduction, cancellation and refund has a row in
// the money journal before it is sent; a lost answer is asked again by the order's number.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// How often, and after which first pause (doubled each time), an order of unknown outcome is
// asked for by its number.
struct SavQueryBackoff {
  int attempts = 3;
  std::chrono::milliseconds first{500};
};
void SetSavQueryBackoff(SavQueryBackoff b);

// One stored-value tender: 200 with the SavTempDTO (the deduction is on the member service),
// else 400 and why; nothing is deducted on a refusal. "储值卡扣款结果未知,请稍后重试!": the
// deduction may have been taken; its journal row stays open for the reconciler.
model::ResultData PayCard(const std::string& key, float typed, float due,
                          const std::string& password, const std::string& kind, bool full);
// Gives back `amount` of the deduction `orderNo` (kind "BackAmt" a refund of a returned bill,
// else a cancellation): code 1000 and the new order number, else the service's answer. More
// than what earlier reversals left of the deduction is refused.
std::pair<YunVipDTOBase, std::string> PayCancel(const std::string& card, double amount,
                                                const std::string& orderNo, const std::string& kind,
                                                const std::string& memo);

// A value for a query string: every byte but the unreserved ones as %XX.
std::string EscapeQueryValue(const std::string& v);

// Whether the member may pay with points: 200 with the member query's message and data, the
// member type's points per yuan and the member's points; else the refusal.
struct PointsInit {
  model::ResultData answer;
  float rate = 0, points = 0;
  model::TRmVipInfo member;
};
PointsInit PayScoreInit(const std::string& key);
// A points tender of `amount` yuan at `rate` points per yuan ("Cancel" as `text` gives points of
// the bill's points lines back): 200 and the points order's number. The rate must be the member
// type's; an order whose answer is lost is not sent again.
std::pair<model::ResultData, std::string> PayScore(const std::string& key, float amount, float rate,
                                                   const std::string& text,
                                                   const std::string& memo);

// The consume order that earns a bill's points, under the bill's flow number as `orderNo`: a lost
// answer is asked by the number (found: the order's answer, code 1000), an order the service never
// had is sent once more under it. `askFirst` asks before sending (a posting a killed till may have
// sent). Unknown, with "积分结果未知,请核对会员积分", when no answer tells.
YunVipDTOBase PostConsumeOrder(const std::string& mainOrderNo, const std::string& orderNo,
                               const std::string& cardNo, double amount, double points,
                               bool askFirst);

// A card refund of the return `flowNo` was sent and no row records it: its outcome is unknown,
// or the card has it back. Reads the money journal only.
bool CardRefundUnrecorded(const std::string& flowNo);

// A stored-value tender is being taken now.
bool SavTenderRunning();

struct ReconcileReport {
  int reversed = 0;   // deductions given back
  int stillOpen = 0;  // rows whose outcome is still not known, or whose reversal failed
};
// Asks the open rows again, settles deductions whose row is in sale.db and gives back those of
// ended payments (or earlier runs) that have a row nowhere, telling the cashier. Skips the
// payment on screen and does nothing while a tender runs.
ReconcileReport ReconcileStoredValue();
// Rows that the reconciler still has to look at.
bool StoredValueRowsOpen();
// Starts the reconciler's minute task (idempotent); it runs while rows are open.
void StartStoredValueReconciler();
// Asks the reconciler's task for a pass now (a payment closed); returns at once.
void WakeStoredValueReconciler();

}  // namespace zavropos::vip
