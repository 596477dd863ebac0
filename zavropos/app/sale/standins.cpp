// The stand-ins that fill the neighbour roles a test program leaves unbound; the program binds
// every role for real in its binding table, and does not link this library. A test program that
// links the sale core without, say, the membership or the display link gets one that does only
// what is true without it: no member is found, the display link is off, no scale or AI answers.
// Where an operation is asked for and cannot be done it says so; none reports a success it did
// not have.
#include "zavropos/app/sale/standins.h"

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
#include "zavropos/app/sale/pos_config.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

namespace {

class NoMembers final : public IMembership {
 public:
  void SelectFlavour(const std::string&) override {}
  VipLookup GetVipInfo(const std::string&) override { return {0, NotBuilt("会员"), {}}; }
  void GetVipReferParm(const std::string&, bool) override {}
  std::pair<int, std::string> GetCodePayInfo(const std::string&) override {
    return {0, NotBuilt("会员")};
  }
  // The WeChat member-card code: 18 characters beginning with "18", the 4th and 14th characters
  // adding up to less than 60, the characters 8 to 11 between 1000 and 9999.
  bool JudgeWeiXinCardNo(const std::string& code) override {
    if (code.size() != 18 || code.compare(0, 2, "18") != 0) return false;
    for (char c : code)
      if (c < '0' || c > '9') return false;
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
  void SendPayData(double, double, double, double, double) override {}
  void SendVipData() override {}
  void PlayPay(const std::string&, float) override {}
};

class NoExchange final : public IExchange {
 public:
  void AutoExchangeData() override {}
  void ExchangeData(std::function<void(const Json&)>) override {
    if (Pages) Pages->ShowMessage(NotBuilt("down"));
  }
  std::pair<int, int> ExchangeResults() override { return {0, 0}; }
  void Upload() override {}
  bool Download(int) override { return false; }
  void AutoUpgrade() override {}
  bool UpgradeRestartPending() override { return false; }
  void RestartProgram() override {}
};

class NoCloud final : public ICloud {
 public:
  std::optional<CloudSession> Session() override { return std::nullopt; }
  void Renew(bool) override {}
  std::string SignText(const Json&, const std::vector<std::pair<std::string, std::string>>&,
                       const std::string&) override {
    return "";
  }
  std::string PasswordSalt() override { return ""; }
};

class NoScale final : public IScale {
 public:
  std::string GetBalance() override { return ""; }
  std::string TestBalance() override { return ""; }
  bool InitPC() override { return false; }
  bool PCSetZero() override { return false; }
  bool PCSetTare() override { return false; }
  float PCTare() override { return 0; }
  bool LibraryClearZero() override { return false; }
  bool LibrarySetTare() override { return false; }
  bool TakeUnknownModel() override { return false; }
};

class UnbuiltConfig final : public PosFileConfig {
 public:
  model::ResultData OpenHelp(const std::string& funcId) override {
    return {400, NotBuilt(funcId), nullptr};
  }
  model::ResultData OpenSetting() override { return {400, NotBuilt("setting"), nullptr}; }
  void SetPluKeyChanged(std::function<void()> callback) override {
    std::lock_guard lock(mu_);
    callback_ = std::move(callback);
  }

 private:
  std::mutex mu_;
  std::function<void()> callback_;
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

void BindOwnNeighboursAndTestStandIns() {
  Pages.SetIfUnset(NewBridgePages());
  SharedFuncs.SetIfUnset(NewSharedFunctions());
  Config.SetIfUnset(std::make_unique<UnbuiltConfig>());
  Queries.SetIfUnset(NewQueries());
  Membership.SetIfUnset(std::make_unique<NoMembers>());
  Display.SetIfUnset(std::make_unique<DisplayOff>());
  Exchange.SetIfUnset(std::make_unique<NoExchange>());
  Cloud.SetIfUnset(std::make_unique<NoCloud>());
  Scale.SetIfUnset(std::make_unique<NoScale>());
  Ai.SetIfUnset(std::make_unique<NoAi>());
}

}  // namespace zavropos::sale
