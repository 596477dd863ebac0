// What the program update and the component downloads share about the files of a release:
// which names may be installed, the package name of a download, the installed file's mode.
#pragma once

#include <string>

namespace zavropos::upgrade {

// Whether a listed folder or file name could leave the working folder: a root, a drive, a ".."
// part or a NUL (after "\" is read as "/").
bool EscapesFolder(std::string path);

// The part of the address after its last "/", or a new GUID name + ".zip" when that part is no
// file name ("" or no "." after its first character) or could leave its folder.
std::string PackageName(const std::string& url);

// The mode an installed file gets: `replacedMode` is the mode of the file it replaced (-1 when
// there was none): its execute bit is kept; a new file that is a program (ELF) gets 0755, any
// other 0644.
unsigned InstalledMode(const std::string& path, int replacedMode);

// The name without a final ".zip" of any letter case.
std::string WithoutZip(const std::string& name);

}  // namespace zavropos::upgrade
