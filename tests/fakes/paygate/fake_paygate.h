// FakePayGate: the maker's pay-service gateway with its encrypted and signed envelope. It holds an
// RSA-1024 key pair made when it is constructed (the program is given the public half), opens
// each request's key record with the private half, answers inside AES under the request's key and
// vector, and signs code, msg, rsp_aes_data and rsp_time with RSA-SHA1. Merchant accounts, balance
// messages and QR addresses are kept in memory; a test can make an answer carry a wrong signature
// or wrong random texts. One instance serves one key index: 36517051 (the bank gateway) or
// 82348679 (the aggregated gateway), whose trade paths keep a trade book and a money ledger.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/paygate/trade_book.h"

namespace zavropos::fakes {

using Json = nlohmann::ordered_json;

// How the gateway spoils an answer that is otherwise right.
enum class Tamper {
  None,
  WrongSignature,  // signed with another key
  WrongEchoA,      // random_str_a differs from the key record's "r"
  WrongEchoB,      // random_str_b differs from the request's
};

class FakePayGate : public TradeFake {
 public:
  // Makes the key pair, registers "vrelpay/GetMchNo", "vrelpay/V3MchBalance",
  // "vrelpay/V3ChargeQr" and the trade paths "vrelpay/v3tradepay", "vrelpay/V3TradeQuery" and
  // "vrelpay/v2traderefund", and starts serving on a free loopback port. Requests must name
  // `keyIndex`.
  explicit FakePayGate(std::string keyIndex = "36517051");
  ~FakePayGate() override;

  // The wallet word a code's prefix names ("WX", "ALI", "UNIONPAY").
  static std::string WalletOf(const std::string& authCode);

  // The public key as its bare base64 body (216 characters) and as PEM text.
  const std::string& PublicKeyBase64() const { return publicBase64_; }
  const std::string& PublicKeyPem() const { return publicPem_; }

  // The accounts (a JSON list of account objects) answered for a merchant number ("dog_nos").
  void SetAccounts(const std::string& merchantId, nlohmann::ordered_json accounts);
  // The balance message of an account ("vrel_pay_id").
  void SetBalanceMessage(const std::string& mchNo, const std::string& message);
  // The QR address of an account; an account without one answers code "FAIL".
  void SetQrUrl(const std::string& mchNo, const std::string& url);

  // Spoils the next `times` answers of a path ("/vrelpay/GetMchNo"); -1 every answer.
  void SetTamper(const std::string& path, Tamper tamper, int times = -1);
  // The key record {"k","v","r"} of a request sealed under this gateway's public key; none when
  // it cannot be opened. The relays of the same key index open their requests with it.
  std::optional<nlohmann::ordered_json> OpenKeyRecord(const std::string& base64) const;

  // How the next answers of a trade path ("/vrelpay/v3tradepay", "/vrelpay/V3TradeQuery",
  // "/vrelpay/v2traderefund") say FAIL with `msg`: in the clear outer part only, unsigned and
  // without data, after the request took effect (what anyone on the way could write); or inside
  // the signed and sealed answer, the trade book left as it is (a passing failure of the
  // gateway's own; the refund's answer, never sealed, then names the request).
  enum class Refusal { OuterUnsigned, InnerSigned };
  void SetRefusal(const std::string& path, Refusal kind, const std::string& msg, int times = 1);

  // Holds every answer of a path back for the delay (after the request was recorded).
  void SetAnswerDelay(const std::string& path, std::chrono::milliseconds delay);

  // The decrypted request records received on a path, in order; a request that could not be
  // opened is recorded as null.
  std::vector<nlohmann::ordered_json> Opened(const std::string& path) const;

  // The checks a trade request failed, in order ("<path>: <what>").
  std::vector<std::string> Violations() const;

 protected:
  // What is wrong with an opened trade request ("" when nothing): the create's and queries'
  // business data, or the refund's outer part. Such a request is answered 400 and noted among
  // the violations. Called under the data lock.
  virtual std::string TradeViolation(const std::string& path, const Json& request) const {
    (void)path;
    (void)request;
    return "";
  }

 private:
  struct Keys;
  Reply answer(const std::string& path, const Received& r);

  Json tradeAnswer(const std::string& path, const Json& request, std::string& outerCode,
                   std::string& outerMsg);
  Reply refund(const Received& r);

  std::string keyIndex_;
  Keys* keys_;
  std::string publicBase64_, publicPem_;
  std::map<std::string, nlohmann::ordered_json> accounts_;
  std::map<std::string, std::string> balances_;
  std::map<std::string, std::string> qrUrls_;
  std::map<std::string, std::pair<Tamper, int>> tampers_;
  struct Refusing {
    Refusal kind;
    std::string msg;
    int times;
  };
  std::map<std::string, Refusing> refusals_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, std::vector<nlohmann::ordered_json>> opened_;
  std::vector<std::string> violations_;
};

}  // namespace zavropos::fakes
