// The whole bill's price change ("prc") and discount ("dct") on the payment screen: the dialog,
// the checks the dialog makes while the cashier types (limits of the operator and the items,
// another operator's grant), and the spreading of the confirmed change over the lines. "OK"
// applies only the change the last successful check prepared for this bill, key and value.
#include <cmath>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::pay {
namespace {

using gfunc::Cents;
using gfunc::FromCents;
using model::ResultData;
using sale::Format;

// Declared ahead of its definition because discountLine needs it; prices times quantities pass
// through it before they become a line's SaleMoney.
double saleMoney(double amount);

// Unit prices keep four decimals so that price times quantity lands close to the wanted amount;
// money amounts keep two.
constexpr int kPriceDecimals = 4;
constexpr int kAmountDecimals = 2;

// Two keys lead to each kind of change; callPrcOrDct folds them into "prc" or "dct", the only keys
// a prepared change carries.
bool isPrice(const std::string& key) { return key == "prc" || key == "prc_pay"; }
bool isDiscount(const std::string& key) { return key == "dct" || key == "dct_pay"; }

bool giftCertLine(const model::SaleFlow& l) { return !l.GiftcertNo.empty() && l.GiftType == "1"; }

// Payment rows other than exactly one coupon taken for free ("领用券") forbid a change.
bool paidAlready(const model::PayData& pay) {
  if (pay.PayList.empty()) return false;
  return !(pay.PayList.size() == 1 && pay.PayList[0].Memo == "领用券");
}

// Finds the line with this FlowId, the last one if several match, or null. The pointer goes into
// the given vector and is good only as long as that vector is unchanged.
const model::SaleFlow* atTotal(const std::vector<model::SaleFlow>& lines, float flowId) {
  const model::SaleFlow* found = nullptr;
  for (const auto& l : lines)
    if (l.FlowId == flowId) found = &l;
  return found;
}

// Why discountLine left a line alone. execDct names the items of Offered, FixedPrice and Forbidden
// to the cashier; Silent lines, such as gift certificates, are passed over without a message.
enum class DctSkip { None, Offered, FixedPrice, Forbidden, Silent };

// Prices one line for the discount factor as execDct does; the reason when the line stays.
DctSkip discountLine(model::SaleFlow& l, float factor, const gfunc::SaleSettings& s) {
  // A line already marked "pd" skips the checks on special and fixed prices, since its price
  // differs from the source price through an earlier discount.
  const bool pd = l.SpecFlag == "pd";
  if (!pd) {
    if (!s.pos_speprice_all && l.SalePrice != l.SourcePrice) return DctSkip::Offered;
    if (l.IsSaleprice) return DctSkip::FixedPrice;
    if (giftCertLine(l)) return DctSkip::Silent;
    // Remembers the special price from before this discount, so that a later one can start from it
    // again.
    if (l.SalePrice != l.SourcePrice) l.LowPrice = l.SalePrice;
  }
  if (!(l.AllowDiscount == "1" || s.pos_dis_new_all)) return DctSkip::Forbidden;
  double p = 0;
  if (s.pos_dis_on_source) {
    p = gfunc::Round(l.SourcePrice * factor, kPriceDecimals);
    // The lower special price wins: with source price 10, sale price 7 and factor 0.8 the result 8
    // is above 7, so the line keeps 7.
    if (l.LowPrice != 0 && p > l.LowPrice) return DctSkip::Silent;
  } else if (pd) {
    // Recovers the price from before the last discount so that discounts replace each other
    // instead of adding up: 10 at 0.9 became 9 with Discount 0.9, so 0.8 now starts from 9 / 0.9 =
    // 10 and gives 8, not 7.2.
    const double base =
        l.LowPrice != 0
            ? l.LowPrice
            : (l.Discount == 0 ? l.SalePrice : gfunc::Round(l.SalePrice / l.Discount, 2));
    p = gfunc::Round(base * factor, kPriceDecimals);
  } else {
    p = gfunc::Round(l.SalePrice * factor, kPriceDecimals);
  }
  p = std::fabs(p);
  // Discount is measured against the source price, not the price just used as base; a source price
  // of 0 cannot be divided by, so the factor itself is stored.
  l.Discount = l.SourcePrice == 0 ? factor : gfunc::Round(p / l.SourcePrice, 2);
  l.SalePrice = gfunc::Round(p, kPriceDecimals);
  l.SaleMoney = saleMoney(l.SaleQnty * l.SalePrice);
  l.PrefAmt = gfunc::Round((l.SourcePrice - l.SalePrice) * l.SaleQnty, kAmountDecimals);
  l.SpecFlag = l.SellWay == "C" ? "" : "pd";
  return DctSkip::None;
}

// Another operator takes over when the cashier's limit is too small; their id, or the refusal.
std::optional<std::string> handOver(const std::string& question, const std::string& cancelled,
                                    std::string& refusal) {
  // Both callers come here after releasing BillLock, since the question and the grant dialog wait
  // for a person. The refusal text is set exactly when no operator is returned.
  if (sale::Pages->MsgBox(question, "Yes|No", "Yes") != "Yes") {
    refusal = cancelled;
    return std::nullopt;
  }
  sale::GrantResult g = sale::SharedFuncs->PosCheckGrant("", 4);
  if (!g.granted) {
    refusal = g.msg;
    return std::nullopt;
  }
  return g.operId;
}

// One number of item.db (0 when there is no row or it cannot be read).
float itemDbNumber(const std::string& sql, const std::string& key) {
  auto db = sale::ItemDbHandle();
  if (!db.ok()) return 0;
  auto v = (*db)->QueryValue(sql, {key});
  if (!v.ok()) {
    logger::Error("查询[%s]出错:%+v", key, v.status());
    return 0;
  }
  // The column may arrive as a real, an integer or text, and each is converted; a value of another
  // kind counts as 0.
  if (auto d = std::get_if<double>(&*v)) return static_cast<float>(*d);
  if (auto i = std::get_if<int64_t>(&*v)) return static_cast<float>(*i);
  if (auto t = std::get_if<std::string>(&*v)) return gfunc::ToFloat32(*t);
  return 0;
}

double saleMoney(double amount) { return sale::iSaleCommon->saleMoneyHandel(amount); }

}  // namespace

