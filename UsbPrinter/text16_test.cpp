// UTF-16 from the exports to UTF-8: pairs joined, lone halves replaced, the unit limit kept.
#include "UsbPrinter/text16.h"

#include <gmock/gmock.h>

namespace zavropos::usbprinter {
namespace {

// Runs one table of inputs through the converter and compares the UTF-8 bytes, covering null,
// empty, plain, paired, unpaired and length-limited texts.
TEST(Utf16ToUtf8, ConvertsEachCase) {
  // A brace list gets no terminator of its own, so these arrays end in an explicit 0.
  const char16_t lonelyHigh[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lonelyLow[] = {0xDE00, u'c', 0};
  // The zero follows the high half directly, so no unit is left to pair with it.
  const char16_t highAtEnd[] = {u'd', 0xD83D, 0};
  struct Case {
    const char* name;
    const char16_t* in;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"null is empty", nullptr, std::string::npos, ""},
      {"empty", u"", std::string::npos, ""},
      {"ASCII", u"Total 12.80", std::string::npos, "Total 12.80"},
      {"Chinese", u"小票打印 合计", std::string::npos, "小票打印 合计"},
      {"a pair outside the BMP", u"a😀b", std::string::npos,
       "a\xF0\x9F\x98\x80"
       "b"},
      {"a lone high half", lonelyHigh, std::string::npos,
       "a\xEF\xBF\xBD"
       "b"},
      {"a lone low half", lonelyLow, std::string::npos,
       "\xEF\xBF\xBD"
       "c"},
      {"a high half at the end", highAtEnd, std::string::npos, "d\xEF\xBF\xBD"},
      {"cut to the limit", u"0123456789", 4, "0123"},
      {"a limit past the end", u"宋体", 31, "宋体"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since one loop checks them all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.in, c.max), c.want);
  }
}

}  // namespace
}  // namespace zavropos::usbprinter
