// Line edits: deleting the selected line, its quantity check and change, and the line-detail
// dialog that edits quantity, price, amount, discount and salesperson together.
#include <cmath>
#include <mutex>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/bill_logic.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/line_change.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/stock.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Whether a quantity has a decimal part: 2.5 does, 3 does not.
bool fractional(double v) {
  double d = model::FloatAsDecimal(v);
  return d != std::floor(d);
}

// Compares in ten-thousandths, so the difference between a number sent by the page and the stored
// float does not count as a change: 1.2345 and 1.23454 are the same.
bool sameQty(double a, double b) {
  return std::llround(model::FloatAsDecimal(a) * 10000.0) ==
         std::llround(model::FloatAsDecimal(b) * 10000.0);
}

// The line at `index` is still the line that was checked (the bill may have changed while a
// dialog was open).
bool sameLine(const model::SaleData& bill, int index, const SaleFlow& line) {
  // The range test comes first because the list may have become shorter. Quantity and price are
  // left out on purpose of the match: an edited line still counts as the same line.
  if (index < 0 || index >= static_cast<int>(bill.SaleList.size())) return false;
  const auto& l = bill.SaleList[static_cast<size_t>(index)];
  return l.ItemNo == line.ItemNo && l.FlowId == line.FlowId && l.Guid == line.Guid;
}

// Resets the flag on every way out of the scope, early returns and exceptions included. Create it
// only after the flag was won; a caller that found it already set must not clear it for the one
// still running. The flag has to outlive this object.
class ClearOnExit {
 public:
  explicit ClearOnExit(std::atomic<bool>& flag) : flag_(flag) {}
  ~ClearOnExit() { flag_ = false; }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// Decides only whether deleting is allowed and deletes nothing. The bill state is read under the
// lock, which is released before any message or grant dialog opens.
bool SaleDeleteImpl::CheckDelete() {
  bool allowed = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    allowed = bill.PosState == "PLU" && (bill.CurSaleWay == "A" || bill.CurSaleWay == "B") &&
              !bill.SaleList.empty();
  }
  if (!allowed) {
    Pages->ShowMessage("当前状态，此功能键无效!");
    return false;
  }
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 10);
  if (!g.granted) {
    Pages->ShowMessage(g.msg);
    return false;
  }
  return true;
}

