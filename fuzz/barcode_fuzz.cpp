// The scale barcode parser over any code and every layout the settings allow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zavropos/app/sale/barcode.h"

using namespace zavropos::sale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  ScaleCodeRules rules;
  rules.prefix = (data[0] & 1) ? "2" : "22";
  rules.checkDigit = data[1] & 1;
  rules.sixDigitAmount = data[1] & 2;
  rules.weightCodes = data[1] & 4;
  rules.weightDigits = static_cast<int8_t>(data[2]);
  rules.divisor = static_cast<float>(data[3]);
  std::string code(reinterpret_cast<const char*>(data + 4), size - 4);
  (void)ParseBarcode(code, rules);
  return 0;
}
