// The platform's base-data actions of the fake: the base tables, the items (pages chained by PkId,
// each with the change stamp to resume from and the ids deleted since the stamp asked for), whole
// barcode and combination lists in pages, the promotion plans with their stamp (a non-empty answer
// is the whole plan set), the best sellers. The rows are the sample store's, as a full download
// would leave them on a till, in their records' JSON form; `SetItems` replaces the items by a
// generated catalogue of any size. Any action can be made to fail on a given attempt.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

struct SampleStore;
struct SampleCloudAccount;

class FakeCloudBaseData {
 public:
  using Json = nlohmann::ordered_json;

  // The sample store's rows; "" from Error() when its item.db could not be made.
  FakeCloudBaseData(const SampleStore& store, const SampleCloudAccount& account);

  // Serves every base-data action of `platform` through its Serve handlers.
  void Install(FakeCloudPlatform& platform);

  // Why the rows could not be made ("" when they could).
  const std::string& Error() const { return error_; }

  // Replaces the items by `n` generated ones (item numbers "G000001"…, each with a branch price
  // and one extra barcode), all changed at a new stamp.
  void SetItems(int n);
  // Changes an item's sale price (it is sent again to a till that asks from an older stamp).
  void ChangePrice(const std::string& itemNo, double price);
  // Deletes an item: it is listed in DeletedItemIds from then on.
  void DeleteItem(const std::string& itemNo);
  // The plans are changed: a till asking from an older stamp gets the whole set again.
  void TouchPlans();
  // The `attempt`-th request of `action` from now on (1 = the next) is answered with `body`.
  void Fail(const std::string& action, int attempt, std::string body);
  // `action` answers Code 0 with an empty list (or an empty record) from now on.
  void AnswerEmpty(const std::string& action, bool on = true);
  // How often `action` was asked.
  int Asked(const std::string& action) const;
  // The rows served for a base action, in their JSON form.
  Json Rows(const std::string& action) const;
  // The item stamp a till is told to resume from.
  int64_t ItemStamp() const;
  // The name of the item numbered `itemNo`; "" when there is none.
  std::string ItemName(const std::string& itemNo) const;

  // Sets a system parameter of the merchant (added, or its value replaced): the till's next
  // download of the system parameters brings it.
  void SetSystemParam(const std::string& id, const std::string& value);

 private:
  struct Item {
    Json row;
    int64_t stamp = 0;
    std::string text;  // the row's JSON text, which item pages are joined from
  };
  std::string answer(const std::string& action, const Json& body);
  std::string items(const Json& body);  // the Data text of an item page
  Json paged(const std::vector<Json>& rows, const Json& body) const;
  void loadItemsLocked(const std::vector<Json>& rows);

  mutable std::mutex mutex_;
  std::string error_;
  std::string branchNo_;
  std::map<std::string, Json> base_;    // action → Data
  std::map<int64_t, Item> items_;       // by PkId
  std::map<int64_t, int64_t> deleted_;  // PkId → stamp of its deletion
  std::vector<Json> barcodes_, combinations_;
  Json plans_ = Json::array();
  int64_t stamp_ = 1, planStamp_ = 1, nextPkId_ = 1;
  std::map<std::string, std::map<int, std::string>> faults_;
  std::map<std::string, int> attempts_;
  std::set<std::string> empty_;
};

}  // namespace zavropos::fakes
