// The password unlock of the screen lock in both flavours, the cloud flavour's exit and its
// operations shared with the back-office flavour.
#include <functional>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dialogs.h"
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

namespace {

// The password unlock of both flavours: only the operator who locked, with `matches` as the test
// of the stored password; the lock and the QR poll end on success.
model::ResultData unlock(
    const LockLoginReq& req,
    const std::function<bool(const std::string& stored, const std::string& password)>& matches,
    const char* wrongText) {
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
  if (info.Oper.OperId.empty() || !matches(info.Oper.OperPw, password)) {
    Attempts().Failed(os::Now());
    return model::ResultData::Fail(400, wrongText);
  }
  Attempts().Succeeded();
  EndQrAndLock();
  return model::ResultData{200, "", nullptr};
}

}  // namespace

model::ResultData lockLoginZvImpl::lockLoginProcess(LockLoginReq req) {
  return unlock(
      req,
      [](const std::string& stored, const std::string& password) {
        return gfunc::Decrypt(stored) == password;
      },
      "密码输入错误，请重新输入!");
}

model::ResultData lockLoginCyImpl::lockLoginProcess(LockLoginReq req) {
  return unlock(
      req,
      [](const std::string& stored, const std::string& password) {
        return CloudStoredPassword(password) == stored;
      },
      "密码输入错误！<br>注意：请输入收银员密码，不是后台登录密码。");
}

model::ResultData loginCyImpl::exitApp() {
  if (IsScreenLocked()) {
    gfunc::MsgBox("锁屏状态,请收银员先解锁后再退出!", "OK", "OK");
    return model::ResultData::Fail(300, "");
  }
  return ExitProgram();
}

bool loginCyImpl::checkNeedUploadData() { return CheckUnsentBills(true); }

model::ResultData loginCyImpl::getCommonParams() { return CommonParams(); }

int32_t loginCyImpl::handleShiftTime(const std::string& date, const std::string& time) {
  return HandleShiftTime(date, time);
}

model::ResultData loginCyImpl::saveShiftNo(const std::string& date, const std::string& shift) {
  return SaveShift(date, shift);
}

}  // namespace zavropos::login
