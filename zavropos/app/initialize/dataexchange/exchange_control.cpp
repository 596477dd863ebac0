// The starters and the per-direction state of the exchange control.
#include "zavropos/app/initialize/dataexchange/exchange_control.h"

#include <utility>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/dataexchange/background.h"

namespace zavropos::dataexchange {
namespace {

std::mutex marksMutex;
std::function<void()> marksReset;  // guarded by marksMutex

// One direction's state, by reference, so the two starters share one body.
struct Direction {
  std::mutex& stateLock;
  bool& idle;
  std::atomic<int>& result;
  WaitGroup& wait;
  std::mutex& callBackLock;
  TransCallBack& callBack;
  void (ITransDataApi::*run)(int, bool);
};

Direction downloads() {
  return {DownloadStateLock,
          DownloadIdle,
          DownloadResult,
          DownloadWait,
          DownloadCallBackLock,
          DownloadCallBack,
          &ITransDataApi::DownloadData};
}

Direction uploads() {
  return {UploadStateLock,
          UploadIdle,
          UploadResult,
          UploadWait,
          UploadCallBackLock,
          UploadCallBack,
          &ITransDataApi::UploadData};
}

bool start(Direction d, int kind, TransCallBack callBack, bool setCallBackWhenBusy, bool combined) {
  ITransDataApi* flavour = TransDataApi.Get();
  if (!gvar::IsOnline.load() || flavour == nullptr) return false;
  bool wasIdle = false;
  {
    std::lock_guard lock(d.stateLock);
    wasIdle = d.idle;
    if (wasIdle) {
      d.result.store(kResultQueued);
      d.idle = false;
      d.wait.Add(1);
    }
  }
  if (!wasIdle) {
    if (setCallBackWhenBusy) {
      std::lock_guard lock(d.callBackLock);
      d.callBack = std::move(callBack);
    }
    return false;
  }
  {
    std::lock_guard lock(d.callBackLock);
    d.callBack = std::move(callBack);
  }
  auto run = d.run;
  Go([flavour, run, kind, combined] { (flavour->*run)(kind, combined); });
  return true;
}

}  // namespace

void SetExchangeMarksReset(std::function<void()> reset) {
  std::lock_guard lock(marksMutex);
  marksReset = std::move(reset);
}

void ResetExchangeMarks() {
  std::function<void()> reset;
  {
    std::lock_guard lock(marksMutex);
    reset = marksReset;
  }
  if (reset) reset();
}

bool Download(int kind, TransCallBack callBack, bool setCallBackWhenBusy, bool combined) {
  return start(downloads(), kind, std::move(callBack), setCallBackWhenBusy, combined);
}

bool Upload(int kind, TransCallBack callBack, bool setCallBackWhenBusy, bool combined) {
  return start(uploads(), kind, std::move(callBack), setCallBackWhenBusy, combined);
}

void ReSetDUCurrent() {
  std::lock_guard lock(DUCurrentLock);
  DUCurrent = 0;
}

int GetDownloadResult() { return TransDataApi ? DownloadResult.load() : 0; }

int GetUploadResult() { return TransDataApi ? UploadResult.load() : 0; }

void ResetExchangeStateForTest() {
  for (Direction d : {downloads(), uploads()}) {
    {
      std::lock_guard lock(d.stateLock);
      d.idle = true;
    }
    d.result.store(kResultNone);
    std::lock_guard lock(d.callBackLock);
    d.callBack = nullptr;
  }
  ReSetDUCurrent();
}

}  // namespace zavropos::dataexchange
