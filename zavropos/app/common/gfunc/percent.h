// Percent-encoding of a value for a URL query or path: every byte but letters, digits, "-", "_",
// ".", "~" (and the bytes of `keep`) becomes "%XX" in upper-case hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace zavropos::gfunc {

std::string PercentEncode(std::string_view value, std::string_view keep = {});

}  // namespace zavropos::gfunc
