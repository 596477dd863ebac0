// The quantity discount DQ: once the pieces bought in a range reach the threshold, the range's
// lines (or, with the section discount, the pieces from the threshold on) sell at a rate of
// their source price.
#include <algorithm>
#include <cmath>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {
namespace {

// Prices the bill's lines by quantity discount plans, in place. ExecForDQ takes the ranges A, B
// and C in that order and then the plans of the item itself; for each plan it counts the pieces,
// tests the count against the threshold and, if it holds, splits the lines into single pieces and
// prices them. Later plans see what earlier ones wrote, and a price is replaced only by a lower
// one.
bool inList(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// True means the line is barred from the plan: with OnlItems holding just 1001, item 1002 is
// listed, and so is anything in ExtItems.
bool listed(const PlanMaster& p, const SaleFlow& l) {
  return (!p.OnlItems.empty() && !inList(p.OnlItems, l.ItemNo)) || inList(p.ExtItems, l.ItemNo);
}

bool matches(const PlanMaster& p, const SaleFlow& l, const SaleFlow& ref, const Settings& s) {
  if (p.RangeFlag == "A") return true;
  if (p.RangeFlag == "B")
    return s.ExactBrand ? EqualFold(l.ItemBrand, p.BuyItem)
                        : StartsWithFold(l.ItemBrand, p.BuyItem);
  if (p.RangeFlag == "C") return StartsWithFold(l.ItemClsNo, p.BuyItem);
  if (p.RangeFlag == "I") return EqualFold(l.ItemNo, ref.ItemNo);
  return false;
}

// The cloud flavour counts a line for any plan of the list of the same range.
bool countMatches(const PlanMaster& p, const Plans& all, const SaleFlow& l, const SaleFlow& ref,
                  const Settings& s) {
  if (!s.Cloud || p.RangeFlag == "A") return matches(p, l, ref, s);
  for (const auto& o : all) {
    if (p.RangeFlag == "I") {
      if (EqualFold(l.ItemNo, o.BuyItem)) return true;
    } else if (o.RangeFlag == p.RangeFlag && matches(o, l, ref, s)) {
      return true;
    }
  }
  return false;
}

bool mixedBill(const Lines& lines) {
  bool up = false, down = false;
  for (const auto& l : lines) {
    up = up || l.SaleQnty > 0;
    down = down || l.SaleQnty < 0;
  }
  return up && down;
}

// Lines of SellWay B count only on a bill with both positive and negative quantities, yet
// discounted never lets them take the price.
bool counted(const PlanMaster& p, const SaleFlow& l, bool mixed) {
  if (l.SellWay == "C" || (l.SellWay == "B" && !mixed) || l.PromoteFlag == "N") return false;
  return p.RangeFlag == "I" || !listed(p, l);
}

bool discounted(const PlanMaster& p, const SaleFlow& l) {
  if (l.SellWay == "C" || l.SellWay == "B") return false;
  if (p.RangeFlag == "I") return true;
  return l.PromoteFlag != "N" && !listed(p, l);
}

double countOf(const PlanMaster& p, const Plans& all, const Lines& lines, const SaleFlow& ref,
               bool mixed, const Settings& s) {
  double q = 0;
  for (const auto& l : lines)
    if (counted(p, l, mixed) && countMatches(p, all, l, ref, s)) q += l.SaleQnty;
  return q;
}

// With a threshold of 3, counts of 3 and of -2 qualify in each range; a count of 0 qualifies in A,
// B and C but not in I.
bool qualifies(const PlanMaster& p, double q) {
  const double t = p.BuyQtyMoney;
  if (p.RangeFlag == "A") return (q > 0 && q >= t) || (q <= 0 && !(q > t));
  if (p.RangeFlag == "I") return (q >= 0 && q >= t) || (q < 0 && q < t);
  return (q > 0 && q >= t) || (q <= 0 && q < t);
}

void splitAndPrice(const PlanMaster& p, Lines& lines, const SaleFlow& ref, double q,
                   const Settings& s) {
  const bool rangeI = p.RangeFlag == "I";
  const int pieces = rangeI ? static_cast<int>(std::ceil(q)) : static_cast<int>(std::trunc(q));
  // Each round takes one piece off the first line that still has more than one: a quantity of 3
  // becomes 1 and 2, then 1, 1 and 1.
  for (int n = 1; n < pieces; ++n) {
    for (size_t i = 0; i < lines.size(); ++i) {
      SaleFlow& l = lines[i];
      if (!discounted(p, l) || !matches(p, l, ref, s) || !(l.SaleQnty > 1)) continue;
      SaleFlow rest = l;
      rest.FlowId = 0;
      rest.SaleQnty = l.SaleQnty - 1;
      // A weighed rest keeps its three decimals.
      if (rangeI)
        rest.SaleQnty = gfunc::Round(rest.SaleQnty, l.MeasureType == "1" ? 3 : s.QtyDecimals);
      l.SaleQnty = 1;
      ResetSaleflow(l, false, s);
      ResetSaleflow(rest, false, s);
      // Appending may move the vector's storage and leave l dangling, so the inner loop must end
      // right here.
      lines.push_back(rest);
      break;
    }
  }
  const bool section = p.SectDis == "1", single = p.OverNodis == "1";
  const int piece = static_cast<int>(std::trunc(p.BuyQtyMoney));
  int counter = 1;
  for (auto& l : lines) {
    if (!discounted(p, l) || !matches(p, l, ref, s)) continue;
    // The counter steps by lines, not quantities, which is why the split comes first. With a
    // threshold of 3 two lines pass at full price and the third is the first to be discounted.
    if (section && piece > counter) {
      ++counter;
      continue;
    }
    const double price = gfunc::DecimalProduct(p.ResultPrice, l.SourcePrice);
    if (price < l.SalePrice) {
      SetResultToSaleflow(l, price, p.PlanNo, s);
      l.SpecFlag = "dq";
    }
    if (section && single) break;
  }
}

}  // namespace

bool ExecForDQ(Lines& lines, const Plans& plans, const SaleFlow& item, const Settings& s) {
  const bool mixed = mixedBill(lines);
  for (const char* range : {"A", "B", "C"})
    for (const auto& p : plans) {
      if (p.RangeFlag != range) continue;
      const double q = countOf(p, plans, lines, item, mixed, s);
      if (qualifies(p, q)) splitAndPrice(p, lines, item, q, s);
    }
  if (item.PromoteFlag == "N") return false;
  double q = 0;
  bool counted = false;
  // Tiers need no order: at a source price of 10, rates 0.9 and 0.8 that both qualify end at 8
  // either way, since 9 cannot replace 8.
  for (const auto& p : plans) {
    if (p.RangeFlag != "I" || !EqualFold(p.BuyItem, item.ItemNo)) continue;
    if (!counted) {
      q = countOf(p, plans, lines, item, mixed, s);
      counted = true;
    }
    if (qualifies(p, q)) splitAndPrice(p, lines, item, q, s);
  }
  return true;
}

}  // namespace zavropos::promote
