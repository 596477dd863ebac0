// The base-data download: its run, its two phases and its 24 table steps.
#include "zavropos/app/initialize/dataexchange/basedata.h"

#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/backoffice.h"
#include "zavropos/app/initialize/dataexchange/download.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/pictures.h"

namespace zavropos::dataexchange {
namespace {

// Brings the till's tables up to date from the back office, driven by the table kSteps.
// DownloadData takes runGate and DbMutex, reads the breakpoints into a shared Run and starts one
// task per step. Each task goes through runStep: queryOf builds the request, nameRequest asks for
// a zip name, the zip is fetched and unpacked, and its import runs under the gate of its phase.
// The first six steps are waited for; the rest go on in the background, and a last task waits for
// them and gives runGate back. The constant is the timestamp sent for a table that has none
// stored.
constexpr const char* kZeroTs = "0x0000000000000000";

// Keeps runs apart: taken by the calling task, given back by the run's ending task.
std::binary_semaphore runGate{1};

// Selects the request function in nameRequest, and with it the server path.
enum class Via { DownLoad, ZavroPos, DataPic };
// Selects the parameters queryOf builds: a flow number, a date, a pair of timestamps, or a mix
// that depends on the run.
enum class Query { Flow, Date, Ts, Items, Plan, Pictures };

using ImportFn = ImportOutcome (*)(const std::string&, bool);

struct Step {
  // Not just a label: queryOf, runStep and startStep compare it to give single steps their special
  // handling.
  int no;
  const char* method;
  Via via;
  Query query;
  // The table name under which the breakpoint is looked up, and for timestamp steps also the table
  // GetMaxTS asks about.
  const char* key;
  // Passed to DownloadFileProcess: whether the 32 characters in front of the zip name are cut off
  // before the file is requested.
  bool dropPrefix;
  ImportFn import;
  const char* importName;
  const char* trace;  // "%d、<name>...<method>"
};

// Gives the picture import the signature of ImportFn; the flag for a full run has no effect on it.
ImportOutcome importDataPic(const std::string& path, bool) { return ImportDataPicInfo(path); }

// The order matters: the first six rows form phase 1, and the row at index i carries number i + 1.
// Tasks keep references to these rows, which is sound because the array lives as long as the
// program. A missing row would still compile and leave an entry with null pointers.
const Step kSteps[kDownloadSteps] = {
    {1, "GetZipCashierInfo", Via::DownLoad, Query::Flow, "t_sys_operator", true, ImportCashierInfo,
     "ImportCashierInfo", "%d、下载收银员/操作员信息...GetZipCashierInfo"},
    {2, "GetZipSysParam", Via::DownLoad, Query::Flow, "t_sys_system", true, ImportSysParm,
     "ImportSysParm", "%d、下载POS后台设置信息...GetZipSysParam"},
    {3, "GetZipPosInfo", Via::DownLoad, Query::Flow, "t_sys_pos_status", true, ImportPosInfo,
     "ImportPosInfo", "%d、下载POS机基本信息...GetZipPosInfo"},
    {4, "GetZipBranchInfo", Via::DownLoad, Query::Flow, "t_bd_branch_info", true, ImportBranchInfo,
     "ImportBranchInfo", "%d、下载机构信息...GetZipBranchInfo"},
    {5, "GetZipPayMentInfo", Via::DownLoad, Query::Flow, "t_bd_payment_info", true,
     ImportPaymentInfo, "ImportPaymentInfo", "%d、下载付款方式信息...GetZipPayMentInfo"},
    {6, "GetZipItemCls", Via::DownLoad, Query::Flow, "t_bd_item_cls", true, ImportItemCls,
     "ImportItemCls", "%d、下载商品类别信息...GetZipItemCls"},
    {7, "GetZipBaseCode", Via::DownLoad, Query::Flow, "t_bd_base_code", true, ImportBaseCode,
     "ImportBaseCode", "%d、下载基础代码...GetZipBaseCode"},
    {8, "GetZipItemInfo", Via::DownLoad, Query::Items, "t_bd_item_info", false, ImportItemInfo,
     "ImportItemInfo", "%d、下载商品档案信息...GetZipItemInfo"},
    {9, "GetZipBranchPrice", Via::DownLoad, Query::Date, "t_pc_branch_price", true,
     ImportBranchItemInfo, "ImportBranchItemInfo", "%d、下载机构价格信息...GetZipBranchPrice"},
    {10, "GetZipItemBarCode", Via::DownLoad, Query::Flow, "t_bd_item_barcode", true,
     ImportItemBarcode, "ImportItemBarcode", "%d、下载商品条码信息...GetZipItemBarCode"},
    {11, "GetZipPromotionInfo", Via::DownLoad, Query::Flow, "t_rm_plan_master", true,
     ImportPromotionInfo, "ImportPromotionInfo", "%d、下载促销规则信息...GetZipPromotionInfo"},
    {12, "GetZipItemComb", Via::DownLoad, Query::Flow, "t_bd_item_combsplit", true, ImportItemComb,
     "ImportItemComb", "%d、下载组合商品信息...GetZipItemComb"},
    {13, "GetZipItemElement", Via::DownLoad, Query::Flow, "t_bd_item_element", true,
     ImportItemElement, "ImportItemElement", "%d、下载混售商品信息...GetZipItemElement"},
    {14, "GetZipItemKitchenPrintInfo", Via::DownLoad, Query::Flow, "t_bd_item_print_setup", true,
     ImportItemKitchenPrint, "ImportItemKitchenPrint",
     "%d、下载标签商品打印设置信息...GetZipItemKitchenPrintInfo"},
    {15, "GetZipVipTypeInfo", Via::DownLoad, Query::Flow, "t_rm_vip_type", true, ImportVipTypeInfo,
     "ImportVipTypeInfo", "%d、下载会员卡等级/会员积分折扣...GetZipVipTypeInfo"},
    {16, "GetVipSavePaySet", Via::ZavroPos, Query::Ts, "t_rm_vip_save_pay_set", false,
     ImportVipSavePaySet, "ImportVipSavePaySet", "%d、下载储值付款设置信息...GetVipSavePaySet"},
    {17, "GetZipVipBirthdayPlan", Via::DownLoad, Query::Date, "t_vip_birthday_plan_master", true,
     ImportVipBirthdayPlanInfo, "ImportVipBirthdayPlanInfo",
     "%d、下载会员生日促销规则信息...GetZipVipBirthdayPlan"},
    {18, "GetZipVipSpecPrice", Via::DownLoad, Query::Date, "t_rm_vip_speprice_master", true,
     ImportVipSpecPrice, "ImportVipSpecPrice",
     "%d、下载会员限量特价单规则信息...GetZipVipSpecPrice"},
    {19, "GetZipWxShopAwardInfo", Via::DownLoad, Query::Date, "wxsf_pay_reward", true,
     ImportAwardInfo, "ImportAwardInfo", "%d、下载抽奖信息...GetZipWxShopAwardInfo"},
    {20, "GetZipVipPlusInfo", Via::DownLoad, Query::Ts, "t_rm_vip_plusinfo", false,
     ImportVipPlusInfo, "ImportVipPlusInfo", "%d、下载PLUS会员信息...GetZipVipPlusInfo"},
    {21, "GetZipVipSaveSet", Via::ZavroPos, Query::Flow, "t_rm_vip_saveset", true, ImportVipSaveSet,
     "ImportVipSaveSet", "%d、下载充值信息...GetZipVipSaveSet"},
    {22, "GetZipPubPlan", Via::ZavroPos, Query::Plan, "t_pub_plan_master", true, ImportPubPlan,
     "ImportPubPlan", "%d、下载通用促销信息...GetZipPubPlan"},
    {23, "GetZipInvoiceInfo", Via::ZavroPos, Query::Plan, "t_fp_payment_set", true, ImportInvoice,
     "ImportInvoice", "%d、下载电子发票信息...GetZipInvoiceInfo"},
    {24, "GetDataPic", Via::DataPic, Query::Pictures, "t_sys_cm_datapic", true, importDataPic,
     "ImportDataPic", "%d、下载商品图片...GetZipDataPic"},
};

// The step's name for the progress view: its trace text between "、" and "...".
std::string displayName(const Step& s) {
  // For "%d、下载机构信息...GetZipBranchInfo" this gives "下载机构信息". The separator takes several bytes in
  // UTF-8, so its size is added rather than 1. A text without both marks falls back to the method
  // name.
  std::string t = s.trace;
  size_t from = t.find("、");
  size_t to = t.find("...");
  if (from == std::string::npos || to == std::string::npos) return s.method;
  from += std::string("、").size();
  return t.substr(from, to - from);
}

// The progress of one run, reported to its callback one record at a time.
class Progress {
 public:
  explicit Progress(TransCallBack cb) : cb_(std::move(cb)) {}
  void Started(const Step& s) { report(s, "3", "开始", false); }
  void Ended(const Step& s, const char* status, bool failed) { report(s, "5", status, failed); }

