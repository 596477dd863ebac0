// Money on integer cents.
#include "zavropos/app/common/gfunc/money.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/model/value_text.h"

namespace zavropos::gfunc {

int64_t Cents(double amount) {
  if (std::isnan(amount)) return 0;
  double scaled = amount * 100;
  // Both bounds lie just inside the int64 range of about 9.22e18, so llround is never given a
  // value it can't represent; infinities end at the limits as well.
  if (scaled >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (scaled <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return std::llround(scaled);
}

double FromCents(int64_t cents) { return static_cast<double>(cents) / 100; }

int CompareMoney(double a, double b) {
  int64_t x = Cents(a), y = Cents(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool MoneyEqual(double a, double b) { return Cents(a) == Cents(b); }
bool MoneyCovers(double paid, double due) { return Cents(paid) >= Cents(due); }
bool MoneyExceeds(double amount, double limit) { return Cents(amount) > Cents(limit); }

int64_t SumCents(std::initializer_list<double> amounts) {
  int64_t sum = 0;
  for (double a : amounts) sum += Cents(a);
  return sum;
}

// The subtraction is done on integers, so 20.00 less 11.06 is 2000 - 1106 = 894 cents, or 8.94.
double MoneyDiff(double a, double b) { return FromCents(Cents(a) - Cents(b)); }

std::optional<int64_t> ParseCents(std::string_view text) {
  // 15 characters hold at most 10^15 - 1 units: their cents fit an int64 with room to spare.
  if (text.size() > 15) return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  int64_t units = 0;
  while (i < text.size() && digit(text[i])) {
    units = units * 10 + (text[i] - '0');
    ++i;
  }
  // At least one digit must come first, which turns away empty text, "-5" and ".5".
  if (i == 0) return std::nullopt;
  int64_t cents = units * 100;
  if (i == text.size()) return cents;
  if (text[i] != '.') return std::nullopt;
  const std::string_view decimals = text.substr(i + 1);
  if (decimals.empty() || decimals.size() > 2) return std::nullopt;
  for (char c : decimals)
    if (!digit(c)) return std::nullopt;
  // The first decimal counts tens of cents: "12.5" is 1200 + 50 = 1250.
  cents += (decimals[0] - '0') * 10;
  if (decimals.size() == 2) cents += decimals[1] - '0';
  return cents;
}

TypedLineAmount LineAmountAsTyped(double sourcePrice, double qty, int64_t amountCents,
                                  int priceDecimals) {
  const double amount = FromCents(amountCents);
  TypedLineAmount r;
  r.SaleMoney = amount;
  r.SalePrice = qty == 0 ? amount : Round64(amount / qty, priceDecimals);
  // Negative when the typed amount is above the price times the quantity.
  r.PrefAmt = Round64(sourcePrice * qty - amount, priceDecimals);
  return r;
}

double Widen(double v) { return model::FloatAsDecimal(v); }

int64_t ForeignCents(int64_t yuanCents, double rate) {
  // The rate becomes whole ten-thousandths, 0.92 being 9200, so the division below is exact
  // integer work.
  const int64_t r = std::llround(Widen(rate) * 10000);
  // Also catches a positive rate below 0.00005, which rounds to 0 and would otherwise be a
  // divisor.
  if (r <= 0) return yuanCents;
  const int64_t a = yuanCents < 0 ? -yuanCents : yuanCents;
  // Adding r - 1 rounds the quotient up: 1000 cents at 9200 give 10009199 / 9200 = 1087. Working
  // on the absolute value makes -1000 give -1087. The product must fit an int64, so the yuan cents
  // have to stay below about 9.2e14.
  const int64_t foreign = (a * 10000 + r - 1) / r;
  return yuanCents < 0 ? -foreign : foreign;
}

double DecimalProduct(double a, double b) { return Widen(a) * Widen(b); }

double Widen(float v) {
  if (!std::isfinite(v)) return v;
  return std::strtod(FloatText(v).c_str(), nullptr);
}

}  // namespace zavropos::gfunc
