// The cloud platform's client bound into the program, and its start-up.
#include "zavropos/app/cloud/bind.h"

#include <memory>

#include "platform/webshell/tasks.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/download.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/startup_steps.h"

namespace zavropos::cloud {
namespace {

webshell::Tasks& tasks() {
  static webshell::Tasks t;
  return t;
}

std::string setting(const char* key) {
  auto local = config::LocalConfig();
  return local ? local->GetString(key) : "";
}

}  // namespace

std::pair<bool, std::string> CyInitBaseData() {
  namespace steps = initialize::steps;
  gvar::CurServiceUrl.Set(HandshakeUrl());
  // Without the platform's host the till works offline only: said once at every start.
  if (gvar::CurServiceUrl.Get().empty())
    logger::Error("未设置云平台地址,请在config.json中设置%s!", PlatformHostSetting());
  gvar::CurClientId = WholeOf(setting("PosClientId"));
  gvar::CurMerchantId.Set(setting("MerchantId"));
  const std::string productId = setting("ProductID");
  gvar::CurProductID.Set(productId);
  if (!productId.empty()) gvar::ProductName.Set(initialize::EditionLabel(productId));
  gvar::CurBranchNo.Set(setting("BranchNo"));
  gvar::CurPosStore.Set(setting("BranchNo"));
  gvar::CurPosNo.Set(setting("PosId"));
  gvar::CurTenantName.Set(setting("TenantName"));
  tasks().Spawn([] { steps::CatchPanic(3, [] { steps::TestConnection(); }); });
  if (Status st = steps::OpenItemDb(); !st.ok()) {
    logger::Error("打开数据库item.db错误!,%s %s", gvar::ItemDbPath(), st);
    return {false, "打开数据库item.db错误!"};
  }
  if (Status st = steps::OpenSaleDb(); !st.ok()) {
    logger::Error("打开数据库sale.db错误!,%s %s", gvar::SaleDbPath(), st);
    if (!gvar::SaleDbFault.Get().empty()) return {false, gvar::kSaleDbDamaged};
    return {false, "打开数据库sale.db错误!"};
  }
  steps::InitHotKey();
  steps::LoadBankInfo();
  tasks().Spawn([] { steps::CatchPanic(3, [] { initialize::services().StartAi(); }); });
  return {true, ""};
}

void WaitStartupTasksForTest() { tasks().WaitIdle(); }

void BindCloud() {
  auto& login = login::loginServices();
  login.CloudLogin = [](const std::string& merchantId, const std::string& account,
                        const std::string& password, int loginType,
                        const std::string& fingerPrint) {
    // A login by QR code names its confirmed code; the renewals of its session do too.
    if (loginType == 1) SetScanFingerPrint(fingerPrint);
    CyAnswer a = CyGetBaseData(merchantId, account, password, loginType, false);
    // Later renewals log in as this operator only once the platform accepted them: a mistyped
    // password never replaces the credentials of the running session.
    if (a.ok) SetSessionOperator(account, password, loginType, loginType == 1 ? fingerPrint : "");
    return login::LoginServices::CloudAnswer{a.ok, a.message, a.loginReply};
  };
  login.CloudRegister = CyRegisterClientinfo;
  login.CloudPasswordSalt = [] { return Settings().PasswordSalt; };
  login.CloudDownload = LoginDownload;
  initialize::services().CyInitBaseData = CyInitBaseData;
}

}  // namespace zavropos::cloud
