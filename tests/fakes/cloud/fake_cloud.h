// FakeCloudPlatform: the cloud retail platform as the till meets it. The handshake endpoint
// ("platform/api/clientsystem/shakehands"), the operator login ("client/clientsystem/login"), the
// token ("authorization/client/token") and the client API ("api/v1/clientpos/post?action=").
// "GET /fake/opened" lists the requests opened so far (action, merchant, operator, whether the
// sign held, the body), for tests that reach the fake only over HTTP.
// It holds an RSA-2048 key pair made when it is constructed (the till is given the public half),
// opens each request's TenantCode with the private half (merchant number, request key, time),
// decrypts the AES fields under that key (passwords, the operator code), rebuilds each action's
// sign from the raw body and the headers, and records every request so opened.
//
// With RequireSession, an action whose apptoken or appkey is not the current session's is
// answered with code 103. The actions answer what a test queues for them (the last one stays);
// without a queued reply an action served by Serve answers through its handler,
// "bill/commitpay" and "bill/confirmpay" keep the charges per BillNo (a bill is charged once
// however often it is sent), "bill/commitreturnpay" keeps the returns per BillNo likewise,
// "system/clientinfo" enrols the till under its PosId, and any other action {"Code":0} with empty
// data.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

struct CloudRequest {
  // Of the client API; "shakehands", "login", "token" for the session steps, "connection test"
  // for the till's bare post to the handshake address.
  std::string action;
  std::map<std::string, std::string> headers;  // names in lower case
  nlohmann::ordered_json body;                 // discarded when the body is no JSON
  std::string merchantId, requestKey, time;    // the fields of TenantCode
  std::string tenantError;                     // why TenantCode could not be opened
  std::string oldPass, newPass;                // decrypted under the request key
  std::string operatorCode, password;          // of a login, decrypted
  std::string signText;                        // the canonical text the fake rebuilt
  bool signOk = false;                         // the sign header is the MD5 of it
  std::map<std::string, std::string> form;          // the text parts of a multipart form
  std::map<std::string, Received::FilePart> files;  // its file parts
};

class FakeCloudPlatform : public RecordingFake {
 public:
  FakeCloudPlatform();
  ~FakeCloudPlatform() override;

  const std::string& PublicKeyPem() const { return publicPem_; }
  // "http://127.0.0.1:<port>/platform/api/clientsystem/shakehands".
  std::string HandshakeUrl() const { return BaseUrl() + "platform/api/clientsystem/shakehands"; }

  // Answers `action` by `handler` (called under the fake's data lock, after the session check)
  // whenever no reply is queued for it: the platform's further actions are added this way. An
  // empty handler takes the action back.
  using ActionHandler = std::function<Reply(const CloudRequest&)>;
  void Serve(const std::string& action, ActionHandler handler);
  // Keeps a group of actions whose handlers Serve holds alive as long as the fake.
  void Keep(std::shared_ptr<void> group) { kept_.push_back(std::move(group)); }

  // Queues a reply body for `action`; the last queued one answers every later request.
  void Answer(const std::string& action, std::string body);
  // Forgets the replies queued for `action` and answers it with `body` from now on.
  void Replace(const std::string& action, std::string body);
  // Forgets the replies queued for `action`: its handler or the usual answer answers it again.
  void Forget(const std::string& action);
  // The requests so far, opened, in order of arrival; those of one action.
  std::vector<CloudRequest> Opened() const;
  std::vector<CloudRequest> OpenedOf(const std::string& action) const;

  // The merchant the handshake knows, its application's id and key, tenant and product type.
  void SetMerchant(const std::string& merchantId, int productType = 3, int64_t tenantId = 501);
  // The till as the login reply names it: its branch (id, number, name), its client id at the
  // platform, and the till number the enrolment gives.
  void SetTill(int64_t branchId, const std::string& branchCode, const std::string& branchName,
               int64_t posClientId, const std::string& posId);
  // An operator the login accepts.
  void AddOperator(const std::string& code, const std::string& password);
  // The online mall's shop, key and iv the login hands out (none without).
  void SetMall(const std::string& shopId, const std::string& key, const std::string& iv);
  // Answers actions whose apptoken or appkey is not the current session's with code 103.
  void RequireSession(bool on);
  // Makes the current token invalid, as the platform does when a session ends.
  void ExpireToken();
  // The token the last token request handed out.
  std::string CurrentToken() const;
  // The application key the last handshake handed out.
  std::string AppKey() const;
  // With `on`, every handshake hands out a new application key (the platform's keys of two
  // sessions differ): a request sending one session's key beside another's token is answered 103
  // under RequireSession.
  void RotateAppKeys(bool on);

