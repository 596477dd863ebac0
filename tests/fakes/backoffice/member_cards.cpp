// Back-office fake: the card query the receipts ask for a member's data, and the points a return
// against a source bill takes back.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetVipCards(const std::string& cardId, const std::string& jsonText,
                                 TextForm form) {
  std::lock_guard lock(DataMutex());
  vipCards_[cardId] = InForm(jsonText, form);
}

void FakeBackOffice::SetReturnPoints(const std::string& path, std::string body) {
  std::lock_guard lock(DataMutex());
  returnPoints_[path] = std::move(body);
}

void FakeBackOffice::addMemberCardRoutes() {
  for (const char* path : {"/api/ZavroPos/VipaccRebyRate", "/api/ZavroPos/VipaccRebyOrder"}) {
    Route("POST", path, [this, path](const Received&) {
      std::lock_guard lock(DataMutex());
      auto it = returnPoints_.find(path);
      return Reply{200, it == returnPoints_.end() ? R"({"success":true,"Result":0})" : it->second,
                   "application/json"};
    });
  }
  Route("POST", "/api/ZavroPos/GetSingleVipCard", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto card = r.params.find("cardId");
    auto it = card == r.params.end() ? vipCards_.end() : vipCards_.find(card->second);
    return Reply{200, it == vipCards_.end() ? "[]" : it->second};
  });
}

}  // namespace zavropos::fakes
