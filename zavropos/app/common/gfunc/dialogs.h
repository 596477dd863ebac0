// The small operations on top of the bridge that every subsystem uses: the program's message box
// in the pages, a short notice, the download progress, and the answer of a bound method.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/ui_dialogs.h"
#include "zavropos/app/common/model/ui_event.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::gfunc {

// Opens the pages' dialog ("ShowDialog" on "CallCommonFunc") with the message, the button keys
// joined by "|" and the default key, and blocks until it is answered. The key of the pressed
// button; "" when the dialog failed (logged "发送弹框消息出错:%+v"), which matches no key offered.
std::string MsgBox(const std::string& msg, const std::string& buttons, const std::string& def);

// The call MsgBox makes, with the bridge's whole outcome (code, text and the pressed key).
model::EventResult<std::string> ShowDialog(const model::MsgBoxParam& param);

// Shows `text` as a short notice in the pages ("ShowMsg" on "CallCommonFunc"), without waiting;
// the pages show nothing for "". A refused send is logged "发送提示信息出错:%+v".
void ShowMessageText(const std::string& text);

// ShowMessageText of the text formatted as the logs format (%s %d %v ...).
template <class... Args>
void ShowMessage(std::string_view format, const Args&... args) {
  ShowMessageText(logger::Format(format, args...));
}

// Sends each download progress record in turn, whole, to the pages.
extern std::mutex DownloadProgressLock;

// Forwards a download's progress to the pages ("DownloadFile" on "CallCommonFunc", without
// waiting) under DownloadProgressLock. A record without CallerId (nobody listens) is dropped
// without taking the lock.
void ChangeProgrress(const model::UpdateCallBackParam& progress);

// The answer of a bound method: {400, msg, []} when `msg` is not "" (blanks count as a message);
// otherwise {200, "success", data}, an empty list when no data is given (null).
model::ResultData ApiFormat(model::Json data, const std::string& msg);
model::ResultData ApiFormat(const std::string& msg);

// ApiFormat of a record, a list or a plain value, encoded with its own JSON keys.
template <class T>
model::ResultData ApiFormat(const T& data, const std::string& msg) {
  return ApiFormat(model::ToJson(data), msg);
}

}  // namespace zavropos::gfunc
