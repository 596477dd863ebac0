// What the data exchange says to the cashier's pages: a notice, and a call that does not wait.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

// Shows the text as a notice ("ShowMsg" on "CallCommonFunc", not waited for).
void ShowText(const std::string& text);

// Sends the call with the function id on the event, not waiting for an answer; the bridge's
// failure to send it.
Status SendToPages(const std::string& funcId, const std::string& event,
                   const nlohmann::ordered_json& data);

}  // namespace zavropos::dataexchange
