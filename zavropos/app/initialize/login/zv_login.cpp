// The back-office flavour of the login: the operator table of item.db, the shift list, the login
// report and the WeChat binding, the user-agreement record and the exit with its check for unsent
// bills. The operations the cloud flavour shares in the same form live here too.
#include <cstdlib>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/system.h"
#include "zavropos/app/common/gfunc/tax.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/qr_login.h"
#include "zavropos/app/initialize/login/session.h"
#include "zavropos/app/initialize/login/shift.h"

namespace zavropos::login {
namespace {

using Json = nlohmann::ordered_json;

std::string nowText() { return gfunc::DateTimeText(os::Now()); }

}  // namespace

// Without the database, or when the query fails, the map is empty. BuildShiftPlan then sets no
// flag and lists no shift, so the login goes on without shifts instead of failing.
std::map<std::string, std::string> BranchShiftParams() {
  std::map<std::string, std::string> out;
  auto db = db::ItemDb();
  if (!db) return out;
  auto rows = db->Query(
      "select sys_var_id, sys_var_value from t_sys_system_branch_shift where branch_no = ?",
      {gvar::CurBranchNo.Get()});
  if (!rows.ok()) {
    logger::Error("读取班次参数出错:%s", rows.status());
    return out;
  }
  for (const auto& row : *rows) {
    auto id = row.find("sys_var_id");
    auto value = row.find("sys_var_value");
    std::string key = id == row.end() ? "" : db::ValueText(id->second);
    // BuildShiftPlan expects rows with an empty id to be left out already; a row without the id
    // column counts as one. A repeated id keeps the value read last.
    if (key.empty()) continue;
    out[key] = value == row.end() ? "" : db::ValueText(value->second);
  }
  return out;
}

namespace {

Json shiftListJson(const std::vector<ShiftInfo>& list) {
  // Starting from an explicit array makes an empty list go out as [] and not as null.
  Json out = Json::array();
  for (const auto& s : list) {
    out.push_back({{"shiftNo", s.ShiftNo},
                   {"shiftText", s.ShiftText},
                   {"startTime", s.StartTime},
                   {"endTime", s.EndTime},
                   {"isCheck", s.IsCheck}});
  }
  return out;
}

// Turns "2024-03-18" into "20240318", the eight-character date that CheckShiftChoice accepts.
std::string withoutHyphens(std::string s) {
  std::erase(s, '-');
  return s;
}

// Takes back what loginCheck published, for a login refused after its password was accepted. The
// current record is copied, blanked and set anew, because other holders of the shared pointer must
// not see it change under them. Only the number and name are emptied in the record; its other
// fields stay.
void clearOperator() {
  auto oper = gvar::CurOperator.Get();
  auto kept = std::make_shared<model::TSysOperator>(oper ? *oper : model::TSysOperator{});
  kept->OperId.clear();
  kept->OperName.clear();
  gvar::CurOperator.Set(kept);
  gvar::CurOperId.Set("");
  gvar::CurOperName.Set("");
  CurOperSaveDiscount.Set(0.0f);
}

// Mode 1: binds the scanned WeChat identity to the operator just checked, when the cashier agrees
// and the back office accepts. The refusal text, or "" when bound.
std::string bindWxOpenId(const std::string& openId) {
  // Read once, so the question, the request and the table update all concern the same operator
  // even if the global changes while the dialog is open.
  const std::string operId = gvar::CurOperId.Get();
  std::string answer = gfunc::MsgBox(
      logger::Format("系统已获取到您的微信ID信息，是否绑定该操作员[%s]", operId), "Yes|No", "Yes");
  if (answer != "Yes") return "取消绑定";
  auto reply = http::PostForm(gvar::CurServiceUrl.Get() + "api/POS/BindCashierLoginWxOpenId",
                              {{"cashierId", operId}, {"openId", openId}});
  if (!reply.ok()) {
    logger::Error("时间:{%s}，绑定微信ID接口请求失败：%v\n", nowText(), reply.status());
    return "绑定失败";
  }
  // The trimmed body is read as a number and only a positive one means accepted: "1" binds, "0"
  // refuses.
  if (gfunc::ToInt(gfunc::Loose(TrimBlanks(*reply))) <= 0) {
    logger::Error("绑定失败 %s", *reply);
    return "绑定失败";
  }
  // From here on the back office has accepted the binding, so failures are logged and the login
  // still succeeds. The oper_wxid written here is what boundOperator searches when a later scan is
  // to log this operator in.
  if (auto db = db::ItemDb()) {
    auto done = db->Exec("update t_sys_operator set oper_wxid = ? where oper_id = ?",
                         {openId, operId});
    if (!done.ok()) logger::Error("保存微信ID出错:%s", done.status());
  }
  auto regist = http::PostForm(gvar::CurServiceUrl.Get() + "api/POS/QrLoginRegist",
                               {{"branchNo", gvar::CurBranchNo.Get()}});
  if (!regist.ok()) logger::Error("扫码登录注册出错:%s", regist.status());
  return "";
}

}  // namespace

// ---- The login ----

int loginZvImpl::loginCheck(const std::string& account, const std::string& password) {
  // Answers a check code and touches the globals only on acceptance. The password is compared
  // before the status, so a caller learns that an account is disabled only after giving its right
  // password.
  gfunc::OperInfo info = FindOperator(account, gvar::CurBranchNo.Get());
  if (!info.Ok || info.Oper.OperId.empty()) return kCheckNoOperator;
  // The stored password is decrypted and compared with plain text, which is why loginAsBound
  // decrypts it as well before calling loginProcess.
  if (gfunc::Decrypt(info.Oper.OperPw) != password) return kCheckWrongPassword;
  if (info.Oper.OperStatus == "停用") return kCheckDisabled;
  // Must read the previous operator before the Set below replaces it. The change is logged only
  // when a different, non-empty operator was signed in; a repeated login, or one after
  // clearOperator, logs nothing.
  if (auto before = gvar::CurOperator.Get();
      before && !before->OperId.empty() && before->OperId != info.Oper.OperId) {
    logger::Info("%s", "换班退出");
    logger::Info("%s", "登录系统");
  }
  // These four globals describe the operator together; a value added here needs its counterpart in
  // clearOperator.
  gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(info.Oper));
  gvar::CurOperId.Set(info.Oper.OperId);
  gvar::CurOperName.Set(info.Oper.OperName);
  CurOperSaveDiscount.Set(info.Oper.SaveDiscount);
  return kCheckAccepted;
}

