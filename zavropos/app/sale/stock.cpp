// The stock checks: item entry, quantity raises, batches, the local sums of what was not uploaded
// yet, the back office's stock of an item or a batch, and the stock query key.
#include "zavropos/app/sale/stock.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/combinations.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Both stock requests use this path: the batch query fills itemBarcode, the whole-item query sends
// it empty.
constexpr const char* kStockPath = "api/POS/GetItemStockQtyForCombineSta";

// Quantities compared on their shown decimals (four are more than any quantity carries), so
// 0.6 + 0.01 against 0.61 is equal and not a float's rounding away.
int64_t qtyUnits(double v) { return std::llround(v * 10000.0); }
// Float quantities pass through here before they are added, subtracted or multiplied, so the sums
// work on the decimals and not on the float's binary tail.
double dec(float v) { return model::FloatAsDecimal(v); }

// SUM over no rows gives SQL NULL, which matches none of the three types and ends as 0: nothing
// waiting for upload. Text is read by its leading number, and text without one also gives 0.
float valueAsFloat(const db::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<float>(*i);
  if (const auto* d = std::get_if<double>(&v)) return static_cast<float>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return std::strtof(s->c_str(), nullptr);
  return 0;
}

// A database that cannot be opened and a query that fails take the same path: logged, then a
// failure with 0. Callers must test the Outcome first, because 0 is also a valid sum.
std::pair<Outcome, float> unUploaded(const std::string& sql, const db::Args& args) {
  auto db = SaleDbHandle();
  Result<db::Value> v = db.ok() ? (*db)->QueryValue(sql, args) : Result<db::Value>(db.status());
  if (!v.ok()) {
    logger::Error("查询未上传的销售数量出错:%+v", WithStack(v.status()));
    return {Outcome::Fail("查询未上传的销售数量出错"), 0};
  }
  return {Outcome::Ok(), valueAsFloat(*v)};
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The bill fields the entry checks read, copied at one moment.
struct BillWay {
  std::string way;
  bool openOrder = false;
};
// EnsureBillLocked comes first because the current bill may be absent. The lock ends with the
// return, so the caller can go on to requests and dialogs without holding it.
BillWay billWay() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  return {gvar::CurSaleData->CurSaleWay, gvar::CurSaleData->IsOpenCusOrderFlow};
}

std::string batchPrefix(const model::SaleFlow& line) {
  return line.StockType == "P" ? "批次号[" + line.ItemBarcode + "]的" : "";
}

// Each part needs its ItemQty times the bundles asked for: 3 bundles with 2 of a part need 6, so a
// stock of 10 with 5 not uploaded leaves 5 and is short. The loop does not stop at the first
// shortage, so the text names every short part. A refusal wins over a warning when both lists are
// filled.
Outcome bundleCheck(const model::SaleFlow& line, double total, const std::string& branch) {
  auto s = gfunc::CurSaleParams.Load();
  auto [ok, parts] = getListCombsplit(line.ItemNo);
  if (!ok.ok) return Outcome::Fail("查询成分商品信息出错");
  std::string refusal, warning;
  for (const auto& part : parts) {
    const float stock = Queries->getItemStockQty(branch, part.ItemNo);
    auto [uo, unsent] = getUnUploadQty(part.ItemNo);
    if (!uo.ok) return uo;
    const double free = dec(stock) - dec(unsent);
    // A part with nothing left counts as short even when the quantity needed is 0.
    const bool shortOf =
        qtyUnits(dec(part.ItemQty) * total) > qtyUnits(free) || qtyUnits(free) == 0;
    if (!shortOf) continue;
    // The first entry names the bundle and its part, later ones only the part, so the list reads
    // as one sentence.
    auto entry = [&](std::string& list) {
      list += list.empty()
                  ? Format("商品[%s]的成分商品:[%s]的库存为:%.2f;", line.ItemNo, part.ItemNo, free)
                  : Format("[%s]的库存为:%.2f;", part.ItemNo, free);
    };
    if (!s->pos_non_stock_sale) entry(refusal);
    if (s->pos_non_stock_alert) entry(warning);
  }
  if (!refusal.empty()) return Outcome::Fail(refusal + "库存不足");
  if (!warning.empty()) return Outcome::Ok(warning + "库存不足");
  return Outcome::Ok();
}

}  // namespace

