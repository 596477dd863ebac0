// Text helpers: any value as text, cutting and padding for receipt columns where East Asian
// wide characters take two columns, masking of member names and mobile numbers, MD5 and GUID
// texts for the envelopes, the Chinese retail barcode test, and the keyless scrambling of the
// operator passwords stored in the base data. No shared state.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/loose.h"
#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::gfunc {

// "yyyy-mm-dd hh:mm:ss" of the moment in local time.
std::string DateTimeText(os::TimePoint t);

// The text of a loose value: none and other kinds "", text itself, integers in decimal,
// "true"/"false", floats in their shortest decimal (12.3f -> "12.3").
std::string ToString(const Loose& v);

// Any value as text: text itself; integers in decimal; "true"/"false"; a float or double in the
// shortest decimal that reads back, without exponent (1e21 -> 22 digits); a time as
// DateTimeText; bytes as their text; anything else as its JSON text (an encoding failure gives
// ""). A result of exactly "{}" becomes "".
template <class T>
std::string ToString(const T& v);

// Display width: per cluster (a base character with its combining marks) the width of its first
// character of non-zero width: East Asian wide and full-width 2; combining, zero-width and
// control characters 0; all others (ambiguous ones too) 1. Invalid bytes count as U+FFFD.
int DisplayWidth(std::string_view s);

// At most `length` characters from `start`, then kept from the front while a budget of `length`
// stays >= 0, each character costing 2 when its width is below its UTF-8 length (every
// non-ASCII character and the controls), else 1. Negative start: s unchanged; start past the end
// or negative length: "". ("中文abc", 0, 3) -> "中"; ("abcdef", 2, 3) -> "cde".
std::string Substring(std::string_view s, int start, int length);

// Pads s toward n with the fill: side "1" behind, anything else in front. See the rule in
// text.cpp; s is returned unchanged when n is not above its character count, when there is
// nothing to add or when the fill has no width.
std::string StrPad(std::string_view s, int n, std::string_view fill, std::string_view side);

// s aligned in a column of n: "Right", "Center", anything else left; n = 0 gives ""; a text as
// wide as the column or wider is returned unchanged.
std::string PrintStrAlign(std::string_view s, int n, std::string_view alignment);

// True when the text is exactly "69" and 11 ASCII digits (the check digit is not verified).
bool IsBarCode(std::string_view s);

// MD5 of the text's bytes as 32 lower-case hex digits.
std::string Md5Utf8(std::string_view s);

// A random version-4 UUID from the secure random source, 32 lower-case hex digits, no hyphens.
std::string GetGuid();

// Member name masked: more than two characters -> first, "**", last; one or two -> first "**".
std::string HideVipName(std::string_view name);

// Mobile number masked by its byte length: over 10 -> first 3 characters, "****", characters
// from the eighth on; 2..10 -> the first 2 bytes (never half a character) and "***"; 1 -> it
// and "**"; "" stays "".
std::string HideMobileNum(std::string_view mobile);

// The keyless scramble of stored operator passwords: characters reversed, the one at position i
// shifted by 2*(n-i)-6; a result outside Unicode (or a surrogate) becomes U+FFFD.
std::string Encrypt(std::string_view s);
// Its inverse (exact whenever no shifted value became invalid, so for printable text).
std::string Decrypt(std::string_view s);

// --- implementation of ToString ---
namespace textdetail {
std::string finish(std::string s);
template <class T>
concept JsonWritable = std::is_constructible_v<nlohmann::json, const T&>;
template <class T>
concept OrderedJsonWritable = std::is_constructible_v<nlohmann::ordered_json, const T&>;
}  // namespace textdetail

template <class T>
std::string ToString(const T& v) {
  using D = std::decay_t<T>;
  std::string out;
  if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return "";
  } else if constexpr (std::is_same_v<D, Loose>) {
    return ToString(static_cast<const Loose&>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out = std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<D, bool>) {
    out = v ? "true" : "false";
  } else if constexpr (std::is_integral_v<D>) {
    out = std::to_string(v);
  } else if constexpr (std::is_same_v<D, float>) {
    out = FloatText(v);
  } else if constexpr (std::is_same_v<D, double>) {
    out = DoubleText(v);
  } else if constexpr (std::is_same_v<D, os::TimePoint>) {
    out = DateTimeText(v);
  } else if constexpr (std::is_same_v<D, std::vector<uint8_t>>) {
    out.assign(v.begin(), v.end());
  } else if constexpr (std::is_same_v<D, nlohmann::json> ||
                       std::is_same_v<D, nlohmann::ordered_json>) {
    try {
      out = v.dump();
    } catch (const nlohmann::json::exception&) {
      return "";
    }
  } else if constexpr (textdetail::OrderedJsonWritable<D>) {
    try {
      out = nlohmann::ordered_json(v).dump();
    } catch (const nlohmann::json::exception&) {
      return "";
    }
  } else if constexpr (textdetail::JsonWritable<D>) {
    try {
      out = nlohmann::json(v).dump();
    } catch (const nlohmann::json::exception&) {
      return "";
    }
  } else {
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
  return textdetail::finish(std::move(out));
}

}  // namespace zavropos::gfunc
