// dlopen by path.
#include "platform/os/dynlib.h"

#include <dlfcn.h>

namespace zavropos::os {
namespace {
// dlerror keeps its text per thread, so reading it right after the failing call is enough.
std::string lastDlError() {
  const char* e = dlerror();
  return e ? e : "unknown dynamic loader error";
}
}  // namespace

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

std::string SharedLibrary::Open(const std::string& path) {
  Close();
  if (path.find('/') == std::string::npos) {
    // A bare name would be searched in the system's folders; we load only the file named.
    return path + ": not a path";
  }
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ ? "" : lastDlError();
}

OsResult<void*> SharedLibrary::Symbol(const std::string& name) const {
  if (!handle_) return OsResult<void*>::Fail("library not loaded");
  dlerror();
  void* p = dlsym(handle_, name.c_str());
  if (!p) return OsResult<void*>::Fail(lastDlError());
  return {p, ""};
}

void SharedLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace zavropos::os
