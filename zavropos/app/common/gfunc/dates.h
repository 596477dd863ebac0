// Date-time texts of bills and member records, and the business date-time of the sale.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/loose.h"

namespace zavropos::gfunc {

// The current local date-time, "yyyy-mm-dd hh:mm:ss".
std::string CurrentTime();

// The time formatted with a strftime layout in local time; "" for a time at or before
// 1970-01-01 00:00:00 UTC (the zero time of a record never set).
std::string FormatLayout(os::TimePoint t, std::string_view layout);

// The business date-time when the sale parameter "pos_open_defdatetime" is on, else now.
os::TimePoint GetDefDateTime();

// Installs the switch and the business date-time; the sale-parameter loader calls it at every
// load and at every new business date-time. Thread-safe.
void SetDefDateTime(bool enabled, os::TimePoint businessDateTime);

// Member dates: milliseconds since 1970 UTC (read with ToInt64, the remainder of a second
// dropped) as local date-time text, date text ("yyyy-mm-dd") or time. 0 or no number gives ""
// (VipDateTime: the current time).
std::string VipDateTimeStr(const Loose& millis);
std::string VipDateStr(const Loose& millis);
os::TimePoint VipDateTime(const Loose& millis);

}  // namespace zavropos::gfunc
