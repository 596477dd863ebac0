// The panic guard against the maker's service fake on loopback: each kind's log line, report,
// message and ending; the throw site of library-thrown and program-thrown faults; reports to a
// failing or dead service; the debug guard; guarded background tasks.
#include "zavropos/app/common/gfunc/panic.h"

#include <gmock/gmock.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/msgbox.h"
#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/panic_trace.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/upgrade/envelope.h"

namespace zavropos::gfunc {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The faults. Their lines are what the position texts must name.
// clang-format off
[[gnu::noinline]] int readPastTheEnd(const std::vector<int>& v, size_t i) {
  // The library throws inside at(), so the guard must walk outwards to this line to name the
  // program's own frame. Being noinline keeps this function as a frame of its own.
  return v.at(i);
}
// Two lines up is the return statement. A line inserted between them, or a reformatting, would
// make the expected positions wrong.
const int kAtLine = __LINE__ - 2;
// clang-format on

[[gnu::noinline]] void failWith(int what) {
  // The value of `what` is also the distance in lines from the first throw: 0 is this line and 3
  // is the throw of 42. Keep the throws on consecutive lines in this order.
  if (what == 0) throw std::runtime_error("盘点数据缺失");
  if (what == 1) throw logger::Status::Error("记录不存在");
  if (what == 2) throw std::string("plain text");
  throw 42;
}
const int kThrowLine = __LINE__ - 5;  // the first throw; each further one is a line below

// Must equal gvar::AppVersion, which the guard writes into the log line and the report.
const char* const kVersion = "2024031802";
const char* const kOwnFunc = "zavropos::gfunc::(anonymous namespace)::readPastTheEnd";

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Moves on by one character after a hit, so overlapping hits count: "aa" is found twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct DialogCall {
  std::string message, buttons, defaultButton;
};

// What the guard did besides logging: page dialogs, native boxes, process ends.
struct Seen {
  // The hooks lock this because guarded tasks may call them from other threads. The tests read the
  // lists without it, once the guarded work is over.
  std::mutex mutex;
  std::vector<DialogCall> dialogs;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<int> ends;
};

class PanicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test has a directory named after it, emptied first, so log lines left by an earlier run
    // cannot be counted.
    dir_ = fs::path(::testing::TempDir()) /
           ("zavro_panic_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    gvar::CurMerchantId.Set("10000001");
    gvar::CurBranchNo.Set("0101");
    gvar::CurPosNo.Set("05");
    gvar::CurProductID.Set("7");
    gvar::ProductName.Set("棠舟V");
    gvar::CurTenantName.Set("云店");
    gvar::CurPosType.Set("R");

    fake_ = std::make_unique<fakes::MakerServiceFake>();
    service_ = {fake_->BaseUrl(), fake_->PublicKeyPem(), fake_->Iv()};
    // Both callbacks capture the fixture and read service_ when they are called, so a test can
    // still change the key after SetUp.
    SetCrashReportTransport(
        {[this](const std::string& json) -> Result<std::string> {
           auto sealed = upgrade::SealServiceRequest(service_, json);
           if (!sealed.ok()) return sealed.status();
           return sealed->Body;
         },
         [this](const std::string& body, int seconds) {
           return upgrade::PostServiceRequest(service_, "api/Panic", body, seconds).status();
         }});
    SetPanicDialog([this](const std::string& m, const std::string& b, const std::string& d) {
      std::lock_guard lock(seen_.mutex);
      seen_.dialogs.push_back({m, b, d});
      return std::string("OK");
    });
    os::SetMessageBoxForTest([this](const std::string& title, const std::string& text) {
      std::lock_guard lock(seen_.mutex);
      seen_.boxes.emplace_back(title, text);
    });
    // Without this hook, the first fault of kind 0 or 1 would end the whole test program.
    SetProcessEndForTest([this](int status) {
      std::lock_guard lock(seen_.mutex);
      seen_.ends.push_back(status);
    });
  }

