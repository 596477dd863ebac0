// The display program's failure guard: every task runs under the guard of kind 3, which logs an
// unexpected failure, reports it to the maker's crash service with the till's identity from the
// start record, ends that task and lets the program go on.
#pragma once

#include <functional>
#include <string>

namespace zavropos::oriaview {

// Puts the start record's identity where the report takes it and the maker's service (config.json
// of `dir`, read only; else the build's defaults) as its way out. Call after SetArgs.
void InstallCrashReport(const std::string& dir);

// Runs `task` on a thread of its own under the guard.
void GoGuarded(std::function<void()> task);

}  // namespace zavropos::oriaview
