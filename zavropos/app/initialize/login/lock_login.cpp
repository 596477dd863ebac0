// The password unlock of the screen lock, and the cloud flavour's shared operations.
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/session.h"
#include "zavropos/app/initialize/login/shift.h"

namespace zavropos::login {

model::ResultData lockLoginZvImpl::lockLoginProcess(LockLoginReq req) {
  const std::string account = TrimBlanks(req.Account);
  const std::string password = TrimBlanks(req.Password);
  if (password.empty()) {
    logger::Info("时间:%s，锁屏登陆时未输入收银员密码\n", gfunc::DateTimeText(os::Now()));
    return model::ResultData::Fail(400, "请输入收银员密码!");
  }
  // The operator who locked, not CurOperator: a scan login may have replaced that meanwhile.
  if (account.empty() || account != LockedOperId.Get()) {
    return model::ResultData::Fail(400, kNotLockedOperatorText);
  }
  if (auto wait = Attempts().Refused(os::Now())) {
    return model::ResultData::Fail(400, RefusedText(*wait));
  }
  gfunc::OperInfo info = FindOperator(account, gvar::CurBranchNo.Get());
  if (!info.Ok) return model::ResultData::Fail(400, "读取收银员数据失败" + info.Msg);
  if (info.Oper.OperId.empty() || gfunc::Decrypt(info.Oper.OperPw) != password) {
    Attempts().Failed(os::Now());
    return model::ResultData::Fail(400, "密码输入错误，请重新输入!");
  }
  Attempts().Succeeded();
  EndQrAndLock();
  return model::ResultData{200, "", nullptr};
}

model::ResultData loginCyImpl::getCommonParams() { return CommonParams(); }

int32_t loginCyImpl::handleShiftTime(const std::string& date, const std::string& time) {
  return HandleShiftTime(date, time);
}

model::ResultData loginCyImpl::saveShiftNo(const std::string& date, const std::string& shift) {
  return SaveShift(date, shift);
}

}  // namespace zavropos::login
