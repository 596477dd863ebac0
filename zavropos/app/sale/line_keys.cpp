// The line function keys (num, dct, prc, amt, giv, can, min) and the recomputation of every
// line's amounts that the total key runs.
#include <cmath>
#include <mutex>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/bill_logic.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/scale_keys.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// An empty msg gives a refusal without a text, as the minus key returns after it has handled a
// delete.
ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

// The bill's state and a copy of the selected line, read at one moment.
struct Selected {
  std::string posState, way;
  bool hasLines = false, isWRD = false;
  // Below 0 when no line is selected; line is then a default SaleFlow, so callers test index
  // before they rely on line.
  int index = -1;
  SaleFlow line;
};

// One lock covers all the reads, so state, way, index and line belong to the same bill. It is
// released on return: the copy does not follow later changes, and code that writes to the bill
// must lock again and check the index, as funcKeyGIV does.
Selected selected() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  const auto& bill = *gvar::CurSaleData;
  // Aggregate initialisation fills the members in declaration order, so a member added to Selected
  // must be matched here.
  Selected s{bill.PosState, bill.CurSaleWay,     !bill.SaleList.empty(),
             bill.IsWRD,    SelectedIndex(bill), {}};
  if (s.index >= 0) s.line = bill.SaleList[static_cast<size_t>(s.index)];
  return s;
}

// With discount_by_cuxiao on, a plan number or a sheet number lifts the line's own ban on price
// changes or discounts.
bool hasPlan(const SaleFlow& line) {
  return !line.CurPlan.PlanModel.PlanNo.empty() || !line.SpecSheetNo.empty();
}

// The tests a line passes before its price may be changed (prc and amt share them).
std::optional<std::string> priceRefusal(const SaleFlow& line, const gfunc::SaleSettings& s) {
  // The gift test comes first: a line of source price 5 given away at 0 would otherwise be refused
  // below as already discounted, with the wrong text.
  if (line.SellWay == "C" && line.SalePrice == 0)
    return Format("商品[%s]已赠送，不可以改价!", line.ItemNo);
  if (line.GiftType == "1") return std::string("当前商品已使用领用券，不允许改价!");
  // Only a price below the source price counts here. A line raised from 5 to 6 passes, while
  // FunKeyDCT refuses any difference.
  if (!s.pos_speprice_single && CompareAtPrice(line.SalePrice, line.SourcePrice) < 0)
    return Format("商品[%s]已优惠，不可以改价!", line.ItemNo);
  if (line.IsSaleprice) return Format("商品[%s]是定价商品，不允许改价", line.ItemNo);
  // ItemFlag "3" passes whatever AllowChgPrice says; other lines need "1" there, or the setting
  // together with a plan.
  if (line.ItemFlag != "3" && line.AllowChgPrice != "1" && !(s.discount_by_cuxiao && hasPlan(line)))
    return Format("商品[%s]不能改价!", line.ItemNo);
  return std::nullopt;
}

ResultData priceKey(const std::string& funcId, bool grantsLine) {
  // Cleared before any test, so that a right granted to an earlier key does not outlive a refusal
  // of this one.
  LineRightGranted = false;
  Selected sel = selected();
  if (!sel.hasLines) return refuse("当前无商品销售，操作取消!");
  if (sel.isWRD || sel.posState != "PLU") return refuse("当前状态，此功能键无效!");
  if (sel.index < 0) return refuse("发生异常,操作取消!");
  // The line's own rules are tested before the operator's right, so a line that cannot be changed
  // never reaches the grant check.
  if (auto why = priceRefusal(sel.line, *gfunc::CurSaleParams.Load())) return refuse(*why);
  GrantResult g = SharedFuncs->PosCheckGrant(gvar::CurOperId.Get(), 3);
  if (!g.granted) return refuse(g.msg);
  if (grantsLine) LineRightGranted = true;
  return iSaleCommon->SaveGoodsDetail(funcId, sel.line, true);
}

}  // namespace

