// The page events of the display program.
#include "oriaview/app/pages.h"

#include <atomic>

#include "oriaview/app/state.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaview {
namespace {

// Atomic because the window's start-up stores it while the service's thread may read it.
std::atomic<webshell::Host*> context{nullptr};

void send(const std::string& funcId, const model::Json& data) {
  // The outcome ends here as a log line, so the functions below tell their callers nothing about a
  // lost event.
  EventResult r = CallUIFunc(funcId, "CallFunc", data);
  if (r.Code != 200) logger::Error("发送提示信息出错:%+v", WithStack(Status::Error(r.Msg)));
}

}  // namespace

void SetWindowContext(webshell::Host* host) { context.store(host); }
webshell::Host* WindowContext() { return context.load(); }

EventResult CallUIFunc(const std::string& funcId, const std::string& eventName,
                       const model::Json& data) {
  if (eventName.empty()) return {400, "事件名为空"};
  if (funcId.empty()) return {400, "功能编号为空"};
  webshell::Host* host = context.load();
  if (!host) return {400, "窗口尚未就绪"};
  // The page gets one argument, an object such as {"FuncId":"pay","CallBackName":"","Data":{...}};
  // the 200 returned says that it was handed to the window, not that a page handled it.
  model::Json value = model::Json::object();
  value["FuncId"] = funcId;
  value["CallBackName"] = "";
  value["Data"] = data;
  host->Emit(eventName, model::Json::array({value}));
  return {200, ""};
}

void SendSellData(const oriaView::SellListData& bill) { send("sale", model::ToJson(bill)); }

void SendPayData(const std::string& TotalAmt, const std::string& RecAmt, const std::string& PreAmt,
                 const std::string& RealAmt, const std::string& OddAmt) {
  send("pay", model::ToJson(oriaView::PayData{TotalAmt, RecAmt, PreAmt, RealAmt, OddAmt}));
}

void SendVipData(const std::string& VipId, const std::string& VipName, const std::string& VipAcc) {
  send("vip", model::ToJson(oriaView::VipData{VipId, VipName, VipAcc}));
}

// The empty text is sent as a JSON string, so Data is "" rather than null.
void EndSell() { send("endsell", ""); }
void EndPay() { send("endpay", ""); }
void SendFullScreen() { send("fullscreen", ""); }

void SendParam() {
  std::vector<model::TSysSystem> rows;
  for (const auto& [key, row] : PosParams()) rows.push_back(row);
  const StartValues& s = Args().start;
  // These rows follow the settings and may repeat a key: a user_name in pos.json and the one of
  // the start record are both sent, the start record's later.
  for (const auto& [key, value] :
       {std::pair{"product_type", s.product_type}, std::pair{"product_id", s.product_id},
        std::pair{"branch_name", s.branch_name}, std::pair{"user_name", s.user_name},
        std::pair{"product_name", s.product_name}, std::pair{"lock_no", s.lock_no}})
    rows.push_back(model::TSysSystem{key, value, false});
  send("initparam", model::ToJson(rows));
}

}  // namespace zavropos::oriaview
