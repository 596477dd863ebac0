// The services the sale core uses of the other subsystems, one interface per neighbour: the
// pages (calls into the sale screen and its dialogs), the shared functions (rights, flow numbers,
// usage counts), configuration, payment, promotions, membership, the display link and voice, the
// data exchange and the update, the cloud platform, the query and settlement roles, the scale and
// the AI recognition. Each is a process-wide role, which the program's binding table sets once
// at start; a test program binds fakes, or the stand-ins of the test-support library
// (standins.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/prom_param.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/ui_sale.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The answer of a call into the pages: the page's {Code, Msg, Data}.
struct PageAnswer {
  int Code = 0;
  std::string Msg;
  Json Data;
};

// The calls into the sale screen and its dialogs (the frontend bridge).
class IPages {
 public:
  virtual ~IPages() = default;
  // Sends FuncId on the event with the payload; with `wait` blocks until the page answers and
  // gives its answer, else gives 200 once sent. A failed call gives a code other than 200.
  virtual PageAnswer CallUIFunc(const std::string& funcId, const std::string& event,
                                const Json& data, bool wait) = 0;
  // The message box: the text of the button pressed, "" when the call failed.
  virtual std::string MsgBox(const std::string& text, const std::string& buttons,
                             const std::string& defaultButton) = 0;
  // A notice that needs no answer.
  virtual void ShowMessage(const std::string& text) = 0;
};

// A right check: granted, the refusal's message, and the operator who granted it.
struct GrantResult {
  bool granted = false;
  std::string msg;
  std::string operId;
};

// The shared functions of the sale core's neighbours: rights, flow numbers, usage counts and the
// session values that the login keeps.
class IShared {
 public:
  virtual ~IShared() = default;
  // Checks `right` for the operator (empty: ask a supervisor at once); may open the pages'
  // question and supervisor dialogs, so it is never called under BillLock.
  virtual GrantResult PosCheckGrant(const std::string& operId, int right) = 0;
  // The base check: 1 granted, 0 not held, -1 unknown or inactive operator, -2 wrong password.
  // With `checkPassword` off the stored password is not compared (the program's own check of
  // the logged-in operator); with it on an empty password is a wrong one.
  virtual std::pair<int, std::string> PosCheckGrantBase(const std::string& operId, int right,
                                                        const std::string& password,
                                                        bool checkPassword) = 0;
  // The right's Chinese name.
  virtual std::string GetOperGrantName(int right) = 0;
  // Counts one use of the function named `name` today.
  virtual void WatchFunc(const std::string& name) = 0;
  // Re-bases the flow counter on a new day and, with `advance`, moves it to the next number.
  virtual Outcome SetFlowNo(bool advance) = 0;
  // The till's stock branch (pos_store of its row in t_sys_pos_status).
  virtual std::string StockBranchNo() = 0;
  // The back-office flavour's fetch of the salesperson bound to the cashier.
  virtual void GetCashierBindSaleMan() = 0;
  // The pay-service merchant's notice, once: the text when the merchant record is loaded with
  // type "1", a merchant number and a notice (which is then cleared), else "".
  virtual std::string TakeBankNotice() = 0;
  // The pay-service merchant record is loaded and its merchant number is longer than one
  // character.
  virtual bool BankMerchantReady() = 0;
  // Runs `body` under the panic guard of `kind` (0: bound methods and tasks).
  virtual void CatchPanic(int kind, const std::function<void()>& body) = 0;
};

// Configuration: function-key lists, settings written to pos.json, the help and settings keys.
class IConfig {
 public:
  virtual ~IConfig() = default;
  virtual std::pair<Outcome, std::vector<model::TRmFunction>> LoadSaleFuncList(bool all) = 0;
  virtual std::pair<Outcome, std::vector<model::TRmFunction>> LoadPayFuncList(bool all) = 0;
  // Writes section.key = value to pos.json.
  virtual void SetConfig(const std::string& section, const std::string& key,
                         const std::string& value) = 0;
  virtual model::ResultData OpenHelp(const std::string& funcId) = 0;
  virtual model::ResultData OpenSetting() = 0;
  // Keeps the function the configuration starts after saving the PLU keys.
  virtual void SetPluKeyChanged(std::function<void()> callback) = 0;
};

