// The one clock of the program. Every reading of "now" goes through Now(), so tests can set time.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace zavropos::os {

using Clock = std::chrono::system_clock;
// Moments are counted in tenths of a microsecond: 64 bits of them reach from before year 0001
// past 9999, where a count of nanoseconds would end in 2262 and begin in 1678.
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using TimePoint = std::chrono::time_point<Clock, Ticks>;

// The current moment: the system clock, or the function installed by SetClockForTest.
TimePoint Now();

// Replaces the clock for the rest of the process (nullptr restores the system clock).
// Thread-safe; meant for tests only.
void SetClockForTest(std::function<TimePoint()> clock);

// Broken-down local time of a moment (localtime_r).
std::tm LocalTime(TimePoint t);

// Local wall time to a moment (mktime); fields out of range are normalised.
TimePoint FromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Microseconds past the whole second of a moment (0..999999).
int Microseconds(TimePoint t);

// Whole seconds since 1970 UTC of a moment (rounded down) and back.
std::time_t ToTimeT(TimePoint t);
TimePoint FromTimeT(std::time_t secs);

}  // namespace zavropos::os
