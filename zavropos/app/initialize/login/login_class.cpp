// The login page's bound methods and the salesperson of the bill after a login.
#include "zavropos/app/initialize/login/login_class.h"

#include <cstdlib>

#include "platform/webshell/bind.h"
#include "platform/webshell/host.h"
#include "platform/webshell/json.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/ui_sale.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/session.h"
#include "zavropos/app/initialize/login/shift.h"

namespace zavropos::login {
namespace {

using Json = nlohmann::ordered_json;

webshell::Tasks& tasks() {
  static webshell::Tasks t;
  return t;
}

std::atomic<bool> firstDownload{false};

void writePos(const std::string& key, const std::string& value) {
  auto pos = config::PosConfig();
  if (!pos) return;
  Status st = config::SetConfig(*pos, "pos", key, value);
  if (!st.ok()) logger::Error("保存%s出错:%s", key, st);
}

// The salesperson's name: empty when item.db is not open or the salesperson is unknown or
// inactive; false on a database error.
std::pair<bool, std::string> getSalerName(const std::string& id) {
  auto db = db::ItemDb();
  if (!db) return {true, ""};
  auto v = db->QueryValue(
      "select sale_name from t_rm_saleman where sale_id = ? and sale_status='0'", {id});
  if (!v.ok()) {
    logger::Error("查询营业员姓名出错:%s", v.status());
    return {false, ""};
  }
  return {true, db::ValueText(*v)};
}

void endProgram() {
  if (webshell::Host* host = gvar::WindowContext.load()) {
    host->Quit();
    return;
  }
  std::exit(0);
}

}  // namespace

void from_json(const nlohmann::ordered_json& j, LoginReq& r) { (void)model::FromJson(j, r); }
void from_json(const nlohmann::json& j, LoginReq& r) { from_json(nlohmann::ordered_json(j), r); }
void from_json(const nlohmann::ordered_json& j, LockLoginReq& r) { (void)model::FromJson(j, r); }
void from_json(const nlohmann::json& j, LockLoginReq& r) {
  from_json(nlohmann::ordered_json(j), r);
}

LoginServices& loginServices() {
  static LoginServices s = [] {
    LoginServices d;
    d.EndProgram = endProgram;
    return d;
  }();
  return s;
}

void Spawn(int kind, std::function<void()> body) {
  tasks().Spawn([kind, body = std::move(body)] { gfunc::CatchPanic(kind, body); });
}

void WaitLoginTasksForTest() { tasks().WaitIdle(); }

bool firstDownloadDone() { return firstDownload.load(); }
void markFirstDownloadDone() { firstDownload = true; }

model::ResultData LoginProcess(const LoginReq& req) {
  const std::string read = AgreementReadStatus.Get();
  writePos("login_read_status", read);
  if (read != "1") return model::ResultData::Fail(400, kAgreementText);
  CloudLoginType = 0;
  if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
  model::ResultData r = loginApi->loginProcess(req);
  if (r.Code == 200) {
    writePos("login_account", req.Account);
    Spawn(0, SaleManTask);
  }
  Spawn(0, [] { loginServices().SendFunc(); });
  return r;
}

model::ResultData LockLoginProcess(const LockLoginReq& req) {
  const std::string read = AgreementReadStatus.Get();
  writePos("login_read_status", read);
  if (read != "1") return model::ResultData::Fail(400, kAgreementText);
  if (!lockLoginApi) return model::ResultData::Fail(400, kNotBuiltText);
  return lockLoginApi->lockLoginProcess(req);
}

void SetReadStatus(bool read) { AgreementReadStatus.Set(read ? "1" : "0"); }

void BeginInit() {
  auto pos = config::PosConfig();
  const bool qrSet = pos && pos->Has("pos.login_qr_status");
  const std::string qr = pos ? pos->GetString("pos.login_qr_status") : "";
  const std::string touch = pos ? pos->GetString("pos.touchmode") : "";
  std::string page;
  if (qrSet) {
    page = qr == "1" ? "1" : "0";
  } else {
    page = touch == "1" ? "0" : "1";
  }
  QrPollState = page == "1" ? 0 : 1;
  AgreementReadStatus.Set(pos && pos->Has("pos.login_read_status")
                              ? pos->GetString("pos.login_read_status")
                              : std::string("0"));
  if (webshell::Host* host = gvar::WindowContext.load()) {
    host->Emit("ChangeStatus", Json::array({page, AgreementReadStatus.Get()}));
  }
}

model::ResultData ExitApp() {
  if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
  return loginApi->exitApp();
}

std::pair<bool, std::string> RefreshSaleMan() {
  model::QueryInputSalerRet ret;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData) {
      ret.SaleMan = gvar::CurSaleData->SaleMan;
      ret.SaleName = gvar::CurSaleData->SaleName;
    }
  }
  if (ret.SaleMan == gvar::DefaultSaleMan.Get()) ret = {};
  auto r = gfunc::CallUIFunc<std::string>(
      model::EventParam<model::QueryInputSalerRet>{"RefreshSaleMan", "CallFunc", ret, false});
  if (r.Code != 200) {
    logger::Error("刷新整单营业员出错:%+v", r.Msg);
    return {false, r.Msg};
  }
  return {true, ""};
}

