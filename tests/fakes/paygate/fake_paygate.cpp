// The pay-service gateway fake: key pair, envelope opening, answers and signatures.
#include "tests/fakes/paygate/fake_paygate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/fakes/rsa_keys.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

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
  return crypto::Base64Encode(SignSha1(key, text));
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

FakePayGate::FakePayGate(std::string keyIndex) : keyIndex_(std::move(keyIndex)), keys_(new Keys) {
  publicPem_ = PublicPem(keys_->service.get());
  publicBase64_ = pemBody(publicPem_);
  for (const char* path : {"/vrelpay/GetMchNo", "/vrelpay/V3MchBalance", "/vrelpay/V3ChargeQr",
                           "/vrelpay/v3tradepay", "/vrelpay/V3TradeQuery"}) {
    Route("POST", path, [this, p = std::string(path)](const Received& r) { return answer(p, r); });
  }
  Route("POST", "/vrelpay/v2traderefund", [this](const Received& r) { return refund(r); });
  Start();
}

namespace {
std::string now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

std::string FakePayGate::WalletOf(const std::string& code) {
  if (code.rfind("62", 0) == 0) return "UNIONPAY";
  if (code.size() >= 2 && ((code[0] == '2' && code[1] >= '5') || code.rfind("30", 0) == 0))
    return "ALI";
  return "WX";
}

// The inner answer of a trade path (under the data lock).
Json FakePayGate::tradeAnswer(const std::string& path, const Json& request, std::string& outerCode,
                              std::string& outerMsg) {
  const std::string no = text(request, "out_trade_no");
  auto view = [&](const FakeTrade& t, const std::string& code) {
    const char* status = t.state == "PAID"     ? "TRADE_SUCCESS"
                         : t.state == "CLOSED" ? "TRADE_CLOSED"
                                               : "WAIT_BUYER_PAY";
    return Json{{"code", code},
                {"msg", t.state == "PAID" ? "支付成功" : "等待用户付款"},
                {"trade_no", t.tradeNo},
                {"out_trade_no", t.outTradeNo},
                {"trade_status", status},
                {"pay_way", t.wallet},
                {"total_amount", t.amount},
                {"trade_time", t.state == "PAID" ? now() : ""}};
  };
  if (path == "/vrelpay/v3tradepay") {
    const std::string code = text(request, "auth_code");
    auto t = book_.Create(no, text(request, "total_amount"), WalletOf(code), code, "T");
    if (!t) {
      outerCode = "FAIL";
      outerMsg = "参数错误";
      return Json{{"code", "FAIL"}, {"msg", "参数错误"}};
    }
    // A known number is answered with its trade as it stands: nothing is charged again.
    return view(*t, t->state == "PAID"   ? "SUCCESS"
                    : t->state == "WAIT" ? "WAIT_BUYER_PAY"
                                         : "FAIL");
  }
  auto t = book_.Query(no);
  if (!t) return Json{{"code", "FAIL"}, {"msg", "交易不存在"}};
  return view(*t, "SUCCESS");
}

Reply FakePayGate::refund(const Received& r) {
  std::lock_guard lock(DataMutex());
  Json q = Json::parse(r.body, nullptr, false);
  auto answer = [](const std::string& code, const std::string& msg, const Json& extra) {
    Json j{{"code", code}, {"msg", msg}};
    for (const auto& [k, v] : extra.items()) j[k] = v;
    return Reply{200, j.dump(), "application/json; charset=utf-8"};
  };
  if (!q.is_object() || text(q, "req_rsa_index") != keyIndex_) return Reply{400, "bad envelope"};
  opened_["/vrelpay/v2traderefund"].push_back(q);
  if (std::string why = TradeViolation("/vrelpay/v2traderefund", q); !why.empty()) {
    violations_.push_back("/vrelpay/v2traderefund: " + why);
    return Reply{400, why};
  }
  const std::string no = text(q, "out_trade_no"), requestNo = text(q, "out_request_no");
  const Json named{{"out_trade_no", no}, {"out_request_no", requestNo}};
  std::optional<Refusing> refusing;
  if (auto it = refusals_.find("/vrelpay/v2traderefund"); it != refusals_.end()) {
    refusing = it->second;
    if (--it->second.times <= 0) refusals_.erase(it);
  }
  // The gateway's own failure names the request and leaves the book as it is.
  if (refusing && refusing->kind == Refusal::InnerSigned)
    return answer("FAIL", refusing->msg, named);
  FakeTrade t;
  const TradeBook::RefundOutcome outcome =
      book_.Refund(no, requestNo, AmountCents(text(q, "refund_amount")), &t);
  if (refusing) return answer("FAIL", refusing->msg, Json::object());
  switch (outcome) {
    case TradeBook::RefundOutcome::NoTrade:
      return answer("FAIL", "交易不存在", named);
    case TradeBook::RefundOutcome::Refused:
      return answer(
          "FAIL", "退款金额超出可退金额",
          Json{{"out_trade_no", no}, {"out_request_no", requestNo}, {"trade_no", t.tradeNo}});
    default:  // done, or the same request again: refunded once
      return answer(
          "SUCCESS", "退款成功",
          Json{{"out_trade_no", no}, {"out_request_no", requestNo}, {"trade_no", t.tradeNo}});
  }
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

std::optional<Json> FakePayGate::OpenKeyRecord(const std::string& base64) const {
  auto cipher = crypto::Base64Decode(base64);
  if (!cipher.ok()) return std::nullopt;
  std::optional<std::string> plain = RsaDecrypt(keys_->service.get(), *cipher);
  if (!plain) return std::nullopt;
  Json record = Json::parse(*plain, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  return record;
}

std::vector<std::string> FakePayGate::Violations() const {
  std::lock_guard lock(DataMutex());
  return violations_;
}

std::vector<Json> FakePayGate::Opened(const std::string& path) const {
  std::lock_guard lock(DataMutex());
  auto it = opened_.find(path);
  return it == opened_.end() ? std::vector<Json>{} : it->second;
}

void FakePayGate::SetRefusal(const std::string& path, Refusal kind, const std::string& msg,
                             int times) {
  std::lock_guard lock(DataMutex());
  refusals_[path] = Refusing{kind, msg, times};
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
  if (!envelope.is_object() || text(envelope, "req_rsa_index") != keyIndex_) {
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
  if (path == "/vrelpay/v3tradepay" || path == "/vrelpay/V3TradeQuery") {
    if (std::string why = TradeViolation(path, request); !why.empty()) {
      violations_.push_back(path + ": " + why);
      return Reply{400, why};
    }
  }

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
  } else if (path == "/vrelpay/v3tradepay" || path == "/vrelpay/V3TradeQuery") {
    std::optional<Refusing> refusing;
    if (auto it = refusals_.find(path); it != refusals_.end()) {
      refusing = it->second;
      if (--it->second.times <= 0) refusals_.erase(it);
    }
    if (refusing && refusing->kind == Refusal::InnerSigned) {
      inner = Json{{"code", "FAIL"}, {"msg", refusing->msg}};
    } else {
      std::string outerMsg;
      inner = tradeAnswer(path, request, code, outerMsg);
    }
    if (refusing && refusing->kind == Refusal::OuterUnsigned) {
      return Reply{200, Json{{"code", "FAIL"}, {"msg", refusing->msg}}.dump(),
                   "application/json; charset=utf-8"};
    }
    inner["random_str_a"] = echoA;
    inner["random_str_b"] = echoB;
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
  std::string msg = code == "FAIL" ? "参数错误" : "成功";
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