bool StockCheckActive() {
  auto s = gfunc::CurSaleParams.Load();
  return s->pos_non_stock_alert || !s->pos_non_stock_sale;
}

std::pair<Outcome, float> getUnUploadQty(const std::string& itemNo) {
  return unUploaded(
      "select SUM(sale_qnty) as qnty from t_rm_saleflow where item_no=? and (com_flag ='0' or "
      "com_flag is null)",
      {itemNo});
}

// The brackets around the two com_flag tests matter: AND binds tighter than OR, so without them
// rows with a null flag would match only on the batch, whatever their item. The null test is
// separate because "=" never matches NULL.
std::pair<Outcome, float> getUnUploadBarcodeQty(const std::string& itemNo,
                                                const std::string& batchNo) {
  return unUploaded(
      "select SUM(sale_qnty) as qnty from t_rm_saleflow where item_no=? and (com_flag ='0' or "
      "com_flag is null) and item_barcode=?",
      {itemNo, batchNo});
}

std::pair<Outcome, float> getItemBarcodeStockQty(const std::string& branchNo,
                                                 const std::string& itemNo,
                                                 const std::string& batchNo, bool onlyOnline) {
  // With onlyOnline false the request goes out whatever the online flag says, and a failure comes
  // back as a failed Outcome.
  if (onlyOnline && !gvar::IsOnline) return {Outcome::Ok(), 0};
  auto reply = BackOfficeQuery(
      kStockPath, {{"branchNo", branchNo}, {"itemNo", itemNo}, {"itemBarcode", batchNo}});
  if (!reply.ok()) {
    logger::Error("查询具体仓库具体商品对应批次库存出错:%+v", WithStack(reply.status()));
    return {Outcome::Fail("查询具体仓库具体商品对应批次库存出错!"), 0};
  }
  auto n = NumberAnswer(ReplyText(*reply));
  if (!n) {
    logger::Error("查询具体仓库具体商品对应批次库存时数据转换出错:%+v",
                  WithStack(Status::Error("不是数字: " + *reply)));
    return {Outcome::Fail("数据转换出错!"), 0};
  }
  return {Outcome::Ok(), *n};
}

// The caller gets a bare number, so a failed request looks the same as an empty stock and a check
// built on it reports a shortage.
float ZvGetItemStockQty(const std::string& branchNo, const std::string& itemNo) {
  if (!gvar::IsOnline) return 0;
  auto reply = BackOfficeQuery(kStockPath,
                               {{"branchNo", branchNo}, {"itemNo", itemNo}, {"itemBarcode", ""}});
  if (!reply.ok()) {
    logger::Error("查询商品[%s]在[%s]的库存出错:%+v", itemNo, branchNo, WithStack(reply.status()));
    return 0;
  }
  auto n = NumberAnswer(ReplyText(*reply));
  if (!n) {
    logger::Error("查询商品[%s]在[%s]的库存时数据转换出错:%s", itemNo, branchNo, *reply);
    return 0;
  }
  return *n;
}

