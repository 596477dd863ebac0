// The sale screen's keys that act on the till and the cashier rather than on a line: the
// transaction query, the deposit, the drawer, the reconciliation, the exit, the network switch,
// the system menu and the screen style, and the closing of the page's other screens.
#include <mutex>

#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/scale_keys.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

ResultData ok() { return ResultData{200, "", nullptr}; }
// An empty message is valid too: the deposit key uses it for a cancelled dialog, giving code 400
// with no text to show.
ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

// Guards qrSetter alone, and is held just long enough to copy or replace it.
std::mutex qrMu;
std::function<void(int)> qrSetter;

// The setter is copied under the lock and called after it is released. The mutex is not recursive,
// so a setter that itself called SetQrPollStateSetter would otherwise deadlock. With no setter
// installed nothing happens.
void setQrPollState(int state) {
  std::function<void(int)> set;
  {
    std::lock_guard lock(qrMu);
    set = qrSetter;
  }
  if (set) set(state);
}

// Without a loaded config the result is empty, which the exit treats the same as "0".
std::string loginQrStatus() {
  auto pos = config::PosConfig();
  return pos ? pos->GetString("pos.login_qr_status") : "";
}

// The page's answer to a screen it was asked to open: 200, or its code and message (logged).
ResultData pageScreen(const std::string& funcId) {
  PageAnswer a = Pages->CallUIFunc(funcId, "CallFunc", Json(""), false);
  if (a.Code == 200) return ok();
  logger::Error("发送提示信息出错:%+v", a.Msg);
  return ResultData{a.Code, a.Msg, nullptr};
}

// For keys whose own result does not depend on the page: a failed screen is logged and the key
// still returns 200.
void logRefused(const PageAnswer& a) {
  if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
}

}  // namespace

void SetQrPollStateSetter(std::function<void(int)> setter) {
  std::lock_guard lock(qrMu);
  qrSetter = std::move(setter);
}

// Passes the page's code and message back unchanged, success included, whereas pageScreen replaces
// a successful answer with a bare 200.
ResultData SaleCommonImpl::CloseOther() {
  PageAnswer a = Pages->CallUIFunc("CloseOther", "CallFunc", Json(""), false);
  if (a.Code != 200) logger::Error("关闭其他功能界面出错:%+v", a.Msg);
  return ResultData{a.Code, a.Msg, nullptr};
}

ResultData SaleCommonImpl::FunKeyLOK() {
  {
    // The block ends the lock before the right check and the page calls, so neither runs while the
    // bill is held. The bill reference must not leave this scope.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    // State is tested before lines, so a bill in another state that also has lines gets the state
    // message. An empty bill in "PAY" passes.
    if (bill.PosState != "PLU" && bill.PosState != "PAY")
      return refuse("当前已交易查询键状态,按“结算”键返回销售!");
    if (!bill.SaleList.empty()) return refuse("当前已有商品项在正常销售，查询交易键无效!");
  }
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 12);
  if (!g.granted) return refuse(g.msg);
  const std::string flavour = gvar::CurProductType.Get();
  // Runs only for flavour "3", after the refusals and before the membership is switched and
  // cancelled.
  if (flavour == "3") Exchange->Upload();
  Membership->SelectFlavour(flavour);
  Membership->VipCancel(false);
  logRefused(Pages->CallUIFunc("lok", "CallFunc", Json(""), false));
  return ok();
}

ResultData SaleCommonImpl::FunKeyJC() {
  // State and way are copied out so that the remaining checks, and above all the dialog, run
  // without BillLock.
  std::string state, way;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    if (!bill.SaleList.empty()) return refuse("销售列表存在销售数据，本功能不能使用!");
    state = bill.PosState;
    way = bill.CurSaleWay;
  }
  if (!gvar::IsOnline) return refuse("断网状态，操作取消!");
  if (gfunc::CurSaleParams.Load()->studydisplay) return refuse("寄存功能在培训模式下不可用!");
  // Tested before the plain state check to give returns their own message: "PLU" with way "B"
  // stops here, while "PAY" with way "B" falls through to the next refusal.
  if (state == "PLU" && way == "B") return refuse("退货状态下寄存功能不可用!");
  if (state != "PLU") return refuse("当前状态，此功能键无效!");
  PageAnswer a = Pages->CallUIFunc("jc", "CallFunc", Json(""), true);
  // A dialog the bridge reports as failed counts as cancelled, whatever record it carries.
  if (a.Code != 200) {
    logger::Error("发送提示信息出错:%+v", a.Msg);
    return refuse("");
  }
  auto req = DecodeAnswer<SaveDepositReq>(a.Data);
  // Only the exact text "Cancel" stops here; every other dialog result goes on to be saved.
  if (req.DialogResult == "Cancel") return refuse("");
  return iSaveDeposit->SaveDeposit(req);
}

ResultData SaleCommonImpl::FunKeyOPD() {
  // Counted before the drawer is tried, so a press that fails to open it is counted as well.
  SharedFuncs->WatchFunc("开钱箱");
  Status st = cashbox::OpenCashBox();
  if (!st.ok()) return refuse(st.message());
  return ok();
}

