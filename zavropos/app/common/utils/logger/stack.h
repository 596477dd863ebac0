// Call frames of the program's own code, as the logs and crash reports write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zavropos::logger {

// The frame text of a source position: the path below "/app/" without its extension, or "main"
// / "app" for those files at the root of a program's folder, with "/" as "_" and "_<line>"
// appended (app/common/gfunc/gfunc.cpp:1013 -> "common_gfunc_gfunc_1013"); "" when the position
// is outside the program's source tree.
std::string FrameText(std::string_view path, int line);

// The absolute, normal path of a source name as debug information writes it: a relative name
// (a compiler cache writes "../../zavropos/app.cpp") is taken from `compDir`, the folder of its
// compile, when that is known.
std::string SourcePath(const char* name, const char* compDir);

// Frames of the current call chain, innermost first, at most 32, beginning with the caller of
// CallerFrames (or of WithStack), after passing over `skip` further frames.
std::vector<std::string> CallerFrames(int skip = 0);

// Lists the process's modules on a thread of its own, once, so that the first failure logged
// with its frames does not wait for that. The debug information itself (beside the program, in
// its .debug file) is read only when a frame's source position is asked for, so a till that logs
// no failure never has it in memory. The program calls it at its start.
void PrepareSourcePositions();

}  // namespace zavropos::logger
