// The bill's own arithmetic, without locks or calls out: totals, the screen's view of the bill,
// appending, renumbering and the merge of equal lines. The roles run these under BillLock.
#pragma once

#include <functional>
#include <vector>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// TotalAmt and TotalPreAmt (sums in cents of the signed SaleMoney and PrefAmt) and TotalQty (the
// signed sum of SaleQnty). On a sale bill a return line ("B") counts negative; on a return bill
// every line but a return line does.
void ComputeTotals(model::SaleData& bill);

// The bill as the sale screen shows it ("RefreshSaleData"); quantities of weighed lines with 3
// decimals, others with `qtyDecimals`; a return bill's totals shown negative.
SaleUIData BuildSaleUIData(const model::SaleData& bill, int qtyDecimals);

// The JSON of "RefreshSaleData": the keys of SaleUIData and SaleRow, numbers as the record
// codec writes them (a float as its shortest decimal, whole values as integers).
Json SaleUIDataJson(const SaleUIData& ui);

// The rows of the bill last sent to the pages with their JSON, so that a refresh neither copies
// nor encodes again the rows that did not change: each row equal to the row sent at its place
// last time is taken from there. The payload is the whole record, as SaleUIDataJson gives it.
// Not thread-safe: the caller sends one refresh at a time.
class SaleUIRows {
 public:
  // Takes the screen's view of the bill (run under the bill's lock: it only compares and copies
  // the changed rows), as BuildSaleUIData(bill, qtyDecimals) gives it.
  void Take(const model::SaleData& bill, int qtyDecimals);
  // The JSON of "RefreshSaleData" for the view last taken, equal to
  // SaleUIDataJson(BuildSaleUIData(bill, qtyDecimals)): the payload kept from the last time with
  // only its changed rows encoded again. It stays valid until the next Take or Encode.
  const Json& Encode();

 private:
  SaleUIData ui_;
  std::vector<char> same_;  // row i equals the row the payload's row i was made from
  Json payload_;            // the payload last encoded; null before the first
};

// FlowId 1, 2, 3 ... in list order.
void RenumberLines(std::vector<model::SaleFlow>& lines);

// Appends a copy with FlowId = count + 1 and selects it.
void AppendLine(model::SaleData& bill, const model::SaleFlow& line);

// Merges each later line into the first earlier line of the same item, unit price and way
// (serial-number lines never, weighed lines only with `mergeWeighed`); the merged line's amounts
// are recomputed with `lineAmount`, the selection kept in range, the lines renumbered.
void MergeEqualLines(model::SaleData& bill, bool mergeWeighed,
                     const std::function<double(double)>& lineAmount);

// The selected line's index, or -1 when RowIndex names no line.
int SelectedIndex(const model::SaleData& bill);

}  // namespace zavropos::sale
