/*
 * Plays the cloud platform over HTTP for tests, from the handshake to the bill payments. The
 * handshake hands out the app key, the login the tenant key, and the token request proves both to
 * obtain the token that later actions carry. The requests of these four kinds first pass through
 * open, which decodes them, checks the signature and unseals the tenant code, and are then kept
 * for the test to read. Answers come from what the test has set, else from built-in defaults. The
 * state is shared between server threads and the test under the data lock.
 */
#include "tests/fakes/cloud/fake_cloud.h"

#include <openssl/evp.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/fakes/rsa_keys.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

using OJson = nlohmann::ordered_json;
// The actions share this one address; the "action" parameter tells them apart.
constexpr const char* kPath = "/api/v1/clientpos/post";
// Goes out with HTTP status 200: the refusal lies in the Code field.
constexpr const char* kExpired = R"({"Code":103,"Message":"会话已失效,请重新登录"})";

// An empty text decodes successfully to nothing, so a caller that needs data must test for
// emptiness as well.
bool unbase64(const std::string& in, std::string& out) {
  // Four characters decode to at most three bytes, so a buffer of the input's length is large
  // enough.
  out.assign(in.size(), '\0');
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  int len = 0, tail = 0;
  EVP_DecodeInit(ctx);
  // The update step returns 0 or 1 on success and -1 on error, while the final step must return
  // exactly 1, which it does not for an incomplete last group.
  bool ok = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(in.data()),
                             static_cast<int>(in.size())) >= 0 &&
            EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
  EVP_ENCODE_CTX_free(ctx);
  out.resize(ok ? static_cast<size_t>(len + tail) : 0);
  return ok;
}

// 32 uppercase digits, high half first: the byte 0x3A gives "3A". Signatures are compared as text,
// so the case counts.
std::string md5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Empty fields are kept, so the number of parts is the separators plus one: two tabs in a row give
// an empty part between them, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Gives "" for a missing key, a value that is no text, or a body that did not parse, so callers
// need no checks of their own.
std::string text(const OJson& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

// The platform's own reading of a signed value: texts raw, numbers and nested values as their
// compact JSON, nothing for null, an empty text or {}.
std::string signedText(const OJson& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  // The ordered type prints nested keys in the order received; sorting them would change the
  // signed text. An empty array stays as [] and is signed.
  std::string t = v.dump();
  return t == "{}" ? "" : t;
}

// Builds the text that is signed: names starting with A to Z first, then the rest, each group
// sorted by the map. Action "a", timestamp 5 and the body {"b":1,"BillNo":"X"} give
// BillNo=X&action=a&b=1&timestamp=5.
std::string canonical(const OJson& body, const std::map<std::string, std::string>& headers,
                      const std::string& action) {
  std::map<std::string, std::string> upper, rest;
  for (const char* h : {"apptoken", "timestamp", "noncestr", "appkey"})
    if (auto it = headers.find(h); it != headers.end()) rest[h] = it->second;
  // Present in each text, so there is always a trailing "&" for pop_back to remove.
  rest["action"] = action;
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      std::string v = signedText(it.value());
      // A field without a value is left out entirely, name included.
      if (v.empty()) continue;
      char first = it.key().empty() ? 0 : it.key()[0];
      (first >= 'A' && first <= 'Z' ? upper : rest)[it.key()] = v;
    }
  }
  std::string out;
  for (auto* m : {&upper, &rest})
    for (const auto& [k, v] : *m) out += k + "=" + v + "&";
  out.pop_back();
  return out;
}

Reply json(const OJson& j) { return Reply{200, j.dump(), "application/json"}; }

}  // namespace

// A new pair for each fake, so a till must be given the public key of the very instance it talks
// to.
struct FakeCloudPlatform::Keys {
  RsaKey pair = NewRsaKey(2048);
};

