// Process list from /proc and ending by signal.
#include "platform/os/process.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zavropos::os {
namespace {

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string baseName(std::string_view path) {
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The target of /proc/<pid>/exe (which survives our own replacement during an update as
// "<path> (deleted)"); "" when it cannot be read (another user's process, a kernel thread).
std::string exePathOf(const std::string& dir) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string target(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.size() > kDeleted.size() &&
      target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    target.resize(target.size() - kDeleted.size());
  }
  return target;
}

// The real user id from the "Uid:" line of /proc/<pid>/status; -1 when unreadable.
int ownerOf(const std::string& dir) {
  std::ifstream in(dir + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      long uid = -1;
      if (fields >> uid) return static_cast<int>(uid);
      return -1;
    }
  }
  return -1;
}

std::string_view withoutExe(std::string_view name) {
  if (name.size() >= 4) {
    std::string_view tail = name.substr(name.size() - 4);
    std::string lower(tail);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == ".exe") return name.substr(0, name.size() - 4);
  }
  return name;
}

std::string caseFold(std::string_view text) {
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &out,
                   static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE));
  if (n < 0) {
    // Not valid UTF-8: fold ASCII only.
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  std::free(out);
  return s;
}

}  // namespace

std::string ErrnoText(int err) {
  char buf[256];
  return ::strerror_r(err, buf, sizeof buf);
}

OsResult<std::vector<ProcessInfo>> ListProcesses() {
  DIR* proc = ::opendir("/proc");
  if (!proc) return OsResult<std::vector<ProcessInfo>>::Fail(ErrnoText(errno));
  OsResult<std::vector<ProcessInfo>> out;
  out.value.reserve(256);
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*e->d_name == '\0' || *end != '\0' || pid <= 0) continue;
    std::string dir = std::string("/proc/") + e->d_name;
    // stat: "pid (comm) state ppid ..."; comm may itself hold blanks and parentheses.
    std::string stat = readFirstLine(dir + "/stat");
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    std::string path = exePathOf(dir);
    out.value.push_back(
        {static_cast<int>(pid), ppid, path.empty() ? comm : baseName(path), ownerOf(dir), path});
  }
  ::closedir(proc);
  std::sort(out.value.begin(), out.value.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return out;
}

int CurrentPid() { return static_cast<int>(::getpid()); }

OsResult<uint64_t> ProcessStartTime(int pid) {
  if (pid <= 0) return OsResult<uint64_t>::Fail(ErrnoText(ESRCH));
  std::string stat = readFirstLine("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return OsResult<uint64_t>::Fail(ErrnoText(ESRCH));
  // After the name: state (field 3) ... starttime (field 22).
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(rest >> start)) return OsResult<uint64_t>::Fail("unreadable /proc stat");
  OsResult<uint64_t> out;
  out.value = start;
  return out;
}

bool ProgramNameEquals(std::string_view listed, std::string_view wanted, bool ignoreCase) {
  std::string_view a = withoutExe(listed);
  std::string_view b = withoutExe(wanted);
  if (!ignoreCase) return a == b;
  return caseFold(a) == caseFold(b);
}

std::string KillProcess(int pid, bool* notReachable) {
  if (notReachable) *notReachable = false;
  if (pid <= 0) {
    if (notReachable) *notReachable = true;
    return ErrnoText(ESRCH);
  }
  if (::kill(pid, 0) != 0) {
    if (notReachable) *notReachable = true;
    return ErrnoText(errno);
  }
  if (::kill(pid, SIGKILL) != 0) return ErrnoText(errno);
  return "";
}

}  // namespace zavropos::os
