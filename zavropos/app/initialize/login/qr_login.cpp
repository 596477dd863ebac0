// The QR login: the one poll loop of the run (its ticker, the expiry of the code shown), the scan
// grant, and the cloud flavour's code, poll, scan login and scan unlock.
#include "zavropos/app/initialize/login/qr_login.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/json.h"
#include "platform/webshell/host.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::login {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The one poll task of the run. It sleeps until the ticker's next tick or the expiry of the code
// shown, whichever comes first; a tick polls the code and hands a scan on.
class Poller {
 public:
  ~Poller() { End(); }

  void Reset() {
    std::lock_guard lock(mutex_);
    startLocked();
    ticking_ = true;
    next_ = Clock::now() + tick_;
    wake_.notify_all();
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    ticking_ = false;
    wake_.notify_all();
  }
  void Expire(const std::string& id, std::chrono::milliseconds after) {
    std::lock_guard lock(mutex_);
    startLocked();
    expiringId_ = id;
    expiresAt_ = Clock::now() + after;
    wake_.notify_all();
  }
  void SetTiming(std::chrono::milliseconds tick, std::chrono::milliseconds minute) {
    std::lock_guard lock(mutex_);
    tick_ = tick;
    minute_ = minute;
  }
  std::chrono::milliseconds Minute() {
    std::lock_guard lock(mutex_);
    return minute_;
  }
  void End() {
    std::thread t;
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      wake_.notify_all();
      t = std::move(thread_);
    }
    if (t.joinable()) t.join();
    std::lock_guard lock(mutex_);
    ending_ = false;
    ticking_ = false;
    expiringId_.clear();
  }

 private:
  void startLocked() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      auto wake = Clock::time_point::max();
      if (ticking_) wake = next_;
      if (!expiringId_.empty() && expiresAt_ < wake) wake = expiresAt_;
      if (wake == Clock::time_point::max()) {
        wake_.wait(lock);
        continue;
      }
      if (wake_.wait_until(lock, wake) == std::cv_status::no_timeout) continue;
      const auto now = Clock::now();
      if (!expiringId_.empty() && now >= expiresAt_) {
        std::string id = std::move(expiringId_);
        expiringId_.clear();
        lock.unlock();
        gfunc::CatchPanic(2, [&] { expire(id); });
        lock.lock();
        continue;
      }
      if (ticking_ && now >= next_) {
        lock.unlock();
        gfunc::CatchPanic(0, [this] { tick(); });
        lock.lock();
        // A slow service delays the next poll: the period counts from the end of this one.
        next_ = Clock::now() + tick_;
      }
    }
  }

  void tick() {
    if (QrPollState.load() != 0) {
      Stop();
      return;
    }
    ILoginApi* api = loginApi.Get();
    const std::string id = QrLoginId.Get();
    if (api == nullptr || id.empty()) return;
    const std::string scan = api->getWxResp(id);
    if (scan.empty()) return;
    if (IsScreenLocked()) {
      if (ILockLoginApi* lock = lockLoginApi.Get()) lock->lockBindAccount(scan, id);
    } else {
      api->bindAccount(scan, id);
    }
  }

  static void expire(const std::string& id) {
    if (QrLoginId.Get() != id || QrPollState.load() == 2) return;
    EmitPageEvent("CoverQrImage", Json::array({true}));
    QrPollState = 1;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool ending_ = false;
  bool ticking_ = false;
  Clock::time_point next_;
  std::string expiringId_;
  Clock::time_point expiresAt_;
  std::chrono::milliseconds tick_{2000};
  std::chrono::milliseconds minute_{60000};
};

Poller& poller() {
  static Poller p;
  return p;
}

thread_local const ScanGrant* runningGrant = nullptr;

// ---- The platform's scan-login service ----

std::string setting(const char* key, const char* fallback) {
  auto local = config::LocalConfig();
  std::string v = local ? local->GetString(key) : "";
  return v.empty() ? fallback : v;
}

// The setting that holds the scan-login host: the test one with CyTest "1".
const char* scanHostSetting() {
  auto local = config::LocalConfig();
  const bool test = local && local->GetString("CyTest") == "1";
  return test ? "CyScanLoginTestHost" : "CyScanLoginHost";
}

