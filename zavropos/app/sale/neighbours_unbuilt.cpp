// The neighbours as they stand while their subsystems are missing from the program. The calls
// into the pages, the right checks, the usage counts, the flow numbers, the till's stock branch,
// the cashier's salesperson, the pay-service merchant, the function-key lists, the panic guard
// and the pos.json writer, which are there, are the real ones. The rest does only
// what is true without its subsystem: no member is found, the display
// link is off, no payment starts, no scale or AI answers. Where an operation is asked for and
// cannot be done it says so; none reports a success it did not have.
#include <cstdlib>
#include <mutex>
#include <utility>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/stock.h"

namespace zavropos::sale {

// Puts the name between brackets in one fixed sentence: NotBuilt("vip") gives "[vip]功能尚未提供!". The
// roles below use it as the Msg of a 400 answer, as the text of a failed Outcome, as a notice or
// in a log line, so whoever reads it learns which function was asked for.
std::string NotBuilt(const std::string& name) { return "[" + name + "]功能尚未提供!"; }

namespace {

// The pages through the program's bridge: the sale screen and its dialogs.
class BridgePages final : public IPages {
 public:
  PageAnswer CallUIFunc(const std::string& funcId, const std::string& event, const Json& data,
                        bool wait) override {
    gfunc::UICall call{funcId, event, data, wait, {}};
    model::EventResult<model::Json> r = gfunc::CallUIFuncJson(call);
    // r is a local result, so its Data can be moved out; a large page answer is not copied on the
    // way to the caller.
    return {r.Code, r.Msg, std::move(r.Data)};
  }
  std::string MsgBox(const std::string& text, const std::string& buttons,
                     const std::string& defaultButton) override {
    return gfunc::MsgBox(text, buttons, defaultButton);
  }
  void ShowMessage(const std::string& text) override { gfunc::ShowMessageText(text); }
};

class SharedFunctions final : public IShared {
 public:
  GrantResult PosCheckGrant(const std::string& operId, int right) override {
    gfunc::GrantOutcome g = gfunc::PosCheckGrant(operId, right);
    return {g.Granted, g.Msg, g.OperId};
  }
  // The flag only picks the mode, Password when true and Own when false; the password argument is
  // passed on in both cases.
  std::pair<int, std::string> PosCheckGrantBase(const std::string& operId, int right,
                                                const std::string& password,
                                                bool checkPassword) override {
    gfunc::GrantBase g = gfunc::PosCheckGrantBase(
        operId, right, password,
        checkPassword ? gfunc::GrantMode::Password : gfunc::GrantMode::Own);
    return {g.Result, g.Msg};
  }
  std::string GetOperGrantName(int right) override { return gfunc::GetOperGrantName(right); }
  // The usage count is keyed by the table's entry, not by the name itself. A name that
  // PosFuncTable does not hold is passed over silently.
  void WatchFunc(const std::string& name) override {
    const auto& funcs = gvar::PosFuncTable();
    if (auto it = funcs.find(name); it != funcs.end()) gfunc::WatchFunc(it->second);
  }
  // Only a failed Status carries its message across; a successful one becomes a plain Ok.
  Outcome SetFlowNo(bool advance) override {
    Status st = gfunc::SetFlowNo(advance);
    return st.ok() ? Outcome::Ok() : Outcome::Fail(st.message());
  }
  std::string StockBranchNo() override { return gvar::CurPosStore.Get(); }
  void GetCashierBindSaleMan() override { gfunc::GetCashierBindSaleMan(); }
  // Hands a notice out once. It needs bank state 1, MchType "1", a merchant number and a text;
  // when one of these is lacking the answer is "" and a stored text stays where it is for a later
  // call.
  std::string TakeBankNotice() override {
    if (gfunc::GetBankInfoState() != 1) return "";
    return gfunc::CurBankInfo.Update([](gfunc::BankInfo& info) {
      // The empty answer is spelled std::string() because both returns of the lambda must deduce
      // the same type; a bare "" would not compile beside the exchange below.
      if (info.MchType != "1" || info.MchNo.empty() || info.Msg.empty()) return std::string();
      // Reading and emptying Msg happen inside the same Update callback, so a second call finds it
      // empty and returns "" until a new text is stored.
      return std::exchange(info.Msg, std::string());
    });
  }
  // Stricter than TakeBankNotice about the number: it must be longer than one character, so a
  // MchNo of "0" does not count as a merchant.
  bool BankMerchantReady() override {
    return gfunc::GetBankInfoState() == 1 && gfunc::CurBankInfo.Get().MchNo.size() > 1;
  }
  void CatchPanic(int kind, const std::function<void()>& body) override {
    gfunc::CatchPanic(kind, body);
  }
};

// The function lists and the settings writer do real work here; only help and the settings page
// answer 400.
class UnbuiltConfig final : public IConfig {
 public:
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadSaleFuncList(bool all) override {
    return answer(gfunc::LoadSaleFuncList(all));
  }
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadPayFuncList(bool all) override {
    return answer(gfunc::LoadPayFuncList(all));
  }
  // Returns nothing, so a value that could not be saved shows up in the log alone. A caller cannot
  // take the return as proof that the setting was written.
  void SetConfig(const std::string& section, const std::string& key,
                 const std::string& value) override {
    auto pos = config::PosConfig();
    // Must stay ahead of the dereference below: without an open configuration there is no object
    // to write to.
    if (!pos) {
      logger::Error("保存参数[%s.%s]出错:pos.json未打开", section, key);
      return;
    }
    Status st = config::SetConfig(*pos, section, key, value);
    if (!st.ok()) logger::Error("保存参数[%s.%s]出错:%+v", section, key, st);
  }
  model::ResultData OpenHelp(const std::string& funcId) override {
    return {400, NotBuilt(funcId), nullptr};
  }
  model::ResultData OpenSetting() override { return {400, NotBuilt("setting"), nullptr}; }
  void SetPluKeyChanged(std::function<void()> callback) override {
    std::lock_guard lock(mu_);
    callback_ = std::move(callback);
  }

