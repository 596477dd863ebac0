#include "zavropos/app/sale/cloud_action.h"

#include <chrono>
#include <map>

#include "platform/base/json.h"
#include "platform/os/clock.h"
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

}  // namespace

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
                           const Json& record, int timeoutSeconds) {
  std::vector<std::pair<std::string, std::string>> headers = {{"apptoken", session.AccessToken},
                                                              {"timestamp", unixSeconds()},
                                                              {"noncestr", gfunc::GetGuid()},
                                                              {"appkey", session.AppKey}};
  headers.push_back({"sign", Upper(gfunc::Md5Utf8(Cloud->SignText(record, headers, action)))});
  std::map<std::string, std::string> table(headers.begin(), headers.end());
  auto body = http::PostJsonSetHeaders(session.ApiBase + "api/v1/clientpos/post?action=" + action,
                                       gfunc::CurSaleParams.Load()->HttpProxy, record.dump(), table,
                                       timeoutSeconds);
  CloudReply r;
  if (!body.ok()) {
    r.kind = CloudReply::Kind::Transport;
    r.message = body.status().message();
    r.error = body.status();
    return r;
  }
  if (body->empty()) {
    r.kind = CloudReply::Kind::Empty;
    return r;
  }
  std::string why;
  Json j = base::ParseJson<Json>(*body, &why);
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
  r.data = j.contains("Data") ? j["Data"] : Json();
  return r;
}

}  // namespace zavropos::sale
