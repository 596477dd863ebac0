// The shift table with a set clock: which shifts are listed, which one is marked and on which
// shift date, overnight shifts included; and the checks of a chosen shift.
#include "zavropos/app/initialize/login/shift.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zavropos::login {
namespace {

using Params = std::map<std::string, std::string>;

// Builds a moment from local wall-clock parts, with minutes defaulting to 0. ShiftMoment reads its
// texts as local time too, so both sides of a comparison follow the machine's time zone.
os::TimePoint at(int y, int m, int d, int h, int mi = 0) { return os::FromLocal(y, m, d, h, mi); }

// Map insert keeps keys that already exist, so `extra` cannot replace the two flags set here. A
// case that needs other flags builds its Params directly.
Params withShifts(Params extra) {
  Params p = {{"shift_ctrl", "1"}, {"shift_manual", "1"}};
  p.insert(extra.begin(), extra.end());
  return p;
}

// The number of the first marked shift, or "" when none is, so a case can expect "no shift" as
// plain text.
std::string marked(const ShiftPlan& plan) {
  for (const auto& s : plan.List) {
    if (s.IsCheck) return s.ShiftNo;
  }
  return "";
}

// Joins the numbers in list order, so one comparison with "123" checks both which shifts are
// listed and their order.
std::string numbers(const ShiftPlan& plan) {
  std::string out;
  for (const auto& s : plan.List) out += s.ShiftNo;
  return out;
}

TEST(ShiftPlan, TableWithASetClock) {
  // The ninth character of a time is its day digit: the night shift runs from 22:00 on the shift
  // date to 06:00 on the day after it.
  const Params dayShifts = withShifts({{"pos_m_starttime", "08:00:001"},
                                       {"pos_m_endtime", "14:00:001"},
                                       {"pos_a_starttime", "14:00:001"},
                                       {"pos_a_endtime", "22:00:001"},
                                       {"pos_n_starttime", "22:00:001"},
                                       {"pos_n_endtime", "06:00:002"}});
  const Params nightOnly =
      withShifts({{"pos_n_starttime", "22:00:001"}, {"pos_n_endtime", "06:00:002"}});
  struct Case {
    const char* name;
    Params params;
    os::TimePoint now;
    std::string list, date, marked;
  };
  // At 01:00 on 19 March the night shift dated the 19th has not begun, but the one dated the 18th
  // runs until 06:00 on the 19th, so the expected date is 2024-03-18. The same step back from 1
  // March gives 29 February, as 2024 is a leap year.
  const Case cases[] = {
      {"morning", dayShifts, at(2024, 3, 18, 9), "123", "2024-03-18", "1"},
      {"afternoon", dayShifts, at(2024, 3, 18, 15, 30), "123", "2024-03-18", "2"},
      {"overnight at 23:00: today, night shift", nightOnly, at(2024, 3, 18, 23), "3", "2024-03-18",
       "3"},
      {"overnight at 01:00: yesterday, night shift", nightOnly, at(2024, 3, 19, 1), "3",
       "2024-03-18", "3"},
      {"01:00 with a morning shift first: yesterday's night shift", dayShifts, at(2024, 3, 19, 1),
       "123", "2024-03-18", "3"},
      {"the first day of a month looks back into the last one", nightOnly, at(2024, 3, 1, 1), "3",
       "2024-02-29", "3"},
      {"a shift boundary belongs to no shift (strict)", dayShifts, at(2024, 3, 18, 14), "123",
       "2024-03-18", ""},
      {"between shifts nothing is marked",
       withShifts({{"pos_m_starttime", "08:00:001"}, {"pos_m_endtime", "12:00:001"}}),
       at(2024, 3, 18, 13), "1", "2024-03-18", ""},
      {"all times not set: no list, no date",
       withShifts({{"pos_m_starttime", "00:00:001"},
                   {"pos_m_endtime", "00:00:001"},
                   {"pos_a_starttime", "00:00:001"},
                   {"pos_a_endtime", "00:00:001"}}),
       at(2024, 3, 18, 9), "", "", ""},
      {"a shift with one time missing is left out",
       withShifts({{"pos_m_starttime", "08:00:001"},
                   {"pos_a_starttime", "14:00:001"},
                   {"pos_a_endtime", "22:00:001"}}),
       at(2024, 3, 18, 15), "2", "2024-03-18", "2"},
      {"without shift control: no list",
       Params{{"pos_m_starttime", "08:00:001"}, {"pos_m_endtime", "14:00:001"}}, at(2024, 3, 18, 9),
       "", "", ""},
  };
  for (const auto& c : cases) {
    // With the earlier flag false, the shifts are listed only through shift_ctrl = 1 in the
    // parameters; the last case lacks it and expects nothing.
    ShiftPlan plan = BuildShiftPlan(c.params, false, c.now);
    EXPECT_EQ(numbers(plan), c.list) << c.name;
    EXPECT_EQ(plan.ShiftDate, c.date) << c.name;
    EXPECT_EQ(marked(plan), c.marked) << c.name;
  }
}

TEST(ShiftPlan, FlagsAreOnlyEverSet) {
  // Without rows nothing changes; "0" does not clear a flag set by an earlier login.
  ShiftPlan none = BuildShiftPlan({}, true, at(2024, 3, 18, 9));
  // An empty optional tells the caller to leave its flag as it is, which differs from a value of
  // false.
  EXPECT_FALSE(none.Ctrl.has_value());
  EXPECT_FALSE(none.Manual.has_value());
  EXPECT_TRUE(none.List.empty());

  ShiftPlan off = BuildShiftPlan({{"shift_ctrl", "0"},
                                  {"shift_manual", "0"},
                                  {"pos_m_starttime", "08:00:001"},
                                  {"pos_m_endtime", "14:00:001"}},
                                 /*ctrlBefore=*/true, at(2024, 3, 18, 9));
  EXPECT_FALSE(off.Ctrl.has_value());
  EXPECT_FALSE(off.Manual.has_value());
  EXPECT_EQ(marked(off), "1");  // the earlier flag still lists the shifts

  ShiftPlan on =
      BuildShiftPlan({{"shift_ctrl", "1"}, {"shift_manual", "01"}}, false, at(2024, 3, 18, 9));
  // Comparing the optional itself with true also fails when it is empty. No shift times are given
  // here, so the flags do not depend on a list.
  EXPECT_EQ(on.Ctrl, true);
  EXPECT_EQ(on.Manual, true);  // read as a number
}

TEST(ShiftMoment, DayDigitTimesAndBadTexts) {
  // ShiftMoment answers whole Unix seconds, so the clock's time point is reduced to the same unit
  // before comparing.
  auto secs = [](os::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  EXPECT_EQ(ShiftMoment("2024-03-18", "22:00:001"), secs(at(2024, 3, 18, 22)));
  EXPECT_EQ(ShiftMoment("2024-03-18", "06:30:002"), secs(at(2024, 3, 19, 6, 30)));
  // The day digit must carry over month and year: 31 December with "2" is 1 January 2025.
  EXPECT_EQ(ShiftMoment("2024-12-31", "06:00:002"), secs(at(2025, 1, 1, 6)));
  EXPECT_EQ(HandleShiftTime("2024-03-18", "22:00:001"), secs(at(2024, 3, 18, 22)));
  // "22:00:00" has only eight characters and so no day digit; the others are empty or do not read
  // as a time. HandleShiftTime turns each nullopt into 0.
  for (const char* bad : {"22:00:00", "", "2x:00:001", "25:00:001"}) {
    EXPECT_FALSE(ShiftMoment("2024-03-18", bad).has_value()) << bad;
    EXPECT_EQ(HandleShiftTime("2024-03-18", bad), 0) << bad;
  }
  for (const char* bad : {"20240318", "2024-02-30", "2024-13-01", ""}) {
    EXPECT_FALSE(ShiftMoment(bad, "08:00:001").has_value()) << bad;
  }
}

TEST(ShiftChoice, DateAndShiftChecks) {
  struct Case {
    const char* date;
    const char* shift;
    int code;
    const char* msg;
  };
  // The row "2024031" with "0" breaks both rules and expects the shift's message, which fixes the
  // order of the checks.
  const Case cases[] = {
      {"20240318", "1", 200, "success"},
      {"20240318", "4", 200, "success"},
      {"2024031", "1", 400, "日期长度只能为8位，请重新输入!"},
      {"20240318", "5", 400, "班次号的只能为[1-4]，请重新输入!"},
      {"2024031", "0", 400, "班次号的只能为[1-4]，请重新输入!"},
      {"20240318", "", 400, "班次号的只能为[1-4]，请重新输入!"},
  };
  for (const auto& c : cases) {
    // A preset text shows that a refused choice leaves `stamp` untouched.
    std::string stamp = "kept";
    auto r = CheckShiftChoice(c.date, c.shift, stamp);
    EXPECT_EQ(r.Code, c.code) << c.date << " " << c.shift;
    EXPECT_EQ(r.Msg, c.msg) << c.date << " " << c.shift;
    // For "20240318" and "1" the stamp is "202403181".
    EXPECT_EQ(stamp, c.code == 200 ? std::string(c.date) + c.shift : "kept");
    if (c.code == 200) {
      EXPECT_TRUE(r.Data.is_array() && r.Data.empty());
    }
  }
}

}  // namespace
}  // namespace zavropos::login
