// The cloud login's base-data download: the run started with its progress forwarded to the pages,
// waited for, and its result turned into the login's answer.
#include "zavropos/app/cloud/download.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"

namespace zavropos::cloud {
namespace {

void forward(const dataexchange::TransParam& p) {
  (void)dataexchange::SendToPages("Trans", "CallCommonFunc", dataexchange::ToJson(p));
}

}  // namespace

std::string LoginDownload(int kind, bool wait) {
  using namespace dataexchange;
  if (!wait) {
    // No progress view is open behind a login the till confirmed itself: the run reports to
    // nobody, so no stray progress reaches the sale screen.
    (void)Download(kind, nullptr, false, false);
    return "";
  }
  // The step records go to the pages, where the waiting login page shows them in a dialog of its
  // own. No start record opens the "/download" page: that page leaves by going back a page, which
  // would undo the login's own move to the sale screen.
  const bool started = Download(kind, forward, false, false);
  int result = 0;
  if (started) {
    DownloadWait.Wait();
    result = GetDownloadResult();
  }
  if (!started) return "必要的基础数据未更新完成,请重新登录!";
  if (result != kResultGood && result != kResultFailed) return "必要的基础数据更新失败,请重新登录!";
  return "";
}

}  // namespace zavropos::cloud
