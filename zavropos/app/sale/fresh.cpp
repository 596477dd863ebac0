// The quantity and price of a scale-code line and the weight of a weighed item entered by code,
// as item entry needs them.
#include <cmath>
#include <mutex>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/scale_keys.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

// Turns the bare digits of a scale code into a quantity: 750 with three decimals is 0.75.
float scaled(float q, int decimals) {
  return static_cast<float>(model::FloatAsDecimal(q) / std::pow(10.0, decimals));
}

// Compares whole thousandths, since equal weights may differ in a float's last bits: 0.4561 and
// 0.4564 both count as 456.
bool sameQuantity(float a, float b) {
  return std::llround(model::FloatAsDecimal(a) * 1000.0) ==
         std::llround(model::FloatAsDecimal(b) * 1000.0);
}

// A line of the bill with the same item and exactly this quantity exists.
bool sameWeightOnBill(const SaleFlow& line, float qty) {
  // The lock is held for the search only, so setWeightData can ask the cashier about a repeat
  // without blocking the bill.
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  for (const auto& l : gvar::CurSaleData->SaleList)
    if (l.ItemNo == line.ItemNo && sameQuantity(l.SaleQnty, qty)) return true;
  return false;
}

}  // namespace

// Settles one quantity and writes it both to the line and back into the decoded code. Measure
// types other than "1" and "2" keep the decoded quantity unscaled.
Outcome SaleGoodImpl::checkFreshData(SaleFlow& line, BarCodeResult& code) {
  auto s = gfunc::CurSaleParams.Load();
  float q = code.ItemQnty;
  if (line.MeasureType == "1" || line.MeasureType == "2") {
    const bool weighed = line.MeasureType == "1";
    const int decimals = static_cast<int>(weighed ? s->pos_plu_freshqty : s->pos_plu_freshqty_js);
    if (code.IsFreshCode) {
      // The doubling comes before the scaling: 00750 becomes 1500, and with three decimals 1.5.
      if (weighed && s->pos_qty_to_kg && s->pos_plu_id_format) q = q * 2;
      q = scaled(q, decimals);
    } else {
      // Outside a scale code the quantity is already in units, so it is rounded and not divided.
      q = gfunc::Round(q, decimals);
    }
  }
  // No quantity means that it must come from the amount: 15.00 at a price of 12.00 gives 1.25. The
  // price check runs first because the division needs its price; a price still at zero or below
  // gives quantity 0 instead of a division by zero.
  if (q == 0) {
    Outcome price = iSaleGood->checkZeroSalePrice(line);
    if (!price.ok) return price;
    q = line.SalePrice <= 0
            ? 0
            : gfunc::Round(static_cast<float>(model::FloatAsDecimal(code.ItemAmt) /
                                              model::FloatAsDecimal(line.SalePrice)),
                           s->QtyDecimals);
  }
  // Only the increase over the quantity already on the line is held against the stock: from 1 to
  // 3.5 with 2 in stock, 2.5 is too much.
  const double raw = line.SaleQnty;
  if (s->pos_stock_decimal && line.ItemStock == "1" && s->pos_chk_stock_qty &&
      (s->pos_non_stock_alert || !s->pos_non_stock_sale) && line.SellWay == "A" &&
      model::FloatAsDecimal(q) - model::FloatAsDecimal(raw) >
          model::FloatAsDecimal(line.StockNum)) {
    Pages->ShowMessage("商品库存超过限制,数量自动重置为0.01");
    line.SaleQnty = 0.01f;
  } else {
    line.SaleQnty = q;
  }
  line.IsFreshItem = code.IsFreshCode;
  line.BarcodeType = code.BarcodeType;
  line.BarcodeQty = q;
  line.BarcodeAmt = code.ItemAmt;
  // Must precede resetBarcodePrice, which is given this code and is skipped for a zero quantity.
  code.ItemQnty = q;
  if (code.Input.size() == 18 && q != 0) iSaleGood->resetBarcodePrice(line, code);
  if (s->recordbarcode && code.IsFreshCode)
    logger::Info("扫描的生鲜条码：%s,解析结果:【货号：%s,数量：%.3f,金额：%.4f】", code.Input,
                 code.ItemNo, q, code.ItemAmt);
  return Outcome::Ok();
}

