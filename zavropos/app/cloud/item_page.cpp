// The item page reader: a SAX handler that builds the reply's value as the DOM parser would,
// except that each element of the list at Data.Data is decoded as soon as it is complete and then
// dropped, so a page of ten thousand items never exists as one JSON tree.
#include "zavropos/app/cloud/item_page.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/base/json.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::cloud {
namespace {

using Json = sale::Json;

class PageSax {
 public:
  PageSax(int limit, std::vector<model::TBdItemInfo>& items, Status& misfit)
      : limit_(limit), items_(items), misfit_(misfit) {}

  Json& root() { return root_; }
  bool tooDeep() const { return tooDeep_; }

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  bool string(Json::string_t& v) { return value(std::move(v)); }
  bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& k) {
    const size_t level = stack_.size() - 1;
    if (level < 2) keys_[level] = k;
    auto& obj = stack_.back()->get_ref<Json::object_t&>();
    // Appended without the ordered map's search; a key given twice is settled when the object
    // closes (the later value at the first place, as the DOM parser leaves it).
    obj.emplace_back(std::move(k), nullptr);
    slot_ = &obj.back().second;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Where the next value goes: a new element of the top list, the top object's last key, the
  // root; an element of the rows' list goes to the row under construction.
  Json* place() {
    if (stack_.empty()) return &root_;
    Json& top = *stack_.back();
    if (!top.is_array()) return slot_;
    if (&top == rows_) {
      row_ = Json();
      return &row_;
    }
    auto& list = top.get_ref<Json::array_t&>();
    list.emplace_back();
    return &list.back();
  }

  template <class V>
  bool value(V&& v) {
    Json* at = place();
    *at = Json(std::forward<V>(v));
    if (at == &row_) takeRow();
    return true;
  }

  bool open(Json::value_t kind) {
    if (static_cast<int>(stack_.size()) + 1 > limit_) {
      tooDeep_ = true;
      return false;
    }
    Json* at = place();
    *at = Json(kind);
    // The rows' list: the root's "Data", then that object's "Data" (a later one replaces it).
    if (kind == Json::value_t::array && stack_.size() == 2 && stack_[0]->is_object() &&
        stack_[1]->is_object() && keys_[0] == "Data" && keys_[1] == "Data") {
      rows_ = at;
      items_.clear();
      misfit_ = Status();
    }
    stack_.push_back(at);
    return true;
  }

  bool close() {
    Json* done = stack_.back();
    stack_.pop_back();
    if (done->is_object()) settleKeys(*done);
    // Past the Data object no element is a row (and its values may have moved).
    if (stack_.size() < 2) rows_ = nullptr;
    if (done == &row_) takeRow();
    return true;
  }

  // A key given twice: the object as the DOM parser makes it (the later value wins, at the
  // place of the first).
  void settleKeys(Json& obj) {
    auto& o = obj.get_ref<Json::object_t&>();
    if (o.size() < 2) return;
    names_.clear();
    for (const auto& [k, v] : o) names_.emplace_back(k);
    std::sort(names_.begin(), names_.end());
    if (std::adjacent_find(names_.begin(), names_.end()) == names_.end()) return;
    Json settled = Json::object();
    for (auto& [k, v] : o) settled[k] = std::move(v);
    obj = std::move(settled);
  }

  void takeRow() {
    if (misfit_.ok()) {
      if (!row_.is_object()) {
        misfit_ = Status::Error("not a record: " + row_.dump());
      } else {
        ClearUnspecified(row_);
        model::TBdItemInfo item{};
        Status st = model::FromJson(row_, item);
        if (st.ok()) {
          items_.push_back(std::move(item));
        } else {
          misfit_ = st;
        }
      }
    }
    row_ = Json();
  }

  int limit_;
  std::vector<model::TBdItemInfo>& items_;
  Status& misfit_;
  Json root_;
  Json row_;
  std::vector<Json*> stack_;  // the open lists and objects, outermost first
  Json* slot_ = nullptr;      // the value of the top object's last key
  Json* rows_ = nullptr;      // the list at Data.Data, kept empty
  std::string keys_[2];       // the last key of the two outer objects
  std::vector<std::string_view> names_;
  bool tooDeep_ = false;
};

}  // namespace

void ClearUnspecified(Json& j) {
  if (j.is_string()) {
    if (j.get_ref<const std::string&>() == "未指定") j = "";
  } else if (j.is_structured()) {
    for (auto& v : j) ClearUnspecified(v);
  }
}

sale::CloudReply ReadItemPage(const std::string& body, std::vector<model::TBdItemInfo>& items,
                              Status& misfit) {
  items.clear();
  misfit = Status();
  if (body.empty()) return sale::ReadCloudReply(body);
  if (std::string refusal = base::JsonRefusal(body); !refusal.empty())
    return sale::ReadCloudReply(Json(Json::value_t::discarded), refusal);
  const int limit = base::JsonDepthLimit();
  PageSax sax(limit, items, misfit);
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &sax);
  if (!parsed) {
    items.clear();
    misfit = Status();
    return sale::ReadCloudReply(Json(Json::value_t::discarded),
                                sax.tooDeep()
                                    ? "nested deeper than " + std::to_string(limit) + " levels"
                                    : "not a JSON text: " + base::Excerpt(body));
  }
  return sale::ReadCloudReply(std::move(sax.root()), "");
}

}  // namespace zavropos::cloud
