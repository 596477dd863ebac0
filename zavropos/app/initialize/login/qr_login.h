// The QR login shared by both flavours: the code's id, the one poll loop of the run with its
// 2-second ticker and the expiry of a cloud code, the scan grant under which a login confirmed by
// the platform runs, and the page events of a scan.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/initialize/login/login_api.h"

namespace zavropos::login {

// The id of the code the page shows: the platform's fingerprint of a cloud code, the back
// office's random id of a WeChat code.
inline gvar::Shared<std::string> QrLoginId;

// The ticker of the poll loop. The first call starts the loop (one for the whole run); every call
// (getCommonParams, the QR page shown) restarts the 2-second ticker.
void ResetQrTicker();
// Stops the ticker until the next ResetQrTicker.
void StopQrTicker();
// setStatus of both flavours: the QR page shown (QrPollState 0, the ticker restarted) or the
// password page (QrPollState 1, the ticker stopped).
void SetQrStatus(bool shown);
// The cloud code `id` expires after `after`: "CoverQrImage" with true and QrPollState 1 then,
// but only while `id` is still the code shown (a newer code keeps its own time) and no login
// ended the QR page.
void ExpireQrCodeAfter(const std::string& id, std::chrono::milliseconds after);
// The length of the platform's "minute" of validity (a minute; tests shorten it).
std::chrono::milliseconds QrMinute();

// A login the platform confirmed by a scan: the operator and the code scanned. While a thread
// runs LoginByScan, the cloud login on that thread (and only there) treats that operator under
// that code as confirmed; a login from the page never is.
struct ScanGrant {
  std::string Account, FingerPrint;
};
// Whether the login running on this thread is the scan login of `account` under `fingerPrint`.
bool ScanGranted(const std::string& account, const std::string& fingerPrint);
// The code of the scan login running on this thread, or "".
std::string ScanFingerPrint();
// The cloud scan login: loginProcess of `api` with the operator, no password, the agreement
// ticked, the code as WxOpenId, mode 1 and the till's merchant number, under the grant.
model::ResultData LoginByScan(ILoginApi& api, const ScanGrant& grant);

// The back office's cached picture: the content of "QrCode.txt" in AppDir ("" when it cannot be
// read), and its rewrite (created or truncated, 0666 less the umask) with the write's failure.
std::string ReadQrCode();
Status WriteQrCode(const std::string& text);

// Emits a page event with its arguments (nothing without a window).
void EmitPageEvent(const std::string& name, const nlohmann::ordered_json& args);

// Tests: the ticker's period and the platform's minute; the loop ended and joined (the next
// ResetQrTicker starts it again), the ticker stopped and no code expiring.
void SetQrTimingForTest(std::chrono::milliseconds tick, std::chrono::milliseconds minute);
void EndQrPollForTest();

}  // namespace zavropos::login
