// Totals, the screen's view of the bill, appending, renumbering and merging.
#include "zavropos/app/sale/bill_logic.h"

#include <algorithm>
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

std::string_view trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool mergeable(const model::SaleFlow& line, bool mergeWeighed) {
  const std::string& sn = line.ItemSnFlag;
  if (sn.size() == 1 ? sn[0] == '1' : !sn.empty() && trimmed(sn) == "1") return false;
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

namespace {

int rowQtyDecimals(const model::SaleFlow& line, int qtyDecimals) {
  return LineQtyDecimals(line.MeasureType, qtyDecimals);
}

void fillRow(SaleRow& row, const model::SaleFlow& line, int qtyDecimals) {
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
  row.PosSaleNumPoint = rowQtyDecimals(line, qtyDecimals);
  row.PosSaleAmtPoint = 0;
}

// Equal numbers, a zero's sign included: the texts of two such numbers are the same.
template <class N>
bool sameNumber(N a, N b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// The row fillRow would make of the line is `row`, field for field. The cheap tests come first
// and each number is compared as the row's own type holds it.
bool rowOfLine(const SaleRow& row, const model::SaleFlow& line, int qtyDecimals) {
  auto same = [](auto rowValue, auto lineValue) {
    return sameNumber(rowValue, static_cast<decltype(rowValue)>(lineValue));
  };
  return same(row.FlowId, line.FlowId) && same(row.SaleQnty, line.SaleQnty) &&
         same(row.SaleMoney, line.SaleMoney) && same(row.SalePrice, line.SalePrice) &&
         same(row.SourcePrice, line.SourcePrice) && same(row.PrefAmt, line.PrefAmt) &&
         same(row.Discount, line.Discount) &&
         row.PosSaleNumPoint == rowQtyDecimals(line, qtyDecimals) && row.PosSaleAmtPoint == 0 &&
         row.ItemNo == line.ItemNo && row.SellWay == line.SellWay && row.ItemName == line.ItemName;
}

// The bill's own fields of the view: its totals (a return bill's shown negative), selection and
// way.
void fillTotals(SaleUIData& ui, const model::SaleData& bill, int qtyDecimals) {
  bool weighed = false;
  for (const auto& line : bill.SaleList) weighed = weighed || line.MeasureType == "1";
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
}

}  // namespace

SaleUIData BuildSaleUIData(const model::SaleData& bill, int qtyDecimals) {
  SaleUIData ui;
  ui.SaleList.resize(bill.SaleList.size());
  for (size_t i = 0; i < bill.SaleList.size(); ++i)
    fillRow(ui.SaleList[i], bill.SaleList[i], qtyDecimals);
  fillTotals(ui, bill, qtyDecimals);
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

}  // namespace

Json SaleUIDataJson(const SaleUIData& ui) {
  Json rows = Json::array();
  rows.get_ref<Json::array_t&>().reserve(ui.SaleList.size());
  for (const auto& r : ui.SaleList) rows.get_ref<Json::array_t&>().push_back(rowJson(r));
  return billJson(ui, std::move(rows));
}

void SaleUIRows::Take(const model::SaleData& bill, int qtyDecimals) {
  const size_t n = bill.SaleList.size();
  auto& rows = ui_.SaleList;
  const size_t common = std::min(rows.size(), n);
  for (size_t i = 0; i < common; ++i) {
    const auto& line = bill.SaleList[i];
    if (rowOfLine(rows[i], line, qtyDecimals)) continue;
    fillRow(rows[i], line, qtyDecimals);
    same_[i] = 0;
  }
  rows.resize(n);
  same_.resize(n, 0);
  for (size_t i = common; i < n; ++i) {
    fillRow(rows[i], bill.SaleList[i], qtyDecimals);
    same_[i] = 0;
  }
  fillTotals(ui_, bill, qtyDecimals);
}

const Json& SaleUIRows::Encode() {
  Json rows = Json::array();
  if (payload_.is_object()) {
    // The rows of the last payload, moved out of it: its first member.
    auto& members = static_cast<Json::object_t::Container&>(payload_.get_ref<Json::object_t&>());
    if (!members.empty() && members.front().second.is_array())
      rows = std::move(members.front().second);
  }
  auto& list = rows.get_ref<Json::array_t&>();
  const size_t n = ui_.SaleList.size();
  if (list.size() > n) list.resize(n);
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (i < list.size()) {
      if (!same_[i] || !list[i].is_object()) list[i] = rowJson(ui_.SaleList[i]);
    } else {
      list.push_back(rowJson(ui_.SaleList[i]));
    }
  }
  // Every row is now the one its JSON in the payload was made from.
  same_.assign(n, 1);
  payload_ = billJson(ui_, std::move(rows));
  return payload_;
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

namespace {

// FNV-1a of an item number: the bucket of the merge's table of first lines.
size_t itemHash(std::string_view item) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : item) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

// The merge proper among the lines marked in `canMerge` (items on more than one mergeable
// line): each merges into the first earlier line of its item, unit price and way; the merged
// lines' amounts are recomputed and the lines renumbered.
void mergeCandidates(model::SaleData& bill, const std::vector<char>& canMerge,
                     const std::function<double(double)>& lineAmount) {
  auto& lines = bill.SaleList;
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
  RenumberLines(lines);
}

}  // namespace

void MergeEqualLines(model::SaleData& bill, bool mergeWeighed,
                     const std::function<double(double)>& lineAmount) {
  // Each line merges into the first earlier line of the same item, unit price and way: one pass
  // with the first line of every such key, so a long bill costs a look-up per line rather than
  // a comparison of every pair.
  auto& lines = bill.SaleList;
  // Only an item on more than one mergeable line can merge: the others' keys are not made.
  // The first line of each item is found in an open-addressed table of line indices (no
  // allocation per line: this runs at every scan, over the whole bill). The same walk numbers
  // the lines, which is all a bill without such an item needs (the usual scan of a new item):
  // the numbers take no part in the merge, and a merge numbers the lines again at its end.
  std::vector<char> canMerge(lines.size(), 0);
  bool anyCandidate = false;
  {
    size_t slots = 16;
    while (slots < 2 * lines.size()) slots <<= 1;
    constexpr size_t kFree = static_cast<size_t>(-1);
    std::vector<size_t> firstOfItem(slots, kFree);
    for (size_t i = 0; i < lines.size(); ++i) {
      lines[i].FlowId = static_cast<float>(i + 1);
      if (!mergeable(lines[i], mergeWeighed)) continue;
      const std::string& item = lines[i].ItemNo;
      size_t at = itemHash(item) & (slots - 1);
      while (firstOfItem[at] != kFree && lines[firstOfItem[at]].ItemNo != item)
        at = (at + 1) & (slots - 1);
      if (firstOfItem[at] == kFree) {
        firstOfItem[at] = i;
        continue;
      }
      canMerge[firstOfItem[at]] = 1;
      canMerge[i] = 1;
      anyCandidate = true;
    }
  }
  if (anyCandidate) mergeCandidates(bill, canMerge, lineAmount);
  if (bill.RowIndex >= static_cast<int32_t>(lines.size()))
    bill.RowIndex = static_cast<int32_t>(lines.size()) - 1;
}

int SelectedIndex(const model::SaleData& bill) {
  if (bill.RowIndex < 0 || bill.RowIndex >= static_cast<int32_t>(bill.SaleList.size())) return -1;
  return bill.RowIndex;
}

}  // namespace zavropos::sale
