// The one implementation behind CallUIFunc: the checks, the answer names, the listener registered
// before the event is sent, the wait, the decoding of the page's answer and its logging.
#include "zavropos/app/common/gfunc/bridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/webshell/host.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {
namespace {

using model::Json;

constexpr const char* kMask = "******";

BridgeGuards panicGuards() {
  return {[](int kind, const std::function<void()>& body) { CatchPanic(kind, body); },
          [](const std::string& data1, const std::string& data2,
             const std::function<void()>& body) { CatchPanicTest(data1, data2, body); }};
}

std::mutex guardsMutex;
std::shared_ptr<const BridgeGuards> guardsPtr = std::make_shared<const BridgeGuards>(panicGuards());

std::shared_ptr<const BridgeGuards> guards() {
  std::lock_guard lock(guardsMutex);
  return guardsPtr;
}

// Arms the guard of the run mode around `body`: CatchPanicTest in run mode "D", else CatchPanic
// of kind 1 (also in run mode "D" while no debug guard is installed); no guard: the body as it is.
void guarded(bool debug, const std::string& data1, const std::string& data2,
             const std::function<void()>& body) {
  auto g = guards();
  if (debug && g->CatchPanicTest) {
    g->CatchPanicTest(data1, data2, body);
  } else if (g->CatchPanic) {
    g->CatchPanic(1, body);
  } else {
    body();
  }
}

bool equalFold(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

void maskInPlace(Json& v) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (equalFold(it.key(), "password")) {
        *it = kMask;
      } else {
        maskInPlace(*it);
      }
    }
  } else if (v.is_array()) {
    for (auto& e : v) maskInPlace(e);
  }
}

// The JSON text of a value for the logs: passwords masked, bytes that are not UTF-8 replaced.
std::string logText(const Json& value) {
  return MaskPasswords(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// "CallBack" followed by the clock's nanoseconds since 1970, raised past the last name given, so
// that two calls started at one clock reading (or after the clock went back) never share a name.
std::string nextAnswerName() {
  static std::atomic<int64_t> last{0};
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(os::Now().time_since_epoch()).count();
  int64_t prev = last.load();
  int64_t next = 0;
  do {
    next = std::max(now, prev + 1);
  } while (!last.compare_exchange_weak(prev, next));
  return "CallBack" + std::to_string(next);
}

// Sends the event. A text that is not UTF-8 (an old item name in another code page) cannot be
// written as JSON; rather than lose the event, such bytes are sent replaced.
void emitEvent(webshell::Host& host, const std::string& name, Json message) {
  Json args = Json::array();
  args.push_back(std::move(message));
  try {
    host.Emit(name, args);
  } catch (const Json::type_error&) {
    host.Emit(name, Json::parse(args.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
}

// What a waiting caller and its listener share. The listener fills the outcome and releases the
// caller; the caller reads the outcome only once released.
struct Pending {
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  int32_t code = 0;
  std::string msg;
  Json data;
};

// Releases the caller on every way out of the listener, before a guard acts on a failure.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Pending& p) : p_(p) {}
  ~ReleaseOnExit() {
    {
      std::lock_guard lock(p_.mutex);
      p_.done = true;
    }
    p_.released.notify_all();
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  Pending& p_;
};

// The listener's work: decode the first argument of the answer into Code, Msg and Data.
void takeAnswer(Pending& p, const std::string& funcId, bool debug, const Result<Json>& args,
                const AnswerDataDecoder& decodeData) {
  if (!args.ok()) {
    logger::Error("前端[%s]功能未应答:%v", funcId, args.status());
    return;
  }
  const Json& list = *args;
  // An answer without arguments is one that could not be decoded: the code stays 0.
  if (!list.is_array() || list.empty()) return;
  const Json& answer = list[0];

  model::EventResult<Json> head;
  Status st = model::FromJson(answer, head);
  if (decodeData) {
    Status dataSt = decodeData(head.Data);
    if (st.ok()) st = dataSt;
  }
  {
    std::lock_guard lock(p.mutex);
    p.code = head.Code;
    p.msg = std::move(head.Msg);
    p.data = std::move(head.Data);
  }
  if (!st.ok()) {
    if (debug) {
      logger::Error("json反序列[%s]时化出错:%+v", logText(answer), WithStack(st));
    } else {
      logger::Error("json反序列化出错:%+v", WithStack(st));
    }
  }
}

std::string describeCall(const UICall& call) {
  if (call.DescribeCall) return call.DescribeCall();
  return logger::Format("{FuncId:%s EventName:%s Data:%s WaitCallBack:%t}", call.FuncId,
                        call.EventName, logText(call.Data), call.WaitCallBack);
}

}  // namespace

model::EventResult<Json> CallUIFuncJson(const UICall& call, const AnswerDataDecoder& decodeData) {
  model::EventResult<Json> result;
  const bool debug = gvar::CurPosType.Get() == "D";
  const std::string callText = debug ? describeCall(call) : std::string();

  guarded(debug, callText, "<nil>", [&] {
    // The message's record without its data, which is copied into it once as it is sent (a
    // refreshed bill is large).
    model::CallUIMessage<Json> message{call.FuncId, "", nullptr};
    auto encoded = [&] {
      Json m = model::ToJson(message);
      m["Data"] = call.Data;
      return m;
    };
    if (call.EventName.empty()) {
      result.Code = 400;
      result.Msg = "事件名为空";
      return;
    }
    if (call.FuncId.empty()) {
      result.Code = 400;
      result.Msg = "功能编号为空";
      return;
    }
    webshell::Host* host = gvar::WindowContext.load();

    if (!call.WaitCallBack) {
      // Whether a page listens is not checked: an event no page takes is lost.
      if (host) emitEvent(*host, call.EventName, encoded());
      result.Code = 200;
      return;
    }

    message.CallBackName = nextAnswerName();
    if (debug) logger::Info("通知前端执行[%s]功能", call.FuncId);
    auto pending = std::make_shared<Pending>();
    if (!host) {
      logger::Error("窗口未启动,无法通知前端执行[%s]功能", call.FuncId);
    } else {
      // The listener first: an answer can never arrive unheard.
      host->Once(message.CallBackName, [pending, funcId = call.FuncId, debug, callText,
                                        decodeData](const Result<Json>& args) {
        const std::string answerText = !debug      ? std::string()
                                       : args.ok() ? logText(*args)
                                                   : std::string("<nil>");
        guarded(debug, callText, answerText, [&] {
          ReleaseOnExit release(*pending);
          takeAnswer(*pending, funcId, debug, args, decodeData);
        });
      });
      emitEvent(*host, call.EventName, encoded());
      std::unique_lock lock(pending->mutex);
      pending->released.wait(lock, [&] { return pending->done; });
      result.Code = pending->code;
      result.Msg = std::move(pending->msg);
      result.Data = std::move(pending->data);
    }
    if (debug) logger::Info("前端执行[%s]功能结束", call.FuncId);
    if (result.Code == 0) {
      result.Code = 400;
      result.Msg = "返回结果错误";
    }
  });
  return result;
}

void SetBridgeGuards(BridgeGuards g) {
  auto next = std::make_shared<const BridgeGuards>(
      g.CatchPanic || g.CatchPanicTest ? std::move(g) : panicGuards());
  std::lock_guard lock(guardsMutex);
  guardsPtr.swap(next);
}

Json MaskPasswords(const Json& value) {
  Json copy = value;
  maskInPlace(copy);
  return copy;
}

}  // namespace zavropos::gfunc