// The input picks the change: empty opens the detail dialog (0), a number sets the quantity (1),
// "add" and "minus" step it (2 and 3). For a weighed line with a configured scale, the scale
// reading replaces all of these (4).
ResultData SaleCommonImpl::FunKeyNum(const std::string& input) {
  LineRightGranted = false;
  auto s = gfunc::CurSaleParams.Load();
  Selected sel = selected();
  if (sel.posState != "PLU" || (sel.way != "A" && sel.way != "B"))
    return refuse("当前状态，此功能键无效!");
  if (!sel.hasLines) return refuse("当前无商品销售，操作取消!");
  if (sel.index < 0) return refuse("发生异常,操作取消!");
  const SaleFlow& line = sel.line;
  int type = 0;
  float number = 0;
  if (input.empty()) {
    type = 0;
  } else if (input == "add") {
    type = 2;
  } else if (input == "minus") {
    // A step down from 1 or less would leave nothing to sell, so the line is deleted instead: 3
    // becomes 2, but 1 removes the line. The result is an empty refusal whether or not the delete
    // went through. Gift lines skip this and go on as type 3.
    if (line.SellWay != "C" && model::FloatAsDecimal(line.SaleQnty) <= 1) {
      if (iSaleDelete->CheckDelete()) iSaleDelete->SelectDelete();
      return refuse("");
    }
    type = 3;
  } else {
    number = gfunc::ToFloat32(input);
    // Text that is no number arrives as 0 as well, so "abc" and "0" get the same answer. A
    // negative number passes here and is refused by the quantity check behind SaveGoodsModifyQty.
    if (number == 0) {
      // The upper bound shown is the limit less 0.01: a limit of 1000 with two decimals reads
      // 999.99.
      float top = gfunc::Round(static_cast<float>(s->pos_max_sale_qty) - 0.01f, s->QtyDecimals);
      return refuse(Format("请正确输入数量值(0.001 - %s)", gfunc::ToString(top)));
    }
    type = 1;
  }
  const bool weighedCode = line.MeasureType == "1" && line.IsFreshItem;
  if (weighedCode && !s->pos_scalqty_modify) return refuse("称重商品不能修改数量");
  // Without a configured scale, a weighed line whose quantity may be modified keeps the typed
  // change.
  if (weighedCode && ScaleConfigured) {
    if (s->cz_check_unstable && !ScaleStable) return refuse("当前秤重未稳定,请重试!");
    float weight = ScaleWeight.load();
    // The weight on screen replaces the quantity unasked: it is held to the line's largest
    // quantity as item entry holds it, or a garbled reading would be sold.
    const float maxQty = static_cast<float>(s->pos_max_sale_qty);
    // NaN fails both this comparison and the one with 0 below, so only isfinite stops it. The
    // limit itself is refused too: with 1000, a weight of 999.999 is the largest that passes at
    // three decimals.
    if (!std::isfinite(weight) || weight >= maxQty)
      return refuse(Format("请正确读取重量值(0.001 - %.3f)!", maxQty));
    if (weight <= 0) return refuse("请放置商品称重!");
    number = weight;
    type = 4;
  }
  // Only the part before the first "|" is compared, so "vipzs|7" matches. Without a "|", find
  // returns npos and the whole flag is taken.
  if (!line.SpecFlag.empty() && line.SpecFlag.substr(0, line.SpecFlag.find('|')) == "vipzs")
    return refuse("会员赠送商品不能修改数量");
  // A gift whose source price is 0 as well is not held back here, and either of the two settings
  // lifts the ban.
  if (line.SalePrice <= 0 && line.SourcePrice > 0 && line.SellWay == "C" && !s->gi_giv_num &&
      !s->gifitem_num) {
    return refuse("当前商品为赠品不能更改数量!");
  }
  if (!line.GiftcertNo.empty()) return refuse("当前商品使用领用券不能更改数量!");
  if (type == 0) return iSaleCommon->SaveGoodsDetail("num", line, true);
  SaveDetailReq req;
  // Stays 0 for "add" and "minus"; there the type alone carries the step of one.
  req.Number = number;
  req.NumberType = type;
  return iSaleGoodsModifyQty->SaveGoodsModifyQty(req);
}

