// The platform's bill look-ups as the till's transaction query meets them: "bill/query" lists the
// bills of a period whose number holds the search text, "bill/returnquery" answers one bill by
// number, or refuses a return bill's number ("…退货单号…") and a number it does not know
// ("单据不存在", code 103 aside). A bill can be made to arrive only after a number of asks, and any
// attempt of either action can be answered with a body of the test's choosing. The bills a till
// uploads can be taken into the book, and the returns it commits against them counted on their
// lines, as the platform keeps them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

class FakeCloudBills {
 public:
  using Json = nlohmann::ordered_json;
  // The platform's refusals of "bill/returnquery".
  static constexpr const char* kReturnBillNumber = "单号为退货单号,请按退货单查询";
  static constexpr const char* kUnknownBill = "单据不存在";

  // Adds a bill: a CyBillInfo record ({"Bill": {...}, "RefReturnBills": [...]}).
  void Add(Json info);
  // The bill is unknown to "bill/returnquery" for its first `asks` asks.
  void ArriveAfter(const std::string& billNo, int asks);
  // Takes a bill as the upload sends it (a CyBillData record) unless its number is known: the
  // platform's ids for the bill and its lines are given here.
  void Uploaded(const Json& bill);
  // Names the lines of the bills taken from then on by their item numbers, as the platform knows
  // its items (the upload sends no names).
  void NameItems(std::function<std::string(const std::string& itemNo)> nameOf);
  // A return of `lines` ([{"Id": line id, "Qty": quantity}]) under `returnNo` against the bill
  // `sourceNo`: the lines' returned quantities grow and the bill lists the return.
  void Returned(const std::string& sourceNo, const std::string& returnNo, const Json& lines);
  // The `attempt`-th request (1 = the first) of `action` is answered with `body`.
  void Fail(const std::string& action, int attempt, std::string body);
  // How often `action` was asked.
  int Asked(const std::string& action) const;

  // The answers (the handlers FakeCloudPlatform::Serve installs call them).
  std::string Query(const Json& body);
  std::string ReturnQuery(const Json& body);

 private:
  std::string fault(const std::string& action);
  mutable std::mutex mutex_;
  std::vector<Json> bills_;
  std::map<std::string, int> arriveAfter_, asksOf_;
  std::map<std::string, std::map<int, std::string>> faults_;
  std::map<std::string, int> attempts_;
  std::function<std::string(const std::string&)> nameOf_;
  int64_t nextId_ = 0x3000;  // the ids the book gives, small enough for a float to hold
};

// Serves "bill/query" and "bill/returnquery" on `platform` from the book returned, which the
// platform keeps as long as it lives.
std::shared_ptr<FakeCloudBills> ServeCloudBills(FakeCloudPlatform& platform);

// The envelope the platform answers with.
std::string CloudReplyBody(int code, const std::string& message, nlohmann::ordered_json data);

}  // namespace zavropos::fakes
