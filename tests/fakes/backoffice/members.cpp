// Back-office fake: the goods exchangeable for points and the records of points rewards, offsets
// and gift exchanges.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetGoodsByVip(const std::string& jsonText) {
  std::lock_guard lock(DataMutex());
  goodsByVip_ = jsonText;
}

void FakeBackOffice::addMemberRoutes() {
  Route("POST", "/api/ZavroPos/GetGoodsByVip", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, InForm(goodsByVip_, TextForm::Quoted)};
  });
  for (const char* path : {"/api/ZavroPos/AddScore", "/api/ZavroPos/InserGoodsFlowForPelto5",
                           "/api/ZavroPos/InserGoodsFlowWithMoney"}) {
    Route("POST", path, [](const Received&) { return Reply{200, "true"}; });
  }
}

}  // namespace zavropos::fakes
