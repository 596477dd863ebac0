// The settings page's methods of this package as the bound initialisation object offers them:
// the function keys and the pay-channel merchant settings (the entry point guards every bound
// method with the panic guard of kind 0).
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::gfunc {

// Adds LoadHotKey, GetDefaultHotKey, SaveHotKey, LoadBankInfo, GetCurBankInfo and SaveBankInfo
// to the methods of the embedded settings record.
void BindConfMethods(webshell::Methods& methods);

}  // namespace zavropos::gfunc
