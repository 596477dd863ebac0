// Number conversion, rounding, tail modes, fen conversion and check digits.
#include "zavropos/app/common/gfunc/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>

#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {
namespace {

// Go-style integer text: optional sign, then decimal digits only.
std::pair<int64_t, Status> parseInt64(std::string_view s) {
  std::string_view digits = s;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Quotes s, not digits, so the message shows the text with its sign.
  auto syntax = [&] {
    return Status::Error(logger::Format("strconv.ParseInt: parsing %q: invalid syntax", s));
  };
  if (digits.empty()) return {0, syntax()};
  // Accumulate toward the negative side, which holds one more value.
  int64_t acc = 0;
  // After an overflow the scan goes on without accumulating, because a bad character further along
  // must still make the whole text a syntax error with 0 rather than a limit.
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return {0, syntax()};
    int d = c - '0';
    if (!overflow) {
      // Tested before multiplying, since signed overflow is undefined. The division truncates
      // toward zero, which gives the exact lowest acc that can still take d: with d = 8 it is
      // -922337203685477580, which leads to the minimum itself, and with d = 9 it is one higher.
      if (acc < (std::numeric_limits<int64_t>::min() + d) / 10) {
        overflow = true;
      } else {
        acc = acc * 10 - d;
      }
    }
  }
  // 9223372036854775808 without a minus fits on the negative side but has no positive counterpart,
  // so negating it below would overflow.
  if (!overflow && !neg && acc == std::numeric_limits<int64_t>::min()) overflow = true;
  if (overflow) {
    return {neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max(),
            Status::Error(logger::Format("strconv.ParseInt: parsing %q: value out of range", s))};
  }
  return {neg ? acc : -acc, Status()};
}

template <class F>
bool parseFloat(std::string_view s, F& out) {
  // from_chars refuses a leading plus, so one is removed here. "+-5" keeps its plus and therefore
  // fails instead of being read as -5.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return false;
  F v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12abc" fails, and so does a value out of range such as
  // "1e400".
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // out is written only on success; numberOf relies on this to keep its 0 for unreadable text.
  out = v;
  return true;
}

template <class I, class F>
I truncateTo(F v) {
  if (std::isnan(v)) return 0;
  F t = std::trunc(v);
  // The limits are compared in F before the cast, because casting an out-of-range floating value
  // to an integer is undefined. The int32 maximum becomes 2147483648 as a float, and the inclusive
  // comparison catches that value too.
  if (t <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (t >= static_cast<F>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(t);
}

int32_t clamp32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

template <class F>
std::string shortestText(F v) {
  // Fixed notation has no exponent, so the largest and smallest doubles need over 300 characters;
  // 512 holds them all.
  char buf[512];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  return std::string(buf, p);
}

// A decimal text split for cutting: sign, integer digits, fraction digits.
struct Decimal {
  // The sign is held apart from the digits because a whole part of "0" could not carry it, as in
  // -0.5.
  bool neg = false;
  std::string whole;
  std::string frac;
};

Decimal decimalOf(const std::string& text) {
  Decimal d;
  std::string_view s = text;
  if (!s.empty() && s[0] == '-') {
    d.neg = true;
    s.remove_prefix(1);
  }
  auto dot = s.find('.');
  d.whole = std::string(s.substr(0, dot));
  if (dot != std::string_view::npos) d.frac = std::string(s.substr(dot + 1));
  if (d.whole.empty()) d.whole = "0";
  return d;
}

// The shortest text of a double that may have been widened from a float: the float's own
// shortest text when the value is exactly a float, so 19.99f is "19.99" and not
// "19.989999771118164".
std::string amountText(double yuan) {
  // The range is checked first because narrowing a double beyond the float limits is undefined.
  if (std::isfinite(yuan) && std::fabs(yuan) <= std::numeric_limits<float>::max()) {
    float f = static_cast<float>(yuan);
    if (static_cast<double>(f) == yuan) return shortestText(f);
  }
  return shortestText(yuan);
}

// Guards rulesTail and rulesDecimals, which are written and read as a pair. The initial "0"
// matches none of the special tail modes, so totals are simply rounded to rulesDecimals.
std::mutex rulesMutex;
std::string rulesTail = "0";
int rulesDecimals = 2;

template <class F>
F roundText(F x, int n) {
  char buf[512];
  // A negative n is turned into an error without calling to_chars, and an n too large for the
  // buffer fails inside it; both end in the log and return x unchanged.
  auto [p, ec] = n < 0 ? std::to_chars_result{buf, std::errc::invalid_argument}
                       : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, n);
  F back{};
  // The rounding is done by to_chars on the exact binary value; reading the text back gives the F
  // nearest to the rounded decimal.
  if (ec == std::errc() && parseFloat(std::string_view(buf, static_cast<size_t>(p - buf)), back)) {
    return back;
  }
  logger::Error("数值转换出错:%+v",
                logger::WithStack(Status::Error(logger::Format("无法按%d位小数转换%v", n, x))));
  return x;
}

}  // namespace

