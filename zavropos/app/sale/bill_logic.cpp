// Totals, the screen's view of the bill, appending, renumbering and merging.
#include "zavropos/app/sale/bill_logic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    qty += sign * line.SaleQnty;
  }
  bill.TotalAmt = gfunc::FromCents(amt);
  bill.TotalPreAmt = gfunc::FromCents(pref);
  bill.TotalQty = gfunc::Round64(qty, kPriceDecimals);  // a line's quantity has 4 decimals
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
    ui.TotalAmt = -gfunc::FromCents(std::llabs(gfunc::Cents(bill.TotalAmt)));
    ui.TotalQty = -std::fabs(gfunc::Round(bill.TotalQty, billQtyDecimals));
  } else {
    ui.TotalAmt = gfunc::FromCents(gfunc::Cents(bill.TotalAmt));
    ui.TotalQty = gfunc::Round(bill.TotalQty, billQtyDecimals);
  }
  ui.RowIndex = bill.RowIndex;
  ui.CurSaleWay = bill.CurSaleWay;
  return ui;
}

namespace {

// A number as the decimal it stands for (a price widened from an item's float as that float's).
Json number(double d) {
  d = model::FloatAsDecimal(d);
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
    return Json(static_cast<int64_t>(d));
  return Json(d);
}

Json number(float v) { return number(model::FloatAsDecimal(v)); }

// An object of known size: its pairs reserved up front (an ordered object copies its keys each
// time it grows), filled in key order.
Json object(size_t fields) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(fields);
  return j;
}

void put(Json& obj, const char* key, Json value) {
  auto& map = obj.get_ref<Json::object_t&>();
  static_cast<Json::object_t::Container&>(map).emplace_back(key, std::move(value));
}

}  // namespace

namespace {

Json rowJson(const SaleRow& r) {
  Json row = object(12);
  put(row, "flowId", number(r.FlowId));
  put(row, "itemNo", r.ItemNo);
  put(row, "itemName", r.ItemName);
  put(row, "saleQnty", number(r.SaleQnty));
  put(row, "sourcePrice", number(r.SourcePrice));
  put(row, "salePrice", number(r.SalePrice));
  put(row, "saleMoney", number(r.SaleMoney));
  put(row, "prefAmt", number(r.PrefAmt));
  put(row, "discount", number(r.Discount));
  put(row, "sellWay", r.SellWay);
  put(row, "posSaleNumPoint", r.PosSaleNumPoint);
  put(row, "posSaleAmtPoint", r.PosSaleAmtPoint);
  return row;
}

Json billJson(const SaleUIData& ui, Json rows) {
  Json out = object(5);
  put(out, "SaleList", std::move(rows));
  put(out, "RowIndex", ui.RowIndex);
  put(out, "TotalAmt", number(ui.TotalAmt));
  put(out, "TotalQty", number(ui.TotalQty));
  put(out, "CurSaleWay", ui.CurSaleWay);
  return out;
}

// Equal numbers, a zero's sign included: the texts of two such numbers are the same.
template <class N>
bool sameNumber(N a, N b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

bool sameRow(const SaleRow& a, const SaleRow& b) {
  return sameNumber(a.FlowId, b.FlowId) && sameNumber(a.SaleQnty, b.SaleQnty) &&
         sameNumber(a.SourcePrice, b.SourcePrice) && sameNumber(a.SalePrice, b.SalePrice) &&
         sameNumber(a.SaleMoney, b.SaleMoney) && sameNumber(a.PrefAmt, b.PrefAmt) &&
         sameNumber(a.Discount, b.Discount) && a.PosSaleNumPoint == b.PosSaleNumPoint &&
         a.PosSaleAmtPoint == b.PosSaleAmtPoint && a.ItemNo == b.ItemNo &&
         a.ItemName == b.ItemName && a.SellWay == b.SellWay;
}

}  // namespace

Json SaleUIDataJson(const SaleUIData& ui) {
  Json rows = Json::array();
  rows.get_ref<Json::array_t&>().reserve(ui.SaleList.size());
  for (const auto& r : ui.SaleList) rows.get_ref<Json::array_t&>().push_back(rowJson(r));
  return billJson(ui, std::move(rows));
}

Json SaleUIRows::Encode(const SaleUIData& ui) {
  Json rows = Json::array();
  auto& list = rows.get_ref<Json::array_t&>();
  list.reserve(ui.SaleList.size());
  const bool kept = json_.size() == rows_.size();
  for (size_t i = 0; i < ui.SaleList.size(); ++i) {
    const SaleRow& r = ui.SaleList[i];
    if (kept && i < rows_.size() && json_[i].is_object() && sameRow(rows_[i], r)) {
      list.push_back(std::move(json_[i]));
    } else {
      list.push_back(rowJson(r));
    }
  }
  rows_ = ui.SaleList;
  json_.clear();
  return billJson(ui, std::move(rows));
}

void SaleUIRows::Keep(Json&& payload) {
  json_.clear();
  if (!payload.is_object()) return;
  auto it = payload.find("SaleList");
  if (it == payload.end() || !it->is_array() || it->size() != rows_.size()) return;
  json_ = std::move(it->get_ref<Json::array_t&>());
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
                     const std::function<double(double)>& lineAmount) {
  // Each line merges into the first earlier line of the same item, unit price and way: one pass
  // with the first line of every such key, so a long bill costs a look-up per line rather than
  // a comparison of every pair.
  auto& lines = bill.SaleList;
  // Only an item on more than one mergeable line can merge: the others' keys are not made.
  std::vector<char> canMerge(lines.size(), 0);
  {
    std::unordered_map<std::string_view, size_t> firstOfItem;
    firstOfItem.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!mergeable(lines[i], mergeWeighed)) continue;
      auto [it, inserted] = firstOfItem.emplace(lines[i].ItemNo, i);
      if (inserted) continue;
      canMerge[it->second] = 1;
      canMerge[i] = 1;
    }
  }
  std::unordered_map<std::string, size_t> first;
  std::vector<bool> removed(lines.size(), false), merged(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    if (!canMerge[i]) continue;
    std::string key = l.ItemNo;
    key += '\x1f';
    key += std::to_string(std::llround(model::FloatAsDecimal(l.SalePrice) * 10000.0));
    key += '\x1f';
    key += l.SellWay;
    auto [it, inserted] = first.emplace(std::move(key), i);
    if (inserted) continue;
    auto& into = lines[it->second];
    into.SaleQnty = gfunc::Round64(into.SaleQnty + l.SaleQnty, kPriceDecimals);
    merged[it->second] = true;
    removed[i] = true;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!merged[i]) continue;
    auto& line = lines[i];
    line.SaleMoney = lineAmount(Times(line.SalePrice, line.SaleQnty));
    line.SourceMoney = gfunc::Round(Times(line.SourcePrice, line.SaleQnty), 2);
    line.PrefAmt = SavingOf(line.SourceMoney, line.SaleMoney);
  }
  size_t kept = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) lines[kept] = std::move(lines[i]);
    ++kept;
  }
  lines.resize(kept);
  if (bill.RowIndex >= static_cast<int32_t>(lines.size()))
    bill.RowIndex = static_cast<int32_t>(lines.size()) - 1;
  RenumberLines(lines);
}

int SelectedIndex(const model::SaleData& bill) {
  if (bill.RowIndex < 0 || bill.RowIndex >= static_cast<int32_t>(bill.SaleList.size())) return -1;
  return bill.RowIndex;
}

}  // namespace zavropos::sale
