// The scalar half of the JSON codec: the forms of texts, numbers, date-times and UUIDs, the key
// lookup, and the misfit rules.
#include "zavropos/app/common/model/json_codec.h"

#include <cmath>
#include <limits>

#include "platform/base/json.h"
#include "platform/webshell/json.h"

namespace zavropos::model::json_detail {

namespace {

// Whole values of magnitude below 2^53 become JSON integers, so 3.0 is written as 3 and -0.0 as 0.
// Fractions, larger values, NaN and infinities stay floating; testing the size first keeps the
// cast within int64_t.
Json real(double d) {
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
    return Json(static_cast<int64_t>(d));
  }
  return Json(d);
}

// Writes `out` only when the value fits, so a caller has to zero the field itself on false. The
// unsigned case comes first because nlohmann's is_number_integer() is also true for unsigned
// values, and one above the int64_t maximum would wrap if read as signed.
template <class I>
bool fitInteger(const Json& j, I& out) {
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return false;
    out = static_cast<I>(u);
    return true;
  }
  if (j.is_number_integer()) {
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
    // A fraction such as 2.5 is refused rather than rounded, and NaN fails the same test because
    // it is unequal to itself.
    if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max())) {
      return false;
    }
    out = static_cast<I>(d);
    return true;
  }
  return false;
}

}  // namespace

Json scalar(const std::string& v) { return Json(v); }
Json scalar(bool v) { return Json(v); }
Json scalar(int32_t v) { return Json(v); }
Json scalar(int64_t v) { return Json(v); }
// Widening 0.1f directly would give 0.10000000149011612, hence the decimal step before real().
Json scalar(float v) { return real(FloatAsDecimal(v)); }
Json scalar(double v) { return real(FloatAsDecimal(v)); }
Json scalar(TimePoint v) { return Json(TimeJsonText(v)); }
Json scalar(const Uuid& v) { return Json(v.ToString()); }

// Going through the base container skips the duplicate check, so a key appended twice would appear
// twice in the object.
void appendKey(Json& obj, std::string_view key, Json&& value) {
  auto& map = obj.get_ref<Json::object_t&>();
  static_cast<Json::object_t::Container&>(map).emplace_back(std::string(key), std::move(value));
}

void reserveKeys(Json& obj, size_t n) {
  static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>()).reserve(n);
}

// `hint` is the index after the last exact match. With items a, b, c and hint 0, asking for a sets
// it to 1; asking next for c misses b, scans, and sets it to 3. The result points into `obj`, so
// it is valid only while `obj` is alive and unmodified.
const Json* findKey(const Json& obj, size_t& hint, std::string_view key) {
  const auto& items =
      static_cast<const Json::object_t::Container&>(obj.get_ref<const Json::object_t&>());
  if (hint < items.size() && items[hint].first == key) return &items[hint++].second;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].first == key) {
      hint = i + 1;
      return &items[i].second;
    }
  }
  // A match found here, or none at all, leaves `hint` where it was.
  return webshell::Member(obj, key);
}

void Decoder::misfit(std::string_view where, std::string_view want, const Json& got) {
  // Later misfits return before any message is built.
  if (!first.ok()) return;
  first = Status::Error("json: value " + base::JsonExcerpt(got) +
                        " of \"" + std::string(where) + "\" does not fit " + std::string(want));
}

void Decoder::scalar(const Json& j, std::string& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_string()) {
    v = j.get_ref<const Json::string_t&>();
    return;
  }
  v.clear();
  misfit(where, "text", j);
}

void Decoder::scalar(const Json& j, bool& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_boolean()) {
    v = j.get<bool>();
    return;
  }
  v = false;
  misfit(where, "boolean", j);
}

void Decoder::scalar(const Json& j, int32_t& v, std::string_view where) {
  // A failed fitInteger leaves the old value in `v`, so it is zeroed below.
  if (j.is_null() || fitInteger(j, v)) return;
  v = 0;
  misfit(where, "32-bit integer", j);
}

void Decoder::scalar(const Json& j, int64_t& v, std::string_view where) {
  if (j.is_null() || fitInteger(j, v)) return;
  v = 0;
  misfit(where, "64-bit integer", j);
}

void Decoder::scalar(const Json& j, float& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_number()) {
    // Every text that rounds to a finite float fits: the shortest text of the largest float
    // (3.4028235e38) lies a little above it and rounds down to it.
    constexpr double kMax = std::numeric_limits<float>::max();
    // Floats just below 2^128 lie 2^104 apart, so half a step is 2^(128-25) = 2^103. The
    // comparison is strict because a tie would round to infinity.
    const double halfStep = std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 25);
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) < kMax + halfStep) {
      // Values from the largest float up to the limit become that float with the sign of `d`; 1e39
      // is past the limit and ends as a misfit.
      v = std::fabs(d) >= kMax && std::isfinite(d) ? std::copysign(float(kMax), float(d))
                                                   : static_cast<float>(d);
      return;
    }
  }
  v = 0;
  misfit(where, "float", j);
}

void Decoder::scalar(const Json& j, double& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_number()) {
    // Integers are accepted too, though those beyond 2^53 may lose low digits.
    v = j.get<double>();
    return;
  }
  v = 0;
  misfit(where, "double", j);
}

void Decoder::scalar(const Json& j, TimePoint& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_string() && ParseTime(j.get_ref<const Json::string_t&>(), v)) return;
  // Reached both for a non-string and for text ParseTime refuses.
  v = TimePoint{};
  misfit(where, "date-time", j);
}

void Decoder::scalar(const Json& j, Uuid& v, std::string_view where) {
  if (j.is_null()) return;
  if (j.is_string()) {
    const auto& s = j.get_ref<const Json::string_t&>();
    // Empty text resets the field without a misfit; other text has to pass Uuid::Parse.
    if (s.empty()) {
      v = Uuid{};
      return;
    }
    if (Uuid::Parse(s, v)) return;
  }
  v = Uuid{};
  misfit(where, "UUID", j);
}

}  // namespace zavropos::model::json_detail
