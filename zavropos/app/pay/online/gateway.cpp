// The gateway envelope of the online channels: building requests, checking answers.
#include "zavropos/app/pay/online/gateway.h"

#include "platform/base/json.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::pay::online {

// Seals business data into request bodies and decides what an answer proves. BuildGatewayRequest
// wraps the key record and the encrypted data into the outer object, and the relay form goes
// through it with a fixed key index. CheckGatewayAnswer needs the same keys again, to decrypt the
// answer and compare its echoes, so the caller must keep them until the answer has been checked.
std::string Upper(std::string s) {
  // toupper is undefined for a negative char, which a byte of UTF-8 text can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

Result<std::string> BuildGatewayRequest(const gfunc::PayEnvelopeKeys& keys,
                                        const std::string& keyIndex, std::string_view publicKey,
                                        const Json& business, Json outer) {
  auto sealed = gfunc::SealPayKeyRecord(keys, publicKey);
  if (!sealed.ok()) return sealed.status();
  std::string plain;
  try {
    // dump throws on text that is not valid UTF-8; callers get a status instead.
    plain = business.dump();
  } catch (const Json::exception& e) {
    return Status::Error(e.what());
  }
  auto data = crypto::AesEncrypt(plain, keys.K, keys.V);
  if (!data.ok()) return data.status();
  outer["req_rsa_index"] = keyIndex;
  outer["req_rsa_data"] = *sealed;
  outer["req_aes_data"] = *data;
  try {
    return outer.dump();
  } catch (const Json::exception& e) {
    return Status::Error(e.what());
  }
}

gfunc::PayEnvelopeKeys NewRelayKeys() {
  const std::string guid = crypto::RandomText(32, "0123456789abcdef");
  // K takes digits 0 to 14 and V digits 9 to 23, so each is 16 characters long with its letter.
  return {"K" + guid.substr(0, 15), "V" + guid.substr(9, 15), "RA" + guid.substr(0, 16),
          "RB" + guid.substr(16, 16)};
}

Result<std::string> BuildRelayRequest(const gfunc::PayEnvelopeKeys& keys,
                                      std::string_view publicKey, const Json& aesPart, Json outer) {
  outer["req_rsa_index"] = kZvpKeyIndex;
  return BuildGatewayRequest(keys, kZvpKeyIndex, publicKey, aesPart, std::move(outer));
}

GatewayAnswer CheckGatewayAnswer(const Result<std::string>& body, bool create,
                                 const gfunc::PayEnvelopeKeys& keys, std::string_view publicKey) {
  GatewayAnswer a;
  auto unknown = [&](std::string text) {
    a.verdict = Verdict::Unknown;
    a.text = std::move(text);
    return a;
  };
  auto refused = [&](std::string text) {
    a.verdict = Verdict::Refused;
    a.text = std::move(text);
    return a;
  };
  if (!body.ok()) return unknown("网络通讯出错!");
  auto reply = gfunc::ReadPayReply(*body);
  if (!reply.ok()) return unknown("数据解析出错!");
  auto plain = gfunc::OpenPayReply(*reply, keys);
  // The outer part is neither signed nor sealed: anyone on the way can write a "FAIL" there, and
  // the gateway may hold the trade all the same. Only what opens under the request's keys says.
  if (!plain.ok() || plain->empty()) return unknown(reply->code == "FAIL" ? reply->msg : "");
  Json inner = base::ParseJson<Json>(*plain);
  if (!inner.is_object() || !model::FromJson(inner, a.inner).ok()) {
    // Leaves no half-read answer behind while innerRead is still false.
    a.inner = {};
    return unknown("数据解析出错!");
  }
  // Set before the remaining checks, so a Refused or Unknown answer still hands over its decrypted
  // part.
  a.innerRead = true;
  const std::string failText = a.inner.Msg.empty() ? reply->msg : a.inner.Msg;
  // A query's inner FAIL is settled before the signature is looked at; a create's must first get
  // past the missing-signature check below.
  if (!create && a.inner.Code == "FAIL") return refused(failText);
  if (reply->sign.empty()) return unknown("数据不全!");
  if (create && a.inner.Code == "FAIL") return refused(failText);
  if (!gfunc::VerifyPayReply(*reply, publicKey).ok()) return unknown("数据错误!");
  // The echoes tie the answer to this request: a correctly signed answer to another one fails
  // here.
  if (a.inner.RandomStrA != keys.A || a.inner.RandomStrB != keys.B) return unknown("数据错误!");
  a.verdict = Verdict::Authentic;
  a.text.clear();
  return a;
}

}  // namespace zavropos::pay::online
