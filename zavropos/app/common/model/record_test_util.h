// Test helpers over descriptors (tests only): a record with every field set to a distinct value,
// and comparisons of two records over the fields SQL stores or over the fields JSON carries.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/uuid.h"

namespace zavropos::model::testing {

template <class T>
void fillValue(T& v, int seed, int depth);

template <class R>
void fillRecord(R& r, int seed, int depth) {
  int k = seed;
  VisitFlat<R>(r, [&](auto, auto& v) { fillValue(v, ++k, depth); });
}

// Distinct, non-zero, exactly representable values; texts that never look like numbers (a
// numeric column would turn "12" into 12, which reads back the same, but "1.50" would not).
template <class T>
void fillValue(T& v, int seed, int depth) {
  if constexpr (std::is_same_v<T, std::string>) {
    v = "值" + std::to_string(seed) + "x";
  } else if constexpr (std::is_same_v<T, bool>) {
    v = true;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    v = int64_t{5'000'000'000} + seed;  // beyond 32 bits
  } else if constexpr (std::is_integral_v<T>) {
    v = static_cast<T>(1000 + seed);
  } else if constexpr (std::is_same_v<T, float>) {
    v = 12.37f + static_cast<float>(seed);  // a decimal a float holds only approximately
  } else if constexpr (std::is_same_v<T, double>) {
    v = 0.1 + seed;
  } else if constexpr (std::is_same_v<T, TimePoint>) {
    v = TimePoint(std::chrono::seconds(1'710'725'400 + 3600LL * seed));  // whole seconds
  } else if constexpr (std::is_same_v<T, Uuid>) {
    for (size_t i = 0; i < v.bytes.size(); ++i) v.bytes[i] = static_cast<uint8_t>(seed + i);
  } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    v = nlohmann::ordered_json{{"n", seed}};
  } else if constexpr (IsOptional<T>) {
    v.emplace();
    if (depth < 3) fillValue(*v, seed, depth + 1);
  } else if constexpr (IsVector<T>) {
    v.clear();
    if (depth < 3) {
      v.resize(2);
      fillValue(v[0], seed, depth + 1);
      fillValue(v[1], seed + 7, depth + 1);
    }
  } else if constexpr (IsTextMap<T>) {
    v.clear();
    fillValue(v["k" + std::to_string(seed)], seed, depth + 1);
  } else if constexpr (Described<T>) {
    if (depth < 3) fillRecord(v, seed * 100, depth + 1);
  } else {
    static_assert(sizeof(T) == 0, "no filler for this member type");
  }
}

// A record of R with every field (nested records and lists to a few levels) set.
template <class R>
R Filled(int seed = 0) {
  R r{};
  fillRecord(r, seed, 0);
  return r;
}

enum class Over { Sql, Json };

template <class T>
bool sameValue(const T& a, const T& b, Over over);

// The names of the fields (flat order) in which a and b differ, over what SQL stores or what
// JSON carries.
template <class R>
std::vector<std::string> Differences(const R& a, const R& b, Over over) {
  std::vector<std::string> out;
  // Walk both records in step: note where a's values are, then compare b's against them.
  std::vector<const void*> seen;
  VisitFlat<R>(a, [&](auto, const auto& va) { seen.push_back(&va); });
  size_t k = 0;
  VisitFlat<R>(b, [&](auto tag, const auto& vb) {
    using Tag = decltype(tag);
    using V = std::remove_cvref_t<decltype(vb)>;
    const V& va = *static_cast<const V*>(seen[k++]);
    bool inScope = over == Over::Sql ? Tag::stored : !Tag::json.empty();
    if (inScope && !sameValue(va, vb, over)) out.emplace_back(Tag::name);
  });
  return out;
}

template <class T>
bool sameValue(const T& a, const T& b, Over over) {
  if constexpr (IsOptional<T>) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameValue(*a, *b, over);
  } else if constexpr (IsVector<T>) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i], over)) return false;
    }
    return true;
  } else if constexpr (IsTextMap<T>) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a) {
      auto it = b.find(k);
      if (it == b.end() || !sameValue(v, it->second, over)) return false;
    }
    return true;
  } else if constexpr (Described<T>) {
    return Differences(a, b, Over::Json).empty();
  } else {
    return a == b;
  }
}

// The JSON keys of R in declaration order (embedded and inherited ones at their place).
template <class R>
std::vector<std::string> JsonKeys() {
  std::vector<std::string> keys;
  R r{};
  VisitFlat<R>(r, [&](auto tag, const auto&) {
    if constexpr (!decltype(tag)::json.empty()) keys.emplace_back(decltype(tag)::json);
  });
  return keys;
}

}  // namespace zavropos::model::testing
