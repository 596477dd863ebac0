// The payment roles, the same in both flavours; bound once by the entry point. PayMain opens,
// leaves and cancels a payment and changes the whole bill's price or discount; PayCommon keeps
// the figures and the screen and takes the tenders. Both hold no state: the bill in payment is
// gvar's PaySaleData/PayPayData, read and changed under BillLock only (never held while a page
// call waits), and the few values of the payment itself live in pay_state.h.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::pay {

using sale::CallFuncParam;
using sale::Outcome;

class IPayMain {
 public:
  virtual ~IPayMain() = 0;
  // Keeps the sale core's callbacks for the run.
  virtual Outcome InitPay(sale::PayCallbacks callbacks) = 0;
  // Open the stored-value and the coupon pages of the payment screen (no wait).
  virtual Outcome ShowUiHXQ() = 0;
  virtual Outcome ShowUiHYF() = 0;
  // Opens the payment of the bill in payment: figures, screen, the automatic first keys; leaves
  // the payment through EXitPay("1") when the figures or the screen fail.
  virtual Outcome StartPay() = 0;
  // After the bill's member changed: the sale totals, the figures, the screen.
  virtual Outcome VipRefreshPayData() = 0;
  // The whole-bill price ("prc", "prc_pay") or discount ("dct", "dct_pay") dialog and its change.
  virtual Outcome callPrcOrDct(const std::string& key) = 0;
  // Drops the bill ("aca") after right 6.
  virtual Outcome cancelPay() = 0;
  // The checks of the dialog; a success keeps the prepared change for "OK".
  virtual model::ResultData checkDct(float value, const std::string& operId) = 0;
  virtual model::ResultData checkParams(const model::SavePrcOrDctReq& req) = 0;
  virtual model::ResultData checkPrc(double value) = 0;
  // Removes the last payment row after undoing its tender.
  virtual Outcome delPay() = 0;
  // Spread the prepared change over the lines.
  virtual void execDct(float value) = 0;
  virtual void execPrc(double value) = 0;
  // Back to the sale screen with the same bill ("exit").
  virtual Outcome exitPay(const std::string& kind) = 0;
  // The menu of further tenders.
  virtual Outcome showOtherUI() = 0;
};
inline IPayMain::~IPayMain() = default;

class IPayCommon {
 public:
  virtual ~IPayCommon() = 0;
  // Recomputes the figures of the bill in payment; cannot fail.
  virtual Outcome CalcPayAmt() = 0;
  // Routes a scanned payment code to its channel: sets call.FuncId, or the refusal.
  virtual Outcome CheckPayWay(CallFuncParam& call) = 0;
  // The operator's lowest discount factor and largest whole-bill reduction; an item's lowest
  // price (0 when no row).
  virtual float GetCashierDiscountRate(const std::string& operId) = 0;
  virtual float GetCashierMaxDctAllAmt(const std::string& operId) = 0;
  virtual float GetItemMinSalePrice(const std::string& itemNo) = 0;
  // Flips the other-scan switch.
  virtual Outcome OtherScan() = 0;
  // Sends the figures to the payment screen and the customer display.
  virtual Outcome RefreshPayData() = 0;
  virtual double SaleAmountPosDctMax(double amount, bool noRounding) = 0;
  // The member and stored-value dialogs before a stored-value tender.
  virtual std::pair<Outcome, model::SelectSAVReq> SavInput(const CallFuncParam& call) = 0;
  virtual Outcome SendPayDataToPerDevice() = 0;
  // Opens the payment screen and waits for the page.
  virtual Outcome ShowPayUI() = 0;
  virtual Outcome closePayUI() = 0;
  // One tender at a time: refuses "正在支付中!" while one runs.
  virtual Outcome execPay(CallFuncParam& call) = 0;
  // Applies one tender to the bill in payment.
  virtual Outcome inPayment(CallFuncParam& call) = 0;
};
inline IPayCommon::~IPayCommon() = default;

// How one tender ended: its state (-1 nothing added, 1/1.1 a row was due, 2 rows written or the
// bill already covered), the overpayment (>= 0: the bill is covered), the payment's flow number
// and the tender's own result.
struct TenderEnd {
  float State = 0;
  double Chg = 0;
  std::string FlowNo;
  bool Ok = true;
  std::string Msg;
  std::string FuncId;  // the key of the tender call
};

// The bill's completion after a tender. Every tender ends in exactly one call.
class ICompletion {
 public:
  virtual ~ICompletion() = default;
  virtual Outcome Complete(const TenderEnd& end) = 0;
  // The payment rows changed (a row written or deleted): kept where a crash cannot lose them.
  // False when they could not be kept (the cashier has been told).
  virtual bool RowsChanged() { return true; }
  // The bill in payment is being left or dropped ("退出", "整单取消") with no row: what it left
  // behind is ended, or the leaving refused with the reason.
  virtual Outcome Abandoned(const std::string& action) {
    (void)action;
    return Outcome::Ok();
  }
  // Why the bill's stored-value rows may not change now (its cloud commit charged them or may
  // have); empty when they may.
  virtual std::string StoredValueRowsFixed() { return ""; }
  // The same for the other rows its cloud commit carries (coupon and points rows).
  virtual std::string CommittedRowsFixed() { return ""; }
};

// What an online channel's tender gives the payment row.
struct ChannelTender {
  bool Paid = false;     // the row is due (tender state 1)
  bool Dropped = false;  // the bill was dropped while the channel waited: no row, no completion
  std::string Msg;       // the refusal or failure
  std::string PayWay, PayName, Memo;
};

// The online channels (own, bank, WeChat and Alipay relays) and the bank scan dialog.
class IChannels {
 public:
  virtual ~IChannels() = default;
  // Takes the tender of `payWay` (upper case) for `amount`; blocks until the channel settled it
  // or the cashier cancelled.
  virtual ChannelTender Pay(const std::string& payWay, const CallFuncParam& call, float amount) = 0;
  virtual Outcome BankInput(CallFuncParam& call) = 0;
  // Releases the running wait of the channel the dialog code names; 400 "传入参数错误!" for a
  // code that names none, else code 0.
  virtual model::ResultData CancelMobilePay(const std::string& dialogCode) = 0;
};

class PayMainImpl;
class PayCommonImpl;

inline gvar::Role<IPayMain> PayMain;
inline gvar::Role<IPayCommon> PayCommon;
inline gvar::Role<ICompletion> Completion;
inline gvar::Role<IChannels> Channels;

// Called when the payment screen closes (paid, left or cancelled): membership looks for money
// movements of the ended payment that have no row. Must return at once.
inline std::function<void()> PaymentClosed;

// Set by membership: of the mall write-off ids on the bill in payment's coupon rows, those whose
// give-back went through (`given`: the row goes) and the text that says one is not known yet
// (`unknown`, empty when none: the bill takes nothing more until it is). A give-back whose
// answer was lost is asked at the mall first. Asked before every tender.
struct CouponGiveBacks {
  std::vector<std::string> given;
  std::string unknown;
};
inline std::function<CouponGiveBacks(const std::vector<std::string>& writeOffIds)>
    AskCouponGiveBacks;

// Binds new PayMain and PayCommon implementations (both stateless).
void NewPay();

// The payment core as the sale core sees it (sale::IPaymentCore), on top of PayMain/PayCommon.
std::unique_ptr<sale::IPaymentCore> NewPaymentCore();

// CallKeyFunc of the bound Pay object: the key dispatcher with its one-call guard.
model::ResultData CallKeyFunc(const CallFuncParam& call);

}  // namespace zavropos::pay
