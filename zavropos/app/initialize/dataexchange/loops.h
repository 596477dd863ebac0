// When data is exchanged: the three loops started with the sale screen (uploads every 300 s from
// the start, downloads every 120 s after a first wait of 120 s, the network check every 5 s) and
// the data-exchange function key.
#pragma once

#include <chrono>
#include <functional>

#include "zavropos/app/initialize/dataexchange/trans_param.h"

namespace zavropos::dataexchange {

// Sleeps for the duration; false once the loop is to stop (only tests stop loops).
using LoopSleep = std::function<bool(std::chrono::seconds)>;

// Starts the three loops on tasks of their own, each under CatchPanic of kind 0, and returns.
void AutoExchangeData();
// The same with the loops' pauses taken by `sleep` (the program's shortened periods).
void AutoExchangeData(LoopSleep sleep);

// The loops themselves, each running until `sleep` says stop. The flavour is tested anew in
// every iteration; offline iterations log "断网状态，上传取消" / "断网状态，下载取消".
void UploadLoop(const LoopSleep& sleep);
void DownloadLoop(const LoopSleep& sleep);
// While the till parameter pos_sale_checknettime is "1": tests the connection and, on the first
// check and whenever the state changed, sends "changeNet" on "CallFunc" with "true" or "false".
void NetCheckLoop(const LoopSleep& sleep, const std::function<bool()>& testConnection);

// The data-exchange key, run on a task of its own by the sale core. Counts one use of
// "数据交换"; offline shows "断网状态，操作取消!". Cloud flavour: a combined upload and download
// through the starters, with their start and end records. Back-office flavour: shows
// "数据正在交换中，请稍候...", runs an upload pass and then a full download, whose steps report to
// `callBack` between the start record it sends and the download's last step. Under CatchPanic of
// kind 3.
void ExchangeData(TransCallBack callBack);

}  // namespace zavropos::dataexchange
