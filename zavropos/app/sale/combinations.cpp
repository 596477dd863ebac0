// Combination items: the component look-ups, the check at item entry that a bundle, an
// auto-processed or a mixed-sale item has its components, and the bundling at the total that
// turns the component lines of a complete bundle into bundle lines.
#include "zavropos/app/sale/combinations.h"

#include <cmath>
#include <mutex>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Product type "3" changes two things in this file: the wording of the hint in a refusal, and the
// mixed-sale check, which is skipped for it.
bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

// Runs one select on item.db and pairs the rows with the outcome. No handle and a failed query
// both answer with the caller's text and no rows; zero rows is still Ok, so callers test the
// outcome first and emptiness second.
template <class R>
std::pair<Outcome, std::vector<R>> readRows(const char* failure, std::string_view sql,
                                            const db::Args& args) {
  auto db = ItemDbHandle();
  if (!db.ok()) return {Outcome::Fail(failure), {}};
  auto rows = (*db)->Select<R>(sql, args);
  if (!rows.ok()) {
    logger::Error("%s:%+v", failure, WithStack(rows.status()));
    return {Outcome::Fail(failure), {}};
  }
  return {Outcome::Ok(), std::move(*rows)};
}

// Quantities in units of 1/10000, so whole bundles are counted on the decimals a quantity has.
int64_t qtyUnits(float v) { return std::llround(model::FloatAsDecimal(v) * 10000.0); }

// The first priced line of the item holding at least `units` (a bundle's need of it).
std::vector<SaleFlow>::iterator holder(std::vector<SaleFlow>& lines, const std::string& itemNo,
                                       int64_t units) {
  // Quantities of several lines are not added up: two lines of 1 do not serve a need of 2. The
  // price test keeps gift lines, priced 0, out of bundles.
  return std::find_if(lines.begin(), lines.end(), [&](const SaleFlow& l) {
    return l.ItemNo == itemNo && qtyUnits(l.SaleQnty) >= units && l.SalePrice > 0;
  });
}

// How many whole bundles the bill's lines can make (0: the bundle is incomplete). A component
// needed 0 times or less cannot be counted and leaves the bundle incomplete.
int bundleRate(std::vector<SaleFlow>& lines, const std::vector<model::TBdItemCombsplit>& parts) {
  // Each component allows its own count and the smallest wins. With A needed once and B twice,
  // lines of 3 A and 4 B allow 3 and 2, so the rate is 2. No components at all gives 0.
  int rate = 0;
  for (const auto& part : parts) {
    const int64_t need = qtyUnits(part.ItemQty);
    if (need <= 0) return 0;
    auto it = holder(lines, part.ItemNo, need);
    if (it == lines.end()) return 0;
    // Integer division drops the part of a bundle: 3 in stock on the line for a need of 2 is 30000
    // / 20000 = 1.
    const int64_t r = qtyUnits(it->SaleQnty) / need;
    if (r < 1) return 0;
    // A rate of 0 here means that no component has been counted yet, so the first one sets it.
    if (rate == 0 || r < rate) rate = static_cast<int>(r);
  }
  return rate;
}

}  // namespace

// Finds the combination of the given kind that holds the item. Without one, the item stands as its
// own combination with quantity 1, so a caller can use the record in the same way in both cases.
// That same record accompanies a failure, so the outcome has to be looked at.
std::pair<Outcome, model::TBdItemCombsplit> SaleCommonImpl::getCombsplitInfo(
    const std::string& itemNo, const std::string& kind) {
  model::TBdItemCombsplit self;
  self.CombItemNo = itemNo;
  self.ItemNo = itemNo;
  self.ItemQty = 1;
  auto db = ItemDbHandle();
  if (!db.ok()) return {Outcome::Fail("查询商品组合信息出错"), self};
  auto rows = (*db)->Select<model::TBdItemCombsplit>(
      "select c.comb_item_no, c.item_no, c.item_qty, c.relation_px from t_bd_item_combsplit c "
      "inner join t_bd_item_info i on i.item_no = c.comb_item_no where c.item_no = ? and "
      "i.combine_sta = ? limit 1",
      {itemNo, kind});
  if (!rows.ok()) {
    logger::Error("查询商品组合信息出错:%+v", WithStack(rows.status()));
    return {Outcome::Fail("查询商品组合信息出错"), self};
  }
  if (rows->empty()) return {Outcome::Ok(), self};
  return {Outcome::Ok(), rows->front()};
}