// Compares what is on the bill plus `add` with the reported stock less the unsent sales. The cheap
// exits come first, so no stock is requested when the check is switched off, the item keeps no
// stock, a shortage would have no effect, or the till is offline. Callers tell the results apart
// by both fields: success with a text is a warning, failure with a text a refusal or a failed
// look-up.
Outcome checkItemStockQtyKeyNumBase(float onBill, model::SaleFlow& line, float add) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->pos_chk_stock_qty) return Outcome::Ok();
  auto [co, comb] = iSaleCommon->getCombsplitInfo(line.ItemNo, "4");
  if (!co.ok) return Outcome::Fail("查询商品组合信息出错");
  // A different CombItemNo means that the stock is kept under that other item. It is then read
  // under that number and scaled by ItemQty: a rest of 2 with an ItemQty of 12 becomes 24.
  const bool part = comb.CombItemNo != line.ItemNo;
  if (line.CombineSta == "0" && line.ItemStock == "0" && !part) return Outcome::Ok();
  if (!StockCheckActive() || !gvar::IsOnline) return Outcome::Ok();
  const double total = dec(add) + dec(onBill);
  const std::string branch = SharedFuncs->StockBranchNo();
  const bool batch = line.StockType == "P";

  // An empty CombineSta also lands here, since find("") returns 0. "1" goes to the bundle check
  // below, and other values pass unchecked.
  if (std::string("0234").find(line.CombineSta) != std::string::npos) {
    float stock = 0;
    if (batch) {
      auto [bo, qty] = getItemBarcodeStockQty(branch, comb.CombItemNo, line.ItemBarcode, false);
      if (!bo.ok) return bo;
      stock = qty;
    } else {
      stock = Queries->getItemStockQty(branch, comb.CombItemNo);
    }
    auto [uo, unsent] =
        batch ? getUnUploadBarcodeQty(line.ItemNo, line.ItemBarcode) : getUnUploadQty(line.ItemNo);
    if (!uo.ok) return uo;
    double available = dec(stock) - dec(unsent);
    if (part) available *= dec(comb.ItemQty);
    // Written before the decision, so the line carries the figure on a shortage too; checkStockQty
    // reads it afterwards.
    line.StockNum = static_cast<float>(available);
    // Equal is enough: 0.61 asked of 0.61 compares 6100 with 6100 units. An available stock of
    // exactly 0 never passes here, even when the total is 0 or negative.
    if (qtyUnits(total) <= qtyUnits(available) && qtyUnits(available) != 0) return Outcome::Ok();
    // A rest between 0 and 1 is still sold when pos_stock_decimal is on: with 1 asked and 0.4
    // left, 4000 units lie between 0 and 10000, so the line becomes 0.01 and passes. This must
    // follow the test above, or 0.3 asked of 0.4 would be cut to 0.01 as well.
    if (s->pos_stock_decimal && qtyUnits(available) > 0 && qtyUnits(available) < qtyUnits(1)) {
      line.SaleQnty = 0.01f;
      return Outcome::Ok();
    }
    const std::string prefix = batchPrefix(line);
    if (s->pos_non_stock_sale) {
      if (!s->pos_non_stock_alert) return Outcome::Ok();
      return Outcome::Ok(Format("请注意:%s商品[%s]在[%s]的库存为:%.2f,已不足销售!", prefix,
                                line.ItemNo, branch, available));
    }
    if (qtyUnits(dec(onBill)) > 0)
      return Outcome::Fail(Format("%s商品[%s]在[%s]的库存为：%.2f,本单已销售数量为：%.2f,库存不足",
                                  prefix, line.ItemNo, branch, available, dec(onBill)));
    return Outcome::Fail(
        Format("%s商品[%s]在[%s]的库存为：%.2f,库存不足", prefix, line.ItemNo, branch, available));
  }
  if (line.CombineSta == "1") return bundleCheck(line, total, branch);
  return Outcome::Ok();
}

// Turns the silent result into dialogs. A failed look-up while selling beyond stock is allowed
// matches neither branch below, so the sale goes on.
bool checkItemStockQtyKeyNumOnLine(float onBill, model::SaleFlow& line, float add) {
  BillWay bill = billWay();
  if (bill.way != "A" || bill.openOrder || line.IsJC) return true;
  auto s = gfunc::CurSaleParams.Load();
  Outcome base = checkItemStockQtyKeyNumBase(onBill, line, add);
  if (!base.ok && !base.msg.empty() && !s->pos_non_stock_sale) {
    std::string text = base.msg;
    if (!contains(text, "不允许销售")) text += ",不允许销售!";
    Pages->MsgBox(text, "OK", "OK");
    return false;
  }
  if (base.ok && !base.msg.empty() && s->pos_non_stock_alert) {
    std::string text = base.msg;
    if (!contains(text, "不足本单销售")) text += ",不足本单销售!";
    if (Pages->MsgBox(text, "OK|Cancel", "Cancel") == "Cancel") return false;
    // The grant's message is shown here because the caller receives only a bool.
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 37);
    if (!g.granted) Pages->ShowMessage(g.msg);
    return g.granted;
  }
  return true;
}

bool checkItemStockQtyKeyNum(float onBill, const model::SaleFlow& line, float add) {
  model::SaleFlow copy = line;
  return checkItemStockQtyKeyNumOnLine(onBill, copy, add);
}

