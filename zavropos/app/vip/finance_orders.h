// The member service's finance orders as the stored-value payment and the recharge send them:
// an order whose answer is lost is asked for by its number before anything is sent again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

enum class Sent { Applied, Refused, Unknown };
struct SendResult {
  Sent how = Sent::Unknown;
  YunVipDTOBase answer;
};

// A finance order as the till sent it: its number, card and amount in fen. An order the service
// finds under the number is this one only when it names all three.
struct FinanceOrderId {
  std::string orderNo, cardNo;
  int64_t fen = 0;
};

// Asks the finance order `id` with the back-off of SetSavQueryBackoff: Applied (the service has
// it), Refused (it answers that it has no order of the number) or Unknown (no answer, or an order
// that is not this one).
SendResult AskFinanceOrder(const FinanceOrderId& id);
// Sends a finance order: an unknown outcome, or a refusal that is not one of the service's definite
// refusals, is asked by its number; an order the service does not have after an unknown outcome
// is sent once more under the same number (the service takes a number once).
SendResult SendFinanceOnce(const FinanceOrderId& id, const std::function<YunVipDTOBase()>& send);

}  // namespace zavropos::vip
