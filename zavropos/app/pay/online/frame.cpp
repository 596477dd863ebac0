// The channels' shared frame: timing, settings, addresses, slots, call values and the dialog.
#include "zavropos/app/pay/online/frame.h"

#include <cstdio>

#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::pay::online {
namespace {

// Guards `timing`; readers get a copy, so a call works with one consistent set even if a test
// replaces it meanwhile.
std::mutex timingMutex;
ChannelTiming timing;

std::mutex settingsMutex;
ChannelSettings installed;

// One mutex and one condition serve all pauses, so a wake reaches every sleeper and each tests its
// own condition again.
std::mutex pauseMutex;
std::condition_variable pauseWake;
bool stopping = false;

// A missing config, a missing key and an empty value all give the fallback.
std::string setting(const char* key, const std::string& fallback = "") {
  auto local = config::LocalConfig();
  std::string value = local ? local->GetString(key) : "";
  return value.empty() ? fallback : value;
}

// An empty address stays empty, so an unset gateway does not turn into "/".
std::string withSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

std::string tail(const std::string& s, size_t n) {
  return s.size() > n ? s.substr(s.size() - n) : s;
}

}  // namespace

ChannelTiming Timing() {
  std::lock_guard lock(timingMutex);
  return timing;
}
void SetTimingForTest(const ChannelTiming& t) {
  std::lock_guard lock(timingMutex);
  timing = t;
}

bool Pause(std::chrono::milliseconds d) {
  std::unique_lock lock(pauseMutex);
  // wait_for returns the predicate's value: false after a full sleep, hence true here, and true
  // once stopping is set.
  return !pauseWake.wait_for(lock, d, [] { return stopping; });
}

// `wake` runs with pauseMutex held, so it must not call Pause or WakePauses itself. A full sleep
// also returns true; the caller has to test its condition again.
bool Pause(std::chrono::milliseconds d, const std::function<bool()>& wake) {
  std::unique_lock lock(pauseMutex);
  pauseWake.wait_for(lock, d, [&] { return stopping || wake(); });
  return !stopping;
}

// Change what `wake` reads before calling this. Passing through the mutex first means a sleeper
// that has just tested `wake` as false is already waiting when the notify comes, so it cannot miss
// it.
void WakePauses() {
  { std::lock_guard lock(pauseMutex); }
  pauseWake.notify_all();
}

void StopWatchersForTest() {
  {
    std::lock_guard lock(pauseMutex);
    stopping = true;
  }
  pauseWake.notify_all();
  // The lock is released by now because the tasks need it to leave Pause. The flag is cleared only
  // after they ended; earlier, a sleeper could find it false and sleep on.
  gfunc::WaitGuardedTasks();
  std::lock_guard lock(pauseMutex);
  stopping = false;
}

ChannelSettings Settings() {
  {
    std::lock_guard lock(settingsMutex);
    // A non-empty zvpUrl marks an installed set, which then replaces the configuration as a whole.
    if (!installed.zvpUrl.empty()) return installed;
  }
  gfunc::PayServiceSettings bank = gfunc::GetPayServiceSettings();
  ChannelSettings s;
  s.zvpUrl = withSlash(setting("ZvpPayBase"));
  s.zvpKey = setting("ZvpPublicKey");
  s.bankUrl = bank.gatewayUrl;
  s.bankKey = bank.publicKey;
  s.wxRelayUrl = withSlash(setting("WxRelayBase"));
  s.aliRelayUrl = withSlash(setting("AliRelayBase"));
  s.amountPiece = setting("PendingAmountKey", "q7Rt2mZx");
  return s;
}
void SetSettingsForTest(const ChannelSettings& s) {
  std::lock_guard lock(settingsMutex);
  installed = s;
}

Status CheckAddress(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return Status();
  for (const char* loop : {"http://127.0.0.1:", "http://127.0.0.1/",
                           "http://localhost:", "http://localhost/", "http://[::1]"}) {
    if (url.rfind(loop, 0) == 0) return Status();
  }
  return Status::Error("支付网关地址[" + url + "]不是https地址");
}

ChannelSlot& Slot(const std::string& code) {
  static ChannelSlot zvp, crd, wx, zfb;
  if (code == "CRD") return crd;
  if (code == "WX") return wx;
  if (code == "ZFB") return zfb;
  // "ZVP" and any unknown code share this slot.
  return zvp;
}

std::string Money2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string MerchantCode() {
  std::string id = gvar::CurMerchantId.Get();
  // Always 8 characters: "1234567890" gives "12345678", "123" gives "00000123".
  if (id.size() > 8) return id.substr(0, 8);
  return std::string(8 - id.size(), '0') + id;
}

CallValues DeriveValues(const ZvpParam& p, const std::function<bool(const std::string&)>& taken) {
  CallValues v;
  v.merchantCode = MerchantCode();
  // At most 8 + 4 + 15 characters, 30 with the random suffix; a short branch or flow number is not
  // padded.
  const std::string head = v.merchantCode + tail(gvar::CurBranchNo.Get(), 4) + tail(p.FlowNo, 15);
  for (int i = 0; i < 1000; ++i) {
    v.outTradeNo = head + crypto::RandomText(3, "0123456789");
    if (!taken || !taken(v.outTradeNo)) break;
  }
  v.timestamp = gfunc::ChinaTimestamp(os::Now());
  v.version = tail(gvar::AppVersion, 8);
  v.amount = Money2(p.PayAmt);
  v.srcAmount = Money2(p.SrcPayAmt);
  return v;
}

int ShowPayDialog(const std::string& payWay, int status, const std::string& errMsg) {
  model::MobilePayParam m;
  m.PayWay = payWay;
  m.PayStatus = status;
  m.ErrMsg = errMsg;
  m.CancelTime = Timing().requestSeconds;
  {
    // The lock covers only the read of the bill, not the page call below.
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) {
      m.PayUIStatus = gvar::PayPayData->PayUIStatus;
      m.CanChangeUI = gvar::PayPayData->Caller == 0;
    }
  }
  if (!sale::Pages) return 0;
  return sale::Pages->CallUIFunc("MobilePay", "CallCommonFunc", model::ToJson(m), false).Code;
}

}  // namespace zavropos::pay::online