// Copies the selected line, asks its questions without the lock, then finds the line again and
// removes it. When that empties the bill, the bill-wide settings are reset too.
bool SaleDeleteImpl::SelectDelete() {
  // exchange sets the flag and returns its old value in one step, so of two overlapping calls only
  // the first goes on.
  if (DeleteBusy.exchange(true)) return false;
  ClearOnExit clear(DeleteBusy);
  SharedFuncs->WatchFunc("删除商品");
  logger::Info("%s", "商品删除2");
  int index = -1;
  SaleFlow line;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    index = SelectedIndex(*gvar::CurSaleData);
    if (index >= 0) line = gvar::CurSaleData->SaleList[static_cast<size_t>(index)];
  }
  if (index < 0) {
    logger::Info("%s", "商品删除2.1");
    return false;
  }
  logger::Info("%s", "商品删除2.2");
  if (line.ProFlag == "1") {
    Pages->ShowMessage("当前商品为条件组合促销，不能删除！");
    return false;
  }
  auto s = gfunc::CurSaleParams.Load();
  // Applies to weighed lines without the IsContiue mark while continuous weighing is switched on.
  // The same condition later decides whether the bill's running weight is reduced.
  const bool takeOffScale =
      s->pos_continuity_get_weight && line.MeasureType == "1" && !line.IsContiue;
  if (takeOffScale && Pages->MsgBox("是否已取下秤上相应重量的商品", "Yes|No", "Yes") != "Yes")
    return false;
  bool nowEmpty = false, clearMember = false;
  {
    std::lock_guard lock(gvar::BillLock);
    auto& bill = *gvar::CurSaleData;
    // The bill may have changed while the question was open. Without this test the old index could
    // remove a different line.
    if (!sameLine(bill, index, line)) return false;
    // Keeps the running weight in step with the lines: 1.5 less a line of 0.3 leaves 1.2.
    if (takeOffScale) bill.TotalWeight = gfunc::Round64(bill.TotalWeight - line.SaleQnty, 4);
    auto& lines = bill.SaleList;
    lines.erase(lines.begin() + index);
    // A weighed fresh item can stand on several lines joined by FreshGuid; deleting one removes
    // the others of the same item as well. An empty FreshGuid joins nothing, otherwise unrelated
    // lines would go too.
    if (line.MeasureType == "1" && line.IsFreshItem && !line.FreshGuid.empty()) {
      // Runs backwards so that an erase does not shift lines still to be visited. The test comes
      // before the decrement, so the unsigned index reaches 0 without wrapping inside the body.
      for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].FreshGuid == line.FreshGuid && lines[i].ItemNo == line.ItemNo)
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Only after the last erase, so that the numbering covers the lines that remain.
    RenumberLines(lines);
    // Keep the selection on a line that exists.
    if (bill.RowIndex >= static_cast<int32_t>(lines.size()))
      bill.RowIndex = lines.empty() ? 0 : static_cast<int32_t>(lines.size()) - 1;
    nowEmpty = lines.empty();
    // An emptied bill goes back to the default salesperson and drops its IsCRD state, so nothing
    // of the deleted lines carries over to the next item.
    if (nowEmpty) {
      if (bill.IsCRD) {
        bill.IsCRD = false;
        bill.CrdOrderAmt = 0;
      }
      bill.SaleMan = gvar::DefaultSaleMan.Get();
      // Decided here under the lock but carried out below, because the page call must not run
      // while BillLock is held.
      clearMember = s->pos_delitem_cleanvip && bill.VipSaleState;
    }
  }
  if (nowEmpty) {
    iSaleCommon->setSaleMan();
    if (clearMember) {
      Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData->VipSaleState = false;
      gvar::CurSaleData->CurVipData = model::TRmVipInfo{};
    }
  }
  // The line is gone by now. A message from Refresh makes the result false but does not bring the
  // line back.
  Outcome r = Refresh();
  if (r.msg.empty()) return true;
  Pages->ShowMessage(r.msg);
  return false;
}