 private:
  // The text travels in both cases, so a list that loaded may still carry a message. The list is
  // taken by value, which lets its entries be moved into the pair.
  static std::pair<Outcome, std::vector<model::TRmFunction>> answer(gfunc::FuncList l) {
    return {l.Ok ? Outcome::Ok(l.Msg) : Outcome::Fail(l.Msg), std::move(l.List)};
  }
  // Guards callback_, which may be replaced from another thread than the one that set it.
  std::mutex mu_;
  std::function<void()> callback_;
};

// Look-ups answer 0 with the notice text, while the operations that return ResultData answer 400.
// The rest either does nothing or gives back an empty list, and the card-number check is a pure
// calculation that needs no member system.
class NoMembers final : public IMembership {
 public:
  void SelectFlavour(const std::string&) override {}
  VipLookup GetVipInfo(const std::string&) override { return {0, NotBuilt("会员"), {}}; }
  std::pair<int, std::string> GetCodePayInfo(const std::string&) override {
    return {0, NotBuilt("会员")};
  }
  // The WeChat member-card code: 18 characters beginning with "18", the 4th and 14th characters
  // adding up to less than 60, the characters 8 to 11 between 1000 and 9999.
  bool JudgeWeiXinCardNo(const std::string& code) override {
    // The length test comes first because the fixed positions read below, up to index 13, exist
    // only in a code of 18 characters.
    if (code.size() != 18 || code.compare(0, 2, "18") != 0) return false;
    for (char c : code)
      if (c < '0' || c > '9') return false;
    // Indexes count from 0, so [3] is the 4th character and [13] the 14th. For
    // "180500012340070000" a is 5, b is 7 and mid is 1234, which passes; with "0999" in the middle
    // mid is 999 and the code is turned down.
    int a = code[3] - '0', b = code[13] - '0';
    int mid = std::atoi(code.substr(7, 4).c_str());
    return a + b < 60 && mid >= 1000 && mid <= 9999;
  }
  std::vector<Json> GetVipCouponList(const std::string&) override { return {}; }
  void InputVip(const model::TRmVipInfo&) override {}
  model::ResultData VipCancel(bool) override { return {400, NotBuilt("会员"), nullptr}; }
  model::ResultData FunKeyVip() override { return {400, NotBuilt("vip"), nullptr}; }
  Outcome AccessToken() override { return Outcome::Fail(NotBuilt("券")); }
  void InitVipPay(std::function<Outcome()>, std::function<Outcome()>) override {}
  void InitVipSale(std::function<void(const model::SaleFlow&, bool)>) override {}
  void ClearSelectedCoupons() override {}
};

class DisplayOff final : public IDisplay {
 public:
  void OriaviewAction(bool) override {}
  void SendSellDataToViceOrEndSell() override {}
  void EndPay() override {}
  void PlayPay(const std::string&, float) override {}
};

class NoExchange final : public IExchange {
 public:
  void AutoExchangeData() override {}
  // The callback is dropped without being run, so a caller must not wait for it. Pages is tested
  // first because this role can be called while no page role is bound.
  void ExchangeData(std::function<void(const Json&)>) override {
    if (Pages) Pages->ShowMessage(NotBuilt("down"));
  }
  std::pair<int, int> ExchangeResults() override { return {0, 0}; }
  void Upload() override {}
  // The new-item offer calls Download(1) after storing an item and ignores the answer, so false
  // here does not undo a creation.
  bool Download(int) override { return false; }
  void AutoUpgrade() override {}
  bool UpgradeRestartPending() override { return false; }
  void RestartProgram() override {}
};

class NoCloud final : public ICloud {
 public:
  // Having no session is what keeps the new-item offer closed: itemNotExistTips then shows the
  // plain "不存在" notice and asks nothing.
  std::optional<CloudSession> Session() override { return std::nullopt; }
  std::string SignText(const Json&, const std::vector<std::pair<std::string, std::string>>&,
                       const std::string&) override {
    return "";
  }
  std::string PasswordSalt() override { return ""; }
};

class NoQueries final : public IQueries {
 public:
  model::ResultData ItemQuery(const std::string&) override {
    return {400, NotBuilt("itq"), nullptr};
  }
  // The back office's stock is asked here; the cloud platform's stock query is not built yet.
  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    // Only product type "3" goes past this line to the logged 0. The caller cannot tell that 0
    // from an item that is out of stock; the log line is the only difference.
    if (gvar::CurProductType.Get() != "3") return ZvGetItemStockQty(branchNo, itemNo);
    logger::Error("查询商品[%s]在[%s]的库存出错:%s", itemNo, branchNo, NotBuilt("库存查询"));
    return 0;
  }
  // The method's own name goes into the notice, so a new kind of query needs no text of its own
  // here.
  model::ResultData Forward(const std::string& method, const Json&) override {
    return {400, NotBuilt(method), nullptr};
  }
  bool CheckAccount() override {
    if (Pages) Pages->ShowMessage(NotBuilt("收银对账"));
    return false;
  }
  model::QueryPeriodRet SetQueryPeriod() override { return {}; }
};

class NoScale final : public IScale {
 public:
  std::string GetBalance() override { return ""; }
  bool InitPC() override { return false; }
  bool PCSetZero() override { return false; }
  bool PCSetTare() override { return false; }
  float PCTare() override { return 0; }
  bool LibraryClearZero() override { return false; }
  bool LibrarySetTare() override { return false; }
  bool TakeUnknownModel() override { return false; }
};

class NoAi final : public IAi {
 public:
  bool Enabled() override { return false; }
  bool Initialised() override { return false; }
  bool Ready() override { return false; }
  bool Recognising() override { return false; }
  std::string LastRecognition() override { return ""; }
  model::ResultData AiMark(int, const std::string&, const std::string&, bool) override {
    return {400, NotBuilt("AI识别"), nullptr};
  }
  model::ResultData AiMatching() override { return {400, NotBuilt("aimatch"), nullptr}; }
  model::ResultData AiStudy() override { return {400, NotBuilt("AiStudy"), nullptr}; }
  model::ResultData AiCorrectStudy() override { return {400, NotBuilt("AiCorrectStudy"), nullptr}; }
  void SyncItemInfo(const std::vector<model::TBdItemInfo>&) override {}
};

}  // namespace

// No constructor here touches another role, and Pages is looked up when a method runs, so the
// order of these lines is free. Each object is handed over as a unique_ptr and belongs to its role
// from then on.
void BindUnbuiltNeighbours() {
  Pages.SetIfUnset(std::make_unique<BridgePages>());
  SharedFuncs.SetIfUnset(std::make_unique<SharedFunctions>());
  Config.SetIfUnset(std::make_unique<UnbuiltConfig>());
  Membership.SetIfUnset(std::make_unique<NoMembers>());
  Display.SetIfUnset(std::make_unique<DisplayOff>());
  Exchange.SetIfUnset(std::make_unique<NoExchange>());
  Cloud.SetIfUnset(std::make_unique<NoCloud>());
  Queries.SetIfUnset(std::make_unique<NoQueries>());
  Scale.SetIfUnset(std::make_unique<NoScale>());
  Ai.SetIfUnset(std::make_unique<NoAi>());
}

}  // namespace zavropos::sale
