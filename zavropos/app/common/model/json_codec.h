// The JSON form of every described record, from its descriptor: keys in declaration order (an
// embedded or inherited record's keys at its place), a float as its shortest decimal, a date-time
// as RFC 3339 text, a UUID as its 36-character text. Decoding matches a key exactly first, then
// regardless of letter case, ignores unknown keys, and leaves a field whose value does not fit at
// zero while the rest still decode; the first such misfit is reported.
//
//   nlohmann::ordered_json j = model::ToJson(line);          // or: ordered_json j = line;
//   Status st = model::FromJson(j, line);                     // st: first misfit, if any
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/uuid.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::model {

using Json = nlohmann::ordered_json;

namespace json_detail {

template <class T>
Json encode(const T& v);

// Appends a key without the ordered map's linear search: keys of a descriptor are unique.
inline void appendKey(Json& obj, std::string_view key, Json value) {
  auto& map = obj.get_ref<Json::object_t&>();
  static_cast<Json::object_t::Container&>(map).emplace_back(std::string(key), std::move(value));
}

inline Json encodeReal(double d) {
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
    return Json(static_cast<int64_t>(d));
  }
  return Json(d);
}

template <class T>
Json encode(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return Json(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return Json(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return encodeReal(FloatAsDecimal(v));
  } else if constexpr (std::is_same_v<T, double>) {
    return encodeReal(v);
  } else if constexpr (std::is_integral_v<T>) {
    return Json(v);
  } else if constexpr (std::is_same_v<T, TimePoint>) {
    return Json(TimeJsonText(v));
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return Json(v.ToString());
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
    for (const auto& [k, e] : v) appendKey(obj, k, encode(e));
    return obj;
  } else if constexpr (Described<T>) {
    Json obj = Json::object();
    VisitFlat<T>(v, [&](auto tag, const auto& value) {
      if constexpr (!decltype(tag)::json.empty()) appendKey(obj, decltype(tag)::json, encode(value));
    });
    return obj;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

// Decoding state: the first misfit and where it was.
struct Decoder {
  Status first;

  void misfit(std::string_view where, std::string_view want, const Json& got) {
    if (first.ok()) {
      first = Status::Error("json: value " + got.dump(-1, ' ', false, Json::error_handler_t::replace) +
                            " of \"" + std::string(where) + "\" does not fit " + std::string(want));
    }
  }

  template <class T>
  void decode(const Json& j, T& v, std::string_view where);

  template <class R>
  void decodeRecord(const Json& j, R& r);
};

template <class I>
bool fitInteger(const Json& j, I& out) {
  if (j.is_number_integer()) {
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return false;
      out = static_cast<I>(u);
      return true;
    }
    auto s = j.get<int64_t>();
    if (s < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
        s > static_cast<int64_t>(std::numeric_limits<I>::max())) {
      return false;
    }
    out = static_cast<I>(s);
    return true;
  }
  if (j.is_number_float()) {  // 3.0 from a writer that keeps the point
    double d = j.get<double>();
    if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max())) {
      return false;
    }
    out = static_cast<I>(d);
    return true;
  }
  return false;
}

template <class T>
void Decoder::decode(const Json& j, T& v, std::string_view where) {
  if constexpr (std::is_same_v<T, Json>) {
    v = j;
    return;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    v = nlohmann::json::parse(j.dump());
    return;
  } else if constexpr (IsOptional<T>) {
    if (j.is_null()) {
      v.reset();
    } else {
      v.emplace();
      decode(j, *v, where);
    }
    return;
  } else {
    if (j.is_null()) return;  // null leaves the field as it is
    if constexpr (std::is_same_v<T, std::string>) {
      if (j.is_string()) {
        v = j.get_ref<const Json::string_t&>();
        return;
      }
      v.clear();
      misfit(where, "text", j);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (j.is_boolean()) {
        v = j.get<bool>();
        return;
      }
      v = false;
      misfit(where, "boolean", j);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (j.is_number()) {
        double d = j.get<double>();
        if constexpr (std::is_same_v<T, float>) {
          if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
            v = 0;
            misfit(where, "float", j);
            return;
          }
        }
        v = static_cast<T>(d);
        return;
      }
      v = 0;
      misfit(where, std::is_same_v<T, float> ? "float" : "double", j);
    } else if constexpr (std::is_integral_v<T>) {
      if (fitInteger(j, v)) return;
      v = 0;
      misfit(where, sizeof(T) == 8 ? "64-bit integer" : "32-bit integer", j);
    } else if constexpr (std::is_same_v<T, TimePoint>) {
      if (j.is_string() && ParseTime(j.get_ref<const Json::string_t&>(), v)) return;
      v = TimePoint{};
      misfit(where, "date-time", j);
    } else if constexpr (std::is_same_v<T, Uuid>) {
      if (j.is_string()) {
        const auto& s = j.get_ref<const Json::string_t&>();
        if (s.empty()) {
          v = Uuid{};
          return;
        }
        if (Uuid::Parse(s, v)) return;
      }
      v = Uuid{};
      misfit(where, "UUID", j);
    } else if constexpr (IsVector<T>) {
      v.clear();
      if (!j.is_array()) {
        misfit(where, "list", j);
        return;
      }
      v.resize(j.size());
      for (size_t i = 0; i < j.size(); ++i) decode(j[i], v[i], where);
    } else if constexpr (IsTextMap<T>) {
      v.clear();
      if (!j.is_object()) {
        misfit(where, "object", j);
        return;
      }
      for (const auto& [k, e] : j.items()) decode(e, v[k], where);
    } else if constexpr (Described<T>) {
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
}

template <class R>
void Decoder::decodeRecord(const Json& j, R& r) {
  const auto& items = static_cast<const Json::object_t::Container&>(j.get_ref<const Json::object_t&>());
  size_t hint = 0;  // our own texts come in declaration order: try the next key first
  VisitFlat<R>(r, [&](auto tag, auto& value) {
    using Tag = decltype(tag);
    if constexpr (!Tag::json.empty()) {
      const Json* found = nullptr;
      if (hint < items.size() && items[hint].first == Tag::json) {
        found = &items[hint].second;
        ++hint;
      } else {
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].first == Tag::json) {
            found = &items[i].second;
            hint = i + 1;
            break;
          }
        }
        if (!found) {
          for (const auto& [k, e] : items) {
            if (EqualFoldAscii(k, Tag::json)) {
              found = &e;
              break;
            }
          }
        }
      }
      if (found) decode(*found, value, Tag::json);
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

// Parses the text and decodes it as FromJson does; a text that is not JSON is an error and leaves
// `value` unchanged.
template <class T>
Status FromJsonText(std::string_view text, T& value) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return Status::Error("json: not a JSON text");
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
