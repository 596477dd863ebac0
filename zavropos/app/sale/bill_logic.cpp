// Totals, the screen's view of the bill, appending, renumbering and merging.
#include "zavropos/app/sale/bill_logic.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/amounts.h"

namespace zavropos::sale {
namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool mergeable(const model::SaleFlow& line, bool mergeWeighed) {
  if (trimmed(line.ItemSnFlag) == "1") return false;
  if (line.MeasureType == "1" && !mergeWeighed) return false;
  return true;
}

}  // namespace

void ComputeTotals(model::SaleData& bill) {
  const bool returnBill = bill.CurSaleWay == "B";
  int64_t amt = 0, pref = 0;
  double qty = 0;
  for (const auto& line : bill.SaleList) {
    bool returnLine = line.SellWay == "B";
    int sign = returnBill ? (returnLine ? 1 : -1) : (returnLine ? -1 : 1);
    amt += sign * gfunc::Cents(line.SaleMoney);
    pref += sign * gfunc::Cents(line.PrefAmt);
    qty += sign * model::FloatAsDecimal(line.SaleQnty);
  }
  bill.TotalAmt = static_cast<float>(gfunc::FromCents(amt));
  bill.TotalPreAmt = static_cast<float>(gfunc::FromCents(pref));
  bill.TotalQty = static_cast<float>(qty);
}

SaleUIData BuildSaleUIData(const model::SaleData& bill, int qtyDecimals) {
  SaleUIData ui;
  bool weighed = false;
  for (const auto& line : bill.SaleList) {
    SaleRow row;
    row.FlowId = line.FlowId;
    row.ItemNo = line.ItemNo;
    row.ItemName = line.ItemName;
    row.SaleQnty = line.SaleQnty;
    row.SourcePrice = line.SourcePrice;
    row.SalePrice = line.SalePrice;
    row.SaleMoney = line.SaleMoney;
    row.PrefAmt = line.PrefAmt;
    row.Discount = line.Discount;
    row.SellWay = line.SellWay;
    row.PosSaleNumPoint = line.MeasureType == "1" ? kWeightDecimals : qtyDecimals;
    row.PosSaleAmtPoint = 0;
    if (line.MeasureType == "1") weighed = true;
    ui.SaleList.push_back(std::move(row));
  }
  int billQtyDecimals = qtyDecimals;
  if (weighed && kWeightDecimals > qtyDecimals) billQtyDecimals = kWeightDecimals;
  if (bill.CurSaleWay == "B") {
    ui.TotalAmt = -std::fabs(gfunc::Round(bill.TotalAmt, 2));
    ui.TotalQty = -std::fabs(gfunc::Round(bill.TotalQty, billQtyDecimals));
  } else {
    ui.TotalAmt = bill.TotalAmt;
    ui.TotalQty = gfunc::Round(bill.TotalQty, billQtyDecimals);
  }
  ui.RowIndex = bill.RowIndex;
  ui.CurSaleWay = bill.CurSaleWay;
  return ui;
}

void RenumberLines(std::vector<model::SaleFlow>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) lines[i].FlowId = static_cast<float>(i + 1);
}

void AppendLine(model::SaleData& bill, const model::SaleFlow& line) {
  model::SaleFlow copy = line;
  copy.FlowId = static_cast<float>(bill.SaleList.size() + 1);
  bill.SaleList.push_back(std::move(copy));
  bill.RowIndex = static_cast<int32_t>(bill.SaleList.size() - 1);
}

void MergeEqualLines(model::SaleData& bill, bool mergeWeighed,
                     const std::function<float(float)>& lineAmount) {
  auto& lines = bill.SaleList;
  for (size_t j = 0; j < lines.size(); ++j) {
    if (!mergeable(lines[j], mergeWeighed)) continue;
    bool merged = false;
    for (size_t k = lines.size() - 1; k > j; --k) {
      const auto& other = lines[k];
      if (!mergeable(other, mergeWeighed)) continue;
      if (other.ItemNo != lines[j].ItemNo || !SamePrice(other.SalePrice, lines[j].SalePrice) ||
          other.SellWay != lines[j].SellWay) {
        continue;
      }
      lines[j].SaleQnty = static_cast<float>(model::FloatAsDecimal(lines[j].SaleQnty) +
                                             model::FloatAsDecimal(other.SaleQnty));
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
      merged = true;
    }
    if (merged) {
      auto& line = lines[j];
      line.SaleMoney = lineAmount(Times(line.SalePrice, line.SaleQnty));
      line.SourceMoney = gfunc::Round(Times(line.SourcePrice, line.SaleQnty), 2);
      line.PrefAmt = SavingOf(line.SourceMoney, line.SaleMoney);
    }
  }
  if (bill.RowIndex >= static_cast<int32_t>(lines.size()))
    bill.RowIndex = static_cast<int32_t>(lines.size()) - 1;
  RenumberLines(lines);
}

int SelectedIndex(const model::SaleData& bill) {
  if (bill.RowIndex < 0 || bill.RowIndex >= static_cast<int32_t>(bill.SaleList.size())) return -1;
  return bill.RowIndex;
}

}  // namespace zavropos::sale
