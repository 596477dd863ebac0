// Text forms of the scalar kinds records hold: a float's shortest decimal, date-times in the
// stored and the JSON forms, UUIDs, and the ASCII case-insensitive comparison of names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// The shortest decimal text that reads back as the same float ("0.1", "12.37", "1e+10").
std::string FloatText(float value);
// The shortest decimal text of the decimal the double stands for (FloatAsDecimal).
std::string FloatText(double value);

// The double nearest to the float's shortest decimal (0.1f gives 0.1, not 0.10000000149011612),
// so a stored or written float carries the decimal the cashier saw. Reading it back as a float
// gives the same float.
double FloatAsDecimal(float value);
// The decimal a double stands for. A double that is exactly a float (other than a whole number)
// was widened from one, a price or quantity of an item record say, and stands for the float's
// shortest decimal (12.35f widened is 12.350000381..., and stands for 12.35); any other double
// (196610.01, a line amount past a float's cents) is its own decimal.
double FloatAsDecimal(double value);

// A date-time as stored in SQLite: local time "yyyy-MM-dd HH:mm:ss", with ".fffffffff" (trailing
// zeros dropped) only when the value has a fraction of a second.
std::string TimeSqlText(TimePoint t);

// A date-time as JSON text: RFC 3339 in local time with its offset ("2024-03-18T09:30:00+08:00",
// "Z" for a zero offset), with the fraction of a second only when there is one.
std::string TimeJsonText(TimePoint t);

// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss" with an optional fraction, 'T' or
// a blank between date and time, and an optional zone ("Z", "+08:00", "+0800"); without a zone the
// text is local time. False (and `t` unchanged) when the text is none of these.
bool ParseTime(std::string_view text, TimePoint& t);

// True when the two texts are equal ignoring the case of ASCII letters.
bool EqualFoldAscii(std::string_view a, std::string_view b);

}  // namespace zavropos::model
