// The program's three daily logs: Info, Error and Trace, in Log/<Kind><yyyymmdd>.log.
// Lines: "yyyy/mm/dd hh:mm:ss[.micros] message\n" (microseconds for Info and Trace only).
// Each kind has its own lock and changes file on its first line of a new day. A log file that
// cannot be opened costs one line on standard error; the program goes on and tries again on the
// next line of that kind.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/log.h"

namespace zavropos::logger {

// Every line of the base layer's Info, Error and Trace goes to these files once this library
// is linked in (its sink is installed before main and again by SetLogDir).
// The folder the logs go to ("Log" in the working folder unless set). Setting it closes the open
// files; each kind opens its file in the new folder on its next line. The folder is created on
// the first line when missing.
void SetLogDir(std::string dir);
std::string LogDir();

// Whether lines are copied to standard output (Info, Trace) and standard error (Error).
void SetConsoleEcho(bool on);

// The line as written for a kind at a moment (without the file), for tests and tools.
std::string FormatLine(Kind kind, std::string_view message);

}  // namespace zavropos::logger
