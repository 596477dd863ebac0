// The cloud flavour's login: the local check against the operators the platform's download
// brought, the platform's own login and the till's enrolment when the identity is not complete,
// and the background re-verification of a local login.
#include <algorithm>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/tax.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/session.h"
#include "zavropos/app/initialize/login/shift.h"

namespace zavropos::login {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kWrongHint =
    "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。";
constexpr const char* kNotUpdated = "必要的基础数据未更新完成,请重新登录!";

std::string nowText() { return gfunc::DateTimeText(os::Now()); }

bool identityComplete(const std::string& lockNo) {
  const std::string merchant = gvar::CurMerchantId.Get();
  return gvar::CurClientId.load() >= 1 && !merchant.empty() && merchant == lockNo &&
         !gvar::CurPosNo.Get().empty() && !gvar::CurBranchNo.Get().empty() &&
         !gvar::CurBranchName.Get().empty();
}

// The platform's refusal as the cashier reads it.
std::string platformText(const std::string& message) {
  if (message.find("用户不存在或密码错误") != std::string::npos) return kWrongHint;
  return message.empty() ? "编号无效，重输收银员编号!" : message;
}

int64_t replyClientId(const Json& reply) {
  return reply.is_object() && reply.contains("PosClientId") &&
                 reply["PosClientId"].is_number_integer()
             ? reply["PosClientId"].get<int64_t>()
             : 0;
}

std::string replyText(const Json& reply, const char* key) {
  return reply.is_object() && reply.contains(key) && reply[key].is_string()
             ? reply[key].get<std::string>()
             : "";
}

// The identity the platform's login reply gives, written to config.json when it changed.
void takeIdentity(const Json& reply, const std::string& lockNo) {
  std::map<std::string, nlohmann::ordered_json> changed;
  const std::string branchName = replyText(reply, "BranchName");
  if (!branchName.empty()) gvar::CurBranchName.Set(branchName);
  const std::string branch = replyText(reply, "BranchCode");
  if (branch != gvar::CurBranchNo.Get()) {
    gvar::CurBranchNo.Set(branch);
    gvar::CurPosStore.Set(branch);
    changed["BranchNo"] = branch;
    changed["StockBranchNo"] = branch;
  }
  const int64_t client = replyClientId(reply);
  if (client > 0 && client != gvar::CurClientId.load()) {
    gvar::CurClientId = client;
    changed["PosClientId"] = client;
  }
  if (lockNo != gvar::CurMerchantId.Get()) {
    gvar::CurMerchantId.Set(lockNo);
    changed["MerchantId"] = lockNo;
  }
  auto local = config::LocalConfig();
  if (!changed.empty() && local) {
    if (Status st = local->SetAndWrite(changed); !st.ok())
      logger::Error("保存配置文件出错!%+v", WithStack(st));
  }
}

// The platform's login, and the till's enrolment when the platform does not know it yet: the
// refusal's text, or "" when the platform accepted the operator.
std::string platformLogin(const std::string& lockNo, const std::string& account,
                          const std::string& password) {
  for (int pass = 0; pass < 2; ++pass) {
    auto a = loginServices().CloudLogin(lockNo, account, password, CloudLoginType.load());
    if (!a.ok) return platformText(a.message);
    const int64_t client = replyClientId(a.reply);
    if (pass == 0 &&
        (client < 1 || client != gvar::CurClientId.load() || gvar::CurPosNo.Get().empty() ||
         gvar::CurBranchNo.Get().empty() || gvar::CurMerchantId.Get().empty())) {
      auto [ok, message] = loginServices().CloudRegister();
      if (!ok) return platformText(message);
      if (client < 1) continue;
    }
    takeIdentity(a.reply, lockNo);
    return "";
  }
  return "";
}

// After a local login: the platform checks the operator again; one it no longer accepts loses its
// row and the cashier returns to the login screen.
void reverify(const std::string& lockNo, const std::string& account, const std::string& password) {
  Spawn(0, [lockNo, account, password] {
    auto a = loginServices().CloudLogin(lockNo, account, password, CloudLoginType.load());
    if (a.ok) return;
    const int64_t client = replyClientId(a.reply);
    if (client < 1 || client != gvar::CurClientId.load()) (void)loginServices().CloudRegister();
    const std::string& m = a.message;
    if (m.find("停用") == std::string::npos && m.find("操作权限") == std::string::npos &&
        m.find("用户不存在或密码错误") == std::string::npos)
      return;
    if (auto db = db::ItemDb()) {
      auto st = db->Exec("delete from t_sys_operator where oper_id=?", {account});
      if (!st.ok()) logger::Error("删除操作员出错:%+v", WithStack(st.status()));
    }
    const std::string shown = platformText(m);
    logger::Info("%s 程序返回登录界面!", shown);
    gfunc::MsgBox(shown, "OK", "OK");
    gfunc::UICall call;
    call.FuncId = "ReLogin";
    call.EventName = "CallCommonFunc";
    auto sent = gfunc::CallUIFuncJson(call);
    if (sent.Code != 200) {
      logger::Error("返回登录界面失败,程序退出! %s", sent.Msg);
      if (loginServices().EndProgram) loginServices().EndProgram();
    }
  });
}

}  // namespace

