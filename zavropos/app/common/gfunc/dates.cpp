// Date-time texts and the business date-time.
#include "zavropos/app/common/gfunc/dates.h"

#include <mutex>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::gfunc {
namespace {

std::mutex defMutex;
bool defEnabled = false;
os::TimePoint defTime;

// The moment of a millisecond count, or nothing for 0 and for values that are not numbers.
bool momentOf(const Loose& millis, os::TimePoint& out) {
  auto [ms, err] = ToInt64(millis);
  if (!err.ok() || ms == 0) return false;
  // Outside years 0001-9999 a count is no date (and would overflow the moment's ticks).
  constexpr int64_t kFirst = -62135596800000, kLast = 253402300799999;
  if (ms < kFirst || ms > kLast) return false;
  out = os::TimePoint(std::chrono::seconds(ms / 1000));
  return true;
}

}  // namespace

std::string CurrentTime() { return DateTimeText(os::Now()); }

std::string FormatLayout(os::TimePoint t, std::string_view layout) {
  if (t <= os::TimePoint{}) return "";
  std::tm tm = os::LocalTime(t);
  std::string fmt(layout);
  std::string out(fmt.size() * 4 + 64, '\0');
  size_t n = std::strftime(out.data(), out.size(), fmt.c_str(), &tm);
  out.resize(n);
  return out;
}

os::TimePoint GetDefDateTime() {
  {
    std::lock_guard lock(defMutex);
    if (defEnabled) return defTime;
  }
  return os::Now();
}

void SetDefDateTime(bool enabled, os::TimePoint businessDateTime) {
  std::lock_guard lock(defMutex);
  defEnabled = enabled;
  defTime = businessDateTime;
}

std::string VipDateTimeStr(const Loose& millis) {
  os::TimePoint t;
  return momentOf(millis, t) ? DateTimeText(t) : "";
}

std::string VipDateStr(const Loose& millis) {
  os::TimePoint t;
  return momentOf(millis, t) ? DateTimeText(t).substr(0, 10) : "";
}

os::TimePoint VipDateTime(const Loose& millis) {
  os::TimePoint t;
  return momentOf(millis, t) ? t : os::Now();
}

}  // namespace zavropos::gfunc
