// The current bill's lifecycle: creating the records, the start of the next bill, the totals and
// the refresh of the sale screen.
#include <mutex>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/bill_logic.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

void EnsureBillLocked() {
  if (!gvar::CurSaleData) gvar::CurSaleData = NewBill();
  if (!gvar::CurPayData) gvar::CurPayData = NewPayState();
}

std::shared_ptr<model::SaleData> CopyCurrentBill() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  return std::make_shared<model::SaleData>(*gvar::CurSaleData);
}

Outcome SaleCommonImpl::restartSale(bool advance) {
  if (Exchange->UpgradeRestartPending()) {
    const std::string text = "升级包准备完毕,即将重启程序!";
    logger::Info("%s", text);
    Pages->MsgBox(text, "OK", "OK");
    gvar::IsRestarting = true;
    Exchange->RestartProgram();
  }

  bool emptyVip = false;
  std::string doneHold;
  {
    std::lock_guard lock(gvar::BillLock);
    emptyVip = gvar::CurSaleData && gvar::CurSaleData->VipSaleState && !KeepMemberOnRestart;
  }
  if (emptyVip) Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);

  bool clsChanged = false, keysChanged = false;
  {
    std::lock_guard lock(RefreshFlagsLock);
    if (Screen.Get().SaleUIModel == 1 && ClsRefreshPending) {
      ClsRefreshPending = false;
      clsChanged = true;
    }
    if (PluKeyRefreshPending) {
      PluKeyRefreshPending = false;
      keysChanged = true;
    }
  }
  if (clsChanged) {
    auto [ok, list] = iSaleCommon->loadItemClsList();
    if (ok.ok) Pages->CallUIFunc("ClsChanged", "CallFunc", model::ToJson(list), false);
  }
  if (keysChanged) {
    auto [ok, keys] = iSaleCommon->getPluKeyData();
    if (ok.ok) Pages->CallUIFunc("PLUKeyChanged", "CallFunc", keys, false);
  }

  {
    std::lock_guard lock(gvar::BillLock);
    // Only a member the old bill had is kept: an empty record would skip the next recognition.
    std::optional<model::TRmVipInfo> member;
    if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState)
      member = gvar::CurSaleData->CurVipData;
    const bool otherBillInScanPay = gvar::CurPayData && gvar::CurPayData->PayModel == 1 &&
                                    gvar::PaySaleData && gvar::CurSaleData &&
                                    gvar::PaySaleData != gvar::CurSaleData;
    if (!otherBillInScanPay) {
      // The bill leaves the screen paid (its save, queued behind its journal record, deletes the
      // held rows too), voided or emptied: the held bill it was recalled from is done with.
      if (gvar::CurSaleData) doneHold = gvar::CurSaleData->TakenHoldNo;
      gvar::CurSaleData = NewBill();
    }
    gvar::CurSaleData->SaleMan = gvar::DefaultSaleMan.Get();
    if (KeepMemberOnRestart && member) {
      gvar::CurSaleData->VipSaleState = true;
      gvar::CurSaleData->CurVipData = *member;
    }
    if (advance) {
      ParkedPaySaleData.reset();
      gvar::ParkedPayData.reset();
    }
    const bool scanPayRunning = gvar::CurPayData && gvar::PaySaleData &&
                                gvar::PaySaleData->CurSaleWay == "A" &&
                                gvar::CurPayData->PayModel == 1 && !gvar::CurPayData->PayFinished;
    if (!scanPayRunning) gvar::CurPayData = NewPayState();
    gvar::ParkedSaleData = gvar::CurSaleData;
    CardTxnSeq = 0;
    KeepMemberOnRestart = false;
    MemberRemovedInPay = false;
  }

  if (!doneHold.empty()) {
    DropTakenHold(doneHold);
    RefreshGDNumbers();
  }
  Outcome flow = SharedFuncs->SetFlowNo(advance);
  iSaleCommon->setSaleMan();
  return flow;
}

Outcome SaleCommonImpl::setTotalAmt() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  ComputeTotals(*gvar::CurSaleData);
  return Outcome::Ok();
}

Outcome SaleCommonImpl::refreshSaleData() {
  const int qtyDecimals = gfunc::CurSaleParams.Load()->QtyDecimals;
  // Refreshes come from several tasks (a key, the start of the next bill, a member read): the
  // copy of the bill and its sending are one step, so the screen always ends on the newest copy
  // and never on an older one sent late. Taken before BillLock, never while it is held.
  static std::mutex refreshOrder;
  // The rows last sent, so that only the rows that changed are encoded again; guarded by
  // refreshOrder.
  static SaleUIRows& shown = *new SaleUIRows();  // never destroyed: a refresh may run at exit
  std::lock_guard order(refreshOrder);
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    shown.Take(*gvar::CurSaleData, qtyDecimals);
  }
  PageAnswer a = Pages->CallUIFunc("RefreshSaleData", "CallFunc", shown.Encode(), false);
  if (a.Code != 200) logger::Error("更新销售数据出错:%+v", a.Msg);
  Display->SendSellDataToViceOrEndSell();
  return Outcome::Ok();
}

Outcome SaleCommonImpl::sendSaleDataToPerDevice() { return Outcome::Ok(); }

}  // namespace zavropos::sale
