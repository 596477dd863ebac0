// The session values a login leaves for the rest of the program (beside the operator and shift
// values of gvar), and the screen lock. The lock is held here, not only by the page: while it is
// on, the bill-changing bound methods of Sale, Pay and Vip refuse through IsScreenLocked.
#pragma once

#include <atomic>
#include <string>

#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::login {

// "1" when the cashier ticked the agreement box, else "0" (memory only; SetReadStatus).
inline gvar::Shared<std::string> AgreementReadStatus{std::string("0")};
// The cashier may pick the shift (shift_manual of the branch); never cleared by a login. The
// shift-control flag is gvar::IsShiftCtrl, the chosen shift gvar::CurShiftNo.
inline std::atomic<bool> ShiftManualFlag{false};
// save_discount of the logged-in operator.
inline gvar::Shared<float> CurOperSaveDiscount{0.0f};
// 0 the QR login page was shown last, 1 the password page, 2 after a successful login.
inline std::atomic<int> QrPollState{0};
// 0 password login from the page (the cloud flavour's scan login sets other values).
inline std::atomic<int> CloudLoginType{0};
// The operator who locked the screen; only that operator's password unlocks it.
inline gvar::Shared<std::string> LockedOperId;

// Whether the screen is locked. Thread-safe.
bool IsScreenLocked();
// Sets or clears the lock flag (LockMode) alone.
void SetLockMode(bool locked);

// What the lock key leaves, once its own checks passed: QrPollState 0 when "login_qr_status" of
// pos.json is exactly "1", else 1; the lock on; LockedOperId the logged-in operator's number.
void LockScreen();

// The refusal of a bill-changing method while the screen is locked.
inline constexpr const char* kScreenLockedText = "屏幕已锁定,请先解锁!";
// 400 kScreenLockedText.
model::ResultData ScreenLockedRefusal();

}  // namespace zavropos::login
