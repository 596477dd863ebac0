// The keys and steps whose work comes with later parts of the sale core or with other
// subsystems, as they stand until then. A key answers that its function is not provided yet. A
// step that item entry or the total runs passes where its work would not apply (the settings
// that call for it are off, the line is no combination, serial-number or stock-checked item) and
// refuses with the same notice where it would, so no line is sold unchecked. The combination
// look-up of the stock display is a plain read and is done here in full.
#include "zavropos/app/sale/later.h"

#include <mutex>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/barcode.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

ResultData notBuilt(const std::string& funcId) {
  return ResultData{400, NotBuilt(funcId), nullptr};
}

bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

}  // namespace

// ---- Keys of later parts ----

ResultData SaleCommonImpl::StockQuery() { return notBuilt("stq"); }
ResultData SaleCommonImpl::ItemBarCodeModify() { return notBuilt("pcxg"); }
ResultData SaleCommonImpl::FunKeyWRD() { return Queries->Forward("FunKeyWRD", nullptr); }
ResultData SaleCommonImpl::FunKeyJHWM() { return Queries->Forward("FunKeyJHWM", nullptr); }
ResultData SaleCommonImpl::ItemQuery(const std::string& code) { return Queries->ItemQuery(code); }

// ---- Touch panels, held bills, scale and AI lists ----

void SaleCommonImpl::SetBalance() { Scale->SetBalance(); }
std::vector<model::TBdItemInfo> SaleCommonImpl::getItemMeasueFlag12() { return {}; }

// ---- Combinations, stock, serial numbers, returns, member prices ----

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

Outcome SaleGoodImpl::AutoComb() { return Outcome::Fail(NotBuilt("自动组合")); }

bool SaleGoodImpl::checkCombineSta(SaleFlow& line) {
  const bool combination = line.CombineSta == "1" || line.CombineSta == "P" ||
                           (line.CombineSta == "A" && !cloudFlavour());
  if (!combination) return true;
  Pages->MsgBox(Format("商品[%s]", line.ItemName) + NotBuilt("组合商品"), "OK", "OK");
  return false;
}

bool checkItemStockQtyKeyNum(float, const model::SaleFlow& line, float) {
  auto s = gfunc::CurSaleParams.Load();
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    if (bill.CurSaleWay != "A" || bill.IsOpenCusOrderFlow || line.IsJC) return true;
  }
  const bool active = s->pos_non_stock_alert || !s->pos_non_stock_sale;
  const bool plain = line.CombineSta == "0" && line.ItemStock == "0";
  if (!active || !gvar::IsOnline || plain) return true;
  if (!s->pos_non_stock_sale) Pages->MsgBox(NotBuilt("库存检查"), "OK", "OK");
  return false;
}

Outcome SaleGoodImpl::checkStockQty(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->pos_chk_stock_qty) return Outcome::Ok();
  bool checked = false;
  if (line.IsFreshItem) {
    checked = line.BarcodeStr.size() == 13 && s->inputplu13_is_check_stock;
  } else {
    checked = line.ItemStock == "1" && line.StockType != "P";
  }
  if (!checked) return Outcome::Ok();
  float onBill = 0;
  if (checkItemStockQtyKeyNum(onBill, line, line.SaleQnty)) return Outcome::Ok();
  return s->pos_non_stock_sale ? Outcome::Ok() : Outcome::Fail("");
}

Outcome SaleGoodImpl::checkItemSnNo(SaleFlow& line) {
  if (Trim(line.ItemSnFlag) != "1" || line.IsJC) return Outcome::Ok();
  return Outcome::Fail(NotBuilt("序列号录入"));
}

void SaleCommonImpl::VipPriceShow(const SaleFlow& line, bool member) {
  BillPtr bill;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
  }
  BillPtr after = iSaleGood->SetVipPrice(line, member, bill);
  bool plu = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (after && gvar::CurSaleData == bill) gvar::CurSaleData = after;
    plu = gvar::CurSaleData->PosState == "PLU";
  }
  if (plu && iSaleCommon->setTotalAmt().ok) iSaleCommon->refreshSaleData();
}

ResultData SaleGoodImpl::FunKeyCLE() { return notBuilt("FunKeyCLE"); }
ResultData SaleGoodImpl::FunKeyAQP() { return notBuilt("FunKeyAQP"); }

// ---- Unknown codes ----

std::pair<bool, std::string> SaleGoodImpl::itemNotExistTips(const std::string& code) {
  auto [ok, parsed] = iSaleCommon->parseBarcode(code);
  const std::string itemNo = ok.ok && parsed.IsFreshCode ? parsed.ItemNo : code;
  // The offer to create the item goes through the cloud platform's item library, which is not
  // part of the program yet: every unknown code gets the plain notice.
  Pages->ShowMessage("商品[" + itemNo + "]不存在!");
  return {false, ""};
}

}  // namespace zavropos::sale
