// The cashier's own password change: the key that opens the page's dialog and the change the
// dialog asks for, made in the local operator table and in the back office or on the cloud
// platform (refused there while no platform session exists).
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

constexpr const char* kUpdated = "收银员密码已经更新,请保管好新密码！";
constexpr const char* kUpdateFailed = "更新密码失败,请稍候重试！";

ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

std::string storedForm(const std::string& p) {
  if (cloudFlavour()) return Upper(gfunc::Md5Utf8(p + Cloud->PasswordSalt()));
  return gfunc::Encrypt(p);
}

Status setLocal(const std::string& operId, const std::string& stored) {
  auto db = ItemDbHandle();
  if (!db.ok()) return db.status();
  auto r = (*db)->Exec("update t_sys_operator set oper_pw = ? where oper_id = ?", {stored, operId});
  return r.ok() ? Status() : r.status();
}

// Puts the old password back after the back office refused the change. When even that fails the
// local table keeps the new one while the back office keeps the old: it must be in the log.
void rollBackLocal(const std::string& operId, const std::string& oldStored) {
  if (Status st = setLocal(operId, oldStored); !st.ok())
    logger::Error("恢复收银员[%s]的本地密码出错,本地密码为新密码而后台仍为原密码,%+v", operId,
                  WithStack(st));
}

// The session's operator with the new stored password.
void setSession(const std::string& stored) {
  auto oper = gvar::CurOperator.Get();
  if (!oper) return;
  auto next = std::make_shared<model::TSysOperator>(*oper);
  next->OperPw = stored;
  gvar::CurOperator.Set(next);
}

// The cloud flavour: the platform takes both passwords encrypted under a key that travels only
// inside the request's TenantCode; the till changes after the platform accepted.
ResultData changeOnPlatform(const std::string& operId, const std::string& oldPwd,
                            const std::string& newPwd, const std::string& newStored) {
  constexpr const char* kSendFailed = "更新密码出错,请稍候重试！";
  // Each attempt seals both passwords under its own TenantCode's key; the sender renews a due or
  // ended session and resends once. Without a platform session nothing is sent, nothing changes.
  CloudReply r = PostCloudAction(
      "system/upadateoperpassword",
      [&](const CloudSession& session) -> Result<Json> {
        auto tenant = MakeTenantCode(session);
        if (!tenant.ok()) {
          logger::Error("%s%+v", "rsa加密出错!", WithStack(tenant.status()));
          return tenant.status();
        }
        const std::string& k = tenant->requestKey;
        auto oldSealed = crypto::AesEncrypt(oldPwd, k, k);
        auto newSealed = crypto::AesEncrypt(newPwd, k, k);
        if (!oldSealed.ok() || !newSealed.ok()) {
          logger::Error("%s%+v", kSendFailed,
                        WithStack(!oldSealed.ok() ? oldSealed.status() : newSealed.status()));
          return !oldSealed.ok() ? oldSealed.status() : newSealed.status();
        }
        Json record = CloudRecord(session);
        record["OldPass"] = *oldSealed;
        record["NewPass"] = *newSealed;
        record["PKV"] = "20240101";
        record["SessionVersion"] = 1;
        record["TenantCode"] = tenant->code;
        return record;
      },
      15, true);
  if (!r.sent) return refuse(kSendFailed);
  switch (r.kind) {
    case CloudReply::Kind::Transport:
      logger::Error("%s%+v", kSendFailed, WithStack(r.error));
      return refuse(kSendFailed);
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
      return refuse("json反序列化出错!");
    case CloudReply::Kind::Refused:
      return refuse(r.message);
    case CloudReply::Kind::Accepted:
      break;
  }
  setSession(newStored);
  if (Status st = setLocal(operId, newStored); !st.ok()) {
    logger::Error("%s,%+v", kUpdateFailed, WithStack(st));
    return refuse(kUpdateFailed);
  }
  return ResultData{200, kUpdated, nullptr};
}

}  // namespace

ResultData SaleCommonImpl::funcKeyPwd() {
  if (BillInPayment()) return ResultData{0, "当前状态，此功能键无效!", nullptr};
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 19);
  if (!g.granted) {
    Pages->ShowMessage(g.msg);
    return ResultData{0, g.msg, nullptr};
  }
  if (!gvar::IsOnline) return ResultData{0, "断网状态，操作取消!", nullptr};
  PageAnswer a = Pages->CallUIFunc("chp", "CallFunc", Json(""), false);
  if (a.Code == 200) return ResultData{200, "", nullptr};
  logger::Error("发送提示信息出错:%+v", a.Msg);
  return ResultData{a.Code, a.Msg, nullptr};
}

ResultData Sale::ChangePwd(const std::string& oldPwd, const std::string& newPwd) {
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    SharedFuncs->WatchFunc("修改收银员密码");
    if (!gvar::IsOnline) return void(out = refuse("断网状态，操作取消!"));
    if (Trim(oldPwd).empty()) return void(out = refuse("请输入原密码!"));
    if (Trim(newPwd).empty()) return void(out = refuse("请输入新密码!"));
    if (oldPwd == newPwd) return void(out = refuse("新密码不能和原密码相同，请重新输入新密码!"));
    auto oper = gvar::CurOperator.Get();
    const std::string operId = oper ? oper->OperId : "";
    const std::string oldStored = storedForm(oldPwd);
    if (!oper || oldStored != oper->OperPw)
      return void(out = refuse("原密码输入错误，请重新输入!"));
    const std::string newStored = storedForm(newPwd);
    if (newStored.size() > 50) return void(out = refuse("新密码过长,请重新输入!"));

    if (cloudFlavour()) return void(out = changeOnPlatform(operId, oldPwd, newPwd, newStored));

    if (Status st = setLocal(operId, newStored); !st.ok()) {
      logger::Error("%s,%+v", kUpdateFailed, WithStack(st));
      return void(out = refuse(kUpdateFailed));
    }
    const std::string url = gvar::CurServiceUrl.Get() +
                            "api/Pos/SetCashierPwd?cashierId=" + UrlEscape(operId) +
                            "&nPwd=" + UrlEscape(newStored);
    auto reply = http::Post(url, "");
    if (!reply.ok()) {
      // The request's query holds the password: only the error is logged.
      logger::Error("%s,%+v", reply.status().message(), WithStack(reply.status()));
      rollBackLocal(operId, oldStored);
      return void(out = refuse(reply.status().message()));
    }
    auto n = NumberAnswer(*reply);
    const long answer = n ? static_cast<long>(*n) : 0;
    if (answer == -1 || answer == 0) {
      rollBackLocal(operId, oldStored);
      return void(out = refuse(answer == -1 ? "输入原密码错误,请重新输入！" : kUpdateFailed));
    }
    setSession(newStored);
    out = ResultData{200, kUpdated, nullptr};
  });
  return out;
}

}  // namespace zavropos::sale
