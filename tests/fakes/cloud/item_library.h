// The platform's item library as the till's new-item offer meets it: "item/clouditemquery" answers
// the library's name and price of a code the merchant has no item of yet, "item/defaultvalues" the
// values a new item starts from, and "item/itemcreate" makes the merchant's item of a code (its id
// and sale price in CreatedItem), refusing an item without code or name and a code made before.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

class FakeCloudItemLibrary {
 public:
  using Json = nlohmann::ordered_json;
  // The first id the created items get.
  static constexpr int64_t kFirstCreatedId = 880001;

  // A code the shared library knows: the name and sale price it proposes.
  void Know(const std::string& code, const std::string& name, double salePrice);
  // The items created so far (the Item records the till sent, each with the id it was given).
  std::vector<Json> Created() const;

  // The answers (the handlers FakeCloudPlatform::Serve installs call them).
  std::string Query(const Json& body) const;
  std::string Defaults() const;
  std::string Create(const Json& body);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, double>> known_;
  std::vector<Json> created_;
};

// Serves the three item-library actions on `platform` from the library returned, which the
// platform keeps as long as it lives.
std::shared_ptr<FakeCloudItemLibrary> ServeCloudItemLibrary(FakeCloudPlatform& platform);

}  // namespace zavropos::fakes
