// Back-office fake: the connection test.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Keeps the body and status that the TestConnection route sends back. Both change under one lock,
// so a request cannot pair a new body with an old status.
void FakeBackOffice::SetConnectionAnswer(std::string body, int status) {
  std::lock_guard lock(DataMutex());
  connectionBody_ = std::move(body);
  connectionStatus_ = status;
}

void FakeBackOffice::addConnectionRoutes() {
  Route("GET", "/api/ZavroPos/TestConnection", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{connectionStatus_, connectionBody_};
  });
}

}  // namespace zavropos::fakes
