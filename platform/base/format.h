// printf-style formatting with the verbs the log lines use: %s %d %t %v %+v %q %x %f %g %c %%,
// with flags, width and precision. Any type can join in by an ADL-found
//   void FormatValue(std::string& out, const T& value, const FormatOptions& opts);
// (the record descriptors supply one, so "%+v" of a record writes its fields with their names).
#pragma once

#include <array>
#include <concepts>
#include <exception>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/base/status.h"

namespace zavropos::logger {

struct FormatOptions {
  char verb = 'v';
  bool plus = false;
  bool minus = false;
  bool zero = false;
  bool sharp = false;
  bool space = false;
  int width = -1;
  int precision = -1;
};

// Writers for the built-in kinds; each writes `value` under `opts` (without width padding).
void FormatBool(std::string& out, bool value, const FormatOptions& opts);
void FormatSigned(std::string& out, long long value, const FormatOptions& opts);
void FormatUnsigned(std::string& out, unsigned long long value, const FormatOptions& opts);
void FormatDouble(std::string& out, double value, bool isFloat, const FormatOptions& opts);
void FormatText(std::string& out, std::string_view value, const FormatOptions& opts);
void FormatStatus(std::string& out, const Status& value, const FormatOptions& opts);
void FormatPointer(std::string& out, const void* value, const FormatOptions& opts);

// The text in double quotes with the escapes of a quoted string literal (\" \\ \n \t \xNN ...);
// valid UTF-8 beyond ASCII is kept as it is.
std::string Quote(std::string_view text);

template <class T>
concept HasFormatValue = requires(std::string& out, const T& v, const FormatOptions& s) {
  FormatValue(out, v, s);
};

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

// One argument of a format call, erased to a pointer and its writer. Lives only for the call.
class FormatArg {
 public:
  template <class T>
  FormatArg(const T& value)  // NOLINT: implicit by design
      : ptr_(&value), fn_(&writer<T>) {}

  void Write(std::string& out, const FormatOptions& opts) const { fn_(out, ptr_, opts); }

 private:
  template <class T>
  static void writer(std::string& out, const void* p, const FormatOptions& opts) {
    const T& v = *static_cast<const T*>(p);
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
      FormatBool(out, v, opts);
    } else if constexpr (std::is_same_v<D, char>) {
      if (opts.verb == 'c' || opts.verb == 'v' || opts.verb == 's') {
        out.push_back(v);
      } else {
        FormatSigned(out, v, opts);
      }
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
      FormatSigned(out, v, opts);
    } else if constexpr (std::is_integral_v<D>) {
      FormatUnsigned(out, v, opts);
    } else if constexpr (std::is_enum_v<D>) {
      FormatSigned(out, static_cast<long long>(v), opts);
    } else if constexpr (std::is_floating_point_v<D>) {
      FormatDouble(out, static_cast<double>(v), std::is_same_v<D, float>, opts);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      FormatText(out, std::string_view(v), opts);
    } else if constexpr (std::is_same_v<D, Status>) {
      FormatStatus(out, v, opts);
    } else if constexpr (HasFormatValue<D>) {
      FormatValue(out, v, opts);
    } else if constexpr (std::is_base_of_v<std::exception, D>) {
      FormatText(out, v.what(), opts);
    } else if constexpr (std::is_same_v<D, nlohmann::json> ||
                         std::is_same_v<D, nlohmann::ordered_json>) {
      FormatText(out, v.is_string() ? v.template get<std::string>() : v.dump(), opts);
    } else if constexpr (std::is_pointer_v<D>) {
      FormatPointer(out, static_cast<const void*>(v), opts);
    } else if constexpr (Streamable<D>) {
      std::ostringstream os;
      os << v;
      FormatText(out, os.str(), opts);
    } else {
      static_assert(sizeof(T) == 0, "no formatter for this type");
    }
  }

  const void* ptr_;
  void (*fn_)(std::string&, const void*, const FormatOptions&);
};

// Formats `format` with `args`. A verb without an argument writes "%!v(MISSING)"; arguments
// left over are appended as "%!(EXTRA value, ...)".
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatArgs(format, list);
}

}  // namespace zavropos::logger