// Start comes last, because a request may arrive as soon as the server listens and needs the key
// and the routes.
FakeCloudPlatform::FakeCloudPlatform() : keys_(new Keys) {
  publicPem_ = PublicPem(keys_->pair.get());
  Route("POST", kPath, [this](const Received& r) { return action(r); });
  Route("POST", "/platform/api/clientsystem/shakehands",
        [this](const Received& r) { return shakehands(r); });
  Route("POST", "/client/clientsystem/login", [this](const Received& r) { return login(r); });
  Route("POST", "/authorization/client/token", [this](const Received& r) { return token(r); });
  Route("GET", R"(/files/([^/]+))", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    // Drops the 7 characters of "/files/". The pattern allows no further slash, so a name is a
    // single path segment.
    auto it = servedFiles_.find(r.path.substr(7));
    if (it == servedFiles_.end()) return Reply{404, "not found"};
    return Reply{200, it->second, "application/octet-stream"};
  });
  // For the tests that see the fake only over HTTP (the program): the requests opened so far.
  Route("GET", "/fake/opened", [this](const Received&) {
    OJson list = OJson::array();
    // A body that did not parse is listed as null, since a discarded value has no JSON form.
    for (const auto& c : Opened())
      list.push_back({{"action", c.action},
                      {"merchantId", c.merchantId},
                      {"operatorCode", c.operatorCode},
                      {"signOk", c.signOk},
                      {"body", c.body.is_discarded() ? OJson() : c.body}});
    return json(list);
  });
  auto scan = [this](const Received& r) {
    // The handler is copied under the lock and called after it is released, so it may use the
    // fake's own methods and a slow one does not block other requests.
    Handler h;
    {
      std::lock_guard lock(DataMutex());
      // Drops the 6 characters of "/scan/": a request to /scan/fake/scan looks up "fake/scan".
      auto it = scanPaths_.find(r.path.substr(6));
      if (it != scanPaths_.end()) h = it->second;
    }
    return h ? h(r) : Reply{404, "not found"};
  };
  Route("POST", R"(/scan/(.+))", scan);
  Route("GET", R"(/scan/(.+))", scan);
  Start();
}

// The path is given without "/scan/". One handler serves both GET and POST, and an empty one
// answers 404.
void FakeCloudPlatform::ServeScanPath(const std::string& path, Handler handler) {
  std::lock_guard lock(DataMutex());
  scanPaths_[path] = std::move(handler);
}

// login calls the check with the data lock held, so it must not call methods of this fake that
// take the lock.
void FakeCloudPlatform::SetScanCheck(ScanCheck check) {
  std::lock_guard lock(DataMutex());
  scanCheck_ = std::move(check);
}

// Ends the server before the key and the maps its handlers use are destroyed.
FakeCloudPlatform::~FakeCloudPlatform() { Stop(); }

Reply FakeCloudPlatform::action(const Received& r) {
  std::chrono::milliseconds hold{0};
  Reply reply = answer(r, hold);
  // Outside the data lock: a stalled answer holds up only its own request.
  if (hold.count() > 0) std::this_thread::sleep_for(hold);
  return reply;
}

// Order of answers: the expired session, replies queued by the test, a handler for the action, the
// built-in client info, the hook, the bill actions, and last a general success.
Reply FakeCloudPlatform::answer(const Received& r, std::chrono::milliseconds& hold) {
  CloudRequest seen = open(r);
  std::lock_guard lock(DataMutex());
  const std::string name = seen.action;
  // A missing header reads as "", which would equal the token before one is issued; the test for
  // an empty token rules that out.
  const bool current =
      seen.headers["apptoken"] == token_ && !token_.empty() && seen.headers["appkey"] == appKey_;
  const OJson body = seen.body;
  // Recorded and counted before the session check, so refused requests also appear in Opened and
  // use up an attempt number for Stall.
  opened_.push_back(seen);
  const int attempt = ++asked_[name];
  if (auto s = stalls_.find(name); s != stalls_.end()) {
    if (auto a = s->second.find(attempt); a != s->second.end()) {
      // Passed back to action, which sleeps after the lock is released; the entry is erased, so it
      // delays one request.
      hold = a->second;
      s->second.erase(a);
    }
  }
  if (requireSession_ && !current) return Reply{200, kExpired, "application/json"};
  if (auto it = replies_.find(name); it != replies_.end() && !it->second.empty()) {
    std::string reply = it->second.front();
    // The last reply is never removed: with A and B queued, the answers are A, B, B and so on.
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return Reply{200, reply, "application/json"};
  }
  // Runs with the data lock held, so a handler must not call methods that take it.
  if (auto it = handlers_.find(name); it != handlers_.end()) return it->second(seen);
  if (name == "system/clientinfo")
    return json({{"Code", 0}, {"Message", ""}, {"Data", {{"pos_id", posId_}}}});
  // An empty result from the hook lets the built-in answers below go on.
  if (hook_)
    if (auto hooked = hook_(name, body)) return Reply{200, *hooked, "application/json"};
  const std::string billNo = text(body, "BillNo");
  if (name == "bill/commitpay") {
    // Keyed by the bill: a commit sent again after a lost answer charges nothing more.
    if (charges_[billNo] == 0) {
      charges_[billNo] = 1;
      if (commitHook_) commitHook_(body);
    }
    return json({{"Code", 0}, {"Message", ""}, {"Data", OJson::array()}});
  }
  if (name == "bill/commitreturnpay") {
    // Keyed by the return bill, as the commit: sent again, it is taken once.
    if (returns_[billNo] == 0 && returnHook_) returnHook_(body);
    returns_[billNo] = 1;
    return json({{"Code", 0}, {"Message", ""}, {"Data", OJson::array()}});
  }
  if (name == "bill/confirmpay") {
    // A confirmation needs an earlier commit of the same bill. The lookup may add a zero entry,
    // which Charges reports as 0 just the same.
    if (charges_[billNo] == 0)
      return json({{"Code", 1}, {"Message", "单据未提交支付"}, {"Data", nullptr}});
    confirmations_[billNo] = 1;
    return json({{"Code", 0}, {"Message", ""}, {"Data", nullptr}});
  }
  // An unknown action succeeds with null data, so a test that cares must look for it in Opened.
  return Reply{200, R"({"ErrorCode":"","ModifyTime":"","Code":0,"Message":"","Data":null})",
               "application/json"};
}

