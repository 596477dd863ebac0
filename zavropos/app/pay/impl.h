// The two stateless implementations of the payment roles and the helpers their parts share (not
// part of the package's interface).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/pay/pay_logic.h"
#include "zavropos/app/pay/pay_state.h"

namespace zavropos::pay {

using Json = nlohmann::ordered_json;

class PayMainImpl final : public IPayMain {
 public:
  Outcome InitPay(sale::PayCallbacks callbacks) override;
  Outcome ShowUiHXQ() override;
  Outcome ShowUiHYF() override;
  Outcome StartPay() override;
  Outcome VipRefreshPayData() override;
  Outcome callPrcOrDct(const std::string& key) override;
  Outcome cancelPay() override;
  model::ResultData checkDct(float value, const std::string& operId) override;
  model::ResultData checkParams(const model::SavePrcOrDctReq& req) override;
  model::ResultData checkPrc(double value) override;
  Outcome delPay() override;
  void execDct(float value) override;
  void execPrc(double value) override;
  Outcome exitPay(const std::string& kind) override;
  Outcome showOtherUI() override;
};

class PayCommonImpl final : public IPayCommon {
 public:
  Outcome CalcPayAmt() override;
  Outcome CheckPayWay(CallFuncParam& call) override;
  float GetCashierDiscountRate(const std::string& operId) override;
  float GetCashierMaxDctAllAmt(const std::string& operId) override;
  float GetItemMinSalePrice(const std::string& itemNo) override;
  Outcome OtherScan() override;
  Outcome RefreshPayData() override;
  double SaleAmountPosDctMax(double amount, bool noRounding) override;
  std::pair<Outcome, model::SelectSAVReq> SavInput(const CallFuncParam& call) override;
  Outcome SendPayDataToPerDevice() override;
  Outcome ShowPayUI() override;
  Outcome closePayUI() override;
  Outcome execPay(CallFuncParam& call) override;
  Outcome inPayment(CallFuncParam& call) override;
};

// The bill in payment and its payment state, as one pair of references; only under BillLock.
struct InPayment {
  model::SaleData& Bill;
  model::PayData& Pay;
};

// Runs `body` under BillLock on the bill in payment when both records exist; false otherwise.
bool WithPayment(const std::function<void(InPayment)>& body);

// IsBusy of the bill in payment (false when there is none), under BillLock.
bool PaymentBusy();

// The figures' settings as loaded now.
FigureRules CurrentFigureRules();

// A till parameter's value, "" when absent.
std::string PosParam(const std::string& id);
// A system parameter's value, "" when absent.
std::string SysParam(const std::string& id);

// The platform code, "YHJ" or "SCO", of a pay way whose rows the bill's cloud commit carries
// besides the stored-value ones; empty for any other pay way and off the cloud.
std::string CloudCommitCode(const std::string& payWay);

// The logged-in operator's id and record key.
std::string OperId();
int64_t OperPkId();

// The figures as the payment screen shows them: a return's due, remainder and paid negated.
model::RefreshAmtParam ScreenFigures(const model::SaleData& bill, const model::PayData& pay);

// The payment screen's record (as "ShowPayUI" sends it) of the bill whose payment screen is
// open, or null data when there is none: a reloaded page shows the payment from it.
model::ResultData PayUIData();

// Sends "CallPayFunc" with `funcId` and an empty text without waiting.
void CallPayFunc(const std::string& funcId, const Json& data = "");

// A coupon's fields (keys matched exactly, then regardless of case).
std::string CouponText(const Json& coupon, const char* key);
double CouponNumber(const Json& coupon, const char* key);
bool CouponOnline(const Json& coupon);

// Prices the bill being entered again for the member just put on it: its lines as they were at
// total, each through the per-line promotions, bundling when set, the whole-bill promotions and
// the totals; the bill in payment becomes that bill. Takes and releases BillLock itself.
void RepriceForMember();

// Set by the online channels: why the return bill in payment may not take a tender of `payWay`
// now ("" for leaving or dropping it), "" when it may. A refund of the bill was sent or done and
// no row of the bill names it: the buyer may have that money back, so only the key of its
// channel, which settles the refund under its number and gives it its row, may go on.
inline std::function<std::string(const std::string& flowNo, const std::string& payWay)>
    OnlineRefundBound;

// Why the bill in payment may not be left, dropped or, a return, paid by any key but the coupon
// key now: a coupon give-back or certificate release of it whose answer was lost is asked first.
// Still unknown, it holds the bill; on a return, a mall coupon found given back that no row
// records yet becomes the return's row through `couponKey` (the customer has the coupon back).
// "" when it may go.
std::string GiveBackBinds(const std::function<Outcome(CallFuncParam&)>& couponKey);

inline std::string NotBuilt(const std::string& name) { return sale::NotBuilt(name); }

}  // namespace zavropos::pay
