// Loose: a value that carries its own kind, as values arrive from JSON answers, parameter tables
// and page input. The conversions of numbers.h read it.
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

namespace zavropos::gfunc {

class Loose {
 public:
  enum class Kind { None, Text, Int32, Int64, Float32, Float64, Bool, Other };

  Loose() = default;        // no value
  Loose(std::nullptr_t) {}  // NOLINT: implicit by design
  Loose(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}   // NOLINT
  Loose(std::string_view text) : kind_(Kind::Text), text_(text) {}         // NOLINT
  Loose(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}  // NOLINT
  Loose(float v) : kind_(Kind::Float32), f32_(v) {}                        // NOLINT
  Loose(double v) : kind_(Kind::Float64), f64_(v) {}                       // NOLINT
  Loose(bool v) : kind_(Kind::Bool), b_(v) {}  // NOLINT: converted by none of the numbers
  // Signed integers of up to 32 bits are the 32-bit kind, 64-bit ones the 64-bit kind;
  // unsigned integers are of no kind these functions convert.
  template <std::integral T>
  requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      Loose(T v) {  // NOLINT: implicit by design
    if constexpr (std::is_unsigned_v<T>) {
      kind_ = Kind::Other;
    } else if constexpr (sizeof(T) <= 4) {
      kind_ = Kind::Int32;
      i32_ = static_cast<int32_t>(v);
    } else {
      kind_ = Kind::Int64;
      i64_ = static_cast<int64_t>(v);
    }
  }
  // A value decoded from JSON: text stays text and every number is a 64-bit float, as a JSON
  // decoder into untyped values gives them; null is no value; anything else is of another kind.
  template <class Json>
  requires(std::is_same_v<Json, nlohmann::json> ||
           std::is_same_v<Json, nlohmann::ordered_json>) static Loose FromJson(const Json& v) {
    if (v.is_null()) return Loose();
    if (v.is_string()) return Loose(v.template get<std::string>());
    if (v.is_number()) return Loose(v.template get<double>());
    if (v.is_boolean()) return Loose(v.template get<bool>());
    Loose other;
    other.kind_ = Kind::Other;
    return other;
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int32_t int32() const { return i32_; }
  int64_t int64() const { return i64_; }
  float float32() const { return f32_; }
  double float64() const { return f64_; }
  bool boolean() const { return b_; }

 private:
  Kind kind_ = Kind::None;
  std::string text_;
  int32_t i32_ = 0;
  int64_t i64_ = 0;
  float f32_ = 0;
  double f64_ = 0;
  bool b_ = false;
};

}  // namespace zavropos::gfunc
