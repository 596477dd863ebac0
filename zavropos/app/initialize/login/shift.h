// The branch's shifts: which shifts exist, which one the current moment falls in and on which
// shift date, from the branch's shift parameters; and the checks of a chosen shift. Pure
// functions of their inputs (the moment is passed in), so the shift table is tested with a set
// clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::login {

// One shift of the list the login answers ("shiftList").
struct ShiftInfo {
  std::string ShiftNo;    // "shiftNo": "1" to "4"
  std::string ShiftText;  // "shiftText": "早班", "中班", "晚班", "预留班"
  std::string StartTime;  // "startTime": "hh:mm:ss" followed by the day digit
  std::string EndTime;    // "endTime"
  bool IsCheck = false;   // "isCheck": the shift the moment falls in
};

// What the shift parameters of a branch give at a moment.
struct ShiftPlan {
  std::optional<bool> Manual;  // set only by shift_manual = 1 (a login never clears the flag)
  std::optional<bool> Ctrl;    // set only by shift_ctrl = 1
  std::string ShiftDate;       // "yyyy-mm-dd"; empty without shifts
  std::vector<ShiftInfo> List;
};

// The moment of a shift time on a date ("yyyy-mm-dd"): a ninth character "2" moves to the next
// day; the date and the first eight characters ("hh:mm:ss") read as local time. nullopt for a time
// shorter than nine characters or a text that does not read as a date and time.
std::optional<int64_t> ShiftMoment(const std::string& date, const std::string& time);

// ShiftMoment as the bound HandleShiftTime answers it: Unix seconds as a 32-bit number, 0 when
// there is no valid moment.
int32_t HandleShiftTime(const std::string& date, const std::string& time);

// The shift plan of the branch's parameters (sys_var_id -> sys_var_value; rows with an empty id
// left out by the caller) at `now`. `ctrlBefore` is the shift-control flag as it stands before
// this login (a set flag stays set). No parameters: nothing set, empty list and date.
ShiftPlan BuildShiftPlan(const std::map<std::string, std::string>& params, bool ctrlBefore,
                         os::TimePoint now);

// The shift stamp of a chosen shift: the date (8 characters) followed by the shift ("1" to "4");
// 400 "班次号的只能为[1-4]，请重新输入!" or 400 "日期长度只能为8位，请重新输入!" (the shift checked
// first). `stamp` receives the stamp on success.
model::ResultData CheckShiftChoice(const std::string& date, const std::string& shift,
                                   std::string& stamp);

}  // namespace zavropos::login
