// The keys and steps whose work comes with later parts of the sale core or with other
// subsystems, as they stand until then. A key answers that its function is not provided yet. A
// step that item entry or the total runs passes where its work would not apply (the settings
// that call for it are off, the line is no combination, serial-number or stock-checked item) and
// refuses with the same notice where it would, so no line is sold unchecked. The default
// salesperson, the recent salespersons, the salesperson step of item entry and the combination
// look-up of the stock display are plain reads and are done here in full.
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
std::string noSaleManId() { return cloudFlavour() ? "" : "9999"; }

}  // namespace

// sale_name of an active salesperson; (false, "查询营业员姓名出错") on a read failure.
std::pair<Outcome, std::string> GetSalerName(const std::string& saleId) {
  auto db = ItemDbHandle();
  if (!db.ok()) return {Outcome::Fail("查询营业员姓名出错"), ""};
  auto v = (*db)->QueryValue(
      "select sale_name from t_rm_saleman where sale_id = ? and sale_status = '0' limit 1",
      {saleId});
  if (!v.ok()) {
    logger::Error("查询营业员姓名出错:%+v", WithStack(v.status()));
    return {Outcome::Fail("查询营业员姓名出错"), ""};
  }
  return {Outcome::Ok(), db::ValueText(*v)};
}

// ---- Keys of later parts ----

ResultData SaleCommonImpl::funcKeyRet() { return notBuilt("ret"); }
ResultData SaleCommonImpl::StockQuery() { return notBuilt("stq"); }
ResultData SaleCommonImpl::ItemBarCodeModify() { return notBuilt("pcxg"); }
ResultData SaleCommonImpl::FunKeySaleMan() { return notBuilt("dou"); }
ResultData SaleCommonImpl::FunKeyWRD() { return Queries->Forward("FunKeyWRD", nullptr); }
ResultData SaleCommonImpl::FunKeyJHWM() { return Queries->Forward("FunKeyJHWM", nullptr); }
ResultData SaleCommonImpl::ItemQuery(const std::string& code) { return Queries->ItemQuery(code); }

// ---- Touch panels, held bills, scale and AI lists ----

void SaleCommonImpl::pluKeyDataChanged() { logger::Info("%s", "PLU键已修改,触屏商品面板尚未提供"); }

std::pair<Outcome, std::vector<model::TbdItemCls>> SaleCommonImpl::loadItemClsList() {
  return {Outcome::Ok(), {}};
}

std::pair<Outcome, Json> SaleCommonImpl::loadItemsByClsNo(const std::string&, int, int) {
  return {Outcome::Ok(), Json{{"ItemList", Json::array()}, {"ItemCount", 0}}};
}

std::pair<Outcome, Json> SaleCommonImpl::getPluKeyData() { return {Outcome::Ok(), Json::array()}; }

// ---- Salesperson ----

Outcome SaleCommonImpl::setSaleMan() {
  auto s = gfunc::CurSaleParams.Load();
  const std::string none = noSaleManId();
  std::string saleMan;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& bill = *gvar::CurSaleData;
    if (bill.SaleMan.empty() || bill.SaleMan == none) {
      if (s->saleman_equals_cashier) {
        std::string bound = gvar::CashierBindSaleMan.Get();
        bill.SaleMan = bound.empty() ? none : bound;
      } else if (bill.SaleMan.empty()) {
        bill.SaleMan = gvar::DefaultSaleMan.Get();
      }
    }
    saleMan = bill.SaleMan;
  }
  auto [ok, name] = GetSalerName(saleMan);
  std::string shownMan, shownName;
  {
    std::lock_guard lock(gvar::BillLock);
    if (ok.ok) gvar::CurSaleData->SaleName = name;
    if (gvar::CurSaleData->SaleMan != none) {
      shownMan = gvar::CurSaleData->SaleMan;
      shownName = gvar::CurSaleData->SaleName;
    }
  }
  PageAnswer a = Pages->CallUIFunc(
      "RefreshSaleMan", "CallFunc",
      Json{{"SaleMan", shownMan}, {"SaleName", shownName}, {"Status", ""}}, false);
  if (a.Code != 200) logger::Error("刷新整单营业员出错:%+v", a.Msg);
  return ok;
}

