// The start-up's first base-data download of the back-office flavour: started once by AppInit on
// a task of its own, its first phase waited for (bounded) by the start-up task and the first
// login. A second AppInit while it runs starts nothing. The download and the upload come with the
// data exchange's own work; a build without them logs that they are missing.
#include "zavropos/app/initialize/first_download.h"

#include <condition_variable>
#include <mutex>

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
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

}  // namespace zavropos::initialize
