// The total key and the payment core's callbacks: the refusals of the total, the whole-bill
// steps, the first payment step of a scanned code (paid by the payment start), the hand-over, and the bill after
// payment is left, cancelled or finished.
#include <mutex>
#include <regex>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// The payment-code classes in the order they are tried, with the first payment step each gives.
const std::vector<std::pair<std::regex, std::string>>& paymentCodeClasses() {
  // Static, so the expressions are compiled once. The leading digits differ between classes, so a
  // code fits at most one. The lengths are 18 digits for WXF, 16 to 24 for ZFB, 19 for QUP and 19
  // to 102 for CRD.
  static const std::vector<std::pair<std::regex, std::string>> classes = {
      {std::regex(R"(^1[0-5]\d{16}$)"), "WXF"},
      {std::regex(R"(^((2[5-9])|(30))\d{14,22}$)"), "ZFB"},
      {std::regex(R"(^62\d{17}$)"), "QUP"},
      {std::regex(R"(^01\d{17,100}$)"), "CRD"},
  };
  return classes;
}

// The online-order difference check of the total; false (with the toast shown) when the cashier
// does not go on.
bool onlineOrderDifference(float range) {
  float repair = 0;
  bool ask = false;
  {
    std::lock_guard lock(gvar::BillLock);
    auto& bill = *gvar::CurSaleData;
    double ordered = 0;
    // Each line is rounded to two decimals before it is added. Lines of 12.50 and 9.00 against an
    // OrderAmt of 20.00 give a RepairAmt of 1.50: positive is a surcharge, negative a refund.
    for (const auto& l : bill.SaleList)
      ordered += gfunc::ToFloat64(Format("%.2f", Times(l.SaleQnty, l.SalePrice)));
    bill.RepairAmt = static_cast<float>(gfunc::MoneyDiff(ordered, bill.OrderAmt));
    repair = bill.RepairAmt;
    // RepairAmt is stored in any case; the cashier is asked only for a paid order that is not
    // marked IsRPUAgain.
    ask = gvar::CurPayData->IsWPayed && !bill.IsRPUAgain;
    if (ask && gfunc::CompareMoney(repair, 0) < 0) bill.IsWaitRPU = false;
  }
  if (!ask || gfunc::CompareMoney(repair, 0) == 0) return true;
  const bool surcharge = gfunc::CompareMoney(repair, 0) > 0;
  // Only a surcharge within the limit can be waived: with a range of 2.00, 1.50 can and 2.50
  // cannot. A range of 0 turns waiving off.
  const bool waivable =
      surcharge && gfunc::CompareMoney(range, 0) > 0 && !gfunc::MoneyExceeds(repair, range);
  std::string question = surcharge
                             ? Format("当前微订单需要补差%.2f元", repair) +
                                   (waivable ? Format(",低于免补金额%.2f元,是否继续结算?", range)
                                             : std::string(",是否继续结算?"))
                             : Format("当前微订单需要退差%.2f元,是否继续结算?", -repair);
  // Asked without BillLock, since the answer waits for the cashier and other threads need the bill
  // meanwhile.
  if (Pages->MsgBox(question, "Yes|No", "Yes") == "Yes") {
    if (waivable) {
      std::lock_guard lock(gvar::BillLock);
      auto& bill = *gvar::CurSaleData;
      bill.RepairAmt = 0;
      // Clearing RepairAmt alone would not do: the later steps of tot work on the lines, so their
      // quantities go back to WddSourceQnty too.
      for (auto& l : bill.SaleList) l.SaleQnty = l.WddSourceQnty;
    }
    return true;
  }
  Pages->ShowMessage(Format("当前微订单存在%s,已取消结算", surcharge ? "补差" : "退差"));
  std::lock_guard lock(gvar::BillLock);
  gvar::CurSaleData->RepairAmt = 0;
  return false;
}

}  // namespace

