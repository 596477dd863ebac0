// Comparisons, sums and limits of money on integer cents. Amounts are stored as floats whose
// binary values lie a little off their decimals (1.06f is 1.0600000381...), so comparing the
// floats themselves gets "is it covered" wrong: 10.00 + 1.06 must cover 11.06. Every comparison
// of money (covered, change, limits, equality) goes through these functions.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zavropos::gfunc {

// The amount in whole cents: llround of 100 times the value (a float widens exactly), so 11.06f
// is 1106 and -12.345f is -1235 (its binary value lies above the half). NaN gives 0.
int64_t Cents(double amount);

// Cents back to yuan (1106 -> 11.06).
double FromCents(int64_t cents);

// -1, 0 or 1 as a is less than, equal to or more than b, compared in cents.
int CompareMoney(double a, double b);

// a and b are the same amount in cents.
bool MoneyEqual(double a, double b);

// `paid` reaches `due` (cents of paid >= cents of due): the bill is covered.
bool MoneyCovers(double paid, double due);

// `amount` is over `limit` in cents (a limit is passed).
bool MoneyExceeds(double amount, double limit);

// The sum of the amounts in cents, each amount converted first (10.00 + 1.06 -> 1106).
int64_t SumCents(std::initializer_list<double> amounts);

// What is still to pay or to give back: cents of a minus cents of b, as yuan.
double MoneyDiff(double a, double b);

}  // namespace zavropos::gfunc
