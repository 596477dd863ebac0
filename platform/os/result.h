// The outcome of an operation of the platform layer, which sits below the logger and its Status:
// a value, or the system's error text.
#pragma once

#include <string>
#include <utility>

namespace zavropos::os {

template <class T>
struct OsResult {
  T value{};
  std::string error;  // empty on success

  bool ok() const { return error.empty(); }
  static OsResult Fail(std::string text) {
    OsResult r;
    r.error = text.empty() ? "unknown error" : std::move(text);
    return r;
  }
};

// The text of an errno value ("No such file or directory").
std::string ErrnoText(int err);

}  // namespace zavropos::os