  // Serves `content` at BaseUrl() + "files/" + name (the study data's downloads).
  void ServeFile(const std::string& name, std::string content);
  // Answers the actions the hook takes (its reply body; none: the usual answer), after the queued
  // replies; called under the fake's lock. Empty: none.
  using ActionHook = std::function<std::optional<std::string>(const std::string& action,
                                                              const nlohmann::ordered_json& body)>;
  void SetActionHook(ActionHook hook);

  // Serves GET and POST at "/scan/" + `path` (the scan-login service, whose address is a setting
  // of its own) by `handler`, called without the fake's data lock; unknown paths answer 404.
  void ServeScanPath(const std::string& path, Handler handler);
  // Decides whether a login by QR code (LoginType 1) of `operatorCode` under `fingerPrint` is
  // one the platform confirmed; without it every such login is refused. Called under the lock.
  using ScanCheck =
      std::function<bool(const std::string& fingerPrint, const std::string& operatorCode)>;
  void SetScanCheck(ScanCheck check);

  // How often a bill was charged by "bill/commitpay", and confirmed.
  int Charges(const std::string& billNo) const;
  int Confirmations(const std::string& billNo) const;
  // How often a return by bill was taken by "bill/commitreturnpay" (0 or 1).
  int Returns(const std::string& billNo) const;
  // Called (under the fake's lock) with the body of each bill's first "bill/commitpay", the one
  // that charges it: the member fake takes its stored-value lines off the balances.
  using CommitHook = std::function<void(const nlohmann::ordered_json& body)>;
  void OnFirstCommit(CommitHook hook);
  // Called likewise with the body of each return bill's first "bill/commitreturnpay".
  void OnFirstReturnCommit(CommitHook hook);

  // Holds the answer to the `attempt`-th request of `action` from now on (1 = the next) for
  // `delay` before sending it, without holding the fake's data lock, so the other actions answer
  // meanwhile: a client whose limit is shorter times out on that one request alone.
  void Stall(const std::string& action, int attempt, std::chrono::milliseconds delay);

 private:
  struct Keys;
  CloudRequest open(const Received& r) const;
  Reply action(const Received& r);
  Reply answer(const Received& r, std::chrono::milliseconds& hold);
  Reply shakehands(const Received& r);
  Reply login(const Received& r);
  Reply token(const Received& r);
  std::string publicPem_;
  std::unique_ptr<Keys> keys_;
  std::map<std::string, std::vector<std::string>> replies_;
  std::map<std::string, ActionHandler> handlers_;
  int64_t branchId_ = 11, posClientId_ = 3;
  std::string branchCode_ = "0001", branchName_ = "翠屿一店", posId_ = "1001";
  std::vector<CloudRequest> opened_;
  std::string merchantId_ = "M42";
  int productType_ = 3;
  int64_t tenantId_ = 501;
  std::string appId_ = "app-7", appKey_ = "key-7f3a", tenantKey_ = "tenant-key-9";
  std::map<std::string, std::string> operators_;
  std::string mallCode_;  // "shop\tkey\tiv", or empty
  bool requireSession_ = false;
  std::string token_;
  int tokens_ = 0;
  std::map<std::string, int> charges_, confirmations_, returns_;
  std::map<std::string, std::string> servedFiles_;
  ActionHook hook_;
  CommitHook commitHook_, returnHook_;
  std::map<std::string, Handler> scanPaths_;
  ScanCheck scanCheck_;
  std::vector<std::shared_ptr<void>> kept_;
  bool rotateKeys_ = false;
  int handshakes_ = 0;
  std::map<std::string, int> asked_;  // requests of each action so far
  std::map<std::string, std::map<int, std::chrono::milliseconds>> stalls_;
};

}  // namespace zavropos::fakes