// Runs from input checks to the password check, then the side tasks, and last the steps of the
// login mode. loginCheck publishes the operator halfway, and everything after it reads the
// operator from the globals, so those steps cannot move above it.
model::ResultData loginZvImpl::loginProcess(LoginReq req) {
  logger::Trace("%s", "登录开始...");
  // Comes before the account check so that a new till gets the chance to fetch its data first. A
  // timeout does not stop the login.
  WaitFirstDownloadOnce();
  if (!KnownLoginMode(req.LoginMode)) return model::ResultData::Fail(400, kUnknownModeText);
  logger::Info("时间:%s，开始登陆验证\n", nowText());
  // Refused input returns before the attempt counter is touched, so an empty form costs no
  // attempt.
  if (auto refusal = CheckAccountInput(req.Account, req.Password)) {
    if (req.Password.empty() && *refusal == "请输入收银员密码!") {
      logger::Error("时间:{%s}，登陆时未输入收银员密码\n", nowText());
    }
    return model::ResultData::Fail(400, *refusal);
  }
  // The program's own count of failed checks: the page's count can be bypassed by any caller.
  if (auto wait = Attempts().Refused(os::Now())) {
    return model::ResultData::Fail(400, RefusedText(*wait));
  }
  int check = loginCheck(req.Account, req.Password);
  if (check != kCheckAccepted) {
    // A disabled account is not counted, since that result is reached only with the right
    // password.
    if (check == kCheckWrongPassword || check == kCheckNoOperator) Attempts().Failed(os::Now());
    return model::ResultData::Fail(400, LoginCheckText(check));
  }
  // Placed before the mode steps, so a later refusal of the binding or of a right does not count
  // as a failed password.
  Attempts().Succeeded();

  // Handed to Spawn because the record is an HTTP request whose outcome does not affect the login.
  // The pointer is tested when the task runs, not when it is queued.
  if (req.PrivacyTag == 1) {
    Spawn(3, [] {
      if (loginApi) loginApi->addUserAgreement();
    });
  }
  if (gvar::IsOnline) {
    // The form is filled now and copied into the task, so the report names this operator even if
    // another one signs in before it is sent.
    http::Form form{{"branchNo", gvar::CurBranchNo.Get()},
                    {"posId", gvar::CurPosNo.Get()},
                    {"operId", gvar::CurOperId.Get()},
                    {"client_version", std::string(gvar::AppVersion)}};
    std::string url = gvar::CurServiceUrl.Get() + "api/POS/PosLogin";
    Spawn(0, [url, form] {
      auto r = http::PostForm(url, form);
      if (!r.ok()) logger::Error("登录时异常,%s", r.status());
    });
  }
  gfunc::GetTAXParam();
  // The plan gets the control flag as it stood before this login: a flag raised earlier still
  // lists the shifts when the parameter is now "0".
  ShiftPlan plan = BuildShiftPlan(BranchShiftParams(), gvar::IsShiftCtrl, os::Now());
  // The presence of a value is the test, as BuildShiftPlan fills these only for 1. The flags are
  // therefore raised here and not lowered.
  if (plan.Manual) ShiftManualFlag = true;
  if (plan.Ctrl) gvar::IsShiftCtrl = true;
  if (gfunc::FindSysParam("saleman_equals_cashier").value_or("") == "1") {
    Spawn(0, [] { gfunc::GetCashierBindSaleMan(); });
  } else {
    // Setting the default replaces a salesman left over from the previous cashier.
    gvar::CurSaleMan.Set(gvar::DefaultSaleMan.Get());
  }

  if (req.LoginMode == 1) {
    // Needs the operator loginCheck has just published, since the binding is made for CurOperId.
    std::string refusal = bindWxOpenId(req.WxOpenId);
    if (!refusal.empty()) {
      // Without this the refused cashier would stay in the globals as the signed-in operator.
      clearOperator();
      return model::ResultData::Fail(400, refusal);
    }
  } else if (req.LoginMode == 3) {
    gfunc::GrantOutcome grant = CheckOperRight(gvar::CurOperId.Get(), 13);
    if (!grant.Granted) return model::ResultData::Fail(400, grant.Msg);
  }

  return LoginSucceeded(plan, "");
}

