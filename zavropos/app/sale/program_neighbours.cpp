// The sale core's neighbours that the program always has: the calls into the pages, the right
// checks, the usage counts, the flow numbers, the till's stock branch, the cashier's salesperson,
// the pay-service merchant, the function-key lists, the panic guard and the pos.json writer.
#include <cstdlib>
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
#include "zavropos/app/sale/pos_config.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/stock.h"

namespace zavropos::sale {

// Connects the sale core's interfaces for pages, shared functions and configuration to the
// program's gfunc, gvar and config code. Calls are passed on and their results repacked into the
// core's own types, so a Status, for example, becomes an Outcome. The adapters keep no data of
// their own; what they read and change lives behind those calls. The page and shared-function
// classes are private to this source and leave it only through the two New functions at the end.
std::string NotBuilt(const std::string& name) { return "[" + name + "]功能尚未提供!"; }

namespace {

// The pages through the program's bridge: the sale screen and its dialogs.
class BridgePages final : public IPages {
 public:
  PageAnswer CallUIFunc(const std::string& funcId, const std::string& event, const Json& data,
                        bool wait) override {
    // Filled by position, so the order must follow UICall's fields.
    gfunc::UICall call{funcId, event, data, wait, {}};
    model::EventResult<model::Json> r = gfunc::CallUIFuncJson(call);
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
  std::pair<int, std::string> PosCheckGrantBase(const std::string& operId, int right,
                                                const std::string& password,
                                                bool checkPassword) override {
    // The flag becomes a mode: Password when the password is to be checked, Own when not. Of the
    // answer only the result number and the message are passed on.
    gfunc::GrantBase g = gfunc::PosCheckGrantBase(
        operId, right, password,
        checkPassword ? gfunc::GrantMode::Password : gfunc::GrantMode::Own);
    return {g.Result, g.Msg};
  }
  std::string GetOperGrantName(int right) override { return gfunc::GetOperGrantName(right); }
  void WatchFunc(const std::string& name) override {
    // The core names a function by its text and the counter wants the table's entry. A name that
    // is not in the table is skipped without a log line, so a new function must be added there to
    // be counted.
    const auto& funcs = gvar::PosFuncTable();
    if (auto it = funcs.find(name); it != funcs.end()) gfunc::WatchFunc(it->second);
  }
  Outcome SetFlowNo(bool advance) override {
    Status st = gfunc::SetFlowNo(advance);
    return st.ok() ? Outcome::Ok() : Outcome::Fail(st.message());
  }
  std::string StockBranchNo() override { return gvar::CurPosStore.Get(); }
  void GetCashierBindSaleMan() override { gfunc::GetCashierBindSaleMan(); }
  // Hands a notice out once: the message is emptied as it is returned, so the next call gets ""
  // until a new one is set. Without bank info in state 1, or with another merchant type, no
  // merchant number or no message, the answer is "" and nothing is changed.
  std::string TakeBankNotice() override {
    if (gfunc::GetBankInfoState() != 1) return "";
    return gfunc::CurBankInfo.Update([](gfunc::BankInfo& info) {
      if (info.MchType != "1" || info.MchNo.empty() || info.Msg.empty()) return std::string();
      // Returns the old text and leaves an empty one within the same Update, so reading and
      // clearing are one step.
      return std::exchange(info.Msg, std::string());
    });
  }
  bool BankMerchantReady() override {
    // Needs at least two characters: a merchant number of "0" counts as none.
    return gfunc::GetBankInfoState() == 1 && gfunc::CurBankInfo.Get().MchNo.size() > 1;
  }
  void CatchPanic(int kind, const std::function<void()>& body) override {
    gfunc::CatchPanic(kind, body);
  }
};

// Takes the list by value so that its functions can be moved out. The message is kept on success
// as well as on failure.
std::pair<Outcome, std::vector<model::TRmFunction>> answer(gfunc::FuncList l) {
  return {l.Ok ? Outcome::Ok(l.Msg) : Outcome::Fail(l.Msg), std::move(l.List)};
}

}  // namespace

std::pair<Outcome, std::vector<model::TRmFunction>> PosFileConfig::LoadSaleFuncList(bool all) {
  return answer(gfunc::LoadSaleFuncList(all));
}

std::pair<Outcome, std::vector<model::TRmFunction>> PosFileConfig::LoadPayFuncList(bool all) {
  return answer(gfunc::LoadPayFuncList(all));
}

// The caller learns nothing of a failure, which goes only to the log. Both log lines name the
// section and key but not the value.
void PosFileConfig::SetConfig(const std::string& section, const std::string& key,
                              const std::string& value) {
  // Null while pos.json is not open; the setting is then dropped, not kept for later.
  auto pos = config::PosConfig();
  if (!pos) {
    logger::Error("保存参数[%s.%s]出错:pos.json未打开", section, key);
    return;
  }
  Status st = config::SetConfig(*pos, section, key, value);
  if (!st.ok()) logger::Error("保存参数[%s.%s]出错:%+v", section, key, st);
}

// The caller owns the returned object.
std::unique_ptr<IPages> NewBridgePages() { return std::make_unique<BridgePages>(); }

std::unique_ptr<IShared> NewSharedFunctions() { return std::make_unique<SharedFunctions>(); }

}  // namespace zavropos::sale
