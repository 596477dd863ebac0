// Starting another program beside this one (the program's restart into a new release).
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

}  // namespace zavropos::os
