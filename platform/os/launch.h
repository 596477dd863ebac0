// Starting another program beside this one (the program's restart into a new release, the
// customer display) and reaping the children it started.
#pragma once

#include <string>
#include <vector>

#include "platform/os/result.h"

namespace zavropos::os {

// Starts `path` with `args` in the folder `workDir` ("" keeps ours) as a process of its own
// session, so it outlives this one; its standard streams are ours. The child's pid, or the
// system's error (a path that cannot be run fails here, not in the child).
OsResult<int> StartProgram(const std::string& path, const std::vector<std::string>& args,
                           const std::string& workDir);

// What became of a child this process started.
enum class ChildState {
  Running,   // it still runs
  Exited,    // it has ended; it is reaped now, so its pid may be reused by another process
  NotChild,  // no child of ours by that id (never ours, or reaped already)
};

// Looks at the child `pid` without waiting, and reaps it when it has ended.
ChildState ReapChild(int pid);

}  // namespace zavropos::os
