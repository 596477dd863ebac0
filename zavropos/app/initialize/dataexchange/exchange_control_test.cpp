// The starters of the exchange control with a flavour that the test drives: queuing, the busy
// rule, the callbacks and the binding of the flavour.
#include "zavropos/app/initialize/dataexchange/exchange_control.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/dataexchange/background.h"

namespace zavropos::dataexchange {
namespace {

TransParam code(const std::string& type, const std::string& exec) {
  TransParam p;
  p.TransType = type;
  p.ExecCode = exec;
  return p;
}

// A flavour whose runs wait until the test lets them end, then end as a flavour must.
class HeldFlavour final : public ITransDataApi {
 public:
  void DownloadData(int kind, bool combined) override {
    {
      std::lock_guard lock(DownloadCallBackLock);
      DownloadResult.store(kResultGood);
      if (DownloadCallBack) DownloadCallBack(code("1", "3"));
    }
    started(kind, combined);
    hold();
    {
      std::lock_guard lock(DownloadCallBackLock);
      if (DownloadCallBack) DownloadCallBack(code("1", "5"));
      DownloadCallBack = nullptr;
    }
    {
      std::lock_guard lock(DownloadStateLock);
      DownloadIdle = true;
    }
    DownloadWait.Done();
  }
  void UploadData(int kind, bool combined) override {
    started(kind, combined);
    hold();
    {
      std::lock_guard lock(UploadCallBackLock);
      if (UploadCallBack) UploadCallBack(code("2", "5"));
      UploadCallBack = nullptr;
    }
    {
      std::lock_guard lock(UploadStateLock);
      UploadIdle = true;
    }
    UploadWait.Done();
  }

  void WaitStarted(int n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return static_cast<int>(runs_.size()) >= n; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  std::vector<std::pair<int, bool>> Runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

 private:
  void started(int kind, bool combined) {
    std::lock_guard lock(mutex_);
    runs_.emplace_back(kind, combined);
    cv_.notify_all();
  }
  void hold() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return released_; });
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<int, bool>> runs_;
  bool released_ = false;
};

// Records the codes a callback received, under its own lock.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> codes;
  TransCallBack Fn(const std::string& tag) {
    return [this, tag](const TransParam& p) {
      std::lock_guard lock(mutex);
      codes.push_back(tag + p.ExecCode);
    };
  }
  std::vector<std::string> Codes() {
    std::lock_guard lock(mutex);
    return codes;
  }
};

class ExchangeControl : public ::testing::Test {
 protected:
  void SetUp() override {
    gvar::InitGlobals(::testing::TempDir());
    ResetExchangeStateForTest();
    TransDataApi.ResetForTest();
    auto f = std::make_unique<HeldFlavour>();
    flavour_ = f.get();
    TransDataApi.Set(std::move(f));
    gvar::IsOnline.store(true);
  }
  void TearDown() override {
    flavour_->Release();
    WaitBackgroundForTest();
    DownloadWait.Wait();
    UploadWait.Wait();
    TransDataApi.ResetForTest();
    ResetExchangeStateForTest();
    gvar::IsOnline.store(false);
  }
  HeldFlavour* flavour_ = nullptr;
};

TEST_F(ExchangeControl, OfflineOrUnboundStartsNothingAndKeepsTheCallBack) {
  Seen seen;
  ASSERT_TRUE(Download(1, seen.Fn("old"), false, false));
  flavour_->WaitStarted(1);
  gvar::IsOnline.store(false);
  EXPECT_FALSE(Download(0, seen.Fn("new"), true, false));
  flavour_->Release();
  WaitBackgroundForTest();
  EXPECT_EQ(seen.Codes(), (std::vector<std::string>{"old3", "old5"}));

  gvar::IsOnline.store(true);
  TransDataApi.ResetForTest();
  EXPECT_FALSE(Download(0, nullptr, false, false));
  EXPECT_FALSE(Upload(0, nullptr, false, false));
  EXPECT_EQ(GetDownloadResult(), 0) << "no flavour bound";
}

TEST_F(ExchangeControl, ASecondStartWhileBusyIsRefusedAndQueuesNothing) {
  EXPECT_TRUE(Download(1, nullptr, false, true));
  EXPECT_FALSE(Download(2, nullptr, false, false));
  EXPECT_EQ(DownloadWait.Count(), 1);
  flavour_->WaitStarted(1);
  EXPECT_EQ(GetDownloadResult(), kResultGood);
  flavour_->Release();
  DownloadWait.Wait();
  WaitBackgroundForTest();
  EXPECT_EQ(flavour_->Runs(), (std::vector<std::pair<int, bool>>{{1, true}}));
  {
    std::lock_guard lock(DownloadStateLock);
    EXPECT_TRUE(DownloadIdle);
  }
  // Idle again: the next start queues a new run, result 1 until the flavour begins.
  HeldFlavour* f = flavour_;
  EXPECT_TRUE(Download(0, nullptr, false, false));
  f->WaitStarted(2);
}

TEST_F(ExchangeControl, BusyUploadTakesTheNewCallBackOnlyWhenAsked) {
  Seen seen;
  Seen downloads;
  ASSERT_TRUE(Download(0, downloads.Fn("d"), false, false));
  ASSERT_TRUE(Upload(0, seen.Fn("first"), false, false));
  flavour_->WaitStarted(2);
  EXPECT_FALSE(Upload(0, seen.Fn("ignored"), false, false));
  EXPECT_FALSE(Upload(0, seen.Fn("second"), true, false));
  flavour_->Release();
  WaitBackgroundForTest();
  EXPECT_EQ(seen.Codes(), (std::vector<std::string>{"second5"}));
  auto d = downloads.Codes();
  EXPECT_EQ(d, (std::vector<std::string>{"d3", "d5"})) << "the download's callback is untouched";
  EXPECT_EQ(UploadWait.Count(), 0);
}

TEST_F(ExchangeControl, DUCurrentIsResetUnderItsLock) {
  {
    std::lock_guard lock(DUCurrentLock);
    DUCurrent = 7;
  }
  ReSetDUCurrent();
  std::lock_guard lock(DUCurrentLock);
  EXPECT_EQ(DUCurrent, 0);
}

}  // namespace
}  // namespace zavropos::dataexchange
