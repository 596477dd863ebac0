// Function-usage counting, the run mode and the training date.
#include "zavropos/app/common/gfunc/usage.h"

#include <mutex>

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/ui_event.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {
namespace {

// Makes the look-up and the write of one use a single step.
std::mutex watchFuncMutex;

std::string today() {
  std::tm tm = os::LocalTime(os::Now());
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string trimUpper(std::string s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  s = s.substr(b, s.find_last_not_of(blanks) - b + 1);
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void WatchFunc(const model::TPosFunc& function) {
  model::TPosFunc row = function;
  row.OperDate = today();
  row.ProductType = gvar::CurProductType.Get();
  row.ID = gvar::CurMerchantId.Get();
  row.BranchNo = gvar::CurBranchNo.Get();
  row.PosNo = gvar::CurPosNo.Get();
  row.ProductID = gvar::CurProductID.Get();
  row.HitNum = 1;
  row.ComFlag = "0";

  std::lock_guard lock(watchFuncMutex);
  auto saleDb = db::SaleDb();
  if (!saleDb) {
    logger::Error("WatchFunc err:%s", "sale.db is not open");
    return;
  }
  auto found = saleDb->Select<model::TPosFunc>(
      "select * from t_pos_func where oper_date = ? and func_id = ? and id = ? limit 1",
      {row.OperDate, row.FuncId, row.ID});
  // A failed look-up counts as "not found": the insert then tells whether the table is usable.
  if (found.ok() && !found->empty() && !found->front().FuncId.empty()) {
    auto updated = saleDb->Exec(
        "update t_pos_func set hit_num = hit_num + 1 where oper_date = ? and func_id = ? and id = "
        "?",
        {row.OperDate, row.FuncId, row.ID});
    if (!updated.ok()) logger::Error("WatchFunc err:%s", updated.status());
    return;
  }
  Status inserted = saleDb->Insert(row);
  if (!inserted.ok()) logger::Error("WatchFunc err:%s", inserted);
}

std::string GetPosType() {
  auto local = config::LocalConfig();
  if (!local) return "R";
  std::string type = trimUpper(local->GetString("PosType"));
  if (type == "D" || type == "R" || type == "O" || type == "G") return type;
  return "R";
}

void SetStudyProDate() {
  auto training = FindPosParam("studydisplay");
  if (!training || *training != "1" || !gvar::StudyProDate.Get().empty()) return;
  model::EventParam<std::string> call;
  call.FuncId = "studydate";
  call.EventName = "CallCommonFunc";
  call.WaitCallBack = true;
  auto answer = CallUIFunc<std::string>(call);
  if (answer.Code == 200) {
    gvar::StudyProDate.Set(answer.Data);
  } else if (answer.Code == 400) {
    logger::Error("%s", "关闭设置促销日期");
  } else {
    logger::Error("设置促销日期出错:%+v", WithStack(Status::Error(answer.Msg)));
  }
}

}  // namespace zavropos::gfunc
