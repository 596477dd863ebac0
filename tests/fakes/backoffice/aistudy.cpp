// Back-office fake: the study data the tills share: the list of uploads, their files under
// /AiStudyData/ (the till asks with two slashes) and the upload of a till's zip.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetStudyList(const std::string& jsonText, TextForm form) {
  std::lock_guard lock(DataMutex());
  studyList_ = InForm(jsonText, form);
}

void FakeBackOffice::SetStudyFile(const std::string& name, std::string bytes) {
  std::lock_guard lock(DataMutex());
  studyFiles_[name] = std::move(bytes);
}

void FakeBackOffice::SetStudyUploadAnswer(std::string body) {
  std::lock_guard lock(DataMutex());
  studyUploadAnswer_ = std::move(body);
}

void FakeBackOffice::addStudyRoutes() {
  Route("POST", "/api/ZavroPos/GetAiPosStudyDataList", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, studyList_};
  });
  Route("GET", R"(/+AiStudyData/.+)", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    const std::string name = r.path.substr(r.path.rfind('/') + 1);
    auto it = studyFiles_.find(name);
    if (it == studyFiles_.end()) return Reply{404, "not found"};
    return Reply{200, it->second, "application/octet-stream"};
  });
  Route("POST", "/api/Pos/UploadAiStudyData", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, studyUploadAnswer_, "application/json"};
  });
}

}  // namespace zavropos::fakes
