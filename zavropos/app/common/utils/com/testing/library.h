// The fake Quillport.dll of the printing tests: copied into Posdll of a fresh working folder,
// its calls read back from its log.
#pragma once

#include <string>
#include <vector>

namespace zavropos::com::testing {

// Makes a working folder under the test's scratch folder, points AppDir at it (gvar::InitGlobals)
// and copies `library` to its Posdll/Quillport.dll; the fake logs to the returned path.
std::string InstallFakeLibrary(const std::string& library);

// The fake's log, line by line ("add <kind> <text>", "print <printer>|<font>|<size>").
std::vector<std::string> LibraryCalls(const std::string& log);

}  // namespace zavropos::com::testing
