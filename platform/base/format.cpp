// The formatter behind every log line.
#include "platform/base/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zavropos::logger {
namespace {
// Expands a printf-like format and its arguments into one string. FormatArgs parses each directive
// into a FormatOptions and hands it to the next argument's Write; the other Format functions each
// turn one kind of value into text according to the verb, then mostly leave the width to pad. They
// append to the caller's string without clearing it, which FormatSigned relies on to put a sign
// before the digits. A mismatch between format and arguments leaves a visible mark in the text
// instead of failing.
constexpr int kWidthLimit = 1024;
}  // namespace

namespace {

// Counts characters by skipping continuation bytes (10xxxxxx): "门店" is 6 bytes but 2 characters,
// so widths are measured in characters.
size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Appends body, filled up to opts.width; a body that is already as long is never cut. The minus
// flag wins over zero, and zero has an effect only on numeric bodies.
void pad(std::string& out, std::string_view body, const FormatOptions& opts, bool numeric) {
  size_t len = utf8Length(body);
  if (opts.width <= 0 || len >= static_cast<size_t>(opts.width)) {
    out.append(body);
    return;
  }
  size_t fill = static_cast<size_t>(opts.width) - len;
  if (opts.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else if (opts.zero && numeric) {
    // Zeros go between sign and digits: "-42" at width 6 becomes "-00042".
    size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body.substr(0, signLen));
    out.append(fill, '0');
    out.append(body.substr(signLen));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8Seq(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // 0xC0 and 0xC1 are refused because they could only start overlong forms of ASCII.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

// Bytes from 0x80 up are copied as a whole sequence when valid; otherwise one byte is escaped and
// the scan resumes at the next. A lone 0x80 becomes \x80.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = utf8Seq(text, i);
      if (n) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

void FormatBool(std::string& out, bool value, const FormatOptions& opts) {
  pad(out, value ? "true" : "false", opts, false);
}

void FormatSigned(std::string& out, long long value, const FormatOptions& opts) {
  if (opts.verb == 'x' || opts.verb == 'X') {
    std::string body;
    if (value < 0) body = "-";
    // Negating in unsigned arithmetic also holds for the smallest long long, whose magnitude does
    // not fit the signed type.
    unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    FormatOptions bare = opts;
    // The width is withheld here so that padding happens once, over sign and digits together: -255
    // in hex at width 6 with the zero flag gives "-000ff".
    bare.width = -1;
    FormatUnsigned(body, mag, bare);
    pad(out, body, opts, true);
    return;
  }
  if (opts.verb == 'c') {
    out.push_back(static_cast<char>(value));
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string body(buf, r.ptr);
  if (value >= 0 && opts.plus && opts.verb == 'd') body.insert(0, "+");
  if (opts.precision >= 0) {
    // Precision is a minimum number of digits, sign excluded: -5 with precision 3 becomes "-005".
    size_t digits = body.size() - ((body[0] == '-' || body[0] == '+') ? 1 : 0);
    if (digits < static_cast<size_t>(opts.precision))
      body.insert(body.size() - digits, static_cast<size_t>(opts.precision) - digits, '0');
  }
  pad(out, body, opts, true);
}

void FormatUnsigned(std::string& out, unsigned long long value, const FormatOptions& opts) {
  char buf[32];
  int base = (opts.verb == 'x' || opts.verb == 'X') ? 16 : 10;
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string body(buf, r.ptr);
  if (opts.verb == 'X')
    for (auto& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (opts.sharp && base == 16) body.insert(0, opts.verb == 'X' ? "0X" : "0x");
  pad(out, body, opts, true);
}

void FormatDouble(std::string& out, double value, bool isFloat, const FormatOptions& opts) {
  std::string body;
  if (std::isnan(value)) {
    body = "NaN";
  } else if (std::isinf(value)) {
    body = value > 0 ? (opts.plus ? "+Inf" : "+Inf") : "-Inf";
  } else if ((opts.verb == 'v' || opts.verb == 'g') && opts.precision < 0) {
    // Shortest text that reads back as the same value, in its own width.
    char buf[64];
    // A float is narrowed back first: 0.1f shortens to "0.1", while its widened double value would
    // print as 0.10000000149011612.
    auto r = isFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                     : std::to_chars(buf, buf + sizeof buf, value);
    body.assign(buf, r.ptr);
    if (opts.plus && value >= 0) body.insert(0, "+");
  } else {
    char fmt[16];
    char conv = opts.verb == 'e' || opts.verb == 'E' || opts.verb == 'g' || opts.verb == 'G'
                    ? opts.verb
                    : 'f';
    // Builds a format such as "%+.2f", with 6 as the precision when none was given; the width is
    // left out because pad applies it.
    std::snprintf(fmt, sizeof fmt, "%%%s.%d%c", opts.plus ? "+" : "",
                  opts.precision < 0 ? 6 : opts.precision, conv);
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, value);
    body = buf;
  }
  pad(out, body, opts, true);
}

// Precision acts only in the plain branch; quoted and hex output cover the whole value.
void FormatText(std::string& out, std::string_view value, const FormatOptions& opts) {
  if (opts.verb == 'q') {
    pad(out, Quote(value), opts, false);
  } else if (opts.verb == 'x' || opts.verb == 'X') {
    std::string body;
    const char* digits = opts.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    for (unsigned char c : value) {
      body.push_back(digits[c >> 4]);
      body.push_back(digits[c & 15]);
    }
    pad(out, body, opts, false);
  } else {
    std::string_view body = value;
    if (opts.precision >= 0) {
      // Precision counts characters, not bytes.
      size_t chars = 0, i = 0;
      for (; i < body.size(); ++i) {
        if ((static_cast<unsigned char>(body[i]) & 0xC0) != 0x80) {
          // Stops on the first byte of the character after the last wanted one, so no character is
          // split: precision 1 on "门店" keeps 3 bytes.
          if (chars == static_cast<size_t>(opts.precision)) break;
          ++chars;
        }
      }
      body = body.substr(0, i);
    }
    pad(out, body, opts, false);
  }
}

void FormatStatus(std::string& out, const Status& value, const FormatOptions& opts) {
  // Only %+v takes Detailed(); with the other verbs the plus flag changes nothing.
  switch (opts.verb) {
    case 'v':
      pad(out, opts.plus ? value.Detailed() : value.message(), opts, false);
      break;
    case 's':
      pad(out, value.message(), opts, false);
      break;
    case 'q':
      pad(out, Quote(value.message()), opts, false);
      break;
    default:
      break;  // any other verb writes nothing
  }
}

void FormatPointer(std::string& out, const void* value, const FormatOptions& opts) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
  // Passed as not numeric, so the zero flag still pads with spaces.
  pad(out, buf, opts, false);
}

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    FormatOptions opts;
    size_t j = i + 1;
    // A leading '0' is a flag: in "%05d" this loop takes the 0 and readNumber then sees 5.
    for (; j < format.size(); ++j) {
      char f = format[j];
      if (f == '+') opts.plus = true;
      else if (f == '-') opts.minus = true;
      else if (f == '0') opts.zero = true;
      else if (f == '#') opts.sharp = true;
      else if (f == ' ') opts.space = true;
      else break;
    }
    auto readNumber = [&](int& target) {
      if (j < format.size() && format[j] == '*') {
        ++j;
        target = -1;  // '*' widths are not used by the program's formats
        return;
      }
      // -1 stays when no digit follows, which tells an absent number from 0. Clamping at each
      // digit keeps v * 10 small: 99999 runs through 9, 99, 999, 1024 and 1024.
      int v = -1;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        // A width from a setting or a message must not make a line of gigabytes (or overflow).
        v = std::min(kWidthLimit, (v < 0 ? 0 : v * 10) + (format[j] - '0'));
        ++j;
      }
      target = v;
    };
    readNumber(opts.width);
    if (j < format.size() && format[j] == '.') {
      ++j;
      readNumber(opts.precision);
      // A point without digits means precision 0, as in "%.f".
      if (opts.precision < 0) opts.precision = 0;
    }
    if (j >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    opts.verb = format[j];
    // Moved before the argument check, so the scan goes on after the verb even when the argument
    // is missing.
    i = j;
    if (next >= args.size()) {
      out += "%!";
      out.push_back(opts.verb);
      out += "(MISSING)";
      continue;
    }
    args[next++].Write(out, opts);
  }
  // Leftover arguments are shown and not dropped; this also runs after the break for a missing
  // verb.
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      args[k].Write(out, FormatOptions{});
    }
    out += ")";
  }
  return out;
}

}  // namespace zavropos::logger
