// Line prices: the zero-price step with its price dialog, the member's last price, the price of an
// 18-character scale code, the line amount rule, the catering details of a bill's first line and
// the cashier's discount limits.
#include <mutex>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

// Asks the cashier for a price when the line has none, and writes the answer to the line. A
// failure with an empty message means that the cashier has already seen the reason or has just
// answered No. On a late failure the line already carries the typed price.
Outcome SaleGoodImpl::checkZeroSalePrice(SaleFlow& line) {
  if (line.SalePrice > 0) return Outcome::Ok();
  std::string way;
  bool bySheet = false;
  {
    // Held only for the two reads; the price dialog below waits for the cashier and must not block
    // the bill.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    way = gvar::CurSaleData->CurSaleWay;
    bySheet = gvar::CurSaleData->IsReturnBySheet;
  }
  // Returns by sheet, and ways other than "A" and "B", keep their price of 0 without a question.
  if (!(way == "A" || (way == "B" && !bySheet))) return Outcome::Ok();

  auto s = gfunc::CurSaleParams.Load();
  GoodsDetailResp req = DetailPayload(line, "plu", false);
  req.MeasureType = "";
  req.Price = gfunc::RoundToDecimalPlace(line.SalePrice, s->QtyDecimals);
  req.Amount = gfunc::RoundToDecimalPlace(line.SaleMoney, s->QtyDecimals);
  // Weighed lines keep the weight decimals even when pos_no_input_dec limits the others to whole
  // quantities. The line's own MeasureType is read, since the one in the request was just emptied.
  req.PosSaleNumPoint =
      line.MeasureType == "1" ? kWeightDecimals : (s->pos_no_input_dec ? 0 : s->QtyDecimals);
  PageAnswer a = Pages->CallUIFunc("prc", "CallFunc", model::ToJson(req), true);
  if (a.Code != 200) {
    logger::Error("调用输入价格界面出错:%+v", a.Msg);
    return Outcome::Fail("调用输入价格界面出错!");
  }
  auto answer = DecodeAnswer<SaveDetailReq>(a.Data);
  if (answer.DialogResult != "OK") return Outcome::Fail("取消输入价格!");
  // The same limit holds for a unit price and for a typed total, as both arrive in Price.
  if (answer.Price > 9999999) {
    Pages->MsgBox("请正确输入价格(不能超过9999999)", "OK", "OK");
    return Outcome::Fail("");
  }
  double price = answer.Price;
  // Cleared first, so that a total typed earlier does not stay beside a price entered now.
  line.TypedMoney = 0;
  // A total entered for a line without quantity cannot be divided: it is taken as the price.
  // Otherwise the total is the line's amount, its unit price kept at the price decimals.
  if (answer.PriceType == 1 && line.SaleQnty != 0) {
    const gfunc::TypedLineAmount a =
        gfunc::LineAmountAsTyped(0, line.SaleQnty, gfunc::Cents(answer.Price), kPriceDecimals);
    price = a.SalePrice;
    // A total of 10 for 3 pieces has no exact unit price, so the amount is kept on the line next
    // to the rounded price instead of being multiplied back from it.
    line.TypedMoney = a.SaleMoney;
  }
  // Both prices are set alike, so the typed price does not count as a discount when the price and
  // discount keys compare them.
  line.SourcePrice = price;
  line.SalePrice = price;
  // The member price, the lowest price and the zero-price rules apply to way "A" only; a return
  // takes the typed price as it is.
  if (way == "A") {
    // A negative price becomes 0 here and then has to pass the zero-price rules below.
    if (line.SalePrice < 0) line.SalePrice = 0;
    line.VipPrice = line.SalePrice;
    // A SaleMinPrice of 0 means no limit. With 5 set, 4.99 is refused, and so is 0, before the
    // zero-price settings are looked at.
    if (line.SaleMinPrice > 0 && gfunc::CompareMoney(line.SaleMinPrice, line.SalePrice) > 0) {
      Pages->MsgBox(Format("商品[%s]价格不能低于最低限价:%.2f", line.ItemNo, line.SaleMinPrice),
                    "OK", "OK");
      return Outcome::Fail("");
    }
    if (line.SalePrice == 0) {
      if (!s->pos_prc_zero_sale) return Outcome::Fail("售价为0,不允许销售!");
      // The question comes only where zero prices are permitted at all, and its default answer is
      // "No".
      if (s->pos_zero_sale_alert &&
          Pages->MsgBox("当前商品售价是零,是否允许销售?", "Yes|No", "No") != "Yes") {
        return Outcome::Fail("");
      }
    }
  }
  return Outcome::Ok();
}