float PayCommonImpl::GetCashierDiscountRate(const std::string& operId) {
  return sale::iSaleCommon->GetCashierDiscountRate(operId);
}
float PayCommonImpl::GetCashierMaxDctAllAmt(const std::string& operId) {
  // This product type has no lookup in the operator table; the large figure stands for a limit
  // that ordinary bills do not reach.
  if (gvar::CurProductType.Get() == "3") return 99999;
  return itemDbNumber("select cashier_dct_all from t_sys_operator where oper_id = ? limit 1",
                      operId);
}
// An item without a row gives 0, which no discounted price falls below, so such an item has no
// lower bound in checkDct.
float PayCommonImpl::GetItemMinSalePrice(const std::string& itemNo) {
  return itemDbNumber("select sale_min_price from t_bd_item_info where item_no = ? limit 1",
                      itemNo);
}

// Asks for the grant first, then hands over to the check for the key. A discount is measured by
// the limits of whoever gave the grant, a price change by those of the cashier at first. An
// unknown key is refused with an empty message.
ResultData PayMainImpl::checkParams(const model::SavePrcOrDctReq& req) {
  sale::GrantResult g = sale::SharedFuncs->PosCheckGrant(OperId(), 4);
  if (!g.granted) return {400, g.msg, nullptr};
  if (isPrice(req.FuncId)) return checkPrc(req.Value);
  if (isDiscount(req.FuncId)) return checkDct(req.Value, g.operId.empty() ? OperId() : g.operId);
  return {400, "", nullptr};
}

