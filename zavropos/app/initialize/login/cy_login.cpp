// The cloud flavour's login: the local check against the operators the platform's download
// brought, the platform's own login and the till's enrolment when the identity is not complete,
// the change of merchant, and the background re-verification of a local login.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/tax.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/utils/db/database.h"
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

constexpr const char* kWrongHint =
    "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。";
constexpr const char* kNotUpdated = "必要的基础数据未更新完成,请重新登录!";

std::string nowText() { return gfunc::DateTimeText(os::Now()); }

// The login type of the login running on this thread: 1 only for the scan login the platform
// confirmed for that operator and code (LoginByScan), 0 for any login from the page.
thread_local int runningLoginType = 0;
thread_local std::string runningFingerPrint;
int loginType() { return runningLoginType; }

// The platform's login of the operator with this thread's login type (and code).
LoginServices::CloudAnswer cloudLogin(const std::string& lockNo, const std::string& account,
                                      const std::string& password) {
  return loginServices().CloudLogin(lockNo, account, password, runningLoginType,
                                    runningLoginType == 1 ? runningFingerPrint : std::string());
}

bool identityComplete(const std::string& lockNo) {
  const std::string merchant = gvar::CurMerchantId.Get();
  return gvar::CurClientId.load() >= 1 && !merchant.empty() && merchant == lockNo &&
         !gvar::CurPosNo.Get().empty() && !gvar::CurBranchNo.Get().empty() &&
         !gvar::CurBranchName.Get().empty() && gvar::CurBranchId.load() > 0;
}

// A whole number of a row or a reply: an integer, or a text of digits; 0 otherwise.
int64_t wholeOf(const db::Value& v) {
  if (const auto* n = std::get_if<int64_t>(&v)) return *n;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  const std::string text = db::ValueText(v);
  try {
    size_t used = 0;
    long long n = std::stoll(text, &used);
    return used == text.size() ? n : 0;
  } catch (...) {
    return 0;
  }
}

