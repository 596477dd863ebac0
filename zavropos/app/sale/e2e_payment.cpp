// The payment core of the end-to-end tests, bound in place of the missing one only when the
// environment asks for it: ZAVRO_E2E_PROBE is "1" and ZAVRO_E2E_PAYMENT_URL names an address on
// the loopback interface. It posts every bill handed over to payment, as JSON, to that address and
// leaves the bill in payment. A till never binds it.
#include <cstdlib>
#include <mutex>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

class RecordingPayment final : public IPaymentCore {
 public:
  explicit RecordingPayment(std::string url) : url_(std::move(url)) {}
  Outcome InitPay(PayCallbacks) override { return Outcome::Ok(); }
  Outcome StartPay() override {
    Json bill;
    {
      std::lock_guard lock(gvar::BillLock);
      if (!gvar::PaySaleData) return Outcome::Fail("没有待结算的单据");
      gvar::PaySaleData->PosState = "PAY";
      bill = model::ToJson(*gvar::PaySaleData);
    }
    auto sent = http::PostOk(url_, bill.dump());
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
  std::string url_;
};

}  // namespace

void BindTestPaymentIfAsked() {
  const char* probe = std::getenv("ZAVRO_E2E_PROBE");
  const char* url = std::getenv("ZAVRO_E2E_PAYMENT_URL");
  if (!probe || std::string(probe) != "1" || !url) return;
  const std::string address = url;
  if (address.rfind("http://127.0.0.1:", 0) != 0) {
    logger::Error("测试支付核心的地址[%s]不在本机,未启用", address);
    return;
  }
  PaymentCore.SetIfUnset(std::make_unique<RecordingPayment>(address));
}

}  // namespace zavropos::sale
