// The one clock of the program. Every reading of "now" goes through Now(), so tests can set time.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace zavropos::os {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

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

}  // namespace zavropos::os
