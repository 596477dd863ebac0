// Text forms of floats, date-times and names used by the record codecs.
#include "zavropos/app/common/model/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace zavropos::model {

std::string FloatText(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string FloatText(double value) {
  value = FloatAsDecimal(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

double FloatAsDecimal(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return value;
  const float f = static_cast<float>(value);
  if (static_cast<double>(f) != value) return value;
  return FloatAsDecimal(f);
}

double FloatAsDecimal(float value) {
  // Whole numbers (most quantities, and every zero) widen exactly: no text needed. The range is
  // checked first: a float past int32's range (or NaN) has no integer to convert to.
  if (value > -16777216.0f && value < 16777216.0f &&
      value == static_cast<float>(static_cast<int32_t>(value))) {
    return static_cast<double>(value);
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  double d = 0;
  auto back = std::from_chars(buf, res.ptr, d);
  // Infinities and NaN have no decimal; a rounding tie the other way (never seen, but cheap to
  // rule out) keeps the widened value so the float always survives.
  if (back.ec != std::errc() || static_cast<float>(d) != value) return static_cast<double>(value);
  return d;
}

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

struct Split {
  std::time_t seconds;
  int64_t nanos;  // 0 .. 999,999,999
};

Split split(TimePoint t) {
  // Whole seconds first: the moment in nanoseconds would overflow past 2262.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto rem = std::chrono::duration_cast<std::chrono::nanoseconds>(t - secs).count();
  return {static_cast<std::time_t>(secs.time_since_epoch().count()), rem};
}

void appendFraction(std::string& out, int64_t nanos) {
  if (nanos == 0) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
  std::string frac(buf);
  while (frac.back() == '0') frac.pop_back();
  out += frac;
}

std::string formatLocal(TimePoint t, char sep, bool zone) {
  Split sp = split(t);
  std::tm tm{};
  localtime_r(&sp.seconds, &tm);
  // An offset with seconds (a zone's local mean time before its standard time, as
  // Asia/Shanghai's +08:05:43 before 1901) has no RFC 3339 form: such a moment is written in UTC,
  // so it reads back as itself.
  if (zone && tm.tm_gmtoff % 60 != 0) gmtime_r(&sp.seconds, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, sep, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf);
  appendFraction(out, sp.nanos);
  if (zone) {
    long off = tm.tm_gmtoff;
    if (off == 0) {
      out += 'Z';
    } else {
      char sign = off < 0 ? '-' : '+';
      if (off < 0) off = -off;
      std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off / 60) % 60);
      out += buf;
    }
  }
  return out;
}

bool digits(std::string_view s, size_t pos, size_t n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string TimeSqlText(TimePoint t) { return formatLocal(t, ' ', false); }

std::string TimeJsonText(TimePoint t) { return formatLocal(t, 'T', true); }

bool ParseTime(std::string_view s, TimePoint& t) {
  int year, mon, day, hour = 0, min = 0, sec = 0;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mon) ||
      s[7] != '-' || !digits(s, 8, 2, day)) {
    return false;
  }
  size_t pos = 10;
  int64_t nanos = 0;
  if (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) {
    if (!digits(s, pos + 1, 2, hour) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, min)) {
      return false;
    }
    pos += 6;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits(s, pos + 1, 2, sec)) return false;
      pos += 3;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int64_t scale = kNanosPerSecond;
        size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          if (scale > 1) {
            scale /= 10;
            nanos += (s[pos] - '0') * scale;
          }
          ++pos;
        }
        if (pos == start) return false;
      }
    }
  }
  bool hasZone = false;
  long offset = 0;
  if (pos < s.size() && s[pos] == ' ') ++pos;  // "2024-03-18 09:30:00 +08:00"
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      hasZone = true;
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      int oh, om;
      bool neg = s[pos] == '-';
      if (!digits(s, pos + 1, 2, oh)) return false;
      size_t mpos = pos + 3;
      if (mpos < s.size() && s[mpos] == ':') ++mpos;
      if (!digits(s, mpos, 2, om)) return false;
      offset = (oh * 3600L + om * 60L) * (neg ? -1 : 1);
      hasZone = true;
      pos = mpos + 2;
    }
  }
  if (pos != s.size()) return false;
  if (mon < 1 || mon > 12 || day < 1 || day > 31 || hour > 23 || min > 59 || sec > 60) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  std::time_t secs;
  if (hasZone) {
    secs = timegm(&tm) - offset;
  } else {
    tm.tm_isdst = -1;
    secs = std::mktime(&tm);
  }
  t = TimePoint(std::chrono::seconds(secs)) +
      std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanos));
  return true;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace zavropos::model