// Works in three stages: the sums are taken under BillLock, the operator's limit is settled
// without it because that can open dialogs, and the result is stored under it again. The bill
// pointer goes along so that callPrcOrDct can tell whether the bill was swapped meanwhile.
ResultData PayMainImpl::checkPrc(double value) {
  auto s = gfunc::CurSaleParams.Load();
  std::shared_ptr<model::SaleData> bill;
  std::vector<model::SaleFlow> backup;
  // Sums in whole cents, so comparisons with 0 are exact: current is the amount before the change,
  // fixed the part of it on lines that may not be repriced, changeable the present money of lines
  // that allow it.
  int64_t current = 0, fixed = 0, changeable = 0;
  std::string refusal;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData) return {400, "支付数据未初始化!", nullptr};
    bill = gvar::PaySaleData;
    const auto& pay = *gvar::PayPayData;
    if (paidAlready(pay)) return {400, "已有部分付款,不能再议价!", nullptr};
    if (Cents(pay.TotalRemainAmt) == 0) return {400, "整单金额为0，无须改价!", nullptr};
    if (!s->pos_speprice_all)
      for (const auto& l : bill->SaleList)
        if (l.SalePrice != l.SourcePrice)
          return {400, "此单含优惠、折扣商品不允许整单议价!", nullptr};
    // Amounts are taken from this copy rather than from the bill's present prices, so an earlier
    // price change does not enter the new one. Without it, and without pos_dis_on_source, current
    // stays 0 and the check refuses below.
    if (gvar::CurSaleData) backup = gvar::CurSaleData->BackupSaleList;
    for (const auto& l : bill->SaleList) {
      if (giftCertLine(l) || (!s->pos_speprice_all && l.SourcePrice > l.SalePrice)) continue;
      int64_t amount = 0;
      if (s->pos_dis_on_source) {
        amount = l.SellWay == "C" ? 0 : Cents(l.SourceMoney);
      } else if (const auto* m = atTotal(backup, l.FlowId)) {
        amount = Cents(static_cast<double>(m->SaleQnty) * m->SalePrice);
      }
      current += amount;
      if (!s->pos_price_new_all && l.AllowChgPrice != "1") fixed += amount;
      if (l.AllowChgPrice == "1") changeable += Cents(l.SaleMoney);
    }
  }
  if (!s->pos_price_new_all && changeable == 0) return {400, "此单商品均不允许议价!", nullptr};
  // With this setting the target is 0 whatever was typed. The typed value is still stored in the
  // prepared change, because callPrcOrDct compares it with the answer.
  double newAmt = s->pricediscount == "1" ? 0 : value;
  const int64_t target = Cents(newAmt);
  std::string oper = OperId();
  float limit = PayCommon->GetCashierMaxDctAllAmt(oper);
  // Repeats until an operator's limit covers the reduction. From 100.00 to 85.00 is 1500 cents: a
  // limit of 10 asks for someone else, a limit of 20 passes. A raised price gives a negative
  // difference and passes any limit from 0 up.
  while (Cents(limit) < current - target) {
    auto other =
        handOver(Format("整单议价金额不能高于整单最高折让金额%v,是否选择其他的收银员?", limit),
                 "取消整单议价!", refusal);
    if (!other) return {400, refusal, nullptr};
    oper = *other;
    limit = PayCommon->GetCashierMaxDctAllAmt(oper);
  }
  // Also guards the divisions below, whose divisor is current - fixed, or current when nothing is
  // fixed.
  if (current - fixed == 0) return {400, "此单商品均不允许议价!", nullptr};
  // Lines that may not change keep their amount and the others share the rest: with current 100,
  // fixed 40 and target 85 the factor is (85 - 40) / (100 - 40) = 0.75. A target under 40 would
  // need negative prices and is refused.
  double factor = 0;
  if (fixed == 0) {
    factor = static_cast<double>(target) / static_cast<double>(current);
  } else if (target < fixed) {
    return {400,
            Format("整单议价可议价的金额是所有议价商品的金额汇总%v,当前低于此金额,"
                   "商品金额会出现负数,禁止议价!",
                   static_cast<float>(FromCents(current - fixed))),
            nullptr};
  } else {
    factor = static_cast<double>(target - fixed) / static_cast<double>(current - fixed);
  }
  std::lock_guard lock(gvar::BillLock);
  Prepared =
      PreparedChange{bill, "prc", value, std::fabs(factor), newAmt, FromCents(current), backup};
  return {200, "", nullptr};
}

