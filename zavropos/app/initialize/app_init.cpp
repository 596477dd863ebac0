// The update check, the start-up of the till and the start-up task.
#include <chrono>
#include <filesystem>

#include "platform/webshell/bind.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/login/login_class.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/startup_steps.h"

namespace zavropos::initialize {
namespace {

using Json = nlohmann::ordered_json;

webshell::Tasks& tasks() {
  static webshell::Tasks t;
  return t;
}

std::string setting(const char* key) {
  auto local = config::LocalConfig();
  return local ? local->GetString(key) : "";
}

// The start-up task: function keys, then the branch name and the till's stock branch once the
// first download phase has brought them (bounded, so a stalled back office holds up nothing).
void startupTask() {
  steps::CatchPanic(1, [] {
    steps::InitHotKey();
    if (!services().WaitFirstDownload(kFirstDownloadLimit)) {
      logger::Error("%s", "等待首次下载数据超时,门店名称与仓库沿用原值");
    }
    ReadBranchValues();
  });
}

}  // namespace

Services& services() {
  static Services s;
  return s;
}

model::ResultData CheckUpdate() {
  model::ResultData out;
  steps::CatchPanic(1, [&] {
    gvar::CurMerchantId.Set(setting("MerchantId"));
    std::string productId = setting("ProductID");
    gvar::CurProductID.Set(productId);
    gvar::ProductName.Set(EditionLabel(productId));
    gvar::CurBranchNo.Set(setting("BranchNo"));
    gvar::CurBranchName.Set(setting("BranchName"));
    gvar::CurPosNo.Set(setting("PosId"));
    gvar::CurTenantName.Set(setting("TenantName"));
    steps::ReadAiSettings();
    steps::ReadProxy();

    UpdateCheck check = services().CheckForUpdate();
    steps::KeepPendingUpdate(check);
    if (check.Due) {
      Json record = {{"ExecCode", "1"},
                     {"LockNo", gvar::CurMerchantId.Get()},
                     {"CurrVersion", gvar::AppVersion},
                     {"Msg", "正在下载版本：" + check.NewVersion}};
      tasks().Spawn([] { steps::CatchPanic(1, [] { services().Upgrade(1); }); });
      out = model::ResultData{300, "", record};
      return;
    }
    tasks().Spawn([] { steps::CatchPanic(1, [] { services().Upgrade(2); }); });
    out = model::ResultData::Ok();
  });
  return out;
}

model::ResultData AppInit() {
  model::ResultData out = model::ResultData::Fail(400, "");
  steps::CatchPanic(1, [&] {
    logger::Trace("%s", "AppInit...begin");
    // The page may call before the start-up's creation task has brought the databases up to
    // date; the bills a crash left are replayed into sale.db only once it has.
    if (!dataexchange::WaitInitDb(kInitDbLimit)) logger::Error("%s", "等待本地数据库初始化超时");
    if (gvar::CurProductType.Get() == "3") {
      auto [ok, msg] = services().CyInitBaseData();
      if (!ok) {
        out = model::ResultData::Fail(400, msg);
        return;
      }
      // The cloud start-up opens sale.db itself; the bills a crash left follow it.
      services().ReplayBills();
    } else {
      std::string url = setting("ServiceUrl");
      gvar::CurServiceUrl.Set(url);
      if (url.empty()) {
        logger::Error("%s", "未设置后台服务地址!");
        out = model::ResultData::Fail(300, "未设置后台服务地址!");
        return;
      }
      if (url.back() != '/') gvar::CurServiceUrl.Set(url + "/");
      std::string branch = setting("BranchNo"), till = setting("PosId");
      gvar::CurBranchNo.Set(branch);
      gvar::CurPosNo.Set(till);
      if (branch.empty() || till.empty()) {
        logger::Error("%s", "门店编码或POS机号未设置!");
        out = model::ResultData::Fail(300, "门店编码或POS机号未设置!");
        return;
      }
      logger::Trace("%s", "开始判断网络状态");
      steps::TestConnection();
      logger::Trace("网络状态:%t\n", gvar::IsOnline.load());
      gvar::CurProductID.Set(setting("ProductID"));

      logger::Trace("%s", "开始下载数据.....");
      services().StartDownload();

      if (Status st = steps::OpenItemDb(); !st.ok()) {
        logger::Error("打开数据库item.db错误!,%s %s", gvar::ItemDbPath(), st);
        out = model::ResultData::Fail(400, "打开数据库item.db错误!");
        return;
      }
      if (Status st = steps::OpenSaleDb(); !st.ok()) {
        logger::Error("打开数据库sale.db错误!,%s %s", gvar::SaleDbPath(), st);
        out = model::ResultData::Fail(400, gvar::SaleDbFault.Get().empty()
                                               ? "打开数据库sale.db错误!"
                                               : gvar::kSaleDbDamaged);
        return;
      }
      services().ReplayBills();
      tasks().Spawn(startupTask);
      steps::LoadBankInfo();
      tasks().Spawn([] { steps::CatchPanic(3, [] { services().StartAi(); }); });
    }
    // The goods query's substring index: made once on a till that lacks it (seconds on a large
    // catalogue, so off this call: the goods query reads the tables until it is whole), else
    // brought up to date.
    if (auto item = db::ItemDb()) {
      tasks().Spawn([item] {
        steps::CatchPanic(3, [&] {
          if (Status st = dataexchange::CreateItemSearch(*item); !st.ok())
            logger::Error("CreateItemSearch err: %s", st);
        });
      });
    }
    logger::Trace("%s", "AppInit...end");
    out = model::ResultData::Ok();
  });
  return out;
}

webshell::Methods AppMethods() {
  using webshell::MakeMethod;
  auto& login = login::loginServices();
  login.WaitFirstDownload = [](std::chrono::milliseconds limit) {
    return services().WaitFirstDownload(limit);
  };
  login.ReadBranchValues = ReadBranchValues;
  login.StartUpload = StartUploadTask;
  login.StartCloudUpload = StartCloudExitUpload;
  webshell::Methods m = login::LoginClassMethods();
  m.merge(login::LockLoginClassMethods());
  m["CheckUpdate"] = MakeMethod([] { return CheckUpdate(); });
  m["AppInit"] = MakeMethod([] { return AppInit(); });
  m["AppConnect"] = MakeMethod([](std::string address) {
    model::ResultData r;
    steps::CatchPanic(0, [&] { r = AppConnect(address); });
    return r;
  });
  return m;
}

void WaitStartupTasksForTest() { tasks().WaitIdle(); }

}  // namespace zavropos::initialize
