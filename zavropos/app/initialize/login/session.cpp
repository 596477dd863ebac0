// The screen lock's flag and the lock key's effect on the session.
#include "zavropos/app/initialize/login/session.h"

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::login {
namespace {
std::atomic<bool> lockMode{false};
}  // namespace

bool IsScreenLocked() { return lockMode.load(); }
void SetLockMode(bool locked) { lockMode.store(locked); }

void LockScreen() {
  auto pos = config::PosConfig();
  QrPollState = pos && pos->GetString("pos.login_qr_status") == "1" ? 0 : 1;
  auto oper = gvar::CurOperator.Get();
  LockedOperId.Set(oper ? oper->OperId : "");
  SetLockMode(true);
}

model::ResultData ScreenLockedRefusal() { return model::ResultData::Fail(400, kScreenLockedText); }

}  // namespace zavropos::login
