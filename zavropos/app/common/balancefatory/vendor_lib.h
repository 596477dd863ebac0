// The vendor scale libraries in the working folder's Posdll: each file is loaded by its path at
// the first use that finds it complete and stays loaded for the rest of the run; calls into one
// file are serialised, since the polling's readings meet zero, tare and the other keys.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zavropos::balancefatory {

// The functions of one library file, bound by name.
struct LibraryFunctions {
  bool Ok = false;
  std::string Error;     // why not: the file is missing, is no library, or lacks a function
  bool Missing = false;  // the file is not there
  std::string Path;      // AppDir + "Posdll/" + the file name
  std::map<std::string, void*, std::less<>> Functions;
  std::mutex* CallLock = nullptr;  // held around every call into the file

  template <class F>
  F Get(std::string_view name) const {
    auto it = Functions.find(name);
    return it == Functions.end() ? nullptr : reinterpret_cast<F>(it->second);
  }
};

// Binds every named function of the file (the exact, case-sensitive file name). Checks the file
// first; a file that cannot be loaded or lacks one of the names gives Ok false and the loader's
// text, and leaves nothing bound. Thread-safe; the library is loaded at most once.
LibraryFunctions BindLibrary(const std::string& fileName, const std::vector<const char*>& names);

// The path a library file is looked for at.
std::string LibraryPath(const std::string& fileName);

}  // namespace zavropos::balancefatory
