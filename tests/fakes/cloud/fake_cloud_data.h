// FakeCloudData: the platform's data actions beside FakeCloudPlatform's session and bill-payment
// routes. "bill/commit" takes a page of bills (all of them, only the first N, or none with the
// platform's "单据已上传"); "bill/getbillcheckuploaddata" lists the asked bills it took as arrived
// and the others as not committed (or, when told, names none); "bill/upposaccont" and
// "system/operatoruploadlog" keep what they took. Any action can be made to fail on a given
// attempt with a reply body of the test's choosing (that attempt keeps nothing).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

class FakeCloudData {
 public:
  using Json = nlohmann::ordered_json;
  // Answers the data actions of `platform` (served through Serve) until destroyed.
  explicit FakeCloudData(FakeCloudPlatform& platform);
  ~FakeCloudData();
  FakeCloudData(const FakeCloudData&) = delete;
  FakeCloudData& operator=(const FakeCloudData&) = delete;

  enum class Commit { All, FirstN, AlreadyUploaded };
  // How "bill/commit" answers from now on (`n` for FirstN: the first n bills of each page).
  void SetCommit(Commit mode, int n = 0);
  // "bill/getbillcheckuploaddata" answers Code 0 naming none of the bills.
  void SetArrivalNamesNone(bool on);
  // Called (under this object's lock) with each bill "bill/commit" takes, the first time.
  using TakenHook = std::function<void(const Json& bill)>;
  void OnTaken(TakenHook hook);
  // The `attempt`-th request (1 = the first) of `action` is answered with `body`.
  void Fail(const std::string& action, int attempt, std::string body);

  // How often the platform took the bill.
  int Taken(const std::string& billNo) const;
  // The BillList of every "bill/commit" it answered itself, in order.
  std::vector<Json> CommitPages() const;
  // The UpBillNo of every arrival question, in order.
  std::vector<std::vector<std::string>> ArrivalQuestions() const;
  // The posAccontModel of every cash-account record taken; the ExceptionLog of every log page.
  std::vector<Json> Accounts() const;
  std::vector<Json> LogPages() const;

 private:
  std::optional<std::string> answer(const std::string& action, const Json& body);
  FakeCloudPlatform& platform_;
  mutable std::mutex mutex_;
  Commit commit_ = Commit::All;
  int firstN_ = 0;
  bool namesNone_ = false;
  std::map<std::string, std::map<int, std::string>> faults_;
  std::map<std::string, int> attempts_;
  std::map<std::string, int> taken_;
  std::vector<Json> pages_, accounts_, logs_;
  std::vector<std::vector<std::string>> questions_;
  TakenHook takenHook_;
};

}  // namespace zavropos::fakes