std::string CloudStoredPassword(const std::string& password) {
  std::string digest = gfunc::Md5Utf8(password + loginServices().CloudPasswordSalt());
  for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

int loginCyImpl::loginCheck(const std::string& account, const std::string& password) {
  gfunc::OperInfo info = FindOperator(account, gvar::CurBranchNo.Get());
  if (!info.Ok || info.Oper.OperId.empty()) return kCheckNoOperator;
  auto take = [&] {
    gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(info.Oper));
    gvar::CurOperId.Set(info.Oper.OperId);
  };
  const std::string line = "CashierNo[" + info.Oper.OperId + "],OperId[" + account + "],BranchNo[" +
                           gvar::CurBranchNo.Get() + "]";
  if (CloudStoredPassword(password) != info.Oper.OperPw) {
    if (CloudLoginType.load() == 1) {
      take();
      logger::Info("loginCheck1:%s", line);
    }
    return kCheckWrongPassword;
  }
  if (info.Oper.OperStatus == "停用") return kCheckDisabled;
  take();
  logger::Info("loginCheck2:%s", line);
  return kCheckAccepted;
}

model::ResultData loginCyImpl::loginProcess(LoginReq req) {
  logger::Trace("%s", "登录开始...");
  if (!KnownLoginMode(req.LoginMode)) return model::ResultData::Fail(400, kUnknownModeText);
  logger::Info("时间:%s，开始登陆验证\n", nowText());
  req.LockNo = TrimBlanks(req.LockNo);
  const bool scan = !req.LockNo.empty() && req.LoginMode == 1;
  // A scan login needs no password: the platform confirms the operator.
  const bool noPassword = scan && TrimBlanks(req.Password).empty();
  std::string password = noPassword ? std::string("-") : req.Password;
  if (auto refusal = CheckAccountInput(req.Account, password)) {
    if (*refusal == "请输入收银员密码!")
      logger::Error("时间:{%s}，登陆时未输入收银员密码\n", nowText());
    return model::ResultData::Fail(400, *refusal);
  }
  if (noPassword) password.clear();
  if (req.LockNo.empty()) return model::ResultData::Fail(400, "请输入商户号!");
  const std::string merchant = gvar::CurMerchantId.Get();
  if (!merchant.empty() && merchant != req.LockNo) {
    // Changing the merchant empties both databases; that road is not open yet, and nothing of the
    // present merchant is touched.
    return model::ResultData::Fail(400, "更改商户号功能尚未提供!");
  }
  if (auto wait = Attempts().Refused(os::Now())) {
    return model::ResultData::Fail(400, RefusedText(*wait));
  }

  int check = identityComplete(req.LockNo) ? loginCheck(req.Account, password) : kCheckNoOperator;
  if (check == kCheckWrongPassword && req.LoginMode == 1 && CloudLoginType.load() == 1)
    check = kCheckAccepted;
  if (check == kCheckWrongPassword && gvar::IsOnline) check = kCheckNoOperator;
  if (check == kCheckDisabled) return model::ResultData::Fail(400, "当前操作员已停用，不能登录");
  if (check == kCheckWrongPassword) {
    Attempts().Failed(os::Now());
    return model::ResultData::Fail(400, kWrongHint);
  }
  if (check == kCheckAccepted) {
    if (gvar::IsOnline) reverify(req.LockNo, req.Account, password);
  } else {
    std::string refusal = platformLogin(req.LockNo, req.Account, password);
    if (!refusal.empty()) {
      Attempts().Failed(os::Now());
      return model::ResultData::Fail(400, refusal);
    }
    // The operators and the base data come with the platform's download, which this till cannot
    // run yet: a login the local tables cannot confirm stops here.
    if (!identityComplete(req.LockNo) || loginCheck(req.Account, password) != kCheckAccepted)
      return model::ResultData::Fail(400, kNotUpdated);
  }
  Attempts().Succeeded();

  gfunc::OperInfo info = FindOperator(req.Account, gvar::CurBranchNo.Get());
  if (!info.Ok || info.Oper.OperId.empty()) return model::ResultData::Fail(400, "未找到操作员信息");
  gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(info.Oper));
  gvar::CurOperId.Set(info.Oper.OperId);
  logger::Info("loginProcess:CashierNo[%s],OperId[%s],BranchNo[%s]", info.Oper.OperId, req.Account,
               gvar::CurBranchNo.Get());
  gvar::CurOperName.Set(info.Oper.OperName);
  CurOperSaveDiscount.Set(info.Oper.SaveDiscount);
  if (auto db = db::ItemDb()) {
    auto rows = db->Select<model::TSysSystem>("select * from t_sys_system");
    if (rows.ok())
      gfunc::StoreSysParams(*rows);
    else
      logger::Error("读取系统参数出错:%+v", WithStack(rows.status()));
  }
  if (req.PrivacyTag == 1) {
    Spawn(3, [] {
      if (loginApi) loginApi->addUserAgreement();
    });
  }
  gfunc::GetTAXParam();
  ShiftPlan plan = BuildShiftPlan(BranchShiftParams(), gvar::IsShiftCtrl, os::Now());
  if (plan.Manual) ShiftManualFlag = true;
  if (plan.Ctrl) gvar::IsShiftCtrl = true;
  if (req.LoginMode == 3) {
    gfunc::GrantOutcome grant = CheckOperRight(gvar::CurOperId.Get(), 13);
    if (!grant.Granted) return model::ResultData::Fail(400, grant.Msg);
  }
  return LoginSucceeded(plan, gfunc::FindSysParam("pos_prn_title1").value_or(""));
}

}  // namespace zavropos::login