int ToInt(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Text: {
      // A parse error gives 0, a range error the nearest limit: both are in n already.
      return clamp32(parseInt64(v.text()).first);
    }
    case Loose::Kind::Int32:
      return v.int32();
    case Loose::Kind::Float32:
      return truncateTo<int32_t>(v.float32());
    case Loose::Kind::Float64:
      return truncateTo<int32_t>(v.float64());
    // Int64 lands here too, so a 64-bit 5 gives 0; ToInt32 takes that kind out before it calls
    // this function.
    default:
      return 0;
  }
}

int32_t ToInt32(const Loose& v) {
  // Going through uint32_t drops the high half: 0x100000005 gives 5 and 0xFFFFFFFF gives -1.
  if (v.kind() == Loose::Kind::Int64) return static_cast<int32_t>(static_cast<uint32_t>(v.int64()));
  return ToInt(v);
}

std::pair<int64_t, Status> ToInt64(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Text:
      return parseInt64(v.text());
    case Loose::Kind::Int32:
      return {v.int32(), Status()};
    case Loose::Kind::Int64:
      return {v.int64(), Status()};
    case Loose::Kind::Float32:
      return {truncateTo<int64_t>(v.float32()), Status()};
    case Loose::Kind::Float64:
      return {truncateTo<int64_t>(v.float64()), Status()};
    // The status is ok here, so a caller can't tell an unconvertible kind from a real 0 by the
    // error.
    default:
      return {0, Status()};
  }
}

float ToFloat32(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Text: {
      float f = 0;
      return parseFloat(v.text(), f) ? f : 0.0f;
    }
    case Loose::Kind::Int32:
      return static_cast<float>(v.int32());
    case Loose::Kind::Int64:
      return static_cast<float>(v.int64());
    case Loose::Kind::Float32:
      return v.float32();
    case Loose::Kind::Float64:
      return static_cast<float>(v.float64());
    default:
      return 0;
  }
}

double ToFloat64(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Text: {
      double f = 0;
      return parseFloat(v.text(), f) ? f : 0.0;
    }
    case Loose::Kind::Int32:
      return v.int32();
    case Loose::Kind::Int64:
      return static_cast<double>(v.int64());
    case Loose::Kind::Float32:
      return v.float32();
    case Loose::Kind::Float64:
      return v.float64();
    default:
      return 0;
  }
}

std::string FloatText(float v) { return shortestText(v); }
std::string DoubleText(double v) { return shortestText(v); }
// Differs from DoubleText on a widened float: 0.1f gives "0.1" here and "0.10000000149011612"
// there.
std::string FloatText(double v) { return amountText(v); }

float RoundToDecimalPlace(float x, int n) {
  const float p = static_cast<float>(std::pow(10.0, n));
  // Keeping the product in double would change results: 1.005f is held as about 1.004999995, whose
  // double product with 100 falls short of 100.5 and would round to 100 instead of 101.
  const float y = x * p;  // the product in single precision
  double r = std::round(static_cast<double>(y));
  return static_cast<float>(r) / p;
}

