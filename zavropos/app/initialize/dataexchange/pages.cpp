// The exchange's notices and calls into the pages, through the call bridge.
#include "zavropos/app/initialize/dataexchange/pages.h"

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"

namespace zavropos::dataexchange {

void ShowText(const std::string& text) { gfunc::ShowMessageText(text); }

Status SendToPages(const std::string& funcId, const std::string& event,
                   const nlohmann::ordered_json& data) {
  gfunc::UICall call;
  call.FuncId = funcId;
  call.EventName = event;
  call.Data = data;
  call.WaitCallBack = false;
  auto r = gfunc::CallUIFuncJson(call);
  if (r.Code != 200) return Status::Error(r.Msg);
  return Status();
}

}  // namespace zavropos::dataexchange
