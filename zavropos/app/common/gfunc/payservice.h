// The maker's pay-service envelope: a per-request key record sealed with the service's RSA key,
// the request JSON in AES-CBC under that record's key and vector, and signed replies whose data
// is sealed the same way. The merchant-information load, the balance message and the settings
// page's QR request all travel in it; each caller logs the failing step in its own words, so the
// steps are separate functions.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/clock.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// Settings of the pay service: the gateway's base address (ending with "/", the paths are
// appended), its RSA-1024 public key of index 36517051 (PEM text or the bare base64 body), and
// the AES key and vector of the stored account choice pos_bank_info.
struct PayServiceSettings {
  std::string gatewayUrl;
  std::string publicKey;
  std::string bankInfoKey;
  std::string bankInfoIv;
};
// The config.json settings PayServiceBase, PayPublicKey, PayBankInfoKey and PayBankInfoIV, each
// taking the build's default when absent or empty (a base address gets its trailing "/"); or the
// settings a test installed. Thread-safe.
PayServiceSettings GetPayServiceSettings();
// Tests: installs settings that replace those of config.json; an empty gatewayUrl restores them.
void SetPayServiceSettings(PayServiceSettings settings);

// The four random texts of one request, 16 lower-case hex digits each, drawn independently from
// the secure random source: K the AES key, V its vector, A the echo in the key record, B the echo
// in the request.
struct PayEnvelopeKeys {
  std::string K, V, A, B;
};
PayEnvelopeKeys NewPayEnvelopeKeys();

// The key record {"k","v","r"} sealed with the public key (base64), or RsaEncrypt's failure.
Result<std::string> SealPayKeyRecord(const PayEnvelopeKeys& keys, std::string_view publicKey);

// The envelope body {"req_rsa_index","req_aes_data","req_rsa_data"} of the request JSON, given
// the sealed key record; or the AES failure.
Result<std::string> BuildPayEnvelope(const PayEnvelopeKeys& keys, const std::string& sealedRecord,
                                     const nlohmann::ordered_json& request);

// A reply of the gateway as received: all five values are texts.
struct PayReply {
  std::string code, msg, rsp_aes_data, rsp_time, sign;
};

// The reply read from its body; a body that is no JSON object, or a value of another kind than
// text, is an error (the values read so far are kept).
Result<PayReply> ReadPayReply(const std::string& body);

// Success when the reply's signature (RSA-SHA1 over code=…&msg=…&rsp_aes_data=…&rsp_time=…,
// UTF-8, values as received) verifies with the public key.
Status VerifyPayReply(const PayReply& reply, std::string_view publicKey);

// The reply's data decrypted with the request's key and vector.
Result<std::string> OpenPayReply(const PayReply& reply, const PayEnvelopeKeys& keys);

// "yyyy-mm-dd hh:mm:ss" of the moment in China time (UTC+8), whatever the machine's zone.
std::string ChinaTimestamp(os::TimePoint t);
// The same moment as the till's local "yyyy-mm-dd hh:mm:ss" of a China-time text of exactly that
// form (what the pay gateways answer and what the till sends them); nullopt for any other text.
std::optional<std::string> ChinaTimeAsLocal(std::string_view chinaText);

}  // namespace zavropos::gfunc
