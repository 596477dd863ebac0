// The 25 frame adapters of the serial pricing scales, by model code.
#pragma once

#include <string_view>

#include "zavropos/app/common/balancefatory/balancefatory.h"

namespace zavropos::balancefatory {

// The serial adapter of a model code ("ACS15", "L10PC", ...); null for any other code.
const BalanceFunc* SerialAdapter(std::string_view code);

// ACS15Ab's second way of reading, used when pos_is_AcsAa5a is not "1".
BalanceData ListenData(std::string_view text);

// What PS1X finds in a text, without the adapter's wait of 100 ms before it looks.
BalanceData PS1XFrame(std::string_view text);

}  // namespace zavropos::balancefatory
