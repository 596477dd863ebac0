// The sale core's questions to the merchant's back office (stock, batches, serial numbers): a POST
// without body whose arguments stand in the URL query, each value escaped, bounded in time, and
// the plain-text answer with the wrapping the back office may put around it taken off.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::sale {

// The arguments of a query in the order they are sent.
using QueryArgs = std::vector<std::pair<std::string, std::string>>;

// The time bounds of these queries: connected within 5 s, answered within 15 s.
struct QueryLimits {
  int connectSeconds = 5;
  int totalSeconds = 15;
};
QueryLimits BackOfficeQueryLimits();
// Tests shorten the bounds; a value of 0 or less keeps that bound's default. Thread-safe.
void SetBackOfficeQueryLimits(const QueryLimits& limits);

// The back-office address (ServiceUrl) + `path` + "?" + the arguments, each value URL-escaped.
std::string BackOfficeQueryUrl(const std::string& path, const QueryArgs& args);

// POSTs the query without body; the answer's body for status 200. A transport failure, a time-out
// or another status is an error (nothing is logged here).
Result<std::string> BackOfficeQuery(const std::string& path, const QueryArgs& args);

// The text of an answer: a JSON string decoded to its text; otherwise the body with every
// escaped quote (\") turned back into a plain quote and the outer quotes taken off.
std::string ReplyText(std::string_view body);

}  // namespace zavropos::sale
