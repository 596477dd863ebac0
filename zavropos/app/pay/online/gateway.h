// The gateway form of the pay-service envelope as the online channels use it: a request sealed
// under the key of a named index with the operation's outer fields in their order, and the
// checks of a signed answer whose inner part echoes the request's random texts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/pay/online/records.h"

namespace zavropos::pay::online {

using Json = nlohmann::ordered_json;

inline constexpr const char* kZvpKeyIndex = "82348679";
inline constexpr const char* kBankKeyIndex = "36517051";

// The request body: `outer` with its values of "req_rsa_index", "req_rsa_data" and
// "req_aes_data" filled in place (the keys keep the order the caller gave; missing ones are
// appended), the business data sealed under the keys' K and V. The key record could not be
// sealed: the error ("准备数据出错!" is the channels' text for it).
Result<std::string> BuildGatewayRequest(const gfunc::PayEnvelopeKeys& keys,
                                        const std::string& keyIndex, std::string_view publicKey,
                                        const Json& business, Json outer);

// How an answer of the gateway form came out.
enum class Verdict {
  Authentic,  // the inner answer is the gateway's and answers this request
  Refused,    // the gateway said FAIL: the operation failed with `text`
  Unknown,    // nothing can be told about the trade from it: `text` says why ("" for none)
};
struct GatewayAnswer {
  Verdict verdict = Verdict::Unknown;
  std::string text;
  bool innerRead = false;  // `inner` holds the decrypted inner answer (even if not authentic)
  ZvpRetInfo inner;
};

// The checks of an answer, in their order. `create` selects the create's order of the FAIL
// rules (an outer FAIL with a message refuses before anything is decrypted).
GatewayAnswer CheckGatewayAnswer(const Result<std::string>& body, bool create,
                                 const gfunc::PayEnvelopeKeys& keys, std::string_view publicKey);

// The relay form. The keys of one request come from one GUID of 32 hex digits: the AES key and
// vector a letter and 15 digits each (from overlapping stretches), the echoes A and B two letters
// and the first or last 16 digits.
gfunc::PayEnvelopeKeys NewRelayKeys();

// The relay's request body: `outer` with "req_rsa_data" and "req_aes_data" filled in place (the
// key record sealed under the key of index 82348679, `aesPart` under the keys' K and V).
Result<std::string> BuildRelayRequest(const gfunc::PayEnvelopeKeys& keys,
                                      std::string_view publicKey, const Json& aesPart, Json outer);

// Upper case of ASCII letters; blanks cut at both ends.
std::string Upper(std::string s);
std::string Trim(const std::string& s);

}  // namespace zavropos::pay::online
