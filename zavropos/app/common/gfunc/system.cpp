// Processes, identity, message box and shutdown on the platform layer.
#include "zavropos/app/common/gfunc/system.h"

#include <cstdio>

#include "platform/os/msgbox.h"
#include "platform/os/net.h"
#include "platform/os/power.h"
#include "platform/os/process.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {

gvar::Shared<os::TimePoint> CyLastLogin{os::Now() - std::chrono::hours(24 * 7)};
gvar::Shared<os::TimePoint> CyLastToken{os::Now() - std::chrono::hours(2)};

Result<std::vector<WindowsProcess>> getProcesses() {
  auto list = os::ListProcesses();
  if (!list.ok()) return Status::Error(list.error);
  std::vector<WindowsProcess> out;
  out.reserve(list.value.size());
  for (const auto& p : list.value) out.push_back({p.pid, p.parentPid, p.exeName});
  return out;
}

bool CheckProcessRun(std::string_view exeName) {
  auto list = getProcesses();
  if (!list.ok()) {
    logger::Error("获取本机进程列表失败 %s", list.status());
    return false;
  }
  for (const auto& p : *list) {
    if (os::ProgramNameEquals(p.ExeName, exeName, true)) return true;
  }
  return false;
}

std::string GetExeName() {
  auto list = getProcesses();
  if (!list.ok()) {
    logger::Error("获取本机进程列表失败 %s", list.status());
    return "";
  }
  for (const auto& p : *list) {
    if (p.ProcessID == os::CurrentPid()) return p.ExeName;
  }
  return "";
}

Status CloseProcess(std::string_view exeName) {
  auto list = getProcesses();
  if (!list.ok()) return Status::Error(logger::Format("获取本机进程列表失败%v", list.status()));
  for (const auto& p : *list) {
    if (!os::ProgramNameEquals(p.ExeName, exeName, false)) continue;
    bool notReachable = false;
    std::string err = os::KillProcess(p.ProcessID, &notReachable);
    if (err.empty()) return Status();
    if (notReachable) return Status::Error(logger::Format("查找进程 %s 失败： %s", exeName, err));
    return Status::Error(err);
  }
  return Status();
}

std::string GetComputerName() { return os::GetComputerName(); }

std::string GetIPAddress() {
  auto ip = os::GetIPAddress();
  if (!ip.ok()) {
    std::printf("Failed to get network interfaces: %s\n", ip.error.c_str());
    return "";
  }
  return ip.value;
}

std::string GetLocalMac() { return os::GetLocalMac(); }

void ShowMessageWin32(const std::string& title, const std::string& text) {
  os::ShowMessageBox(title, text);
}

Status exitWindows(uint32_t flags, bool /*unused*/) {
  auto action = (flags & 2) ? os::PowerAction::Restart : os::PowerAction::Shutdown;
  std::string err = os::ExitSystem(action);
  if (!err.empty())
    return Status::Error(logger::Format("failed to execute ExitWindowsEx: %v", err));
  return Status();
}

}  // namespace zavropos::gfunc