// The branch's name and id from item.db when either is missing (a till that has the platform's
// data but whose identity came from config.json alone).
void readBranch() {
  if (!gvar::CurBranchName.Get().empty() && gvar::CurBranchId.load() > 0) return;
  auto db = db::ItemDb();
  if (!db) return;
  auto rows = db->Query("select branch_name, PkId from t_bd_branch_info where branch_no=@branch_no",
                        {db::Named("branch_no", gvar::CurBranchNo.Get())});
  if (!rows.ok()) {
    logger::Error("获取门店信息出错!%+v", WithStack(rows.status()));
    return;
  }
  if (rows->empty()) return;
  const db::Row& row = rows->front();
  auto name = row.find("branch_name");
  auto id = row.find("PkId");
  const std::string branchName = name == row.end() ? "" : db::ValueText(name->second);
  gvar::CurBranchName.Set(branchName);
  gvar::CurBranchId = id == row.end() ? 0 : wholeOf(id->second);
  if (auto local = config::LocalConfig()) {
    if (Status st = local->SetAndWrite({{"BranchName", branchName}}); !st.ok())
      logger::Error("保存配置文件出错!%+v", WithStack(st));
  }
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
  if (reply.is_object() && reply.contains("BranchId") && reply["BranchId"].is_number_integer())
    gvar::CurBranchId = reply["BranchId"].get<int64_t>();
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
// refusal's text, or "" when the platform accepted the operator. `first` is the answer of a login
// already made for this one (the merchant change's), used in place of the first pass's own.
std::string platformLogin(const std::string& lockNo, const std::string& account,
                          const std::string& password,
                          const LoginServices::CloudAnswer* first = nullptr) {
  for (int pass = 0; pass < 2; ++pass) {
    auto a = pass == 0 && first != nullptr ? *first : cloudLogin(lockNo, account, password);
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

constexpr const char* kChangeQuestion =
    "更改商户号需要清空本地所有销售数据,未上传的销售数据将无法恢复!是否继续?";

void writeConfig(const std::map<std::string, nlohmann::ordered_json>& values) {
  auto local = config::LocalConfig();
  if (!local) return;
  if (Status st = local->SetAndWrite(values); !st.ok())
    logger::Error("保存配置文件出错!%+v", WithStack(st));
}

// A merchant number as part of a file name: anything but letters, digits, "-" and "_" becomes
// "_", so no number can lead the backup out of its folder.
std::string fileSafe(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
  return out;
}

// A consistent copy of an open database (VACUUM INTO: the rows still in the write-ahead log come
// too) in a new file only this user may read.
bool backUp(db::Database& d, const std::string& target) {
  int fd = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    logger::Error("创建[%s]文件出错:%+v", target, std::strerror(errno));
    return false;
  }
  ::close(fd);
  if (auto done = d.Exec("VACUUM INTO ?", {target}); !done.ok()) {
    logger::Error("复制[%s]文件出错:%+v", target, WithStack(done.status()));
    return false;
  }
  return true;
}

// Every table's rows deleted in one transaction of `d` (named `file` in the log); `then` runs
// inside it, and its failure rolls these deletes back too. "" or the refusal. The tables that
// hold a full-text index's own data are left to the index (emptied through its table and the
// triggers of the tables it indexes): their rows deleted behind its back would corrupt it.
std::string wipe(db::Database& d, const std::string& file,
                 const std::function<std::string()>& then) {
  auto names = d.Query(
      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN (SELECT name FROM "
      "pragma_table_list WHERE type = 'shadow');");
  if (!names.ok()) {
    logger::Error("读取%s的所有表名出错:%+v", file, WithStack(names.status()));
    return "数据库查询出错";
  }
  std::string refusal;
  Status st = d.Transaction([&](db::Conn& tx) -> Status {
    for (const auto& row : *names) {
      auto name = row.find("name");
      if (name == row.end()) continue;
      auto done = tx.Exec("DELETE FROM " + model::QuoteName(db::ValueText(name->second)));
      if (!done.ok()) {
        logger::Error("删除%s所有表的数据出错:%+v", file, WithStack(done.status()));
        refusal = "数据库清除出错";
        return done.status();
      }
    }
    refusal = then();
    return refusal.empty() ? Status() : Status::Error(refusal);
  });
  if (!st.ok() && refusal.empty()) {
    logger::Error("删除%s所有表的数据出错:%+v", file, WithStack(st));
    refusal = "数据库清除出错";
  }
  return refusal;
}

// A change of merchant, once the cashier agreed: the new merchant's platform login first, so that
// wrong credentials change nothing; then both databases backed up into dbbak and emptied
// (item.db stays whole when sale.db cannot be emptied), and the old merchant's identity cleared.
// nullopt when done (`answer` holds the platform's login), else the refusal.
std::optional<std::string> changeMerchant(const LoginReq& req, const std::string& password,
                                          LoginServices::CloudAnswer& answer) {
  if (gfunc::MsgBox(kChangeQuestion, "Yes|No", "No") != "Yes") return std::string();
  const std::string old = gvar::CurMerchantId.Get();
  // The handshake stores the merchant it was given: any refusal below puts the old one back.
  auto refuse = [&](const std::string& why) {
    if (gvar::CurMerchantId.Get() != old) {
      gvar::CurMerchantId.Set(old);
      writeConfig({{"MerchantId", old}});
    }
    return std::optional<std::string>(why);
  };
  answer = cloudLogin(req.LockNo, req.Account, password);
  if (!answer.ok) {
    Attempts().Failed(os::Now());
    return refuse(platformText(answer.message));
  }
  auto item = db::ItemDb();
  auto sale = db::SaleDb();
  const std::string dir = gvar::AppDir() + "dbbak";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    logger::Error("创建dbbak目录出错:%+v", std::strerror(errno));
    return refuse("创建dbbak目录出错");
  }
  const std::string stamp =
      fileSafe(old) + "_" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(os::Now().time_since_epoch()).count()) +
      ".db";
  if (!item || !sale) {
    logger::Error("打开[%s]文件出错:%+v", !item ? gvar::ItemDbPath() : gvar::SaleDbPath(),
                  "not open");
    return refuse("备份本地数据库文件出错");
  }
  if (!backUp(*item, dir + "/item_" + stamp) || !backUp(*sale, dir + "/sale_" + stamp))
    return refuse("备份本地数据库文件出错");
  std::string refusal = wipe(*item, gvar::ItemDbPath(), [&] {
    return wipe(*sale, gvar::SaleDbPath(), [] { return std::string(); });
  });
  if (!refusal.empty()) return refuse(refusal);
  gvar::CurBranchNo.Set("");
  gvar::CurPosStore.Set("");
  gvar::CurClientId = 0;
  gvar::CurBranchId = 0;
  gvar::CurPosNo.Set("");
  // The merchant's name is the new one's, which its login has just given.
  const std::string tenant = replyText(answer.reply, "TenantName");
  gvar::CurTenantName.Set(tenant);
  writeConfig({{"PosClientId", 0},
               {"BranchNo", ""},
               {"StockBranchNo", ""},
               {"PosId", ""},
               {"TenantName", tenant}});
  logger::Info("商户号已由[%s]更改为[%s],本地数据已备份并清空", old, req.LockNo);
  return std::nullopt;
}

// After a local login: the platform checks the operator again; one it no longer accepts loses its
// row and the cashier returns to the login screen.
void reverify(const std::string& lockNo, const std::string& account, const std::string& password) {
  Spawn(0, [lockNo, account, password, type = loginType(), code = runningFingerPrint] {
    runningLoginType = type;
    runningFingerPrint = code;
    auto a = cloudLogin(lockNo, account, password);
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
    if (loginType() == 1) {
      // A scan stands in for the password, not for the operator's status: a disabled operator
      // stays out however it logs in.
      if (info.Oper.OperStatus == "停用") return kCheckDisabled;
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
  struct TypeScope {
    explicit TypeScope(bool scan, const std::string& code) {
      runningLoginType = scan ? 1 : 0;
      runningFingerPrint = scan ? code : "";
    }
    ~TypeScope() {
      runningLoginType = 0;
      runningFingerPrint.clear();
    }
  } typeScope(req.LoginMode == 1 && ScanGranted(TrimBlanks(req.Account), req.WxOpenId),
              req.WxOpenId);
  CloudLoginType = loginType();
  readBranch();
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
  if (auto wait = Attempts().Refused(os::Now())) {
    return model::ResultData::Fail(400, RefusedText(*wait));
  }
  const std::string merchant = gvar::CurMerchantId.Get();
  std::optional<LoginServices::CloudAnswer> changed;
  if (!merchant.empty() && merchant != req.LockNo) {
    LoginServices::CloudAnswer answer;
    if (auto refusal = changeMerchant(req, password, answer))
      return model::ResultData::Fail(400, *refusal);
    changed = answer;
  }

  // The till's own operators: a scan the platform confirmed stands for the password (a scan
  // login carries none), not for the operator's status.
  auto localCheck = [&] {
    int c = identityComplete(req.LockNo) ? loginCheck(req.Account, password) : kCheckNoOperator;
    return c == kCheckWrongPassword && req.LoginMode == 1 && loginType() == 1 ? kCheckAccepted : c;
  };
  int check = localCheck();
  if (check == kCheckWrongPassword && gvar::IsOnline) check = kCheckNoOperator;
  if (check == kCheckDisabled) return model::ResultData::Fail(400, "当前操作员已停用，不能登录");
  if (check == kCheckWrongPassword) {
    Attempts().Failed(os::Now());
    return model::ResultData::Fail(400, kWrongHint);
  }
  if (check == kCheckAccepted) {
    if (gvar::IsOnline) reverify(req.LockNo, req.Account, password);
    // The till's tables confirmed the cashier: an ordinary download goes on in the background.
    if (identityComplete(req.LockNo)) (void)loginServices().CloudDownload(0, false);
  } else {
    // A till whose identity the platform's login completes now is new: its download is the
    // mandatory one, which a failure ends the login for.
    const bool newTill = !identityComplete(req.LockNo);
    std::string refusal =
        platformLogin(req.LockNo, req.Account, password, changed ? &*changed : nullptr);
    if (!refusal.empty()) {
      Attempts().Failed(os::Now());
      return model::ResultData::Fail(400, refusal);
    }
    // The operators and the rest of the base data come with the download, waited for here: a
    // till without them downloads everything (kind 2).
    if (std::string failed = loginServices().CloudDownload(newTill ? 2 : 0, true); !failed.empty())
      return model::ResultData::Fail(400, failed);
    // The downloaded operators decide as the local check does (a scan confirmed by the platform
    // logs in its operator of a new till too).
    const int downloaded = localCheck();
    if (downloaded == kCheckDisabled)
      return model::ResultData::Fail(400, "当前操作员已停用，不能登录");
    if (downloaded != kCheckAccepted) return model::ResultData::Fail(400, kNotUpdated);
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