ResultData SaleCommonImpl::CashAccount() {
  // A denied reconciliation ends with code 0 and no message, before the usage count and before a
  // screen is opened.
  if (!Queries->CheckAccount()) return ResultData{0, "", nullptr};
  SharedFuncs->WatchFunc("收银对账");
  model::QueryPeriodRet period = Queries->SetQueryPeriod();
  period.PosType = gfunc::GetPosType();
  logRefused(Pages->CallUIFunc("caa", "CallFunc", model::ToJson(period), false));
  return ok();
}

// Returns true once the cashier may leave. The checks run from cheap to costly: bill state, held
// bills, then the question. Member data, scale tasks and QR polling are touched only after a
// "Yes".
bool SaleEscapeImpl::CheckEscape() {
  // The refusal is chosen under BillLock but shown after it is released, so the page is not called
  // with the bill locked.
  std::string refusal;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    // A payment blocks the exit only while its state exists and is unfinished; a finished one left
    // in PayPayData does not.
    const bool paying = gvar::PayPayData && !gvar::PayPayData->PayFinished;
    const auto& bill = *gvar::CurSaleData;
    if (paying) {
      refusal = "上一单正在扣款,退出无效!";
    } else if (bill.PosState != "PLU") {
      refusal = "当前状态，此功能键无效!";
    } else if (!bill.SaleList.empty()) {
      refusal = "只能在正常销售状态下且无商品销售时，才退出收银状态！";
    } else {
      // Cleared only when every bill check has passed. setSaleMan then runs outside the lock,
      // before the held-bill check and the question, so the salesman is reset even if the cashier
      // stays.
      gvar::CurSaleData->SaleMan = "";
    }
  }
  if (!refusal.empty()) {
    Pages->ShowMessage(refusal);
    return false;
  }
  iSaleCommon->setSaleMan();
  const std::string operId = gvar::CurOperId.Get();
  if (int held = CheckOperIdHungFlow(operId); held > 0) {
    Pages->ShowMessage(Format("存在%v挂单记录，请先对挂单进行处理后再继续", held));
    return false;
  }
  const std::string question =
      "请确认是否退出？\n  <是>--[" + operId + "] 收银员换班重新登录\n  <否>--留在系统";
  logger::Info("%s", question);
  if (Pages->MsgBox(question, "Yes|No", "Yes") != "Yes") return false;
  // The flag is read under the lock, the page's member area is emptied without it, and the lock is
  // taken again to clear the bill. VipSaleState and CurVipData are reset together.
  bool member = false;
  {
    std::lock_guard lock(gvar::BillLock);
    member = gvar::CurSaleData->VipSaleState;
  }
  if (member) {
    Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurVipData = model::TRmVipInfo{};
    gvar::CurSaleData->VipSaleState = false;
  }
  StopScaleTasksNow();
  const std::string qr = loginQrStatus();
  // Empty or "0" reports 1, anything else reports 0; a saved "1" therefore gives 0.
  setQrPollState(qr.empty() || qr == "0" ? 1 : 0);
  return true;
}

ResultData SaleCommonImpl::FunKeyESC() {
  if (!iSaleEscape->CheckEscape()) {
    logger::Info("%s", "FunKeyESC-CheckEscape:返回");
    // Code 0 with "ret" as data marks an exit that did not happen; CheckEscape has already shown
    // its reason, if there was one.
    return ResultData{0, "", "ret"};
  }
  logger::Info("%s", "FunKeyESC调用退出:开始");
  PageAnswer a = Pages->CallUIFunc("esc", "CallFunc", Json(""), false);
  logger::Info("FunKeyESC调用退出:结束：%s", std::to_string(a.Code));
  return ok();
}

ResultData SaleCommonImpl::funcKeyNetChg() {
  SharedFuncs->WatchFunc("网络切换");
  // Going offline needs no test. Going online does, and a failed test returns before the page, the
  // stored parameter or the notice is touched.
  if (!gvar::IsOnline) {
    if (!gfunc::TestConnection()) return refuse("联网失败，请检查网络是否畅通!");
  } else {
    gvar::IsOnline = false;
  }
  // Read once after the switch so that the page, the stored parameter and the notice all report
  // the same value. The first gets "true" or "false", the second "1" or "0".
  const bool online = gvar::IsOnline;
  logRefused(Pages->CallUIFunc("changeNet", "CallFunc", Json(online ? "true" : "false"), false));
  model::TSysSystem row;
  row.SysVarId = "pos_sale_checknettime";
  row.SysVarValue = online ? "1" : "0";
  gfunc::StorePosParams({row});
  Pages->ShowMessage(Format("网络已%v", online ? "连通" : "断开"));
  return ok();
}

ResultData SaleCommonImpl::FunKeySystem() {
  SharedFuncs->WatchFunc("系统功能");
  return pageScreen("system");
}

// Unlike the system menu, this key leaves no usage count.
ResultData SaleCommonImpl::FunKeyStyleChg() { return pageScreen("stylechg"); }

}  // namespace zavropos::sale
