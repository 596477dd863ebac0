// The online channels as the payment core sees them (pay::IChannels).
#pragma once

#include <memory>

#include "zavropos/app/pay/pay_api.h"

namespace zavropos::pay {

// The online channels.
std::unique_ptr<IChannels> NewChannels();

// Installs the channels' hooks of the payment core and the completion: which bills keep a trade
// or a refund open, and which refunds bind a return to its channel's key.
void BindChannels();

// At the start of the sale screen: the trades a kill left unsettled are settled first (a paid
// one gets its row in the unfinished bill of its flow number, or is refunded), then the oldest
// unfinished bill is reopened, and finished when its rows already cover it.
void ResumeWithTrades();

}  // namespace zavropos::pay
