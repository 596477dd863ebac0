// Loading the vendor libraries once, by path, and binding their functions by name.
#include "zavropos/app/common/balancefatory/vendor_lib.h"

#include <memory>

#include "platform/os/dynlib.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::balancefatory {
namespace {

struct Loaded {
  os::SharedLibrary library;
  std::mutex calls;
};

std::mutex loadMu;
// Never emptied: a library once loaded stays for the run, and so do the addresses taken from it.
std::map<std::string, std::unique_ptr<Loaded>>& loaded() {
  static auto* all = new std::map<std::string, std::unique_ptr<Loaded>>;
  return *all;
}

}  // namespace

std::string LibraryPath(const std::string& fileName) {
  return gvar::AppDir() + "Posdll/" + fileName;
}

LibraryFunctions BindLibrary(const std::string& fileName, const std::vector<const char*>& names) {
  LibraryFunctions out;
  out.Path = LibraryPath(fileName);
  if (!gfunc::FileExist(out.Path)) {
    out.Missing = true;
    out.Error = "not found";
    return out;
  }
  Loaded* lib = nullptr;
  {
    std::lock_guard lock(loadMu);
    auto& entry = loaded()[out.Path];
    if (!entry) {
      auto fresh = std::make_unique<Loaded>();
      std::string err = fresh->library.Open(out.Path);
      if (!err.empty()) {
        loaded().erase(out.Path);
        out.Error = err;
        return out;
      }
      entry = std::move(fresh);
    }
    lib = entry.get();
  }
  for (const char* name : names) {
    auto sym = lib->library.Symbol(name);
    if (!sym.ok()) {
      out.Functions.clear();
      out.Error = sym.error;
      return out;
    }
    out.Functions[name] = sym.value;
  }
  out.CallLock = &lib->calls;
  out.Ok = true;
  return out;
}

}  // namespace zavropos::balancefatory
