// Reading the loosely typed fields of coupon and certificate records: the mall and the back
// office send the same field as text or as number, the pages write keys in either case.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::vip {

// The field as text: a text as it is, a number or boolean in its JSON form, null or missing "".
inline std::string FieldText(const webshell::Json& j, const char* key) {
  const webshell::Json* v = webshell::Member(j, key);
  if (!v || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_float()) return gfunc::DoubleText(v->get<double>());
  return v->dump();
}

// The field as a number: a number, or a text read as one; anything else 0.
inline double FieldNumber(const webshell::Json& j, const char* key) {
  const webshell::Json* v = webshell::Member(j, key);
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return gfunc::ToFloat64(v->get<std::string>());
  return 0;
}

// A coupon's value read from `key`: a finite amount of at least one fen (a number, or a text
// that is one), below any sum a till handles. Nullopt for anything else (-10, "NaN", "abc", an
// object, 0), which must never become a tender.
inline std::optional<double> CouponValue(const webshell::Json& j, const char* key) {
  const webshell::Json* v = webshell::Member(j, key);
  if (!v || !(v->is_number() || v->is_string())) return std::nullopt;
  const double d = FieldNumber(j, key);
  if (!std::isfinite(d) || d >= 1e10 || std::llround(d * 100) < 1) return std::nullopt;
  return d;
}

// Why a coupon of `code` whose value at `key` is no amount cannot be used; empty when it is one.
inline std::string CouponValueRefusal(const webshell::Json& j, const char* key,
                                      const std::string& code) {
  if (CouponValue(j, key)) return "";
  const webshell::Json* v = webshell::Member(j, key);
  return "券号" + code + "面额[" + (v ? v->dump() : "") + "]无效,不能使用!";
}

inline bool FieldTrue(const webshell::Json& j, const char* key) {
  const webshell::Json* v = webshell::Member(j, key);
  return v && v->is_boolean() && v->get<bool>();
}

// A coupon's code: the record's "coupon_code" (the pages may also hand it as "CouponCode").
inline std::string CouponCodeOf(const webshell::Json& c) {
  if (webshell::Member(c, "coupon_code")) return FieldText(c, "coupon_code");
  return FieldText(c, "CouponCode");
}

}  // namespace zavropos::vip