// The sale core's callbacks that the payment core keeps for the run (InitPayParam).
struct PayCallbacks {
  std::function<Outcome(const std::string& mode)> EXitPay;
  std::function<Outcome()> CancelOrder;
  std::function<Outcome(int n)> PayFinished;
  std::function<Outcome()> RefreshSaleAmt;
  // Per-line promotions of one line on a bill; the bill to use afterwards.
  std::function<std::shared_ptr<model::SaleData>(const model::SaleFlow& line,
                                                 std::shared_ptr<model::SaleData> bill)>
      ExecPromotion;
  std::function<Outcome()> ExecPromotionTOT;
  std::function<Outcome()> AutoComb;
  std::function<Outcome(const std::string& order, float amount, bool whole,
                        const std::string& text)>
      WDDReturn;
};

// The payment core.
class IPaymentCore {
 public:
  virtual ~IPaymentCore() = default;
  virtual Outcome InitPay(PayCallbacks callbacks) = 0;
  // Computes the amounts, sets "PAY", shows the payment screen and runs the first steps; when it
  // cannot start it calls EXitPay("1") itself.
  virtual Outcome StartPay() = 0;
  virtual Outcome CalcPayAmt() = 0;
  virtual Outcome ShowPayUI() = 0;
  // Whether a scanned code is a payment code with a configured channel; sets call.FuncId.
  virtual Outcome CheckPayWay(CallFuncParam& call) = 0;
  // CallKeyFunc of the bound Pay object.
  virtual model::ResultData PayKeyCall(const CallFuncParam& call) = 0;
  // IsBusy of the bill in payment, read under the payment core's busy lock.
  virtual bool IsBusy() = 0;
  // The preparation state becomes 0 ("being prepared"), under RefreshFlagsLock.
  virtual void SetPreparing() = 0;
  // New PayMain and PayCommon objects (a scan-to-pay starts with fresh ones).
  virtual void RenewRoles() = 0;
  // Empties the bill's verified platform coupons.
  virtual void ClearVerifiedCoupons() = 0;
  virtual Outcome VipRefreshPayData() = 0;
};

// The promotion engine. Both passes price the bill the record carries (its lines, sale way,
// member and return-by-bill flag) and answer the record with the priced lines; neither fails.
class IPromotions {
 public:
  virtual ~IPromotions() = default;
  virtual model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param) = 0;
  virtual model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param) = 0;
};

// A member look-up's answer: the service's code (200 found) and message, and the member.
struct VipLookup {
  int Code = 0;
  std::string Msg;
  model::TRmVipInfo Member;
  // Not found because the member service gave no answer (not reached, its answer lost or
  // unreadable), not because it knows no such member.
  bool Unreached = false;
};

// Membership.
class IMembership {
 public:
  virtual ~IMembership() = default;
  // Binds the three member roles by flavour ("3" the cloud platform).
  virtual void SelectFlavour(const std::string& productType) = 0;
  virtual VipLookup GetVipInfo(const std::string& code) = 0;
  // Loads the points parameters of a member type (the member's card type) before a member found
  // by the till rather than by the member key is put on a bill.
  virtual void GetVipReferParm(const std::string& cardType, bool flag) = 0;
  // 1000 with the member's card number when the WeChat member-card code is known.
  virtual std::pair<int, std::string> GetCodePayInfo(const std::string& code) = 0;
  virtual bool JudgeWeiXinCardNo(const std::string& code) = 0;
  // The member's coupons (as JSON records).
  virtual std::vector<Json> GetVipCouponList(const std::string& cardNo) = 0;
  // Shows the member in the page's member panel.
  virtual void InputVip(const model::TRmVipInfo& member) = 0;
  virtual model::ResultData VipCancel(bool count) = 0;
  virtual model::ResultData FunKeyVip() = 0;
  virtual Outcome AccessToken() = 0;
  virtual void InitVipPay(std::function<Outcome()> startPay,
                          std::function<Outcome()> vipRefreshPayData) = 0;
  virtual void InitVipSale(std::function<void(const model::SaleFlow&, bool)> vipPriceShow) = 0;
  // Empties the member coupons selected for the bill.
  virtual void ClearSelectedCoupons() = 0;
};