// Works out the new quantity from a snapshot and changes nothing on the bill. Code 200 carries the
// figures for SaveGoodsModifyQty in Data; a 200 can also carry a message, which that method treats
// as a refusal.
CheckModifyResult SaleGoodsModifyQtyImpl::checkParams(const SaveDetailReq& req) {
  CheckModifyResult result;
  auto refuse = [&](std::string msg) {
    result.Code = 400;
    result.Msg = std::move(msg);
    return result;
  };
  int index = -1;
  SaleFlow line;
  std::string way;
  std::vector<SaleFlow> lines;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    index = SelectedIndex(*gvar::CurSaleData);
    if (index >= 0) line = gvar::CurSaleData->SaleList[static_cast<size_t>(index)];
    way = gvar::CurSaleData->CurSaleWay;
    lines = gvar::CurSaleData->SaleList;
  }
  if (index < 0) return refuse("当前选中商品异常，请切换商品后重新操作！");
  auto s = gfunc::CurSaleParams.Load();
  const bool weighed = line.MeasureType == "1";
  const float maxQty = static_cast<float>(s->pos_max_sale_qty);
  const double q = line.SaleQnty;
  double n = req.Number;
  // Both ends are excluded. With a maximum of 1000 the message names 999.999 as the highest value.
  auto rangeOk = [&] { return n > 0 && n < maxQty; };
  const std::string rangeMsg =
      Format("请正确输入数量值(0.001 - %v)", gfunc::FloatText(maxQty - 0.001f));
  const std::string decimalMsg = "非称重商品禁止输入小数数量";
  // Types 0 and 1 use the typed number, 2 and 3 step by one from the present quantity and ignore
  // it, and 4 is range-checked only when pos_scalqty_modify is on. Where both tests can fail,
  // their order decides which message the cashier sees.
  switch (req.NumberType) {
    case 0:
    case 1:
      if (s->pos_no_input_dec && !weighed && fractional(n)) return refuse(decimalMsg);
      if (!rangeOk()) return refuse(rangeMsg);
      break;
    case 2:
    case 3:
      // Stepping down from 1 gives 0, which the range test refuses; a line is not removed this
      // way.
      n = q + (req.NumberType == 2 ? 1 : -1);
      if (!rangeOk()) return refuse(rangeMsg);
      if (s->pos_no_input_dec && !weighed && fractional(n)) return refuse(decimalMsg);
      break;
    case 4:
      if (s->pos_scalqty_modify && !rangeOk()) return refuse(rangeMsg);
      break;
    default:
      break;
  }
  const int decimals = weighed ? kWeightDecimals : (s->pos_no_input_dec ? 0 : s->QtyDecimals);
  const double newQty = gfunc::RoundToDecimalPlace(n, decimals);
  // Only a reduction needs right 16. It is judged on the number before rounding.
  if (model::FloatAsDecimal(q) > model::FloatAsDecimal(n)) {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 16);
    if (!g.granted) return refuse(g.msg);
  }
  // Sets a message without changing the code, so the check itself still ends with 200 and its
  // data.
  if (s->int_quantity && !weighed && fractional(n))
    result.Msg = "当前系统设置为非称重商品禁止数量输入小数!";
  // Adds up the item over all its lines, the selected one at its old quantity. Zero-price lines
  // count only as gift lines on a sale bill or as return lines.
  double sum = 0;
  for (const auto& l : lines) {
    if (l.ItemNo != line.ItemNo) continue;
    if (l.SalePrice > 0 || (l.SellWay == "C" && way == "A") ||
        (l.SalePrice == 0 && l.SellWay == "B")) {
      sum += model::FloatAsDecimal(l.SaleQnty);
    }
  }
  // Only a rise on a sale bill can use more stock. From 2 to 5, the amount handed to the stock
  // check is the increase of 3.
  if (way == "A" && model::FloatAsDecimal(newQty) > model::FloatAsDecimal(q) &&
      (s->pos_non_stock_alert || s->pos_non_stock_sale) && gvar::IsOnline) {
    const float increase =
        static_cast<float>(model::FloatAsDecimal(newQty) - model::FloatAsDecimal(q));
    // The check runs even when selling without stock is allowed; pos_non_stock_sale then only
    // keeps its result from refusing the change.
    if (!checkItemStockQtyKeyNum(static_cast<float>(sum), line, increase) &&
        !s->pos_non_stock_sale) {
      result.Code = 400;
      return result;
    }
  }
  result.Code = 200;
  result.Data = CheckModifyParams{line, index, newQty, sum, q, s->QtyDecimals, 0};
  return result;
}