// The inner join drops components that have no item row. A combination left with none comes back
// Ok and empty, which checkCombineSta refuses and AutoComb passes over.
std::pair<Outcome, std::vector<model::TBdItemCombsplit>> getListCombsplit(
    const std::string& combItemNo) {
  return readRows<model::TBdItemCombsplit>(
      "查询成分商品信息出错",
      "select c.comb_item_no, c.item_no, c.item_qty, c.relation_px, c.PkId from "
      "t_bd_item_combsplit c inner join t_bd_item_info i on c.item_no = i.item_no where "
      "c.comb_item_no = ? order by c.rowid",
      {combItemNo});
}

// The join is on the combination's own item row, so kind and status are those of the bundle, not
// of the component. The quantity condition covers this component's row alone; a zero need of
// another component is caught later by bundleRate.
std::pair<Outcome, std::vector<model::TBdItemCombsplit>> getListCombMaster(
    const std::string& itemNo) {
  return readRows<model::TBdItemCombsplit>(
      "查询捆绑商品信息出错",
      "select c.comb_item_no, c.item_no, c.item_qty, c.relation_px from t_bd_item_combsplit c "
      "inner join t_bd_item_info i on i.item_no = c.comb_item_no where c.item_no = ? and "
      "c.item_qty > 0 and i.combine_sta = '1' and i.status in ('0', '1') order by c.rowid",
      {itemNo});
}

// The stored columns are trimmed but the arguments are not, so a branch or item number passed in
// with spaces around it matches nothing.
std::pair<Outcome, std::vector<model::TBdItemElement>> getItemElements(
    const std::string& branchNo, const std::string& combItemNo) {
  return readRows<model::TBdItemElement>(
      "查询成分商品出错",
      "select * from t_bd_item_element where trim(branch_no)=? and trim(comb_item_no)=? order by "
      "rowid",
      {branchNo, combItemNo});
}

// Gathers at most one refusal text and shows it in a single box at the end; true means the item
// may be entered. Kinds other than "1", "P" and "A" pass without a look-up.
bool SaleGoodImpl::checkCombineSta(SaleFlow& line) {
  std::string refusal;
  if (line.CombineSta == "1" || line.CombineSta == "P") {
    auto [ok, parts] = getListCombsplit(line.ItemNo);
    if (!ok.ok) {
      refusal = ok.msg;
    } else if (parts.empty()) {
      refusal = Format(line.CombineSta == "1" ? "商品[%s]为未定义成分商品的捆绑商品,不能销售!"
                                              : "商品[%s]为未定义成分商品的自动加工商品,不能销售!",
                       line.ItemName) +
                "\r\n" +
                (cloudFlavour() ? "注:后台的组合商品设置该商品!" : "注:后台的商品组合设置该商品!");
    }
  } else if (line.CombineSta == "A" && !cloudFlavour()) {
    // One element with a ratio above 0 is enough. A failed read counts as having no ratio, so it
    // ends in the same refusal.
    auto [ok, elements] = getItemElements(gvar::CurBranchNo.Get(), line.ItemNo);
    const bool ratio = ok.ok && std::any_of(elements.begin(), elements.end(),
                                            [](const auto& e) { return e.ItemQty > 0; });
    if (!ratio)
      refusal = Format("商品[%s]为未设置成分商品或成分比例的混售商品,不能销售!", line.ItemName) +
                "\r\n" + "注:请到后台的混售商品成分设置中设置对应的成分商品或成分比例!";
  }
  if (refusal.empty()) return true;
  Pages->MsgBox(refusal, "OK", "OK");
  return false;
}

