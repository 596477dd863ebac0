// The cloud session's three steps, their renewal under the session lock, the enrolment, and the
// settings of the platform's client.
#include "zavropos/app/cloud/session.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/envelope.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/system.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/initialize.h"

namespace zavropos::cloud {
namespace {

constexpr const char* kPkv = "20240101";
constexpr int kStepSeconds = 15;

// The platform's key of this deployment; a setting may replace it.
constexpr const char* kPlatformKey =
    "-----BEGIN PUBLIC KEY-----\r\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAxMA41UfMhy+R7cPVNy+I\r\n"
    "Os15rksmYtT1MYfhXzEzmCPPkpK1yIFGx0QDNtDc1CkBe1uzBXbhkr7IZ3e7q4dk\r\n"
    "Od8LHxhsT6q3LtLikVp99nDDKBcr7U1Y9zP7cNWw2EsMyig+nazREO7xLTjjCtlN\r\n"
    "XDjPi0YwAJfWEv2yqLzQ/3zFfrm1AS1X9BMJMqlToAi2/32C87STJhH1X4CJlPx1\r\n"
    "s2mOvVCzWt47ARzcxmvQcKP7NciWnTHjqem5+CXJP4AeUd2vTxhpxARbSNnc2nXR\r\n"
    "ufZc7B+273bKRxAOAlMj+zqohRenAK+5IwhZhF6SbD87UAsSQThuPLtxZGcWus8W\r\n"
    "NwIDAQAB\r\n"
    "-----END PUBLIC KEY-----";

std::string setting(const char* key, const std::string& fallback = "") {
  auto local = config::LocalConfig();
  if (!local || !local->Has(key)) return fallback;
  return local->GetString(key);
}

// Sets the keys in config.json and writes it; a failed write is logged, the values stay set.
void store(const std::map<std::string, nlohmann::ordered_json>& values) {
  auto local = config::LocalConfig();
  if (!local) return;
  if (Status st = local->SetAndWrite(values); !st.ok())
    logger::Error("%s%+v", "保存配置文件出错!", WithStack(st));
}

CySession& session() {
  static CySession s;
  return s;
}

std::string unixSeconds() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(os::Now().time_since_epoch()).count());
}

int64_t posIdNumber() { return WholeOf(gvar::CurPosNo.Get()); }

std::string proxy() { return gfunc::CurSaleParams.Load()->HttpProxy; }

