// The maker's aggregated channel: its protocol over the shared trade flow.
#pragma once

#include <string>

#include "zavropos/app/pay/online/flow.h"

namespace zavropos::pay::online {

const Protocol<ZvpRetInfo>& ZvpProtocol();

// The channel call of the aggregated channel: blocks until the worker's end or the cancel.
void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step);

}  // namespace zavropos::pay::online
