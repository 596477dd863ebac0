// The platform's item library of the fake.
#include "tests/fakes/cloud/item_library.h"

#include "tests/fakes/cloud/fake_cloud_bills.h"

namespace zavropos::fakes {
namespace {

using Json = FakeCloudItemLibrary::Json;

// Answers three item actions from two stores: the codes announced through Know() and the items
// built by Create(). ServeCloudItemLibrary() registers the handlers, and each shares ownership of
// the library, so it stays alive while any handler does. The stores are independent: a created
// item does not become known to Query(), and Create() does not ask whether a code is known.
// Request fields that are missing or of another type read as empty text or 0 instead of throwing.
std::string text(const Json& record, const char* key) {
  if (!record.is_object() || !record.contains(key)) return "";
  const Json& v = record[key];
  if (v.is_string()) return v.get<std::string>();
  // A code sent as a number is matched by its digits, so 123 finds the code "123".
  if (v.is_number()) return v.dump();
  return "";
}

double number(const Json& record, const char* key) {
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return 0;
  return record[key].get<double>();
}

}  // namespace

void FakeCloudItemLibrary::Know(const std::string& code, const std::string& name,
                                double salePrice) {
  std::lock_guard lock(mutex_);
  known_[code] = {name, salePrice};
}

std::vector<Json> FakeCloudItemLibrary::Created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::string FakeCloudItemLibrary::Query(const Json& body) const {
  std::lock_guard lock(mutex_);
  auto it = known_.find(text(body, "ItemCode"));
  if (it == known_.end()) return CloudReplyBody(1, "云端商品库未找到该商品", nullptr);
  return CloudReplyBody(0, "",
                        {{"CreatedItem",
                          {{"ItemCode", it->first},
                           {"ShortName", it->second.first},
                           {"SalePrice", it->second.second}}}});
}

// Takes no lock because it reads no member.
std::string FakeCloudItemLibrary::Defaults() const {
  return CloudReplyBody(
      0, "", {{"Item", {{"UnitId", 1}, {"UnitName", "个"}, {"Status", "0"}, {"ItemType", 0}}}});
}

std::string FakeCloudItemLibrary::Create(const Json& body) {
  // A missing Item becomes null, from which text() reads "", so the check below refuses it.
  const Json item = body.is_object() && body.contains("Item") ? body["Item"] : Json();
  const std::string code = text(item, "ItemCode"), name = text(item, "ItemName");
  if (code.empty() || name.empty()) return CloudReplyBody(1, "商品编码和名称不能为空", nullptr);
  // Held from the duplicate check to the append, so two requests for one code cannot both create
  // it.
  std::lock_guard lock(mutex_);
  for (const Json& made : created_)
    if (text(made, "ItemCode") == code) return CloudReplyBody(1, "商品编码已存在", nullptr);
  Json made = item;
  // Nothing is ever removed from created_, so its size gives unique ids: 880001 for the first
  // item, 880002 for the second.
  const int64_t id = kFirstCreatedId + static_cast<int64_t>(created_.size());
  made["Id"] = id;
  created_.push_back(made);
  return CloudReplyBody(0, "",
                        {{"CreatedItem",
                          {{"Id", id},
                           {"ItemCode", code},
                           {"ItemName", name},
                           {"SalePrice", number(item, "SalePrice")}}}});
}

std::shared_ptr<FakeCloudItemLibrary> ServeCloudItemLibrary(FakeCloudPlatform& platform) {
  auto library = std::make_shared<FakeCloudItemLibrary>();
  platform.Serve("item/clouditemquery", [library](const CloudRequest& r) {
    return Reply{200, library->Query(r.body), "application/json"};
  });
  platform.Serve("item/defaultvalues", [library](const CloudRequest&) {
    return Reply{200, library->Defaults(), "application/json"};
  });
  platform.Serve("item/itemcreate", [library](const CloudRequest& r) {
    return Reply{200, library->Create(r.body), "application/json"};
  });
  return library;
}

}  // namespace zavropos::fakes