// "<host>/ScanCodeLogin/<path>", or empty while the host is unset (none is built in).
std::string scanUrl(const char* path) {
  std::string host = setting(scanHostSetting(), "");
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return "";
  return host + "/ScanCodeLogin/" + path;
}

std::string scanHostMissing() {
  return std::string("未设置扫码登录地址,请在config.json中设置") + scanHostSetting() + "!";
}

constexpr int kQrSeconds = 15;

Json miniProgramRequest() {
  return Json{{"LoginType", 1}, {"TenantCode", ""}, {"UserName", ""}, {"ProductType", "RW17"}};
}

const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}
std::string textOf(const Json& j, const char* key) {
  const Json* v = member(j, key);
  return v && v->is_string() ? v->get<std::string>() : "";
}
int64_t numberOf(const Json& j, const char* key, int64_t fallback) {
  const Json* v = member(j, key);
  return v && v->is_number() ? v->get<int64_t>() : fallback;
}

struct Fetched {
  std::string picture;
  Status error;
};

// One code of the platform: the picture, or the failure. A code received becomes the code shown
// (QrLoginId) and starts its own expiry.
Fetched cloudQrBase(const Json& record) {
  if (scanUrl("").empty()) return {"", Status::Error(scanHostMissing())};
  std::string text;
  try {
    text = record.dump();
  } catch (const std::exception& e) {
    logger::Error("获取二维码入参序列化错误：%v\n", e.what());
    return {"", Status::Error(e.what())};
  }
  auto body =
      http::PostJsonString(scanUrl("BuildMiniProgramCode"), http::HttpProxy(), text, kQrSeconds);
  if (!body.ok()) {
    logger::Error("获取图片地址失败，错误:%v\n", body.status());
    return {"", body.status()};
  }
  if (body->empty()) {
    logger::Error("%s", "获取图片地址失败，接口返回值为空");
    return {};
  }
  Json reply = base::ParseJson<Json>(*body);
  const Json* data = member(reply, "Data");
  const bool refused = numberOf(reply, "Code", 0) == 1;
  if (reply.is_discarded() || !reply.is_object() ||
      (!refused && (data == nullptr || !data->is_object() || textOf(*data, "FingerPrint").empty() ||
                    textOf(*data, "PicBytes").empty()))) {
    logger::Error("%s", "登录二维码加载失败");
    return {"", Status::Error("二维码加载失败")};
  }
  if (refused) {
    logger::Error("获取的图片失败 %s", textOf(reply, "Message"));
    return {};
  }
  const std::string fingerPrint = textOf(*data, "FingerPrint");
  QrLoginId.Set(fingerPrint);
  // Minutes; a fraction of one counts too.
  const Json* minutes = member(*data, "ExpirationTime");
  const double valid = minutes && minutes->is_number() ? minutes->get<double>() : 0.0;
  ExpireQrCodeAfter(fingerPrint, std::chrono::milliseconds(static_cast<int64_t>(
                                     std::llround(valid * double(QrMinute().count())))));
  return {textOf(*data, "PicBytes"), Status()};
}

}  // namespace

// ---- The ticker, the expiry, the grant ----

void ResetQrTicker() { poller().Reset(); }
void StopQrTicker() { poller().Stop(); }

void SetQrStatus(bool shown) {
  if (shown) {
    QrPollState = 0;
    ResetQrTicker();
  } else {
    QrPollState = 1;
    StopQrTicker();
  }
}

void ExpireQrCodeAfter(const std::string& id, std::chrono::milliseconds after) {
  poller().Expire(id, after);
}

std::chrono::milliseconds QrMinute() { return poller().Minute(); }

void SetQrTimingForTest(std::chrono::milliseconds tick, std::chrono::milliseconds minute) {
  poller().SetTiming(tick, minute);
}

void EndQrPollForTest() { poller().End(); }

bool ScanGranted(const std::string& account, const std::string& fingerPrint) {
  return runningGrant != nullptr && !fingerPrint.empty() && runningGrant->Account == account &&
         runningGrant->FingerPrint == fingerPrint;
}

