// One action of the cloud platform as the sale core sends it: the common fields, the TenantCode
// that carries the merchant number and a one-request key encrypted for the platform, the signed
// headers, and the reply read into the kinds the callers turn into their messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/status.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {

struct CloudReply {
  enum class Kind { Accepted, Refused, Transport, Empty, Undecodable };
  Kind kind = Kind::Transport;
  int64_t code = 0;
  // The platform's Message when refused; the error text of a transport or decoding failure.
  std::string message;
  Json data;     // "Data" of an accepted reply
  Status error;  // the failure with its frames (transport, undecodable)
};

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

// Posts `record` as `action` with the signed headers, the proxy setting and the time-out.
CloudReply PostCloudAction(const CloudSession& session, const std::string& action,
                           const Json& record, int timeoutSeconds);

}  // namespace zavropos::sale
