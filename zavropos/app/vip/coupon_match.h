// Matching a coupon's goods list (a thousand codes) against a bill's lines (hundreds) without a
// set of the list per coupon: the lines' keys are indexed once and each listed code is looked up
// among them.
#pragma once

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zavropos::vip {

class LineKeys {
 public:
  // The key of each line (index i is line i); the texts must outlive this object.
  explicit LineKeys(const std::vector<std::string_view>& keys) : keys_(keys) {
    byKey_.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) byKey_.emplace(keys[i], i);
  }
  // Calls mark(i) for each line whose key equals `code`.
  template <class F>
  void Equal(std::string_view code, F&& mark) const {
    auto [from, to] = byKey_.equal_range(code);
    for (; from != to; ++from) mark(from->second);
  }
  // Calls mark(i) for each line whose key begins with `code` (the keys sorted on first use).
  template <class F>
  void StartingWith(std::string_view code, F&& mark) {
    if (sorted_.empty() && !keys_.empty()) {
      sorted_.reserve(keys_.size());
      for (size_t i = 0; i < keys_.size(); ++i) sorted_.emplace_back(keys_[i], i);
      std::sort(sorted_.begin(), sorted_.end());
    }
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair{code, size_t{0}});
    for (; it != sorted_.end() && it->first.starts_with(code); ++it) mark(it->second);
  }

 private:
  std::vector<std::string_view> keys_;
  std::unordered_multimap<std::string_view, size_t> byKey_;
  std::vector<std::pair<std::string_view, size_t>> sorted_;
};

// Calls f(code) for each comma-separated code of the list.
template <class F>
void EachListed(std::string_view list, F&& f) {
  for (size_t from = 0;;) {
    const size_t at = list.find(',', from);
    f(list.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return;
    from = at + 1;
  }
}

}  // namespace zavropos::vip
