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
  addStoredValueRoutes();
  Start();
}

}  // namespace zavropos::fakes
