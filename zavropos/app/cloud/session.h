// The till's one session with the cloud platform: the handshake that answers the API address and
// the application's id and key, the operator's login that answers the tenant key, the token, and
// their renewal under one lock by every sender; the till's enrolment; the platform's settings.
//
// Every write of the session, of the identity values and of their settings happens under
// CySessionLock; a renewal holds it across its requests (up to four of 15 s), so senders wait for
// a running renewal and then read one snapshot. Nothing secret (password, keys, token) is logged.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::cloud {

using Json = nlohmann::ordered_json;

// The settings of config.json the platform's client reads, with their defaults.
struct CloudSettings {
  std::string ProductionHost;  // "CyHost": base of the production handshake endpoint
  std::string TestHost;        // "CyTestHost": used when CyTest is "1"
  std::string PublicKey;       // "CyPublicKey": the platform's RSA public key (PEM)
  std::string PasswordSalt;    // "CyPasswordSalt": the 27-character salt of cashier passwords
  std::string MallShopApi, MallMicroShop, MallTestShopApi, MallTestMicroShop;  // mall hosts
  // (none of the hosts has a default: they are the platform's and the mall's operators' settings)
};
CloudSettings Settings();

// The setting that holds the platform's host: "CyTestHost" when CyTest is "1", else "CyHost".
std::string PlatformHostSetting();
// The handshake endpoint for the CyTest setting: a host and
// "/platform/api/clientsystem/shakehands"; empty while that host is unset (the handshake then
// fails naming the setting).
std::string HandshakeUrl();

struct CySession {
  std::string ApiBase;        // ends with "/" (empty before a handshake)
  std::string LoginHostName;  // where the back office opens
  std::string AppId, AppKey;  // from the handshake's TokenAccount
  int64_t TenantId = 0;
  std::string TenantKey;  // from the login
  std::string AppToken;   // from the token request
  // The operator the renewals log in as (set by the cloud login).
  std::string OperatorCode, Password;
  int LoginType = 0;  // 1: by QR code
  std::string FingerPrint;
};

// The lock of the session and of every renewal.
std::mutex& CySessionLock();

// A copy of the session, taken under the lock.
CySession SessionSnapshot();
// Sets the operator whose credentials every renewal uses (the cloud login), under the lock.
void SetSessionOperator(const std::string& code, const std::string& password, int loginType,
                        const std::string& fingerPrint);
// The code of a login by QR code about to be made, under the lock (the login sends it; the
// operator's credentials stay those of the running session until the platform accepts it).
void SetScanFingerPrint(const std::string& fingerPrint);
// Test support: an empty session, the times due again.
void ResetSessionForTest();

struct CyAnswer {
  bool ok = false;
  std::string message;
  Json loginReply;  // the decoded login reply, when the login answered
};

// Renews the session. With `check`: everything when the last login is more than 24 whole hours
// old, only the token when the last token is more than 100 whole minutes old, else nothing (not
// ok, empty message). Without: handshake, login and token. Stops at the first failing step with
// its message; what the steps before stored stays. Holds CySessionLock throughout.
CyAnswer CyGetBaseData(const std::string& merchantId, const std::string& operatorCode,
                       const std::string& password, int loginType, bool check);

// Enrols the till ("system/clientinfo", no renewal) and stores the PosId the platform gives it
// (config.json written). The lock is taken only to store it.
std::pair<bool, std::string> CyRegisterClientinfo();

// The three steps of a renewal, for CyGetBaseData; the caller holds CySessionLock.
std::pair<bool, std::string> cyShakehands(const std::string& merchantId, std::string& shakehands);
CyAnswer cyLogin(const std::string& shakehands, const std::string& operatorCode,
                 const std::string& password, int loginType);
std::pair<bool, std::string> cyGetToken();

// The sale core's session role bound to this session: snapshots, renewals with the stored
// operator, the signature text, the password salt.
class PlatformCloud final : public sale::ICloud {
 public:
  std::optional<sale::CloudSession> Session() override;
  void Renew(bool check) override;
  std::string SignText(const Json& body,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& action) override;
  std::string PasswordSalt() override;
};

}  // namespace zavropos::cloud
