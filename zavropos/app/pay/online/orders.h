// The pending-order files: one journal file per channel and local day under Log/, every record
// appended and synced before the step it announces. The last record of an out_trade_no is that
// trade's state; today's and yesterday's files are read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/pay/online/records.h"

namespace zavropos::pay::online {

// The file of a pending-file code ("ZVP", "CRD", "WX", "ZFB") on the local day of `t`; "" for
// any other code.
std::string OrderFile(const std::string& code, os::TimePoint t);

// Appends the record (its JSON text, ",", CR, LF in one write) to today's file of the code and
// syncs it. Failures are logged and returned.
Status WriteOrder(const PendingOrder& order, const std::string& code);

// The records of the code's file of the day of `t`, in file order; empty when there is none or
// it cannot be read (logged).
std::vector<PendingOrder> ReadOrderFile(const std::string& code, os::TimePoint t);

// Today's and yesterday's files of the code that hold a record naming no trade (unreadable, or
// without its out_trade_no): each is copied beside itself as "<file>.unreadable", for a hand to
// read what the till cannot; the file itself is kept. The copies made (the file's own path when
// it could not be copied).
std::vector<std::string> KeepUnreadableOrdersAside(const std::string& code);

// The last record of every out_trade_no in yesterday's and today's files of the code, in the
// order each trade first appeared.
std::vector<PendingOrder> LatestOrders(const std::string& code);

// True when the number appears in any channel's files of today or yesterday.
bool TradeNoKnown(const std::string& outTradeNo);

// True when a trade of the bill's flow number is open or paid in any channel's files of today or
// yesterday (a return's refund record is no such trade): the buyer's money may be on its way.
bool BillHasOpenTrade(const std::string& flowNo);

// True when a refund of the return bill was sent (its outcome unknown) or done, in any channel's
// files: the buyer may have the money back.
bool BillHasRefund(const std::string& flowNo);
// Those refunds ("refunding" or "refunded"), each with the pending-file code of its channel.
std::vector<std::pair<std::string, PendingOrder>> BillRefunds(const std::string& flowNo);

// The amount text encrypted under the merchant code and the setting's 8-character piece, and
// back ("" when it cannot be decrypted or names no positive amount).
std::string SealAmount(const std::string& amountText);
std::string OpenAmount(const std::string& sealed);

}  // namespace zavropos::pay::online
