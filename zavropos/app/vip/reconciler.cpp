// The stored-value reconciler's task: a first pass when it starts (after the unfinished bills of
// the last run are replayed), a pass whenever a payment closes, and one each minute while the
// journal has rows to look at; coupons written off for no payment row are given back too.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {

namespace {

std::mutex taskLock;
std::condition_variable_any wake;
bool due = false;

// The member service's settings come with the operator's login, after the start-up replay.
bool serviceReady() {
  MemberServiceSettings s = CurrentMemberService(false);
  return s.MerchantId != 0 && !s.Base.empty() && !s.Key.empty() && !s.Iv.empty();
}

void loop(std::stop_token stop) {
  bool first = true;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(taskLock);
      if (!first) wake.wait_for(lock, stop, std::chrono::minutes(1), [] { return due; });
      due = false;
    }
    if (stop.stop_requested()) break;
    if (CouponRowsOpen()) {
      CouponReconcileReport c = ReconcileCoupons();
      if (c.givenBack || c.stillOpen)
        logger::Info("券对账:退回%d张,未决%d张", c.givenBack, c.stillOpen);
    }
    if (!serviceReady()) {
      // Not yet logged in: look again shortly instead of waiting a minute.
      std::unique_lock lock(taskLock);
      wake.wait_for(lock, stop, std::chrono::seconds(2), [] { return due; });
      continue;
    }
    first = false;
    if (!StoredValueRowsOpen()) continue;
    ReconcileReport r = ReconcileStoredValue();
    if (r.reversed || r.stillOpen)
      logger::Info("储值对账:退回%d笔,未决%d笔", r.reversed, r.stillOpen);
  }
}

std::jthread& task() {
  static std::jthread t;
  return t;
}

}  // namespace

void StartStoredValueReconciler() {
  std::lock_guard lock(taskLock);
  if (task().joinable()) return;
  task() = std::jthread(loop);
}

void WakeStoredValueReconciler() {
  {
    std::lock_guard lock(taskLock);
    due = true;
  }
  wake.notify_all();
}

}  // namespace zavropos::vip
