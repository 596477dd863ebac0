// The bank QR gateway fake: its merchant account and the checks of its trade requests.
#include "tests/fakes/paygate/fake_bank.h"

namespace zavropos::fakes {

FakeBankGate::FakeBankGate(std::string merchantId, std::string mchNo)
    : FakePayGate("36517051"), merchantId_(std::move(merchantId)), mchNo_(std::move(mchNo)) {
  SetAccounts(merchantId_, Json::array({Account()}));
}

FakeBankGate::~FakeBankGate() = default;

Json FakeBankGate::Account() const {
  return Json{{"mch_no", mchNo_},    {"mch_name", "样例银行商户"}, {"bank_mchno", "B" + mchNo_},
              {"pay_channel", "01"}, {"pay_channel_name", "银行"}, {"bank_num", "1"},
              {"mch_type", "1"},     {"mch_balance", ""}};
}

std::string FakeBankGate::TradeViolation(const std::string& path, const Json& request) const {
  auto text = [&](const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_string() ? it->get<std::string>() : std::string("-");
  };
  if (text("vrel_pay_id") != mchNo_) return "vrel_pay_id " + text("vrel_pay_id");
  if (path == "/vrelpay/v3tradepay" && text("version") != "123")
    return "version " + text("version");
  if (path == "/vrelpay/V3TradeQuery" && text("version") != "") return "version " + text("version");
  return "";
}

}  // namespace zavropos::fakes
