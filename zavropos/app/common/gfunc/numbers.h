// Conversions of loosely typed values, the emptiness test, the three rounding rules, the
// bill-total tail modes, yuan/fen conversion and the EAN/GS1 check digit. Amounts are 32-bit
// floats; the cuts to a step and the conversion to fen work on the float's shortest decimal
// text, so an amount already at its step keeps its value. Comparisons of money: money.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/loose.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// Text: a decimal integer (leading sign allowed), else 0; out of range: the nearest limit.
// 32-bit integers themselves; 64-bit integers 0; floats truncated toward zero; others 0.
int ToInt(const Loose& v);
// As ToInt, but a 64-bit integer gives its low 32 bits.
int32_t ToInt32(const Loose& v);
// Text: the 64-bit decimal integer, or 0 and the parse error, or the nearest limit and the range
// error; integers themselves; floats truncated toward zero; others 0 and no error.
std::pair<int64_t, Status> ToInt64(const Loose& v);
// Text read as a decimal or exponent number (rounded once to single precision), else 0;
// numbers converted to the nearest float; others 0.
float ToFloat32(const Loose& v);
double ToFloat64(const Loose& v);

// The shortest decimal text that reads back as the same number, without exponent
// (12.37f -> "12.37", 0.1f -> "0.1", 1e21 -> "1000000000000000000000").
std::string FloatText(float v);
std::string DoubleText(double v);
// A double (a line's quantity, price or amount): the shortest text of the decimal it stands for,
// a double widened from a float as the float's text (19.99f widened is "19.99").
std::string FloatText(double v);

// x scaled by 10^n in single precision, rounded half away from zero, scaled back in single
// precision (1.005 -> 1.01 with n = 2, since the product is exactly 100.5).
float RoundToDecimalPlace(float x, int n);
// The same in double precision, for a line's double quantity or amount.
double RoundToDecimalPlace(double x, int n);
// Correct decimal rounding of the stored binary value to n decimals, exact binary halves to
// even (2.675 -> 2.67, 0.125 -> 0.12, 2.5 -> 2). A negative n logs "数值转换出错:%+v" and gives x.
float Round(float x, int n);
double Round64(double x, int n);
// A double rounds as a double (Round64), so a line past a float's cents keeps them.
inline double Round(double x, int n) { return Round64(x, n); }
// Money rounded by the decimal it stands for, halves away from zero: a double widened from a
// float as the float's decimal, any other double cleared of its arithmetic noise (15 significant
// digits), so 0.5 x 9.99 (4.995, held as 4.99499...) gives 5.00 and -4.995 gives -5.00. For
// prices and amounts; n from 0 to 9, otherwise x unchanged.
double RoundMoney(double x, int n);

// The amount cut toward zero to n decimals on its shortest decimal text (12.37 stays 12.37 at
// n = 2, 12.37 becomes 12.3 at n = 1; negative amounts are cut toward zero as well).
float CutToDecimals(float amount, int n);
double CutToDecimals(double amount, int n);

// The bill total after the tail mode: "1" cut to the fen, "2" round to the jiao, "3" cut to the
// jiao, "4" round to the yuan (halves to even), "5" down to the half yuan (on the absolute value,
// the sign kept); any other mode rounds to `amountDecimals` as Round does.
float SaleMoneyHandel(float amount, std::string_view tailMode, int amountDecimals);
// The same with the tail mode and amount decimals of the loaded sale parameters.
float SaleMoneyHandel(float amount);
// Both on a double amount (a line's), by the same rules in double precision.
double SaleMoneyHandel(double amount, std::string_view tailMode, int amountDecimals);
double SaleMoneyHandel(double amount);
// Installs the tail mode and the amount decimals (the sale-parameter loader; default "0", 2).
// Thread-safe.
void SetSaleMoneyRules(std::string tailMode, int amountDecimals);

// Fen to yuan: ToInt64 of the value divided by 100 (1234 -> 12.34); an error or 0 gives 0.
double Amountfloat64(const Loose& fen);
// Yuan to whole fen without sign: the nearest fen of the amount's shortest decimal text
// (0.29 -> 29, 19.99 -> 1999, -12.34 -> 1234).
int64_t Amountint64(double yuan);
// The nearest whole fen with its sign, by the same rule (-12.34 -> -1234).
int64_t YuanToFen(double yuan);

// The check digit of EAN-8, EAN-13 and 18-digit GS1 codes.
struct EanResult {
  bool ok = true;
  std::string msg;   // "非数字字符" on failure
  std::string code;  // the data digits and the computed check digit
};
// Lengths 7/8, 12/13 and 18 give 7, 12 and 17 data digits; any other length is returned
// unchanged with success. Data digits that are not all decimal give failure and empty code.
EanResult MakePluForEan(std::string_view code);

// True for no value and for the zero value of the kind: 0, empty text, false, the zero time, an
// absent pointer or optional, a record equal to its value-initialised self. A list that exists
// (even holding nothing) is not empty.
bool IsEmpty(const Loose& v);
bool IsEmpty(const nlohmann::json& v);
bool IsEmpty(const nlohmann::ordered_json& v);

template <class T>
struct isList : std::false_type {};
template <class T, class A>
struct isList<std::vector<T, A>> : std::true_type {};
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isSmartPtr : std::false_type {};
template <class T>
struct isSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct isSmartPtr<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::is_pointer_v<T> || isSmartPtr<T>::value) {
    return v == nullptr;
  } else if constexpr (isOptional<T>::value) {
    return !v.has_value();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string_view(v).empty();
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return v == T{};
  } else if constexpr (isList<T>::value) {
    return false;
  } else {
    return v == T{};
  }
}

}  // namespace zavropos::gfunc
