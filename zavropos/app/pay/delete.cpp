// Deleting the last payment line: its tender is undone first (a stored-value payment cancelled,
// an online coupon given back, a gift certificate released at the back office); online-channel
// rows are kept, since deleting them would forget money the customer paid, and so are the rows
// a bill's cloud commit carries (stored value, cloud coupons and points) once it charged them or
// may have.
#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay {
namespace {

Outcome releaseGift(const model::TRmPayflow& row) {
  using sale::UrlEscape;
  const std::string url = gvar::CurServiceUrl.Get() +
                          "api/ZavroPos/UpdateGift?branchNo=" + UrlEscape(gvar::CurBranchNo.Get()) +
                          "&cashierNo=" + UrlEscape(OperId()) +
                          "&giftcertNo=" + UrlEscape(row.PayCard) +
                          "&flowNo=" + UrlEscape(row.FlowNo) + "&isCertUse=true&IsUse=false";
  auto body = http::PostJson(url, http::HttpProxy(), Json(""));
  if (!body.ok()) return Outcome::Fail(sale::Format("退优惠券失败:%v", body.status().message()));
  Json reply = base::ParseJson<Json>(*body);
  const Json* success = webshell::Member(reply, "Success");
  const Json* message = webshell::Member(reply, "Message");
  const std::string text = message && message->is_string() ? message->get<std::string>() : "";
  if (!success || !success->is_boolean() || !success->get<bool>())
    return Outcome::Fail("退优惠券失败:" + text);
  return Outcome::Ok();
}

}  // namespace

std::string CloudCommitCode(const std::string& payWay) {
  if (gvar::CurProductType.Get() != "3") return "";
  std::string code;
  for (const model::TBdPaymentInfo& w : gfunc::PayWayList.Get())
    if (w.PayWay == payWay && (w.PayCode == "YHJ" || w.PayCode == "SCO")) code = w.PayCode;
  return code;
}

Outcome PayMainImpl::delPay() {
  std::optional<model::TRmPayflow> last;
  bool busy = false;
  {
    std::lock_guard lock(gvar::BillLock);
    busy = gvar::PayPayData && gvar::PayPayData->IsBusy;
    if (gvar::PayPayData && !gvar::PayPayData->PayList.empty())
      last = gvar::PayPayData->PayList.back();
  }
  if (busy) {
    logger::Info("正在支付中,不能删除!");
    return Outcome::Fail("正在支付中,不能删除!");
  }
  Outcome result = Outcome::Ok();
  if (last) {
    const model::TRmPayflow& row = *last;
    const std::string commitCode = row.PayWay == "SAV" ? "" : CloudCommitCode(row.PayWay);
    if (IsOnlineRow(row.PayWay)) {
      result = Outcome::Fail("线上支付记录不能删除,请先退款!");
    } else if (!commitCode.empty()) {
      // Nothing undoes it at the platform: once the commit charged it, or may have, it stays.
      if (std::string fixed = Completion ? Completion->CommittedRowsFixed() : ""; !fixed.empty()) {
        const std::string text =
            (commitCode == "YHJ" ? "优惠券取消失败:" : "积分付款取消失败:") + fixed;
        logger::Info("%s", text);
        result = Outcome::Fail(text);
      }
    } else if (row.PayWay == "SAV") {
      // The platform keeps what the bill's commit charged: the row stays with the bill.
      if (std::string fixed = Completion ? Completion->StoredValueRowsFixed() : "";
          !fixed.empty()) {
        logger::Info("储值卡取消失败:%s", fixed);
        result = Outcome::Fail("储值卡取消失败:" + fixed);
      } else {
        auto [answer, number] =
            vip::iVipPay->PaySavCancel(row.CardNo, row.PayAmount, row.OperOrderno, "", "取消");
        (void)number;
        if (answer.Code != 200) result = Outcome::Fail("储值卡取消失败:" + answer.Msg);
      }
    } else if (row.PayWay == "SHP") {
      if (row.PayCard.empty()) {
        result = Outcome::Fail("优惠券取消失败:券号为空！");
      } else if (row.Memo.find("线上优惠券") != std::string::npos) {
        auto [id, status] = gfunc::ToInt64(row.PayCard);
        if (!status.ok() || std::to_string(id) != row.PayCard) {
          result = Outcome::Fail("退优惠券失败:券号[" + row.PayCard + "]错误");
        } else {
          vip::RefundCoupon refund;
          refund.Refcoupon.push_back(id);
          model::ResultData r = vip::iCoupon->RefundALLCoupon(refund, 1, "", "");
          if (r.Code != 200) result = Outcome::Fail("退优惠券失败:" + r.Msg);
        }
      } else {
        result = releaseGift(row);
      }
      if (result.ok) {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PayPayData) {
          auto& uses = gvar::PayPayData->CertUseNum;
          auto it = uses.find(row.Voucherid);
          if (!row.Voucherid.empty() && it != uses.end() && it->second > 0) --it->second;
        }
      }
    }
    if (result.ok) {
      {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PayPayData && !gvar::PayPayData->PayList.empty())
          gvar::PayPayData->PayList.pop_back();
      }
      if (Completion) Completion->RowsChanged();
      PayCommon->CalcPayAmt();
      PayCommon->RefreshPayData();
    }
  }
  sale::SharedFuncs->WatchFunc("结算删除");
  return result;
}

}  // namespace zavropos::pay