// The customer display link and the spoken notices.
class IDisplay {
 public:
  virtual ~IDisplay() = default;
  virtual void OriaviewAction(bool on) = 0;
  // Sends the current bill's lines, or the end of the sale when it has none.
  virtual void SendSellDataToViceOrEndSell() = 0;
  virtual void EndPay() = 0;
  // The payment figures: total, due, discount, received, change.
  virtual void SendPayData(double total, double due, double discount, double received,
                           double change) = 0;
  // The member of the current bill (empty texts without one).
  virtual void SendVipData() = 0;
  virtual void PlayPay(const std::string& text, float amount) = 0;
};

// The data exchange loops and the program update.
class IExchange {
 public:
  virtual ~IExchange() = default;
  // Starts the automatic exchange loops; called at every start of the sale screen.
  virtual void AutoExchangeData() = 0;
  // The data-exchange key: an upload pass and a full download, each progress record (the JSON
  // of a progress record) handed to `progress` on the exchange's own tasks. Blocks for the
  // back-office exchange.
  virtual void ExchangeData(std::function<void(const Json& record)> progress) = 0;
  // The results of the last download and upload (0 none yet, 2 ended well).
  virtual std::pair<int, int> ExchangeResults() = 0;
  // Queues an upload of what was not sent yet, without progress; returns at once.
  virtual void Upload() = 0;
  // Starts a download of `kind` (1: items and promotions first) without progress; false when
  // none could start (offline, none bound, one running). Returns at once.
  virtual bool Download(int kind) = 0;
  virtual void AutoUpgrade() = 0;
  // A forced update has been installed: the next bill start restarts the program.
  virtual bool UpgradeRestartPending() = 0;
  // Restarts the program with its own arguments; does not return when it works.
  virtual void RestartProgram() = 0;
};

// The cloud platform session of the till.
struct CloudSession {
  std::string ApiBase;    // ends with "/"
  std::string LoginHost;  // the host the back office opens at
  std::string AppKey;
  std::string AccessToken;
  std::string PublicKey = {};  // the platform's RSA public key (PEM, marker lines optional)
  int64_t PosId = 0;           // the till's number on the platform
};
class ICloud {
 public:
  virtual ~ICloud() = default;
  // The session of the handshake, absent before any: one snapshot taken under the session's
  // lock, so its token and key belong to the same session.
  virtual std::optional<CloudSession> Session() = 0;
  // Renews the session: with `check`, only what is due (the login after a day, the token after
  // 100 minutes); without, all of it. Waits while another task renews; failures show up in the
  // next request's answer.
  virtual void Renew(bool check) = 0;
  // The canonical text to sign of a request (CyGetSing).
  virtual std::string SignText(const Json& body,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& action) = 0;
  // The password salt the cloud login shares (a setting); "" when none is set.
  virtual std::string PasswordSalt() = 0;
};

// Queries, stock, settlement and online orders (the bill-history subsystem).
class IQueries {
 public:
  virtual ~IQueries() = default;
  // Opens the item query page for the code after the right check.
  virtual model::ResultData ItemQuery(const std::string& code) = 0;
  // The stock of an item in a branch, 0 when unknown.
  virtual float getItemStockQty(const std::string& branchNo, const std::string& itemNo) = 0;
  // A bound method of Sale that hands its argument to a query or settlement role.
  virtual model::ResultData Forward(const std::string& method, const Json& arg) = 0;
  // May the cashier reconcile now; false after showing why.
  virtual bool CheckAccount() = 0;
  // The reconciliation period.
  virtual model::QueryPeriodRet SetQueryPeriod() = 0;
};