double RoundToDecimalPlace(double x, int n) {
  // The powers of ten a double holds exactly (what pow gives for them), without calling pow for
  // the two or four decimals of every amount.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // The bounds check keeps n inside the table; a negative n rounds left of the point, so 1234 at n
  // = -2 gives 1200.
  const double p =
      n >= 0 && n < static_cast<int>(std::size(kExact)) ? kExact[n] : std::pow(10.0, n);
  return std::round(x * p) / p;
}

float Round(float x, int n) { return roundText(x, n); }
double Round64(double x, int n) { return roundText(x, n); }

namespace {

template <class F>
F numberOf(const std::string& text) {
  F v = 0;
  parseFloat(text, v);
  return v;
}

template <class F>
F cutToDecimals(F amount, int n) {
  // Infinities and NaN have no digits to cut, and a negative n would become a huge size_t below.
  if (!std::isfinite(amount) || n < 0) return amount;
  // Cutting the binary value would lose a fen: 12.37f is held just below 12.37, so 100 times it
  // truncates to 1236. Its shortest text still ends in 37.
  Decimal d = decimalOf(shortestText(amount));
  if (d.frac.size() > static_cast<size_t>(n)) d.frac.resize(static_cast<size_t>(n));
  std::string text = (d.neg ? "-" : "") + d.whole + (d.frac.empty() ? "" : "." + d.frac);
  return numberOf<F>(text);
}

template <class F>
F saleMoneyHandel(F amount, std::string_view tailMode, int amountDecimals) {
  // The rounding modes work on this widened value, while the cutting modes take the original F, so
  // that a float is cut on its own shortest text.
  const double a = amount;
  if (tailMode == "1") return cutToDecimals(amount, 2);
  if (tailMode == "2") return static_cast<F>(Round64(a, 1));
  if (tailMode == "3") return cutToDecimals(amount, 1);
  if (tailMode == "4") return static_cast<F>(Round64(a, 0));
  if (tailMode == "5") {
    if (!std::isfinite(amount)) return amount;
    Decimal d = decimalOf(shortestText(amount));
    // The first decimal alone decides: 12.68 has a 6 and gives 12.5, 12.49 has a 4 and gives 12.
    // The sign is put back last, so -12.7 gives -12.5.
    bool half = !d.frac.empty() && d.frac[0] >= '5';
    F whole = numberOf<F>(d.whole);
    F v = half ? whole + F(0.5) : whole;
    return d.neg ? -v : v;
  }
  return static_cast<F>(Round64(a, amountDecimals));
}

template <class F>
F saleMoneyHandelLoaded(F amount) {
  std::string tail;
  int decimals;
  {
    // Both rules are copied under one lock, so they come from the same SetSaleMoneyRules call, and
    // the slower text work runs after the lock is released.
    std::lock_guard lock(rulesMutex);
    tail = rulesTail;
    decimals = rulesDecimals;
  }
  return saleMoneyHandel(amount, tail, decimals);
}

}  // namespace

float CutToDecimals(float amount, int n) { return cutToDecimals(amount, n); }
double CutToDecimals(double amount, int n) { return cutToDecimals(amount, n); }