ResultData SaleCommonImpl::FunKeyDCT() {
  LineRightGranted = false;
  auto s = gfunc::CurSaleParams.Load();
  Selected sel = selected();
  if (!sel.hasLines) return refuse("当前无商品销售，操作取消!");
  if (sel.isWRD || sel.posState != "PLU") return refuse("当前状态，此功能键无效!");
  if (sel.index < 0) return refuse("发生异常,操作取消!");
  const SaleFlow& line = sel.line;
  // A plan on the line stands in for the missing permission only while discount_by_cuxiao is on.
  if (line.AllowDiscount != "1" && !(s->discount_by_cuxiao && hasPlan(line)))
    return refuse("当前商品不能折扣!");
  if (line.SellWay == "C" && line.SalePrice == 0)
    return refuse(Format("商品[%s]已赠送，不可以打折!", line.ItemNo));
  if (line.GiftType == "1") return refuse("当前商品已使用领用券，不允许打折!");
  // Any difference from the source price blocks a discount, upward ones included, unless
  // pos_speprice_single allows a second change.
  if (!s->pos_speprice_single && CompareAtPrice(line.SalePrice, line.SourcePrice) != 0)
    return refuse("当前商品已是特价或已打过折!");
  if (line.IsSaleprice) return refuse(Format("商品[%s]是定价商品，不允许改价", line.ItemNo));
  GrantResult g = SharedFuncs->PosCheckGrant(gvar::CurOperId.Get(), 3);
  if (!g.granted) return refuse(g.msg);
  // Set before the dialog opens and left set after it; the next line key that clears it ends the
  // grant.
  LineRightGranted = true;
  return iSaleCommon->SaveGoodsDetail("dct", line, true);
}

ResultData SaleCommonImpl::FunKeyPRC() { return priceKey("prc", true); }

// Passes the same checks as the price key, right 3 included, but leaves LineRightGranted false.
ResultData SaleCommonImpl::FunKeyAmt() { return priceKey("amt", false); }

// Works as a toggle: an ordinary line becomes a gift, and a gift goes back to its source price
// once the cashier confirms. Both branches change the bill's own line under the lock, then share
// the new total and the refresh at the end.
ResultData SaleCommonImpl::funcKeyGIV() {
  LineRightGranted = false;
  Selected sel = selected();
  if (sel.posState != "PLU" || sel.way != "A")
    return refuse("必须在正常销售状态并已有商品项下，才能使用赠送键赠送所选商品！");
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 2);
  if (!g.granted) return refuse(g.msg);
  // The bill is read again because it may have changed during the grant check; the tests below
  // must see the line as it is now.
  sel = selected();
  if (!sel.hasLines || sel.index < 0) return refuse("请输入商品，再使用赠送键赠送所选商品！");
  const std::string give = Trim(sel.line.IsGive);
  if (give.empty() || give == "0") return refuse("该商品不支持前台赠送！");
  if (Trim(sel.line.SpecFlag) == "vs")
    return refuse("当前是会员限量特价单特价商品价格，不允许赠送！");
  SharedFuncs->WatchFunc("赠送");

  bool makeGift = true;
  // Any answer but "Yes" leaves makeGift true, so the line stays a gift and its gift values are
  // written again.
  if (Trim(sel.line.SellWay) == "C" &&
      Pages->MsgBox("当前商品已经是赠送品，确认是否移除赠送", "Yes|No", "Yes") == "Yes") {
    makeGift = false;
    SaleFlow changed;
    BillPtr bill;
    {
      std::lock_guard lock(gvar::BillLock);
      bill = gvar::CurSaleData;
      // The lock was free while the question was open; if the selection has moved since, the index
      // could point at another line.
      if (SelectedIndex(*bill) != sel.index) return refuse("发生异常,操作取消!");
      auto& l = bill->SaleList[static_cast<size_t>(sel.index)];
      l.SellWay = "A";
      // The price comes back from SourcePrice, so a price typed before the gift is not restored. A
      // line of 2 at source price 5 returns to 5 and 10.
      l.SalePrice = l.SourcePrice;
      l.SaleMoney = l.SourceMoney;
      l.Discount = 0;
      l.PrefAmt = 0;
      changed = l;
    }
    // Runs without the lock, on the bill whose pointer was taken above.
    BillPtr after = iSaleGood->execPromotion(changed, bill);
    {
      std::lock_guard lock(gvar::BillLock);
      // The promoted bill is taken over only if the current bill is still the one that was passed
      // in; a bill replaced meanwhile must not be overwritten.
      if (gvar::CurSaleData == bill && after) gvar::CurSaleData = after;
    }
    Pages->ShowMessage(Format("取消赠送商品[%s]，数量[%.2f]", changed.ItemNo, changed.SaleQnty));
  }
  if (makeGift) {
    SaleFlow changed;
    {
      std::lock_guard lock(gvar::BillLock);
      auto& bill = *gvar::CurSaleData;
      if (SelectedIndex(bill) != sel.index) return refuse("发生异常,操作取消!");
      auto& l = bill.SaleList[static_cast<size_t>(sel.index)];
      l.SellWay = "C";
      l.SalePrice = 0;
      l.SaleMoney = 0;
      // The whole source amount becomes the saving: 2 at 5 gives 10. SourcePrice and SourceMoney
      // stay untouched, because taking the gift back reads them.
      l.PrefAmt = gfunc::Round(Times(l.SourcePrice, l.SaleQnty), 2);
      changed = l;
    }
    Pages->ShowMessage(Format("赠送商品[%s]，数量[%.2f]", changed.ItemNo, changed.SaleQnty));
  }
  Outcome o = iSaleCommon->setTotalAmt();
  // The refresh follows only a total that succeeded, and the message of whichever step failed
  // becomes the refusal.
  if (o.ok) o = iSaleCommon->refreshSaleData();
  return o.ok ? ResultData{200, "", nullptr} : refuse(o.msg);
}

