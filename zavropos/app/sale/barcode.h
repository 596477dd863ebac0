// Reading an entered code: scale barcodes of 13 and 18 characters, printed by pricing scales with
// the item number and an amount or a weight inside, and every other code as it is.
#pragma once

#include <string>
#include <utility>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The scale-code settings a parse depends on.
struct ScaleCodeRules {
  std::string prefix = "22";    // pos_plu_freshno: one or two characters
  bool checkDigit = false;      // check_ean13: the last digit is verified
  float divisor = 100;          // pos_plu_freshamt: the amount's divisor
  bool sixDigitAmount = false;  // pos_plu_money_code_six_num
  bool weightCodes = false;     // pos_plu_id_format "1/N": 13-character codes carry a weight
  int weightDigits = 0;         // ... of N digits
};

// The rules from the sale settings.
ScaleCodeRules ScaleCodeRulesFrom(const gfunc::SaleSettings& s);

// Whether the code is a scale code under the prefix: the prefix has one or two characters, the
// code is longer than it, has exactly 13 or 18 characters and begins with it.
bool IsScaleCode(const std::string& code, const std::string& prefix);

// The parse of an entered code. An ordinary code gives ItemNo = the code, ItemQnty 1, type 0.
// A scale code gives the cut item number, the amount divided by the divisor and the raw weight
// digits as a number, or a refusal: "条码校验不通过", "解析条码金额出错", "解析条码重量出错",
// "18位条码的金额为0", "18位条码的重量为0", "13位重量码的重量为0", "13位金额码的金额为0".
std::pair<Outcome, BarCodeResult> ParseBarcode(const std::string& code,
                                               const ScaleCodeRules& rules);

}  // namespace zavropos::sale