// Works on a copy of the lines, because the look-ups read the database and BillLock is not held
// meanwhile. The result is put back in one step at the end, so a failed component read returns
// early with the bill's lines as they were.
Outcome SaleGoodImpl::AutoComb() {
  BillPtr bill;
  std::vector<SaleFlow> lines;
  std::string way, saleMan, counterNo;
  int rowIndex = 0;
  {
    // The pointer is kept along with the copied values: it tells at the end whether the bill is
    // still the current one.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
    lines = bill->SaleList;
    way = bill->CurSaleWay;
    saleMan = bill->SaleMan;
    counterNo = bill->CounterNo;
    rowIndex = bill->RowIndex;
  }
  const std::string branch = gvar::CurBranchNo.Get();
  std::string message;
  bool changed = false;
  size_t pos = 0;
  while (pos < lines.size()) {
    // A copy, not a reference: the lines are appended to and erased from below, which would leave
    // a reference dangling.
    const SaleFlow trigger = lines[pos];
    // Gift lines and lines that are combinations themselves start no bundle.
    if (trigger.SalePrice == 0 || trigger.CombineSta != "0") {
      ++pos;
      continue;
    }
    auto [mo, masters] = getListCombMaster(trigger.ItemNo);
    if (!mo.ok) return mo;
    // The trigger moves the scan on once, whatever became of its bundles, unless a bundle took
    // a line away and the scan starts again at the second line.
    bool rescan = false;
    // The remaining bundles of this trigger are still tried after one succeeds. That holds even if
    // the trigger's line is gone, since bundleRate counts on the lines as they stand now.
    for (const auto& master : masters) {
      auto [po, parts] = getListCombsplit(master.CombItemNo);
      if (!po.ok) return po;
      if (parts.empty()) continue;
      const int rate = bundleRate(lines, parts);
      if (rate < 1) continue;
      // The bundle becomes an ordinary sale line built from its own item number, so its price is
      // its own and not the sum of its components' prices.
      auto [so, bundle] = iSaleCommon->getSaleflowByItemNo(branch, master.CombItemNo);
      if (!so.ok || bundle.ItemNo.empty()) {
        // A bundle that cannot be built does not stop the scan. Its text travels in the Ok
        // outcome, unless a bundle made later clears it.
        message = so.ok ? Format("商品[%s]不存在!", master.CombItemNo) : so.msg;
        continue;
      }
      message.clear();
      if (bundle.PrefAmt < 0) bundle.PrefAmt = 0;
      bundle.SaleQnty = static_cast<float>(rate);
      bundle.SaleMoney = iSaleCommon->saleMoneyHandel(Times(bundle.SalePrice, bundle.SaleQnty));
      bundle.SpecFlag = "cs";
      bundle.SellWay = way;
      bundle.SaleMan = saleMan;
      bundle.CounterNo = counterNo;
      bundle.OperId = CurrentOperId();
      bundle.PosId = gvar::CurPosNo.Get();
      // FlowId is the line's place counted from 1, taken before the line is appended: with 2 lines
      // present the bundle gets 3.
      bundle.FlowId = static_cast<float>(lines.size() + 1);
      lines.push_back(bundle);
      // The selection moves to the new bundle line.
      rowIndex = static_cast<int>(lines.size()) - 1;
      changed = true;
      bool removed = false;
      for (const auto& part : parts) {
        // The line that bundleRate counted on holds this much too, as the rate is at most its
        // quantity divided by the need. For a need of 2 at rate 2, 40000 units are taken.
        const int64_t taken = qtyUnits(part.ItemQty) * rate;
        auto it = holder(lines, part.ItemNo, taken);
        if (it == lines.end()) continue;
        // A line with some quantity left stays and is charged for the rest: 3 less 2 leaves 1, at
        // price 2 worth 2. An exact fit goes to the other branch and removes the line.
        if (qtyUnits(it->SaleQnty) > taken) {
          it->SaleQnty = static_cast<float>(
              (static_cast<double>(qtyUnits(it->SaleQnty)) - static_cast<double>(taken)) / 10000.0);
          it->SaleMoney = Times(it->SaleQnty, it->SalePrice);
        } else {
          // The index is taken before the erase, which invalidates the iterator. The selection
          // steps back by one when a line before it goes, so that it stays on the same line.
          const auto index = it - lines.begin();
          lines.erase(it);
          if (rowIndex > index) --rowIndex;
          removed = true;
        }
      }
      if (removed) {
        // Closes the gaps in the numbering, so that FlowId is again the place of the line.
        for (size_t i = 0; i < lines.size(); ++i) lines[i].FlowId = static_cast<float>(i + 1);
        pos = 1;
        rescan = true;
      }
    }
    if (!rescan) ++pos;
  }
  if (changed) {
    // The lock is taken again only for the write-back.
    std::lock_guard lock(gvar::BillLock);
    // A bill replaced meanwhile (finished on its own task) is left as it is.
    if (gvar::CurSaleData == bill) {
      bill->SaleList = std::move(lines);
      bill->RowIndex = rowIndex;
    }
  }
  return Outcome::Ok(message);
}

}  // namespace zavropos::sale
