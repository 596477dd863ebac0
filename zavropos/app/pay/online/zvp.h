// The maker's aggregated channel and what the channels share around a trade's life: the claim
// that lets one worker at a time settle a trade, the check that a payment row names a trade, and
// the watch of a trade left open when its call ended.
#pragma once

#include <memory>
#include <string>

#include "zavropos/app/pay/online/frame.h"

namespace zavropos::pay::online {

// The channel call of the aggregated channel: blocks until the worker's end or the cancel.
void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step);

// One worker at a time settles, refunds or writes off a trade: false when another holds it.
bool ClaimTrade(const std::string& outTradeNo);
void ReleaseTrade(const std::string& outTradeNo);

// True when a payment row names the trade: in sale.db ("memo" or "other1"), in the bill in
// payment or in a pending bill record. A database error counts as named (nothing is refunded
// on a guess).
bool TradeRecorded(const std::string& outTradeNo);

// A paid trade of the aggregated channel that its tender could not record (the bill was
// dropped, the answer named an unknown wallet) is refunded on a task of its own unless a payment
// row names it.
void RefundIfUnrecorded(const std::string& outTradeNo);

// At start: every trade of the aggregated channel that a kill may have left unsettled. An open
// trade is asked about once (until `deadline`; later ones and those still waiting go to a
// watcher); a paid one no payment row names is handed to `attach`, which gives it its row in
// the unfinished bill of its flow number and answers true, or answers false, and the trade is
// refunded; a refund the kill left unanswered is sent again under its number.
void RecoverZvpTrades(const std::function<bool(const PendingOrder&, const ZvpRetInfo&)>& attach,
                      os::TimePoint deadline);

}  // namespace zavropos::pay::online
