// The back-office fake's construction: every endpoint group joins here.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

FakeBackOffice::FakeBackOffice() {
  addConnectionRoutes();
  addSaleManRoutes();
  addHotKeyRoutes();
  addGiftRoutes();
  addGiftCertRoutes();
  addCashierRoutes();
  addStockRoutes();
  addStudyRoutes();
  addMemberRoutes();
  addMemberCardRoutes();
  addStockListRoutes();
  addBillRoutes();
  addStoredValueRoutes();
  addRechargeRoutes();
  addOrderRoutes();
  Start();
}

}  // namespace zavropos::fakes
