// The sale core's background tasks (payment start, scan-to-pay, guides, member coupons...),
// each on a thread of its own under the panic guard of kind 0, and the first-use guides.
#pragma once

#include <functional>
#include <string>

namespace zavropos::sale {

// Starts `task` in the background under CatchPanic(0).
void Spawn(std::function<void()> task);

// Blocks until no background task of the sale core runs (tests).
void WaitBackgroundForTest();

// The guide step: when the logged-in operator's id does not occur in the till parameter
// `param` (ids joined by "|"), sends `funcId` on "CallCommonFunc" and appends "|" and the id to
// the parameter (pos.json and the till-parameter cache).
void GuideStep(const std::string& funcId, const std::string& param);

// The logged-in operator's id ("" when nobody is logged in).
std::string CurrentOperId();

}  // namespace zavropos::sale
