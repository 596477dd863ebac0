// One action of the cloud platform as every sender sends it: the common fields, the TenantCode
// that carries the merchant number and a one-request key encrypted for the platform, the signed
// headers, the one compact JSON text of bodies and signed values, the session's renewal and the
// one resend after the platform's "session no longer valid", and the reply read into the kinds
// the callers turn into their messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/status.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {

struct CloudReply {
  enum class Kind { Accepted, Refused, Transport, Empty, Undecodable };
  Kind kind = Kind::Transport;
  int64_t code = 0;
  // The platform's Message when refused; the error text of a transport or decoding failure.
  std::string message;
  Json data;     // "Data" of an accepted reply
  Status error;  // the failure with its frames (transport, undecodable, not built)
  // False when the request could not be built (its TenantCode did not encrypt, or there is no
  // session): nothing went out, and `error` says why. The kind is then Transport.
  bool sent = true;
  // Of a transport failure: how it came about.
  http::TransportKind transport = http::TransportKind::None;
};

// The platform's code for "the session is no longer valid".
inline constexpr int64_t kSessionExpired = 103;

// The TenantCode of one request and its key (16 lower-case hexadecimal characters).
struct TenantCode {
  std::string code;
  std::string requestKey;
};

// Builds a TenantCode from the merchant number for the platform's key; fails when the key does
// not encrypt.
Result<TenantCode> MakeTenantCode(const CloudSession& session);

// The fields every record starts with: AppName, AppVersion, PosId.
Json CloudRecord(const CloudSession& session);

// The compact JSON text of a body and of a nested value that is signed: keys in their order, no
// blanks, texts as UTF-8, a float as its shortest decimal without exponent (1.5, 10, 0.1).
std::string CloudJsonText(const Json& value);

// Reads the body of an answered request into a reply (ReadCloudReply, or a reader of the caller's
// own for replies too large to hold as one JSON value).
using CloudReplyReader = std::function<CloudReply(const std::string& body)>;

// Posts `record` once as `action` with the signed headers, the proxy setting and the time-out
// (0: none). The HTTP status is not examined: a body that decodes is the answer.
CloudReply PostCloudAction(const CloudSession& session, const std::string& action,
                           const Json& record, int timeoutSeconds,
                           const CloudReplyReader& read = nullptr);

// Reads the platform's reply envelope {"Code", "Message", "Data"} of a request that was answered.
CloudReply ReadCloudReply(const std::string& body);
// The same of a body parsed already: `j` discarded when it was no JSON text, `why` saying how.
CloudReply ReadCloudReply(Json j, const std::string& why);

// Builds the record of one attempt from the session snapshot it is sent under; a failure ends
// the call before anything is sent.
using CloudRecordBuilder = std::function<Result<Json>(const CloudSession& session)>;

// The sender every action goes through. With `renew`, the session is renewed when due (Cloud's
// Renew with check true) before the request, and after a reply with code 103 it is renewed whole
// (check false), the record built anew (new TenantCode, time, nonce, sign) and sent once more; a
// second 103, or 103 without `renew`, is a refusal. Each attempt takes one snapshot of the
// session after its renewal, so a renewal in another task never mixes two sessions' token and
// key. No session: not sent. At most two requests; a transport failure is never resent.
CloudReply PostCloudAction(const std::string& action, const CloudRecordBuilder& build,
                           int timeoutSeconds, bool renew, const CloudReplyReader& read = nullptr);

}  // namespace zavropos::sale
