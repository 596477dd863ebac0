// The lunar year table and the conversion of a Gregorian date into it.
#include "zavropos/app/vip/lunar.h"

#include <cstdio>

namespace zavropos::vip {

// Row 2023, 0x05b52, reads: low digit 2, so a leap month follows month 2; bit 16 clear, so that
// leap month has 29 days; bits 15 to 4 (0101 1011 0101) give months 2, 4, 5, 7, 8, 10 and 12 their
// 30 days.
const std::array<uint32_t, 151> kLunarYears = {
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0,  // 1900
    0x09ad0, 0x055d2, 0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540,  // 1908
    0x0d6a0, 0x0ada2, 0x095b0, 0x14977, 0x04970, 0x0a4b0, 0x0b4b5, 0x06a50,  // 1916
    0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970, 0x06566, 0x0d4a0,  // 1924
    0x0ea50, 0x06e95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,  // 1932
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2,  // 1940
    0x0a950, 0x0b557, 0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5d0, 0x14573,  // 1948
    0x052d0, 0x0a9a8, 0x0e950, 0x06aa0, 0x0aea6, 0x0ab50, 0x04b60, 0x0aae4,  // 1956
    0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0, 0x096d0, 0x04dd5,  // 1964
    0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b5a0, 0x195a6,  // 1972
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46,  // 1980
    0x0ab60, 0x09570, 0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58,  // 1988
    0x055c0, 0x0ab60, 0x096d5, 0x092e0, 0x0c960, 0x0d954, 0x0d4a0, 0x0da50,  // 1996
    0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5, 0x0a950, 0x0b4a0,  // 2004
    0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,  // 2012
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260,  // 2020
    0x0ea65, 0x0d530, 0x05aa0, 0x076a3, 0x096d0, 0x04bd7, 0x04ad0, 0x0a4d0,  // 2028
    0x1d0b6, 0x0d250, 0x0d520, 0x0dd45, 0x0b5a0, 0x056d0, 0x055b2, 0x049b0,  // 2036
    0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0, 0x14b63,           // 2044
};

namespace {

// Days since 1970-01-01 of a Gregorian date (proleptic), for any year.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count to the year before, so a leap day is the last day of the shifted
  // year and needs no case of its own.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is lowered by 399 first to round down: year
  // -1 gives era -1, not 0, and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the shifted year from 0: 1 March gives 0, 1 April (153 + 2) / 5 = 31. The -3 wraps as
  // unsigned and the addition wraps it back.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the array unchecked, so callers must have tested it for 1 to 12.
int monthDays(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

int leapMonth(uint32_t info) { return static_cast<int>(info & 0xf); }
int leapDays(uint32_t info) { return leapMonth(info) == 0 ? 0 : (info & 0x10000) ? 30 : 29; }
// The shift runs from 0x8000 for month 1 down to 0x10 for month 12, clear of the leap month's four
// bits.
int ordinaryDays(uint32_t info, int month) { return (info & (0x10000u >> month)) ? 30 : 29; }

int yearDays(uint32_t info) {
  // 348 is twelve months of 29 days; each set bit from 15 down to 4 adds one. Row 2023 has seven,
  // so 355, and its leap month of 29 makes 384.
  int days = 348;
  for (uint32_t bit = 0x8000; bit > 0x8; bit >>= 1)
    if (info & bit) ++days;
  return days + leapDays(info);
}

// Reads without a bounds check: the caller tests the text's length first.
bool digits(const std::string& s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

Result<std::string> SolarToSimpleLuanr(const std::string& date) {
  // The length is tested before anything is indexed, and the digits before std::stoi, which would
  // throw on letters.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digits(date, 0, 4) ||
      !digits(date, 5, 2) || !digits(date, 8, 2))
    return Status::Error("日期格式错误:" + date);
  const int y = std::stoi(date.substr(0, 4));
  const int m = std::stoi(date.substr(5, 2));
  const int d = std::stoi(date.substr(8, 2));
  if (m < 1 || m > 12 || d < 1 || d > monthDays(y, m)) return Status::Error("日期不存在:" + date);
  // The epoch 1900-01-30 is the day before the first day of lunar 1900.
  int64_t offset = daysFromCivil(y, m, d) - daysFromCivil(1900, 1, 30);
  // Offset 1 is 1900-01-31, the table's first day.
  if (offset < 1) return std::string();
  size_t index = 0;
  for (; index < kLunarYears.size(); ++index) {
    const int days = yearDays(kLunarYears[index]);
    // The offset counts from 1, so one equal to the year's length is still its last day.
    if (offset <= days) break;
    offset -= days;
  }
  if (index == kLunarYears.size()) return std::string();
  const uint32_t info = kLunarYears[index];
  const int leap = leapMonth(info);
  int month = 0;
  for (int mm = 1; mm <= 12 && month == 0; ++mm) {
    const int ordinary = ordinaryDays(info, mm);
    if (offset <= ordinary) {
      month = mm;
      break;
    }
    offset -= ordinary;
    // The leap month comes straight after its ordinary month. For 2023-03-22 the offset in the
    // year is 60: less 29 for month 1 and 30 for month 2 leaves 1, the first leap day, written
    // 2023-02-01.
    if (mm == leap) {
      if (offset <= leapDays(info)) {
        month = mm;  // the leap month is written with the number of the month it follows
        break;
      }
      offset -= leapDays(info);
    }
  }
  char out[48];
  std::snprintf(out, sizeof out, "%d-%02d-%02d", 1900 + static_cast<int>(index), month,
                static_cast<int>(offset));
  return std::string(out);
}

}  // namespace zavropos::vip
