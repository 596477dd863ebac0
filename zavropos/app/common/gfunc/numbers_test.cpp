// Conversions, rounding rules, tail modes, fen conversion, check digits and money on cents.
#include "zavropos/app/common/gfunc/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "zavropos/app/common/gfunc/money.h"

namespace zavropos::gfunc {
namespace {

// The stored amount of a decimal text: the nearest float, as the records read it.
float stored(const char* text) {
  float v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

TEST(Convert, IntegersFromEveryKind) {
  EXPECT_EQ(ToInt("12abc"), 0);
  EXPECT_EQ(ToInt("-42"), -42);
  EXPECT_EQ(ToInt("+7"), 7);
  EXPECT_EQ(ToInt(" 7"), 0);
  EXPECT_EQ(ToInt(""), 0);
  EXPECT_EQ(ToInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(ToInt("-99999999999"), std::numeric_limits<int>::min());
  EXPECT_EQ(ToInt(int64_t{5}), 0) << "the 64-bit kind is not converted";
  EXPECT_EQ(ToInt(5), 5);
  EXPECT_EQ(ToInt(3.99), 3);
  EXPECT_EQ(ToInt(-3.99f), -3);
  EXPECT_EQ(ToInt(true), 0);
  EXPECT_EQ(ToInt(Loose()), 0);
  EXPECT_EQ(ToInt(1e300), std::numeric_limits<int>::max()) << "no undefined conversion";

  EXPECT_EQ(ToInt32(int64_t{0x100000005}), 5) << "low 32 bits";
  EXPECT_EQ(ToInt32(7), 7);

  auto [n, err] = ToInt64("abc");
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(err.ok());
  auto [m, err2] = ToInt64(7.9f);
  EXPECT_EQ(m, 7);
  EXPECT_TRUE(err2.ok());
  auto [big, err3] = ToInt64("9223372036854775808");
  EXPECT_EQ(big, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(err3.ok());
  EXPECT_EQ(ToInt64("-9223372036854775808").first, std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(ToInt64("-9223372036854775808").second.ok());
  EXPECT_EQ(ToInt64(int64_t{1} << 40).first, int64_t{1} << 40);
  auto [none, err4] = ToInt64(true);
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(err4.ok());
}

TEST(Convert, FloatsAndJsonValues) {
  EXPECT_EQ(ToFloat32("1e3"), 1000.0f);
  EXPECT_EQ(ToFloat32("x"), 0.0f);
  EXPECT_EQ(ToFloat32("+1.5"), 1.5f);
  EXPECT_EQ(ToFloat32("0.1"), 0.1f) << "rounded once to single precision";
  EXPECT_EQ(ToFloat32(0.1), 0.1f);
  EXPECT_EQ(ToFloat32(int64_t{16777217}), 16777216.0f);
  EXPECT_EQ(ToFloat64("1e400"), 0.0) << "out of range is not a number";
  EXPECT_EQ(ToFloat64(0.1f), static_cast<double>(0.1f));
  EXPECT_EQ(ToFloat64("12.34"), 12.34);

  // Numbers decoded from JSON are 64-bit floats, so they convert by truncation.
  auto j = nlohmann::json::parse(R"({"n": 5, "s": "12", "f": 3.7, "b": true, "z": null})");
  EXPECT_EQ(ToInt(Loose::FromJson(j["n"])), 5);
  EXPECT_EQ(ToInt(Loose::FromJson(j["s"])), 12);
  EXPECT_EQ(ToInt(Loose::FromJson(j["f"])), 3);
  EXPECT_EQ(ToInt(Loose::FromJson(j["b"])), 0);
  EXPECT_EQ(Loose::FromJson(j["z"]).kind(), Loose::Kind::None);
}

struct Rec {
  int a = 0;
  std::string b;
  float c = 0;
  bool operator==(const Rec&) const = default;
};

TEST(Convert, Emptiness) {
  EXPECT_TRUE(IsEmpty(Loose()));
  EXPECT_TRUE(IsEmpty(0.0));
  EXPECT_TRUE(IsEmpty(std::string()));
  EXPECT_TRUE(IsEmpty(false));
  EXPECT_TRUE(IsEmpty(Rec{}));
  EXPECT_FALSE(IsEmpty(Rec{0, "", 0.5f}));
  EXPECT_TRUE(IsEmpty(os::TimePoint{}));
  EXPECT_TRUE(IsEmpty(static_cast<const int*>(nullptr)));
  EXPECT_TRUE(IsEmpty(std::optional<int>()));
  EXPECT_FALSE(IsEmpty(std::vector<uint8_t>{})) << "an existing list is not empty";
  EXPECT_TRUE(IsEmpty(Loose(0.0f)));
  EXPECT_TRUE(IsEmpty(Loose(false)));
  EXPECT_FALSE(IsEmpty(Loose("0")));
  EXPECT_TRUE(IsEmpty(nlohmann::json()));
  EXPECT_FALSE(IsEmpty(nlohmann::json::array()));
  EXPECT_FALSE(IsEmpty(nlohmann::json::object()));
  EXPECT_TRUE(IsEmpty(nlohmann::json(0)));
}

// Rounding to a place multiplies by the power of ten of the count, whatever the count (the
// common ones from a table of exact powers, the others computed).
TEST(Rounding, EveryCountOfDecimalsRoundsByItsPowerOfTen) {
  for (double x : {2.675, 0.125, -1.005, 12345.6789, 1e-7, 98765432.1, 0.0, -0.0}) {
    for (int n = -4; n <= 26; ++n) {
      const double p = std::pow(10.0, n);
      const double want = std::round(x * p) / p;
      const double got = RoundToDecimalPlace(x, n);
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << x << " to " << n;
    }
  }
}

TEST(Rounding, MoneyRoundsItsDecimalValueWithHalvesAwayFromZero) {
  struct Case {
    double x;
    int n;
    double want;
  } cases[] = {
      {0.5 * 9.99, 2, 5.00},       // held just below 4.995
      {-0.5 * 9.99, 2, -5.00},     // a return rounds as its absolute value
      {0.5f * 9.99f, 2, 5.00},     // a float product widened
      {0.25 * 19.98, 2, 5.00},     // 4.995
      {0.05 * 9.9, 2, 0.50},       // 0.495, held below it
      {1.5 * 3.33, 2, 5.00},       // 4.995
      {1.005, 2, 1.01},            // binary 1.00499999999999989...
      {4.994999, 2, 4.99},         // below the half stays below
      {2.5, 0, 3},                 // an exact binary half goes away from zero too
      {9.995, 2, 10.00},           // carries into the whole part
      {0.0049999999999999, 2, 0},  // 15 digits: still below the half
      {19.99f, 2, 19.99},          // an amount at its cents keeps them
      {123456.785, 2, 123456.79},
      {7, -1, 7},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundMoney(c.x, c.n), c.want) << c.x << " to " << c.n;
  }
}

// The decimal a value stands for, as an integer over a power of ten: a widened float as its
// shortest text, any other double at 15 significant digits (more when n asks for them).
struct Decimal128 {
  __int128 digits = 0;
  int decimals = 0;
};
Decimal128 standsFor(double x, int n) {
  char buf[128];
  char* end;
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) == x) {
    end = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::fixed).ptr;
  } else {
    const double a = std::fabs(x);
    const int whole = a > 0 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    const int decimals = std::clamp(15 - whole, n + 1, 30);
    end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals).ptr;
  }
  Decimal128 d;
  bool afterPoint = false;
  for (char* c = buf; c != end; ++c) {
    if (*c == '.') {
      afterPoint = true;
      continue;
    }
    d.digits = d.digits * 10 + (*c - '0');
    if (afterPoint) ++d.decimals;
  }
  return d;
}
// Halves away from zero on that decimal, then the nearest double of the result's text.
double decimalRounding(double x, int n) {
  Decimal128 d = standsFor(x, n);
  __int128 q = d.digits;
  for (int i = d.decimals; i < n; ++i) q *= 10;
  if (d.decimals > n) {
    __int128 unit = 1;
    for (int i = n; i < d.decimals; ++i) unit *= 10;
    q = d.digits / unit + (2 * (d.digits % unit) >= unit ? 1 : 0);
  }
  std::string text;
  for (__int128 v = q; v > 0 || text.size() <= static_cast<size_t>(n); v /= 10)
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  text.insert(text.end() - n, '.');
  const double r = std::strtod(text.c_str(), nullptr);
  return std::signbit(x) ? -r : r;
}

TEST(Rounding, MoneyRoundsAsItsDecimalForEveryPriceAndProductOfTheTills) {
  // Every amount to the tenth of a fen up to 200.000, as a double and as a widened float, and
  // the products of prices with the rates and quantities a bill meets: the halves, the values
  // held just below them and all the rest round as their decimal does.
  const double rates[] = {0.5, 0.25, 1.5, 0.05, 0.3, 0.7, 0.95, 0.8, 0.88, 1.25, 3, 1.0 / 3};
  long checked = 0;
  auto check = [&](double x) {
    for (int n : {0, 1, 2, 3}) {
      const double got = RoundMoney(x, n);
      const double want = decimalRounding(x, n);
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << std::hexfloat << x << " to " << n << ": " << got << ", not " << want;
      ++checked;
    }
  };
  for (int k = 0; k <= 200000; ++k) {
    check(k / 1000.0);
    check(-k / 1000.0);
    check(static_cast<float>(k / 1000.0));
  }
  for (int cents = 1; cents <= 20000; cents += 7) {
    const float price = static_cast<float>(cents / 100.0);
    for (double rate : rates) {
      check(price * rate);
      check(static_cast<float>(price * static_cast<float>(rate)));
      check(-(price * rate));
    }
  }
  EXPECT_GT(checked, 2000000);
}

TEST(Rounding, TheThreeRulesKeepTheirExamples) {
  struct Case {
    const char* x;
    int n;
    float roundToPlace, round;
  } cases[] = {
      {"2.675", 2, 2.68f, 2.67f},  // 2.675 is stored just below the half
      {"0.125", 2, 0.13f, 0.12f},  // an exact binary half goes to even
      {"1.005", 2, 1.01f, 1.00f},  // the single-precision product is exactly 100.5
      {"2.5", 0, 3.0f, 2.0f},        {"3.5", 0, 4.0f, 4.0f}, {"-2.5", 0, -3.0f, -2.0f},
      {"12.345", 2, 12.35f, 12.35f}, {"0", 2, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToDecimalPlace(stored(c.x), c.n), c.roundToPlace) << c.x;
    EXPECT_EQ(Round(stored(c.x), c.n), c.round) << c.x;
  }
  EXPECT_EQ(Round64(2.675, 2), 2.67);
  EXPECT_EQ(Round64(0.125, 2), 0.12);
  EXPECT_EQ(Round64(2.5, 0), 2.0);
  EXPECT_EQ(Round(1.25f, -1), 1.25f) << "no number for a negative count: unchanged";
}

TEST(Rounding, TailModesWithTheMendedCuts) {
  struct Case {
    const char* mode;
    const char* amount;
    float want;
  } cases[] = {
      {"1", "12.37", 12.37f}, {"1", "12.35", 12.35f},  {"1", "12.68", 12.68f},
      {"1", "19.99", 19.99f}, {"1", "12.379", 12.37f}, {"1", "-12.37", -12.37f},
      {"2", "12.37", 12.4f},  {"2", "12.35", 12.4f},   {"2", "12.68", 12.7f},
      {"3", "12.37", 12.3f},  {"3", "12.35", 12.3f},   {"3", "12.68", 12.6f},
      {"3", "12.40", 12.4f},  {"3", "-12.68", -12.6f}, {"4", "12.37", 12.0f},
      {"4", "12.68", 13.0f},  {"4", "12.5", 12.0f},    {"4", "13.5", 14.0f},
      {"5", "12.37", 12.0f},  {"5", "12.68", 12.5f},   {"5", "12.49", 12.0f},
      {"5", "12.5", 12.5f},   {"5", "-12.7", -12.5f},  {"5", "-12.3", -12.0f},
      {"0", "12.37", 12.37f}, {"0", "12.345", 12.35f}, {"11", "12.375", 12.38f},
      {"", "12.68", 12.68f},  {"x", "1.005", 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaleMoneyHandel(stored(c.amount), c.mode, 2), c.want)
        << "mode " << c.mode << " of " << c.amount;
  }
  EXPECT_EQ(SaleMoneyHandel(stored("12.345"), "0", 1), 12.3f) << "the amount decimals";

  SetSaleMoneyRules("3", 2);
  EXPECT_EQ(SaleMoneyHandel(stored("12.68")), 12.6f);
  SetSaleMoneyRules("0", 2);
  EXPECT_EQ(SaleMoneyHandel(stored("12.68")), 12.68f);
}

// A line's amount is a double: the same modes past a float's cents keep every cent they should.
TEST(Rounding, TailModesOnLineAmountsPastAFloatsCents) {
  struct Case {
    const char* mode;
    double amount;
    const char* want;
  } cases[] = {
      {"1", 170000.079, "170000.07"},
      {"1", 99999999.99, "99999999.99"},
      {"2", 170000.07, "170000.1"},
      {"3", 170000.07, "170000"},
      {"4", 170000.5, "170000"},
      {"4", 170001.5, "170002"},
      {"5", 170000.57, "170000.5"},
      {"5", -170000.7, "-170000.5"},
      {"0", 196610.00999999998, "196610.01"},
      {"0", 99999999.985, "99999999.98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleText(SaleMoneyHandel(c.amount, c.mode, 2)), c.want)
        << "mode " << c.mode << " of " << c.amount;
  }
  EXPECT_EQ(DoubleText(CutToDecimals(170000.079, 2)), "170000.07");
  EXPECT_EQ(DoubleText(Round(196610.01 + 0.004, 2)), "196610.01");
  EXPECT_EQ(FloatText(static_cast<double>(19.99f)), "19.99") << "a widened float's own text";
  EXPECT_EQ(FloatText(170000.07), "170000.07");
}

TEST(Amounts, FenAndYuan) {
  EXPECT_EQ(Amountfloat64(1234), 12.34);
  EXPECT_EQ(Amountfloat64("1234"), 12.34);
  EXPECT_EQ(Amountfloat64("abc"), 0.0);
  EXPECT_EQ(Amountfloat64(0), 0.0);
  EXPECT_EQ(Amountfloat64(int64_t{-50}), -0.5);

  EXPECT_EQ(Amountint64(stored("0.29")), 29);
  EXPECT_EQ(Amountint64(stored("19.99")), 1999);
  EXPECT_EQ(Amountint64(-1), 100);
  EXPECT_EQ(Amountint64(stored("-12.34")), 1234);
  EXPECT_EQ(Amountint64(0.29), 29) << "a genuine double";
  EXPECT_EQ(Amountint64(12.345678), 1235);
  EXPECT_EQ(YuanToFen(stored("-12.34")), -1234);
  EXPECT_EQ(YuanToFen(0.005), 1);
}

TEST(Amounts, EveryCentUpToAThousandYuanKeepsItsValue) {
  char text[32];
  for (int c = 1; c <= 100000; ++c) {
    std::snprintf(text, sizeof text, "%d.%02d", c / 100, c % 100);
    const float amount = stored(text);
    ASSERT_EQ(SaleMoneyHandel(amount, "1", 2), amount) << text;
    ASSERT_EQ(Amountint64(amount), c) << text;
    ASSERT_EQ(Cents(amount), c) << text;
    ASSERT_EQ(YuanToFen(-amount), -c) << text;
    std::snprintf(text, sizeof text, "%d.%d", c / 100, (c % 100) / 10);
    ASSERT_EQ(SaleMoneyHandel(amount, "3", 2), stored(text)) << c;
  }
}

TEST(Money, ComparisonsOnCents) {
  const float paid1 = 10.00f, paid2 = 1.06f, due = 11.06f;
  // The widened float sum falls short of the widened total...
  EXPECT_LT(static_cast<double>(paid1) + static_cast<double>(paid2), static_cast<double>(due));
  // ...but in cents it covers it exactly.
  EXPECT_TRUE(MoneyCovers(FromCents(SumCents({paid1, paid2})), due));
  EXPECT_EQ(SumCents({paid1, paid2}), Cents(due));
  EXPECT_TRUE(MoneyEqual(FromCents(SumCents({paid1, paid2})), due));
  EXPECT_EQ(CompareMoney(0.1f + 0.2f, 0.3f), 0);
  EXPECT_EQ(CompareMoney(12.36f, 12.37f), -1);
  EXPECT_EQ(CompareMoney(-1.0, -2.0), 1);
  EXPECT_FALSE(MoneyExceeds(500.00f, 500.0));
  EXPECT_TRUE(MoneyExceeds(500.01f, 500.0));
  EXPECT_EQ(MoneyDiff(20.0f, 11.06f), 8.94);
  EXPECT_EQ(Cents(-12.345f), -1235);
  EXPECT_EQ(Cents(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Money, TypedAmountsAreReadStraightIntoCents) {
  struct Row {
    const char* text;
    std::optional<int64_t> cents;
  } rows[] = {
      {"12", 1200},
      {"12.5", 1250},
      {"12.34", 1234},
      {"0", 0},
      {"0.01", 1},
      {"131072.01", 13107201},  // a float holds 131072.015625 here
      {"170000.07", 17000007},
      {"16777216.01", 1677721601},
      {"99999999.99", 9999999999},
      {"512345678901", 51234567890100},
      {"999999999999999", 99999999999999900},
      {"1000000000000000", std::nullopt},  // 16 characters
      {"12345678901234567890", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1e3", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"12.345", std::nullopt},
      {"12.", std::nullopt},
      {".5", std::nullopt},
      {"", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"1,5", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ParseCents(r.text), r.cents);
  }
}

TEST(Money, AFloatWidensToTheDecimalItStandsFor) {
  EXPECT_EQ(Widen(0.92f), 0.92);
  EXPECT_EQ(Widen(7.0f), 7.0);
  EXPECT_EQ(Cents(100 * Widen(0.92f)), 9200);
  EXPECT_EQ(Widen(-12.37f), -12.37);
}

TEST(Money, ATypedLineAmountIsTheLineAmountAndItsGapIsSaving) {
  struct Row {
    float source, qty;
    int64_t typed;
    float price;  // at four decimals
  } rows[] = {{5, 3, 1000, 3.3333f},
              {5, 7, 1000, 1.4286f},
              {20, 6, 10000, 16.6667f},
              {25, 0.456f, 1000, 21.9298f},
              {5, 0, 1000, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    TypedLineAmount a = LineAmountAsTyped(r.source, r.qty, r.typed, 4);
    EXPECT_EQ(Cents(a.SaleMoney), r.typed);
    EXPECT_FLOAT_EQ(a.SalePrice, r.price);
    EXPECT_EQ(Cents(a.PrefAmt), Cents(Widen(r.source) * Widen(r.qty)) - r.typed);
  }
}

TEST(Ean, CheckDigits) {
  struct Case {
    const char* code;
    bool ok;
    const char* msg;
    const char* out;
  } cases[] = {
      {"6901234567892", true, "", "6901234567892"},  // valid EAN-13 keeps itself
      {"690123456789", true, "", "6901234567892"},   // 12 data digits get the same digit
      {"4006381333931", true, "", "4006381333931"},
      {"9638507", true, "", "96385074"},   // EAN-8 data digits
      {"9638507X", true, "", "96385074"},  // the given check character is ignored
      {"690123A567892", false, "非数字字符", ""},
      {"106141411234567897", true, "", "106141411234567897"},  // SSCC without its AI
      {"10614141123456789", true, "", "10614141123456789"},    // 17 characters: unchanged
      {"123", true, "", "123"},
      {"", true, "", ""},
  };
  for (const auto& c : cases) {
    auto r = MakePluForEan(c.code);
    EXPECT_EQ(r.ok, c.ok) << c.code;
    EXPECT_EQ(r.msg, c.msg) << c.code;
    EXPECT_EQ(r.code, c.out) << c.code;
  }
}

TEST(Text, ShortestFloatTexts) {
  EXPECT_EQ(FloatText(0.1f), "0.1");
  EXPECT_EQ(FloatText(12.37f), "12.37");
  EXPECT_EQ(FloatText(-3.0f), "-3");
  EXPECT_EQ(DoubleText(1e21), "1000000000000000000000");
  EXPECT_EQ(DoubleText(static_cast<double>(0.1f)), "0.10000000149011612");
}

}  // namespace
}  // namespace zavropos::gfunc
