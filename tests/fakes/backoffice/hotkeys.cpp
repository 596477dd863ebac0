// Back-office fake: the default function keys.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Stores a branch's keys already in the form they are sent in, and the route looks them up by the
// exact branchNo. An unknown branch does not fall back to the shared defaults, so a test needing
// both sets both.
void FakeBackOffice::SetDefaultHotKeys(const std::string& branchNo, const std::string& jsonText,
                                       TextForm form) {
  std::lock_guard lock(DataMutex());
  defaultHotKeys_[branchNo] = InForm(jsonText, form);
}

void FakeBackOffice::addHotKeyRoutes() {
  Route("POST", "/api/ZavroPos/GetDefaultHotKey", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto branch = r.params.find("branchNo");
    if (branch == r.params.end()) return Reply{400, "branchNo missing"};
    auto it = defaultHotKeys_.find(branch->second);
    return Reply{200, it == defaultHotKeys_.end() ? "" : it->second,
                 "application/json; charset=utf-8"};
  });
}

}  // namespace zavropos::fakes
