// Exchange control: one run per direction at a time. Download and Upload queue a run of the bound
// flavour (TransDataApi) on a background task and remember its progress callback; the flavours
// keep to the per-direction state below (result 2 at their start, each step reported under the
// callback lock, 3 or 4 on a failed step, and at their end: callback cleared, idle set, one count
// of the wait group released).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"
#include "zavropos/app/initialize/dataexchange/wait_group.h"

namespace zavropos::dataexchange {

// Results of a direction: 0 no run yet, 1 queued, 2 running or ended well, 3 failed, 4 failed in
// a mandatory download.
inline constexpr int kResultNone = 0;
inline constexpr int kResultQueued = 1;
inline constexpr int kResultGood = 2;
inline constexpr int kResultFailed = 3;
inline constexpr int kResultMandatoryFailed = 4;

// Download state. DownloadIdle is guarded by DownloadStateLock, DownloadCallBack by
// DownloadCallBackLock; DownloadWait holds one count per queued run.
inline std::mutex DownloadStateLock;
inline bool DownloadIdle = true;
inline std::atomic<int> DownloadResult{kResultNone};
inline WaitGroup DownloadWait;
inline std::mutex DownloadCallBackLock;
inline TransCallBack DownloadCallBack;

// Upload state, the twin of the download state.
inline std::mutex UploadStateLock;
inline bool UploadIdle = true;
inline std::atomic<int> UploadResult{kResultNone};
inline WaitGroup UploadWait;
inline std::mutex UploadCallBackLock;
inline TransCallBack UploadCallBack;

// Steps finished in both directions of a combined exchange; guarded by DUCurrentLock, held while
// a combined step reports.
inline std::mutex DUCurrentLock;
inline int DUCurrent = 0;

// Queues a download run of the bound flavour: true when this call queued it. Offline or unbound:
// false and nothing stored. Busy: false, and with setCallBackWhenBusy the running run reports to
// `callBack` from then on. Takes DownloadStateLock, then (released) DownloadCallBackLock.
bool Download(int kind, TransCallBack callBack, bool setCallBackWhenBusy, bool combined);

// The twin of Download for uploads, with the upload state.
bool Upload(int kind, TransCallBack callBack, bool setCallBackWhenBusy, bool combined);

// Sets DUCurrent to 0 under DUCurrentLock.
void ReSetDUCurrent();

// The direction's result while a flavour is bound; 0 otherwise.
int GetDownloadResult();
int GetUploadResult();

// Installed once by the sale core: clears its two completion marks (DownloadFinished,
// UploadFinished) under its StateLock. The data-exchange key calls it before a cloud exchange.
void SetExchangeMarksReset(std::function<void()> reset);
// Runs the installed reset, if any.
void ResetExchangeMarks();

// Tests only: every direction idle with result 0, no callbacks, DUCurrent 0, no cloud factory.
void ResetExchangeStateForTest();

}  // namespace zavropos::dataexchange
