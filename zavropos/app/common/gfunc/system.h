// The program's few dealings with the system: finding, naming and ending processes (the display
// program, the recognition programs, the program itself during an update), the machine's
// identity, the native message box and the computer's shutdown. Program names may be given the
// Windows way ("Oriaview.exe"); they match our executables, which carry no ".exe".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// One entry of the process list.
struct WindowsProcess {
  int ProcessID = 0;
  int ParentProcessID = 0;
  std::string ExeName;  // the executable's file name without folder
};

// A snapshot of the running processes in id order, or the error.
Result<std::vector<WindowsProcess>> getProcesses();

// True when a process of that name runs (case folded; ".exe" ignored). A failure to list the
// processes is logged as "获取本机进程列表失败 %s" and answers false.
bool CheckProcessRun(std::string_view exeName);

// The executable name of this process, or "" (a listing failure is logged as above).
std::string GetExeName();

// Ends the first process in the snapshot whose name equals exeName exactly (".exe" ignored);
// none is no error. Errors: "获取本机进程列表失败%v", "查找进程 %s 失败： %s" when the process
// cannot be reached, else the system's error.
Status CloseProcess(std::string_view exeName);

// The host name, or "".
std::string GetComputerName();

// The first non-loopback IPv4 address in dotted form, or "" (a listing failure also writes
// "Failed to get network interfaces:" and the error to standard output).
std::string GetIPAddress();

// The first non-loopback interface's non-zero hardware address, 12 upper-case hex digits, or "".
std::string GetLocalMac();

// Shows the message box (title, text) and returns when it is closed.
void ShowMessageWin32(const std::string& title, const std::string& text);

// Asks the system to shut down (flags 1) or restart (flags with 2 set); the second argument is
// not used. Error: "failed to execute ExitWindowsEx: %v". Tests replace the action through
// os::SetExitSystemForTest.
Status exitWindows(uint32_t flags, bool unused);

// Times of the cloud client's last login and last token fetch, set at start to the start time
// less 7 days and less 2 hours so that its first request logs in and fetches a token.
extern gvar::Shared<os::TimePoint> CyLastLogin;
extern gvar::Shared<os::TimePoint> CyLastToken;

}  // namespace zavropos::gfunc
