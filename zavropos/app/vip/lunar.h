// Today's date in the Chinese lunar calendar, for the members whose birthday is a lunar date: a
// Gregorian "YYYY-MM-DD" becomes the lunar "YYYY-MM-DD" (a leap month carries the number of the
// month it follows, without a mark). The table covers the lunar years 1900 to 2050.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/status.h"

namespace zavropos::vip {

// One entry per lunar year from 1900: bits 0-3 the leap month (0: none); bit 16 - m set when
// month m has 30 days (else 29); bit 16 set when the leap month has 30 days.
extern const std::array<uint32_t, 151> kLunarYears;

// The lunar date of a Gregorian date text of exactly four, two and two digits joined by "-".
// A text that is no such calendar date fails with the reason. Dates before 1900-01-31 or past
// the end of lunar 2050 lie outside the table and give an empty text (no failure).
Result<std::string> SolarToSimpleLuanr(const std::string& date);

}  // namespace zavropos::vip