ResultData PayMainImpl::checkDct(float value, const std::string& operId) {
  auto s = gfunc::CurSaleParams.Load();
  std::shared_ptr<model::SaleData> bill;
  std::vector<model::SaleFlow> lines;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData) return {400, "支付数据未初始化!", nullptr};
    bill = gvar::PaySaleData;
    if (paidAlready(*gvar::PayPayData)) return {400, "已有部分付款,不能再整单折扣!", nullptr};
    // A line discounted earlier normally differs from its source price too, so without this
    // setting a second discount on the whole bill stops here.
    if (!s->pos_speprice_all)
      for (const auto& l : bill->SaleList)
        if (l.SalePrice != l.SourcePrice)
          return {400, "当前商品存在特价或已打过折，不能进行整单折扣!", nullptr};
    if (Cents(gvar::PayPayData->TotalRemainAmt) == 0)
      return {400, "整单金额为0，无需折扣!", nullptr};
    lines = bill->SaleList;
  }
  if (value <= 0 || value > 99) return {400, "折扣值输入错误!值应在1-99之间!", nullptr};
  // The value is the percentage still to be paid: 90 becomes 0.9, a tenth off. Two decimals make
  // the comparison in hundredths below exact.
  const float factor = gfunc::Round(value * 0.01f, 2);
  std::string oper = operId, refusal;
  float rate = PayCommon->GetCashierDiscountRate(oper);
  // The rate is the smallest factor the operator may give: at rate 0.9 a factor of 0.8 compares as
  // 80 < 90 and needs another operator.
  while (Cents(factor) < Cents(rate)) {
    auto other = handOver("收银员的折扣度不足,是否选择其他的收银员?", "取消折扣!", refusal);
    if (!other) return {400, refusal, nullptr};
    oper = *other;
    rate = PayCommon->GetCashierDiscountRate(oper);
  }
  int64_t before = 0, after = 0;
  // Each line is a copy, so this is a trial run with the same function execDct uses later; the
  // bill itself stays as it is.
  for (auto l : lines) {
    before += Cents(l.SaleMoney);
    // A line that cannot be discounted adds the same money to both sums and is not held to the
    // item's lowest price.
    if (discountLine(l, factor, *s) != DctSkip::None) {
      after += Cents(l.SaleMoney);
      continue;
    }
    after += Cents(l.SaleMoney);
    if (Cents(l.SalePrice) < Cents(PayCommon->GetItemMinSalePrice(l.ItemNo)))
      return {400, Format("整单折扣后商品[%s]的价格小于商品最低价,请重新折扣", l.ItemNo), nullptr};
  }
  const float limit = PayCommon->GetCashierMaxDctAllAmt(oper);
  // A limit of 0 means no cap on the amount here. Otherwise a bill going from 200 to 160 gives
  // away 4000 cents and is refused at a limit of 30. Bills whose new total is not positive are not
  // measured.
  if (Cents(limit) > 0 && after > 0 && before - after > Cents(limit))
    return {400, Format("整单议价后的折让金额不能高于%v", limit), nullptr};
  std::lock_guard lock(gvar::BillLock);
  Prepared = PreparedChange{bill, "dct", value, factor, 0, 0, {}};
  return {200, "", nullptr};
}