ResultData SaleCommonImpl::FunKeyCAN() {
  LineRightGranted = false;
  // SelectDelete runs only after CheckDelete agrees. A refusal by either yields code 0 with no
  // message, not 400.
  if (iSaleDelete->CheckDelete() && iSaleDelete->SelectDelete())
    return ResultData{200, "", nullptr};
  return ResultData{0, "", nullptr};
}

ResultData SaleCommonImpl::FunKeyMin() {
  SharedFuncs->WatchFunc("最小化");
  // A missing parameter counts as allowed; only "1" blocks the key.
  if (gfunc::FindPosParam("windowskey").value_or("") == "1")
    return refuse("禁用Windows功能键，不能最小化！");
  PageAnswer a = Pages->CallUIFunc("min", "CallFunc", Json(""), false);
  if (a.Code == 200) return ResultData{200, "", nullptr};
  logger::Error("发送提示信息出错:%+v", a.Msg);
  return ResultData{a.Code, a.Msg, nullptr};
}

// Mode 0 works the sale amounts out afresh, mode 1 keeps those already set; any other mode
// succeeds without touching the bill.
Outcome SaleCommonImpl::resetSaleFlowData(int mode) {
  if (mode != 0 && mode != 1) return Outcome::Ok();
  auto s = gfunc::CurSaleParams.Load();
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  auto& bill = *gvar::CurSaleData;
  const bool bySheetReturn = bill.CurSaleWay == "B" && bill.IsReturnBySheet;
  int position = 0;
  for (auto& line : bill.SaleList) {
    // Renumbered from 1 by position, which closes the gaps that deleted lines leave.
    line.FlowId = static_cast<float>(++position);
    line.SourceMoney = gfunc::Round(Times(line.SaleQnty, line.SourcePrice), 2);
    // An amount of 0 is always worked out again. For 3 at 2.5 with 7.4 on the line, mode 0 gives
    // 7.5 and mode 1 keeps 7.4; a return by sheet keeps it in both modes.
    const bool keep = line.SaleMoney != 0 && (mode == 1 || bySheetReturn);
    if (!keep) line.SaleMoney = saleMoneyHandel(Times(line.SaleQnty, line.SalePrice));
    if (mode == 1) {
      line.PrefAmt = gfunc::MoneyDiff(line.SourceMoney, line.SaleMoney);
    } else {
      // Taken from the prices, so an amount kept for a return by sheet does not enter it: (3 -
      // 2.5) * 3 gives 1.5, where mode 1 would give 9 - 7.4 = 1.6.
      const double each = Decimal(line.SourcePrice) - Decimal(line.SalePrice);
      line.PrefAmt = gfunc::Round(Times(each, line.SaleQnty), 2);
    }
    if (line.IsFreshItem && line.SpecFlag.empty() && line.SellWay != "C" && s->pos_wgtxsw_format) {
      // Multiplied again from quantity and price, so the rounding below starts from the exact
      // product: 0.355 at 12 is 4.26, then 4.3 at one decimal. This also replaces an amount kept
      // above.
      if (line.BarcodeType == 2) {
        line.SaleMoney = Times(line.SaleQnty, line.SalePrice);
        line.SourceMoney = Times(line.SaleQnty, line.SourcePrice);
      }
      line.SaleMoney = gfunc::Round(line.SaleMoney, s->WeightDecimals);
      line.SourceMoney = gfunc::Round(line.SourceMoney, s->WeightDecimals);
    }
  }
  return Outcome::Ok();
}

}  // namespace zavropos::sale
