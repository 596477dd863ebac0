// The coupons' part of the reconciler: a coupon written off for a payment that ended without its
// coupon payment row (the till killed after the write-off, the bill dropped) is given back, so a
// customer never loses a coupon that paid nothing; a write-off sent without an answer read is
// settled by asking the mall or releasing the certificate.
#include <mutex>
#include <set>
#include <variant>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/money_journal.h"

namespace zavropos::vip {

namespace {

using logger::Format;

// Where the coupon payment row of `card` (a mall write-off id or a certificate number) is.
RowAt findCouponRow(const std::string& flowNo, const std::string& card) {
  return FindPayRow(
      [&](const model::TRmPayflow& r) { return r.PayWay == "SHP" && r.PayCard == card; },
      "select 1 from t_rm_payflow where pay_way = 'SHP' and pay_card = ? and flow_no = ? limit 1",
      {card, flowNo});
}

// The payment of `flowNo` is still on the screen (its tender may be writing the row now).
bool paymentRunning(const std::string& flowNo) {
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PayPayData || gvar::PayPayData->FlowNo != flowNo || gvar::PayPayData->PayFinished)
    return false;
  return gvar::PayPayData->PayUIStatus == 1 ||
         (gvar::PaySaleData && gvar::PaySaleData->PosState == "PAY");
}

// The give-backs of a write-off: one applied since (the payment line deleted, the bill
// returned), or one still open (its answer lost, not known yet). A mall write-off is named by
// its id; a certificate by its number and bill.
enum class Back { None, Given, Open };
Back backOf(const MoneyMove& use, bool online, const std::string& card) {
  Back found = Back::None;
  for (const auto& m : MovesIn(online ? kMoveMallBack : kMoveGiftBack, {kMoveApplied, kMoveOpen})) {
    const bool same =
        online ? m.MainOrderNo == card : m.Memo == card && m.FlowNo == use.FlowNo && m.Id > use.Id;
    if (!same) continue;
    if (m.State == kMoveApplied) return Back::Given;
    found = Back::Open;
  }
  return found;
}

std::mutex reconcileLock;

// The open rows whose cashier was told in this run that nothing could settle them.
std::set<std::string>& told() {
  static std::set<std::string> rows;
  return rows;
}

void tellOnce(const MoneyMove& mv, const std::string& text) {
  if (!told().insert(mv.OrderNo).second) return;
  logger::Error("%s", text);
  if (pay::NotifyCashier) pay::NotifyCashier(text);
}

// Write-offs sent without an answer read (the till killed while waiting, or the answer lost and
// the coupon not listed since), once their payment has ended: a mall coupon the mall lists as
// usable was never written off; a certificate is released at the back office under its flow
// number, which frees it whether or not the write-off arrived. A mall coupon listed as used
// cannot be given back without the write-off id its answer would have carried: the row stays
// open and the cashier is told, once a run, to check it at the mall.
void settleUnanswered(CouponReconcileReport& rep) {
  // Give-backs whose answer was lost: a mall coupon is listed (usable: it went through; used: it
  // did not); a certificate's release is sent again under its bill's flow number. Those of the
  // payment on the screen are the payment's own to ask, before its next tender.
  for (const auto& mv : MovesIn(kMoveMallBack, {kMoveOpen})) {
    if (paymentRunning(mv.FlowNo)) continue;
    if (SettleMallBack(mv) == kMoveOpen) ++rep.stillOpen;
  }
  for (const auto& mv : MovesIn(kMoveGiftBack, {kMoveOpen})) {
    if (mv.Memo.empty() || paymentRunning(mv.FlowNo)) continue;
    (void)RefundALLCoupon(RefundCoupon{}, 2, mv.FlowNo, mv.Memo);
    auto now = FindMove(mv.OrderNo);
    if (now && now->State == kMoveOpen) ++rep.stillOpen;
  }
  for (const auto& mv : MovesIn(kMoveMallUse, {kMoveOpen})) {
    if (paymentRunning(mv.FlowNo)) continue;
    if (!mv.MainOrderNo.empty()) {  // its answer was read: the id kept, the state not yet
      if (!SettleMove(mv.OrderNo, kMoveApplied)) ++rep.stillOpen;
      continue;
    }
    switch (ListMallCoupon(mv.Memo)) {
      case MallListing::Usable:
        if (!SettleMove(mv.OrderNo, kMoveVoid)) ++rep.stillOpen;
        break;
      case MallListing::Used:
        ++rep.stillOpen;
        tellOnce(mv,
                 Format("券号%s 核销结果未知!单号%s未记入该券,请到商城核对", mv.Memo, mv.FlowNo));
        break;
      case MallListing::Unknown:
        ++rep.stillOpen;
        break;
    }
  }
  for (const auto& mv : MovesIn(kMoveGiftUse, {kMoveOpen})) {
    if (mv.Memo.empty() || paymentRunning(mv.FlowNo)) continue;
    RowAt at = findCouponRow(mv.FlowNo, mv.Memo);
    if (at == RowAt::Saved) {
      if (!SettleMove(mv.OrderNo, kMoveSettled)) ++rep.stillOpen;
      continue;
    }
    if (at != RowAt::None) continue;
    model::ResultData r = RefundALLCoupon(RefundCoupon{}, 2, mv.FlowNo, mv.Memo);
    if (r.Code == 200 && r.Msg.empty()) {
      if (!SettleMove(mv.OrderNo, kMoveVoid)) ++rep.stillOpen;
      logger::Info("券号%s核销结果未知,已释放", mv.Memo);
    } else {
      ++rep.stillOpen;
      logger::Error("券号%s释放失败:%s", mv.Memo, r.Msg);
    }
  }
}

}  // namespace

