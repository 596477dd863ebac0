// The payment core of the end-to-end tests, bound in place of the missing one only when the
// environment asks for it (ZAVRO_E2E_PROBE is "1"; a till never binds it). At each hand-over it
// reads the address the test listens on from the file "e2e-payment-url" of the working folder
// (an address on the loopback interface only) and posts the bill handed over, as JSON, to it,
// leaving the bill in payment. Without such an address it starts no payment, as the missing
// payment core does.
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

std::string testAddress() {
  std::ifstream in("e2e-payment-url");
  std::string address;
  std::getline(in, address);
  if (address.rfind("http://127.0.0.1:", 0) != 0) return "";
  return address;
}

class RecordingPayment final : public IPaymentCore {
 public:
  Outcome InitPay(PayCallbacks callbacks) override {
    std::lock_guard lock(mu_);
    callbacks_ = std::move(callbacks);
    return Outcome::Ok();
  }
  Outcome StartPay() override {
    const std::string url = testAddress();
    if (url.empty()) {
      std::function<Outcome(const std::string&)> exit;
      {
        std::lock_guard lock(mu_);
        exit = callbacks_.EXitPay;
      }
      return PaymentCannotStart(exit);
    }
    Json bill;
    {
      std::lock_guard lock(gvar::BillLock);
      if (!gvar::PaySaleData) return Outcome::Fail("没有待结算的单据");
      gvar::PaySaleData->PosState = "PAY";
      bill = model::ToJson(*gvar::PaySaleData);
    }
    auto sent = http::PostOk(url, bill.dump());
    if (!sent.ok()) {
      logger::Error("测试支付核心未收到单据:%s", sent.status().message());
      return Outcome::Fail(sent.status().message());
    }
    return Outcome::Ok();
  }
  Outcome CalcPayAmt() override { return Outcome::Ok(); }
  Outcome ShowPayUI() override { return Outcome::Ok(); }
  Outcome CheckPayWay(CallFuncParam&) override { return Outcome::Fail(""); }
  model::ResultData PayKeyCall(const CallFuncParam& call) override {
    return {400, call.FuncId, nullptr};
  }
  bool IsBusy() override { return false; }
  void SetPreparing() override {}
  void RenewRoles() override {}
  void ClearVerifiedCoupons() override {}
  Outcome VipRefreshPayData() override { return Outcome::Ok(); }

 private:
  std::mutex mu_;
  PayCallbacks callbacks_;
};

}  // namespace

void BindTestPaymentIfAsked() {
  const char* probe = std::getenv("ZAVRO_E2E_PROBE");
  if (!probe || std::string(probe) != "1") return;
  PaymentCore.SetIfUnset(std::make_unique<RecordingPayment>());
}

}  // namespace zavropos::sale
