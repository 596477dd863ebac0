// Arithmetic of line amounts. A line's quantity, prices and amounts are doubles holding their
// decimals; other records (items, plans) still keep floats, whose binary values lie a little off
// their decimals. Every operand is taken as the decimal it stands for (a float as its shortest
// decimal), so a product is the one the cashier sees (2.01 x 3 is 6.03, not 6.0299997), and
// differences of money are taken in cents (money.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/value_text.h"

namespace zavropos::sale {

// The sale core's fixed decimals: prices and weights; amounts and quantities come with the
// sale settings.
inline constexpr int kPriceDecimals = 4;
inline constexpr int kShowDecimals = 2;
inline constexpr int kWeightDecimals = 3;

// The decimals a line's quantity is shown with: a weighed line's weight decimals, any other the
// sale settings' quantity decimals (every screen and list shows a line so).
inline int LineQtyDecimals(const std::string& measureType, int qtyDecimals) {
  return measureType == "1" ? kWeightDecimals : qtyDecimals;
}

// The decimal a line value or a float stands for, as a double (a float, or a float widened into
// a double, as the float's shortest decimal: model::FloatAsDecimal).
template <class A>
double Decimal(A v) {
  if constexpr (std::is_floating_point_v<A>) {
    return model::FloatAsDecimal(v);
  } else {
    return static_cast<double>(v);
  }
}

// a x b on the decimals of both, rounded to 8 decimals (a quantity's 4 times a price's 4), so the
// product carries no binary tail of its own.
template <class A, class B>
double Times(A a, B b) {
  const double p = Decimal(a) * Decimal(b);
  return std::isfinite(p) ? gfunc::Round64(p, 8) : p;
}

// a - b when that is above 0 in cents, else 0 (a saving cannot be negative).
template <class A, class B>
double SavingOf(A a, B b) {
  if (gfunc::CompareMoney(Decimal(a), Decimal(b)) <= 0) return 0;
  return gfunc::MoneyDiff(Decimal(a), Decimal(b));
}

// The value at the price decimals, in ten-thousandths.
template <class A>
int64_t AtPrice(A a) {
  return std::llround(Decimal(a) * 10000.0);
}

// Two unit prices are the same at the price decimals.
template <class A, class B>
bool SamePrice(A a, B b) {
  return AtPrice(a) == AtPrice(b);
}

// -1, 0 or 1 as a is below, equal to or above b at the price decimals.
template <class A, class B>
int CompareAtPrice(A a, B b) {
  const int64_t ta = AtPrice(a), tb = AtPrice(b);
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

}  // namespace zavropos::sale
