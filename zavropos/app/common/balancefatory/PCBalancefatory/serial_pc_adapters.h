// The fourteen PC-scale adapters without a vendor library: thirteen on the serial line "COM2"
// (its device comes from config.json "SerialPorts") and VrelYH behind the local weighing service.
#pragma once

#include <string_view>

#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"

namespace zavropos::pcbalancefatory {

// The adapter of an adapter name ("VrelADSA", ..., "VrelYH"); null for any other.
const PCBalanceFunc* SerialPCAdapter(std::string_view adapter);

// The reply rule of a serial adapter applied to a reply; the empty reading for another name.
model::VRELWeightData DecodeSerial(std::string_view adapter, std::string_view reply);
// VrelYH's rule applied to the service's answer buffer.
model::VRELWeightData DecodeYH(std::string_view buffer);

}  // namespace zavropos::pcbalancefatory