// Takes the factor and amounts from the prepared change, not from its argument, and does nothing
// if none of this kind is waiting.
void PayMainImpl::execPrc(double) {
  auto s = gfunc::CurSaleParams.Load();
  double oldAmt = 0, newAmt = 0;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!Prepared || Prepared->Key != "prc" || !gvar::PaySaleData) return;
    const PreparedChange p = *Prepared;
    oldAmt = p.OldAmt;
    newAmt = p.NewAmt;
    auto& lines = gvar::PaySaleData->SaleList;
    for (auto& l : lines) {
      if (l.SellWay == "C" || giftCertLine(l) ||
          (!s->pos_speprice_all && l.SourcePrice > l.SalePrice))
        continue;
      const auto* m = atTotal(p.AtTotal, l.FlowId);
      // Without pos_price_new_all a line needs both its own permission and a counterpart in the
      // copy. With it, a line missing from the copy keeps its price but is still marked and
      // recalculated.
      if (!(s->pos_price_new_all || (l.AllowChgPrice == "1" && m))) continue;
      if (m) {
        // Starting from the copied price keeps repeated changes from multiplying.
        const double base = s->pos_dis_on_source ? m->SourcePrice : m->SalePrice;
        l.SalePrice = gfunc::RoundToDecimalPlace(base * p.Rate, kPriceDecimals);
      }
      l.SpecFlag = "pc";
      l.SaleMoney = saleMoney(l.SalePrice * l.SaleQnty);
      l.PrefAmt = gfunc::Round((l.SourcePrice - l.SalePrice) * l.SaleQnty, kAmountDecimals);
    }
    int64_t sum = 0;
    for (const auto& l : lines) sum += Cents(l.SaleMoney);
    // Rounding line by line can miss the agreed total. Three lines of 10.00 brought to 20.00 cost
    // 6.6667 each; if each comes to 6.67 the sum is 20.01 and d is -1 cent.
    const int64_t d = std::llabs(Cents(p.NewAmt)) - std::llabs(sum);
    if (d != 0) {
      for (auto& l : lines) {
        // The whole difference goes to the first repriced line worth more than it, here 6.67 to
        // 6.66. A quantity of 0 is passed over because the new price is divided by it. If no line
        // fits, the difference stays.
        if (l.SpecFlag != "pc" || Cents(l.SaleMoney) <= d || l.SaleMoney >= 1e10 || l.SaleQnty == 0)
          continue;
        const double target = FromCents(Cents(l.SaleMoney) + d);
        l.SalePrice = gfunc::Round(target / l.SaleQnty, kPriceDecimals);
        l.SaleMoney = saleMoney(l.SalePrice * l.SaleQnty);
        l.PrefAmt = gfunc::Round((l.SourcePrice - l.SalePrice) * l.SaleQnty, kAmountDecimals);
        // When price times quantity still misses the target, the money is set to it directly and
        // PrefAmt takes up the gap, so the sum of the two is unchanged.
        if (Cents(l.SaleMoney) != Cents(target)) {
          l.PrefAmt = FromCents(Cents(l.PrefAmt) + Cents(l.SaleMoney) - Cents(target));
          l.SaleMoney = FromCents(Cents(target));
        }
        break;
      }
    }
    // A prepared change is used once; another "OK" has to pass the checks again.
    Prepared.reset();
  }
  sale::SharedFuncs->WatchFunc("整单议价");
  logger::Info("[%d]PRC整单议价:由[%v]改为[%v]", gfunc::GetFlowCounter(), oldAmt, newAmt);
}

// Runs discountLine on the bill's own lines under BillLock and collects the items left out;
// messages follow after the lock is released.
void PayMainImpl::execDct(float) {
  auto s = gfunc::CurSaleParams.Load();
  std::vector<std::string> offered, fixedPrice, forbidden;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!Prepared || Prepared->Key != "dct" || !gvar::PaySaleData) return;
    const float factor = Prepared->Rate;
    for (auto& l : gvar::PaySaleData->SaleList) {
      switch (discountLine(l, factor, *s)) {
        case DctSkip::Offered:
          offered.push_back(l.ItemNo);
          break;
        case DctSkip::FixedPrice:
          fixedPrice.push_back(l.ItemNo);
          break;
        case DctSkip::Forbidden:
          forbidden.push_back(l.ItemNo);
          break;
        default:
          break;
      }
    }
    Prepared.reset();
  }
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& x : v) out += (out.empty() ? "" : ",") + x;
    return out;
  };
  // One message at most, by this precedence. The lines that could be discounted have their new
  // prices by now, whichever message appears; the use is counted only when there is none.
  if (!offered.empty()) {
    sale::Pages->ShowMessage(Format("商品[%s]已优惠过，不能进行整笔折扣!", join(offered)));
  } else if (!fixedPrice.empty()) {
    sale::Pages->ShowMessage(Format("商品[%s]是定价商品!不能折扣!", join(fixedPrice)));
  } else if (!forbidden.empty()) {
    sale::Pages->ShowMessage(Format("商品[%s]禁止折扣，不能进行整笔折扣!", join(forbidden)));
  } else {
    sale::SharedFuncs->WatchFunc("整单折扣");
  }
}

