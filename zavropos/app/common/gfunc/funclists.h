// The function-key lists the sale and payment screens draw: the fixed sale list, the payment list
// built from fixed keys and the payment ways of t_bd_payment_info (with the flavours' edits), and
// their merge with the keys the merchant saved (FuncKeyMap).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"

namespace zavropos::gfunc {

// The saved function-key settings by FuncId (one entry per id whatever its FuncType). Every read
// and write holds FuncKeyLock; the loaders merge into it, the function-key settings fill it.
inline std::mutex FuncKeyLock;
inline std::map<std::string, model::TRmFunction> FuncKeyMap;

// The lists the sale core and the settings page keep (replaced whole).
inline gvar::Shared<std::vector<model::TRmFunction>> SaleFuncList;
inline gvar::Shared<std::vector<model::TRmFunction>> PayFuncList;

// The payment ways as LoadPayFuncList prepared them, and those of them without their own
// handling; rebuilt by every successful LoadPayFuncList, read by payment and the bill history.
inline gvar::Shared<std::vector<model::TBdPaymentInfo>> PayWayList;
inline gvar::Shared<std::vector<model::TBdPaymentInfo>> OtherPayWayList;

// A loader's result: success, its message and the list.
struct FuncList {
  bool Ok = true;
  std::string Msg;
  std::vector<model::TRmFunction> List;
};

// The 36 sale-screen keys in their fixed order; with `merge`, each takes the saved hot key (when
// changeable), enabled, visible, index, location and changed flag of a saved key of the same id
// and type, and replaces the saved entry (under FuncKeyLock). Always succeeds.
FuncList LoadSaleFuncList(bool merge);

// The 12 fixed payment keys followed by one key per usable payment way, merged as above; sets
// PayWayList and OtherPayWayList. Reading t_bd_payment_info can fail: then not ok,
// "支付方式加载出错!" and the 12 fixed keys, the error logged, nothing else changed.
FuncList LoadPayFuncList(bool merge);

}  // namespace zavropos::gfunc
