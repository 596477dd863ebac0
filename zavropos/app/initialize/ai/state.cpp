// The recognition state, the choice of the adapter and its settings, the names from outside and
// the recognition program's process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "platform/os/clock.h"
#include "platform/os/launch.h"
#include "platform/os/process.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/initialize/ai/adapters.h"

namespace zavropos::ai {
namespace {

struct Texts {
  std::mutex mu;
  std::string requestId;
  std::vector<std::string> classRange{""};
  std::string type;
  std::string exe;
  std::shared_ptr<IAiBalance> current;
  AiOptions options;
  int startedPid = 0;  // the program this run started last
};

Texts& texts() {
  static Texts t;
  return t;
}

std::string param(const char* key) { return gfunc::FindPosParam(key).value_or(""); }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

// A whole number of the text, or nullopt.
std::optional<int> wholeNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size() || s.size() > 9) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  return std::stoi(s);
}

std::string canonical(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

}  // namespace

AiState& State() {
  static AiState s;
  return s;
}

std::string RequestId() {
  std::lock_guard lock(texts().mu);
  return texts().requestId;
}
void SetRequestId(std::string id) {
  std::lock_guard lock(texts().mu);
  texts().requestId = std::move(id);
}
void ClearRequestIdIf(const std::string& expected) {
  std::lock_guard lock(texts().mu);
  if (texts().requestId == expected) texts().requestId.clear();
}
std::vector<std::string> ClassRange() {
  std::lock_guard lock(texts().mu);
  return texts().classRange;
}
std::string CurAiType() {
  std::lock_guard lock(texts().mu);
  return texts().type;
}
std::string AiSdkExe() {
  std::lock_guard lock(texts().mu);
  return texts().exe;
}
std::shared_ptr<IAiBalance> CurAiBalance() {
  std::lock_guard lock(texts().mu);
  return texts().current;
}
AiOptions Options() {
  std::lock_guard lock(texts().mu);
  return texts().options;
}
void SetOptions(const AiOptions& options) {
  std::lock_guard lock(texts().mu);
  texts().options = options;
}

void SetAdapterForTest(std::shared_ptr<IAiBalance> adapter, const std::string& type) {
  std::lock_guard lock(texts().mu);
  texts().current = std::move(adapter);
  texts().type = type;
}

void ResetForTest() {
  {
    std::lock_guard lock(texts().mu);
    texts().requestId.clear();
    texts().classRange = {""};
    texts().type.clear();
    texts().exe.clear();
    texts().current.reset();
    texts().options = AiOptions{};
    texts().startedPid = 0;
  }
  AiState& s = State();
  s.enabled = false;
  s.ready = true;
  s.initDone = false;
  s.initRun = false;
  s.busy = false;
  s.sdkStarted = false;
  s.matchAll = false;
  s.downloadAllPics = false;
  s.maxNum = 10;
}

BusyMark::BusyMark() {
  bool expected = false;
  taken_ = State().busy.compare_exchange_strong(expected, true);
}
BusyMark::~BusyMark() {
  if (taken_) State().busy = false;
}

void AiLogLine(const std::string& text) { logger::Info("AiLog:%s", text); }

bool NewAi() {
  const std::string type = param("ai_balance_type");
  if (type.size() < 2) return false;
  std::shared_ptr<IAiBalance> next;
  std::string exe, kind;
  if (type.rfind("SF", 0) == 0) {
    next = NewSfAdapter();
    exe = "SFScalePlugin.exe";
    kind = "SF";
  } else {
    next = NewYyAdapter();
    exe = "yutooaisdk.exe";
    kind = "YY";
  }
  {
    std::lock_guard lock(texts().mu);
    texts().current = std::move(next);
    texts().exe = exe;
    texts().type = kind;
  }
  AiParamInit();
  return true;
}

void AiParamInit() {
  AiState& s = State();
  const std::string type = upper(param("ai_balance_type"));
  s.enabled = !(type.empty() || type == "NONE");
  // An empty or unreadable count would recognise nothing; the program's own limit stays.
  auto maxNum = wholeNumber(param("ai_maxnum"));
  s.maxNum = maxNum && *maxNum > 0 ? *maxNum : 10;
  if (std::string range = param("ai_matchrange"); !range.empty()) s.matchAll = range[0] == '1';
  s.downloadAllPics = param("ai_downloadpicall") == "1";
  AiOptions o = Options();
  if (auto port = wholeNumber(param("ai_sf_port")); port && *port > 0 && *port < 65536)
    o.sfPort = *port;
  if (auto port = wholeNumber(param("ai_yy_port")); port && *port > 0 && *port < 65536)
    o.yyPort = *port;
  if (auto wait = wholeNumber(param("ai_sf_initwait")); wait && *wait >= 0 && *wait <= 60)
    o.sfInitWait = std::chrono::seconds(*wait);
  std::lock_guard lock(texts().mu);
  texts().classRange = split(param("ai_clsrange"), '/');
  texts().options = o;
}

