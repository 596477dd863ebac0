// MsgBox, ShowMessage, ChangeProgrress and ApiFormat over the bridge.
#include "zavropos/app/common/gfunc/dialogs.h"

#include <utility>

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {

std::mutex DownloadProgressLock;

model::EventResult<std::string> ShowDialog(const model::MsgBoxParam& param) {
  return CallUIFunc<std::string>(
      model::EventParam<model::MsgBoxParam>{"ShowDialog", "CallCommonFunc", param, true});
}

std::string MsgBox(const std::string& msg, const std::string& buttons, const std::string& def) {
  auto r = ShowDialog(model::MsgBoxParam{msg, buttons, def});
  if (r.Code == 200) return r.Data;
  logger::Error("发送弹框消息出错:%+v", WithStack(Status::Error(r.Msg)));
  return "";
}

void ShowMessageText(const std::string& text) {
  auto r = CallUIFunc<std::string>(
      model::EventParam<std::string>{"ShowMsg", "CallCommonFunc", text, false});
  if (r.Code != 200) logger::Error("发送提示信息出错:%+v", WithStack(Status::Error(r.Msg)));
}

void ChangeProgrress(const model::UpdateCallBackParam& progress) {
  if (progress.CallerId.empty()) return;
  std::lock_guard lock(DownloadProgressLock);
  CallUIFunc<std::string>(model::EventParam<model::UpdateCallBackParam>{
      "DownloadFile", "CallCommonFunc", progress, false});
}

model::ResultData ApiFormat(model::Json data, const std::string& msg) {
  if (!msg.empty()) return {400, msg, model::Json::array()};
  if (data.is_null()) data = model::Json::array();
  return {200, "success", std::move(data)};
}

model::ResultData ApiFormat(const std::string& msg) { return ApiFormat(model::Json(), msg); }

}  // namespace zavropos::gfunc
