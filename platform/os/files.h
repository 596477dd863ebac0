// File-system tests and folder creation for paths that may come from Windows-style settings.
#pragma once

#include <string>
#include <string_view>

namespace zavropos::os {

// True when the path's information can be read (links followed).
bool PathExists(std::string_view path);

// Creates the folders of a path level by level, accepting "/" and "\" as separators. A leading
// separator (the root) and a leading drive ("D:") are taken as existing; each further level is
// tested with a trailing separator and made when missing. Returns "" or the system's error text
// of the first level that could not be made (the levels before it stay).
std::string CreateDirs(std::string_view path);

// The process's file-creation mask, read once (the first call, which the entry point makes
// before any thread starts) without changing it: setting the mask to read it back would let a
// file another thread creates meanwhile come out world-writable. New files get 0666 & ~mask.
unsigned FileCreationMask();

}  // namespace zavropos::os
