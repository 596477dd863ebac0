// Held-bill printing: the receipt header and the rows of single bill lines that the sale core
// prints when it holds a bill (the hold slip) and when it recalls one. These compose with the
// held-bill rules (paper width from xp_prt_len alone, a plain title) and print on the configured
// kind of printer. The sale core passes copies of its bill taken under BillLock.
#pragma once

#include <string>

#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/utils/com/composer.h"

namespace zavropos::com {

class SalePrintImpl {
 public:
  // The rows of one bill line (salesperson line, item rows, marks, serial number, remark); with
  // `printNow` they are printed at once as well.
  Lines PrintAtOnceSaleRow(const model::SaleFlow& line, const std::string& prevCounter,
                           const std::string& prevSaleMan, bool printNow, bool severalSaleMen,
                           int rowNo);
  // True when two neighbouring lines both carry a salesperson and the two differ.
  bool DiffSaleItem(const model::SaleData& bill);
  // Composes the header of the bill (login values when it has no payment row) and prints it.
  // Always true.
  bool PrintHeader(bool randomNumber, const model::SaleData& bill, const model::PayData& pay);
  // The header lines alone, as PrintHeader prints them.
  Lines HeaderLines(const model::SaleData& bill, const model::PayData& pay);
  // Prints composed lines (a hold slip) on the configured printer; without one, the set-up
  // message once per run. Takes DeviceLock.
  void PrintOut(const Lines& lines);
};

}  // namespace zavropos::com