std::string textOf(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

// A reply that is a JSON record whose Code is a whole number; null otherwise.
Json decodeReply(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (j.is_discarded() || !j.is_object() || !j.contains("Code") || !j["Code"].is_number_integer())
    return Json();
  return j;
}

std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
    parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

// The online mall's access values from the login's decrypted text and the test settings.
void setMallValues(const std::string& text) {
  std::vector<std::string> parts = split(text, "\\t");
  if (!text.empty() && parts.size() == 1) parts = split(text, "\t");
  const bool dyTest = setting("dytest") == "1" && !setting("dytestShop").empty();
  if (parts.size() >= 3) {
    gvar::MallShopId.Set(parts[0]);
    gvar::MallKey.Set(parts[1]);
    gvar::MallIv.Set(parts[2]);
    if (dyTest) {
      gvar::MallKey.Set(setting("dytestKey"));
      gvar::MallIv.Set(setting("dytestIv"));
      gvar::MallShopId.Set(setting("dytestShop"));
    }
    const std::string shop = gvar::MallShopId.Get();
    if (shop.size() > 2) {
      const std::string key = gfunc::CloudMallHostSetting(shop);
      // Unset, the mall's calls say which setting is missing when the cashier needs them.
      gvar::MallApiUrl.Set(setting(key.c_str()));
    }
    return;
  }
  if (dyTest) {
    gvar::MallKey.Set(setting("dytestKey"));
    gvar::MallIv.Set(setting("dytestIv"));
    gvar::MallShopId.Set(setting("dytestShop"));
    const std::string url = setting("dytestUrl");
    gvar::MallApiUrl.Set(url.empty() ? setting("MallShopApiHost") : url);
  }
}

// The session's failures are logged once, not once for every renewal that meets the same one
// again (an outage would fill the log); a renewal that succeeds lets the next one be logged.
std::mutex loggedMutex;
std::string lastLogged;

template <class Log>
void logOnce(const std::string& key, Log log) {
  {
    std::lock_guard lock(loggedMutex);
    if (key == lastLogged) return;
    lastLogged = key;
  }
  log();
}

void forgetLogged() {
  std::lock_guard lock(loggedMutex);
  lastLogged.clear();
}

std::pair<bool, std::string> fail(const std::string& message) {
  logOnce(message, [&] { logger::Error("%s", message); });
  return {false, message};
}

std::pair<bool, std::string> fail(const std::string& message, const Status& why) {
  logOnce(message + why.message(), [&] { logger::Error("%s%+v", message, WithStack(why)); });
  return {false, message};
}

// Renewals in the background that failed hold the next one back: a few seconds after the first
// failure, doubling to a minute, so an outage costs a request every few seconds and a sender
// waiting for the session is answered at once. Guarded by CySessionLock.
struct RenewalBackoff {
  os::TimePoint notBefore{};
  std::chrono::milliseconds delay{0};
};
constexpr std::chrono::milliseconds kFirstBackoff{3000}, kLongestBackoff{60000};

RenewalBackoff& backoff() {
  static RenewalBackoff b;
  return b;
}

Result<sale::TenantCode> tenantCode(const std::string& merchantId) {
  sale::CloudSession keyOnly;
  keyOnly.PublicKey = Settings().PublicKey;
  const std::string stored = gvar::CurMerchantId.Get();
  // MakeTenantCode seals the stored merchant number; the handshake seals the one it was given.
  if (merchantId == stored) return sale::MakeTenantCode(keyOnly);
  sale::TenantCode t;
  t.requestKey = gfunc::GetGuid().substr(5, 16);
  auto sealed = crypto::RsaEncrypt(keyOnly.PublicKey,
                                   merchantId + "\t" + t.requestKey + "\t" + unixSeconds());
  if (!sealed.ok()) return sealed.status();
  t.code = *sealed;
  return t;
}

}  // namespace

CloudSettings Settings() {
  CloudSettings s;
  // The platform's and the mall's hosts are the operators' settings: none is built in.
  s.ProductionHost = setting("CyHost");
  s.TestHost = setting("CyTestHost");
  s.PublicKey = setting("CyPublicKey", kPlatformKey);
  s.PasswordSalt = setting("CyPasswordSalt", "zavro-cuiyu-pos-salt-202401");
  s.MallShopApi = setting("MallShopApiHost");
  s.MallMicroShop = setting("MallMicroShopHost");
  s.MallTestShopApi = setting("MallTestShopApiHost");
  s.MallTestMicroShop = setting("MallTestMicroShopHost");
  return s;
}

std::string PlatformHostSetting() { return setting("CyTest") == "1" ? "CyTestHost" : "CyHost"; }

std::string HandshakeUrl() {
  std::string host = setting(PlatformHostSetting().c_str());
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return "";
  return host + "/platform/api/clientsystem/shakehands";
}

std::mutex& CySessionLock() {
  static std::mutex m;
  return m;
}

CySession SessionSnapshot() {
  std::lock_guard lock(CySessionLock());
  return session();
}

void SetSessionOperator(const std::string& code, const std::string& password, int loginType,
                        const std::string& fingerPrint) {
  std::lock_guard lock(CySessionLock());
  session().OperatorCode = code;
  session().Password = password;
  session().LoginType = loginType;
  session().FingerPrint = fingerPrint;
}

void SetScanFingerPrint(const std::string& fingerPrint) {
  std::lock_guard lock(CySessionLock());
  session().FingerPrint = fingerPrint;
}

void ResetSessionForTest() {
  std::lock_guard lock(CySessionLock());
  session() = CySession{};
  backoff() = RenewalBackoff{};
  forgetLogged();
  gfunc::CyLastLogin.Set(os::Now() - std::chrono::hours(24 * 7));
  gfunc::CyLastToken.Set(os::Now() - std::chrono::minutes(120));
}

