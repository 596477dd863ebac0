// The values of the payment itself, besides the bill records of gvar: the start state, the
// call guard of the key dispatcher, the sale core's callbacks, the coupons of the payment screen
// and the prepared whole-bill change. Each names its guard.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::pay {

// The start of a payment: 0 handed over (the total key, a member recharge), 1 StartPay sets it
// up, 2 set up. One variable for the sale core's preparation, the payment core and membership,
// under sale::RefreshFlagsLock.
inline int PayStartState = 2;
int StartState();
void SetStartState(int state);

// The key dispatcher lets one call run at a time: the flag and the owner's GUID under
// KeyCallLock, held only to test and set or clear them.
inline std::mutex KeyCallLock;
inline bool KeyCallRunning = false;
inline std::string KeyCallOwner;

// The member-details key asks the member dialog to show the bill's member (read and cleared by
// membership).
inline std::atomic<bool> ShowCurrentVip{false};

// A reloaded payment screen asks for the open payment's figures (GetPayUIData); a page dialog
// whose waiting call the reload cut off unanswered is sent again once such a question came after
// it was sent, when the reloaded screen listens for it.
uint64_t ScreenAsksSoFar();
void NoteScreenAsked();
// Whether a question came after the count `seen` within `bound`.
bool ScreenAskedAfter(uint64_t seen, std::chrono::milliseconds bound);

// The sale core's callbacks, kept by InitPay (under CallbacksLock).
inline std::mutex CallbacksLock;
inline sale::PayCallbacks Callbacks;
sale::PayCallbacks TakeCallbacks();

// The coupons chosen on the payment screen and not yet written off, the batch write-off's
// answers and whether this key press made the batch: under gvar::BillLock, like the bill.
inline std::vector<vip::Json> SelectedCoupons;
inline std::vector<vip::RetResult2> CouponWriteOffResults;
inline bool OnlineCouponBatchDone = false;

// The whole-bill change the last successful check prepared, for the bill, key and value it was
// made for (under gvar::BillLock). "OK" applies it only when all three still match.
struct PreparedChange {
  std::shared_ptr<model::SaleData> Bill;
  std::string Key;  // "prc" or "dct"
  double Value = 0;
  double Rate = 0;    // the price factor or the discount factor
  double NewAmt = 0;  // whole cents
  double OldAmt = 0;  // whole cents
  std::vector<model::SaleFlow> AtTotal;
};
inline std::optional<PreparedChange> Prepared;

}  // namespace zavropos::pay
