// The payment core as the program binds it: the roles, the sale core's view of them and the bound
// "pay.Pay".
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/pay.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/sale.h"

namespace zavropos::pay {
namespace {

// Lets the sale core and the web page reach payment without knowing its classes. The forwarding
// methods hold no state and go through PayMain or PayCommon at call time, so an existing core uses
// whichever roles NewPay set last. The page enters through a method table whose entries decode the
// first argument, run the same roles or the key dispatcher, and answer with JSON. Bill state is
// shared with both, hence BillLock around the coupon reset.
class PaymentCoreImpl final : public sale::IPaymentCore {
 public:
  Outcome InitPay(sale::PayCallbacks callbacks) override {
    return PayMain->InitPay(std::move(callbacks));
  }
  Outcome StartPay() override { return PayMain->StartPay(); }
  Outcome CalcPayAmt() override { return PayCommon->CalcPayAmt(); }
  Outcome ShowPayUI() override { return PayCommon->ShowPayUI(); }
  Outcome CheckPayWay(CallFuncParam& call) override { return PayCommon->CheckPayWay(call); }
  // Enters the dispatcher directly: the SellingRefused check sits only in the page's binding,
  // while the screen lock is tested inside CallKeyFunc for both ways in.
  model::ResultData PayKeyCall(const CallFuncParam& call) override { return CallKeyFunc(call); }
  bool IsBusy() override { return PaymentBusy(); }
  void SetPreparing() override { SetStartState(0); }
  void RenewRoles() override { NewPay(); }
  void ClearVerifiedCoupons() override {
    // One hold of the lock covers the whole reset, so code that takes BillLock never finds
    // selected coupons beside results already cleared.
    std::lock_guard lock(gvar::BillLock);
    CouponWriteOffResults.clear();
    SelectedCoupons.clear();
    OnlineCouponBatchDone = false;
    Prepared.reset();
  }
  Outcome VipRefreshPayData() override { return PayMain->VipRefreshPayData(); }
};

}  // namespace

void NewPay() {
  PayMain.Set(std::make_unique<PayMainImpl>());
  PayCommon.Set(std::make_unique<PayCommonImpl>());
}

std::unique_ptr<sale::IPaymentCore> NewPaymentCore() { return std::make_unique<PaymentCoreImpl>(); }

webshell::Methods BoundMethods() {
  using webshell::ArgType;
  webshell::Methods m;
  auto result = [](const model::ResultData& r) { return Json(r.ToJson()); };
  m["CallKeyFunc"] =
      webshell::Method{{ArgType::Object}, [result](const Json& args) {
                         // Tested before the argument is decoded, so a refused call never takes
                         // the one-call guard.
                         if (std::string why = sale::SellingRefused(); !why.empty())
                           return result({400, std::move(why), nullptr});
                         return result(CallKeyFunc(sale::DecodeAnswer<CallFuncParam>(args[0])));
                       }};
  m["CheckPrcOrDctParams"] = webshell::Method{
      {ArgType::Object}, [result](const Json& args) {
        // This 400 is what the page gets when the guarded body ends without assigning a result.
        model::ResultData out{400, "", nullptr};
        sale::SharedFuncs->CatchPanic(0, [&] {
          out = PayMain->checkParams(sale::DecodeAnswer<model::SavePrcOrDctReq>(args[0]));
        });
        return result(out);
      }};
  m["GetPayUIData"] = webshell::Method{{}, [result](const Json&) { return result(PayUIData()); }};
  m["CancelMobilePay"] = webshell::Method{
      {ArgType::String}, [result](const Json& args) {
        model::ResultData out{400, "传入参数错误!", nullptr};
        const std::string code = args[0].is_string() ? args[0].get<std::string>() : "";
        sale::SharedFuncs->CatchPanic(0, [&] { out = Channels->CancelMobilePay(code); });
        return result(out);
      }};
  return m;
}

}  // namespace zavropos::pay