Reply FakeCloudPlatform::shakehands(const Received& r) {
  CloudRequest seen = open(r);
  // The till's connection test posts a bare "1" to the handshake address: no handshake.
  const bool test = !seen.body.is_object();
  seen.action = test ? "connection test" : "shakehands";
  std::lock_guard lock(DataMutex());
  if (test) {
    opened_.push_back(std::move(seen));
    return json({{"Code", 2}, {"Message", "not a handshake"}});
  }
  // Copied out first, because seen is moved into the record below.
  const std::string key = seen.requestKey, merchant = seen.merchantId;
  const std::string tenantError = seen.tenantError;
  opened_.push_back(std::move(seen));
  if (!tenantError.empty()) return json({{"Code", 2}, {"Message", tenantError}});
  if (merchant != merchantId_) return json({{"Code", 1}, {"Message", "商户号不存在"}});
  // With rotation on, each accepted handshake replaces the app key, so a token signature or an
  // action still using the former key no longer matches.
  if (rotateKeys_) appKey_ = "key-7f3a-" + std::to_string(++handshakes_);
  // App id and app key travel joined by a tab and encrypted with the request key the till sealed
  // in its tenant code.
  auto account = crypto::AesEncrypt(appId_ + "\t" + appKey_, key, key);
  std::string host = BaseUrl();
  host.pop_back();  // the till appends the "/"
  return json({{"Shakehands", "sh-" + key},
               {"HostName", host},
               {"LoginHostName", "http://office.cuiyu.example/"},
               {"ProductType", productType_},
               {"TenantId", tenantId_},
               {"TokenAccount", account.ok() ? *account : ""},
               {"Code", 0},
               {"Message", ""}});
}

Reply FakeCloudPlatform::login(const Received& r) {
  CloudRequest seen = open(r);
  seen.action = "login";
  std::lock_guard lock(DataMutex());
  // Code and password come encrypted with the request key. If one fails to decrypt, its field
  // stays as open left it and the attempt is still recorded.
  auto oper = crypto::AesDecrypt(text(seen.body, "OperatorCode"), seen.requestKey, seen.requestKey);
  auto pass = crypto::AesDecrypt(text(seen.body, "Password"), seen.requestKey, seen.requestKey);
  if (oper.ok()) seen.operatorCode = *oper;
  if (pass.ok()) seen.password = *pass;
  const std::string code = seen.operatorCode, password = seen.password;
  const std::string key = seen.requestKey;
  // LoginType must be the number 1 for a scan login; without a scan check set, such a login is
  // refused.
  const bool byScan =
      seen.body.is_object() && seen.body.contains("LoginType") && seen.body["LoginType"] == 1;
  const std::string fingerPrint = text(seen.body, "FingerPrint");
  opened_.push_back(std::move(seen));
  auto it = operators_.find(code);
  // A login by QR code carries no password: the platform's own confirmation of the scan stands
  // for it.
  const bool accepted =
      it != operators_.end() &&
      (byScan ? scanCheck_ && scanCheck_(fingerPrint, code) : it->second == password);
  // The same reply for an unknown operator and a wrong password.
  if (!accepted) return json({{"Code", 5}, {"Message", "用户不存在或密码错误"}});
  auto mall = crypto::AesEncrypt(mallCode_, key, key);
  // TenantKey is what the token request must send back as its SessionKey.
  return json({{"TenantKey", tenantKey_},
               {"TenantName", "翠屿测试商户"},
               {"TenantId", tenantId_},
               {"BranchId", branchId_},
               {"BranchCode", branchCode_},
               {"BranchName", branchName_},
               {"OperatorCode", code},
               {"PosClientId", posClientId_},
               {"WechatMallCodeInfo", mall.ok() ? *mall : ""},
               {"Code", 0},
               {"Message", ""}});
}