// Ends the QR poll and the lock, then builds the login answer. The shift flags come from the
// globals and not from `plan`, so a caller must apply the plan to them first, as loginProcess
// does.
model::ResultData LoginSucceeded(const ShiftPlan& plan, const std::string& titleAll1) {
  EndQrAndLock();
  logger::Info("时间:{%s}，登陆验证结束\n", nowText());
  // One snapshot serves both fields, so number and name belong to the same operator; without a
  // record both are "".
  auto oper = gvar::CurOperator.Get();
  Json resp = {{"operId", oper ? oper->OperId : ""},
               {"operName", oper ? oper->OperName : ""},
               {"productId", gvar::CurProductID.Get()},
               {"lockNo", gvar::CurMerchantId.Get()},
               {"productShortName", gvar::ProductName.Get()},
               {"branchNo", gvar::CurBranchNo.Get()},
               {"branchName", gvar::CurBranchName.Get()},
               {"posId", gvar::CurPosNo.Get()},
               {"version", gvar::ShortVersion()},
               {"shiftManual", ShiftManualFlag.load()},
               {"shiftCtrl", gvar::IsShiftCtrl.load()},
               {"shiftDate", withoutHyphens(plan.ShiftDate)},
               {"shiftList", shiftListJson(plan.List)},
               {"titleAll1", titleAll1}};
  logger::Trace("%s", "登录结束返回");
  return model::ResultData::Ok(std::move(resp));
}

