// The cloud login's base-data download: the run started with its progress forwarded to the pages,
// waited for, and its result turned into the login's answer.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/cloud/download.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/pages.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"

namespace zavropos::cloud {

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
  // would undo the login's own move to the sale screen. The fetches that failed are kept to name
  // them in the refusal; the run may outlive the wait, so what it reports into is shared.
  struct Failed {
    std::mutex mutex;
    std::vector<std::string> steps;
  };
  auto failed = std::make_shared<Failed>();
  auto forward = [failed](const TransParam& p) {
    if (p.ExecCode == "5" && p.MsgType == "1" && p.ItemCode != "Attach") {
      std::string step = p.Msg;
      if (const auto at = step.rfind(" 出错"); at != std::string::npos) step.erase(at);
      std::lock_guard lock(failed->mutex);
      failed->steps.push_back(std::move(step));
    }
    (void)SendToPages("Trans", "CallCommonFunc", ToJson(p));
  };
  if (!Download(kind, forward, false, false)) return "必要的基础数据未更新完成,请重新登录!";
  if (!DownloadWait.WaitFor(LoginDownloadLimit.load())) {
    logger::Error("%s", "登录等待基础数据下载超时");
    return "必要的基础数据未更新完成,请重新登录!";
  }
  const int result = GetDownloadResult();
  if (result == kResultGood || result == kResultFailed) return "";
  std::string steps;
  {
    std::lock_guard lock(failed->mutex);
    for (const auto& s : failed->steps) steps += (steps.empty() ? "" : "、") + s;
  }
  return steps.empty() ? "必要的基础数据更新失败,请重新登录!"
                       : "必要的基础数据更新失败(" + steps + "),请重新登录!";
}

}  // namespace zavropos::cloud
