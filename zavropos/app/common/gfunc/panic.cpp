// The panic guard's handling of a fault: where it arose, the log line, the crash report, the
// message of the kind and the end of the process.
#include "zavropos/app/common/gfunc/panic.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/panic_trace.h"
#include "zavropos/app/common/gfunc/running_count.h"
#include "zavropos/app/common/gfunc/system.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/logger/stack.h"

namespace zavropos::gfunc::report {

// The crash report sent to the maker's service.
struct CrashRecord {
  // sendReport fills this aggregate by position, and since the members are all strings, a changed
  // order still compiles but puts values under the wrong keys.
  std::string ID, BranchNo, PosNo, ProductId, ProductName, ProductVer, UserName, PosType, FuncName,
      Logs;
};

}  // namespace zavropos::gfunc::report

namespace zavropos::model {

template <>
struct Describe<gfunc::report::CrashRecord> {
  using R = gfunc::report::CrashRecord;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"ID", &R::ID, "", "", "ID"}, Field{"BranchNo", &R::BranchNo, "", "", "BranchNo"},
      Field{"PosNo", &R::PosNo, "", "", "PosNo"},
      Field{"ProductId", &R::ProductId, "", "", "ProductId"},
      Field{"ProductName", &R::ProductName, "", "", "ProductName"},
      Field{"ProductVer", &R::ProductVer, "", "", "ProductVer"},
      Field{"UserName", &R::UserName, "", "", "UserName"},
      Field{"PosType", &R::PosType, "", "", "PosType"},
      Field{"FuncName", &R::FuncName, "", "", "FuncName"}, Field{"Logs", &R::Logs, "", "", "Logs"});
};

}  // namespace zavropos::model