bool CouponRowsOpen() {
  for (const char* kind : {kMoveMallUse, kMoveGiftUse})
    if (!MovesIn(kind, {kMoveApplied, kMoveOpen}).empty()) return true;
  for (const char* kind : {kMoveMallBack, kMoveGiftBack})
    if (!MovesIn(kind, {kMoveOpen}).empty()) return true;
  return false;
}

CouponReconcileReport ReconcileCoupons() {
  CouponReconcileReport rep;
  std::lock_guard lock(reconcileLock);
  settleUnanswered(rep);
  for (const char* kind : {kMoveMallUse, kMoveGiftUse}) {
    const bool online = std::string(kind) == kMoveMallUse;
    for (const auto& mv : MovesIn(kind, {kMoveApplied})) {
      const std::string card = online ? mv.MainOrderNo : mv.Memo;
      if (card.empty()) continue;
      RowAt at = findCouponRow(mv.FlowNo, card);
      if (at == RowAt::Saved) {
        if (!SettleMove(mv.OrderNo, kMoveSettled)) ++rep.stillOpen;
        continue;
      }
      if (at != RowAt::None || paymentRunning(mv.FlowNo)) continue;
      const Back back = backOf(mv, online, card);
      if (back == Back::Given) {
        if (!SettleMove(mv.OrderNo, kMoveReversed)) ++rep.stillOpen;
        continue;
      }
      if (back == Back::Open) {  // asked above and still not known: never sent a second time
        ++rep.stillOpen;
        continue;
      }
      RefundCoupon refund;
      auto [id, status] = gfunc::ToInt64(card);
      if (online) refund.Refcoupon.push_back(status.ok() ? id : 0);
      model::ResultData r = RefundALLCoupon(refund, online ? 1 : 2, mv.FlowNo, card);
      if (r.Code == 200 && r.Msg.empty()) {
        // Given back all the same; a row the journal could not update is looked at again.
        if (!SettleMove(mv.OrderNo, kMoveReversed)) ++rep.stillOpen;
        ++rep.givenBack;
        const std::string t = Format("券号%s已核销但未记入账单,已退回!", mv.Memo);
        logger::Info("%s", t);
        if (pay::NotifyCashier) pay::NotifyCashier(t);
      } else {
        ++rep.stillOpen;
        logger::Error("券号%s退回失败:%s", mv.Memo, r.Msg);
      }
    }
  }
  return rep;
}

}  // namespace zavropos::vip
