// Small helpers shared by the sale core's parts (not part of the package's interface).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The lock key's follow-up as set by SetScreenLocker (empty when none is set).
std::function<void()> ScreenLocker();

using logger::Format;

// The refresh after a change of the current bill: setTotalAmt, then refreshSaleData, then
// sendSaleDataToPerDevice, each only when the one before succeeded; the failing step's (or the
// last step's) answer.
Outcome Refresh();

// 200 for success, else 400; the outcome's message either way.
model::ResultData ToResult(const Outcome& o);

// Whether the current bill is in payment, where a sale-screen key does nothing (takes BillLock).
bool BillInPayment();

// A database failure logged with its message and its stack; the refusal with the message.
Outcome DbFailure(const std::string& msg, const Status& st);

// A code as the logs may show it when it can be a payment authorisation or a member code: its
// first 4 characters, "****" and its last 4. Shorter codes (which are neither) are unchanged.
std::string MaskCode(const std::string& code);
// Whether a typed or scanned code may be a payment or member code by its shape alone: longer
// than 15 characters, or 11 starting with "1" (a scale code of 18 characters is not).
bool LooksLikePaymentOrMemberCode(const std::string& code);
// The key call as the log shows it: the record's JSON text, a code that may be a payment
// authorisation or a member code masked (written directly when every field is plain ASCII, the
// usual key press; otherwise by the record codec).
std::string KeyCallLogText(const CallFuncParam& call);

// The HotKey of the sale-screen function key, "" when the key is not in the list.
std::string HotKeyOf(std::string_view funcId);

// The line dialogs' payload for a line with the recent salespersons, the item's unit and the
// hot keys of num, prc, dct, amt and dou ("can" and "giv" only with `withCancelAndGift`).
GoodsDetailResp DetailPayload(const model::SaleFlow& line, const std::string& source,
                              bool withCancelAndGift);

// URL query escaping of one value (RFC 3986 unreserved characters kept).
std::string UrlEscape(std::string_view s);

// A back-office answer read as a number: surrounding quotes and blanks removed; nullopt when the
// rest is not a whole decimal number.
std::optional<float> NumberAnswer(std::string_view body);

// The page answer's data decoded into a record (missing keys keep their zero values).
template <class R>
R DecodeAnswer(const Json& data) {
  R r{};
  if (data.is_object()) (void)model::FromJson(data, r);
  return r;
}

}  // namespace zavropos::sale