Reply FakeCloudPlatform::token(const Received& r) {
  CloudRequest seen = open(r);
  seen.action = "token";
  std::lock_guard lock(DataMutex());
  auto param = [&](const char* k) {
    auto it = r.params.find(k);
    return it == r.params.end() ? std::string() : it->second;
  };
  // The app key is absent from the request and present only in the signed text, so a matching
  // signature shows that the till holds the key from the handshake. The layout is fixed and does
  // not go through canonical.
  seen.signText = "appid=" + param("appId") + "&appkey=" + appKey_ +
                  "&noncestr=" + param("noncestr") + "&timestamp=" + param("timestamp");
  seen.signOk = md5Upper(seen.signText) == param("sign");
  const bool ok =
      seen.signOk && param("appId") == appId_ && text(seen.body, "SessionKey") == tenantKey_;
  opened_.push_back(std::move(seen));
  if (!ok) return json({{"Code", 7}, {"Message", "令牌签名不符"}});
  // A new token replaces the former one, which then counts as expired. ExpireIn is only reported:
  // nothing here times the token out, and ExpireToken does that on demand.
  token_ = "token-" + std::to_string(++tokens_);
  return json({{"Code", 0}, {"Message", ""}, {"Data", {{"Token", token_}, {"ExpireIn", 7200}}}});
}

// Appends to the action's queue; the one added last goes on repeating once the others are used.
void FakeCloudPlatform::Answer(const std::string& action, std::string body) {
  std::lock_guard lock(DataMutex());
  replies_[action].push_back(std::move(body));
}

// Drops what is still queued, so this body answers from the next request on.
void FakeCloudPlatform::Replace(const std::string& action, std::string body) {
  std::lock_guard lock(DataMutex());
  replies_[action] = {std::move(body)};
}

// The action goes back to its handler or built-in answer. Its attempt count and pending stalls
// stay.
void FakeCloudPlatform::Forget(const std::string& action) {
  std::lock_guard lock(DataMutex());
  replies_.erase(action);
}

std::vector<CloudRequest> FakeCloudPlatform::Opened() const {
  std::lock_guard lock(DataMutex());
  return opened_;
}

// Requests outside the action address are found under "shakehands", "connection test", "login" and
// "token". It filters a copy, so the lock is not held meanwhile.
std::vector<CloudRequest> FakeCloudPlatform::OpenedOf(const std::string& action) const {
  std::vector<CloudRequest> out;
  for (auto& r : Opened())
    if (r.action == action) out.push_back(r);
  return out;
}

void FakeCloudPlatform::SetMerchant(const std::string& merchantId, int productType,
                                    int64_t tenantId) {
  std::lock_guard lock(DataMutex());
  merchantId_ = merchantId;
  productType_ = productType;
  tenantId_ = tenantId;
}

// An empty handler removes the one set before. Replies queued with Answer still come first.
void FakeCloudPlatform::Serve(const std::string& action, ActionHandler handler) {
  std::lock_guard lock(DataMutex());
  if (!handler) {
    handlers_.erase(action);
    return;
  }
  handlers_[action] = std::move(handler);
}

// posId is reported by system/clientinfo, the other values by login, so a till sees a change only
// when it asks again.
void FakeCloudPlatform::SetTill(int64_t branchId, const std::string& branchCode,
                                const std::string& branchName, int64_t posClientId,
                                const std::string& posId) {
  std::lock_guard lock(DataMutex());
  branchId_ = branchId;
  branchCode_ = branchCode;
  branchName_ = branchName;
  posClientId_ = posClientId;
  posId_ = posId;
}

void FakeCloudPlatform::AddOperator(const std::string& code, const std::string& password) {
  std::lock_guard lock(DataMutex());
  operators_[code] = password;
}

void FakeCloudPlatform::SetMall(const std::string& shopId, const std::string& key,
                                const std::string& iv) {
  std::lock_guard lock(DataMutex());
  mallCode_ = shopId + "\t" + key + "\t" + iv;
}

// A hook that answers a bill action itself also bypasses the bookkeeping: Charges, Returns and
// Confirmations stay as they were.
void FakeCloudPlatform::SetActionHook(ActionHook hook) {
  std::lock_guard lock(DataMutex());
  hook_ = std::move(hook);
}

void FakeCloudPlatform::OnFirstReturnCommit(CommitHook hook) {
  std::lock_guard lock(DataMutex());
  returnHook_ = std::move(hook);
}