namespace {

// Money rounded on the decimal text it stands for, digit by digit: exact, but slow for the hot
// paths, so it serves only the values whose scaled amount lies too near a half to be decided in
// binary.
double roundMoneyByText(double x, int n) {
  // Expects what RoundMoney has already checked: x finite and below 1e15 in size, n from 0 to 9.
  // The narrowing to float and the buffer size below depend on it.
  std::string text;
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) == x) {
    text = shortestText(f);
  } else {
    // 15 significant digits: what a double holds of a decimal after a few operations.
    const double a = std::fabs(x);
    // The count of digits before the point, 2 for 12.345; it goes to zero or below for small
    // fractions, which then get more decimals.
    const int whole = a > 0 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    // At least n + 1 decimals, so the deciding digit exists, and at most 30, so the text fits buf.
    // For 0.5 x 9.99 there is 1 whole digit, so 14 decimals are printed and the noise disappears:
    // 4.99500000000000.
    const int decimals = std::clamp(15 - whole, n + 1, 30);
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return x;
    text.assign(buf, p);
  }
  Decimal d = decimalOf(text);
  // Pads or cuts to one digit more than is kept. That digit is enough to decide, since a half goes
  // up whatever follows it.
  d.frac.resize(static_cast<size_t>(n) + 1, '0');
  const bool up = d.frac[static_cast<size_t>(n)] >= '5';
  std::string digits = d.whole + d.frac.substr(0, static_cast<size_t>(n));
  // The carry runs through trailing nines on digits without a point: 9.995 at n = 2 starts as
  // "999", becomes "000" and then gains a leading 1, "1000".
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  // Counted from the right, so a digit gained by the carry moves into the whole part: "1000"
  // becomes "10.00".
  const size_t point = digits.size() - static_cast<size_t>(n);
  std::string out = (d.neg ? "-" : "") + digits.substr(0, point);
  if (n > 0) out += "." + digits.substr(point);
  return numberOf<double>(out);
}

// Indexed by n in RoundMoney, whose upper limit of 9 must match the last entry.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

}  // namespace

double RoundMoney(double x, int n) {
  if (!std::isfinite(x) || n < 0 || n > 9 || std::fabs(x) >= 1e15) return x;
  const double scaled = std::fabs(x) * kPowersOfTen[n];
  // From 2^52 on a double has no fraction bits left, so the test for a half below would have
  // nothing to look at.
  if (!(scaled < 0x1p52)) return roundMoneyByText(x, n);
  // The decimal the value stands for lies within half a float's step of it when it is a widened
  // float, and within 15 significant digits otherwise; the product adds half a double's step.
  // Only when a half lies inside that distance can the decimal round otherwise than the binary
  // value, and only then is the text read.
  const bool isFloat = static_cast<double>(static_cast<float>(x)) == x;
  const double tolerance = scaled * (isFloat ? 0x1p-23 : 1e-13);
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact below 2^52
  // 0.5 x 9.99 scales to about 499.5 and goes to the text; 4.994999 scales to 499.4999, far
  // outside its tolerance of about 5e-11, and is settled here as 4.99.
  if (std::fabs(fraction - 0.5) <= tolerance) return roundMoneyByText(x, n);
  const double rounded = (fraction > 0.5 ? whole + 1 : whole) / kPowersOfTen[n];
  // The work was done on the absolute value, so negative amounts mirror positive ones; one that
  // rounds to nothing, such as -0.001 at two decimals, comes out as -0.0.
  return std::copysign(rounded, x);
}

float SaleMoneyHandel(float amount, std::string_view tailMode, int amountDecimals) {
  return saleMoneyHandel(amount, tailMode, amountDecimals);
}
double SaleMoneyHandel(double amount, std::string_view tailMode, int amountDecimals) {
  return saleMoneyHandel(amount, tailMode, amountDecimals);
}
float SaleMoneyHandel(float amount) { return saleMoneyHandelLoaded(amount); }
double SaleMoneyHandel(double amount) { return saleMoneyHandelLoaded(amount); }

void SetSaleMoneyRules(std::string tailMode, int amountDecimals) {
  std::lock_guard lock(rulesMutex);
  rulesTail = std::move(tailMode);
  rulesDecimals = amountDecimals;
}

double Amountfloat64(const Loose& fen) {
  auto [n, err] = ToInt64(fen);
  // A text out of range also gives 0, although ToInt64 returns the nearest limit along with the
  // error.
  if (!err.ok() || n == 0) return 0;
  return static_cast<double>(n) / 100;
}

