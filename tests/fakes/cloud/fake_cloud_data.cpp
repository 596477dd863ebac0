// The platform's data actions of the fake.
#include "tests/fakes/cloud/fake_cloud_data.h"

#include <utility>

namespace zavropos::fakes {
namespace {

using Json = FakeCloudData::Json;

// Plays four data actions for a test and records what each was sent. The constructor registers one
// handler per action, and every request ends in answer(), which counts the attempt, looks for a
// planted fault and otherwise replies from the recorded state. The setters change how later
// requests are answered, and the getters return copies. One mutex covers this state, so requests
// and test calls may come from different threads. The destructor withdraws the handlers, which
// hold a bare pointer to this object, so the platform has to outlive it.
std::string reply(int code, const std::string& message, Json data) {
  return Json{{"ErrorCode", ""},
              {"ModifyTime", ""},
              {"Code", code},
              {"Message", message},
              {"Data", std::move(data)}}
      .dump();
}

constexpr const char* kActions[] = {"bill/commit", "bill/getbillcheckuploaddata",
                                    "bill/upposaccont", "system/operatoruploadlog"};

}  // namespace

FakeCloudData::FakeCloudData(FakeCloudPlatform& platform) : platform_(platform) {
  for (const char* action : kActions)
    platform_.Serve(action, [this](const CloudRequest& r) {
      // answer() gives nullopt for an action it has no branch for; the request then still gets
      // Code 0 with null Data.
      return Reply{200, answer(r.action, r.body).value_or(reply(0, "", nullptr)),
                   "application/json"};
    });
}

FakeCloudData::~FakeCloudData() {
  for (const char* action : kActions) platform_.Serve(action, nullptr);
}

void FakeCloudData::SetCommit(Commit mode, int n) {
  std::lock_guard lock(mutex_);
  commit_ = mode;
  firstN_ = n;
}

void FakeCloudData::SetArrivalNamesNone(bool on) {
  std::lock_guard lock(mutex_);
  namesNone_ = on;
}

void FakeCloudData::OnTaken(TakenHook hook) {
  std::lock_guard lock(mutex_);
  takenHook_ = std::move(hook);
}

void FakeCloudData::Fail(const std::string& action, int attempt, std::string body) {
  std::lock_guard lock(mutex_);
  // Attempts count from the first request ever, not from this call: after two requests, a fault
  // for attempt 2 never fires and one for attempt 3 hits the next request.
  faults_[action][attempt] = std::move(body);
}

int FakeCloudData::Taken(const std::string& billNo) const {
  std::lock_guard lock(mutex_);
  auto it = taken_.find(billNo);
  return it == taken_.end() ? 0 : it->second;
}

std::vector<Json> FakeCloudData::CommitPages() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

std::vector<std::vector<std::string>> FakeCloudData::ArrivalQuestions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

std::vector<Json> FakeCloudData::Accounts() const {
  std::lock_guard lock(mutex_);
  return accounts_;
}

std::vector<Json> FakeCloudData::LogPages() const {
  std::lock_guard lock(mutex_);
  return logs_;
}

std::optional<std::string> FakeCloudData::answer(const std::string& action, const Json& body) {
  std::lock_guard lock(mutex_);
  // Counted before the fault lookup, so a failed attempt uses up its number and the retry after a
  // fault at 1 is attempt 2.
  const int attempt = ++attempts_[action];
  if (auto f = faults_.find(action); f != faults_.end()) {
    if (auto a = f->second.find(attempt); a != f->second.end()) return a->second;
  }
  const Json none = Json::array();
  if (action == "bill/commit") {
    const Json& list = body.is_object() && body.contains("BillList") ? body["BillList"] : none;
    // Recorded before the mode is looked at, so a page refused as already uploaded still shows in
    // CommitPages() though none of its bills count as taken.
    pages_.push_back(list);
    if (commit_ == Commit::AlreadyUploaded) return reply(1, "单据已上传", nullptr);
    std::string numbers;
    int i = 0;
    for (const auto& bill : list) {
      // With firstN_ at 2 the first two bills see 0 and 1, and the third sees 2 and ends the loop.
      // The counter is local, so each page starts again.
      if (commit_ == Commit::FirstN && i++ >= firstN_) break;
      const std::string no = bill.value("BillNo", "");
      // A bill sent again raises its count but does not reach the hook. The mutex is held and not
      // recursive, so the hook must not call this object's locking methods.
      if (++taken_[no] == 1 && takenHook_) takenHook_(bill);
      numbers += (numbers.empty() ? "" : ",") + no;
    }
    return reply(0, "", Json{{"SuccessBillNo", numbers}});
  }
  if (action == "bill/getbillcheckuploaddata") {
    std::vector<std::string> asked;
    if (body.is_object() && body.contains("UpBillNo") && body["UpBillNo"].is_array())
      for (const auto& n : body["UpBillNo"])
        if (n.is_string()) asked.push_back(n.get<std::string>());
    questions_.push_back(asked);
    Json arrived = Json::array(), missing = Json::array();
    if (!namesNone_) {
      for (const auto& n : asked) (taken_.count(n) ? arrived : missing).push_back(n);
    }
    return reply(
        0, "", Json{{"BillNo", arrived}, {"UpBillNo", Json::array()}, {"NoCommitBillNo", missing}});
  }
  if (action == "bill/upposaccont") {
    accounts_.push_back(body.is_object() ? body.value("posAccontModel", Json()) : Json());
    return reply(0, "", nullptr);
  }
  if (action == "system/operatoruploadlog") {
    logs_.push_back(body.is_object() ? body.value("ExceptionLog", Json()) : Json());
    return reply(0, "", nullptr);
  }
  return std::nullopt;
}

}  // namespace zavropos::fakes
