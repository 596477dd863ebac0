// The records of one call from the program into the pages: the call the sender builds
// (EventParam), the one argument that travels with the event (CallUIMessage) and the outcome
// handed back, into which the page's answer is also decoded (EventResult).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// One call into the pages. Never encoded as a whole; the log printer writes it with its fields.
template <class P>
struct EventParam {
  std::string FuncId;         // the page function to run ("ShowDialog", "RefreshSaleData" ...)
  std::string EventName;      // "CallCommonFunc", "CallFunc", "CallPayFunc", "CallRechargeFunc" ...
  P Data{};                   // the payload
  bool WaitCallBack = false;  // true: wait for the page's answer
};

template <class P>
struct Describe<EventParam<P>> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FuncId", &EventParam<P>::FuncId, "", "", ""},
             Field{"EventName", &EventParam<P>::EventName, "", "", ""},
             Field{"Data", &EventParam<P>::Data, "", "", ""},
             Field{"WaitCallBack", &EventParam<P>::WaitCallBack, "", "", ""});
};

// The outcome of a call, and the record the page's answer {"Code", "Msg", "Data"} is decoded
// into: 200 sent or accepted, 400 refused or failed, any other code as the page sent it.
template <class R>
struct EventResult {
  int32_t Code = 0;
  std::string Msg;
  R Data{};
};

template <class R>
struct Describe<EventResult<R>> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Code", &EventResult<R>::Code, "", "", "Code"},
                                        Field{"Msg", &EventResult<R>::Msg, "", "", "Msg"},
                                        Field{"Data", &EventResult<R>::Data, "", "", "Data"});
};

// The event's one argument: exactly these three keys. CallBackName is the answer event's name
// when the sender waits, "" when it does not.
template <class P>
struct CallUIMessage {
  std::string FuncId;
  std::string CallBackName;
  P Data{};
};

template <class P>
struct Describe<CallUIMessage<P>> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FuncId", &CallUIMessage<P>::FuncId, "", "", "FuncId"},
             Field{"CallBackName", &CallUIMessage<P>::CallBackName, "", "", "CallBackName"},
             Field{"Data", &CallUIMessage<P>::Data, "", "", "Data"});
};

}  // namespace zavropos::model