namespace zavropos::gfunc {
namespace {

using OJson = nlohmann::ordered_json;

constexpr int kFatalStatus = 2;
constexpr int kReportSeconds = 30;
// Limits the frames looked at, not those kept: frames that currentFault skips count too.
constexpr size_t kMaxFrames = 32;

// Guards the four settings below. It is held while one is copied or replaced, not while a hook
// runs.
std::mutex hooksMutex;
CrashReportTransport transport;
PanicDialog dialog;
std::function<void(int)> processEnd;
int reportSeconds = kReportSeconds;

// A guarded task runs on a detached thread that may still be ending when the process exits: its
// count is never destroyed, so no exit handler pulls it from under it.
RunningCount& tasks() {
  static RunningCount* t = new RunningCount;
  return *t;
}

// Returns a copy made under the lock, so the caller runs it unlocked: a hook may call a setter
// without deadlock, and replacing a hook does not destroy the copy in use.
template <class T>
T hook(const T& h) {
  std::lock_guard lock(hooksMutex);
  return h;
}

// The fault being handled: its text and the program's frames of its throw.
struct Fault {
  std::string value;
  std::vector<panic_detail::SourceFrame> frames;  // program frames only, innermost first
};

// Compares the end of the path, so "/src/zavropos/app/common/gfunc/panic.h" matches whatever the
// build root is. The size test comes first because the subtraction would wrap around for a shorter
// path.
bool isGuardHeader(std::string_view file) {
  constexpr std::string_view guard = "gfunc/panic.h";
  return file.size() >= guard.size() && file.substr(file.size() - guard.size()) == guard;
}

// The demangler returns a malloc'ed buffer, hence the free; when it fails, the mangled name is
// used. A thrown 42 has the type name "i" and gives "exception of type int".
std::string typeName(const std::type_info* type) {
  if (!type) return "unknown exception";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string text = "exception of type " + std::string(status == 0 && name ? name : type->name());
  std::free(name);
  return text;
}

// Call inside a catch block only.
Fault currentFault() {
  // Rethrows the current exception so that the catch clauses sort it by type. The typed clauses
  // also note the object's address for the throw site lookup; for other types it stays null.
  Fault f;
  const void* object = nullptr;
  try {
    // With no exception being handled this would call std::terminate, hence the precondition
    // above.
    throw;
  } catch (const logger::Status& s) {
    f.value = s.Detailed();
    object = &s;
  } catch (const std::exception& e) {
    f.value = e.what();
    // e may be a base part at an offset inside the thrown object; this cast yields the address of
    // the complete object.
    object = dynamic_cast<const void*>(&e);
  } catch (const std::string& s) {
    f.value = s;
    object = &s;
  } catch (const char* const& s) {
    // Building a std::string from a null pointer is undefined, so a thrown null becomes an empty
    // text.
    f.value = s ? s : "";
    object = &s;
  } catch (...) {
    f.value = typeName(abi::__cxa_current_exception_type());
  }
  panic_detail::ThrowSite site;
  // Without a site only the text is returned; HandlePanic reads the empty frame list as "no
  // position".
  if (!panic_detail::FindThrowSite(object, site)) return f;
  size_t walked = 0;
  for (auto& frame : panic_detail::DescribeThrowSite(site)) {
    if (++walked > kMaxFrames) break;
    // CatchPanic is a template in panic.h, so its own frames could otherwise stand among the
    // program's. A frame that yields no position text is dropped as well.
    if (isGuardHeader(frame.file) || logger::FrameText(frame.file, frame.line).empty()) continue;
    f.frames.push_back(std::move(frame));
  }
  return f;
}

std::string frameText(const panic_detail::SourceFrame& f) {
  return logger::FrameText(f.file, f.line);
}

void endProcess(int status) {
  // A replaced end returns, so code after endProcess still runs in tests.
  if (auto end = hook(processEnd)) {
    end(status);
    return;
  }
  // _Exit runs no destructors or exit handlers and flushes nothing itself, so the stdio buffers
  // are written out first.
  std::fflush(nullptr);
  std::_Exit(status);
}

// Fault texts may hold bytes that are not valid UTF-8. The default handler would throw on them;
// this one writes replacement characters. Indent -1 keeps the text on one line.
std::string dump(const OJson& value) {
  return value.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

void sendReport(const std::string& funcName, const std::string& logs) {
  CrashReportTransport t = hook(transport);
  if (!t.Seal || !t.Post) return;
  const report::CrashRecord record{gvar::CurMerchantId.Get(),
                                   gvar::CurBranchNo.Get(),
                                   gvar::CurPosNo.Get(),
                                   gvar::CurProductID.Get(),
                                   gvar::ProductName.Get(),
                                   gvar::AppVersion,
                                   gvar::CurTenantName.Get(),
                                   gvar::CurPosType.Get(),
                                   funcName,
                                   logs};
  auto body = t.Seal(dump(model::ToJson(record)));
  if (!body.ok()) {
    logger::Error("rsa加密出错:%+v", WithStack(body.status()));
    return;
  }
  int seconds = hook(reportSeconds);
  if (Status st = t.Post(*body, seconds); !st.ok()) {
    logger::Error("发送崩溃报告出错:%+v", WithStack(st));
  }
}

void showDialog(const std::string& message) {
  if (auto d = hook(dialog)) {
    (void)d(message, "OK|Panic", "OK");
    return;
  }
  // No page dialog is wired into this program: the native box still tells the user.
  ShowMessageWin32("错误", message);
}

// Runs one step of the guard; whatever it throws is dropped, so the next step still runs.
template <class F>
void step(F&& f) noexcept {
  // Both handlers are noexcept, so an exception leaving a step would terminate the program before
  // the remaining steps.
  try {
    f();
  } catch (...) {
  }
}

void maskPasswords(OJson& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The key matches in any letter case and its value is replaced whole, without descending:
      // {"PassWord":{"x":2}} becomes {"PassWord":"***"}.
      if (strcasecmp(it.key().c_str(), "password") == 0) {
        *it = "***";
      } else {
        maskPasswords(*it);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) maskPasswords(item);
  }
}

}  // namespace

namespace panic_detail {

void HandlePanic(int kind) noexcept {
  Fault fault;
  step([&] { fault = currentFault(); });
  std::string position, funcName;
  if (!fault.frames.empty()) {
    // The innermost program frame names the fault, as in "common_gfunc_gfunc_1880:" followed by
    // its text.
    step([&] {
      position = frameText(fault.frames.front()) + ":" + fault.value;
      funcName = fault.frames.front().function;
    });
  }
  // The log line comes before the report, which can block until its time-out.
  step([&] {
    logger::Error("exit: type:%d,var:%s, %s", kind, gvar::AppVersion,
                  position.empty() ? fault.value : position);
  });

  std::string message;
  std::string detail = position.empty() ? "" : "\r\n错误内容:" + position;
  if (kind == 0 || kind == 1) {
    message = "发生严重错误,程序即将退出!" + detail;
  } else if (kind == 2) {
    message = "发生严重错误!" + detail;
  }
  // Kind 3 has no message, so its report carries the bare position, or an empty text when no
  // position was found.
  step([&] { sendReport(funcName, message.empty() ? position : message); });

  if (kind == 0 || kind == 2) {
    step([&] { showDialog(message); });
  } else if (kind == 1) {
    step([&] { ShowMessageWin32("错误", message); });
  }
  if (kind == 0 || kind == 1) endProcess(kFatalStatus);
}

void HandlePanicTest(const std::string& data1, const std::string& data2) noexcept {
  Fault fault;
  step([&] { fault = currentFault(); });
  std::string frames;
  step([&] {
    // Only the innermost frame carries the fault's text; the outer ones are bare positions, one to
    // a line.
    for (size_t i = 0; i < fault.frames.size(); ++i) {
      frames += frameText(fault.frames[i]);
      if (i == 0) frames += ":" + fault.value;
      frames += "\r\n";
    }
  });
  step([&] {
    logger::Error("exit: type:test,var:%s, %s传入的数据1:%s \r\n传入的数据2:%s \r\n",
                  gvar::AppVersion, frames.empty() ? fault.value + "\r\n" : frames, data1, data2);
  });
  step([&] {
    ShowMessageWin32(
        "错误", logger::Format("发生严重错误,程序即将退出!版本[%s]出错时间[%s]!\r\n错误内容:%s",
                               gvar::AppVersion, CurrentTime(), frames));
  });
  endProcess(kFatalStatus);
}

// CatchPanicTest asks this before it runs the body, so a mode changed by the body takes effect
// from the next call.
bool DebugMode() { return gvar::CurPosType.Get() == "D"; }

std::string MaskedJson(const nlohmann::ordered_json& value) {
  // Masking works on a copy; the caller's value keeps its passwords.
  OJson copy = value;
  maskPasswords(copy);
  return dump(copy);
}

std::string MaskedText(std::string text) {
  // Text that is not JSON, or is a lone JSON scalar, comes back unchanged. Objects and arrays are
  // written anew, so their spacing may differ.
  OJson parsed = base::ParseJson<OJson>(text);
  if (parsed.is_discarded() || !parsed.is_structured()) return text;
  return MaskedJson(parsed);
}

}  // namespace panic_detail

void GoGuarded(std::function<void()> task, int kind) {
  // Counted before the thread exists, so a WaitGuardedTasks that follows cannot miss a task that
  // has not started yet.
  tasks().Begin();
  std::thread([task = std::move(task), kind]() mutable {
    CatchPanic(kind, task);
    task = nullptr;  // its captures go before the task counts as ended
    tasks().End();
  }).detach();
}

void WaitGuardedTasks() { tasks().Wait(); }

void SetCrashReportTransport(CrashReportTransport t) {
  std::lock_guard lock(hooksMutex);
  transport = std::move(t);
}

void SetPanicDialog(PanicDialog d) {
  std::lock_guard lock(hooksMutex);
  dialog = std::move(d);
}

void SetProcessEndForTest(std::function<void(int)> end) {
  std::lock_guard lock(hooksMutex);
  processEnd = std::move(end);
}

void SetCrashReportSecondsForTest(int seconds) {
  std::lock_guard lock(hooksMutex);
  // Negative values restore the default too.
  reportSeconds = seconds > 0 ? seconds : kReportSeconds;
}

}  // namespace zavropos::gfunc
