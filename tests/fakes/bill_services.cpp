// The completion's money movements as one recording fake.
#include "tests/fakes/bill_services.h"

#include <nlohmann/json.hpp>

namespace zavropos::fakes {

FakeBillServices::FakeBillServices() {
  for (const char* path :
       {kSaveScored, kAddScored, kRefundSheetScored, kRecharge, kCommitForePay, kCommitReturnPay}) {
    // The path's prefix picks the shape of the answer: the member paths report success as code
    // 1000, the cloud paths as ok true.
    const bool member = std::string(path).rfind("/member/", 0) == 0;
    Route("POST", path, [this, path, member](const fakes::Received& r) {
      // With exceptions off, malformed JSON gives a discarded value, which is no object, so it
      // gets 400 and applies nothing.
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      if (!body.is_object() || !body.contains("flow_no") || !body["flow_no"].is_string())
        return Reply{400, "no flow_no"};
      {
        std::lock_guard lock(DataMutex());
        // Set to 1, not counted up: after the same request arrives twice, Applied gives 1 and
        // Received gives 2.
        applied_[{path, body["flow_no"].get<std::string>()}] = 1;
      }
      nlohmann::json answer = member ? nlohmann::json{{"code", 1000}, {"msg", ""}}
                                     : nlohmann::json{{"ok", true}, {"msg", ""}};
      return Reply{200, answer.dump(), "application/json"};
    });
  }
}

// Counts from the recorded bodies, repeats included; a body that is no JSON object is skipped.
int FakeBillServices::Received(const std::string& path, const std::string& flowNo) const {
  int n = 0;
  for (const auto& r : RequestsTo(path)) {
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_object() && body.value("flow_no", "") == flowNo) ++n;
  }
  return n;
}

int FakeBillServices::Applied(const std::string& path, const std::string& flowNo) const {
  std::lock_guard lock(DataMutex());
  auto it = applied_.find({path, flowNo});
  return it == applied_.end() ? 0 : it->second;
}

// The two records are cleared one after the other, not under one lock, so call it between
// requests.
void FakeBillServices::Clear() {
  ClearRequests();
  std::lock_guard lock(DataMutex());
  applied_.clear();
}

}  // namespace zavropos::fakes
