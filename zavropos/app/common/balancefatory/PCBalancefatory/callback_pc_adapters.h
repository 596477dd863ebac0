// The PC scales whose library calls a weight handler of ours (VrelDJ_TSX4, VrelHX, VrelYJYPC:
// each keeps its last reading under a lock of its own, which the handler and the reading take)
// or answers in value buffers (VrelDJ_TSX3, VrelSTIPS, VrelRDAURORAS1, VrelRDY1PC, VrelEH150S,
// VrelYjyL1LJPC). Binding and Init as the other library models.
#pragma once

#include <string_view>

#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"

namespace zavropos::pcbalancefatory {

// The adapter of an adapter name of this family; null for any other.
const PCBalanceFunc* CallbackPCAdapter(std::string_view adapter);

}  // namespace zavropos::pcbalancefatory
