// Sealing requests to the maker's service and opening its replies.
#include "zavropos/app/initialize/upgrade/envelope.h"

#include <strings.h>

#include <nlohmann/json.hpp>

#include "platform/base/json.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::upgrade {
namespace {

using Json = nlohmann::json;

// The setting, or the build's default when config.json does not give one.
std::string setting(const char* key, const char* fallback) {
  if (auto local = config::LocalConfig()) {
    std::string value = local->GetString(key);
    if (!value.empty()) return value;
  }
  return fallback;
}

// A member of the reply object: the exact key first, then regardless of case. False when the
// member is present but not a text (or null).
bool textMember(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end()) {
    for (auto i = object.begin(); i != object.end(); ++i) {
      if (strcasecmp(i.key().c_str(), key) == 0) {
        it = i;
        break;
      }
    }
  }
  out.clear();
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

ServiceReply failed(ReplyFailure why, Status err) {
  ServiceReply r;
  r.Failure = why;
  r.Err = WithStack(err);
  return r;
}

}  // namespace

MakerService GetMakerService() {
  MakerService s;
  s.Base = setting("MakerServiceBase", ZAVRO_MAKER_SERVICE_BASE);
  if (!s.Base.empty() && s.Base.back() != '/') s.Base += '/';
  s.PublicKey = setting("MakerPublicKey", ZAVRO_MAKER_PUBLIC_KEY);
  s.Iv = setting("MakerServiceIV", ZAVRO_MAKER_SERVICE_IV);
  return s;
}

Result<SealedRequest> SealServiceRequest(const MakerService& service, std::string_view recordJson) {
  SealedRequest sealed;
  sealed.SessionKey = crypto::RandomHex(16);
  auto rsaData = crypto::RsaEncrypt(service.PublicKey, sealed.SessionKey);
  if (!rsaData.ok()) return rsaData.status();
  auto aesData = crypto::AesEncrypt(recordJson, sealed.SessionKey, service.Iv);
  if (!aesData.ok()) return aesData.status();
  // Base64 and the key index need no escaping, so the text is joined as it stands.
  sealed.Body = std::string("{\"rsa_index\":\"") + kServiceKeyIndex + "\",\"rsa_data\":\"" +
                *rsaData + "\",\"aes_data\":\"" + *aesData + "\"}";
  return sealed;
}

ServiceReply OpenServiceReply(const MakerService& service, std::string_view body,
                              std::string_view sessionKey) {
  Json reply = base::ParseJson<Json>(body);
  if (reply.is_discarded() || !reply.is_object()) {
    return failed(ReplyFailure::EnvelopeUnreadable,
                  Status::Error(body.empty() ? "unexpected end of JSON input"
                                             : "the reply is not a JSON object"));
  }
  std::string data, sign;
  if (!textMember(reply, "Data", data) || !textMember(reply, "Sign", sign)) {
    return failed(ReplyFailure::EnvelopeUnreadable,
                  Status::Error("the reply's Data or Sign is not a text"));
  }
  if (sign.empty()) return failed(ReplyFailure::SignatureMissing, Status::Error("缺少签名"));
  if (data.empty()) return failed(ReplyFailure::DataMissing, Status::Error("缺少数据"));
  if (Status st = crypto::VerySignSHA1(data, sign, service.PublicKey, ""); !st.ok()) {
    return failed(ReplyFailure::SignatureInvalid, st);
  }
  auto text = crypto::AesDecrypt(data, sessionKey, service.Iv);
  if (!text.ok()) return failed(ReplyFailure::DecryptionFailed, text.status());
  ServiceReply r;
  r.Text = std::move(*text);
  return r;
}

Result<std::string> PostServiceRequest(const MakerService& service, std::string_view path,
                                       const std::string& body, int seconds) {
  if (service.Base.empty()) return Status::Error("未设置厂商服务地址");
  return http::PostJsonString(service.Base + std::string(path), http::HttpProxy(), body, seconds);
}

}  // namespace zavropos::upgrade
