// Clock, path and network identity helpers.
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/net.h"
#include "platform/os/path.h"

namespace zavropos::os {
namespace {

TEST(Path, JoinAcceptsBothSeparators) {
  struct Case {
    const char* dir;
    const char* part;
    const char* want;
  } cases[] = {
      {"/w/", "item.db", "/w/item.db"},
      {"/w", "item.db", "/w/item.db"},
      {"/w/", "\\Log\\", "/w/Log/"},
      {"C:\\till\\", "PrintImage\\a.png", "C:/till/PrintImage/a.png"},
      {"", "a/b", "a/b"},
      {"/w//", "//x", "/w/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.dir, c.part), c.want) << c.dir << " + " << c.part;
  EXPECT_EQ(WithTrailingSeparator("/w"), "/w/");
  EXPECT_EQ(WithTrailingSeparator("/"), "/");
  EXPECT_EQ(WithTrailingSeparator(""), "");
}

TEST(Clock, TestClockReplacesAndRestores) {
  auto fixed = FromLocal(2024, 3, 18, 23, 59, 58);
  SetClockForTest([fixed] { return fixed; });
  EXPECT_EQ(Now(), fixed);
  auto tm = LocalTime(Now());
  EXPECT_EQ(tm.tm_year + 1900, 2024);
  EXPECT_EQ(tm.tm_mday, 18);
  EXPECT_EQ(tm.tm_hour, 23);
  SetClockForTest(nullptr);
  EXPECT_GT(Now(), fixed);
  EXPECT_EQ(Microseconds(fixed + std::chrono::microseconds(1234)), 1234);
}

TEST(Net, LocalMacIsEmptyOrTwelveUpperHexDigits) {
  std::string mac = GetLocalMac();
  if (mac.empty()) GTEST_SKIP() << "no network interface with a hardware address";
  ASSERT_EQ(mac.size(), 12u);
  EXPECT_NE(mac, "000000000000");
  for (char c : mac) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << mac;
}

}  // namespace
}  // namespace zavropos::os
