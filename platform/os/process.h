// Running processes, read from /proc, and their ending by signal. Program names given the
// Windows way ("Oriaview.exe") match our executables, which carry no ".exe".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/result.h"

namespace zavropos::os {

struct ProcessInfo {
  int pid = 0;
  int parentPid = 0;
  std::string exeName;  // file name of the executable, without folder
  int ownerUid = -1;    // real user id of the process; -1 when it could not be read
  std::string exePath;  // full path of the executable; "" when not ours to read or a kernel thread
};

// Every process visible in /proc, in ascending id order; an error when /proc cannot be read.
// A process that ends while being read is left out.
OsResult<std::vector<ProcessInfo>> ListProcesses();

// The id of this process.
int CurrentPid();

// When the process started, in clock ticks since the boot (field 22 of /proc/<pid>/stat): a pid
// seen again with another start time is another process. An error when no such process runs.
OsResult<uint64_t> ProcessStartTime(int pid);

// Whether a listed executable name is the program `wanted`. A trailing ".exe" (in any case) of
// either name is ignored; the rest is compared exactly, or under Unicode case folding.
bool ProgramNameEquals(std::string_view listed, std::string_view wanted, bool ignoreCase);

// Ends the process at once (SIGKILL, as a forced termination). Returns "" or the system's error
// text; *notReachable tells whether the process could not be reached at all (gone, or not ours)
// as opposed to the signal itself failing.
std::string KillProcess(int pid, bool* notReachable = nullptr);

}  // namespace zavropos::os
