// What the program update and the component downloads share about the files of a release:
// which names may be installed, the package name of a download, the installed file's mode, the
// bounded pool that downloads them.
#pragma once

#include <cstddef>
#include <functional>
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

// How many files of a release are downloaded at once: a release of thousands of files must not
// open thousands of connections and threads.
inline constexpr size_t kMaxDownloads = 4;

// Runs job(i) for every i below n, on at most `workers` threads at once, each taking the next
// index when its last job ends; returns once every job has ended.
void ForEachBounded(size_t n, size_t workers, const std::function<void(size_t)>& job);

}  // namespace zavropos::upgrade
