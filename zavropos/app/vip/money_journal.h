// The money journal of membership: one row in sale.db (a table of its own, never uploaded) per
// movement of a member's money or coupons at an outside service: stored-value deductions, their
// cancellations and refunds, recharge credits and bonuses, points payments, certificate and mall
// write-offs and give-backs. A row is written in its own transaction before the request is sent
// (state "open", its order number fixed) and again after the answer, so a lost answer or a killed
// till leaves a row that says what may have happened and under which number to ask.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::vip {

// States of a row. Open: sent or about to be, outcome not known. Applied: the service took it.
// Refused: the service did not take it. Settled: an applied deduction whose payment row is in
// sale.db. Reversed: an applied deduction given back. Void: asked again, the service never
// had it. Found: a reversal learnt applied by asking, whose caller never heard it: it is still to
// be recorded by its bill (or told to the cashier), then it becomes applied.
inline constexpr const char* kMoveOpen = "open";
inline constexpr const char* kMoveApplied = "applied";
inline constexpr const char* kMoveRefused = "refused";
inline constexpr const char* kMoveSettled = "settled";
inline constexpr const char* kMoveReversed = "reversed";
inline constexpr const char* kMoveVoid = "void";
inline constexpr const char* kMoveFound = "found";

// Kinds of movement.
inline constexpr const char* kMoveDeduct = "deduct";
inline constexpr const char* kMoveCancel = "cancel";
inline constexpr const char* kMoveRefund = "refund";
inline constexpr const char* kMovePoints = "points";  // Fen holds the points, in hundredths
// A recharge's credit (its order number the recharge number), the back office's record of it
// (at most once; order number the recharge number + "-BO") and its bonus points (Fen holds the
// points, in hundredths; FlowNo the recharge number).
inline constexpr const char* kMoveCredit = "credit";
inline constexpr const char* kMoveCreditRecord = "credit-record";
inline constexpr const char* kMoveBonus = "bonus";

struct MoneyMove {
  int64_t Id = 0;
  std::string Kind;
  std::string OrderNo;  // the service's order number; unique, never reused
  std::string MainOrderNo;
  std::string FlowNo;  // the bill the movement belongs to
  std::string CardNo;
  int64_t Fen = 0;        // the amount moved
  int64_t RebateFen = 0;  // of it, the rebate account's share
  std::string Reverses;   // the order number this movement reverses
  std::string State = kMoveOpen;
  std::string Run;  // the run of the program that opened the row
  std::string Memo;
};

// This run's name (process id and start time), kept in the rows it opens.
const std::string& CurrentRun();

// Writes a new row in its own transaction. An error when the order number is already in the
// journal (the caller draws a new one) or sale.db cannot be written; nothing is then sent.
Status OpenMove(MoneyMove& move);
// Sets the state (and, when given, the rebate share) of the row of `orderNo`.
Status SetMoveState(const std::string& orderNo, const std::string& state,
                    std::optional<int64_t> rebateFen = std::nullopt);
// SetMoveState for callers that go on either way: a failure is logged with the row's number and
// the row keeps the state it had (open, for the reconciler to ask again). True when written; a
// caller never takes the new state as done on false.
bool SettleMove(const std::string& orderNo, const std::string& state,
                std::optional<int64_t> rebateFen = std::nullopt);
// Keeps the service's own number of a movement, learnt from its answer (a mall write-off's id),
// in the row's MainOrderNo.
Status SetMoveMainOrder(const std::string& orderNo, const std::string& mainOrderNo);
std::optional<MoneyMove> FindMove(const std::string& orderNo);
// The rows of a kind in one of the states, oldest first.
std::vector<MoneyMove> MovesIn(const std::string& kind, const std::vector<std::string>& states);
// The reversals (cancels and refunds) of `orderNo` the service took: applied and found.
std::vector<MoneyMove> ReversalsOf(const std::string& orderNo);
// The reversals of `orderNo` whose outcome is not known yet, oldest first.
std::vector<MoneyMove> OpenReversalsOf(const std::string& orderNo);

// Where the payment row of a journalled movement is: in a bill still being paid (in payment, on the
// screen, parked) or a pending record (Open), in sale.db as `savedQuery` with `args` finds it
// (Saved), nowhere (None), or Unknown when sale.db cannot be read. Read in that order, so a bill
// moving on to sale.db meanwhile is still seen. `savedQuery` selects a row when there is one.
enum class RowAt { None, Open, Saved, Unknown };
RowAt FindPayRow(const std::function<bool(const model::TRmPayflow&)>& isRow,
                 const std::string& savedQuery, const db::Args& args);

}  // namespace zavropos::vip
