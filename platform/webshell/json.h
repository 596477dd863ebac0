// The JSON type of the web-view layer: keys kept in the order they were written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zavropos::webshell {
using Json = nlohmann::ordered_json;

// The member of object `j` under `key`, matched exactly first and then regardless of ASCII case
// (the pages and the services write keys in either case); nullptr when `j` is no object or has
// no such member. For either JSON type.
template <class J>
const J* Member(const J& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  if (auto it = j.find(std::string(key)); it != j.end()) return &*it;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i) same = lower(k[i]) == lower(key[i]);
    if (same) return &*it;
  }
  return nullptr;
}

}  // namespace zavropos::webshell
