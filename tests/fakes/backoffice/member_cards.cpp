// Back-office fake: the card query the receipts ask for a member's data.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetVipCards(const std::string& cardId, const std::string& jsonText,
                                 TextForm form) {
  std::lock_guard lock(DataMutex());
  vipCards_[cardId] = InForm(jsonText, form);
}

void FakeBackOffice::addMemberCardRoutes() {
  Route("POST", "/api/ZavroPos/GetSingleVipCard", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto card = r.params.find("cardId");
    auto it = card == r.params.end() ? vipCards_.end() : vipCards_.find(card->second);
    return Reply{200, it == vipCards_.end() ? "[]" : it->second};
  });
}

}  // namespace zavropos::fakes
