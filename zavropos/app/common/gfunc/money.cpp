// Money on integer cents.
#include "zavropos/app/common/gfunc/money.h"

#include <cmath>
#include <limits>

namespace zavropos::gfunc {

int64_t Cents(double amount) {
  if (std::isnan(amount)) return 0;
  double scaled = amount * 100;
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

double MoneyDiff(double a, double b) { return FromCents(Cents(a) - Cents(b)); }

}  // namespace zavropos::gfunc