  void TearDown() override {
    // The hooks are global and hold a pointer to this fixture, so they must be gone before it is
    // destroyed.
    SetCrashReportTransport({});
    SetPanicDialog(nullptr);
    os::SetMessageBoxForTest(nullptr);
    SetProcessEndForTest(nullptr);
    SetCrashReportSecondsForTest(0);
    os::SetClockForTest(nullptr);
    gvar::CurPosType.Set("R");
  }

  std::string errorLog() const {
    std::string all;
    // No log directory counts as an empty log, which is what the tests for silent cases compare
    // with.
    if (!fs::exists(dir_ / "Log")) return all;
    for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
      // rfind with start 0 can match only at the beginning, so this picks the files whose names
      // start with "Error". Tests cut off the length read earlier to see what is new, which relies
      // on the log only growing.
      if (e.path().filename().string().rfind("Error", 0) == 0) all += readAll(e.path());
    }
    return all;
  }

  static std::string atPosition(const std::string& what) {
    return "common_gfunc_panic_test_" + std::to_string(kAtLine) + ":" + what;
  }

  // The text of the fault readPastTheEnd raises.
  static std::string outOfRangeText(const std::vector<int>& v, size_t i) {
    // Raises the same fault once outside the guard to learn the library's wording, which differs
    // between standard libraries. The index matters, as the text may contain it.
    try {
      readPastTheEnd(v, i);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  fs::path dir_;
  std::unique_ptr<fakes::MakerServiceFake> fake_;
  upgrade::MakerService service_;
  Seen seen_;
};

TEST_F(PanicTest, AnOperationThatEndsNormallyIsLeftAlone) {
  // The body's result passes through the guard unchanged; a void body must work as well, hence the
  // next call.
  EXPECT_EQ(CatchPanic(0, [] { return 7; }), 7);
  bool ran = false;
  CatchPanic(1, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(CatchPanic(3, [] { return std::string("done"); }), "done");
  EXPECT_EQ(errorLog(), "");
  EXPECT_TRUE(fake_->Requests().empty());
  EXPECT_TRUE(seen_.dialogs.empty());
  EXPECT_TRUE(seen_.boxes.empty());
  EXPECT_TRUE(seen_.ends.empty());
}

TEST_F(PanicTest, EachKindLogsReportsShowsItsMessageAndEndsOrGoesOn) {
  struct Case {
    int kind;
    const char* head;  // the message before the position; "" for no message
    bool pageDialog, nativeBox, ends;
  };
  const Case cases[] = {
      {0, "发生严重错误,程序即将退出!", true, false, true},
      {1, "发生严重错误,程序即将退出!", false, true, true},
      {2, "发生严重错误!", true, false, false},
      {3, "", false, false, false},
  };
  const std::vector<int> three{1, 2, 3};
  volatile size_t index = 5;  // not known to the compiler, so the fault stays a run-time one
  const std::string position = atPosition(outOfRangeText(three, 5));

  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    size_t before = fake_->Requests().size();
    // The log keeps growing over the four cases, so its earlier length is remembered and only the
    // new part is checked.
    std::string logBefore = errorLog();
    seen_.dialogs.clear(), seen_.boxes.clear(), seen_.ends.clear();

    int result = CatchPanic(c.kind, [&] { return 1 + readPastTheEnd(three, index); });

    // The body would return 1 plus an element; 0 shows that the guard returned a value-initialised
    // int instead.
    EXPECT_EQ(result, 0) << "a handled fault gives the empty result";
    std::string logged = errorLog().substr(logBefore.size());
    // Exactly one new line also proves that sending the report logged no failure of its own.
    EXPECT_EQ(count(logged, "\n"), 1) << logged;
    EXPECT_THAT(logged, HasSubstr("exit: type:" + std::to_string(c.kind) + ",var:" + kVersion +
                                  ", " + position + "\n"));

    // Kinds 0 to 2 join head, line break and position; kind 3 has an empty head and so no message
    // at all.
    std::string message = *c.head ? c.head + std::string("\r\n错误内容:") + position : "";
    ASSERT_TRUE(fake_->WaitForRequests(before + 1, std::chrono::seconds(30)));
    auto requests = fake_->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& r = requests.back();
    EXPECT_EQ(r.path, "/api/Panic");
    EXPECT_EQ(r.error, "");
    EXPECT_THAT(r.envelopeKeys, ElementsAre("rsa_index", "rsa_data", "aes_data"));
    EXPECT_EQ(r.rsaIndex, "11392115");
    EXPECT_EQ(r.sessionKey.size(), 16u);
    // No character outside the lower-case hexadecimal digits may occur in the 16 characters of the
    // key.
    EXPECT_EQ(r.sessionKey.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_THAT(r.RecordKeys(),
                ElementsAre("ID", "BranchNo", "PosNo", "ProductId", "ProductName", "ProductVer",
                            "UserName", "PosType", "FuncName", "Logs"));
    EXPECT_EQ(r.record["ID"], "10000001");
    EXPECT_EQ(r.record["BranchNo"], "0101");
    EXPECT_EQ(r.record["PosNo"], "05");
    EXPECT_EQ(r.record["ProductId"], "7");
    EXPECT_EQ(r.record["ProductName"], "棠舟V");
    EXPECT_EQ(r.record["ProductVer"], kVersion);
    EXPECT_EQ(r.record["UserName"], "云店");
    EXPECT_EQ(r.record["PosType"], "R");
    EXPECT_EQ(r.record["FuncName"], kOwnFunc);
    // With no message to send, kind 3 reports the position alone.
    EXPECT_EQ(r.record["Logs"], c.kind == 3 ? position : message);

    if (c.pageDialog) {
      ASSERT_EQ(seen_.dialogs.size(), 1u);
      EXPECT_EQ(seen_.dialogs[0].message, message);
      EXPECT_EQ(seen_.dialogs[0].buttons, "OK|Panic");
      EXPECT_EQ(seen_.dialogs[0].defaultButton, "OK");
    } else {
      EXPECT_TRUE(seen_.dialogs.empty());
    }
    if (c.nativeBox) {
      ASSERT_EQ(seen_.boxes.size(), 1u);
      EXPECT_EQ(seen_.boxes[0].first, "错误");
      EXPECT_EQ(seen_.boxes[0].second, message);
    } else {
      EXPECT_TRUE(seen_.boxes.empty());
    }
    // Kinds 0 and 1 must ask for the end exactly once, with status 2; the others must not ask at
    // all.
    EXPECT_EQ(seen_.ends, c.ends ? std::vector<int>{2} : std::vector<int>{});
  }
}

TEST_F(PanicTest, ThePositionNamesTheThrowOfEveryKindOfThrownValue) {
  struct Case {
    int what;
    std::string text;
  };
  const Case cases[] = {
      {0, "盘点数据缺失"},
      {1, "记录不存在"},
      {2, "plain text"},
      {3, "exception of type int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string before = errorLog();
    // Kind 3 lets one loop run through all four thrown types without a message or an ending.
    CatchPanic(3, [&] { failWith(c.what); });
    // For what = 2 the expected line is kThrowLine + 2, where the std::string is thrown. The int
    // has no text of its own, so its type name stands in.
    std::string position =
        "common_gfunc_panic_test_" + std::to_string(kThrowLine + c.what) + ":" + c.text;
    EXPECT_THAT(errorLog().substr(before.size()),
                HasSubstr(std::string("exit: type:3,var:") + kVersion + ", " + position + "\n"));
    auto requests = fake_->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().record["FuncName"],
              "zavropos::gfunc::(anonymous namespace)::failWith");
    EXPECT_EQ(requests.back().record["Logs"], position);
  }
  EXPECT_TRUE(seen_.ends.empty());
}

TEST_F(PanicTest, AFaultWithoutAFrameOfTheProgramIsStillLoggedAndReportedWithoutPosition) {
  // Thrown on another thread and carried here: no throw site of this thread names it.
  std::exception_ptr carried;
  std::thread([&] {
    try {
      throw std::runtime_error("carried over");
    } catch (...) {
      carried = std::current_exception();
    }
  }).join();
  // The rethrow happens on this thread, but the original throw ran on one that has already ended.
  // The guard must then do without a position rather than name a wrong one.
  CatchPanic(0, [&] { std::rethrow_exception(carried); });

  EXPECT_THAT(errorLog(),
              HasSubstr(std::string("exit: type:0,var:") + kVersion + ", carried over\n"));
  ASSERT_EQ(fake_->Requests().size(), 1u);
  // With no frame there is no function name, and the message is the bare head without the error
  // detail part.
  EXPECT_EQ(fake_->Requests()[0].record["FuncName"], "");
  EXPECT_EQ(fake_->Requests()[0].record["Logs"], "发生严重错误,程序即将退出!");
  ASSERT_EQ(seen_.dialogs.size(), 1u);
  EXPECT_EQ(seen_.dialogs[0].message, "发生严重错误,程序即将退出!");
  EXPECT_EQ(seen_.ends, std::vector<int>{2});
}

TEST_F(PanicTest, AFailingOrDeadServiceCostsTheReportButNeitherTheMessageNorTheEnd) {
  // Keeps the hanging case short: the guard sends on the faulting thread and would otherwise wait
  // 30 seconds.
  SetCrashReportSecondsForTest(1);
  struct Case {
    const char* name;
    fakes::Failure failure;
    bool stop;
    const char* logged;  // "" for no failure line
  };
  const Case cases[] = {
      {"error status", fakes::Failure::ErrorStatus, false,
       "发送崩溃报告出错:网络连接异常,请检查网络：500 Internal Server Error"},
      {"time-out", fakes::Failure::Hang, false, "发送崩溃报告出错:"},
      {"malformed reply (not read)", fakes::Failure::Malformed, false, ""},
      {"nothing listening", fakes::Failure::None, true, "发送崩溃报告出错:"},
  };
  const std::vector<int> empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->FailWith(c.failure);
    // Nothing in the loop starts the service again, so the case that stops it has to be the last.
    if (c.stop) fake_->Stop();
    std::string before = errorLog();
    seen_.dialogs.clear(), seen_.ends.clear();

    // The vector is empty, so even index 0 is out of range.
    CatchPanic(0, [&] { readPastTheEnd(empty, 0); });

    std::string logged = errorLog().substr(before.size());
    EXPECT_THAT(logged, HasSubstr("exit: type:0"));
    if (*c.logged) {
      EXPECT_THAT(logged, HasSubstr(c.logged));
    } else {
      // A malformed answer is no failure here, since the transport's reply is not read.
      EXPECT_THAT(logged, Not(HasSubstr("发送崩溃报告出错")));
    }
    // Whatever became of the report, the dialog must appear once and the end must follow.
    EXPECT_EQ(seen_.dialogs.size(), 1u);
    EXPECT_EQ(seen_.ends, std::vector<int>{2});
    fake_->Release();
  }
}

TEST_F(PanicTest, AnUnreadableServiceKeyIsLoggedAndNothingIsSent) {
  // The sealing callback reads service_ at the time of the fault, so this change reaches it
  // although the transport is already installed.
  service_.PublicKey = "not a key";
  CatchPanic(2, [] { failWith(0); });
  EXPECT_THAT(errorLog(), HasSubstr("rsa加密出错:key error"));
  EXPECT_TRUE(fake_->Requests().empty());
  // A failed sealing ends only the report step; kind 2 still shows its dialog and goes on.
  EXPECT_EQ(seen_.dialogs.size(), 1u);
  EXPECT_TRUE(seen_.ends.empty());
}

TEST_F(PanicTest, TheDebugGuardLogsEveryFrameAndBothValuesWithPasswordsMaskedAndEnds) {
  // Run mode "D" makes CatchPanicTest catch; in other modes it would just run the body.
  gvar::CurPosType.Set("D");
  // The box shows the current time, so a fixed clock makes its text predictable.
  os::SetClockForTest([] { return os::FromLocal(2024, 3, 18, 10, 20, 30); });
  nlohmann::ordered_json answer = nlohmann::ordered_json::array(
      {{{"Code", 200}, {"Msg", "确定"}, {"Data", {{"cardNo", "8001"}, {"Password", "654321"}}}}});
  const std::vector<int> one{1};
  volatile size_t index = 3;
  const std::string first = atPosition(outOfRangeText(one, 3));

  // clang-format off
  auto body = [&] {
    // The addition comes after the call returns, so this is no tail call and the lambda keeps its
    // frame on the stack for the trace to find.
    return 1 + readPastTheEnd(one, index);
  };
  // Like kAtLine, these offsets tie the expectation to the layout: the body's statement is two
  // lines up, and the guarded call is one line above callLine.
  const int bodyLine = __LINE__ - 2;
  int result = CatchPanicTest(std::string("ShowDialog"), answer, body);
  const int callLine = __LINE__ - 1;
  // clang-format on

  EXPECT_EQ(result, 0);
  // Every frame of the program, innermost first: the fault, the body, the test that ran it.
  std::string frames = first + "\r\n";
  // Frames run from the inside out. Only the first one, already in the text, carries the fault's
  // wording.
  for (int line : {bodyLine, callLine}) {
    frames += "common_gfunc_panic_test_" + std::to_string(line) + "\r\n";
  }
  std::string log = errorLog();
  EXPECT_THAT(log, HasSubstr(std::string("exit: type:test,var:") + kVersion + ", " + frames));
  EXPECT_THAT(log, HasSubstr("传入的数据1:ShowDialog \r\n传入的数据2:"
                             "[{\"Code\":200,\"Msg\":\"确定\",\"Data\":{\"cardNo\":\"8001\","
                             "\"Password\":\"***\"}}] \r\n"));
  // The key is written "Password", so this also shows that masking ignores letter case.
  EXPECT_THAT(log, Not(HasSubstr("654321")));
  ASSERT_EQ(seen_.boxes.size(), 1u);
  EXPECT_EQ(seen_.boxes[0].first, "错误");
  EXPECT_THAT(seen_.boxes[0].second,
              HasSubstr(std::string("发生严重错误,程序即将退出!版本[") + kVersion +
                        "]出错时间[2024-03-18 10:20:30]!\r\n错误内容:" + frames));
  EXPECT_EQ(seen_.ends, std::vector<int>{2});
  EXPECT_TRUE(fake_->Requests().empty()) << "the debug guard sends no report";
}

TEST_F(PanicTest, OutsideDebugModeTheDebugGuardLeavesTheFaultToTheNextGuard) {
  // The original exception type must come through, not a wrapped or replaced one.
  EXPECT_THROW(CatchPanicTest(1, nullptr, [] { failWith(0); }), std::runtime_error);
  // The inner guard must leave no trace, or the nested case below would log the same fault twice.
  EXPECT_EQ(errorLog(), "");
  EXPECT_TRUE(seen_.boxes.empty());
  EXPECT_TRUE(seen_.ends.empty());
  // The call bridge nests it in CatchPanic(1), which then acts.
  CatchPanic(1, [] { CatchPanicTest(1, nullptr, [] { failWith(0); }); });
  // Type 1 rather than "test" shows that the outer guard handled the fault.
  EXPECT_THAT(errorLog(), HasSubstr("exit: type:1"));
  EXPECT_EQ(seen_.ends, std::vector<int>{2});
}

TEST_F(PanicTest, GuardedBackgroundTasksReportTheirFaultsAndTheProgramGoesOn) {
  constexpr int kTasks = 4;
  // Atomic because the tasks add to it from several threads at once.
  std::atomic<int> finished{0};
  const std::vector<int> empty;
  for (int i = 0; i < kTasks; ++i) {
    // The tasks capture locals by reference, so WaitGuardedTasks has to return before this
    // function does.
    GoGuarded([&] { readPastTheEnd(empty, 1); });
    GoGuarded([&] { ++finished; });
  }
  WaitGuardedTasks();
  EXPECT_EQ(finished.load(), kTasks);
  // Eight tasks are started and half of them fault, so exactly four lines are expected; the faults
  // must not disturb the other four.
  EXPECT_EQ(count(errorLog(), "exit: type:3,var:"), kTasks);
  auto requests = fake_->Requests();
  // Reports are sent before a task counts as ended, so after the wait all four have been
  // attempted.
  ASSERT_EQ(requests.size(), static_cast<size_t>(kTasks));
  for (const auto& r : requests) {
    EXPECT_EQ(r.record["FuncName"], kOwnFunc);
    EXPECT_EQ(r.record["Logs"], atPosition(outOfRangeText(empty, 1)));
  }
  EXPECT_TRUE(seen_.dialogs.empty());
  EXPECT_TRUE(seen_.boxes.empty());
  EXPECT_TRUE(seen_.ends.empty());
}

TEST(PanicNames, TheQualifiedNameDropsParametersQualifiersClonesAndReturnTypes) {
  // Only the last parameter list goes: in the lambda case the enclosing Greet keeps its own, while
  // the trailing "() const" is cut. The return type "void" goes as well, but not the one inside
  // the template arguments.
  const std::pair<const char*, const char*> cases[] = {
      {"zavropos::sale::Sale::CallKeyFunc(std::string const&) const",
       "zavropos::sale::Sale::CallKeyFunc"},
      {"zavropos::gfunc::(anonymous namespace)::readPastTheEnd(std::vector<int, "
       "std::allocator<int> "
       "> const&, unsigned long) [clone .cold]",
       "zavropos::gfunc::(anonymous namespace)::readPastTheEnd"},
      {"zavropos::main::App::Greet(std::string const&)::{lambda()#1}::operator()() const",
       "zavropos::main::App::Greet(std::string const&)::{lambda()#1}::operator()"},
      {"void std::__invoke_impl<void, std::function<void ()>&>(std::__invoke_other, "
       "std::function<void ()>&)",
       "std::__invoke_impl<void, std::function<void ()>&>"},
      {"main", "main"},
  };
  for (const auto& [demangled, qualified] : cases) {
    EXPECT_EQ(panic_detail::QualifiedName(demangled), qualified) << demangled;
  }
}

TEST(PanicNames, DebugValuesAreWrittenInFullWithEveryPasswordMasked) {
  // Covers nesting in an array, mixed letter case and an object as the value, which is replaced
  // whole. Key "b" shows that other values stay.
  EXPECT_EQ(panic_detail::MaskedText(R"({"a":[{"password":"1"},{"PassWord":{"x":2}}],"b":"c"})"),
            R"({"a":[{"password":"***"},{"PassWord":"***"}],"b":"c"})");
  // Masking works on JSON keys only, so plain text comes back as it is.
  EXPECT_EQ(panic_detail::MaskedText("password=1 (not JSON)"), "password=1 (not JSON)");
  // A lone JSON string parses but has no keys; it is returned unchanged, quotes included.
  EXPECT_EQ(panic_detail::MaskedText("\"a text\""), "\"a text\"");
  EXPECT_EQ(panic_detail::debugText(nullptr), "<nil>");
  // A nlohmann::json value takes its own branch, written out as text first and then masked like
  // any other JSON text.
  EXPECT_EQ(panic_detail::debugText(nlohmann::json{{"password", "9"}}), R"({"password":"***"})");
}

}  // namespace
}  // namespace zavropos::gfunc
