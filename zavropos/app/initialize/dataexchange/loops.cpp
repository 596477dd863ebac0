// The automatic loops and the data-exchange key.
#include "zavropos/app/initialize/dataexchange/loops.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/upload.h"

namespace zavropos::dataexchange {
namespace {

// Any value other than "3" takes the back-office path, so an unset product type does too.
bool cloud() { return gvar::CurProductType.Get() == "3"; }

// The program's loops never stop: a plain sleep.
bool sleepFor(std::chrono::seconds d) {
  std::this_thread::sleep_for(d);
  // A constant true keeps the loops' while conditions true, so they run as long as the program
  // does.
  return true;
}

// The exec code tells the two records apart: "1" opens the exchange view and "2" ends it.
TransParam keyRecord(const char* exec) {
  TransParam p;
  p.TransType = "1";
  p.ExecCode = exec;
  p.MsgType = "0";
  p.CanClose = true;
  return p;
}

void sendTrans(const TransParam& p) { (void)SendToPages("Trans", "CallCommonFunc", ToJson(p)); }

}  // namespace

void UploadLoop(const LoopSleep& sleep) {
  int count = 0;
  // The pass comes before the sleep, so the first upload does not wait. The counter goes up only
  // inside the log call of an online pass, so offline passes use up no number.
  do {
    if (gvar::IsOnline.load()) {
      logger::Info("第%d次自动上传销售数据", ++count);
      if (cloud()) {
        Upload(0, nullptr, false, false);
      } else {
        DataUpload();
      }
    } else {
      logger::Info("断网状态，上传取消");
    }
  } while (sleep(std::chrono::seconds(300)));
}

void DownloadLoop(const LoopSleep& sleep) {
  int count = 0;
  // Sleeping in the condition puts the wait before the first download, and a false answer ends the
  // loop without another pass.
  while (sleep(std::chrono::seconds(120))) {
    if (gvar::IsOnline.load()) {
      logger::Info("第%d次自动下载基础数据", ++count);
      if (cloud()) {
        Download(1, nullptr, false, false);
      } else {
        DownloadData(false);
      }
    } else {
      logger::Info("断网状态，下载取消");
    }
  }
}

void NetCheckLoop(const LoopSleep& sleep, const std::function<bool()>& testConnection) {
  bool first = true;
  while (sleep(std::chrono::seconds(5))) {
    auto on = gfunc::FindPosParam("pos_sale_checknettime");
    // The parameter is read again in each round, so switching it takes effect at the next check.
    // Until then nothing is tested and `first` stays as it was.
    if (!on || *on != "1") continue;
    // Read before the test: a connection test that stores its answer in IsOnline would otherwise
    // make both values equal and hide the change.
    const bool before = gvar::IsOnline.load();
    const bool now = testConnection();
    if (now == before && !first) continue;
    Status st = SendToPages("changeNet", "CallFunc", now ? "true" : "false");
    if (!st.ok()) logger::Error("发送提示信息出错:%+v", WithStack(st));
    first = false;
  }
}

void AutoExchangeData() { AutoExchangeData(sleepFor); }

void AutoExchangeData(LoopSleep sleep) {
  // Each task holds its own copy of `sleep`, because this function returns while the loops go on.
  Go([sleep] { Guarded(0, [&] { UploadLoop(sleep); }); });
  Go([sleep] { Guarded(0, [&] { DownloadLoop(sleep); }); });
  Go([sleep] { Guarded(0, [&] { NetCheckLoop(sleep, gfunc::TestConnection); }); });
}

void ExchangeData(TransCallBack callBack) {
  Guarded(3, [&] {
    const auto& funcs = gvar::PosFuncTable();
    // Counted before the offline check, so a press without a network is a use as well.
    if (auto it = funcs.find("数据交换"); it != funcs.end()) gfunc::WatchFunc(it->second);
    if (!gvar::IsOnline.load()) {
      ShowText("断网状态，操作取消!");
      return;
    }
    if (cloud()) {
      bool uploadIdle = false;
      bool downloadIdle = false;
      {
        // The two flags are read one after the other, each under its own lock, before the starters
        // below run.
        std::lock_guard lock(UploadStateLock);
        uploadIdle = UploadIdle;
      }
      {
        std::lock_guard lock(DownloadStateLock);
        downloadIdle = DownloadIdle;
      }
      ResetExchangeMarks();
      const bool bothIdle = uploadIdle && downloadIdle;
      if (bothIdle) {
        sendTrans(keyRecord("1"));
        ReSetDUCurrent();
      } else {
        ShowText("数据正在交换中，请稍候...");
      }
      // Each result gets its own variable, so a refused upload does not keep the download from
      // being started.
      bool up = Upload(0, callBack, false, true);
      bool down = Download(0, callBack, false, true);
      // Ends the view opened above when a starter returned false. With an exchange already running
      // no "1" was sent, so no "2" follows.
      if (bothIdle && (!up || !down)) sendTrans(keyRecord("2"));
      return;
    }
    ShowText("数据正在交换中，请稍候...");
    // The progress view opens only when someone reports to it.
    if (callBack) sendTrans(keyRecord("1"));
    // The upload pass comes first in this same task, so the sales are sent before the full
    // download asks for its first table.
    DataUpload();
    DownloadData(true, std::move(callBack));
  });
}

}  // namespace zavropos::dataexchange
