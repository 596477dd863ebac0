// Back-office fake: the cashier's password change and the count of new online-mall orders.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetCashierPwdAnswer(std::string body) {
  std::lock_guard lock(DataMutex());
  cashierPwdBody_ = std::move(body);
}

std::map<std::string, std::string> FakeBackOffice::CashierPasswords() {
  std::lock_guard lock(DataMutex());
  return cashierPasswords_;
}

void FakeBackOffice::SetNewWOrderCount(std::string body) {
  std::lock_guard lock(DataMutex());
  newWOrderBody_ = std::move(body);
}

void FakeBackOffice::addCashierRoutes() {
  Route("POST", "/api/Pos/SetCashierPwd", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto cashier = r.params.find("cashierId");
    auto pwd = r.params.find("nPwd");
    if (cashier == r.params.end() || pwd == r.params.end()) return Reply{200, "0"};
    // Only an accepted change is kept, as the back office does.
    if (cashierPwdBody_ != "-1" && cashierPwdBody_ != "0")
      cashierPasswords_[cashier->second] = pwd->second;
    return Reply{200, cashierPwdBody_};
  });
  Route("POST", "/api/POS/CheckNewWOrder", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, newWOrderBody_};
  });
}

}  // namespace zavropos::fakes