// ---- Shifts, identity, agreement ----

int32_t loginZvImpl::handleShiftTime(const std::string& date, const std::string& time) {
  return HandleShiftTime(date, time);
}

model::ResultData loginZvImpl::saveShiftNo(const std::string& date, const std::string& shift) {
  return SaveShift(date, shift);
}

model::ResultData loginZvImpl::getCommonParams() { return CommonParams(); }

void loginZvImpl::addUserAgreement() { RecordUserAgreement(); }

void loginZvImpl::setStatus(bool qr) { SetQrStatus(qr); }

// ---- The exit ----

bool loginZvImpl::checkNeedUploadData() { return CheckUnsentBills(); }

model::ResultData loginZvImpl::exitApp() { return ExitProgram(); }

// ---- Shared by both flavours ----

void WaitFirstDownloadOnce() {
  // Either the stored down_data = "1" or the firstDownloadDone mark is enough to skip the wait.
  if (gfunc::FindPosParam("down_data").value_or("") == "1" || firstDownloadDone()) return;
  // A timeout returns before anything is marked, so the next login waits again.
  if (!loginServices().WaitFirstDownload(kFirstLoginWait)) {
    logger::Error("%s", "登录前等待下载数据超时");
    return;
  }
  markFirstDownloadDone();
  if (auto pos = config::PosConfig()) {
    Status st = config::SetConfigMap(*pos, "pos", {{"down_data", "1"}});
    if (!st.ok()) logger::Error("保存down_data出错:%s", st);
  }
  // Follows the wait because the branch's values may only have arrived with the download.
  loginServices().ReadBranchValues();
  logger::Trace("%s", "登录前下载数据完成...");
}

void EndQrAndLock() {
  if (auto pos = config::PosConfig()) {
    // Must run before QrPollState becomes 2 below: "1" is stored only for state 0, and after the
    // assignment it would be "0" every time.
    Status st = config::SetConfig(*pos, "pos", "login_qr_status", QrPollState == 0 ? "1" : "0");
    if (!st.ok()) logger::Error("保存login_qr_status出错:%s", st);
  }
  QrPollState = 2;
  SetLockMode(false);
}

model::ResultData SaveShift(const std::string& date, const std::string& shift) {
  std::string stamp;
  model::ResultData r = CheckShiftChoice(date, shift, stamp);
  // A refused choice keeps the earlier shift. An accepted "20240318" with "2" is stored as
  // "202403182".
  if (r.Code == 200) gvar::CurShiftNo.Set(stamp);
  return r;
}

model::ResultData CommonParams() {
  ResetQrTicker();
  std::string account;
  auto local = config::LocalConfig();
  // Without a readable config.json each setting is "", the same as an unset one.
  auto setting = [&](const char* key) { return local ? local->GetString(key) : std::string(); };
  Json params = {{"lock_no", gvar::CurMerchantId.Get()},
                 {"branch_name", gvar::CurBranchName.Get()},
                 {"version", gvar::ShortVersion()},
                 {"pos_id", gvar::CurPosNo.Get()},
                 {"branch_no", gvar::CurBranchNo.Get()},
                 {"product_type", gvar::CurProductType.Get()},
                 {"product_id", gvar::CurProductID.Get()},
                 {"user_name", gvar::CurTenantName.Get()},
                 {"account", account},
                 // The agreement's pages belong to whoever runs the till: unset, none is linked.
                 {"user_agreement_url", setting("UserAgreementUrl")},
                 {"privacy_policy_url", setting("PrivacyPolicyUrl")}};
  return model::ResultData::Ok(std::move(params));
}

