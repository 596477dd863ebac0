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

// The executable's file name: the target of /proc/<pid>/exe (which survives our own
// replacement during an update as "<path> (deleted)"), else the kernel's short name.
std::string exeNameOf(const std::string& dir, const std::string& statComm) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      target.resize(target.size() - kDeleted.size());
    }
    return baseName(target);
  }
  return statComm;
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
    out.value.push_back({static_cast<int>(pid), ppid, exeNameOf(dir, comm)});
  }
  ::closedir(proc);
  std::sort(out.value.begin(), out.value.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return out;
}

int CurrentPid() { return static_cast<int>(::getpid()); }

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