std::pair<bool, std::string> cyShakehands(const std::string& merchantId, std::string& shakehands) {
  if (gvar::CurServiceUrl.Get().empty()) {
    gvar::IsOnline = false;
    return fail("未设置云平台地址,请在config.json中设置" + PlatformHostSetting() + "!");
  }
  auto tenant = tenantCode(merchantId);
  if (!tenant.ok()) return fail("rsa加密出错!", tenant.status());
  Json req{{"IsOnlyCheck", false},
           {"PosNo", gvar::CurBranchNo.Get() + std::to_string(posIdNumber())},
           {"Product", gvar::ProductName.Get() + "_" + gvar::AppVersion},
           {"VersionFlag", 1},
           {"AiVer", ""},
           {"AiNo", ""},
           {"AppName", "zavro.pos.windows"},
           {"AppVersion", gvar::AppVersionText()},
           {"PKV", kPkv},
           {"TenantCode", tenant->code},
           {"IdentificationCode", ""},
           {"PosId", posIdNumber()},
           {"SessionVersion", 1}};
  auto body = http::PostJsonString(gvar::CurServiceUrl.Get(), proxy(), sale::CloudJsonText(req),
                                   kStepSeconds);
  if (!body.ok()) {
    gvar::IsOnline = false;
    return fail("获取商户信息出错!", body.status());
  }
  gvar::IsOnline = true;
  if (body->empty()) return fail("获取商户信息失败!");
  Json j = decodeReply(*body);
  if (j.is_null()) return fail("json反序列化出错!");
  if (j["Code"].get<int64_t>() != 0) {
    std::string m = textOf(j, "Message");
    return fail(m.empty() ? "获取商户信息失败!" : m);
  }
  auto account =
      crypto::AesDecrypt(textOf(j, "TokenAccount"), tenant->requestKey, tenant->requestKey);
  if (!account.ok()) {
    logger::Error("握手返回数据解密失败:%+v", WithStack(account.status()));
    return fail("获取商户信息失败!");
  }
  std::vector<std::string> parts = split(*account, "\t");
  if (parts.size() < 2) return fail("获取商户信息失败!");
  // Nothing is kept of a handshake that fails: the id, key and tenant go in together.
  CySession& s = session();
  s.AppId = parts[0];
  s.AppKey = parts[1];
  s.TenantId = j.contains("TenantId") && j["TenantId"].is_number_integer()
                   ? j["TenantId"].get<int64_t>()
                   : 0;
  std::map<std::string, nlohmann::ordered_json> changed;
  if (j.contains("ProductType") && j["ProductType"].is_number_integer()) {
    const std::string type = std::to_string(j["ProductType"].get<int64_t>());
    if (type != gvar::CurProductID.Get()) {
      gvar::CurProductID.Set(type);
      gvar::ProductName.Set(initialize::EditionLabel(type));
      changed["ProductID"] = type;
    }
  }
  s.ApiBase = textOf(j, "HostName");
  if (!s.ApiBase.empty() && s.ApiBase.back() != '/') s.ApiBase += "/";
  s.LoginHostName = textOf(j, "LoginHostName");
  if (merchantId != gvar::CurMerchantId.Get()) {
    gvar::CurMerchantId.Set(merchantId);
    changed["MerchantId"] = merchantId;
  }
  if (!changed.empty()) store(changed);
  shakehands = textOf(j, "Shakehands");
  return {true, ""};
}

