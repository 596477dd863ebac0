// The barcode table: 13-character amount and weight codes, 18-character codes, every divisor,
// the check digit on and off, zero amounts and weights, and codes that are no scale codes.
#include "zavropos/app/sale/barcode.h"

#include <gtest/gtest.h>

#include <limits>

#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::sale {
namespace {

// The data digits followed by their GS1 check digit.
std::string withCheck(const std::string& data) { return gfunc::MakePluForEan(data + "0").code; }

// For a refused code only code and msg are compared, so the remaining expectations are
// placeholders. In a successful row, type also decides the expected IsFreshCode: any type but 0
// means fresh.
struct Row {
  const char* name;
  std::string code;
  ScaleCodeRules rules;
  std::string msg;  // "" for success
  std::string item;
  float qty, amt;
  int type;
};

// A nonzero weightDigits also switches weightCodes on. That is how the rows with the lowest and
// highest integer reach the weight branch, while 0 leaves 13-character codes read as amounts.
ScaleCodeRules rules(float divisor = 100, bool six = false, int weightDigits = 0,
                     bool check = false, std::string prefix = "22") {
  ScaleCodeRules r;
  r.prefix = std::move(prefix);
  r.divisor = divisor;
  r.sixDigitAmount = six;
  r.weightCodes = weightDigits != 0;
  r.weightDigits = weightDigits;
  r.checkDigit = check;
  return r;
}

TEST(ParseBarcodeTest, Table) {
  // Splits into prefix 22, item 12345, digits 01250 and the check digit. The same code serves both
  // readings: an amount of 12.5 at divisor 100, or a weight of 1250 with five weight digits. With
  // four weight digits the item number takes one more character and becomes 123450.
  const std::string amount13 = withCheck("221234501250");
  // Prefix 22, item 12345, amount 01250, weight 00456, then the check digit. The divisor applies
  // to the amount only, so the weight stays 456 in the rows with divisor 100 and 1000.
  const std::string code18 = withCheck("22123450125000456");
  std::string badCheck = amount13;
  // Moves the last digit on by one, with 9 wrapping to 0, so the result is still a digit but never
  // the right one. The same code then serves two rows: refused with the check on, and parsed
  // normally with it off.
  badCheck.back() = badCheck.back() == '9' ? '0' : static_cast<char>(badCheck.back() + 1);
  // Rows written without withCheck rely on the check being off, which is the default of rules().
  // In the six-digit rows the item number is one character shorter: 221234012500 gives item 1234
  // and 012500, so 125 at divisor 100.
  const Row rows[] = {
      {"ordinary code", "6901234567892", rules(), "", "6901234567892", 1, 0, 0},
      {"13 amount, divisor 100", amount13, rules(100), "", "12345", 0, 12.5f, 1},
      {"13 amount, divisor 1", amount13, rules(1), "", "12345", 0, 1250, 1},
      {"13 amount, divisor 10", amount13, rules(10), "", "12345", 0, 125, 1},
      {"13 amount, divisor 1000", amount13, rules(1000), "", "12345", 0, 1.25f, 1},
      {"13 amount, divisor below 1 counts as 1", amount13, rules(0), "", "12345", 0, 1250, 1},
      {"13 amount of six digits", withCheck("221234012500"), rules(100, true), "", "1234", 0, 125,
       1},
      {"13 weight code 1/5", amount13, rules(100, false, 5), "", "12345", 1250, 0, 2},
      {"13 weight code 1/4", withCheck("221234501250"), rules(100, false, 4), "", "123450", 1250, 0,
       2},
      {"18 amount and weight", code18, rules(100), "", "12345", 456, 12.5f, 3},
      {"18 amount and weight, divisor 1000", code18, rules(1000), "", "12345", 456, 1.25f, 3},
      {"18 with six amount digits", withCheck("22123400125000456"), rules(100, true), "", "1234",
       456, 12.5f, 3},
      {"18 codes ignore the weight-code option", code18, rules(100, false, 5), "", "12345", 456,
       12.5f, 3},
      {"check digit on, right", amount13, rules(100, false, 0, true), "", "12345", 0, 12.5f, 1},
      {"check digit on, wrong", badCheck, rules(100, false, 0, true), "条码校验不通过", "", 0, 0,
       0},
      {"check digit off, wrong digit ignored", badCheck, rules(100), "", "12345", 0, 12.5f, 1},
      {"13 amount zero", "2200000000000", rules(), "13位金额码的金额为0", "", 0, 0, 0},
      {"13 weight zero", withCheck("221234500000"), rules(100, false, 5), "13位重量码的重量为0", "",
       0, 0, 0},
      {"18 amount zero even with zero weight", "220000000000000000", rules(), "18位条码的金额为0",
       "", 0, 0, 0},
      {"18 weight zero", withCheck("22123450125000000"), rules(), "18位条码的重量为0", "", 0, 0, 0},
      {"amount not a number", "2212345A12509", rules(), "解析条码金额出错", "", 0, 0, 0},
      {"weight not a number", "2212345012500045X9", rules(), "解析条码重量出错", "", 0, 0, 0},
      {"weight digits of the lowest integer", amount13,
       rules(100, false, std::numeric_limits<int>::min()), "解析条码重量出错", "", 0, 0, 0},
      {"weight digits of the highest integer", amount13,
       rules(100, false, std::numeric_limits<int>::max()), "解析条码重量出错", "", 0, 0, 0},
      {"weight digits wider than the code", amount13, rules(100, false, 11), "解析条码重量出错", "",
       0, 0, 0},
      {"a prefix of three characters makes no scale code", amount13,
       rules(100, false, 0, false, "221"), "", amount13, 1, 0, 0},
      {"12 characters is an ordinary code", "221234501250", rules(), "", "221234501250", 1, 0, 0},
      {"another prefix", amount13, rules(100, false, 0, false, "21"), "", amount13, 1, 0, 0},
      {"one-character prefix", withCheck("212345601250"), rules(100, false, 0, false, "2"), "",
       "123456", 0, 12.5f, 1},
  };
  for (const auto& row : rows) {
    // Adds the row's name to a failure message, since all rows share the same assertions.
    SCOPED_TRACE(row.name);
    auto [ok, r] = ParseBarcode(row.code, row.rules);
    EXPECT_EQ(r.Input, row.code);
    if (!row.msg.empty()) {
      EXPECT_FALSE(ok.ok);
      EXPECT_EQ(ok.msg, row.msg);
      // The result fields of a refused code are not compared, only the message and the Input
      // checked above.
      continue;
    }
    // ASSERT leaves the whole test at the first row refused by mistake, so later rows do not run.
    // The EXPECT checks below let the loop go on.
    ASSERT_TRUE(ok.ok) << ok.msg;
    EXPECT_EQ(r.ItemNo, row.item);
    EXPECT_FLOAT_EQ(r.ItemQnty, row.qty);
    EXPECT_FLOAT_EQ(r.ItemAmt, row.amt);
    EXPECT_EQ(r.BarcodeType, row.type);
    EXPECT_EQ(r.IsFreshCode, row.type != 0);
  }
}

TEST(ParseBarcodeTest, RulesFromSettings) {
  gfunc::SaleSettings s;
  // Set empty explicitly, so that the fallback to "22" is what gets tested, whatever default the
  // settings carry.
  s.pos_plu_freshno = "";
  s.pos_plu_freshamt = 1000;
  s.pos_plu_id_format = true;
  s.ScaleItemCodeLength = 5;
  s.check_ean13 = true;
  ScaleCodeRules r = ScaleCodeRulesFrom(s);
  EXPECT_EQ(r.prefix, "22");
  EXPECT_EQ(r.divisor, 1000);
  EXPECT_TRUE(r.weightCodes);
  EXPECT_EQ(r.weightDigits, 5);
  EXPECT_TRUE(r.checkDigit);
}

}  // namespace
}  // namespace zavropos::sale
