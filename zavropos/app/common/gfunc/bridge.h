// CallUIFunc: the program's one way into its pages. It sends a named event carrying a function id
// and a payload and, when the caller asks for it, blocks until a page answers on a one-time answer
// event, then hands back the decoded answer. Every payload/answer pair goes through one JSON core,
// so every pair behaves the same.
//
//   auto r = gfunc::CallUIFunc<model::SaveDetailReq>(
//       model::EventParam<model::GoodsDetailResp>{"num", "CallFunc", detail, true});
//   if (r.Code == 200 && r.Data.DialogResult == "OK") ...
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_event.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// One call in the form the core takes: the payload already encoded with its own JSON keys.
struct UICall {
  std::string FuncId;
  std::string EventName;
  model::Json Data;
  bool WaitCallBack = false;
  // The call record in its detailed text form, asked for only in run mode "D" (the debug guard
  // logs it); when empty the core writes the fields itself.
  std::function<std::string()> DescribeCall;
};

// Decodes the "Data" of a page's answer into the caller's answer value; returns the first value
// that did not fit. Runs once, on the listener's task, before the caller is released.
using AnswerDataDecoder = std::function<Status(const model::Json& data)>;

// The core of every call, run on the caller's thread. Refused (400 "事件名为空", then 400
// "功能编号为空") without sending anything; a plain send returns 200 at once. A waiting call
// registers its listener on a fresh answer name ("CallBack" and the clock's nanoseconds, raised
// past the last name given, so no two calls share one), only then sends the event, and blocks until
// the listener has run: the page's Code and Msg, or 400 "返回结果错误" when the code stayed 0 (no
// code, an answer that does not decode, no argument, or the pages went away). The returned Data
// is the answer's "Data" as the page sent it; `decodeData` turns it into the caller's type.
// Uses gvar::WindowContext; before the window has started a waiting call gets that same 400.
model::EventResult<model::Json> CallUIFuncJson(const UICall& call,
                                               const AnswerDataDecoder& decodeData = {});

// Sends `call` with its payload P and returns the outcome with the answer decoded into R (the zero
// R on a plain send or a failure; a Data that does not fit R is logged and leaves R zero while
// the code stands). Blocks a waiting caller until a page answers or the pages go away: never call
// it with the waiting flag from a thread that must deliver the pages' events.
template <class R, class P>
model::EventResult<R> CallUIFunc(const model::EventParam<P>& call) {
  model::EventResult<R> out;
  UICall c{call.FuncId, call.EventName, model::ToJson(call.Data), call.WaitCallBack,
           [&call] { return logger::Format("%+v", call); }};
  auto decode = [&out](const model::Json& data) { return model::FromJson(data, out.Data); };
  model::EventResult<model::Json> r = CallUIFuncJson(c, decode);
  out.Code = r.Code;
  out.Msg = std::move(r.Msg);
  return out;
}

// The guards the bridge arms around each call and each answer listener: CatchPanic of kind 1, or,
// in run mode "D", CatchPanicTest with the call record and the page's answer (both as detailed
// text, every "password" value masked). By default the panic guards of this package; tests
// replace them. Without a debug guard run mode "D" arms CatchPanic too.
struct BridgeGuards {
  std::function<void(int kind, const std::function<void()>& body)> CatchPanic;
  std::function<void(const std::string& data1, const std::string& data2,
                     const std::function<void()>& body)>
      CatchPanicTest;
};
// Replaces the guards (both empty: the panic guards again). Thread-safe; for tests.
void SetBridgeGuards(BridgeGuards guards);

// A copy of `value` in which the value of every key "password" (any letter case, at any depth)
// is "******": what the logs may show of a page's answer.
model::Json MaskPasswords(const model::Json& value);

}  // namespace zavropos::gfunc
