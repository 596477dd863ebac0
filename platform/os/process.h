// Running processes, read from /proc, and their ending by signal. Program names given the
// Windows way ("Oriaview.exe") match our executables, which carry no ".exe".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/result.h"

namespace zavropos::os {

struct ProcessInfo {
  int pid = 0;
  int parentPid = 0;
  std::string exeName;  // file name of the executable, without folder
};

// Every process visible in /proc, in ascending id order; an error when /proc cannot be read.
// A process that ends while being read is left out.
OsResult<std::vector<ProcessInfo>> ListProcesses();

// The id of this process.
int CurrentPid();

// Whether a listed executable name is the program `wanted`. A trailing ".exe" (in any case) of
// either name is ignored; the rest is compared exactly, or under Unicode case folding.
bool ProgramNameEquals(std::string_view listed, std::string_view wanted, bool ignoreCase);

// Ends the process at once (SIGKILL, as a forced termination). Returns "" or the system's error
// text; *notReachable tells whether the process could not be reached at all (gone, or not ours)
// as opposed to the signal itself failing.
std::string KillProcess(int pid, bool* notReachable = nullptr);

}  // namespace zavropos::os
