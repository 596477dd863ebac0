// Sample bills and settings of the printing tests: the loader's default print settings on a
// given paper, a cash sale, a return, a member sale paid partly by stored value, and a recharge.
#pragma once

#include <string>

#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/testing/pty_port.h"

namespace zavropos::com::testing {

// The print settings the loader gives without any parameter, on paper "32" or "40", printing on
// the serial port `port` (a printer model name set, so a printer counts as configured).
ReceiptEnv DefaultEnv(const std::string& paper, const std::string& port = "");

// Names of the sample store: cashier 1001 张三, branch 0001 样例门店, salesperson 01 李四.
MapLookups SampleLookups();

struct SampleBill {
  model::SaleData bill;
  model::PayData pay;
};
// Four lines: Chinese names, a six-character name, an ambiguous-width "×", a changed price;
// paid 100.00 in cash with change.
SampleBill CashSale();
// The same goods returned, refunded in cash.
SampleBill ReturnBill();
// A member bill paid 30.00 by stored value and the rest in cash.
SampleBill MemberSale();
model::BillPayFlowItem Recharge();

// The bytes a serial printer gets for composed lines: each line and a line feed, one more line
// feed, in UTF-8 (before the GB18030 conversion).
std::string SerialText(const Lines& lines);

// The golden file's text; with ZAVRO_UPDATE_GOLDEN set, `actual` is written to it first.
std::string Golden(const std::string& name, const std::string& actual);

}  // namespace zavropos::com::testing
