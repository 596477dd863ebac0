// Conversions between the exports' UTF-16 and the UTF-8 of pango and the file system.
#include "UsbPrinter/text16.h"

#include <cstdint>

namespace zavropos::usbprinter {
namespace {

// Turns zero-terminated UTF-16 into UTF-8. The text is measured first, up to the unit limit, then
// decoded one code point at a time and encoded into one to four bytes. A surrogate half without
// its partner comes out as the replacement character.
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits) {
  std::string out;
  if (!text) return out;
  std::size_t n = 0;
  while (n < maxUnits && text[n] != 0) ++n;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u = text[i];
    // The bound is n, not the real end of the text, so a pair split by the unit limit counts as a
    // lone high half.
    if (isHigh(u) && i + 1 < n && isLow(text[i + 1])) {
      // For 0xD83D 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      appendUtf8(out, cp);
      // Steps over the low half, which would otherwise be replaced as unpaired.
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace zavropos::usbprinter