// The batch number has to be on the line before the check, which reads ItemBarcode for both the
// request and the unsent sum. It stays there when the check refuses.
Outcome checkItemStockQty(float onBill, model::SaleFlow& line, const std::string& batchNo) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->pos_chk_stock_qty) return Outcome::Ok();
  line.ItemBarcode = batchNo;
  Outcome base = checkItemStockQtyKeyNumBase(onBill, line, line.SaleQnty);
  if (!base.ok && !base.msg.empty() && !s->pos_non_stock_sale) {
    Pages->MsgBox(base.msg, "OK", "OK");
    return base;
  }
  if (base.ok && !base.msg.empty() && s->pos_non_stock_alert) {
    if (Pages->MsgBox(base.msg, "OK|Cancel", "Cancel") != "OK") return Outcome::Fail(base.msg);
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 37);
    return g.granted ? Outcome::Ok(g.msg) : Outcome::Fail(g.msg);
  }
  return Outcome::Ok();
}

// Adds up what the bill already holds of the item, then takes one of three routes: fresh items are
// checked only for a 13-character barcode with inputplu13_is_check_stock on, items whose ItemStock
// is not "1" pass, and the rest go through the full check.
Outcome SaleGoodImpl::checkStockQty(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->pos_chk_stock_qty) return Outcome::Ok();
  double onBill = 0;
  {
    // The block ends before the checks begin, because they take BillLock themselves and may wait
    // on requests and dialogs.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    for (const auto& l : bill.SaleList) {
      if (l.ItemNo != line.ItemNo) continue;
      // A line without a positive price counts only when its SellWay is "C" on a bill whose way is
      // "A".
      if (l.SalePrice > 0 || (l.SellWay == "C" && bill.CurSaleWay == "A"))
        onBill += dec(l.SaleQnty);
    }
  }
  const float sum = static_cast<float>(onBill);
  if (line.IsFreshItem) {
    if (StockCheckActive() && line.BarcodeStr.size() == 13 && s->inputplu13_is_check_stock)
      return checkItemStockQtyKeyNumOnLine(sum, line, line.SaleQnty) ? Outcome::Ok()
                                                                     : Outcome::Fail("");
    return Outcome::Ok();
  }
  if (line.ItemStock != "1") return Outcome::Ok();
  // Batch lines are left out here; checkItemStockQty handles them once a batch is chosen.
  if (StockCheckActive() && line.StockType != "P" &&
      !checkItemStockQtyKeyNumOnLine(sum, line, line.SaleQnty)) {
    // The text is empty because the box or message was already shown; a caller needs only the
    // failure.
    return Outcome::Fail("");
  }
  if (s->pos_stock_decimal && gvar::IsOnline && !s->pos_non_stock_sale &&
      qtyUnits(dec(line.StockNum)) < qtyUnits(onBill + dec(line.SaleQnty))) {
    Pages->MsgBox(Format("%s商品[%s]在%s的库存为:%.2f,库存不足", batchPrefix(line), line.ItemNo,
                         SharedFuncs->StockBranchNo(), line.StockNum),
                  "OK", "OK");
  }
  return Outcome::Ok();
}

ResultData SaleCommonImpl::StockQuery() {
  if (BillInPayment()) return ResultData{400, "当前状态，此功能键无效!", nullptr};
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 20);
  if (!g.granted) return ResultData{400, g.msg, nullptr};
  // Whoever passed right 20 has proved who they are (the logged-in cashier, or a supervisor with
  // the password in the grant dialog): right 21 is read without a stored password.
  const std::string operId = g.operId.empty() ? CurrentOperId() : g.operId;
  const int crossBranch = SharedFuncs->PosCheckGrantBase(operId, 21, "", false).first;
  if (!gvar::IsOnline) return ResultData{400, "断网状态，操作取消!", nullptr};
  // The page receives true when right 21 is missing. If the page call fails, that is only logged
  // and the key still answers 200.
  PageAnswer a = Pages->CallUIFunc("stq", "CallFunc", Json(crossBranch != 1), false);
  if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
  return ResultData{200, "", nullptr};
}

}  // namespace zavropos::sale
