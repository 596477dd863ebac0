// The JSON form of every described record, from its descriptor: keys in declaration order (an
// embedded or inherited record's keys at its place), a float as its shortest decimal, a date-time
// as RFC 3339 text, a UUID as its 36-character text. Decoding matches a key exactly first, then
// regardless of letter case, ignores unknown keys, and leaves a field whose value does not fit at
// zero while the rest still decode; the first such misfit is reported.
//
//   nlohmann::ordered_json j = model::ToJson(line);          // or: ordered_json j = line;
//   Status st = model::FromJson(j, line);                     // st: first misfit, if any
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/json.h"
#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/uuid.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::model {

using Json = nlohmann::ordered_json;

namespace json_detail {

// The scalar kinds are handled out of line: a record's encoder or decoder is then one short call
// per field, which keeps the code (and the compile time) of records with a hundred fields small.
Json scalar(const std::string& v);
Json scalar(bool v);
Json scalar(int32_t v);
Json scalar(int64_t v);
Json scalar(float v);  // the shortest decimal; a whole number as an integer
Json scalar(double v);
Json scalar(TimePoint v);
Json scalar(const Uuid& v);

// Appends a key without the ordered map's linear search: keys of a descriptor are unique.
void appendKey(Json& obj, std::string_view key, Json&& value);
// Makes room for `n` keys at once. The ordered map's items hold a const key, so a growing map
// copies every item (with all it holds) instead of moving it: a record's object is sized before
// its first key.
void reserveKeys(Json& obj, size_t n);

// The value of `key` in object `obj`: the next item first (our own texts come in declaration
// order), then any item of exactly that key, then one equal regardless of case (the one member
// look-up of the web-view layer, webshell::Member).
const Json* findKey(const Json& obj, size_t& hint, std::string_view key);

// Decoding state: the first misfit and where it was.
struct Decoder {
  Status first;

  void misfit(std::string_view where, std::string_view want, const Json& got);

  // Scalars: a value of the wrong kind sets the field to zero and notes the misfit; null leaves
  // the field as it is.
  void scalar(const Json& j, std::string& v, std::string_view where);
  void scalar(const Json& j, bool& v, std::string_view where);
  void scalar(const Json& j, int32_t& v, std::string_view where);
  void scalar(const Json& j, int64_t& v, std::string_view where);
  void scalar(const Json& j, float& v, std::string_view where);
  void scalar(const Json& j, double& v, std::string_view where);
  void scalar(const Json& j, TimePoint& v, std::string_view where);
  void scalar(const Json& j, Uuid& v, std::string_view where);

  template <class T>
  void decode(const Json& j, T& v, std::string_view where);

  template <class R>
  void decodeRecord(const Json& j, R& r);
};

template <class T>
inline constexpr bool IsJsonScalar =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
    std::is_same_v<T, int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    std::is_same_v<T, TimePoint> || std::is_same_v<T, Uuid>;

template <class T>
Json encode(const T& v) {
  if constexpr (IsJsonScalar<T>) {
    return scalar(v);
  } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, nlohmann::json>) {
    return Json(v);
  } else if constexpr (IsOptional<T>) {
    return v ? encode(*v) : Json(nullptr);
  } else if constexpr (IsVector<T>) {
    Json arr = Json::array();
    auto& a = arr.get_ref<Json::array_t&>();
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(encode(e));
    return arr;
  } else if constexpr (IsTextMap<T>) {
    Json obj = Json::object();
    reserveKeys(obj, v.size());
    for (const auto& [k, e] : v) appendKey(obj, k, encode(e));
    return obj;
  } else if constexpr (Described<T>) {
    Json obj = Json::object();
    size_t keys = 0;
    VisitFlat<T>(v, [&](auto tag, const auto&) {
      if constexpr (!decltype(tag)::json.empty()) ++keys;
    });
    reserveKeys(obj, keys);
    VisitFlat<T>(v, [&](auto tag, const auto& value) {
      if constexpr (!decltype(tag)::json.empty())
        appendKey(obj, decltype(tag)::json, encode(value));
    });
    return obj;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

template <class T>
void Decoder::decode(const Json& j, T& v, std::string_view where) {
  if constexpr (IsJsonScalar<T>) {
    scalar(j, v, where);
  } else if constexpr (std::is_same_v<T, Json>) {
    v = j;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    v = nlohmann::json::parse(j.dump());
  } else if constexpr (IsOptional<T>) {
    if (j.is_null()) {
      v.reset();
    } else {
      v.emplace();
      decode(j, *v, where);
    }
  } else if constexpr (IsVector<T>) {
    if (j.is_null()) return;
    v.clear();
    if (!j.is_array()) {
      misfit(where, "list", j);
      return;
    }
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) decode(j[i], v[i], where);
  } else if constexpr (IsTextMap<T>) {
    if (j.is_null()) return;
    v.clear();
    if (!j.is_object()) {
      misfit(where, "object", j);
      return;
    }
    for (const auto& [k, e] : j.items()) decode(e, v[k], where);
  } else if constexpr (Described<T>) {
    if (j.is_null()) return;
    if (!j.is_object()) {
      v = T{};
      misfit(where, "object", j);
      return;
    }
    decodeRecord(j, v);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

template <class R>
void Decoder::decodeRecord(const Json& j, R& r) {
  size_t hint = 0;
  VisitFlat<R>(r, [&](auto tag, auto& value) {
    using Tag = decltype(tag);
    if constexpr (!Tag::json.empty()) {
      if (const Json* found = findKey(j, hint, Tag::json)) decode(*found, value, Tag::json);
    }
  });
}

}  // namespace json_detail

// The JSON value of a record (or of a list, map or scalar of the kinds records hold).
template <class T>
Json ToJson(const T& value) {
  return json_detail::encode(value);
}

// The compact JSON text of a value; text that is not valid UTF-8 is replaced, never thrown on.
template <class T>
std::string ToJsonText(const T& value) {
  return json_detail::encode(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Decodes `j` into `value` (fields absent from `j` keep their values). Returns the first misfit;
// every other field is decoded all the same.
template <class T>
Status FromJson(const Json& j, T& value) {
  json_detail::Decoder d;
  d.decode(j, value, "");
  return d.first;
}

// Parses the text and decodes it as FromJson does; a text that is not JSON, or nests deeper than
// values from outside may, is an error and leaves `value` unchanged.
template <class T>
Status FromJsonText(std::string_view text, T& value) {
  std::string why;
  Json j = base::ParseJson<Json>(text, &why);
  if (j.is_discarded()) return Status::Error("json: " + why);
  return FromJson(j, value);
}

// Lets nlohmann build a JSON value straight from a record: `ordered_json j = record;`.
template <class BasicJson, Described R>
void to_json(BasicJson& j, const R& r) {
  if constexpr (std::is_same_v<BasicJson, Json>) {
    j = ToJson(r);
  } else {
    j = BasicJson::parse(ToJsonText(r));
  }
}

}  // namespace zavropos::model
