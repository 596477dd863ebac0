// Libraries loaded at run time by path (vendor scale libraries, the printer helper), keeping
// their own file names.
#pragma once

#include <string>

#include "platform/os/result.h"

namespace zavropos::os {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the file at `path` (symbols resolved now, kept local). Returns "" or dlerror's text.
  std::string Open(const std::string& path);

  // The address of an exported symbol, or the error when the library is not open or lacks it.
  OsResult<void*> Symbol(const std::string& name) const;

  bool loaded() const { return handle_ != nullptr; }
  void Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace zavropos::os