// The bill history's methods (transaction query, bill details, reprint, the bills of a
// settlement period), reached through IQueries::Forward.
class IBillQueries {
 public:
  virtual ~IBillQueries() = default;
  virtual model::ResultData Forward(const std::string& method, const Json& arg) = 0;
};

// The goods and stock queries and the online orders, reached through IQueries.
class IOrderQueries {
 public:
  virtual ~IOrderQueries() = default;
  virtual model::ResultData ItemQuery(const std::string& code) = 0;
  virtual float getItemStockQty(const std::string& branchNo, const std::string& itemNo) = 0;
  virtual model::ResultData Forward(const std::string& method, const Json& arg) = 0;
};

// The scale reader of the sale screen. The polling task, the weight it keeps and the zero and tare
// keys are the sale core's own; the reader gives one reading at a time and reaches the adapters.
class IScale {
 public:
  virtual ~IScale() = default;
  virtual std::string GetBalance() = 0;  // one reading: the weight text, "" when none
  // One reading as the settings' scale test takes it: a PC model is the tested one, chosen and
  // initialised for the test; "" when no scale sent a weight (never the last weight shown), and
  // an unknown model does not end the sale screen's polling.
  virtual std::string TestBalance() = 0;
  // Chooses the PC-scale model named by pc_scalestype and initialises it; false when the model is
  // unknown or cannot be used.
  virtual bool InitPC() = 0;
  // The PC scale's zero and tare: whether a chosen and initialised adapter was asked.
  virtual bool PCSetZero() = 0;
  virtual bool PCSetTare() = 0;
  // The tare the PC scale reported with its last reading (kilograms).
  virtual float PCTare() = 0;
  // The pricing scale's library zero and tare (weight_com_machine): whether the library call ran.
  virtual bool LibraryClearZero() = 0;
  virtual bool LibrarySetTare() = 0;
  // Whether a reading since the last call found the configured model unknown (the scale tasks
  // are to end); clears the signal.
  virtual bool TakeUnknownModel() = 0;
};

// The AI recognition.
class IAi {
 public:
  virtual ~IAi() = default;
  virtual bool Enabled() = 0;      // switched on by its parameter
  virtual bool Initialised() = 0;  // its program was initialised
  virtual bool Ready() = 0;
  virtual bool Recognising() = 0;             // a recognition is running
  virtual std::string LastRecognition() = 0;  // "" when none is pending
  virtual model::ResultData AiMark(int kind, const std::string& itemNo, const std::string& itemName,
                                   bool notWeighed) = 0;
  virtual model::ResultData AiMatching() = 0;
  virtual model::ResultData AiStudy() = 0;
  virtual model::ResultData AiCorrectStudy() = 0;
  virtual void SyncItemInfo(const std::vector<model::TBdItemInfo>& items) = 0;
};

inline gvar::Role<IPages> Pages;
inline gvar::Role<IShared> SharedFuncs;
inline gvar::Role<IConfig> Config;
inline gvar::Role<IPaymentCore> PaymentCore;
inline gvar::Role<IPromotions> Promotions;
inline gvar::Role<IMembership> Membership;
inline gvar::Role<IDisplay> Display;
inline gvar::Role<IExchange> Exchange;
inline gvar::Role<ICloud> Cloud;
inline gvar::Role<IQueries> Queries;
inline gvar::Role<IBillQueries> BillQueries;
inline gvar::Role<IOrderQueries> OrderQueries;
inline gvar::Role<IScale> Scale;
inline gvar::Role<IAi> Ai;

// The refusal of a function whose work is not part of the program yet: "[name]功能尚未提供!".
std::string NotBuilt(const std::string& name);

// The sale screen's query and settlement methods, handed to iSaleAccount, BillQueries and
// OrderQueries.
std::unique_ptr<IQueries> NewQueries();
// The program's own neighbours of the sale core: the pages through the bridge, and the right
// checks, usage counts, flow numbers and function lists of the shared functions.
std::unique_ptr<IPages> NewBridgePages();
std::unique_ptr<IShared> NewSharedFunctions();

}  // namespace zavropos::sale
