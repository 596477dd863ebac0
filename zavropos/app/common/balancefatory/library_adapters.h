// The nine pricing-scale models read through a vendor library in Posdll.
#pragma once

#include <string_view>

#include "zavropos/app/common/balancefatory/balancefatory.h"

namespace zavropos::balancefatory {

// ACS_40D_XB ("myport.dll"), BizerKH800 and BizerXC100 ("BizOposLib.dll"), DIGI5800
// ("pos_ad_dll_stdcall.dll"), PBXOS2X ("SensorDll.dll"), TLDFreshWay and TLDISMART
// ("pos_ad_dll.dll"), ZKYT ("pos_ad_dll_zkyt.dll"), ZKYT_ACS_S313 ("pos_ad_dll_zkyt313.dll").
// Each call binds every function of the model's row; a library that is missing, cannot be loaded
// or lacks a function gives no weight (the reading's Error line comes from BeginReading, once).
// Null for any other code.
const BalanceFunc* LibraryAdapter(std::string_view code);

// The zero and tare of the library models that have them (zero: DIGI5800, TLDFreshWay, TLDISMART;
// tare: DIGI5800, TLDISMART): whether the library's call ran.
bool LibraryClearZero(std::string_view code);
bool LibrarySetTare(std::string_view code);

}  // namespace zavropos::balancefatory
