// The lock key: refused while a payment runs, in payment state or with held bills; otherwise the
// page shows the lock screen and the login subsystem's lock takes over until the cashier unlocks.
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

int CheckOperIdHungFlow(const std::string&) {
  auto db = SaleDbHandle();
  if (!db.ok()) return 0;
  auto v = (*db)->QueryValue("select count(distinct(flow_no)) as count from t_rm_hungbill");
  if (!v.ok()) {
    logger::Error("查询挂单记录出错:%+v", WithStack(v.status()));
    return 0;
  }
  try {
    return static_cast<int>(std::stoll(db::ValueText(*v)));
  } catch (const std::exception&) {
    return 0;
  }
}

ResultData SaleCommonImpl::LockScreen() {
  bool paymentRunning = false, paying = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    paymentRunning = gvar::PayPayData && !gvar::PayPayData->PayFinished;
    paying = gvar::CurSaleData->PosState == "PAY";
  }
  if (paymentRunning) return ResultData{400, "上一单正在扣款，此功能键无效!", nullptr};
  if (paying) return ResultData{400, "当前状态，此功能键无效!", nullptr};
  if (int held = CheckOperIdHungFlow(gvar::CurOperId.Get()); held > 0) {
    return ResultData{400, Format("存在%v挂单记录，请先对挂单进行处理后再继续", held), nullptr};
  }
  std::function<void()> locker = ScreenLocker();
  if (!locker) return ResultData{400, NotBuilt("lock"), nullptr};
  SharedFuncs->WatchFunc("锁屏");
  Pages->CallUIFunc("lock", "CallFunc", "", false);
  locker();
  return ResultData{200, "", nullptr};
}

}  // namespace zavropos::sale
