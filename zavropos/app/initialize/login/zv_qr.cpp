// The back-office flavour's QR login: the maker's WeChat code service (its address and its 16-byte
// key are settings of config.json, "WxQrServiceUrl" and "WxQrAesKey"), the picture kept in
// "QrCode.txt" with the values it was fetched for in pos.json, the poll of the scanning WeChat
// identity, the login of the operator bound to it, and the unlock by it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/aes_ecb.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/qr_login.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::login {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kQrSeconds = 15;
// A picture younger than this is fetched again under a new id.
constexpr int64_t kKeptSeconds = 600;

std::string localSetting(const char* key) {
  auto local = config::LocalConfig();
  return local ? local->GetString(key) : "";
}

constexpr const char* kServiceMissing = "未设置扫码登录服务地址,请在config.json中设置WxQrServiceUrl!";

// The QR service's address is the back office's setting: none is built in.
std::string serviceUrl(const char* path) {
  std::string base = localSetting("WxQrServiceUrl");
  if (base.empty()) return "";
  if (base.back() != '/') base += '/';
  return base + path;
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(os::Now().time_since_epoch()).count();
}

std::string qrFile() { return gvar::AppDir() + "QrCode.txt"; }

// The GetWxQr record of the till as it stands, under `id`.
std::map<std::string, std::string> qrRecord(const std::string& id) {
  auto oper = gvar::CurOperator.Get();
  return {{"soft_no", gvar::CurMerchantId.Get()},
          {"branch_no", gvar::CurBranchNo.Get()},
          {"pos_id", gvar::CurPosNo.Get()},
          {"product", gvar::ProductName.Get()},
          {"is_web", "0"},
          {"id", id},
          {"oper_id", oper ? oper->OperId : ""}};
}

Json recordJson(const std::map<std::string, std::string>& record) {
  // The service reads the keys in this order.
  static const char* kOrder[] = {"soft_no", "branch_no", "pos_id", "product",
                                 "is_web",  "id",        "oper_id"};
  Json j = Json::object();
  for (const char* k : kOrder)
    if (auto it = record.find(k); it != record.end()) j[k] = it->second;
  for (const auto& [k, v] : record)
    if (!j.contains(k)) j[k] = v;
  return j;
}

// Posts the sealed record to `path` and opens the reply's `msg`: its JSON, or null when empty.
Result<Json> callService(const char* path, const Json& record) {
  if (serviceUrl(path).empty()) return Status::Error(kServiceMissing);
  const std::string key = localSetting("WxQrAesKey");
  auto sealed = crypto::AesEcbSeal(record.dump(), key);
  if (!sealed.ok()) return sealed.status();
  auto body = http::PostJsonString(serviceUrl(path), http::HttpProxy(), *sealed, kQrSeconds);
  if (!body.ok()) return body.status();
  auto opened = crypto::AesEcbOpen(TrimBlanks(*body), key);
  if (!opened.ok()) return opened.status();
  Json reply = base::ParseJson<Json>(*opened);
  if (reply.is_discarded() || !reply.is_object()) return Status::Error("应答不是JSON");
  auto msg = reply.find("msg");
  if (msg == reply.end() || !msg->is_string() || msg->get<std::string>().empty())
    return Json(nullptr);
  Json inner = base::ParseJson<Json>(msg->get<std::string>());
  if (inner.is_discarded() || !inner.is_object()) return Status::Error("应答内容不是JSON");
  return inner;
}

std::string textOf(const Json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

struct Fetched {
  std::string picture;
  Status error;
};

// qrBase of the back office: the picture of the record, or the failure.
Fetched zvQrBase(const std::map<std::string, std::string>& record) {
  auto inner = callService("WxApi/GetWxQr", recordJson(record));
  if (!inner.ok()) {
    logger::Error("获取图片地址失败，错误:{%s}\n", inner.status());
    return {"", inner.status()};
  }
  if (inner->is_null()) {
    logger::Error("%s", "获取的图片内容为空");
    return {};
  }
  return {textOf(*inner, "img"), Status()};
}

// The record's values and the fetch time in pos.json, the picture in QrCode.txt.
void keep(const std::map<std::string, std::string>& record, const std::string& picture) {
  std::map<std::string, std::string> values;
  for (const auto& [k, v] : record) values["qrcode_" + k] = v;
  values["qrcode_create_time"] = std::to_string(unixNow());
  if (auto pos = config::PosConfig()) {
    if (Status st = config::SetConfigMap(*pos, "pos", values); !st.ok())
      logger::Error("二维码配置文件保存错误 %s", st);
  }
  if (Status st = WriteQrCode(picture); !st.ok()) logger::Error("二维码图片保存错误 %s", st);
}

}  // namespace