Outcome PayMainImpl::callPrcOrDct(const std::string& key) {
  const std::string title = isDiscount(key) ? "整单折扣" : "整单议价";
  model::PrcOrDctResp payload;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData) return Outcome::Fail("销售数据未初始化!");
    int64_t amt = 0, pref = 0;
    double num = 0;
    for (const auto& l : gvar::PaySaleData->SaleList) {
      // The dialog lists only lines with a price reduction or increase against the source price,
      // so the totals sent along cover those lines and not the whole bill.
      if (Cents(l.PrefAmt) == 0) continue;
      model::PrcOrDctGoodsItem g;
      g.ItemName = l.ItemName;
      g.SaleMoney = gfunc::Round(l.SaleMoney, 2);
      g.SaleQnty = gfunc::Round(l.SaleQnty, gfunc::CurSaleParams.Load()->QtyDecimals);
      g.PrefAmt = gfunc::Round(l.PrefAmt, 2);
      // Sums the rounded figures, so the totals agree with the rows shown.
      amt += Cents(g.SaleMoney);
      pref += Cents(g.PrefAmt);
      num += g.SaleQnty;
      payload.GoodsList.push_back(g);
    }
    payload.TotalAmt = FromCents(amt);
    payload.TotalDiscount = FromCents(pref);
    payload.TotalNum = static_cast<float>(num);
  }
  // Called without BillLock, which the checks made during the dialog take themselves.
  sale::PageAnswer a = sale::Pages->CallUIFunc(key, "CallPayFunc", model::ToJson(payload), true);
  if (a.Code != 200) {
    logger::Error("调用%s界面出错:%+v", title, a.Msg);
    return Outcome::Fail(a.Msg);
  }
  auto answer = sale::DecodeAnswer<model::SavePrcOrDctReq>(a.Data);
  // Leaving the dialog drops what was prepared, so it cannot be applied by a later "OK", and
  // counts as success.
  if (answer.DialogResult != "OK") {
    std::lock_guard lock(gvar::BillLock);
    Prepared.reset();
    return Outcome::Ok();
  }
  const std::string family = isDiscount(answer.FuncId) ? "dct"
                             : isPrice(answer.FuncId)  ? "prc"
                                                       : "";
  bool current = false;
  {
    std::lock_guard lock(gvar::BillLock);
    // All of bill, kind and value must match. If 85 was checked but the answer says 80, or the
    // bill was replaced meanwhile, the checks run again first and may ask for another operator.
    current = Prepared && Prepared->Bill == gvar::PaySaleData && Prepared->Key == family &&
              Prepared->Value == answer.Value;
  }
  if (!current) {
    ResultData check = checkParams(answer);
    if (check.Code != 200) return Outcome::Fail(check.Msg);
  }
  if (family == "prc") execPrc(answer.Value);
  if (family == "dct") execDct(answer.Value);
  // The order matters: the sale's amount is refreshed from the changed lines, then the payment is
  // calculated, then the screen is updated. A failure ends the chain, but the new line prices
  // stay.
  sale::PayCallbacks cb = TakeCallbacks();
  if (cb.RefreshSaleAmt) {
    if (Outcome o = cb.RefreshSaleAmt(); !o.ok) return o;
  }
  if (Outcome o = PayCommon->CalcPayAmt(); !o.ok) return o;
  return PayCommon->RefreshPayData();
}

}  // namespace zavropos::pay
