// FakeBankGate: the maker's bank QR gateway. It is the pay-service gateway of key index 36517051
// (which also answers the merchant-account load) holding the one bank merchant account a till
// uses; every trade request must name that account's number as "vrel_pay_id", a create must
// carry "version" "123" and a query an empty one. Trades go into the gateway's trade book.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/paygate/fake_paygate.h"

namespace zavropos::fakes {

class FakeBankGate : public FakePayGate {
 public:
  // Serves the account `mchNo` (type "1") to the merchant `merchantId`.
  explicit FakeBankGate(std::string merchantId = "M0001", std::string mchNo = "8801");
  ~FakeBankGate() override;

  const std::string& MerchantId() const { return merchantId_; }
  const std::string& MchNo() const { return mchNo_; }
  // The account as the till stores and shows it.
  nlohmann::ordered_json Account() const;

 protected:
  std::string TradeViolation(const std::string& path, const Json& request) const override;

 private:
  std::string merchantId_, mchNo_;
};

}  // namespace zavropos::fakes
