// The process-wide values the sale core owns besides the bill records of gvar: the switches of
// the bill start, the refresh flags of the data download, the receipt-printing switch, the screen
// settings read by InitSale and the function-key lists kept for the run; and the helpers that
// create the bill records under BillLock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::sale {

// The next bill start keeps the member of the current bill (tot on an empty bill, a finished
// member top-up); cleared by every bill start.
inline std::atomic<bool> KeepMemberOnRestart{false};
// The member was removed while the payment screen was open; leaving payment prices again.
inline std::atomic<bool> MemberRemovedInPay{false};
// Sequence of the stored-value card operations of one bill; 0 at every bill start.
inline std::atomic<int> CardTxnSeq{0};

// The bill that was in payment when a member top-up started from the payment screen (absent
// otherwise); under BillLock, like the records of gvar.
inline std::shared_ptr<model::SaleData> ParkedPaySaleData;

// Guards the two refresh flags that the data download sets and the bill start clears (and the
// payment core's preparation state, which the payment core keeps).
inline std::mutex RefreshFlagsLock;
inline bool ClsRefreshPending = false;     // under RefreshFlagsLock
inline bool PluKeyRefreshPending = false;  // under RefreshFlagsLock
// The download and the upload of the data-exchange key ended well; cleared when a cloud exchange
// starts.
inline int DownloadDoneMark = 0;  // under RefreshFlagsLock
inline int UploadDoneMark = 0;    // under RefreshFlagsLock

// Finished bills print only while this is on (and training mode is off); the key "printchg"
// flips it.
inline std::atomic<bool> PrintReceipts{true};

// A deletion runs; a second one started meanwhile does nothing.
inline std::atomic<bool> DeleteBusy{false};
// The line price and discount dialogs may skip their own check of right 3.
inline std::atomic<bool> LineRightGranted{false};

// The screen settings that InitSale reads from the till parameters and keeps for the run.
struct ScreenSettings {
  int ThemeMode = 0;
  int SaleUIModel = 0;  // touchmode: 1 the touch screen
  int TouchModelCol = 0;
  int TouchPictureMode = 0;
  std::string FontSize;
  bool ShowPicture = false;
  bool BottomLagerItem = false;
};
inline gvar::Shared<ScreenSettings> Screen;

// The sale-screen and payment-screen function keys that InitSale loads for the run.
inline gvar::Shared<std::vector<model::TRmFunction>> SaleFuncList;
inline gvar::Shared<std::vector<model::TRmFunction>> PayFuncList;

// A new payment state: no return line chosen, no coupon used.
inline std::shared_ptr<model::PayData> NewPayState() {
  return std::make_shared<model::PayData>(model::NewPayData());
}
// A new bill with the new-bill defaults.
inline std::shared_ptr<model::SaleData> NewBill() {
  return std::make_shared<model::SaleData>(model::NewSaleData());
}

// With BillLock held: creates the current bill and its payment state when absent.
void EnsureBillLocked();

// The current bill's lines and selection as one consistent copy (takes BillLock).
std::shared_ptr<model::SaleData> CopyCurrentBill();

}  // namespace zavropos::sale
