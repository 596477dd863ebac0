// The log lines of the layers below the program: Info, Error and Trace, formatted as Format
// does, handed to the sink the program installs (its daily log files). Until one is installed a
// line goes to standard error, so nothing said before start-up is lost.
#pragma once

#include <string_view>

#include "platform/base/format.h"
#include "platform/base/status.h"

namespace zavropos::logger {

enum class Kind { Info, Error, Trace };

using LineSink = void (*)(Kind kind, std::string_view message);

// Installs the writer of every later line; nullptr goes back to standard error. Thread-safe.
void SetLineSink(LineSink sink);

// Hands one line of the kind, formatted already, to the sink. Thread-safe; never fails towards
// the caller.
void WriteLine(Kind kind, std::string_view message);

template <class... Args>
void Info(std::string_view format, const Args&... args) {
  WriteLine(Kind::Info, Format(format, args...));
}

template <class... Args>
void Error(std::string_view format, const Args&... args) {
  WriteLine(Kind::Error, Format(format, args...));
}

template <class... Args>
void Trace(std::string_view format, const Args&... args) {
  WriteLine(Kind::Trace, Format(format, args...));
}

}  // namespace zavropos::logger