bool SafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

std::optional<ResultData> Guard() {
  if (!State().enabled) return ResultData::Fail(400, "未启用Ai，请先启用！");
  if (!State().initRun) return ResultData::Fail(400, "Ai识别程序未初始化");
  return std::nullopt;
}

std::vector<model::TBdItemInfo> SyncFilter(const std::vector<model::TBdItemInfo>& items) {
  const bool all = State().matchAll;
  const std::vector<std::string> prefixes = ClassRange();
  std::vector<model::TBdItemInfo> out;
  for (const auto& item : items) {
    if (!all && item.MeasureFlag != "1" && item.MeasureFlag != "2") continue;
    bool inClass = prefixes.empty();
    for (const auto& p : prefixes)
      if (item.ItemClsno.rfind(p, 0) == 0) inClass = true;
    if (inClass) out.push_back(item);
  }
  return out;
}

int ProgramProcess::Running(const std::string& path) {
  const std::string exe = canonical(path);
  int started = 0;
  {
    std::lock_guard lock(texts().mu);
    started = texts().startedPid;
  }
  if (started > 0 && os::ReapChild(started) == os::ChildState::Exited) started = 0;
  auto list = os::ListProcesses();
  if (!list.ok()) {
    logger::Error("获取本机进程列表失败 %s", list.error);
    return 0;
  }
  int other = 0;
  for (const auto& p : list.value) {
    if (p.ownerUid != static_cast<int>(::getuid()) || p.exePath != exe) continue;
    if (p.pid == started) return p.pid;
    if (other == 0) other = p.pid;
  }
  return other;
}

std::string ProgramProcess::Stop(const std::string& path) {
  for (int round = 0; round < 8; ++round) {
    const int pid = Running(path);
    if (pid == 0) return "";
    bool unreachable = false;
    std::string err = os::KillProcess(pid, &unreachable);
    if (!err.empty() && !unreachable) return err;
    // SIGKILL ends it at once; a child of ours is reaped so no zombie stays listed.
    for (int i = 0; i < 200 && os::ReapChild(pid) == os::ChildState::Running; ++i) usleep(5000);
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0 && os::ReapChild(pid) != os::ChildState::Exited;
         ++i)
      usleep(5000);
  }
  return Running(path) == 0 ? "" : "进程无法结束";
}

std::string ProgramProcess::Start(const std::string& path, const std::vector<std::string>& args,
                                  const std::string& dir) {
  // The child changes into its folder before it runs: the file is named by its full path.
  auto started = os::StartProgram(canonical(path), args, canonical(dir));
  if (!started.ok()) return started.error.empty() ? "启动失败" : started.error;
  std::lock_guard lock(texts().mu);
  texts().startedPid = started.value;
  return "";
}

bool ProgramProcess::WaitListening(int port, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (true) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (ok) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

ResultData CloseProgram(IAiBalance& adapter, const std::string& path) {
  (void)adapter.UnInit();
  AiLogLine("程序关闭时候,关闭Sdk");
  if (std::string err = ProgramProcess::Stop(path); !err.empty()) {
    AiLogLine("KillSdk异常:" + err);
    return ResultData::Fail(0, "");
  }
  AiLogLine("KillSdk成功");
  return ResultData::Ok();
}

void ForgetInit() {
  State().initDone = false;
  State().initRun = false;
}

std::string Now14() {
  std::tm t = os::LocalTime(os::Now());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void StartAi() {
  if (!NewAi()) return;
  auto adapter = CurAiBalance();
  if (adapter && State().enabled) {
    ResultData r = adapter->OpenSdk();
    AiLogLine("启动识别程序:" + std::to_string(r.Code) + " " + r.Msg);
  }
}

void CloseAi() {
  auto adapter = CurAiBalance();
  if (adapter && State().sdkStarted) (void)adapter->CloseSdk();
}

}  // namespace zavropos::ai
