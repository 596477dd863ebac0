// The member service's finance orders as the stored-value payment and the recharge send them:
// an order whose answer is lost is asked for by its number before anything is sent again.
#pragma once

#include <functional>
#include <string>

#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

enum class Sent { Applied, Refused, Unknown };
struct SendResult {
  Sent how = Sent::Unknown;
  YunVipDTOBase answer;
};

// Asks the finance order of `orderNo` with the back-off of SetSavQueryBackoff: Applied (the
// service has it), Refused (it answers that it has none) or Unknown (no answer).
SendResult AskFinanceOrder(const std::string& orderNo);
// Sends a finance order: an unknown outcome is asked by its number; an order the service does
// not have is sent once more under the same number (the service takes a number once).
SendResult SendFinanceOnce(const std::string& orderNo, const std::function<YunVipDTOBase()>& send);

}  // namespace zavropos::vip
