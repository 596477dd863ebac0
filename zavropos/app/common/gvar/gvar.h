// Process-wide state of the till: the working folder and the files under it, the version, the
// start times, the two parameter caches, the identity of the till and the logged-in cashier,
// and the current-bill records. Paths and versions are fixed by InitGlobals before any thread
// starts; everything that changes later is an atomic, a Shared<> or a Snapshot<>, and the bill
// records are guarded by BillLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/os/clock.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/t_pos_func.h"
#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::webshell {
class Host;
}  // namespace zavropos::webshell

namespace zavropos::model {
struct SaleData;
struct PayData;
struct TSysOperator;
}  // namespace zavropos::model

namespace zavropos::gvar {

// Sets the fixed state from the working folder (the process's current folder when empty):
// every path, the start times, the version texts, the defaults and PosFuncTable; empties both
// parameter caches. Called once at start (and by tests before they start threads).
void InitGlobals(const std::string& workDir = "");

// Paths, fixed by InitGlobals. AppDir ends with "/".
const std::string& AppDir();
const std::string& ItemDbPath();
const std::string& SaleDbPath();
const std::string& ConfigJsonPath();
const std::string& PosJsonPath();
const std::string& FlowNoFile();
const std::string& RandNoFile();
const std::string& DataBakDir();  // hourly bill logs, ends with "/"
const std::string& LogDir();      // the Log folder, ends with "/"
const std::string& TaxDir();      // e-invoice files, ends with "/"

// Version texts: AppVersion "yyyymmddNN", AppVersionText "yy.mm.dd.NN".
// AppVersion is the build's stamp, one object of its own (app_version.cpp), so that a program
// can be linked with another stamp (the release the update tests install).
extern const char* const AppVersion;
const std::string& AppVersionText();
// The short version text of the login, its common parameters and the agreement record: the six
// characters after the first two of AppVersion ("2024031802" gives "240318"), or all of a
// version shorter than eight characters.
std::string ShortVersion(const std::string& version = AppVersion);

os::TimePoint StartTime();     // the moment of start
os::TimePoint HistoryStart();  // StartTime less 720 hours

// Function name -> usage row with FuncId and FuncName set (50 rows).
const std::map<std::string, model::TPosFunc>& PosFuncTable();

// Parameter caches: PosParams keyed by the lower-cased id, SysParams by the id as stored.
using ParamTable = std::unordered_map<std::string, model::TSysSystem>;
inline Snapshot<ParamTable> PosParams;
inline Snapshot<ParamTable> SysParams;

// Identity of the till and of the session.
inline Shared<std::string> CurProductType;  // "3" cloud platform, anything else the back office
inline Shared<std::string> CurPosType;      // run mode D, R, O or G
inline Shared<std::string> DefaultSaleMan;  // salesperson code meaning "none"
inline Shared<std::string> LocalMac;
inline Shared<std::string> CurBranchNo;
inline Shared<std::string> CurPosNo;
inline Shared<std::string> CurServiceUrl;
inline Shared<std::string> CurProductID;
inline Shared<std::string> CurMerchantId;  // default: the build's merchant number
inline Shared<std::string> ProductName;    // default "棠舟V"
inline Shared<std::string> CurTenantName;  // the cloud tenant; empty in the back-office flavour
inline Shared<std::string> CurBranchName;  // the branch's name (config.json, then t_bd_branch_info)
inline Shared<std::string> CurPosStore;    // the till's stock branch (StockBranchNo): pos_store
inline Shared<std::shared_ptr<const model::TSysOperator>> CurOperator;
inline Shared<std::string> CurOperId;
inline Shared<std::string> CurOperName;
inline Shared<std::string> CurShiftNo;  // eight-digit date and the shift number
inline Shared<std::string> StudyProDate;
inline Shared<std::string> CashierBindSaleMan;
inline Shared<std::string> CurSaleMan;
// What the start's check of sale.db found wrong with it; "" while it is sound. A damaged file is
// left as it is and nothing is sold until it is mended and the till started again.
inline Shared<std::string> SaleDbFault;
// What the cashier is told then, at the start and at each refused sale.
inline constexpr const char* kSaleDbDamaged =
    "本地销售数据库sale.db已损坏,不能收银,请修复后重新启动!";
inline std::atomic<bool> IsRestarting{false};
// The window context, set once by the shell's start-up hook before any page can call; every call
// into the pages and every window command of the program goes through it.
inline std::atomic<webshell::Host*> WindowContext{nullptr};
inline std::atomic<bool> IsOnline{false};
// The cloud platform: the till's client number there, and the online mall's access values the
// platform's login hands over (read by the mall coupons, online orders and deliveries).
inline std::atomic<int64_t> CurClientId{0};
// The branch's id at the cloud platform (its PkId; the login reply's BranchId, else
// t_bd_branch_info); kept in memory only.
inline std::atomic<int64_t> CurBranchId{0};
inline Shared<std::string> MallShopId;
inline Shared<std::string> MallKey;
inline Shared<std::string> MallIv;
inline Shared<std::string> MallApiUrl;
inline std::atomic<bool> IsShiftCtrl{false};

// The current-bill records. Every read or write of these pointers, and of the records behind
// them, holds BillLock. BillLock is never held while waiting for the pages (a dialog's answer)
// nor while calling out to a server or a device: copy what is needed, release, then wait.
inline std::mutex BillLock;
inline std::shared_ptr<model::SaleData> CurSaleData;     // the bill being entered
inline std::shared_ptr<model::SaleData> PaySaleData;     // the bill on the payment screen
inline std::shared_ptr<model::PayData> CurPayData;       // payment state of the current bill
inline std::shared_ptr<model::PayData> PayPayData;       // payment state of the bill in payment
inline std::shared_ptr<model::SaleData> ParkedSaleData;  // parked during a member recharge
inline std::shared_ptr<model::PayData> ParkedPayData;

}  // namespace zavropos::gvar
