// The events the display program sends its pages: one event "CallFunc" whose value is
// {"FuncId","CallBackName":"","Data"}, for the bill, the payment, the member, the end of a bill
// or payment, the settings and full-page advertising. Events go to the window context set at
// start; before it, and to no page, they are lost.
#pragma once

#include <string>

#include "platform/webshell/host.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/oriaView/records.h"

namespace zavropos::oriaview {

void SetWindowContext(webshell::Host* host);
webshell::Host* WindowContext();

// Sends `eventName` with FuncId and data, without awaiting an answer: 200, or 400 with
// "事件名为空" / "功能编号为空" (nothing sent) or when there is no window context yet.
struct EventResult {
  int Code = 0;
  std::string Msg;
};
EventResult CallUIFunc(const std::string& funcId, const std::string& eventName,
                       const model::Json& data);

void SendSellData(const oriaView::SellListData& bill);
void SendPayData(const std::string& TotalAmt, const std::string& RecAmt, const std::string& PreAmt,
                 const std::string& RealAmt, const std::string& OddAmt);
void SendVipData(const std::string& VipId, const std::string& VipName, const std::string& VipAcc);
void EndSell();
void EndPay();
// Every setting row, then the six start values but ExePid, as "initparam".
void SendParam();
void SendFullScreen();

}  // namespace zavropos::oriaview