// Takes the weight from the scale if one is configured, otherwise from the quantity dialog. A
// failed Outcome leaves the line's SaleQnty as it was.
Outcome SaleGoodImpl::setWeightData(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  const float maxQty = static_cast<float>(s->pos_max_sale_qty);
  if (ScaleConfigured) {
    if (s->cz_check_unstable && !ScaleStable) {
      Pages->ShowMessage("当前秤重未稳定,请重试!");
      return Outcome::Fail("当前秤重未稳定,请重试!");
    }
    // Stays 0 when the page fails, is cancelled, gives a weight out of range or a repeat is
    // declined; the check for weight <= 0 below then refuses them together.
    float weight = 0;
    if (s->pos_is_showwgt) {
      GoodsDetailResp req;
      req.ItemNo = line.ItemNo;
      req.ItemName = line.ItemName;
      req.Price = gfunc::RoundToDecimalPlace(line.SalePrice, s->QtyDecimals);
      req.PosSaleNumPoint = kWeightDecimals;
      req.PosSaleAmtPoint = 2;
      PageAnswer a = Pages->CallUIFunc("weight", "CallFunc", model::ToJson(req), true);
      auto answer = DecodeAnswer<SaveDetailReq>(a.Data);
      if (a.Code != 200) {
        logger::Error("打开重量确认界面出错:%+v", a.Msg);
      } else if (answer.DialogResult == "OK") {
        if (answer.Number < 0.001f || answer.Number >= maxQty) {
          Pages->ShowMessage(Format("请正确读取重量值(0.001 - %.3f)!", maxQty));
        } else if (sameWeightOnBill(line, answer.Number) &&
                   Pages->MsgBox("已存在相同重量的商品,请确认是否重复录入?", "OK|Cancel",
                                 "Cancel") != "OK") {
        } else {
          weight = answer.Number;
        }
      }
    } else {
      weight = ScaleWeight.load();
      // The weight on screen goes on the line unasked: it passes the bound the weight page holds
      // a cashier to, or a garbled reading would be sold.
      if (!std::isfinite(weight) || weight >= maxQty)
        return Outcome::Fail(Format("请正确读取重量值(0.001 - %.3f)!", maxQty));
    }
    if (weight <= 0) return Outcome::Fail("请放置商品称重!");
    if (!s->pos_continuity_get_weight) {
      line.SaleQnty = weight;
      return Outcome::Ok();
    }
    std::string msg;
    {
      std::lock_guard lock(gvar::BillLock);
      EnsureBillLocked();
      auto& bill = *gvar::CurSaleData;
      // Goods are added without clearing the scale, so the line gets the difference: 0.800 after
      // 0.500 is 0.300. Reading and updating TotalWeight under one lock keeps the same goods from
      // being counted twice.
      if (model::FloatAsDecimal(weight) > model::FloatAsDecimal(bill.TotalWeight)) {
        line.SaleQnty = gfunc::Round64(
            model::FloatAsDecimal(weight) - model::FloatAsDecimal(bill.TotalWeight), 4);
        bill.TotalWeight = weight;
        bill.CurItemTotalAmt = gfunc::Round(Times(line.SalePrice, line.SaleQnty), 2);
        return Outcome::Ok();
      }
      msg = sameQuantity(weight, bill.TotalWeight) ? "请继续放置商品称重!" : "未取到重量!";
      // The deposit modifier goes back on the bill, so that it applies to the next try.
      if (line.IsJC) bill.IsJCItemNo = true;
    }
    // Shown after the lock is released, as the box waits for the cashier.
    Pages->MsgBox(msg, "OK", "OK");
    return Outcome::Fail(msg);
  }
  // Without a prompt the line keeps the quantity it came with.
  if (s->pos_weight_noprompt) return Outcome::Ok();
  GoodsDetailResp req = DetailPayload(line, "plu", false);
  req.MeasureType = line.MeasureType;
  req.Price = gfunc::RoundToDecimalPlace(line.SalePrice, s->QtyDecimals);
  req.Amount = gfunc::RoundToDecimalPlace(line.SaleMoney, s->QtyDecimals);
  req.PosSaleNumPoint = kWeightDecimals;
  PageAnswer a = Pages->CallUIFunc("num", "CallFunc", model::ToJson(req), true);
  if (a.Code != 200) {
    logger::Error("打开数量输入界面出错:%+v", a.Msg);
    return Outcome::Fail(a.Msg);
  }
  auto answer = DecodeAnswer<SaveDetailReq>(a.Data);
  // A cancelled dialog fails with an empty message, whereas a number out of range is explained.
  if (answer.DialogResult != "OK") return Outcome::Fail("");
  if (answer.Number < 0.001f || answer.Number >= maxQty)
    return Outcome::Fail(Format("请正确输入数量值(0.001 - %.3f)", maxQty));
  if (sameWeightOnBill(line, answer.Number) &&
      Pages->MsgBox("已存在相同重量的商品,请确认是否重复录入?", "OK|Cancel", "Cancel") != "OK") {
    return Outcome::Fail("");
  }
  line.SaleQnty = answer.Number;
  return Outcome::Ok();
}

}  // namespace zavropos::sale
