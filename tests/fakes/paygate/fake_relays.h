// FakeWxRelay and FakeAliRelay: the maker's WeChat Pay and Alipay relays. Requests come in the
// relay form sealed under the key of index 82348679, which the aggregated gateway's fake holds
// (the relays open their key records with it). Each relay checks the outer keys' order per
// request, that the amounts that must be bare JSON numbers are and that the others are texts,
// and the merchant data and key parts it was given; a request that fails a check is answered
// 400 and noted among the violations. Trades go into a trade book; a test can script the next
// answers of a path or spoil the echoed random text.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/trade_book.h"

namespace zavropos::fakes {

// The merchant's account data the relays expect.
struct RelayAccount {
  std::string wxAppId = "wx-app", wxMchId = "wx-mch", wxSubMchId = "wx-sub",
              wxKey = "wx-merchant-key";
  std::string aliAppId = "ali-app", aliKey = "ali-private-key-of-some-length",
              aliPublicKey = "ali-public-key-of-more-than-16";
};

class RelayFake : public TradeFake {
 public:
  // The checks a request failed, in order ("<path>: <what>").
  std::vector<std::string> Violations() const;
  // The next answer of a path replaced: `outer` sent as it stands, with "rsp_aes_data" the
  // sealed `inner` (random texts filled in unless it names them) when `inner` is an object.
  void Script(const std::string& path, nlohmann::ordered_json outer,
              nlohmann::ordered_json inner = nullptr);
  // The next `times` answers of a path echo a wrong random text B.
  void SpoilEcho(const std::string& path, int times);
  // The decrypted AES parts of the requests of a path, in order.
  std::vector<nlohmann::ordered_json> Opened(const std::string& path) const;
  const RelayAccount& Account() const { return account_; }

 protected:
  RelayFake(const FakePayGate& keys, RelayAccount account);
  struct Opened_ {
    nlohmann::ordered_json outer, aes;
    std::string k, v, a;
  };
  // Opens and checks a request; false (and a violation noted) when it fails.
  bool open(const std::string& path, const Received& r, const std::vector<std::string>& keys,
            Opened_& out);
  void violation(const std::string& path, const std::string& what);
  // The scripted answer of the path, if one is due.
  bool scripted(const std::string& path, const Opened_& o, Reply& reply);
  // A query or refund: opened, its outer part checked by `checked` and its AES part only the
  // random text B and the time. False with `reply` set when it fails or a scripted answer is due.
  using OuterCheck = bool (*)(const nlohmann::ordered_json& outer, const RelayAccount& account,
                              std::string& why);
  bool admitPlain(const std::string& path, const Received& r, const std::vector<std::string>& keys,
                  OuterCheck checked, Opened_& o, Reply& reply);
  // The sealed inner part with the echoes.
  std::string seal(const std::string& path, const Opened_& o, nlohmann::ordered_json inner);

  const FakePayGate& keys_;
  RelayAccount account_;

 private:
  std::vector<std::string> violations_;
  std::map<std::string, std::deque<std::pair<nlohmann::ordered_json, nlohmann::ordered_json>>>
      scripts_;
  std::map<std::string, int> spoiled_;
  std::map<std::string, std::vector<nlohmann::ordered_json>> opened_;
};

// "/api/V2MicroPay", "/api/V2OrderQuery", "/api/V2Refund"; amounts in whole fen.
class FakeWxRelay : public RelayFake {
 public:
  explicit FakeWxRelay(const FakePayGate& keys, RelayAccount account = {});
  ~FakeWxRelay() override;

 private:
  Reply micro(const Received& r);
  Reply query(const Received& r);
  Reply refund(const Received& r);
};

// "/api/V2TradePay", "/api/v2tradeQuery", "/api/v2traderefund"; amounts in yuan. A paid trade is
// reported "TRADE_FINISHED" instead of "TRADE_SUCCESS" while SetFinished is on.
class FakeAliRelay : public RelayFake {
 public:
  explicit FakeAliRelay(const FakePayGate& keys, RelayAccount account = {});
  ~FakeAliRelay() override;
  void SetFinished(bool on);

 private:
  Reply pay(const Received& r);
  Reply query(const Received& r);
  Reply refund(const Received& r);
  bool finished_ = false;
};

}  // namespace zavropos::fakes
