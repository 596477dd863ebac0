// The function-key settings: FuncKeyMap filled from t_rm_function at start-up, the settings
// page's lists of both screens' keys, the back office's default keys, and the save of changed
// keys.
#pragma once

#include <vector>

#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::gfunc {

// Makes FuncKeyMap anew from every row of t_rm_function (a later row of the same FuncId replaces
// an earlier one); a failed read leaves it empty. Takes FuncKeyLock.
void InitHotKey();

// Both lists merged with the saved keys: 200 with {"SaleFuncList", "PayFuncList"} (the payment
// list without "SHP" keys), which also become the process-wide lists; 400 with the loader's
// message when the payment ways cannot be read.
model::ResultData LoadHotKey();

// Merges the back office's default keys into FuncKeyMap (the saved visibility, enabling,
// location, group, index and type of a known key win; "prc" and "dct" stay sale keys) and answers
// LoadHotKey. 400 "此功能不支持" in the cloud flavour; 400 with the failure's text when the request
// fails or the reply is unreadable (FuncKeyMap unchanged); 400 with an empty message for an empty
// reply. Blocks for the request.
model::ResultData GetDefaultHotKey();

// Stores the rows in FuncKeyMap marked changed, then writes every marked key into t_rm_function
// (replacing the row of the same id and type) and unmarks it. 400 "快捷键无修改" for no rows; a
// write failure stops the walk and answers 400 with its text (keys not yet written stay marked).
// Holds FuncKeyLock throughout.
model::ResultData SaveHotKey(const std::vector<model::TRmFunction>& rows);

}  // namespace zavropos::gfunc
