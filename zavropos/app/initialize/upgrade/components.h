// The optional components fetched from the maker's service on demand: the AI recognition
// program and the driver library of a PC scale. The files of a named package are listed by
// "api/GetP", those that differ from what is installed downloaded at once, checked against the
// signed list and installed; progress goes to the pages as "DownloadFile" records.
//
// Nothing is installed unless it matches the list: the package's MD5 before it is unpacked, the
// unpacked file's MD5 before its target is touched. A listed path that would leave the working
// folder refuses the list before anything is downloaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::upgrade {

// What the downloads need of the program around them; the entry point installs the real ones.
struct ComponentHooks {
  // Stops the AI recognition program before its files are replaced (its result is ignored).
  std::function<void()> CloseAiProgram = [] {};
};
ComponentHooks& componentHooks();

// The AI component of the till's `ai_balance_type`: 200 when the downloads ran (single files may
// have failed and are logged), 400 with the reason otherwise (empty when nothing was to do).
model::ResultData AiDownloadSdk();

// The driver of the named PC scale; with `flag` "1" a scale that needs no driver is reported and
// a driver already there is replaced only when the cashier agrees. A failed copy keeps the old
// driver. Answers as AiDownloadSdk.
model::ResultData BalDownloadDll(const std::string& scaleName, const std::string& flag);

// Stops the running download of "AiDownload" or "BalDownload" (200); 300 "取消失败" otherwise.
model::ResultData CancelDownload(const std::string& id);

// The driver library and the package asked for of a scale name; both "" when the scale needs no
// driver (the name compared exactly).
struct ScaleDriver {
  std::string Package;
  std::string Library;
};
ScaleDriver ScaleDriverOf(std::string_view scaleName);

// The three methods as bound methods of Conf.
void BindComponentMethods(webshell::Methods& methods);

}  // namespace zavropos::upgrade
