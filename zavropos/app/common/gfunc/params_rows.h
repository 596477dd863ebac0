// The machinery shared by the sale and print loaders: a loader is a data table of rows (key,
// cache, conversion, default, setting) read in order, with a few rules written as code hooked
// onto their rows. The conversions of parameter texts live here too; they are the loaders' own
// and are not meant for other code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::gfunc::paramload {

// A parameter as a loader sees it: nullopt when absent, else its text (possibly empty).
using Param = std::optional<std::string>;

// Where a row's key is looked up.
enum class Cache {
  Till,    // PosParams, under the lower-cased key
  System,  // SysParams, under the key exactly as written
  Both,    // the till parameter, else the system parameter, both under the lower-cased key
};

// How a row turns its parameter into its setting. `fallback` below is the row's default text.
enum class Conv {
  Flag,                     // on exactly when "1"; absent off
  FlagOnWhenAbsent,         // on exactly when "1"; absent on
  FlagKept,                 // on exactly when "1"; absent keeps the previous value
  Is,                       // on exactly when the value is `fallback`; absent off
  IsNot,                    // off exactly when the value is `fallback`; absent on
  AlwaysOn,                 // on, the parameter is not read
  AlwaysOff,                // off, the parameter is not read
  Text,                     // the value as stored (also empty); absent keeps the previous value
  TextOr,                   // the value when not empty, else `fallback` (also when absent)
  TextAbsentGives,          // the value as stored (also empty); absent gives `fallback`
  TextAbsentGivesBranchNo,  // as TextAbsentGives with the till's branch number
  TextEmptyGives,           // as Text, then an empty result becomes `fallback`
  IntOr,                    // integer; not an integer 0; empty or absent `fallback`
  IntAbsentGives,           // integer; empty or not an integer 0; absent `fallback`
  FloatOr,                  // 32-bit number; not a number (also empty) or absent `fallback`
  FloatOrKept,              // 32-bit number; not a number (also empty) `fallback`; absent keeps
  Rule,                     // only the row's rule runs
};

// The caches and the till's identity as one load sees them, taken once at its start.
struct ParamSource {
  std::shared_ptr<const gvar::ParamTable> pos;
  std::shared_ptr<const gvar::ParamTable> sys;
  std::string branchNo;    // CurBranchNo
  std::string productId;   // CurProductID
  std::string tenantName;  // CurTenantName
  bool cloud = false;      // CurProductType is "3"
  bool online = false;     // IsOnline
  bool vipTest = false;    // config.json "viptest" is "1"
  bool wxTest = false;     // config.json "wxtest" is "1"
  os::TimePoint now;       // the current moment

  // The process-wide caches and identity as they are now.
  static ParamSource Current();

  Param Till(std::string_view key) const;    // PosParams under the lower-cased key
  Param System(std::string_view key) const;  // SysParams under the key as given
  Param Both(std::string_view key) const;    // Till, else SysParams under the lower-cased key
  Param Lookup(Cache cache, std::string_view key) const;
};

template <class S>
using Setting =
    std::variant<std::monostate, bool S::*, int S::*, int64_t S::*, float S::*, std::string S::*>;

template <class S>
struct ParamRow {
  std::string_view key;  // the parameter id as the till's tables write it
  Cache cache;
  Conv conv;
  std::string_view fallback;  // the conversion's default text; "" when it has none
  std::string_view rule;      // the rule run after the conversion ("" none), by its label
  std::string_view name;      // the setting's name
  Setting<S> setting;         // the setting written; monostate for rules that write others
  void (*then)(const ParamRow& row, const ParamSource& src, S& s) = nullptr;
  bool backOfficeOnly = false;  // skipped (rule included) in the cloud flavour
};

// ---- Conversions of one parameter text; each is total (never fails). ----

// "A" -> "a" for ASCII letters; other bytes unchanged.
std::string LowerId(std::string_view id);

// On exactly when present and "1".
bool ConvFlag(const Param& v);
// On when absent or "1".
bool ConvFlagOnWhenAbsent(const Param& v);
// As ConvFlag when present; `previous` when absent.
bool ConvFlagKept(const Param& v, bool previous);
// On exactly when present and equal to `code`.
bool ConvIs(const Param& v, std::string_view code);

// The value when present (also empty), else `previous`.
std::string ConvText(const Param& v, const std::string& previous);
// The value when present and not empty, else `d`.
std::string ConvTextOr(const Param& v, std::string_view d);
// The value when present (also empty), else `d`.
std::string ConvTextAbsentGives(const Param& v, std::string_view d);