// Called under the data lock, once for each bill number, after the charge is noted.
void FakeCloudPlatform::OnFirstCommit(CommitHook hook) {
  std::lock_guard lock(DataMutex());
  commitHook_ = std::move(hook);
}

void FakeCloudPlatform::Stall(const std::string& action, int attempt,
                              std::chrono::milliseconds delay) {
  std::lock_guard lock(DataMutex());
  // Attempts count from now: with 3 requests already seen, attempt 1 stalls the fourth. Attempt 0
  // names one already past and has no effect.
  stalls_[action][asked_[action] + attempt] = delay;
}

// Applies to actions only; handshake, login, token, file and scan requests need no session.
void FakeCloudPlatform::RequireSession(bool on) {
  std::lock_guard lock(DataMutex());
  requireSession_ = on;
}

void FakeCloudPlatform::ExpireToken() {
  std::lock_guard lock(DataMutex());
  // The till's token stops matching until it fetches a new one. The refusal shows only while
  // RequireSession is on.
  token_ = "expired-" + token_;
}

std::string FakeCloudPlatform::AppKey() const {
  std::lock_guard lock(DataMutex());
  return appKey_;
}

// Takes effect at the next handshake; switching it off keeps the last key.
void FakeCloudPlatform::RotateAppKeys(bool on) {
  std::lock_guard lock(DataMutex());
  rotateKeys_ = on;
}

std::string FakeCloudPlatform::CurrentToken() const {
  std::lock_guard lock(DataMutex());
  return token_;
}

void FakeCloudPlatform::ServeFile(const std::string& name, std::string content) {
  std::lock_guard lock(DataMutex());
  servedFiles_[name] = std::move(content);
}

int FakeCloudPlatform::Charges(const std::string& billNo) const {
  std::lock_guard lock(DataMutex());
  auto it = charges_.find(billNo);
  return it == charges_.end() ? 0 : it->second;
}

int FakeCloudPlatform::Returns(const std::string& billNo) const {
  std::lock_guard lock(DataMutex());
  auto it = returns_.find(billNo);
  return it == returns_.end() ? 0 : it->second;
}

int FakeCloudPlatform::Confirmations(const std::string& billNo) const {
  std::lock_guard lock(DataMutex());
  auto it = confirmations_.find(billNo);
  return it == confirmations_.end() ? 0 : it->second;
}

// Touches only the request and the key made in the constructor, so callers run it before taking
// the data lock and the decryption holds up nobody.
CloudRequest FakeCloudPlatform::open(const Received& r) const {
  CloudRequest c;
  if (auto it = r.params.find("action"); it != r.params.end()) c.action = it->second;
  for (const auto& [name, value] : r.headers) {
    std::string lower = name;
    // Header names are case-insensitive in HTTP, so they are stored in lower case for the lookups.
    // The cast matters because tolower is undefined for negative values.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c.headers[lower] = value;
  }
  c.body = OJson::parse(r.body, nullptr, false);
  for (const auto& [k, v] : r.params)
    if (k != "action") c.form[k] = v;
  c.files = r.files;
  // The result is noted for the test to read; answer does not refuse a request because of it.
  if (c.headers.count("sign")) {
    c.signText = canonical(c.body, c.headers, c.action);
    c.signOk = md5Upper(c.signText) == c.headers["sign"];
  }
  std::string sealed;
  // On this and the next two errors the function returns early, with the merchant and the request
  // key not filled in; shakehands passes the error text on to the till.
  if (!unbase64(text(c.body, "TenantCode"), sealed) || sealed.empty()) {
    c.tenantError = "TenantCode is not base64";
    return c;
  }
  std::optional<std::string> opened = RsaDecrypt(keys_->pair.get(), sealed);
  if (!opened) {
    c.tenantError = "TenantCode does not decrypt with the private key";
    return c;
  }
  auto parts = split(*opened, '\t');
  // The fields are merchant, request key and time; a tab inside one of them would make four parts
  // and be refused.
  if (parts.size() != 3) {
    c.tenantError = "TenantCode does not hold three fields";
    return c;
  }
  c.merchantId = parts[0];
  c.requestKey = parts[1];
  c.time = parts[2];
  // The password change fields are encrypted with the request key, so they can be read only once
  // it is known. A missing or unreadable one is left alone and is no error.
  for (auto [field, out] : {std::pair{"OldPass", &c.oldPass}, std::pair{"NewPass", &c.newPass}}) {
    auto p = crypto::AesDecrypt(text(c.body, field), c.requestKey, c.requestKey);
    if (p.ok()) *out = *p;
  }
  return c;
}

}  // namespace zavropos::fakes