CyAnswer cyLogin(const std::string& shakehands, const std::string& operatorCode,
                 const std::string& password, int loginType) {
  CyAnswer a;
  auto failed = [&](const std::string& message) {
    a.ok = false;
    a.message = message;
    logOnce(message, [&] { logger::Error("%s", message); });
    return a;
  };
  for (int attempt = 0;; ++attempt) {
    auto tenant = tenantCode(gvar::CurMerchantId.Get());
    if (!tenant.ok()) {
      fail("rsa加密出错!", tenant.status());
      a.message = "rsa加密出错!";
      return a;
    }
    const std::string& k = tenant->requestKey;
    auto code = crypto::AesEncrypt(operatorCode, k, k);
    auto pass = crypto::AesEncrypt(password, k, k);
    if (!code.ok() || !pass.ok()) {
      fail("登录失败!", !code.ok() ? code.status() : pass.status());
      a.message = "登录失败!";
      return a;
    }
    const CySession& s = session();
    Json req{{"OperatorCode", *code},
             {"Password", *pass},
             {"HardwareIdentification", gfunc::GetLocalMac()},
             {"HardwareIdentificationError", ""},
             {"DataInclude", 0},
             {"IsPosValidate", 0},
             {"FingerPrint", loginType == 1 ? s.FingerPrint : ""},
             {"LoginType", loginType},
             {"IsToolLogin", false},
             {"AppName", "zavro.pos.windows"},
             {"AppVersion", gvar::AppVersionText()},
             {"PKV", kPkv},
             {"TenantCode", tenant->code},
             {"SessionKey", shakehands},
             {"IdentificationCode", ""},
             {"SessionVersion", 1}};
    http::TransportKind kind = http::TransportKind::None;
    auto body = http::PostJsonString(s.ApiBase + "client/clientsystem/login", proxy(),
                                     sale::CloudJsonText(req), kStepSeconds, &kind);
    if (!body.ok()) {
      // The kind decides, not the transport's wording.
      const bool timedOut = kind == http::TransportKind::TimeOut;
      const std::string message =
          timedOut ? "登录超时!"
          : body.status().message().find("网络连接异常") != std::string::npos
              ? "网络连接异常,请检查网络!"
              : "登录失败!";
      logOnce(message + body.status().message(),
              [&] { logger::Error("%s%+v", message, WithStack(body.status())); });
      if (timedOut && attempt == 0) {
        logger::Trace("%s", "登录超时后进行重试");
        continue;
      }
      a.message = message;
      return a;
    }
    if (body->empty()) return failed("登录失败!");
    Json j = decodeReply(*body);
    if (j.is_null()) return failed("json反序列化出错!");
    a.loginReply = j;
    if (j["Code"].get<int64_t>() != 0) {
      std::string m = textOf(j, "Message");
      return failed(m.empty() ? "登录失败!" : m);
    }
    auto mall = crypto::AesDecrypt(textOf(j, "WechatMallCodeInfo"), k, k);
    if (!mall.ok()) {
      logger::Error("登录返回数据解密失败:%+v", WithStack(mall.status()));
      return failed("登录失败!");
    }
    session().TenantKey = textOf(j, "TenantKey");
    const std::string tenantName = textOf(j, "TenantName");
    if (tenantName != gvar::CurTenantName.Get()) {
      gvar::CurTenantName.Set(tenantName);
      store({{"TenantName", tenantName}});
    }
    setMallValues(*mall);
    a.ok = true;
    a.message.clear();
    return a;
  }
}

std::pair<bool, std::string> cyGetToken() {
  auto tenant = tenantCode(gvar::CurMerchantId.Get());
  if (!tenant.ok()) return fail("rsa加密出错!", tenant.status());
  CySession& s = session();
  Json req{{"AppName", "zavro.pos.windows"},
           {"PKV", kPkv},
           {"TenantCode", tenant->code},
           {"SessionKey", s.TenantKey},
           {"SessionVersion", 1}};
  const std::string nonce = gfunc::GetGuid(), now = unixSeconds();
  const std::string sign = CySign("appid=" + s.AppId + "&appkey=" + s.AppKey +
                                  "&noncestr=" + nonce + "&timestamp=" + now);
  const std::string url = s.ApiBase + "authorization/client/token?appId=" + s.AppId +
                          "&noncestr=" + nonce + "&timestamp=" + now + "&sign=" + sign;
  auto body = http::PostJsonString(url, proxy(), sale::CloudJsonText(req), kStepSeconds);
  if (!body.ok()) return fail("获取令牌信息出错!", body.status());
  Json j = decodeReply(*body);
  if (j.is_null()) return fail("json反序列化出错!");
  if (j["Code"].get<int64_t>() != 0) {
    std::string m = textOf(j, "Message");
    return fail(m.empty() ? "获取令牌信息失败!" : m);
  }
  const Json& data = j.contains("Data") ? j["Data"] : Json();
  if (!data.is_null() &&
      (!data.is_object() || (data.contains("Token") && !data["Token"].is_string())))
    return fail("json反序列化出错!");
  s.AppToken = textOf(data, "Token");
  return {true, ""};
}

