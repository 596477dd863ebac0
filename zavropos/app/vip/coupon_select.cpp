// The selection of coupons on the payment screen: ticking or unticking one coupon, or a whole
// list, keeps the payment core's selected coupons and the per-type count, and answers the totals
// the payment would show with the selected coupons taken off.
#include "zavropos/app/vip/coupon_select.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/pay/pay_state.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/coupon_fields.h"
#include "zavropos/app/vip/member_codes.h"

namespace zavropos::vip {

namespace {

using model::ResultData;

ResultData answer(int code, std::string msg, const model::RefreshAmtParam& totals) {
  return {code, std::move(msg), model::ToJson(totals)};
}

// The refusals of both selections; nullopt when selecting may go on. Under BillLock.
std::optional<std::string> refusal() {
  if ((gvar::PayPayData && gvar::PayPayData->Caller == 1) ||
      (gvar::PaySaleData && gvar::PaySaleData->CurSaleWay == "B"))
    return "此支付方式不支持当前业务使用!!";
  if (gfunc::CurSaleParams.Load()->studydisplay) return "培训模式不能选择券!";
  return std::nullopt;
}

// The payment's totals as they stand. Under BillLock.
model::RefreshAmtParam totals() {
  model::RefreshAmtParam t;
  if (gvar::PayPayData) {
    t.TotalRemainAmt = gvar::PayPayData->TotalRemainAmt;
    t.RemainAmt = gvar::PayPayData->RemainAmt;
    t.PaedAmt = gvar::PayPayData->PaedAmt;
    t.DctAmt = gvar::PayPayData->DctAmt;
    t.ChgAmt = gvar::PayPayData->ChgAmt;
    t.Status = gvar::PayPayData->PayDataFlag;
  }
  if (gvar::PaySaleData) {
    if (gvar::PaySaleData->VipSaleState)
      t.Trmvipinfo = WithoutPassword(gvar::PaySaleData->CurVipData);
    for (const auto& l : gvar::PaySaleData->SaleList)
      t.Qty += l.MeasureType == "1" ? 1 : static_cast<int32_t>(std::ceil(l.SaleQnty));
  }
  return t;
}

void takeOff(model::RefreshAmtParam& t, const Json& coupon) {
  const double d = FieldNumber(coupon, "discountmoney");
  t.RemainAmt = gfunc::Round64(t.RemainAmt - d, 2);
  t.DctAmt += d;
}

// Lowers the type's count of a coupon taken off the selection. Under BillLock.
void lowerCount(const Json& coupon) {
  if (!gvar::PayPayData) return;
  auto& uses = gvar::PayPayData->CertUseNum;
  if (uses.empty()) return;
  auto it = uses.find(FieldText(coupon, "voucherid"));
  if (it != uses.end() && it->second > 0) --it->second;
}

bool selected(const std::string& code) {
  for (const auto& c : pay::SelectedCoupons)
    if (CouponCodeOf(c) == code) return true;
  return false;
}

// One coupon against the running totals (its count taken outside the cloud flavour); the code
// and message of the check. `counted` tells whether its count was taken.
ResultData selectOne(model::RefreshAmtParam& t, const Json& coupon, bool& counted) {
  counted = false;
  // A mall coupon (a member's list names no form) is judged against the bill as it is now, not
  // as it was when the member came; a certificate keeps the judgement of its look-up.
  if (FieldText(coupon, "Form") != "线下券") {
    ResultData now = CheckSHPBy(coupon);
    if (now.Code != 200) return {400, "此优惠券不可用：" + now.Msg, nullptr};
  } else if (!FieldTrue(coupon, "IsAvailable")) {
    return {400, "此优惠券不可用：" + FieldText(coupon, "IsAvailableMemo"), nullptr};
  }
  // The pages hand the record back: a value that is no amount never reaches the totals.
  if (std::string bad = CouponValueRefusal(coupon, "discountmoney", CouponCodeOf(coupon));
      !bad.empty())
    return {400, "此优惠券不可用：" + bad, nullptr};
  // Nothing left to pay is refused before the count is taken, so a refused coupon never counts.
  if (t.RemainAmt <= 0) return {400, "应付金额为0，不能再使用优惠券", nullptr};
  ResultData check{200, "", nullptr};
  if (gvar::CurProductType.Get() != "3") {
    check = CheckLimitUseCertNum(coupon);
    counted = check.Code == 200;
  }
  if (check.Code != 200) return check;
  const double d = FieldNumber(coupon, "discountmoney");
  const double r = gfunc::Round64(t.RemainAmt - d, 2);
  std::string msg;
  if (r < 0) {
    t.RemainAmt = 0;
    msg = "使用优惠券金额大于应付金额，将按应付金额付款！";
  } else {
    t.RemainAmt = r;
  }
  t.DctAmt = std::min(t.DctAmt + d, t.TotalRemainAmt + t.DctAmt - t.PaedAmt);
  return {200, msg, nullptr};
}

}  // namespace

ResultData RefreshSAVPay(bool select, const Json& coupon) {
  // CheckLimitUseCertNum takes BillLock itself: the selection reads and writes the payment state
  // in steps, each under the lock, on the payment screen's task (the only writer).
  model::RefreshAmtParam t;
  {
    std::lock_guard lock(gvar::BillLock);
    if (auto no = refusal()) return {400, *no, nullptr};
    t = totals();
    if (!select && pay::SelectedCoupons.empty()) return answer(400, "未选择优惠券，取消失败！", t);
    if (select)
      for (const auto& c : pay::SelectedCoupons) takeOff(t, c);
  }
  if (select) {
    bool counted = false;
    ResultData r = selectOne(t, coupon, counted);
    if (r.Code == 200) {
      std::lock_guard lock(gvar::BillLock);
      pay::SelectedCoupons.push_back(coupon);
    }
    return answer(r.Code, r.Msg, t);
  }
  std::lock_guard lock(gvar::BillLock);
  const std::string code = CouponCodeOf(coupon);
  if (selected(code)) {
    std::erase_if(pay::SelectedCoupons, [&](const Json& c) { return CouponCodeOf(c) == code; });
    lowerCount(coupon);
  }
  for (const auto& c : pay::SelectedCoupons) takeOff(t, c);
  return answer(200, "", t);
}

ResultData RefreshSAVPayList(bool select, const std::vector<Json>& coupons) {
  model::RefreshAmtParam t;
  {
    std::lock_guard lock(gvar::BillLock);
    if (auto no = refusal()) return {400, *no, nullptr};
    t = totals();
    if (!select && coupons.empty()) return answer(400, "未选择优惠券，取消失败！", t);
    if (select)
      for (const auto& c : pay::SelectedCoupons) takeOff(t, c);
  }
  if (select) {
    std::vector<Json> accepted;
    int code = 200;
    std::string msg;
    auto undo = [&] {
      std::lock_guard lock(gvar::BillLock);
      for (const auto& c : accepted) lowerCount(c);
    };
    for (const auto& c : coupons) {
      bool counted = false;
      ResultData r = selectOne(t, c, counted);
      const bool early = !FieldTrue(c, "IsAvailable") || r.Msg == "应付金额为0，不能再使用优惠券";
      if (early) {
        // Nothing of this list is kept: the counts it took are given back.
        undo();
        return answer(400, r.Msg, t);
      }
      code = r.Code;
      if (!r.Msg.empty()) msg = r.Msg;
      if (r.Code == 200) accepted.push_back(c);
    }
    std::lock_guard lock(gvar::BillLock);
    for (auto& c : accepted) pay::SelectedCoupons.push_back(std::move(c));
    return answer(code, msg, t);
  }
  std::lock_guard lock(gvar::BillLock);
  for (const auto& c : coupons) {
    const std::string code = CouponCodeOf(c);
    if (!selected(code)) continue;
    std::erase_if(pay::SelectedCoupons, [&](const Json& s) { return CouponCodeOf(s) == code; });
    lowerCount(c);
  }
  for (const auto& c : pay::SelectedCoupons) takeOff(t, c);
  return answer(200, "", t);
}

void ClearCouponSelection() {
  std::lock_guard lock(gvar::BillLock);
  pay::SelectedCoupons.clear();
  pay::CouponWriteOffResults.clear();
  pay::OnlineCouponBatchDone = false;
}

}  // namespace zavropos::vip
