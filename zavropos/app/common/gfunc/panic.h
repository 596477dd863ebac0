// The panic guard. Every bound method, every call into the pages and every background task runs
// its body under CatchPanic: an exception escaping the body (a programming fault: an index out
// of range, a missing record) is logged with the program's line where it was thrown, reported
// in the maker's envelope to the crash service "api/Panic", shown as the kind of caller needs,
// and then ends the process or lets the program go on:
//
//   kind 0  bound methods of the sale, payment, member and initialisation objects: page dialog
//           "发生严重错误,程序即将退出!" (buttons "OK|Panic"), then the process ends
//   kind 1  the call bridge, the entry point and the shell's methods, start-up and download
//           tasks: native box "错误" with the same text, then the process ends
//   kind 2  the QR login task, the file digest: page dialog "发生严重错误!", the program goes on
//   kind 3  background tasks: no message, the program goes on
//
// When a source position was found, the message ends with CR LF, "错误内容:" and the position
// text: the frame ("common_gfunc_gfunc_1880"), ":" and the fault's text. Any other kind acts as
// kind 3. The report is sent on the faulting thread before the message (at most 30 s).
#pragma once

#include <cxxabi.h>

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

namespace panic_detail {
// Handles the exception being caught (call only inside a catch block). Never throws.
void HandlePanic(int kind) noexcept;
void HandlePanicTest(const std::string& data1, const std::string& data2) noexcept;
bool DebugMode();
// The value in its detailed form ("%+v"), every "password" key of a JSON text masked.
std::string MaskedText(std::string text);
std::string MaskedJson(const nlohmann::ordered_json& value);

template <class T>
std::string debugText(const T& value) noexcept {
  try {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, nlohmann::ordered_json>) {
      return MaskedJson(value);
    } else if constexpr (std::is_same_v<D, nlohmann::json>) {
      return MaskedText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else if constexpr (std::is_same_v<D, std::nullptr_t> || std::is_same_v<D, std::monostate>) {
      return "<nil>";
    } else {
      return MaskedText(logger::Format("%+v", value));
    }
  } catch (...) {
    return "";
  }
}
}  // namespace panic_detail

// Runs body(). When an exception escapes it, the guard of `kind` acts (see above) and, where the
// kind goes on (or a test replaced the process end), returns the value-initialised result.
// Returns body's result otherwise; does nothing else when the body ends normally.
template <class F>
auto CatchPanic(int kind, F&& body) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  try {
    return std::invoke(body);
  } catch (abi::__forced_unwind&) {
    throw;  // a thread being cancelled is no fault
  } catch (...) {
    panic_detail::HandlePanic(kind);
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// The debug guard of the call bridge, used instead of CatchPanic(1) in run mode "D": on a fault
// it logs every program frame of the throw with the two values in their detailed form (the
// bridge passes its call record and the page's answer; every "password" key is masked), shows
// the native box "错误" with the version and the time, and ends the process. No report is sent.
// In any other run mode it runs body() without catching: the fault goes to the next guard.
template <class D1, class D2, class F>
auto CatchPanicTest(const D1& data1, const D2& data2, F&& body) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (!panic_detail::DebugMode()) return std::invoke(body);
  try {
    return std::invoke(body);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    panic_detail::HandlePanicTest(panic_detail::debugText(data1), panic_detail::debugText(data2));
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// Starts `task` on a thread of its own under CatchPanic(kind): kind 3 (background work, the
// program goes on after a fault) unless the caller names another. The thread is not joined; it
// ends with its task or with the process.
void GoGuarded(std::function<void()> task, int kind = 3);

// Blocks until every task started by GoGuarded has ended (tests; an orderly stop).
void WaitGuardedTasks();

// How the crash report reaches the maker's service. The envelope belongs to the update package,
// which stands above this one, so the program installs it at start (main wires the envelope of
// the upgrade package); until then no report is sent.
struct CrashReportTransport {
  // The envelope body of the record's JSON text; a failure means the encryption failed.
  std::function<Result<std::string>(const std::string& recordJson)> Seal;
  // POSTs the body to "api/Panic" within `seconds`; the reply is not read.
  std::function<Status(const std::string& body, int seconds)> Post;
};
void SetCrashReportTransport(CrashReportTransport transport);

// The page dialog of kinds 0 and 2, called as MsgBox(message, "OK|Panic", "OK"); its answer is
// ignored. nullptr restores the default (the pages' dialog). Thread-safe.
using PanicDialog = std::function<std::string(
    const std::string& message, const std::string& buttons, const std::string& defaultButton)>;
void SetPanicDialog(PanicDialog dialog);

// Replaces the end of the process for tests (nullptr restores it): kinds 0 and 1 and the debug
// guard call it with the exit status instead of ending the process, and then return.
void SetProcessEndForTest(std::function<void(int status)> end);

// Replaces the report's time-out of 30 s (0 restores it); for tests.
void SetCrashReportSecondsForTest(int seconds);

}  // namespace zavropos::gfunc
