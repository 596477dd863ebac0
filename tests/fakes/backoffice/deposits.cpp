// Back-office fake: the goods of a bill left in deposit with the store.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Files a bill's goods under its flow number, already in the form they are sent in, and the lookup
// returns that text as it stands. The form is also kept apart, for replies that have no stored
// text.
void FakeBackOffice::SetDeposits(const std::string& flowNo, const std::string& jsonText,
                                 TextForm form) {
  std::lock_guard lock(DataMutex());
  deposits_[flowNo] = InForm(jsonText, form);
  depositForm_ = form;
}

void FakeBackOffice::addDepositRoutes() {
  Route("POST", "/api/ZavroPos/GetYJCGoods", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto flow = r.params.find("flowNo");
    // A missing flowNo is a 400, while an unknown one is still a 200.
    if (flow == r.params.end()) return Reply{400, "flowNo missing"};
    auto it = deposits_.find(flow->second);
    return Reply{200, it == deposits_.end() ? InForm("[]", depositForm_) : it->second,
                 "application/json; charset=utf-8"};
  });
}

}  // namespace zavropos::fakes