// Refusals come first, then the lines are backed up, changed by the whole-bill steps and summed,
// and only then is the bill handed to payment. The backup has to precede every step that alters
// lines, and the hand-over has to follow the sums.
Outcome SaleGoodImpl::tot(const CallFuncParam& call) {
  GrantResult grant = SharedFuncs->PosCheckGrant(CurrentOperId(), 22);
  if (!grant.granted) return Outcome::Fail(grant.msg);

  auto s = gfunc::CurSaleParams.Load();
  std::string way, posState;
  bool bySheet = false, exchangeWithoutSale = false, empty = false, paymentRunning = false;
  bool onlineOrder = false, differenceCheck = false;
  {
    // The decisions are copied out under the lock, because the restarts, boxes and neighbour calls
    // below run without it.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    way = bill.CurSaleWay;
    posState = bill.PosState;
    bySheet = bill.IsReturnBySheet;
    empty = bill.SaleList.empty();
    // An exchange is a sale bill made from a sheet. It needs at least one line sold or given ("A"
    // or "C") beside the returned ones.
    if (!empty && way == "A" && bySheet) {
      bool returns = false, sales = false;
      for (const auto& l : bill.SaleList) {
        if (l.SellWay == "B") returns = true;
        if (l.SellWay == "A" || l.SellWay == "C") sales = true;
      }
      exchangeWithoutSale = returns && !sales;
    }
    paymentRunning = gvar::PayPayData && !gvar::PayPayData->PayFinished;
    onlineOrder = (bill.IsWRD && bill.IsWNew) || bill.IsCHRD;
    differenceCheck = bill.IsWRD && bill.IsWNew && s->pos_w_ChangeAmt;
  }
  if (exchangeWithoutSale) {
    iSaleCommon->restartSale(false);
    iSaleCommon->refreshSaleData();
    return Outcome::Fail("当前为换货操作,请选择需要换货的商品!");
  }
  if (empty) {
    // Set before restartSale so that the member stays on the emptied bill.
    KeepMemberOnRestart = true;
    iSaleCommon->restartSale(false);
    iSaleCommon->refreshSaleData();
    // On an empty ordinary sale the text is empty: the key fails without a message. A return or an
    // exchange says that it was cancelled.
    return Outcome::Fail(way == "B" || (way == "A" && bySheet) ? "交易取消!重新开始交易!" : "");
  }
  if (posState == "PAY") return Outcome::Fail("当前已是结算状态,结算键无效!");
  // Going on would overwrite PayPayData and PaySaleData while the previous payment still uses
  // them.
  if (paymentRunning) return Outcome::Fail("上一单正在扣款,本单不能进行结算!");

  const bool saleBill = way != "B";
  if (saleBill) {
    std::string notice = SharedFuncs->TakeBankNotice();
    if (!notice.empty()) Pages->MsgBox(notice, "OK", "OK");
  }
  {
    std::lock_guard lock(gvar::BillLock);
    // exitPay gives these lines back. Water at 2.50 that a promotion lowers to 2.00 is 2.50 again
    // once payment is left.
    gvar::CurSaleData->BackupSaleList = gvar::CurSaleData->SaleList;
  }
  if (saleBill && s->pos_auto_kb_sale) {
    if (Outcome o = iSaleGood->AutoComb(); !o.ok) return o;
  }
  if (way == "B" && bySheet) {
    if (Outcome o = iSaleGood->checkReturnNumber(); !o.ok) return o;
  }
  if (saleBill && !bySheet) {
    // Online orders skip the whole-bill promotion. The empty text is deliberate, as
    // onlineOrderDifference has already shown its message.
    if (onlineOrder) {
      if (differenceCheck && !onlineOrderDifference(s->pos_w_AmtRange)) return Outcome::Fail("");
    } else if (Outcome o = iSaleGood->execPromotionTOT(); !o.ok) {
      return o;
    }
  }
  if (Outcome o = iSaleCommon->resetSaleFlowData(s->return_sale_money ? 0 : 1); !o.ok) return o;
  iSaleCommon->setTotalAmt();
  // A failure here does not stop the total; its text goes back with the successful outcome at the
  // end.
  Outcome message = iSaleCommon->sendSaleDataToPerDevice();

  const bool scanToPay = call.FuncId == "rmb" && saleBill;
  {
    std::lock_guard lock(gvar::BillLock);
    // The shortest code of any class has 16 digits, so shorter input is not tried. A return bill
    // gets no first step.
    if (saleBill && call.Input.size() > 15) {
      for (const auto& [pattern, step] : paymentCodeClasses()) {
        if (std::regex_match(call.Input, pattern)) {
          gvar::CurPayData->FirstExecFunc.push_back({step, call.Input});
          break;
        }
      }
    }
    gvar::CurPayData->PayModel = scanToPay ? 1 : 0;
    // The pointers are shared, not the data copied: payment and sale work on the same bill until
    // one of the pointers is replaced.
    gvar::PaySaleData = gvar::CurSaleData;
    gvar::PayPayData = gvar::CurPayData;
    if (scanToPay) gvar::CurSaleData->PayDataFlag = 1;
  }
  // One task pays the bill: a code scanned here is paid by StartPay itself, after the figures.
  PaymentCore->SetPreparing();
  // The preparing state is set before the task starts, so it holds when tot returns even if the
  // thread has not run yet.
  Spawn([] { PaymentCore->StartPay(); });
  Spawn([] { GuideStep("GuidePay", "guide_pay"); });
  if (SharedFuncs->BankMerchantReady()) Spawn([] { GuideStep("GuideCRD", "guide_crd"); });
  return Outcome::Ok(message.msg);
}

