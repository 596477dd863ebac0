// The back-office fake's construction: every endpoint group joins here.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

FakeBackOffice::FakeBackOffice() {
  addConnectionRoutes();
  addSaleManRoutes();
  addHotKeyRoutes();
  addGiftRoutes();
  addCashierRoutes();
  addStockRoutes();
  addStudyRoutes();
  addMemberRoutes();
  addMemberCardRoutes();
  addStockListRoutes();
  addBillRoutes();
  addStoredValueRoutes();
  addOrderRoutes();
  Start();
}

}  // namespace zavropos::fakes