int64_t YuanToFen(double yuan) {
  if (std::isnan(yuan)) return 0;
  // 9e16 yuan is 9e18 fen, still inside int64, so this bound keeps the digit loop below from
  // overflowing. Larger amounts and infinities take the limit of their sign.
  if (std::fabs(yuan) >= 9e16) {
    return yuan < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  Decimal d = decimalOf(amountText(yuan));
  // Three zeros guarantee that the three digits read below exist, even for a whole amount: "3"
  // becomes "3000".
  std::string frac = d.frac + "000";
  int64_t fen = 0;
  for (char c : d.whole) fen = fen * 10 + (c - '0');
  // 12.345678 gives 12 x 100 + 3 x 10 + 4 = 1234, and its third decimal, 5, then raises it to
  // 1235.
  fen = fen * 100 + (frac[0] - '0') * 10 + (frac[1] - '0');
  if (frac[2] >= '5') ++fen;  // half a fen and more: away from zero
  return d.neg ? -fen : fen;
}

int64_t Amountint64(double yuan) {
  int64_t fen = YuanToFen(yuan);
  // The minimum, which YuanToFen gives for huge negative amounts, has no positive int64
  // counterpart, so the maximum stands in for its absolute value.
  if (fen == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return fen < 0 ? -fen : fen;
}

EanResult MakePluForEan(std::string_view code) {
  // The number of data digits. A code that already carries its check digit has one character more,
  // which is never read: the digit is computed afresh, so a wrong one is replaced without an
  // error.
  size_t d;
  switch (code.size()) {
    case 7:
    case 8:
      d = 7;
      break;
    case 12:
    case 13:
      d = 12;
      break;
    case 18:
      d = 17;
      break;
    default:
      // Nothing is checked for these lengths, so a success here does not mean the code is numeric.
      return {true, "", std::string(code)};
  }
  int sum = 0;
  for (size_t i = 0; i < d; ++i) {
    char c = code[i];
    if (c < '0' || c > '9') return {false, "非数字字符", ""};
    // The digit next to the check digit always weighs 3.
    bool heavy = ((d - 1 - i) % 2) == 0;
    sum += (c - '0') * (heavy ? 3 : 1);
  }
  // For 9638507 the weighted sum from the right is 21 + 0 + 15 + 8 + 9 + 6 + 27 = 86, so the check
  // digit is 10 - 6 = 4. A sum ending in 0 needs its own case, as 10 is not a digit.
  int last = sum % 10;
  int check = last == 0 ? 0 : 10 - last;
  return {true, "", std::string(code.substr(0, d)) + static_cast<char>('0' + check)};
}

bool IsEmpty(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::None:
      return true;
    case Loose::Kind::Text:
      // Only the length counts, so the text "0" is not empty although the number 0 is.
      return v.text().empty();
    case Loose::Kind::Int32:
      return v.int32() == 0;
    case Loose::Kind::Int64:
      return v.int64() == 0;
    case Loose::Kind::Float32:
      return v.float32() == 0;
    case Loose::Kind::Float64:
      // Negative zero compares equal to 0 and is empty; NaN compares unequal and is not.
      return v.float64() == 0;
    case Loose::Kind::Bool:
      return !v.boolean();
    default:
      return false;
  }
}

namespace {
// A template because json and ordered_json are separate types that share no base to pass by
// reference.
template <class Json>
bool jsonEmpty(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return v.template get_ref<const std::string&>().empty();
  if (v.is_boolean()) return !v.template get<bool>();
  // Integers and floats alike are compared as double; an integer other than 0 can't become 0 in
  // that conversion.
  if (v.is_number()) return v.template get<double>() == 0;
  return false;  // an object or list that exists
}

}  // namespace

bool IsEmpty(const nlohmann::json& v) { return jsonEmpty(v); }
bool IsEmpty(const nlohmann::ordered_json& v) { return jsonEmpty(v); }

}  // namespace zavropos::gfunc
