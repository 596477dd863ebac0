// The sender of the cloud platform's actions: the request built per attempt from one session
// snapshot, signed and posted, the reply read into its kind, and the one resend after code 103.
#include "zavropos/app/sale/cloud_action.h"

#include <chrono>
#include <map>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/sale/lookup.h"

namespace zavropos::sale {
namespace {

std::string unixSeconds() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(os::Now().time_since_epoch()).count());
}

void writeJson(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        writeJson(it.value(), out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        writeJson(v[i], out);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_float:
      // The records hold a 32-bit amount as the double of its shortest decimal, so the double's
      // shortest decimal is the amount's own text.
      out += gfunc::DoubleText(v.get<double>());
      return;
    default:
      out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

CloudReply notSent(Status why) {
  CloudReply r;
  r.kind = CloudReply::Kind::Transport;
  r.message = why.message();
  r.error = std::move(why);
  r.sent = false;
  return r;
}

}  // namespace

std::string CloudJsonText(const Json& value) {
  std::string out;
  writeJson(value, out);
  return out;
}

Result<TenantCode> MakeTenantCode(const CloudSession& session) {
  TenantCode t;
  t.requestKey = gfunc::GetGuid().substr(5, 16);
  auto sealed = crypto::RsaEncrypt(
      session.PublicKey, gvar::CurMerchantId.Get() + "\t" + t.requestKey + "\t" + unixSeconds());
  if (!sealed.ok()) return sealed.status();
  t.code = *sealed;
  return t;
}

Json CloudRecord(const CloudSession& session) {
  return Json{{"AppName", "zavro.pos.windows"},
              {"AppVersion", gvar::AppVersionText()},
              {"PosId", session.PosId}};
}

CloudReply PostCloudAction(const CloudSession& session, const std::string& action,
                           const Json& record, int timeoutSeconds, const CloudReplyReader& read) {
  std::vector<std::pair<std::string, std::string>> headers = {{"apptoken", session.AccessToken},
                                                              {"timestamp", unixSeconds()},
                                                              {"noncestr", gfunc::GetGuid()},
                                                              {"appkey", session.AppKey}};
  headers.push_back({"sign", Upper(gfunc::Md5Utf8(Cloud->SignText(record, headers, action)))});
  std::map<std::string, std::string> table(headers.begin(), headers.end());
  CloudReply r;
  auto body =
      http::PostJsonSetHeaders(session.ApiBase + "api/v1/clientpos/post?action=" + action,
                               gfunc::CurSaleParams.Load()->HttpProxy, CloudJsonText(record), table,
                               timeoutSeconds, &r.transport, http::GetDownloadLimits().maxBytes);
  if (!body.ok()) {
    r.kind = CloudReply::Kind::Transport;
    if (r.transport == http::TransportKind::None) r.transport = http::TransportKind::Other;
    r.message = body.status().message();
    r.error = body.status();
    return r;
  }
  return read ? read(*body) : ReadCloudReply(*body);
}

CloudReply ReadCloudReply(const std::string& body) {
  if (body.empty()) {
    CloudReply r;
    r.kind = CloudReply::Kind::Empty;
    return r;
  }
  std::string why;
  Json j = base::ParseJson<Json>(body, &why);
  return ReadCloudReply(std::move(j), why);
}

CloudReply ReadCloudReply(Json j, const std::string& why) {
  CloudReply r;
  if (j.is_discarded() || !j.is_object() || !j.contains("Code") || !j["Code"].is_number_integer()) {
    r.kind = CloudReply::Kind::Undecodable;
    r.message = j.is_discarded() ? why : "Code不是整数";
    r.error = Status::Error(r.message);
    return r;
  }
  r.code = j["Code"].get<int64_t>();
  if (r.code != 0) {
    r.kind = CloudReply::Kind::Refused;
    r.message =
        j.contains("Message") && j["Message"].is_string() ? j["Message"].get<std::string>() : "";
    return r;
  }
  r.kind = CloudReply::Kind::Accepted;
  // Moved out, not copied: an item page's Data runs to megabytes.
  if (auto it = j.find("Data"); it != j.end()) r.data = std::move(*it);
  return r;
}

CloudReply PostCloudAction(const std::string& action, const CloudRecordBuilder& build,
                           int timeoutSeconds, bool renew, const CloudReplyReader& read) {
  CloudReply r;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (renew) Cloud->Renew(attempt == 0);
    std::optional<CloudSession> session = Cloud->Session();
    if (!session) return notSent(Status::Error("云平台未登录"));
    Result<Json> record = build(*session);
    if (!record.ok()) return notSent(record.status());
    r = PostCloudAction(*session, action, *record, timeoutSeconds, read);
    if (!(renew && r.kind == CloudReply::Kind::Refused && r.code == kSessionExpired)) break;
  }
  return r;
}

}  // namespace zavropos::sale