std::string ReadQrCode() {
  std::ifstream in(qrFile(), std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Status WriteQrCode(const std::string& text) {
  int fd = ::open(qrFile().c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Status::Error(std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Status st = Status::Error(std::strerror(errno));
      ::close(fd);
      return st;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Status::Error(std::strerror(errno));
  return Status();
}

model::ResultData loginZvImpl::qrImage() {
  auto pos = config::PosConfig();
  auto stored = [&](const std::string& k) {
    return pos ? pos->GetString("pos.qrcode_" + k) : std::string();
  };
  const std::string created = stored("create_time");
  int64_t at = -1;
  try {
    size_t used = 0;
    at = created.empty() ? -1 : std::stoll(created, &used);
    if (used != created.size()) at = -1;
  } catch (...) {
    at = -1;
  }
  const int64_t age = unixNow() - at;
  // Only a picture at least ten minutes old counts; a younger one is fetched again.
  const bool counts = at >= 0 && age >= kKeptSeconds;
  const std::string keptId = counts ? stored("id") : "";
  QrLoginId.Set(keptId.empty() ? gfunc::GetGuid() : keptId);
  const auto record = qrRecord(QrLoginId.Get());
  if (counts) {
    bool same = true;
    for (const auto& [k, v] : record) same = same && stored(k) == v;
    const std::string picture = same ? ReadQrCode() : "";
    if (!picture.empty()) return gfunc::ApiFormat(Json(picture), "");
  }
  Fetched f = zvQrBase(record);
  std::string message;
  if (!f.error.ok()) {
    logger::Error("获取图片错误：%v\n", f.error);
    message = serviceUrl("").empty() ? kServiceMissing : "获取图片错误";
  }
  keep(record, f.picture);
  // No picture is a failure too: an empty code cannot be scanned.
  if (message.empty() && f.picture.empty()) message = "获取图片错误";
  return message.empty() ? gfunc::ApiFormat(Json(f.picture), "") : gfunc::ApiFormat(message);
}

std::pair<std::string, std::string> loginZvImpl::freshQrCode() {
  QrLoginId.Set(gfunc::GetGuid());
  const auto record = qrRecord(QrLoginId.Get());
  Fetched f = zvQrBase(record);
  std::string message;
  if (!f.error.ok() || f.picture.empty()) {
    logger::Info("获取二维码图片错误：%v\n",
                 f.error.ok() ? std::string("无图片") : f.error.message());
    message = "二维码图片获取错误";
  }
  keep(record, f.picture);
  return {f.picture, message};
}

std::string loginZvImpl::getWxResp(const std::string& id) {
  Json record{
      {"id", id}, {"branch_no", gvar::CurBranchNo.Get()}, {"oper_id", ""}, {"oper_name", ""}};
  auto inner = callService("WxApi/GetWxUser", record);
  if (!inner.ok() || inner->is_null()) return "";
  return textOf(*inner, "openId");
}

namespace {

// The operator bound to the WeChat identity, or an empty operator number.
model::TSysOperator boundOperator(const std::string& openId) {
  auto db = db::ItemDb();
  if (!db || openId.empty()) return {};
  auto rows = db->Select<model::TSysOperator>(
      "select * from t_sys_operator where oper_wxid = ? limit 1", {openId});
  if (!rows.ok()) {
    logger::Error("查询微信绑定的操作员出错:%s", rows.status());
    return {};
  }
  return rows->empty() ? model::TSysOperator{} : rows->front();
}

// The login of a bound operator: mode 2 with the stored password.
model::ResultData loginAsBound(ILoginApi& api, const model::TSysOperator& oper) {
  LoginReq req;
  req.Account = oper.OperId;
  req.Password = gfunc::Decrypt(oper.OperPw);
  req.LoginMode = 2;
  return api.loginProcess(req);
}

void offerFreshCode(ILoginApi& api) {
  auto [picture, message] = api.freshQrCode();
  EmitPageEvent("GetQrImage", Json::array({picture, message}));
}

}  // namespace

void loginZvImpl::bindAccount(const std::string& scan, const std::string&) {
  model::TSysOperator oper = boundOperator(scan);
  if (oper.OperId.empty()) {
    EmitPageEvent("AccountBind", Json::array({{{"wxOpenId", scan}, {"loginMode", 1}}}));
    StopQrTicker();
    offerFreshCode(*this);
    return;
  }
  model::ResultData r = loginAsBound(*this, oper);
  EmitPageEvent("LoginSuccess", Json::array({r.ToJson()}));
}

void lockLoginZvImpl::lockBindAccount(const std::string& scan, const std::string&) {
  ILoginApi* api = loginApi.Get();
  if (api == nullptr) return;
  const std::string locked = LockedOperId.Get();
  model::TSysOperator oper = boundOperator(scan);
  // Only the operator who locked: a scan bound to anyone else (or to nobody) leaves the lock.
  if (!oper.OperId.empty() && !locked.empty() && oper.OperId == locked) {
    model::ResultData r = loginAsBound(*api, oper);
    EmitPageEvent("LockLoginSuccess", Json::array({r.ToJson()}));
    return;
  }
  EmitPageEvent("LockAccountBind",
                Json::array({logger::Format("请使用绑定了该操作员[%s]的微信进行扫码\n", locked)}));
  offerFreshCode(*api);
}

}  // namespace zavropos::login
