// Back-office fake: the release of a gift certificate that paid a bill whose payment line was
// deleted.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Sets the reply to a release, which also decides whether the release takes effect: a refusing
// body or a status other than 200 leaves the certificate as it was.
void FakeBackOffice::SetGiftAnswer(std::string body, int status) {
  std::lock_guard lock(DataMutex());
  giftBody_ = std::move(body);
  giftStatus_ = status;
}

std::vector<std::string> FakeBackOffice::ReleasedGifts() {
  std::lock_guard lock(DataMutex());
  return releasedGifts_;
}

void FakeBackOffice::addGiftRoutes() {
  Route("POST", "/api/ZavroPos/UpdateGift", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    for (const char* name : {"branchNo", "cashierNo", "giftcertNo", "flowNo", "isCertUse", "IsUse"})
      if (!r.params.count(name)) return Reply{400, std::string(name) + " missing"};
    // This is a plain text search, so a body written with a space after the colon does not count
    // as a success.
    if (giftStatus_ == 200 && giftBody_.find("\"Success\":true") != std::string::npos)
    {
      releasedGifts_.push_back(r.params.at("giftcertNo"));
      // Clears the mark UpdateGiftInfo sets, so the certificate can be looked up and written off
      // again.
      giftCertUsed_[r.params.at("giftcertNo")] = false;
    }
    return Reply{giftStatus_, giftBody_};
  });
}

}  // namespace zavropos::fakes