void SaleManTask() {
  if (gvar::CurProductType.Get() != "3") gfunc::GetCashierBindSaleMan();
  const bool equalsCashier = gfunc::CurSaleParams.Load()->saleman_equals_cashier;
  std::string saleMan;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::CurSaleData) {
      auto bill = std::make_shared<model::SaleData>();
      bill->PosState = "PLU";
      bill->CurSaleWay = "A";
      bill->GuideSaleDiscount = 1.0f;
      bill->CounterNo = "9999";
      bill->PayDataFlag = 0;
      gvar::CurSaleData = bill;
    }
    auto& bill = *gvar::CurSaleData;
    if (equalsCashier) {
      std::string bound = gvar::CashierBindSaleMan.Get();
      bill.SaleMan = bound.empty() ? gvar::DefaultSaleMan.Get() : bound;
    } else if (bill.SaleMan.empty()) {
      bill.SaleMan = gvar::CurSaleMan.Get();
    }
    saleMan = bill.SaleMan;
  }
  auto [ok, name] = getSalerName(saleMan);
  if (ok) {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData && gvar::CurSaleData->SaleMan == saleMan) {
      gvar::CurSaleData->SaleName = name;
    }
  }
  RefreshSaleMan();
}

webshell::Methods LoginClassMethods() {
  using webshell::MakeMethod;
  webshell::Methods m;
  m["LoginProcess"] = MakeMethod([](LoginReq req) { return LoginProcess(req); });
  m["QrImage"] = MakeMethod([] {
    if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
    model::ResultData r = loginApi->qrImage();
    if (r.Code == 200) Spawn(0, SaleManTask);
    return r;
  });
  m["SaveShiftNo"] = MakeMethod([](std::string date, std::string shift) {
    if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
    return loginApi->saveShiftNo(date, shift);
  });
  m["HandleShiftTime"] = MakeMethod([](std::string date, std::string time) {
    return loginApi ? loginApi->handleShiftTime(date, time) : HandleShiftTime(date, time);
  });
  m["GetCommonParams"] = MakeMethod([] {
    if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
    return loginApi->getCommonParams();
  });
  m["AddUserAgreement"] = MakeMethod([] {
    if (loginApi) loginApi->addUserAgreement();
  });
  m["ExitApp"] = MakeMethod([] { return ExitApp(); });
  m["SetStatus"] = MakeMethod([](bool qr) {
    if (loginApi) loginApi->setStatus(qr);
  });
  m["SetReadStatus"] = MakeMethod([](bool read) { SetReadStatus(read); });
  m["BeginInit"] = MakeMethod([] { BeginInit(); });
  m["RefreshSaleMan"] = MakeMethod([] {
    auto [ok, msg] = RefreshSaleMan();
    return Json::array({ok, msg});
  });
  return m;
}

webshell::Methods LockLoginClassMethods() {
  using webshell::MakeMethod;
  webshell::Methods m;
  m["LockLoginProcess"] = MakeMethod([](LockLoginReq req) { return LockLoginProcess(req); });
  m["LockQrImage"] = MakeMethod([] {
    if (!loginApi) return model::ResultData::Fail(400, kNotBuiltText);
    return loginApi->qrImage();
  });
  return m;
}

}  // namespace zavropos::login
