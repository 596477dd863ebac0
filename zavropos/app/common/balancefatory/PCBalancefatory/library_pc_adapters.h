// The PC scales read through a vendor library in Posdll: six on the standard 32-byte record
// (VrelDIGI5800, VrelLF_ACS_C2, VrelTHTLL15PC15, VrelTLDISMART, VrelUAN, VrelZKYT_ACS) and six on
// the sensor text (VrelDJ_TS4, VrelDJ_TS6, VrelVTOP_15T, VrelHD1800A, VrelSDW1600PC,
// VrelSDW1900PC). Init binds every function of the model's row (a library that is missing, cannot
// be loaded or lacks a function writes an Error line and Init gives false); until Init has
// succeeded, zero, tare, drawer and print do nothing and a reading fails. Calls into one file are
// serialised.
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"

namespace zavropos::pcbalancefatory {

// The adapter of an adapter name of this family; null for any other.
const PCBalanceFunc* LibraryPCAdapter(std::string_view adapter);

// The tare of the last successful reading of VrelLF_ACS_C2, VrelTHTLL15PC15, VrelTLDISMART or
// VrelUAN, in kilograms; 0 before any.
float ScaleTare();

// The sensor-text rule of an adapter of that family applied to a text.
model::VRELWeightData DecodeSensorText(std::string_view adapter, const std::string& text);

// Where VrelTLDISMART's Init refreshes its library from; "" (the default) refreshes nothing.
// A refresh copies the source to a temporary file beside the target, mode 0644, and renames it
// over the target when complete; a failed copy keeps the old library. Thread-safe.
void SetIsmartRefreshSource(std::string path);
// The refresh itself onto `target`; whether the target was replaced. A missing source writes the
// Info line "本地单号文件不存在".
bool RefreshIsmartLibrary(const std::string& target);

}  // namespace zavropos::pcbalancefatory
