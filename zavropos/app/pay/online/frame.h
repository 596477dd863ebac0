// What every online channel call shares: the per-call state (paying flag, one-shot release and
// the call's own outputs), the per-channel slot the cancel reaches, the timing of pauses and
// requests, the values a call derives at its start and the settings of the gateways.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/pay/online/records.h"

namespace zavropos::pay::online {

// Pauses and limits of the channels; tests shorten them. Thread-safe.
struct ChannelTiming {
  std::chrono::milliseconds firstPause{2000};  // create answer asked to wait -> first query
  std::chrono::milliseconds roundPause{3000};  // between query rounds
  int requestSeconds = 30;                     // time-out of every request
  // After a call ended with its trade still open, the trade is watched: every roundPause until
  // slowAfter, then every slowPause, for at most watchFor.
  std::chrono::milliseconds slowAfter{std::chrono::minutes(2)};
  std::chrono::milliseconds slowPause{30000};
  std::chrono::milliseconds watchFor{std::chrono::hours(48)};
};
ChannelTiming Timing();
void SetTimingForTest(const ChannelTiming& timing);

// Sleeps `d` unless the process is stopping the channels (StopWatchers); false then.
bool Pause(std::chrono::milliseconds d);
// The same, ending early (true) once `wake` holds; `wake` is tested again at every WakePauses.
bool Pause(std::chrono::milliseconds d, const std::function<bool()>& wake);
void WakePauses();

// The settings of the gateways, from config.json beside PayServiceBase/PayPublicKey, or those a
// test installed. Addresses end with "/".
struct ChannelSettings {
  std::string zvpUrl;       // ZvpPayBase: the aggregated gateway
  std::string zvpKey;       // ZvpPublicKey: RSA key of index 82348679 (PEM or base64 body)
  std::string bankUrl;      // PayServiceBase: the bank gateway
  std::string bankKey;      // PayPublicKey: RSA key of index 36517051
  std::string wxRelayUrl;   // WxRelayBase
  std::string aliRelayUrl;  // AliRelayBase
  std::string amountPiece;  // PendingAmountKey: the 8 characters after the merchant code
};
ChannelSettings Settings();
void SetSettingsForTest(const ChannelSettings& settings);  // empty zvpUrl: config.json again

// An address the channels may post to: https, or http to the loopback host. Keys and the
// merchant's secrets travel in some requests; plain http elsewhere would show them to the net.
Status CheckAddress(const std::string& url);

// One channel call. The worker writes the outputs only through Deliver, which does nothing once
// the call was released; the caller reads them after Wait returned.
template <class Answer>
class CallState {
 public:
  // True while the call waits (neither the worker's end nor a cancel released it yet).
  bool Paying() const {
    std::lock_guard lock(mu_);
    return !released_;
  }
  // Runs f(answer, msg, step) while the call waits; false when it was released.
  bool Deliver(const std::function<void(Answer&, std::string&, float&)>& f) {
    std::lock_guard lock(mu_);
    if (released_) return false;
    f(answer_, msg_, step_);
    return true;
  }
  // Delivers the call's final result and releases it in the same step, so that a cancel
  // arriving meanwhile cannot turn a delivered result into a cancelled call. False (nothing
  // delivered) when the call was already released.
  bool Finish(const std::function<void(Answer&, std::string&, float&)>& f) {
    {
      std::lock_guard lock(mu_);
      if (released_) return false;
      f(answer_, msg_, step_);
      released_ = true;
    }
    wake_.notify_all();
    return true;
  }
  // Test and release in one step: true for the one caller that released the call.
  bool Release(bool cancelled) {
    {
      std::lock_guard lock(mu_);
      if (released_) return false;
      released_ = true;
      cancelled_ = cancelled;
    }
    wake_.notify_all();
    return true;
  }
  void Wait() {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [&] { return released_; });
  }
  bool Cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
  }
  // The outputs, for the caller after Wait.
  void Take(Answer& answer, std::string& msg, float& step) {
    std::lock_guard lock(mu_);
    answer = answer_;
    msg = msg_;
    step = step_;
  }
  void Seed(std::string msg) { msg_ = std::move(msg); }

 private:
  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool released_ = false, cancelled_ = false;
  Answer answer_{};
  std::string msg_;
  float step_ = 0;
};

// What the cancel of a channel reaches: the release of its current call, if any.
class ChannelSlot {
 public:
  void Arm(std::function<void()> release) {
    std::lock_guard lock(mu_);
    release_ = std::move(release);
  }
  void Disarm() { Arm(nullptr); }
  void Cancel() {
    std::function<void()> r;
    {
      std::lock_guard lock(mu_);
      r = release_;
    }
    if (r) r();
  }

 private:
  std::mutex mu_;
  std::function<void()> release_;
};

// The four channels' slots, by pending-file code ("ZVP", "CRD", "WX", "ZFB").
ChannelSlot& Slot(const std::string& code);

// The text a cancelled call gives its tender.
inline constexpr const char* kCancelledText = "支付已取消,如已付款将原路退款!";
// The text of a refund whose outcome no answer told: the return bill waits for a retry.
inline constexpr const char* kRefundUnknownText = "退款结果未确定,请重新退款!";
// The text of a refund whose wait the cashier cancelled: its request may still go through.
inline constexpr const char* kRefundCancelledText =
    "已停止等待,退款可能已完成或仍在进行,请用原支付方式重新退款!";
// Why a return bill with a refund sent or done and no row for it takes no other tender and is
// not left.
inline constexpr const char* kRefundBoundText =
    "线上退款已发出,款项可能已退回或仍在退回,请用原支付方式重新退款!";

// Runs one channel call: logs "<label>,异步开始", arms the slot with a new state, starts the
// worker on a task of its own (under the panic guard that ends the program), blocks until the
// worker's end or the cancel released the call, and copies the outputs. A cancelled call is a
// failed tender: step -1, msg `cancelledText`.
template <class Answer>
void RunCall(const std::string& label, const std::string& code,
             std::function<void(std::shared_ptr<CallState<Answer>>)> worker, Answer& answer,
             std::string& msg, float& step, const char* cancelledText = kCancelledText);

// Values a call derives at its start.
struct CallValues {
  std::string merchantCode;  // 8 characters
  std::string outTradeNo;
  std::string timestamp;  // China time
  std::string version;    // last 8 characters of the version
  std::string amount;     // "%.2f" of PayAmt
  std::string srcAmount;  // "%.2f" of SrcPayAmt
};
// `taken` tells whether an out_trade_no is already in the pending files; the suffix is drawn
// again while it is.
CallValues DeriveValues(const ZvpParam& p, const std::function<bool(const std::string&)>& taken);
std::string MerchantCode();
std::string Money2(double v);  // "%.2f"

// Sends "MobilePay" on "CallCommonFunc" without waiting; the page's code (200 shown). `errMsg`
// names what holds a payment that is still waiting (the network, while no gateway answered).
int ShowPayDialog(const std::string& payWay, int status, const std::string& errMsg = "");
// The dialog's text while a payment waits and no gateway has answered it yet.
inline constexpr const char* kNetworkWaitText = "网络通讯出错!";

void StopWatchersForTest();  // wakes every Pause at once (false) and waits for the watchers

}  // namespace zavropos::pay::online

#include "zavropos/app/pay/online/frame_inl.h"
