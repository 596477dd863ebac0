// The start-up's steps on the shared services.
#include "zavropos/app/initialize/startup_steps.h"

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::initialize::steps {

void CatchPanic(int kind, const std::function<void()>& body) { gfunc::CatchPanic(kind, body); }

void TestConnection() {
  auto r =
      http::Get(gvar::CurServiceUrl.Get() + "api/ZavroPos/TestConnection", "", http::HttpProxy());
  if (!r.ok()) logger::Error("获取联网状态出错 %s", r.status());
  gvar::IsOnline = r.ok() && *r == "true";
}

Status OpenItemDb() { return Status(); }
Status OpenSaleDb() { return Status(); }
void InitHotKey() {}
void LoadBankInfo() {}
void ReadBranchValues() {}
void ReadProxy() {}

void ReadAiSettings() {
  if (auto ai = gfunc::FindPosParam("ai_balance_type"); ai && ai->size() >= 2) {
    AiBalanceType.Set(ai->rfind("SF", 0) == 0 ? "SF" : "YY");
  }
  DoubleModule = gfunc::FindPosParam("double_module").value_or("") == "1";
}

void KeepPendingUpdate(const UpdateCheck& check) { PendingUpdate.Set(check); }

}  // namespace zavropos::initialize::steps