std::string ScanFingerPrint() { return runningGrant ? runningGrant->FingerPrint : ""; }

model::ResultData LoginByScan(ILoginApi& api, const ScanGrant& grant) {
  LoginReq req;
  req.Account = grant.Account;
  req.PrivacyTag = 1;
  req.WxOpenId = grant.FingerPrint;
  req.LoginMode = 1;
  req.LockNo = gvar::CurMerchantId.Get();
  const ScanGrant* before = runningGrant;
  runningGrant = &grant;
  model::ResultData r = api.loginProcess(req);
  runningGrant = before;
  return r;
}

void EmitPageEvent(const std::string& name, const Json& args) {
  if (webshell::Host* host = gvar::WindowContext.load()) host->Emit(name, args);
}

// ---- The cloud flavour ----

model::ResultData loginCyImpl::qrImage() {
  if (scanUrl("").empty()) {
    logger::Error("%s", scanHostMissing());
    return model::ResultData::Fail(400, scanHostMissing());
  }
  Fetched f = cloudQrBase(miniProgramRequest());
  // No picture is a failure too: the page would show an empty code as if it could be scanned.
  if (!f.error.ok() || f.picture.empty()) {
    if (!f.error.ok()) logger::Error("获取二维码错误：%v\n", f.error);
    return model::ResultData::Fail(400,
                                   gvar::IsOnline ? "获取二维码错误" : "网络异常,获取二维码错误");
  }
  return gfunc::ApiFormat(Json(f.picture), "");
}

void loginCyImpl::setStatus(bool qr) { SetQrStatus(qr); }

std::pair<std::string, std::string> loginCyImpl::freshQrCode() {
  QrLoginId.Set(gfunc::GetGuid());
  Fetched f = cloudQrBase(miniProgramRequest());
  if (!f.error.ok() || f.picture.empty()) {
    logger::Info("获取二维码图片错误：%v\n",
                 f.error.ok() ? std::string("无图片") : f.error.message());
    return {"", "二维码图片获取错误"};
  }
  return {f.picture, ""};
}

std::string loginCyImpl::getWxResp(const std::string& id) {
  std::string text;
  try {
    text = Json{{"FingerPrint", id}}.dump();
  } catch (const std::exception& e) {
    logger::Info("查询登录入参序列化错误：%v\n", e.what());
    return "";
  }
  // No host, no code shown: there is no login to ask about.
  if (scanUrl("").empty()) return "";
  auto body = http::PostJsonString(scanUrl("CheckLogin"), http::HttpProxy(), text, kQrSeconds);
  if (!body.ok()) {
    logger::Info("查询登录信息错误：%v\n", body.status());
    return "";
  }
  Json reply = base::ParseJson<Json>(*body);
  const Json* data = member(reply, "Data");
  if (reply.is_discarded() || !reply.is_object() || numberOf(reply, "Code", 1) == 1 ||
      data == nullptr || numberOf(*data, "Status", -1) != 0)
    return "";
  return textOf(*data, "OperatorCode");
}

void loginCyImpl::bindAccount(const std::string& scan, const std::string& id) {
  model::ResultData r = LoginByScan(*this, ScanGrant{scan, id});
  if (r.Code != 200) return;  // refused: the next tick tries again
  EmitPageEvent("LoginSuccess", Json::array({r.ToJson()}));
  StopQrTicker();
}

void lockLoginCyImpl::lockBindAccount(const std::string& scan, const std::string& id) {
  const std::string locked = LockedOperId.Get();
  ILoginApi* api = loginApi.Get();
  if (api == nullptr) return;
  if (!locked.empty() && scan == locked) {
    model::ResultData r = LoginByScan(*api, ScanGrant{scan, id});
    if (r.Code != 200) return;
    EmitPageEvent("LockLoginSuccess", Json::array({r.ToJson()}));
    StopQrTicker();
    return;
  }
  EmitPageEvent("LockAccountBind",
                Json::array({logger::Format("请使用绑定了该操作员[%s]的微信进行扫码\n", locked)}));
  auto [picture, message] = api->freshQrCode();
  EmitPageEvent("GetQrImage", Json::array({picture, message}));
}

}  // namespace zavropos::login
