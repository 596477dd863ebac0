// The envelope of every request to the maker's own service (update check, usage report,
// component list, crash report, settings templates): the request record AES-encrypted under a
// session key made afresh for each request, that key RSA-encrypted under the maker's public key;
// the reply encrypted under the same session key and signed with the maker's private key.
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::upgrade {

// Names the maker's key pair; sent in every request.
inline constexpr const char* kServiceKeyIndex = "11392115";

// The maker's service as the settings give it.
struct MakerService {
  std::string Base;       // address ending in "/"; "" when not configured
  std::string PublicKey;  // PEM text, or its bare base64 body
  std::string Iv;         // the fixed AES-CBC IV of requests and replies: 16 ASCII letters
};

// The settings MakerServiceBase, MakerPublicKey and MakerServiceIV of config.json, each taking
// the build's default when it is absent or empty (a Base gets its trailing "/"). Thread-safe.
MakerService GetMakerService();

// A sealed request: the body to post and the session key that opens its reply.
struct SealedRequest {
  std::string Body;
  std::string SessionKey;  // 16 lower-case hex digits; kept only as long as the exchange
};

// Seals the request record's JSON text: {"rsa_index","rsa_data","aes_data"} on one line with a
// new session key from the secure random source. A failure (nothing to send): the RSA routine's
// error for an unreadable key ("key error", the parser's error) or the AES error for a bad IV.
Result<SealedRequest> SealServiceRequest(const MakerService& service, std::string_view recordJson);

// Why a reply could not be opened, in the order the checks run.
enum class ReplyFailure {
  None,
  EnvelopeUnreadable,  // not a JSON object (an empty body included), or Data/Sign not texts
  SignatureMissing,    // Sign empty (tested before Data)
  DataMissing,         // Data empty
  SignatureInvalid,    // Sign is no RSA-SHA1 signature of the Data text under the public key
  DecryptionFailed,    // Data does not decrypt under the session key and the IV
};

struct ServiceReply {
  ReplyFailure Failure = ReplyFailure::None;
  Status Err;        // the failing step's error with its call frames (for "%+v"); ok on success
  std::string Text;  // the reply record's JSON text; "" on failure
  bool ok() const { return Failure == ReplyFailure::None; }
};

// Opens the reply body {Data, Sign} of a request sealed with `sessionKey`: exactly one failure
// of the list above, or the decrypted text. Never throws for any body.
ServiceReply OpenServiceReply(const MakerService& service, std::string_view body,
                              std::string_view sessionKey);

// POSTs the sealed body to Base + path (no leading "/": "api/Version") with the JSON headers and
// the process-wide proxy, the whole exchange limited to `seconds`. The body for status 200;
// otherwise "网络连接异常,请检查网络：" and the status line, or the transport's error. An empty
// Base sends nothing: "未设置厂商服务地址".
Result<std::string> PostServiceRequest(const MakerService& service, std::string_view path,
                                       const std::string& body, int seconds);

}  // namespace zavropos::upgrade
