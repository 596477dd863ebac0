// The adapters of the pricing scales behind a local weighing service on TCP.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zavropos/app/common/balancefatory/balancefatory.h"

namespace zavropos::balancefatory {

// ACS_L (service port AcsPort), DIBALCS1100 and DIBALCS1100N (DibalPort): each call opens a
// connection, sends the request, reads once (waiting at most 1 s to connect and 1 s for the
// answer) and closes it; a failure prints one console line ("连接错误:", "发送错误:" or
// "接收错误:" and the error) and gives no weight with GaveUp set. Null for any other code.
const BalanceFunc* ServiceAdapter(std::string_view code);

// One request to the weighing service on `port` of the configured host, on a connection of its
// own: with `answer`, the whole 1024-byte answer buffer as text (zero bytes behind the answer
// included), else "" once sent; nullopt after the console line of a failure.
std::optional<std::string> AskWeighingService(int port, std::string_view request,
                                              bool answer = true);

}  // namespace zavropos::balancefatory