std::vector<SaleInfo> SaleCommonImpl::getLastSaleManList() {
  std::vector<SaleInfo> out;
  auto db = SaleDbHandle();
  if (!db.ok()) return out;
  auto rows = (*db)->Query(
      "select sale_man from t_rm_saleflow group by sale_man order by max(oper_date) desc limit 3",
      {});
  if (!rows.ok()) {
    logger::Error("查询最近营业员出错:%+v", WithStack(rows.status()));
    return out;
  }
  for (const auto& row : *rows) {
    auto it = row.find("sale_man");
    if (it == row.end()) continue;
    SaleInfo info;
    info.SaleMan = db::ValueText(it->second);
    info.SaleName = GetSalerName(info.SaleMan).second;
    out.push_back(std::move(info));
  }
  return out;
}

Outcome SaleGoodImpl::checkSaleMan(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  const std::string none = noSaleManId();
  // The bill fields the step reads, copied at one moment (not the lines themselves).
  struct View {
    std::string saleMan, lastLineSaleMan, cardId, cardNo;
    bool empty = true, member = false, bySheetReturn = false;
  };
  auto view = [&] {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& b = *gvar::CurSaleData;
    View v;
    v.saleMan = b.SaleMan;
    v.empty = b.SaleList.empty();
    if (!v.empty) v.lastLineSaleMan = b.SaleList.back().SaleMan;
    v.member = b.VipSaleState;
    v.cardId = b.CurVipData.CardId;
    v.cardNo = b.CurVipData.CardNo;
    v.bySheetReturn = b.CurSaleWay == "B" && b.IsReturnBySheet;
    return v;
  };
  auto setBillSaleMan = [](const std::string& saleMan) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->SaleMan = saleMan;
  };
  View bill = view();
  auto noSaleMan = [&](const View& v) { return v.saleMan.empty() || v.saleMan == none; };
  Outcome result = Outcome::Ok();
  if (bill.empty && noSaleMan(bill) && s->is_pos_last_sale) {
    auto db = SaleDbHandle();
    Result<db::Value> last =
        db.ok() ? (*db)->QueryValue(
                      "select sale_man from t_rm_saleflow order by com_no desc limit 1", {})
                : Result<db::Value>(db.status());
    if (!last.ok()) {
      logger::Error("查询营业员信息出错!%+v", WithStack(last.status()));
      return Outcome::Fail("查询营业员信息出错!");
    }
    std::string previous = db::ValueText(*last);
    if (!previous.empty()) {
      logger::Info("当前营业员%s,取上一单营业员%s", bill.saleMan, previous);
      setBillSaleMan(previous);
      result = iSaleCommon->setSaleMan();
      bill = view();
    }
  }
  if (noSaleMan(bill) && s->pos_saleman_input && !bill.bySheetReturn) {
    if (bill.empty) {
      PageAnswer a = Pages->CallUIFunc("dou", "CallFunc", Json(""), true);
      if (a.Code != 200) {
        logger::Error("调用输入营业员界面出错:%+v", a.Msg);
        return Outcome::Fail("调用输入营业员界面出错!");
      }
      const Json& d = a.Data;
      auto text = [&](const char* key) {
        return d.is_object() && d.contains(key) && d[key].is_string() ? d[key].get<std::string>()
                                                                      : std::string();
      };
      if (text("DialogResult") == "OK") {
        {
          std::lock_guard lock(gvar::BillLock);
          gvar::CurSaleData->SaleMan = text("SaleMan");
          gvar::CurSaleData->SaleName = text("SaleName");
        }
        Pages->ShowMessage(Format("当前营业员:[%s]%s", text("SaleMan"), text("SaleName")));
        result = iSaleCommon->setSaleMan();
      } else {
        Pages->ShowMessage("取消输入营业员!");
      }
    } else if (!s->pos_saleman_more && !bill.lastLineSaleMan.empty()) {
      setBillSaleMan(bill.lastLineSaleMan);
      result = iSaleCommon->setSaleMan();
    }
    bill = view();
  }
  if (bill.saleMan.empty()) {
    setBillSaleMan(gvar::DefaultSaleMan.Get());
    result = iSaleCommon->setSaleMan();
    bill = view();
  }
  if (!bill.bySheetReturn) {
    line.SaleMan = bill.saleMan;
    if (bill.member && !bill.cardId.empty()) {
      line.CardId = bill.cardId;
      line.CardNo = bill.cardNo;
    }
  }
  return result;
}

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

Outcome SaleGoodImpl::checkReturnBySheet(SaleFlow&) { return Outcome::Fail(NotBuilt("按单退货")); }
Outcome SaleGoodImpl::checkReturnNumber() { return Outcome::Fail(NotBuilt("按单退货")); }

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
