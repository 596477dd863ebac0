// The test receipt of the receipt-style settings page: a sample bill composed with the page's
// layout settings and printed once on the configured printer. It composes from a copy of the
// print settings; the running settings stay as the last parameter load left them.
#pragma once

#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/test_print.h"
#include "zavropos/app/common/utils/com/composer.h"

namespace zavropos::com {

// The print settings the test receipt uses: `base` with the printer of the saved till
// parameters, the layout reset and then taken from the page's rows, and the fixed column widths.
gfunc::PrintSettings TestPrintSettings(const gfunc::PrintSettings& base,
                                       const std::vector<model::TestPrintSet>& rows);

// The test receipt's lines; with `driver` (system printer) the big title goes there first and
// the returned lines are the text lines after it.
Lines ComposeTestReceipt(const gfunc::PrintSettings& s, const model::TestPrintData& data,
                         bool cloud, bool bigTitle);

// Prints the sample once. Without a printer name shows "请先在设置-打印/钱箱-打印设置中选择设备
// 型号/端口/打印驱动后再测试打印" and prints nothing. Always the empty result (code 0). Takes
// DeviceLock while printing.
model::ResultData TestSalePrint(const model::TestPrintReQ& request);

}  // namespace zavropos::com