// Mode "0" empties the bill. Mode "1" keeps the source payments of a return and empties the bill
// only when ReturnALL is set. In other cases the lines from before the total stay for further
// selling.
Outcome SaleGoodImpl::exitPay(const std::string& mode) {
  bool reprice = false, member = false, returnAll = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& bill = *gvar::CurSaleData;
    const bool topUp = gvar::PayPayData && gvar::PayPayData->Caller == 1;
    if (!topUp) {
      // An ordinary payment restores from the current bill's backup. A scan-to-pay payment
      // restores from the bill being paid, which need not be the current one, and only while its
      // PayDataFlag is 0. A top-up leaves the lines alone.
      if (gvar::CurPayData->PayModel == 0) {
        bill.SaleList = bill.BackupSaleList;
      } else if (gvar::CurPayData->PayModel == 1 && gvar::CurPayData->PayDataFlag == 0 &&
                 gvar::PaySaleData) {
        bill.SaleList = gvar::PaySaleData->BackupSaleList;
      }
      reprice = MemberRemovedInPay;
      member = bill.VipSaleState;
    }
  }
  // The backup dates from before the member was removed in payment, so its prices are worked out
  // again. This runs between the two locked blocks, without the lock.
  if (reprice) iSaleCommon->VipPriceShow(SaleFlow{}, member);
  {
    std::lock_guard lock(gvar::BillLock);
    auto& bill = *gvar::CurSaleData;
    bill.BackupSaleList.clear();
    bill.PosState = "PLU";
    auto next = NewPayState();
    // Must come before CurPayData is replaced, or the list would be gone.
    if (mode == "1") next->ReturnSrcPayList = gvar::CurPayData->ReturnSrcPayList;
    gvar::CurPayData = next;
    gvar::PayPayData.reset();
    gvar::PaySaleData.reset();
    returnAll = bill.ReturnALL;
  }
  Membership->ClearSelectedCoupons();
  PaymentCore->ClearVerifiedCoupons();
  Outcome result = Outcome::Ok();
  if (mode == "0" || (mode == "1" && returnAll)) result = iSaleCommon->restartSale(false);
  // A failed restart skips the refresh, but the display still leaves payment and the failure is
  // returned.
  if (result.ok) result = Refresh();
  Display->EndPay();
  return result;
}

Outcome SaleGoodImpl::cancelOrder() {
  {
    std::lock_guard lock(gvar::BillLock);
    // Cleared before the restart, because restartSale leaves the current bill untouched while a
    // scan-to-pay payment of another bill is set.
    gvar::PayPayData.reset();
    gvar::PaySaleData.reset();
  }
  if (Outcome o = iSaleCommon->restartSale(false); !o.ok) return o;
  return Refresh();
}

// Only n == 0 moves on to the next flow number. A top-up forces n to 1, keeps the member and puts
// the parked bill back.
Outcome SaleGoodImpl::payFinished(int n) {
  BillPtr noted;
  bool topUp = false;
  {
    std::lock_guard lock(gvar::BillLock);
    noted = gvar::ParkedSaleData;
    topUp = gvar::PayPayData && gvar::PayPayData->Caller == 1;
  }
  if (topUp) {
    KeepMemberOnRestart = true;
    n = 1;
  }
  if (Outcome o = iSaleCommon->restartSale(n == 0); !o.ok) return o;
  if (topUp) {
    model::TRmVipInfo member;
    {
      std::lock_guard lock(gvar::BillLock);
      // Without a parked bill the freshly restarted one stays current.
      if (noted) gvar::CurSaleData = noted;
      gvar::CurSaleData->PosState = "PLU";
      if (gvar::PayPayData) gvar::PayPayData->ChgAmt = 0;
      // A parked payment that still has lines means the top-up was made from within payment, so
      // the bill returns to "PAY" and not to entry.
      if (ParkedPaySaleData && !ParkedPaySaleData->SaleList.empty())
        gvar::CurSaleData->PosState = "PAY";
      member = gvar::CurSaleData->CurVipData;
    }
    // Uses a copy of the member taken under the lock, as the call itself runs after the lock is
    // released.
    Membership->InputVip(member);
  }
  return Refresh();
}

Outcome SaleGoodImpl::refreshSaleAmt() { return iSaleCommon->setTotalAmt(); }

}  // namespace zavropos::sale
