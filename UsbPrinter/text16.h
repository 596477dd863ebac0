// UTF-16 texts as they cross the library's exports, to and from the UTF-8 used inside.
#pragma once

#include <cstddef>
#include <string>

namespace zavropos::usbprinter {

// The zero-terminated UTF-16 text at `text` as UTF-8, reading at most `maxUnits` code units. A
// null pointer is the empty text; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits = std::string::npos);

}  // namespace zavropos::usbprinter