 private:
  void report(const Step& s, const char* exec, const char* status, bool failed) {
    if (!cb_) return;
    // Steps end on several tasks at once. The lock covers the count and the callback, so records
    // arrive one by one with a Current that never goes back; the callback must not report progress
    // itself, or it would block on this lock.
    std::lock_guard lock(mutex_);
    TransParam p;
    p.TransType = "1";
    p.ExecCode = exec;
    p.Count = kDownloadSteps;
    // Current counts ended steps, not step numbers: if step 5 ends first, its record says 1. Start
    // records repeat the count reached so far.
    if (std::string(exec) == "5") ++current_;
    p.Current = current_;
    p.ItemCode = s.method;
    p.MsgType = failed ? "1" : "0";
    p.Msg = displayName(s) + " " + status;
    // 1 is a start, 2 an end without failure, which includes a step with nothing new, and 3 a
    // failed end.
    p.TransResult = std::string(exec) == "3" ? 1 : (failed ? 3 : 2);
    cb_(p);
  }
  std::mutex mutex_;
  TransCallBack cb_;
  int current_ = 0;
};

// Shared by every task of a run through a shared_ptr, so it outlives DownloadData. The flag and
// both breakpoint maps are filled before the first step starts and only read afterwards, so they
// need no lock.
struct Run {
  bool isGetAll = false;
  FlowBreakPoints bp;
  TsBreakPoints bpNew;
  std::mutex gate1;  // phase 1's import gate
  std::mutex gate2;  // phase 2's import gate
  WaitGroup firstWg;
  WaitGroup secondPhaseWait;
  Progress progress;
  explicit Run(TransCallBack cb) : progress(std::move(cb)) {}
};

std::string flowOf(const Run& run, const char* key) {
  // A table without a breakpoint gives "0", the start of its flow.
  auto it = run.bp.find(key);
  return std::to_string(it == run.bp.end() ? 0 : it->second);
}

std::string tsOf(const Run& run, const char* key) {
  // An entry that is present but empty is treated like a missing one.
  auto it = run.bpNew.find(key);
  return it == run.bpNew.end() || it->second.empty() ? kZeroTs : it->second;
}

// Step 1, inside the import turn: the signed-in operator as the fresh rows hold it; a failed or
// empty look-up leaves it as it was.
void refreshOperator() {
  auto current = gvar::CurOperator.Get();
  const std::string operId = current ? current->OperId : "";
  const std::string branch = gvar::CurBranchNo.Get();
  gfunc::OperInfo found = gfunc::GetOperInfo(operId, branch);
  // Checked before anything is set, so the operator, its id and its name change together or not at
  // all.
  if (!found.Ok || found.Oper.OperId.empty()) return;
  // A new object replaces the old one instead of being written into, so code that still holds the
  // earlier pointer keeps a consistent operator.
  auto fresh = std::make_shared<const model::TSysOperator>(found.Oper);
  gvar::CurOperator.Set(fresh);
  gvar::CurOperId.Set(fresh->OperId);
  gvar::CurOperName.Set(fresh->OperName);
  logger::Info("DownLoadDataFirst:CashierNo[%s],OperId[%s],BranchNo[%s]", fresh->OperId,
               found.Oper.OperId, branch);
}

}  // namespace

bool LoadStoredSysParams() {
  // Uses the connection the program already has; one opened here is held only by the local
  // pointer.
  std::shared_ptr<db::Database> itemDb = db::ItemDb();
  if (!itemDb) {
    auto opened = db::OpenDB(gvar::ItemDbPath());
    if (!opened.ok()) {
      logger::Error("读取系统参数时打开item.db出错:%s", opened.status());
      return false;
    }
    itemDb = *opened;
  }
  auto rows = itemDb->Select<model::TSysSystem>("select * from t_sys_system");
  if (!rows.ok()) {
    // Leaves before StoreSysParams, so a failed read does not replace the cached parameters with
    // an empty set.
    logger::Error("读取系统参数出错:%s", rows.status());
    return false;
  }
  gfunc::StoreSysParams(*rows);
  return true;
}

namespace {

// Step 2, after the import turn in every run: the caches from the fresh t_sys_system rows and the
// back office's default till parameters, and the settings reloaded once per program run (and at
// every full run). The start-up starts the download before it opens item.db: a first phase that
// finds nothing new gets here before that, and reads the table through a connection of its own,
// as the imports do; else the run's settings were loaded once from no system parameters at all.
void refreshParams(bool isGetAll) {
  LoadStoredSysParams();
  auto [defaults, err] = GetDefaultPosParam();
  // A reply that breaks off midway returns its first rows together with an error; those rows are
  // not stored.
  if (err.ok()) gfunc::StorePosParams(defaults, /*keepPresent=*/true);
  // A changes-only run reloads the settings just the first time in a program run, while a full run
  // does so every time.
  if (!SysParamsReloaded.load() || isGetAll) {
    gfunc::InitSysParams("0");
    SysParamsReloaded.store(true);
  }
}

// The step's query parameters; false when the step ends here (no request at all).
bool queryOf(const Step& s, Run& run, QueryParams& q, std::string& method) {
  const std::string branch = gvar::CurBranchNo.Get();
  const std::string pos = gvar::CurPosNo.Get();
  const std::string all = run.isGetAll ? "true" : "false";
  // Only the item step replaces this name, when it asks for changes instead of all rows.
  method = s.method;
  q = {{"branchNo", branch}, {"posId", pos}};
  switch (s.query) {
    case Query::Flow:
      q["isGetAll"] = all;
      q["minFlowId"] = flowOf(run, s.key);
      return true;
    case Query::Pictures:
      q["minFlowId"] = flowOf(run, s.key);
      return true;
    case Query::Date:
    case Query::Plan: {
      auto at = GetDataBreakPoint(branch, pos, s.key);
      if (!at.ok()) {
        logger::Error("DownloadData GetDataBreakPoint Error %s", WithStack(at.status()));
        // The lottery rewards go on from the start; the others skip their table.
        if (s.no != 19) return false;
      }
      q["isGetAll"] = all;
      // The first promotion download of a program run asks for everything, even in a changes-only
      // run. With isGetAll false and PubPlanFullLoaded still false, "true" is sent.
      if (s.no == 22) q["isGetAll"] = run.isGetAll || !PubPlanFullLoaded.load() ? "true" : "false";
      // Empty only for step 19 after a failed look-up; the other steps have returned by then.
      q["minBkDateTime"] = at.ok() ? *at : "";
      return true;
    }
    case Query::Items:
      // A full run asks for items by flow number from 0. Otherwise the step switches to the method
      // that takes timestamps and falls into the next case for its parameters.
      if (run.isGetAll) {
        q["isGetAll"] = "true";
        q["minFlowId"] = "0";
        return true;
      }
      method = "GetZipItemInfo_New";
      [[fallthrough]];
    case Query::Ts: {
      std::string old = tsOf(run, s.key);
      // This is a request of its own, made before the one for the zip name. The two timestamps
      // bound the wanted changes: from what the till holds up to what the back office holds now.
      std::string target = GetMaxTS(s.key);
      // The plus members are asked only when the back office holds something newer.
      if (s.no == 20 && old == target) return false;
      q["oldTS"] = old;
      q["targetTS"] = target;
      q["deleteZipFileName"] = "";
      return true;
    }
  }
  return true;
}

std::string nameRequest(const Step& s, const std::string& method, const QueryParams& q) {
  switch (s.via) {
    case Via::DownLoad:
      return GetZipFileName(method, q);
    case Via::ZavroPos:
      return GetZipFileNameZavroPos(method, q);
    case Via::DataPic:
      return GetDataPic(q);
  }
  return "";
}

void runStep(const Step& s, const std::shared_ptr<Run>& run, std::mutex& gate) {
  logger::Trace(s.trace, s.no);
  run->progress.Started(s);
  // The status if no archive is fetched. An empty zip name stands both for nothing waiting and for
  // a failed name request, so both end with this text.
  const char* status = "无新数据";
  bool failed = false;
  bool imported = false;
  QueryParams q;
  std::string method;
  if (queryOf(s, *run, q, method)) {
    std::string zipName = nameRequest(s, method, q);
    if (!zipName.empty()) {
      DownloadedFile file = DownloadFileProcess(zipName, s.dropPrefix);
      // An empty database name is how DownloadFileProcess reports a failure; there is nothing to
      // import or remove then.
      if (file.dbFile.empty()) {
        status = "失败";
        failed = true;
      } else {
        bool full = run->isGetAll;
        // Step 20 asks by timestamp even in a full run, so its rows are imported as changes and do
        // not replace the table.
        if (s.no == 20) full = false;
        // Matches the request built in queryOf: when all plans were asked for, the import must
        // treat them as the full set.
        if (s.no == 22 && !PubPlanFullLoaded.load()) full = true;
        ImportOutcome outcome;
        {
          // Only the import and the operator refresh hold the gate. Requests and downloads stay
          // outside it, so a slow transfer does not hold up the other tables of the phase.
          std::lock_guard turn(gate);
          logger::Trace(s.importName);
          outcome = s.import(file.Path(), full);
          if (s.no == 1) refreshOperator();
        }
        if (s.no == 22) PubPlanFullLoaded.store(true);
        // The unpacked files go only after the import, which reads from that path.
        RemoveDownload(file);
        imported = true;
        failed = outcome == ImportOutcome::Failed;
        status = failed ? "失败" : outcome == ImportOutcome::NoData ? "无新数据" : "完成";
      }
    }
  }
  // Placed outside the branches above, so the parameters are refreshed even when step 2 found
  // nothing new or failed.
  if (s.no == 2) refreshParams(run->isGetAll);
  // Pictures are fetched after the import turn is over, and only if the step had an archive to
  // import, whatever the outcome.
  if (s.no == 24 && imported) DownLoadItemPic();
  run->progress.Ended(s, status, failed);
}

void startStep(const Step& s, const std::shared_ptr<Run>& run, std::mutex& gate, WaitGroup& wg) {
  // Counted before the task starts; counted inside the task, Wait could see zero and return before
  // the step had begun.
  wg.Add(1);
  // The gate and the wait group are members of *run. The task's own copy of the shared_ptr keeps
  // them alive up to the call to Done, which comes after Guarded so that an early return inside
  // the step cannot skip it.
  Go([&s, run, &gate, &wg] {
    // Steps 7 and 8 stop the program through the system's box, the others through the pages.
    Guarded(s.no == 7 || s.no == 8 ? 1 : 0, [&] { runStep(s, run, gate); });
    wg.Done();
  });
}

// Returns the index of the first row that belongs to phase 2, where DownloadData carries on. The
// count is fixed here, so moving a table between phases means changing both numbers and the order
// of kSteps.
int DownLoadDataFirst(const std::shared_ptr<Run>& run) {
  for (int i = 0; i < 6; ++i) startStep(kSteps[i], run, run->gate1, run->firstWg);
  logger::Trace("firstWg.Wait1");
  run->firstWg.Wait();
  logger::Trace("firstWg.Wait2");
  return 6;
}

}  // namespace

namespace {

// The record that tells the progress view a run ended before any step began.
void endedEarly(const TransCallBack& progress) {
  // Used when the till is offline and when reading the breakpoints fails. CanClose is set because
  // no step records will follow.
  if (!progress) return;
  TransParam p;
  p.TransType = "1";
  p.ExecCode = "2";
  p.MsgType = "0";
  p.CanClose = true;
  progress(p);
}

}  // namespace

void DownloadData(bool isGetAll, TransCallBack progress) {
  Guarded(1, [&] {
    // Tested before the gate is taken, so an offline call does not wait for a run in progress and
    // has nothing to give back.
    if (!gvar::IsOnline.load()) {
      endedEarly(progress);
      return;
    }
    runGate.acquire();
    // A copy, because the callback itself is moved into the Run below and may still be needed for
    // endedEarly.
    TransCallBack early = progress;
    bool handedOver = false;
    // Taken after runGate, so a call waiting for an earlier run does not hold DbMutex meanwhile.
    // It stays locked through phase 1 and until the phase 2 steps have been started.
    std::unique_lock creation(DbMutex);
    auto run = std::make_shared<Run>(std::move(progress));
    run->isGetAll = isGetAll;
    auto bp = GetBreakPoint(gvar::CurBranchNo.Get(), gvar::CurPosNo.Get());
    if (!bp.ok()) {
      logger::Error("DownloadData GetBreakPoint Error %s", WithStack(bp.status()));
    } else {
      // Both breakpoint maps must be in place before any step starts, as the tasks read them
      // without a lock.
      run->bp = std::move(*bp);
      auto bpNew = GetBreakPoint_New();
      if (!bpNew.ok()) {
        logger::Error("DownloadData GetBreakPoint_New Error %s", WithStack(bpNew.status()));
      } else {
        run->bpNew = std::move(*bpNew);
        // Raised only around phase 1, so those who wait on it go on while phase 2 is still
        // downloading.
        BaseDataWait.Add(1);
        int first = DownLoadDataFirst(run);
        BaseDataWait.Done();
        for (int i = first; i < kDownloadSteps; ++i) {
          startStep(kSteps[i], run, run->gate2, run->secondPhaseWait);
        }
        // From here on the background task owns the gate, and the code below must not release it a
        // second time.
        handedOver = true;
        // Waits for phase 2 and then opens the gate for the next run. The release happens on
        // another task than the acquire, which a semaphore permits and a mutex does not.
        Go([run] {
          Guarded(0, [&] {
            run->secondPhaseWait.Wait();
            logger::Trace("下载完成");
            if (run->isGetAll) ShowText("下载完成");
          });
          runGate.release();
        });
      }
    }
    creation.unlock();
    // Reached when a breakpoint read failed: no task was started, so this call gives the gate back
    // itself and then reports the early end.
    if (!handedOver) {
      runGate.release();
      endedEarly(early);
    }
  });
}

void WaitDownloadIdleForTest() {
  // Succeeds only once the ending task of the current run has released the gate; giving it back at
  // once leaves the next run free to start.
  runGate.acquire();
  runGate.release();
}

}  // namespace zavropos::dataexchange
