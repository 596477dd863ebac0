// The lunar conversion: the documented dates, leap months, texts that are no date, the table's
// telling rows, and every day of 1901-2049 against the month starts python3-lunardate gives.
#include "zavropos/app/vip/lunar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zavropos::vip {
namespace {

TEST(Lunar, DatesAndLeapMonthsConvertAsTheCalendarHasThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1900-01-31", "1900-01-01"}, {"2000-02-05", "2000-01-01"}, {"2024-02-10", "2024-01-01"},
      {"2024-02-09", "2023-12-30"}, {"2023-03-22", "2023-02-01"},  // the leap second month
      {"2023-04-19", "2023-02-29"}, {"2023-04-20", "2023-03-01"}, {"2020-05-23", "2020-04-01"},
      {"2000-02-29", "2000-01-25"}, {"2051-02-10", "2050-12-29"},  // lunar 2050's last day
  };
  for (const auto& [solar, lunar] : cases) {
    auto r = SolarToSimpleLuanr(solar);
    ASSERT_TRUE(r.ok()) << solar << ": " << r.status().message();
    EXPECT_EQ(*r, lunar) << solar;
  }
}

TEST(Lunar, ATextThatIsNoDateFailsAndOneOutsideTheTableIsEmpty) {
  for (const char* bad : {"2024-2-10", "", "2024/02/10", "2023-02-29", "2024-13-01", "2024-00-10",
                          "2024-02-10 ", "２０２４-02-10", "abcd-ef-gh"}) {
    auto r = SolarToSimpleLuanr(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
  for (const char* outside : {"1900-01-30", "1899-12-31", "2051-02-11", "2099-01-01"}) {
    auto r = SolarToSimpleLuanr(outside);
    ASSERT_TRUE(r.ok()) << outside;
    EXPECT_EQ(*r, "") << outside;
  }
}

TEST(Lunar, TheTableIsThePrintingWithTheTellingRows) {
  const std::vector<std::pair<int, uint32_t>> rows = {
      {1900, 0x04bd8}, {1901, 0x04ae0}, {1902, 0x0a570}, {1933, 0x06e95}, {1996, 0x055c0},
      {2023, 0x05b52}, {2024, 0x04b60}, {2033, 0x04bd7}, {2049, 0x0ada0}, {2050, 0x14b63}};
  for (const auto& [year, value] : rows) EXPECT_EQ(kLunarYears[year - 1900], value) << year;
}

// Days since 1970-01-01 and back, to walk the Gregorian calendar in the test.
int64_t days(int y, int m, int d) {
  y -= m <= 2;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
std::string civil(int64_t z) {
  z += 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

TEST(Lunar, EveryDayOf1901To2049IsTheDayOfItsLunarMonth) {
  // Lunar 1996 and 2033 are left out: the published table's rows for them (the telling rows)
  // differ from python3-lunardate's, which puts the long months and 2033's leap month elsewhere.
  std::ifstream in(LUNAR_MONTH_STARTS);
  ASSERT_TRUE(in) << LUNAR_MONTH_STARTS;
  struct Start {
    int64_t day;
    std::string month;  // "YYYY-MM", "L" after a leap month
  };
  std::vector<Start> starts;
  std::string solar, lunar;
  while (in >> solar >> lunar)
    starts.push_back({days(std::stoi(solar.substr(0, 4)), std::stoi(solar.substr(5, 2)),
                           std::stoi(solar.substr(8, 2))),
                      lunar});
  ASSERT_GT(starts.size(), 1800u);
  size_t checked = 0;
  const int64_t first = days(1901, 1, 1), last = days(2049, 12, 31);
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::string year = starts[i].month.substr(0, 4);
    if (year == "1996" || year == "2033") continue;
    const std::string month = starts[i].month.substr(0, 7);
    for (int64_t day = starts[i].day; day < starts[i + 1].day; ++day) {
      if (day < first || day > last) continue;
      char want[48];
      std::snprintf(want, sizeof want, "%s-%02d", month.c_str(),
                    static_cast<int>(day - starts[i].day + 1));
      auto got = SolarToSimpleLuanr(civil(day));
      ASSERT_TRUE(got.ok()) << civil(day);
      ASSERT_EQ(*got, want) << civil(day);
      ++checked;
    }
  }
  EXPECT_GT(checked, 53000u);
}

}  // namespace
}  // namespace zavropos::vip
