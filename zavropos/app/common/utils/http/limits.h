// The helpers' fixed time limits, shared by their source files.
#pragma once

#include "zavropos/app/common/utils/http/http.h"

namespace zavropos::http {

// The double's shortest decimal text without exponent (form values).
std::string DoubleFormText(double v);

namespace detail {
// The limits in force (SetTimeLimitsForTest changes them).
TimeLimits Limits();
}  // namespace detail

}  // namespace zavropos::http