// Checks again, writes the quantity and amounts to the line, runs the promotion pass without the
// lock and refreshes the totals.
ResultData SaleGoodsModifyQtyImpl::SaveGoodsModifyQty(const SaveDetailReq& req) {
  CheckModifyResult chk = iSaleGoodsModifyQty->checkParams(req);
  // All three conditions matter: the whole-number notice arrives with Code 200, and only its text
  // stops the change.
  if (chk.Code != 200 || !chk.Msg.empty() || !chk.Data) return ResultData{400, chk.Msg, nullptr};
  const CheckModifyParams& p = *chk.Data;
  const SaleFlow& line = p.Line;
  // A small number can pass the range test and still round away: 0.004 at two decimals is 0. It
  // then runs FunKeyCAN, and no line is stored with quantity 0.
  if ((req.NumberType == 1 || req.NumberType == 2 || req.NumberType == 3) &&
      p.ModifyQtyFloat32 == 0) {
    iSaleCommon->FunKeyCAN();
    SharedFuncs->WatchFunc("修改数量");
    return ResultData{400, "", nullptr};
  }
  auto s = gfunc::CurSaleParams.Load();
  // Compares the stock with what the item would total after the change: 5 on the bill with this
  // line going from 2 to 4 makes 7, too much for a stock of 6.
  if (line.ItemStock == "1" && !s->pos_stock_decimal && s->pos_chk_stock_qty && gvar::IsOnline &&
      !s->pos_non_stock_sale &&
      model::FloatAsDecimal(line.StockNum) < model::FloatAsDecimal(p.CountSaleQty) +
                                                 model::FloatAsDecimal(p.ModifyQtyFloat32) -
                                                 model::FloatAsDecimal(p.OldSaleQty)) {
    std::string batch = line.StockType == "P" ? Format("批次号[%s]的", line.ItemBarcode) : "";
    return ResultData{400,
                      Format("%s商品[%s]在%s的库存为：%v，库存不足", batch, line.ItemNo,
                             SharedFuncs->StockBranchNo(), gfunc::FloatText(line.StockNum)),
                      nullptr};
  }
  SaleFlow changed;
  BillPtr bill;
  std::string way;
  {
    std::lock_guard lock(gvar::BillLock);
    bill = gvar::CurSaleData;
    // The check may have opened dialogs since it read the line, so the bill and the index are
    // tested again before anything is written.
    if (!bill || !sameLine(*bill, p.RowIndex, line))
      return ResultData{400, "当前选中商品异常，请切换商品后重新操作！", nullptr};
    auto& l = bill->SaleList[static_cast<size_t>(p.RowIndex)];
    l.SaleQnty = p.ModifyQtyFloat32;
    // The order counts: both amounts need the new quantity, and the saving needs both amounts.
    l.SaleMoney = iSaleCommon->saleMoneyHandel(Times(l.SalePrice, l.SaleQnty));
    l.SourceMoney = gfunc::Round(Times(l.SourcePrice, l.SaleQnty), s->QtyDecimals);
    l.PrefAmt = SavingOf(l.SourceMoney, l.SaleMoney);
    // A copy taken under the lock, since the promotion pass runs after it is released.
    changed = l;
    way = bill->CurSaleWay;
  }
  // A zero-price return line and a line that used a coupon keep their price as it is: they get
  // no promotion pass, but the totals and the screen follow the new quantity all the same.
  const bool keepPrice = (line.SalePrice == 0 && line.SellWay == "B") || line.GiftType == "1";
  // On a return bill the pass runs only for return lines and only when pos_promotion_goods is on.
  if (!keepPrice && (way != "B" || (s->pos_promotion_goods && changed.SellWay == "B"))) {
    BillPtr after = iSaleGood->execPromotion(changed, bill);
    std::lock_guard lock(gvar::BillLock);
    // The result replaces the current bill only if that is still the bill the pass was given;
    // otherwise a bill started meanwhile would be overwritten.
    if (gvar::CurSaleData == bill && after) gvar::CurSaleData = after;
  }
  Outcome r = Refresh();
  SharedFuncs->WatchFunc("修改数量");
  return ResultData{r.ok ? 200 : 400, r.msg, nullptr};
}

ResultData SaleCommonImpl::SaveGoodsDetail(const std::string& funcId, const SaleFlow& line,
                                           bool check) {
  auto s = gfunc::CurSaleParams.Load();
  GoodsDetailResp payload = DetailPayload(line, "sale", true);
  payload.MeasureType = line.MeasureType;
  payload.Price = gfunc::Round(line.SalePrice, kShowDecimals);
  payload.Amount = gfunc::Round(line.SaleMoney, kShowDecimals);
  // The same choice of decimals as in the quantity check, so the page offers no digits that would
  // be rounded away.
  payload.PosSaleNumPoint =
      line.MeasureType == "1" ? kWeightDecimals : (s->pos_no_input_dec ? 0 : s->QtyDecimals);
  // A new dialog starts without approvals: a change prepared for an earlier dialog never applies.
  ClearLineChecks();
  // While the dialog is open the page can run the field checks, whose approvals the confirmation
  // below depends on.
  PageAnswer a = Pages->CallUIFunc(funcId, "CallFunc", model::ToJson(payload), true);
  if (a.Code != 200) {
    logger::Error("发送提示信息出错:%+v", a.Msg);
    // A dialog the bridge reports as failed counts as cancelled, whatever record it carries.
    return ResultData{400, a.Msg, nullptr};
  }
  auto req = DecodeAnswer<SaveDetailReq>(a.Data);
  if (req.DialogResult == "Cancel") return ResultData{400, "", nullptr};
  return iSaleGoodsDetail->SaleGoodsDetail(req, line, check);
}

