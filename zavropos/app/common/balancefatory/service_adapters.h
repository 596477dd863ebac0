// The adapters of the pricing scales behind a local weighing service on TCP.
#pragma once

#include <string_view>

#include "zavropos/app/common/balancefatory/balancefatory.h"

namespace zavropos::balancefatory {

// ACS_L (service port AcsPort), DIBALCS1100 and DIBALCS1100N (DibalPort): each call opens a
// connection, sends the request, reads once (waiting at most 1 s to connect and 1 s for the
// answer) and closes it; a failure prints one console line ("连接错误:", "发送错误:" or
// "接收错误:" and the error) and gives no weight. Null for any other code.
const BalanceFunc* ServiceAdapter(std::string_view code);

}  // namespace zavropos::balancefatory
