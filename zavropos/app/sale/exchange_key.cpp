// The data-exchange key "down": the exchange runs on a task of its own and reports its progress to
// the pages' progress view, which it closes at the end of the transfer.
#include "zavropos/app/common/gfunc/funckeys.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {

ResultData SaleCommonImpl::FunKeyDown() {
  Spawn([] {
    Exchange->ExchangeData([](const Json& record) { iSaleCommon->transDataCallBack(record); });
  });
  return ResultData{200, "", nullptr};
}

void SaleCommonImpl::transDataCallBack(const Json& record) {
  Pages->CallUIFunc("Trans", "CallCommonFunc", record, false);
  if (!record.is_object() || record.value("Count", 0) != record.value("Current", 0)) return;
  auto [downloaded, uploaded] = Exchange->ExchangeResults();
  bool classesChanged = false;
  {
    std::lock_guard lock(RefreshFlagsLock);
    if (downloaded == 2) {
      DownloadDoneMark = 1;
    } else if (uploaded == 2) {
      UploadDoneMark = 1;
    }
    if (DownloadDoneMark == 1 && UploadDoneMark == 1 && ClsRefreshPending) {
      ClsRefreshPending = false;
      classesChanged = true;
    }
  }
  Json ended = record;
  ended["ExecCode"] = "2";
  Pages->CallUIFunc("Trans", "CallCommonFunc", ended, false);
  Pages->ShowMessage("数据交换结束!");
  if (classesChanged) {
    auto [ok, classes] = loadItemClsList();
    if (ok.ok) Pages->CallUIFunc("ClsChanged", "CallFunc", model::ToJson(classes), false);
  }
  (void)gfunc::LoadHotKey();
}

}  // namespace zavropos::sale