// Reads an optional sign and decimal digits, nothing else; a number beyond the type's range
// gives the nearest limit. nullopt when the text is no integer (also when empty).
std::optional<int32_t> ReadInt32(std::string_view text);
std::optional<int64_t> ReadInt64(std::string_view text);

// Reads a decimal number (optional sign, digits with an optional fraction, optional exponent)
// as a 32-bit float. nullopt when the text is no such number, or names infinity or NaN, or is
// beyond the float's range.
std::optional<float> ReadFloat32(std::string_view text);

// Reads "yyyy-MM-dd HH:mm:ss" (exactly that shape, a real calendar day, hours below 24) as local
// time; nullopt otherwise.
std::optional<os::TimePoint> ReadDateTime(std::string_view text);

// Whether the text reads as a decimal number equal to `value` ("0.50" equals 0.5).
bool NumberEquals(std::string_view text, double value);

// Absent or empty: `d`. Otherwise the value as an integer, 0 when it is not one.
int ConvIntOr(const Param& v, int d);
// Absent: `d`. Otherwise the value as an integer, 0 when empty or not one.
int ConvIntAbsentGives(const Param& v, int d);
// Absent: `d`. Otherwise the value as a 32-bit number, `d` when it is not one.
float ConvFloatOr(const Param& v, float d);
// Absent: `previous`. Otherwise the value as a 32-bit number, `d` when it is not one.
float ConvFloatOrKept(const Param& v, float previous, float d);

// The parts of a text between separators ("a/b" -> {"a", "b"}; "" -> {""}).
std::vector<std::string> SplitParam(std::string_view text, char sep);

// ---- Applying a table ----

namespace detail {
int fallbackInt(std::string_view text);
float fallbackFloat(std::string_view text);
}  // namespace detail

// Converts the row's parameter into its setting, then runs its rule. A row whose conversion
// does not fit its setting's type is a fault of the table; the table tests catch it.
template <class S>
void ApplyRow(const ParamRow<S>& row, const ParamSource& src, S& s) {
  if (row.backOfficeOnly && src.cloud) return;
  auto b = [&]() -> bool& { return s.*std::get<bool S::*>(row.setting); };
  auto t = [&]() -> std::string& { return s.*std::get<std::string S::*>(row.setting); };
  auto n = [&]() -> int& { return s.*std::get<int S::*>(row.setting); };
  auto f = [&]() -> float& { return s.*std::get<float S::*>(row.setting); };
  Param v;
  if (row.conv != Conv::Rule && row.conv != Conv::AlwaysOn && row.conv != Conv::AlwaysOff)
    v = src.Lookup(row.cache, row.key);
  switch (row.conv) {
    case Conv::Flag:
      b() = ConvFlag(v);
      break;
    case Conv::FlagOnWhenAbsent:
      b() = ConvFlagOnWhenAbsent(v);
      break;
    case Conv::FlagKept:
      b() = ConvFlagKept(v, b());
      break;
    case Conv::Is:
      b() = ConvIs(v, row.fallback);
      break;
    case Conv::IsNot:
      b() = !ConvIs(v, row.fallback);
      break;
    case Conv::AlwaysOn:
      b() = true;
      break;
    case Conv::AlwaysOff:
      b() = false;
      break;
    case Conv::Text:
      t() = ConvText(v, t());
      break;
    case Conv::TextOr:
      t() = ConvTextOr(v, row.fallback);
      break;
    case Conv::TextAbsentGives:
      t() = ConvTextAbsentGives(v, row.fallback);
      break;
    case Conv::TextAbsentGivesBranchNo:
      t() = ConvTextAbsentGives(v, src.branchNo);
      break;
    case Conv::TextEmptyGives:
      t() = ConvText(v, t());
      if (t().empty()) t() = std::string(row.fallback);
      break;
    case Conv::IntOr:
      n() = ConvIntOr(v, detail::fallbackInt(row.fallback));
      break;
    case Conv::IntAbsentGives:
      n() = ConvIntAbsentGives(v, detail::fallbackInt(row.fallback));
      break;
    case Conv::FloatOr:
      f() = ConvFloatOr(v, detail::fallbackFloat(row.fallback));
      break;
    case Conv::FloatOrKept:
      f() = ConvFloatOrKept(v, f(), detail::fallbackFloat(row.fallback));
      break;
    case Conv::Rule:
      break;
  }
  if (row.then) row.then(row, src, s);
}

// Applies the rows in their order.
template <class S>
void ApplyRows(std::span<const ParamRow<S>> rows, const ParamSource& src, S& s) {
  for (const auto& row : rows) ApplyRow(row, src, s);
}

}  // namespace zavropos::gfunc::paramload
