// The pay-service gateway fake: key pair, envelope opening, answers and signatures.
#include "tests/fakes/paygate/fake_paygate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/fakes/rsa_keys.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

using Json = nlohmann::ordered_json;

// The base64 lines of a PEM block joined, without the marker lines.
std::string pemBody(const std::string& pem) {
  std::string body;
  size_t pos = 0;
  while (pos < pem.size()) {
    size_t end = pem.find('\n', pos);
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(pos, end - pos);
    if (line.rfind("-----", 0) != 0) body += line;
    pos = end + 1;
  }
  return body;
}

std::string decrypt(EVP_PKEY* key, const std::string& cipher) {
  std::optional<std::string> plain = RsaDecrypt(key, cipher);
  if (!plain) throw std::runtime_error("RSA decryption failed");
  return *plain;
}

std::string sign(EVP_PKEY* key, const std::string& text) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig;
  size_t len = 0;
  bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) > 0 &&
            EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(text.data()),
                           text.size()) > 0;
  if (ok) {
    sig.resize(len);
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size()) > 0;
    sig.resize(len);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("RSA signing failed");
  return crypto::Base64Encode(sig);
}

std::string text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

struct FakePayGate::Keys {
  RsaKey service = NewRsaKey(1024);
  RsaKey other = NewRsaKey(1024);  // signs the answers meant to fail their check
};

FakePayGate::FakePayGate() : keys_(new Keys) {
  publicPem_ = PublicPem(keys_->service.get());
  publicBase64_ = pemBody(publicPem_);
  for (const char* path : {"/vrelpay/GetMchNo", "/vrelpay/V3MchBalance", "/vrelpay/V3ChargeQr"}) {
    Route("POST", path, [this, p = std::string(path)](const Received& r) { return answer(p, r); });
  }
  Start();
}

FakePayGate::~FakePayGate() {
  Stop();
  delete keys_;
}

void FakePayGate::SetAccounts(const std::string& merchantId, Json accounts) {
  std::lock_guard lock(DataMutex());
  accounts_[merchantId] = std::move(accounts);
}

void FakePayGate::SetBalanceMessage(const std::string& mchNo, const std::string& message) {
  std::lock_guard lock(DataMutex());
  balances_[mchNo] = message;
}

void FakePayGate::SetQrUrl(const std::string& mchNo, const std::string& url) {
  std::lock_guard lock(DataMutex());
  qrUrls_[mchNo] = url;
}

void FakePayGate::SetTamper(const std::string& path, Tamper tamper, int times) {
  std::lock_guard lock(DataMutex());
  tampers_[path] = {tamper, times};
}

void FakePayGate::SetAnswerDelay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(DataMutex());
  delays_[path] = delay;
}

std::vector<Json> FakePayGate::Opened(const std::string& path) const {
  std::lock_guard lock(DataMutex());
  auto it = opened_.find(path);
  return it == opened_.end() ? std::vector<Json>{} : it->second;
}

Reply FakePayGate::answer(const std::string& path, const Received& r) {
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(DataMutex());
    if (auto it = delays_.find(path); it != delays_.end()) delay = it->second;
  }
  std::this_thread::sleep_for(delay);
  std::lock_guard lock(DataMutex());
  auto fail = [&](const std::string& why) {
    opened_[path].push_back(nullptr);
    return Reply{400, why};
  };

  // Open the envelope.
  Json envelope = Json::parse(r.body, nullptr, false);
  if (!envelope.is_object() || text(envelope, "req_rsa_index") != "36517051") {
    return fail("bad envelope");
  }
  std::string k, v, a;
  Json request;
  try {
    auto cipher = crypto::Base64Decode(text(envelope, "req_rsa_data"));
    if (!cipher.ok()) return fail("bad key record");
    Json record = Json::parse(decrypt(keys_->service.get(), *cipher));
    k = text(record, "k");
    v = text(record, "v");
    a = text(record, "r");
    auto plain = crypto::AesDecrypt(text(envelope, "req_aes_data"), k, v);
    if (!plain.ok()) return fail("bad request data");
    request = Json::parse(*plain);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  opened_[path].push_back(request);

  Tamper tamper = Tamper::None;
  if (auto it = tampers_.find(path); it != tampers_.end()) {
    tamper = it->second.first;
    if (it->second.second > 0 && --it->second.second == 0) tampers_.erase(it);
  }
  std::string b = text(request, "random_str_b");
  std::string echoA = tamper == Tamper::WrongEchoA ? std::string(16, 'x') : a;
  std::string echoB = tamper == Tamper::WrongEchoB ? std::string(16, 'y') : b;
  const std::string rspTime = "2024-03-18 10:00:00";

  std::string code = "SUCCESS";
  Json inner = Json::object();
  if (path == "/vrelpay/GetMchNo") {
    Json list = Json::array();
    if (auto dogs = request.find("dog_nos"); dogs != request.end() && dogs->is_array()) {
      for (const auto& dog : *dogs) {
        if (!dog.is_string()) continue;
        if (auto it = accounts_.find(dog.get<std::string>()); it != accounts_.end()) {
          for (const auto& acc : it->second) list.push_back(acc);
        }
      }
    }
    inner = Json{
        {"random_str_a", echoA}, {"random_str_b", echoB}, {"mch_nos", list}, {"rsp_time", rspTime}};
  } else if (path == "/vrelpay/V3MchBalance") {
    auto it = balances_.find(text(request, "vrel_pay_id"));
    inner = Json{{"random_str_a", echoA},
                 {"random_str_b", echoB},
                 {"bal_msg", it == balances_.end() ? "" : it->second}};
  } else {
    auto it = qrUrls_.find(text(request, "vrel_pay_id"));
    if (it == qrUrls_.end()) {
      inner = Json{{"code", "FAIL"}, {"qr_url", ""}};
    } else {
      inner = Json{{"code", "SUCCESS"}, {"qr_url", it->second}};
    }
  }

  auto sealed = crypto::AesEncrypt(inner.dump(), k, v);
  if (!sealed.ok()) return Reply{500, sealed.status().message()};
  std::string msg = "成功";
  std::string signedText =
      "code=" + code + "&msg=" + msg + "&rsp_aes_data=" + *sealed + "&rsp_time=" + rspTime;
  EVP_PKEY* signer = tamper == Tamper::WrongSignature ? keys_->other.get() : keys_->service.get();
  Json reply{{"code", code},
             {"msg", msg},
             {"rsp_aes_data", *sealed},
             {"rsp_time", rspTime},
             {"sign", sign(signer, signedText)}};
  return Reply{200, reply.dump(), "application/json; charset=utf-8"};
}

}  // namespace zavropos::fakes