// Offers the price this member paid last time. Offline the step is skipped and counts as passed,
// whereas a failed request or an answer that is not a number fails it.
Outcome SaleGoodImpl::checkLastVipPrice(SaleFlow& line, const std::string& cardId) {
  if (!gvar::IsOnline) return Outcome::Ok();
  // The item and card numbers are escaped because a character such as "&" in them would otherwise
  // split the query.
  const std::string url = gvar::CurServiceUrl.Get() +
                          "api/Pos/GetLastVipPrice?item_no=" + UrlEscape(line.ItemNo) +
                          "&vip_no=" + UrlEscape(cardId);
  auto body = http::Post(url, "");
  if (!body.ok()) {
    logger::Error("会员销售获取上次会员价出错:%+v", WithStack(body.status()));
    return Outcome::Fail("会员销售获取上次会员价出错!");
  }
  auto price = NumberAnswer(*body);
  if (!price) {
    logger::Error("会员销售获取上次会员价时数据转换出错:%s", *body);
    return Outcome::Fail("会员销售获取上次会员价时数据转换出错!");
  }
  // A price of 0 brings no question. If the cashier declines, the line keeps its price and
  // UseLastVipPrice is left as it was.
  if (*price != 0 &&
      Pages->MsgBox(Format("当前商品上次该会员的交易价格为:%.2f,是否取上次的会员交易价格?", *price),
                    "Yes|No", "No") == "Yes") {
    line.UseLastVipPrice = true;
    line.LastVipPrice = *price;
    line.SalePrice = *price;
  }
  return Outcome::Ok();
}

// Divides the amount in the code by its quantity: 12.80 for 0.64 gives a price of 20. A quantity
// of 0 cannot be divided by, so the price then stays as it is.
Outcome SaleGoodImpl::resetBarcodePrice(SaleFlow& line, const BarCodeResult& code) {
  if (code.ItemQnty != 0)
    line.SalePrice =
        gfunc::Round((model::FloatAsDecimal(code.ItemAmt) / model::FloatAsDecimal(code.ItemQnty)),
                     kPriceDecimals);
  return Outcome::Ok();
}

// Stores the answer on the bill, not on the line. If the page call itself fails, the details
// already there stay; a cancelled page clears them.
Outcome SaleGoodImpl::checkFoodSale(SaleFlow&) {
  PageAnswer a = Pages->CallUIFunc("food", "CallFunc", Json(""), true);
  if (a.Code != 200) {
    logger::Error("调用就餐方式界面出错:%+v", a.Msg);
    return Outcome::Fail("调用就餐方式界面出错!");
  }
  auto food = DecodeAnswer<FoodSaleResult>(a.Data);
  if (food.DialogResult == "OK") {
    {
      // Taken only once the page has closed, so the bill is not locked while the cashier types.
      std::lock_guard lock(gvar::BillLock);
      EnsureBillLocked();
      gvar::CurSaleData->FoodCardNo = food.FoodCardNo;
      gvar::CurSaleData->FoodStyle = food.FoodStyle;
      gvar::CurSaleData->FoodMark = food.FoodMark;
    }
    Pages->ShowMessage(Format("牌号:%s,就餐方式:%s%s", food.FoodCardNo, food.FoodStyle,
                              food.FoodMark.empty() ? "" : Format(",备注:%s", food.FoodMark)));
    return Outcome::Ok();
  }
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    // All three are cleared together, or a card number from an earlier answer would remain on a
    // bill whose order was cancelled.
    gvar::CurSaleData->FoodCardNo.clear();
    gvar::CurSaleData->FoodStyle.clear();
    gvar::CurSaleData->FoodMark.clear();
  }
  Pages->ShowMessage("取消收银员点单!");
  // The message is empty because the notice above has already told the cashier.
  return Outcome::Fail("");
}

// Applies the till's tail rule to a line amount; AmountDecimals of 0 or less falls back to two
// decimals. It takes no lock on the bill, so resetSaleFlowData can call it while holding BillLock.
double SaleCommonImpl::saleMoneyHandel(double amount) {
  auto s = gfunc::CurSaleParams.Load();
  return gfunc::SaleMoneyHandel(amount, s->pos_sumamt_tail,
                                s->AmountDecimals > 0 ? s->AmountDecimals : 2);
}

namespace {

// Gives 0 for a missing database, a failed query and a value of no known type, so callers cannot
// tell these from a stored 0. column becomes part of the SQL text and must be a fixed name, as
// both callers pass; operId is bound as a parameter.
float operatorNumber(const std::string& operId, const char* column) {
  auto db = ItemDbHandle();
  if (!db.ok()) return 0;
  auto v = (*db)->QueryValue(
      std::string("select ") + column + " from t_sys_operator where oper_id = ? limit 1", {operId});
  if (!v.ok()) {
    logger::Error("查询收银员折扣限额出错:%+v", WithStack(v.status()));
    return 0;
  }
  // The column may come back as a real, an integer or text; each form is converted to float.
  if (auto d = std::get_if<double>(&*v)) return static_cast<float>(*d);
  if (auto i = std::get_if<int64_t>(&*v)) return static_cast<float>(*i);
  if (auto t = std::get_if<std::string>(&*v)) return gfunc::ToFloat32(*t);
  return 0;
}

}  // namespace

// Both limits come through operatorNumber and differ only in the column they read.
float SaleCommonImpl::GetCashierDiscountRate(const std::string& operId) {
  return operatorNumber(operId, "discount_rate");
}

float SaleCommonImpl::GetCashierMaxDctAmt(const std::string& operId) {
  return operatorNumber(operId, "cashier_dct_one");
}

}  // namespace zavropos::sale
