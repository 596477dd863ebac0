// The settable process clock.
#include "platform/os/clock.h"

#include <memory>
#include <mutex>

namespace zavropos::os {
namespace {
std::mutex clockMutex;
std::shared_ptr<std::function<TimePoint()>> testClock;
}  // namespace

TimePoint Now() {
  std::shared_ptr<std::function<TimePoint()>> clock;
  {
    std::lock_guard lock(clockMutex);
    clock = testClock;
  }
  return clock ? (*clock)() : std::chrono::time_point_cast<Ticks>(Clock::now());
}

void SetClockForTest(std::function<TimePoint()> clock) {
  std::lock_guard lock(clockMutex);
  testClock = clock ? std::make_shared<std::function<TimePoint()>>(std::move(clock)) : nullptr;
}

std::tm LocalTime(TimePoint t) {
  std::time_t secs = ToTimeT(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

TimePoint FromLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return FromTimeT(std::mktime(&tm));
}

int Microseconds(TimePoint t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  int rem = static_cast<int>(us % 1000000);
  return rem < 0 ? rem + 1000000 : rem;
}

std::time_t ToTimeT(TimePoint t) {
  return static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

TimePoint FromTimeT(std::time_t secs) { return TimePoint(std::chrono::seconds(secs)); }

}  // namespace zavropos::os
