// The online channels as the payment core sees them (pay::IChannels).
#pragma once

namespace zavropos::pay {

// Binds the online channels in place of the stand-in.
void BindChannels();

// At the start of the sale screen: the trades a kill left unsettled are settled first (a paid
// one gets its row in the unfinished bill of its flow number, or is refunded), then the oldest
// unfinished bill is reopened, and finished when its rows already cover it.
void ResumeWithTrades();

}  // namespace zavropos::pay
