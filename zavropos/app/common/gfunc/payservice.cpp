// The pay-service envelope's steps.
#include "zavropos/app/common/gfunc/payservice.h"

#include <time.h>

#include <cstdio>
#include <mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {
namespace {

using Json = nlohmann::ordered_json;

std::mutex settingsMutex;
PayServiceSettings installed;  // a test's settings; empty gatewayUrl: none

std::string setting(const char* key, const char* fallback) {
  auto local = config::LocalConfig();
  std::string value = local ? local->GetString(key) : "";
  return value.empty() ? fallback : value;
}

}  // namespace

PayServiceSettings GetPayServiceSettings() {
  {
    std::lock_guard lock(settingsMutex);
    if (!installed.gatewayUrl.empty()) return installed;
  }
  PayServiceSettings s;
  s.gatewayUrl = setting("PayServiceBase", ZAVRO_PAY_SERVICE_BASE);
  if (!s.gatewayUrl.empty() && s.gatewayUrl.back() != '/') s.gatewayUrl += '/';
  s.publicKey = setting("PayPublicKey", ZAVRO_PAY_PUBLIC_KEY);
  s.bankInfoKey = setting("PayBankInfoKey", ZAVRO_PAY_BANK_INFO_KEY);
  s.bankInfoIv = setting("PayBankInfoIV", ZAVRO_PAY_BANK_INFO_IV);
  return s;
}

void SetPayServiceSettings(PayServiceSettings next) {
  std::lock_guard lock(settingsMutex);
  installed = std::move(next);
}

PayEnvelopeKeys NewPayEnvelopeKeys() {
  // Each text drawn on its own: keys cut from one identifier would share most of their digits,
  // and the echoes A and B would give the key and vector away.
  return {crypto::RandomHex(16), crypto::RandomHex(16), crypto::RandomHex(16),
          crypto::RandomHex(16)};
}

Result<std::string> SealPayKeyRecord(const PayEnvelopeKeys& keys, std::string_view publicKey) {
  Json record{{"k", keys.K}, {"v", keys.V}, {"r", keys.A}};
  return crypto::RsaEncrypt(publicKey, record.dump());
}

Result<std::string> BuildPayEnvelope(const PayEnvelopeKeys& keys, const std::string& sealedRecord,
                                     const Json& request) {
  std::string plain;
  try {
    plain = request.dump();
  } catch (const Json::exception& e) {
    return Status::Error(e.what());
  }
  auto sealed = crypto::AesEncrypt(plain, keys.K, keys.V);
  if (!sealed.ok()) return sealed.status();
  Json envelope{
      {"req_rsa_index", "36517051"}, {"req_aes_data", *sealed}, {"req_rsa_data", sealedRecord}};
  return envelope.dump();
}

Result<PayReply> ReadPayReply(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (j.is_discarded()) return Status::Error("invalid character in reply: not JSON");
  if (!j.is_object()) {
    return Status::Error(std::string("cannot read a JSON ") + j.type_name() + " as the reply");
  }
  PayReply reply;
  std::string misfit;
  auto read = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) {
      // Keys are matched regardless of case when the exact spelling is absent.
      for (auto i = j.begin(); i != j.end(); ++i) {
        if (strcasecmp(i.key().c_str(), key) == 0) {
          it = i;
          break;
        }
      }
    }
    if (it == j.end() || it->is_null()) return;
    if (it->is_string()) {
      out = it->get<std::string>();
    } else if (misfit.empty()) {
      misfit = std::string("cannot read a JSON ") + it->type_name() + " into " + key;
    }
  };
  read("code", reply.code);
  read("msg", reply.msg);
  read("rsp_aes_data", reply.rsp_aes_data);
  read("rsp_time", reply.rsp_time);
  read("sign", reply.sign);
  if (!misfit.empty()) return Status::Error(misfit);
  return reply;
}

Status VerifyPayReply(const PayReply& reply, std::string_view publicKey) {
  std::string text = "code=" + reply.code + "&msg=" + reply.msg +
                     "&rsp_aes_data=" + reply.rsp_aes_data + "&rsp_time=" + reply.rsp_time;
  return crypto::VerySignSHA1(text, reply.sign, publicKey, "UTF-8");
}

Result<std::string> OpenPayReply(const PayReply& reply, const PayEnvelopeKeys& keys) {
  return crypto::AesDecrypt(reply.rsp_aes_data, keys.K, keys.V);
}

std::string ChinaTimestamp(os::TimePoint t) {
  std::time_t secs = os::ToTimeT(t + std::chrono::hours(8));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<std::string> ChinaTimeAsLocal(std::string_view chinaText) {
  if (chinaText.size() != 19) return std::nullopt;
  int field[6] = {};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t width = i == 0 ? 4 : 2;
    for (size_t k = 0; k < width; ++k, ++at) {
      const char c = chinaText[at];
      if (c < '0' || c > '9') return std::nullopt;
      field[i] = field[i] * 10 + (c - '0');
    }
    if (i < 5) {
      const char want = i < 2 ? '-' : i == 2 ? ' ' : ':';
      if (chinaText[at++] != want) return std::nullopt;
    }
  }
  std::tm tm{};
  tm.tm_year = field[0] - 1900;
  tm.tm_mon = field[1] - 1;
  tm.tm_mday = field[2];
  tm.tm_hour = field[3];
  tm.tm_min = field[4];
  tm.tm_sec = field[5];
  const std::time_t secs = timegm(&tm) - 8 * 3600;
  std::tm local{};
  if (!localtime_r(&secs, &local)) return std::nullopt;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(buf);
}

}  // namespace zavropos::gfunc