namespace {

// CyGetBaseData under CySessionLock.
CyAnswer baseDataLocked(const std::string& merchantId, const std::string& operatorCode,
                        const std::string& password, int loginType, bool check) {
  bool everything = !check, tokenOnly = false;
  if (check) {
    const auto now = os::Now();
    const auto hours =
        std::chrono::duration_cast<std::chrono::hours>(now - gfunc::CyLastLogin.Get()).count();
    if (hours > 24) {
      logger::Info("%s", "自动更新登录信息");
      everything = true;
    } else if (std::chrono::duration_cast<std::chrono::minutes>(now - gfunc::CyLastToken.Get())
                   .count() > 100) {
      tokenOnly = true;
    }
  }
  CyAnswer a;
  if (!everything && !tokenOnly) return a;
  if (everything) {
    std::string shakehands;
    auto [ok, message] = cyShakehands(merchantId, shakehands);
    if (!ok) {
      a.message = message;
      return a;
    }
    a = cyLogin(shakehands, operatorCode, password, loginType);
    if (!a.ok) return a;
    gfunc::CyLastLogin.Set(os::Now());
  }
  auto [ok, message] = cyGetToken();
  a.ok = ok;
  a.message = message;
  if (ok) gfunc::CyLastToken.Set(os::Now());
  if (ok) {
    backoff() = RenewalBackoff{};
    forgetLogged();
  }
  return a;
}

}  // namespace

CyAnswer CyGetBaseData(const std::string& merchantId, const std::string& operatorCode,
                       const std::string& password, int loginType, bool check) {
  std::lock_guard lock(CySessionLock());
  return baseDataLocked(merchantId, operatorCode, password, loginType, check);
}

std::pair<bool, std::string> CyRegisterClientinfo() {
  sale::CloudSession snapshot;
  {
    std::lock_guard lock(CySessionLock());
    snapshot.ApiBase = session().ApiBase;
    snapshot.AppKey = session().AppKey;
    snapshot.AccessToken = session().AppToken;
  }
  Json req{{"AppName", "zavro.pos.windows"},
           {"AppVersion", gvar::AppVersionText()},
           {"GUID", gfunc::GetLocalMac()},
           {"ClientName", gfunc::GetComputerName()},
           {"IsPosValidate", 0}};
  sale::CloudReply r = sale::PostCloudAction(snapshot, "system/clientinfo", req, kStepSeconds);
  switch (r.kind) {
    case sale::CloudReply::Kind::Transport:
      return fail("登记POS机信息出错!", r.error);
    case sale::CloudReply::Kind::Empty:
    case sale::CloudReply::Kind::Undecodable:
      return fail("json反序列化出错!");
    case sale::CloudReply::Kind::Refused:
      return fail(r.message.empty() ? "登记POS机信息失败!" : r.message);
    case sale::CloudReply::Kind::Accepted:
      break;
  }
  if (!r.data.is_null() && !r.data.is_object()) return fail("json反序列化出错!");
  const std::string posId = textOf(r.data, "pos_id");
  {
    std::lock_guard lock(CySessionLock());
    gvar::CurPosNo.Set(posId);
    store({{"PosId", posId}});
  }
  return {true, ""};
}

std::optional<sale::CloudSession> PlatformCloud::Session() {
  CySession s = SessionSnapshot();
  if (s.ApiBase.empty()) return std::nullopt;
  return sale::CloudSession{s.ApiBase,  s.LoginHostName,      s.AppKey,
                            s.AppToken, Settings().PublicKey, posIdNumber()};
}

void PlatformCloud::Renew(bool check) {
  CySession s = SessionSnapshot();
  std::lock_guard lock(CySessionLock());
  RenewalBackoff& b = backoff();
  // Checked under the lock: senders that waited for a renewal which failed meanwhile do not each
  // make one of their own.
  if (b.delay.count() > 0 && os::Now() < b.notBefore) return;
  CyAnswer a =
      baseDataLocked(gvar::CurMerchantId.Get(), s.OperatorCode, s.Password, s.LoginType, check);
  if (a.ok || a.message.empty()) return;  // renewed, or nothing was due
  b.delay = b.delay.count() == 0 ? kFirstBackoff : std::min(b.delay * 2, kLongestBackoff);
  b.notBefore = os::Now() + b.delay;
}

std::string PlatformCloud::SignText(const Json& body,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string& action) {
  return CyGetSing(body, headers, action);
}

std::string PlatformCloud::PasswordSalt() { return Settings().PasswordSalt; }

}  // namespace zavropos::cloud
