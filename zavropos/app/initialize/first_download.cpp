// The start-up's first base-data download of the back-office flavour: started once by AppInit on
// a task of its own, its first phase waited for (bounded) by the start-up task and the first
// login. A second AppInit while it runs starts nothing. The download and the upload come with the
// data exchange's own work; a build without them logs that they are missing.
#include "zavropos/app/initialize/first_download.h"

#include <condition_variable>
#include <mutex>

#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"
#include "zavropos/app/initialize/dataexchange/upload.h"

namespace zavropos::initialize {
namespace {

std::mutex mu;
std::condition_variable ended;
bool running = false;

}  // namespace

void StartFirstDownload(std::function<void()> run) {
  {
    std::lock_guard lock(mu);
    if (running) return;
    running = true;
  }
  dataexchange::Go([run = std::move(run)] {
    gfunc::CatchPanic(1, run);
    std::lock_guard lock(mu);
    running = false;
    ended.notify_all();
  });
}

void StartBaseDataDownload() {
  StartFirstDownload([] { dataexchange::DownloadData(false); });
}

bool WaitFirstDownloadPhase(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::unique_lock lock(mu);
    if (!ended.wait_until(lock, deadline, [] { return !running; })) return false;
  }
  // A download the loops or the key started holds the first phase too.
  auto left = deadline - std::chrono::steady_clock::now();
  return dataexchange::BaseDataWait.WaitFor(left > left.zero() ? left : left.zero());
}

void StartUploadTask() {
  // A cloud till's upload is the bound flavour's run, which the exchange control starts.
  if (gvar::CurProductType.Get() == "3") {
    (void)dataexchange::Upload(0, nullptr, false, false);
    return;
  }
  dataexchange::Go([] {
    gfunc::CatchPanic(0, [] {
      auto r = dataexchange::DataUpload();
      if (r.Code != 200) logger::Error("退出前上传数据出错:%s", r.Msg);
    });
  });
}

namespace {

void sendTrans(const dataexchange::TransParam& p) {
  if (Status st = dataexchange::SendToPages("Trans", "CallCommonFunc", dataexchange::ToJson(p));
      !st.ok())
    logger::Error("发送上传进度出错:%+v", st);
}

dataexchange::TransParam uploadDialog(const char* execCode) {
  dataexchange::TransParam p;
  p.TransType = "2";
  p.ExecCode = execCode;
  p.MsgType = "0";
  p.CanClose = true;
  return p;
}

}  // namespace

void StartCloudExitUpload() {
  sendTrans(uploadDialog("1"));
  const bool started = dataexchange::Upload(
      0,
      [](const dataexchange::TransParam& p) {
        sendTrans(p);
        if (p.TransType == "2" && p.Count == p.Current) {
          gfunc::ShowMessageText(p.TransResult == 2 ? "上传结束!" : "上传失败!");
          sendTrans(uploadDialog("2"));
        }
      },
      false, false);
  if (!started) sendTrans(uploadDialog("2"));
}

}  // namespace zavropos::initialize
