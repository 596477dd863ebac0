// Back-office fake: the salesperson bound to a cashier.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Keeps one finished reply per cashier: the form is applied when the value is set, and the route
// sends the text as it stands.
void FakeBackOffice::SetBoundSaleMan(const std::string& cashierId, const std::string& saleMan,
                                     TextForm form) {
  std::lock_guard lock(DataMutex());
  boundSaleMen_[cashierId] = InForm(saleMan, form);
}

void FakeBackOffice::addSaleManRoutes() {
  Route("POST", "/api/POS/GetCashierBindSaleMan", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto cashier = r.params.find("cashierId");
    if (cashier == r.params.end()) return Reply{400, "cashierId missing"};
    auto it = boundSaleMen_.find(cashier->second);
    // An unbound cashier gets an empty body with status 200; only a missing cashierId is a 400.
    return Reply{200, it == boundSaleMen_.end() ? "" : it->second};
  });
}

}  // namespace zavropos::fakes
