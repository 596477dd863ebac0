// The cloud login's base-data download: the progress view opened, the run started, waited for and
// its result turned into the login's answer.
#include "zavropos/app/cloud/download.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"

namespace zavropos::cloud {
namespace {

void forward(const dataexchange::TransParam& p) {
  (void)dataexchange::SendToPages("Trans", "CallCommonFunc", dataexchange::ToJson(p));
}

// The record that opens ("1") or closes ("2") the pages' progress view of a download.
void view(const char* exec) {
  dataexchange::TransParam p;
  p.TransType = "1";
  p.ExecCode = exec;
  p.MsgType = "0";
  p.CanClose = false;
  forward(p);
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
  view("1");
  const bool started = Download(kind, forward, false, false);
  int result = 0;
  if (started) {
    DownloadWait.Wait();
    result = GetDownloadResult();
  }
  view("2");
  if (!started) return "必要的基础数据未更新完成,请重新登录!";
  if (result != kResultGood && result != kResultFailed) return "必要的基础数据更新失败,请重新登录!";
  return "";
}

}  // namespace zavropos::cloud