ResultData SaleGoodsDetailImpl::AddGoods(const model::TBdItemInfo&) {
  return ResultData{400, "", nullptr};
}

// Applies the dialog in a fixed order: quantity, salesperson, then at most one of price, discount
// or amount. The quantity goes first because the price and discount changes compute the line's
// amounts from the live quantity.
ResultData SaleGoodsDetailImpl::SaleGoodsDetail(const SaveDetailReq& req, const SaleFlow& line,
                                                bool) {
  auto s = gfunc::CurSaleParams.Load();
  ResultData current{400, "", nullptr};
  bool qtyChanged = false;
  if (!sameQty(req.Number, line.SaleQnty)) {
    // The quantity of a weighed fresh line comes from the scale and may be changed only with
    // pos_scalqty_modify on.
    if (line.MeasureType == "1" && line.IsFreshItem && !s->pos_scalqty_modify)
      return ResultData{400, "称重商品不能修改数量", nullptr};
    current = iSaleGoodsModifyQty->SaveGoodsModifyQty(req);
    qtyChanged = true;
  }
  if (req.SaleMan != line.SaleMan) {
    bool wholeBill = false;
    {
      std::lock_guard lock(gvar::BillLock);
      EnsureBillLocked();
      auto& bill = *gvar::CurSaleData;
      // With pos_saleman_more each line has its own salesperson; otherwise the choice applies to
      // the bill and is copied to all its lines.
      if (s->pos_saleman_more) {
        int index = SelectedIndex(bill);
        if (index >= 0) bill.SaleList[static_cast<size_t>(index)].SaleMan = req.SaleMan;
      } else {
        bill.SaleMan = req.SaleMan;
        wholeBill = true;
      }
    }
    if (wholeBill) {
      iSaleCommon->setSaleMan();
      std::lock_guard lock(gvar::BillLock);
      auto& bill = *gvar::CurSaleData;
      // Reads the name back from the bill after setSaleMan has run, so the lines follow what the
      // bill holds now and not the request.
      for (auto& l : bill.SaleList) l.SaleMan = bill.SaleMan;
    }
  }
  // The dialog was given rounded values, so both sides are rounded the same way before comparing:
  // a price of 3.3333 that comes back as 3.33 is no change. PriceType decides whether Price is
  // compared as unit price or as amount, so these two cannot both be set.
  const bool priceChanged =
      req.PriceType == 0 && gfunc::Cents(gfunc::Round(line.SalePrice, kShowDecimals)) !=
                                gfunc::Cents(gfunc::Round(req.Price, kShowDecimals));
  // Brings both to one scale: 85 from the dialog and 0.85 on the line each become 8500.
  const bool discountChanged = std::llround(model::FloatAsDecimal(req.Discount) * 100) !=
                               std::llround(model::FloatAsDecimal(line.Discount) * 100 * 100);
  const bool amountChanged =
      req.PriceType == 1 && gfunc::Cents(gfunc::Round(line.SaleMoney, kShowDecimals)) !=
                                gfunc::Cents(gfunc::Round(req.Price, kShowDecimals));
  // Quantity and salesperson are already on the bill at this point; the refusal holds back only
  // the price, discount or amount and keeps the code of the quantity step.
  if (int(priceChanged) + int(discountChanged) + int(amountChanged) > 1)
    return ResultData{current.Code, "单价、折扣、金额只能修改其中一项", nullptr};
  // Save applies what the page had checked while the dialog was open. Without such an approval it
  // answers with a refusal, whatever price the record carries.
  if (priceChanged || amountChanged) return iSaveInputPrice->Save(req, line);
  if (discountChanged) return iSaveDiscount->Save(req, line);
  // A quantity change that was refused stays refused: its 400 is not turned into a success.
  if (qtyChanged && current.Code != 200) return current;
  return ResultData{200, current.Msg, nullptr};
}

ResultData SaleDepositImpl::SaveDeposit(const SaveDepositReq&) { return {400, "", nullptr}; }
ResultData SaleDepositImpl::checkParams(const SaveDepositReq&) { return {400, "", nullptr}; }

}  // namespace zavropos::sale