// Reports the agreement to the service named in config.json, and sends nothing when no address is
// set. Failures are only logged, as the caller gets no result.
void RecordUserAgreement() {
  auto local = config::LocalConfig();
  std::string base = local ? local->GetString("AgreementServiceUrl") : "";
  if (base.empty()) {
    logger::Info("%s", "未设置用户协议记录服务地址,不记录用户授权");
    return;
  }
  // Accepts the address with or without a closing slash. back() needs a non-empty text, which the
  // return above ensures.
  if (base.back() != '/') base += '/';
  std::string ip = gfunc::GetIPAddress();
  // The IPv6 loopback address is reported in its IPv4 form.
  if (ip == "::1") ip = "127.0.0.1";
  auto oper = gvar::CurOperator.Get();
  Json record = {{"merchant_id", ""},
                 {"user_no", oper ? oper->OperId : ""},
                 {"user_name", oper ? oper->OperName : ""},
                 {"dog_no", gvar::CurMerchantId.Get()},
                 {"product_no", gvar::CurProductID.Get()},
                 {"product_name", gvar::ProductName.Get()},
                 {"ip_url", ip},
                 {"protocol_type", "1"},
                 {"operation_info", "POS端登录"},
                 {"tel_no", ""},
                 {"version_no", gvar::ShortVersion()}};
  auto reply = http::PostJsonString(base + "api/adduser", http::HttpProxy(), record.dump(), 30);
  if (!reply.ok()) {
    logger::Error("记录用户授权出错:%s", reply.status());
    return;
  }
  // An empty body is accepted as an answer and not logged as broken JSON.
  if (reply->empty()) return;
  Json answer = base::ParseJson<Json>(*reply);
  if (answer.is_discarded() || !answer.is_object()) {
    logger::Error("json反序列化出错:%+v", base::Excerpt(*reply));
    return;
  }
  auto status = answer.find("status");
  // Only a boolean false counts as a refusal; a missing status or one of another type passes
  // without a message. The type test comes first because get<bool> throws on other types.
  if (status != answer.end() && status->is_boolean() && !status->get<bool>()) {
    auto info = answer.find("info");
    logger::Info("记录用户授权失败:%s", info != answer.end() && info->is_string()
                                               ? info->get<std::string>()
                                               : std::string());
  }
}

// True lets the exit go on. Being offline, having no sales database or failing to count also give
// true, so a check that cannot be made does not keep the cashier from leaving.
bool CheckUnsentBills(bool cloud) {
  if (!gvar::IsOnline) return true;
  auto db = db::SaleDb();
  if (!db) return true;
  // The cloud flavour also counts an empty com_flag as unsent. Null needs its own condition, since
  // in SQL a comparison with '0' does not match it.
  auto n = db->QueryValue(
      cloud ? "select count(*) from t_rm_payflow where com_flag = '0' or com_flag = '' or "
              "com_flag is null"
            : "select count(*) from t_rm_payflow where com_flag = '0' or com_flag is null");
  if (!n.ok()) {
    logger::Error("检查未上传数据出错,%s", n.status());
    return true;
  }
  if (gfunc::ToInt(gfunc::Loose(db::ValueText(*n))) == 0) return true;
  std::string answer = gfunc::MsgBox(
      "为确保数据能成功同步至服务器，\n请等待数据传输完毕!\n确定要退出前台吗？",
      "Yes|No|SynchronizeNow", "SynchronizeNow");
  if (answer == "Yes") return true;
  if (answer == "No") return false;
  // An answer other than "Yes" or "No" starts the upload and still returns false, so the cashier
  // has to ask for the exit again afterwards.
  if (cloud) {
    loginServices().StartCloudUpload();
  } else {
    Spawn(0, [] { loginServices().StartUpload(); });
  }
  return false;
}

model::ResultData ExitProgram() {
  // Goes through loginApi so that the active flavour's own check decides. Code 300 with an empty
  // text means the program stays open.
  if (!loginApi || !loginApi->checkNeedUploadData()) return model::ResultData::Fail(300, "");
  if (gfunc::FindPosParam("posshutdown").value_or("") == "1") {
    // A failed shutdown is logged and the program still closes.
    Status st = gfunc::exitWindows(1, false);
    if (!st.ok()) logger::Error("关机出错:%s", st);
  }
  // The devices are closed while the program still runs, so this has to stay ahead of EndProgram.
  loginServices().CloseDevices();
  logger::Trace("%s", "退出程序");
  loginServices().EndProgram();
  return model::ResultData::Ok();
}

}  // namespace zavropos::login
