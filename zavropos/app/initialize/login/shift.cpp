// The shift rules: shift times as moments, the shift list with its marked shift and the shift
// date, and the checks of a chosen shift.
#include "zavropos/app/initialize/login/shift.h"

#include <chrono>
#include <cstdio>

#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::login {
namespace {

constexpr const char* kNotSet = "00:00:001";

struct Ymd {
  int y = 0, m = 0, d = 0;
};

bool digits(const std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int number(const std::string& s, size_t from, size_t n) { return std::stoi(s.substr(from, n)); }

// "yyyy-mm-dd" of an existing calendar day.
std::optional<Ymd> parseDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4) || !digits(s, 5, 2) ||
      !digits(s, 8, 2)) {
    return std::nullopt;
  }
  Ymd d{number(s, 0, 4), number(s, 5, 2), number(s, 8, 2)};
  if (d.m < 1 || d.m > 12 || d.d < 1 || d.d > 31) return std::nullopt;
  std::tm t = os::LocalTime(os::FromLocal(d.y, d.m, d.d, 12));
  if (t.tm_mday != d.d || t.tm_mon + 1 != d.m) return std::nullopt;  // 2024-02-30
  return d;
}

std::string dateText(const std::tm& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// The local calendar day `offset` days from the day of `at`. Noon keeps a shift of the clock
// (summer time) from landing on the wrong day.
std::string dayText(os::TimePoint at, int offset) {
  std::tm t = os::LocalTime(at);
  return dateText(
      os::LocalTime(os::FromLocal(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + offset, 12)));
}

int64_t unixSeconds(os::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string valueOf(const std::map<std::string, std::string>& params, const std::string& id) {
  auto it = params.find(id);
  return it == params.end() ? std::string() : it->second;
}

bool flagOn(const std::map<std::string, std::string>& params, const std::string& id) {
  auto it = params.find(id);
  return it != params.end() && gfunc::ToInt(gfunc::Loose(it->second)) == 1;
}

struct ShiftRow {
  const char* no;
  const char* text;
  const char* start;
  const char* end;
};
constexpr ShiftRow kShifts[] = {
    {"1", "早班", "pos_m_starttime", "pos_m_endtime"},
    {"2", "中班", "pos_a_starttime", "pos_a_endtime"},
    {"3", "晚班", "pos_n_starttime", "pos_n_endtime"},
    {"4", "预留班", "pos_r_starttime", "pos_r_endtime"},
};

size_t charCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::optional<int64_t> ShiftMoment(const std::string& date, const std::string& time) {
  if (time.size() < 9) return std::nullopt;
  auto d = parseDate(date);
  if (!d) return std::nullopt;
  if (time[8] == '2') {
    std::tm next = os::LocalTime(os::FromLocal(d->y, d->m, d->d + 1, 12));
    *d = Ymd{next.tm_year + 1900, next.tm_mon + 1, next.tm_mday};
  }
  if (time[2] != ':' || time[5] != ':' || !digits(time, 0, 2) || !digits(time, 3, 2) ||
      !digits(time, 6, 2)) {
    return std::nullopt;
  }
  int h = number(time, 0, 2), mi = number(time, 3, 2), s = number(time, 6, 2);
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  return unixSeconds(os::FromLocal(d->y, d->m, d->d, h, mi, s));
}

int32_t HandleShiftTime(const std::string& date, const std::string& time) {
  auto m = ShiftMoment(date, time);
  return m ? static_cast<int32_t>(*m) : 0;
}

ShiftPlan BuildShiftPlan(const std::map<std::string, std::string>& params, bool ctrlBefore,
                         os::TimePoint now) {
  ShiftPlan plan;
  if (params.empty()) return plan;
  if (flagOn(params, "shift_manual")) plan.Manual = true;
  if (flagOn(params, "shift_ctrl")) plan.Ctrl = true;
  if (!(ctrlBefore || plan.Ctrl.value_or(false))) return plan;

  for (const auto& row : kShifts) {
    std::string start = valueOf(params, row.start);
    std::string end = valueOf(params, row.end);
    if (start.empty() || end.empty() || (start == kNotSet && end == kNotSet)) continue;
    plan.List.push_back(ShiftInfo{row.no, row.text, start, end, false});
  }
  if (plan.List.empty()) return plan;

  const int64_t nowSeconds = unixSeconds(now);
  const std::string today = dayText(now, 0);
  auto firstStart = ShiftMoment(today, plan.List.front().StartTime);
  plan.ShiftDate = firstStart && *firstStart < nowSeconds ? today : dayText(now, -1);
  for (auto& shift : plan.List) {
    auto start = ShiftMoment(plan.ShiftDate, shift.StartTime);
    auto end = ShiftMoment(plan.ShiftDate, shift.EndTime);
    if (start && end && *start < nowSeconds && nowSeconds < *end) {
      shift.IsCheck = true;
      break;
    }
  }
  return plan;
}

model::ResultData CheckShiftChoice(const std::string& date, const std::string& shift,
                                   std::string& stamp) {
  if (shift != "1" && shift != "2" && shift != "3" && shift != "4") {
    return model::ResultData::Fail(400, "班次号的只能为[1-4]，请重新输入!");
  }
  if (charCount(date) != 8) return model::ResultData::Fail(400, "日期长度只能为8位，请重新输入!");
  stamp = date + shift;
  return model::ResultData::Ok(nlohmann::ordered_json::array(), "success");
}

}  // namespace zavropos::login
