// Arithmetic of line amounts. Quantities and prices are floats whose binary values lie a little
// off their decimals, so a product is taken on the decimals the cashier sees (2.01 x 3 is 6.03,
// not 6.0299997), and differences of money are taken in cents (money.h).
#pragma once

#include <cmath>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/value_text.h"

namespace zavropos::sale {

// The sale core's fixed decimals: prices and weights; amounts and quantities come with the
// sale settings.
inline constexpr int kPriceDecimals = 4;
inline constexpr int kShowDecimals = 2;
inline constexpr int kWeightDecimals = 3;

// a x b on the shortest decimals of both, as the nearest float.
inline float Times(float a, float b) {
  return static_cast<float>(model::FloatAsDecimal(a) * model::FloatAsDecimal(b));
}

// a - b when that is above 0 in cents, else 0 (a saving cannot be negative).
inline float SavingOf(float a, float b) {
  if (gfunc::CompareMoney(a, b) <= 0) return 0;
  return static_cast<float>(gfunc::MoneyDiff(a, b));
}

// Two unit prices are the same at the price decimals.
inline bool SamePrice(float a, float b) {
  return std::llround(model::FloatAsDecimal(a) * 10000.0) ==
         std::llround(model::FloatAsDecimal(b) * 10000.0);
}

// -1, 0 or 1 as a is below, equal to or above b at the price decimals.
inline int CompareAtPrice(float a, float b) {
  auto ta = std::llround(model::FloatAsDecimal(a) * 10000.0);
  auto tb = std::llround(model::FloatAsDecimal(b) * 10000.0);
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

}  // namespace zavropos::sale
