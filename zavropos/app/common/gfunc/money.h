// Comparisons, sums and limits of money on integer cents. Amounts are stored as floats whose
// binary values lie a little off their decimals (1.06f is 1.0600000381...), so comparing the
// floats themselves gets "is it covered" wrong: 10.00 + 1.06 must cover 11.06. Every comparison
// of money (covered, change, limits, equality) goes through these functions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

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

// A typed amount as the cashier wrote it: digits, then optionally a point and one or two
// decimals ("12", "12.5", "12.34", "131072.01"), at most 15 characters, read straight into whole
// cents without passing through a binary float, so no cent is lost however large the amount.
// nullopt for anything else ("-5", "1e3", "nan", "12.345", "", " 12", ".5").
std::optional<int64_t> ParseCents(std::string_view text);

// A line whose amount the cashier typed: the amount is the line's amount, the unit price the
// amount over the quantity at `priceDecimals`, and the saving what the line costs at its original
// price less the amount (so the gap between price x quantity and the amount is in the saving, and
// the bill's total is the sum of the typed amounts). A quantity of 0 takes the amount as price.
struct TypedLineAmount {
  double SalePrice = 0;
  double SaleMoney = 0;
  double PrefAmt = 0;
};
TypedLineAmount LineAmountAsTyped(double sourcePrice, double qty, int64_t amountCents,
                                  int priceDecimals);

// The amount in a foreign currency that pays `yuanCents` at `rate` (yuan for one unit, held to
// four decimals), in its cents rounded up so that it covers the yuan: 10.00 at 0.92 is 10.87. A
// rate of 0 or less gives the yuan cents unchanged.
int64_t ForeignCents(int64_t yuanCents, double rate);

// A float's value as the decimal it stands for (its shortest decimal text read as a double:
// 0.92f -> 0.92, not 0.920000016...), for arithmetic in double on values kept as floats.
double Widen(float v);
// A double (a line's quantity, price or amount) as the decimal it stands for: a double widened
// from a float as the float's decimal, any other double itself (model::FloatAsDecimal).
double Widen(double v);
// a x b as the product of the decimals they stand for (each widened first), so a rate of 0.05f
// on 9.9f is 0.495 up to a double's noise, which RoundMoney clears.
double DecimalProduct(double a, double b);

}  // namespace zavropos::gfunc
