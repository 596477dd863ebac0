// Scale barcodes: the layout table of the pricing scales and the check digit.
#include "zavropos/app/sale/barcode.h"

#include <algorithm>
#include <optional>

#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::sale {
namespace {

// The characters [from, to) read as a whole decimal number; nullopt when the range is empty, out
// of the code or holds anything but digits (a bad layout setting must not read past the code).
std::optional<long long> digitsAt(const std::string& code, int from, int to) {
  // Callers compute from and to out of layout settings, so this check runs before any character is
  // read. An empty range is refused too, since it would otherwise give 0 and look like a real
  // zero.
  if (from < 0 || to <= from || to > static_cast<int>(code.size())) return std::nullopt;
  long long value = 0;
  for (int i = from; i < to; ++i) {
    char c = code[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros drop out here: "01250" gives 1250. Callers pass at most eleven digits, far
    // below what long long holds.
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string cut(const std::string& code, int from, int to) {
  if (from < 0 || to <= from || to > static_cast<int>(code.size())) return "";
  return code.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

ScaleCodeRules ScaleCodeRulesFrom(const gfunc::SaleSettings& s) {
  ScaleCodeRules r;
  // Only an empty prefix gets a default. Other settings are copied as they are, and ParseBarcode
  // handles a divisor below 1 or an unusable digit count.
  r.prefix = s.pos_plu_freshno.empty() ? "22" : s.pos_plu_freshno;
  r.checkDigit = s.check_ean13;
  r.divisor = s.pos_plu_freshamt;
  r.sixDigitAmount = s.pos_plu_money_code_six_num;
  r.weightCodes = s.pos_plu_id_format;
  r.weightDigits = s.ScaleItemCodeLength;
  return r;
}

bool IsScaleCode(const std::string& code, const std::string& prefix) {
  if (prefix.empty() || prefix.size() > 2) return false;
  if (code.size() <= prefix.size()) return false;
  if (code.size() != 13 && code.size() != 18) return false;
  return code.compare(0, prefix.size(), prefix) == 0;
}

std::pair<Outcome, BarCodeResult> ParseBarcode(const std::string& code,
                                               const ScaleCodeRules& rules) {
  BarCodeResult r;
  // Set before any refusal, so the entered code is in the result even when parsing fails.
  r.Input = code;
  if (!IsScaleCode(code, rules.prefix)) {
    r.ItemNo = code;
    r.ItemQnty = 1;
    return {Outcome::Ok(), r};
  }
  if (rules.checkDigit) {
    gfunc::EanResult ean = gfunc::MakePluForEan(code);
    // The code is compared with its own recomputed form, so one differing character refuses it
    // before any field is cut.
    if (!ean.ok || ean.code != code) return {Outcome::Fail("条码校验不通过"), r};
  }
  // A divisor of 0 becomes 1, which rules out dividing by zero.
  const float d = std::max(rules.divisor, 1.0f);
  const int p = static_cast<int>(rules.prefix.size());
  if (code.size() == 18) {
    // The amount ends before index 12 and starts at 7, or at 6 with six digits. The start does not
    // move with the prefix, so a one-character prefix leaves a longer item number.
    const int itemEnd = rules.sixDigitAmount ? 6 : 7;
    auto amount = digitsAt(code, itemEnd, 12);
    if (!amount) return {Outcome::Fail("解析条码金额出错"), r};
    auto weight = digitsAt(code, 12, 17);
    if (!weight) return {Outcome::Fail("解析条码重量出错"), r};
    if (*amount <= 0) return {Outcome::Fail("18位条码的金额为0"), r};
    if (*weight <= 0) return {Outcome::Fail("18位条码的重量为0"), r};
    r.ItemNo = cut(code, p, itemEnd);
    r.ItemAmt = static_cast<float>(*amount) / d;
    r.ItemQnty = static_cast<float>(*weight);
    r.IsFreshCode = true;
    r.BarcodeType = 3;
    return {Outcome::Ok(), r};
  }
  if (rules.weightCodes) {
    // The digit count is bounded before the subtraction, which could overflow for extreme
    // settings. With 5 digits the weight starts at 7; with 11 it would start at 1, inside a
    // two-character prefix, and is refused.
    const bool usable = rules.weightDigits > 0 && rules.weightDigits < 12;
    const int weightStart = usable ? 12 - rules.weightDigits : 0;
    auto weight = usable && weightStart > p ? digitsAt(code, weightStart, 12) : std::nullopt;
    if (!weight) return {Outcome::Fail("解析条码重量出错"), r};
    if (*weight <= 0) return {Outcome::Fail("13位重量码的重量为0"), r};
    r.ItemNo = cut(code, p, weightStart);
    r.ItemQnty = static_cast<float>(*weight);
    r.ItemAmt = 0;
    r.IsFreshCode = true;
    r.BarcodeType = 2;
    return {Outcome::Ok(), r};
  }
  const int itemEnd = rules.sixDigitAmount ? 6 : 7;
  auto amount = digitsAt(code, itemEnd, 12);
  if (!amount) return {Outcome::Fail("解析条码金额出错"), r};
  if (*amount <= 0) return {Outcome::Fail("13位金额码的金额为0"), r};
  r.ItemNo = cut(code, p, itemEnd);
  r.ItemAmt = static_cast<float>(*amount) / d;
  r.ItemQnty = 0;
  r.IsFreshCode = true;
  r.BarcodeType = 1;
  return {Outcome::Ok(), r};
}

}  // namespace zavropos::sale
