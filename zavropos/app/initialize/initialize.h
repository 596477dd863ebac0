// The start-up initialisation of the till (package initialize): the update check, the start-up
// itself (configuration checks, connection test, first base-data download, the databases opened
// for the run, the start-up tasks) and the branch-and-till list of the connection page; the
// methods of the bound initialisation object that belong to them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_pos_status.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/initialize/first_download.h"

namespace zavropos::initialize {

// What the updater's start-up check answers.
struct UpdateCheck {
  bool Due = false;        // a new version is due
  std::string NewVersion;  // its version text
  std::string Msg;         // why not, when the check failed
};

// Services of the packages above this one that the start-up calls. The entry point installs each
// package's own function here as the package joins the program; until then these defaults answer
// that the service is not built.
struct Services {
  // The updater's check (with the till number sent); a failure counts as no update due.
  std::function<UpdateCheck()> CheckForUpdate = [] {
    return UpdateCheck{false, "", "此功能不支持"};
  };
  // Starts the update task: kind 1 the due update found by the check, kind 2 the updater's own.
  std::function<void(int kind)> Upgrade = [](int) {};
  // Starts the first base-data download (the full flag off) unless one is running already.
  std::function<void()> StartDownload = StartBaseDataDownload;
  // Blocks until the first phase of the running download has ended, or until `limit` passed;
  // whether it ended. No running first phase: true at once.
  std::function<bool(std::chrono::milliseconds limit)> WaitFirstDownload = WaitFirstDownloadPhase;
  // The cloud platform's start-up: success, or the message.
  std::function<std::pair<bool, std::string>()> CyInitBaseData = [] {
    return std::pair<bool, std::string>{false, "此功能不支持"};
  };
  // The AI recognition start-up task (NewAi, then the chosen program when enabled).
  std::function<void()> StartAi = [] {};
  // Right after sale.db is open: finishes the bills a crash left unsaved.
  std::function<void()> ReplayBills = [] {};
};
Services& services();

// Values the update check reads for the AI recognition and the customer display, and the
// updater's answer kept for the update.
inline gvar::Shared<std::string> AiBalanceType;  // "SF" or "YY"
inline std::atomic<bool> DoubleModule{false};    // the customer display is used
inline gvar::Shared<UpdateCheck> PendingUpdate;

// How long the start-up waits for the databases' creation task before it goes on.
inline constexpr std::chrono::seconds kInitDbLimit{120};

// How long the start-up task and the first login wait for the first download phase.
inline constexpr std::chrono::seconds kFirstDownloadLimit{60};

// The update check (kind 1 guard): 300 with the update record when an update is due and started,
// otherwise 200 with no data.
model::ResultData CheckUpdate();

// The start-up (kind 1 guard): 200 ready; 300 "未设置后台服务地址!" or "门店编码或POS机号未设置!";
// 400 when a database cannot be opened or the cloud start-up failed. A second call keeps the
// databases already open and starts no second download while one runs.
model::ResultData AppInit();

// The connection page's list of the branches and tills the back office at `address` knows:
// 200 with the rows, or 400 "获取门店POS列表出错" (the detail logged).
model::ResultData AppConnect(const std::string& address);

// POSTs an empty body to address + "api/ZavroPos/GetBranchPosList" and reads the rows (bare,
// or a quoted text with escaped quotes). An empty reply gives no rows.
Result<std::vector<model::TSysPosStatus>> getBranchPosList(const std::string& address);

// The rows as the pages receive them.
nlohmann::ordered_json PosStatusRowsToJson(const std::vector<model::TSysPosStatus>& rows);

// CurBranchName from the t_bd_branch_info row of CurBranchNo and CurPosStore from the
// t_sys_pos_status row of CurPosNo (the first download brings them), each unchanged when there is
// no row or item.db is not open.
void ReadBranchValues();

// The edition label of a product id: the platform's name, "|" and the edition's name; "" for an
// id not in the table.
std::string EditionLabel(const std::string& productId);

// The initialisation object's own methods: CheckUpdate, AppInit, AppConnect, and the methods of
// its login records (LoginClass, LockLoginClass), whose services it installs here.
webshell::Methods AppMethods();

// Tests: blocks until the tasks the start-up started have ended.
void WaitStartupTasksForTest();

}  // namespace zavropos::initialize
