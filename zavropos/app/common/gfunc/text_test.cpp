// Text, column, date, masking, identifier and scramble helpers.
#include "zavropos/app/common/gfunc/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "zavropos/app/common/gfunc/dates.h"

namespace zavropos::gfunc {
namespace {

struct Rec {
  int a = 0;
  std::string b;
};
void to_json(nlohmann::json& j, const Rec& r) {
  j = nlohmann::json::object();
  if (r.a) j["a"] = r.a;
  if (!r.b.empty()) j["b"] = r.b;
}

TEST(ToString, EveryKind) {
  EXPECT_EQ(ToString(12.3f), "12.3");
  EXPECT_EQ(ToString(0.1f), "0.1");
  EXPECT_EQ(ToString(1e21), "1000000000000000000000");
  EXPECT_EQ(ToString(true), "true");
  EXPECT_EQ(ToString(int64_t{-5}), "-5");
  EXPECT_EQ(ToString("{}"), "");
  EXPECT_EQ(ToString(std::string("abc")), "abc");
  EXPECT_EQ(ToString(Rec{}), "") << "an empty record";
  EXPECT_EQ(ToString(Rec{1, "x"}), "{\"a\":1,\"b\":\"x\"}");
  EXPECT_EQ(ToString(std::vector<uint8_t>{'h', 'i'}), "hi");
  EXPECT_EQ(ToString(nullptr), "");
  EXPECT_EQ(ToString(Loose()), "");
  EXPECT_EQ(ToString(Loose(2.5f)), "2.5");
  EXPECT_EQ(ToString(os::FromLocal(2024, 3, 18, 9, 5, 0)), "2024-03-18 09:05:00");
  EXPECT_EQ(ToString(nlohmann::json("\xff")), "") << "JSON that cannot be written";
}

TEST(Columns, DisplayWidth) {
  struct Case {
    const char* s;
    int width;
  } cases[] = {
      {"abc", 3},    {"中文", 4},     {"ＡＢ", 4},  // full-width letters
      {"，。", 4},   {"e\u0301", 1},  {"a\tb", 2},  // combining mark, control
      {"\u200b", 0}, {"·", 1},        {"", 0},      // zero width, ambiguous
      {"\xff", 1},   {"👍🏽", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.s), c.width) << c.s;
}

TEST(Columns, Substring) {
  struct Case {
    const char* s;
    int start, length;
    const char* want;
  } cases[] = {
      {"中文abc", 0, 3, "中"}, {"abcdef", 2, 3, "cde"}, {"abc", 5, 2, ""},
      {"abc", -1, 2, "abc"},   {"abc", 0, -1, ""},      {"a\tbc", 0, 3, "a\t"},
      {"abc", 1, 10, "bc"},    {"中文", 0, 4, "中文"},  {"é1", 0, 2, "é"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substring(c.s, c.start, c.length), c.want)
        << c.s << " " << c.start << " " << c.length;
  }
}

TEST(Columns, StrPadAndAlignment) {
  struct Case {
    const char* s;
    int n;
    const char* fill;
    const char* side;
    std::string want;
  } cases[] = {
      {"abc", 6, "*", "1", "abc***"},
      {"abc", 6, "*", "0", "***abc"},
      {"abc", 3, "*", "1", "abc"},
      {"abc", 6, "xy", "0", "xyxyabc"},
      {"abc", 4, "xy", "0", "yabc"},
      {"中文字", 10, " ", "1", "中文字    "},
      {"中文中文中文中文", 20, " ", "1", "中文中文中文中文    "},  // width 16: 4 to 20
      {"云端新品饼干", 20, " ", "1", "云端新品饼干        "},
      {"翠屿测试商户", 40, " ", "0", std::string(28, ' ') + "翠屿测试商户"},
      {"中文", 3, " ", "1", "中文"},
      {"abc", 6, "", "1", "abc"},
      {"ab", 4, "中", "0", "中ab"},
      {"ab", 3, "中", "0", "ab"},  // the cut fill has no whole character left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrPad(c.s, c.n, c.fill, c.side), c.want) << c.s << " to " << c.n;
  }
  EXPECT_EQ(PrintStrAlign("ab", 7, "Right"), "     ab");
  EXPECT_EQ(PrintStrAlign("ab", 7, "Center"), "  ab   ");
  EXPECT_EQ(PrintStrAlign("ab", 7, "Left"), "ab     ");
  EXPECT_EQ(PrintStrAlign("ab", 0, "Right"), "");
  EXPECT_EQ(PrintStrAlign("abcdefgh", 7, "Right"), "abcdefgh");
  EXPECT_EQ(PrintStrAlign("可乐", 8, "Right"), "    可乐");
  EXPECT_EQ(DisplayWidth(PrintStrAlign("可乐", 8, "Center")), 8);
  // A header of six and more wide characters is centred on the line's width like any other.
  EXPECT_EQ(PrintStrAlign("翠屿测试商户", 40, "Center"),
            std::string(14, ' ') + "翠屿测试商户" + std::string(14, ' '));
}

TEST(Masking, NamesAndMobiles) {
  EXPECT_EQ(HideVipName("张三丰"), "张**丰");
  EXPECT_EQ(HideVipName("李四"), "李**");
  EXPECT_EQ(HideVipName("王"), "王**");
  EXPECT_EQ(HideVipName(""), "");
  EXPECT_EQ(HideMobileNum("13812345678"), "138****5678");
  EXPECT_EQ(HideMobileNum("12345"), "12***");
  EXPECT_EQ(HideMobileNum("1"), "1**");
  EXPECT_EQ(HideMobileNum(""), "");
  EXPECT_EQ(HideMobileNum("中文"), "中***") << "no half character";
  EXPECT_EQ(HideMobileNum("a中"), "a***");
}

// The pages mask what they show with their own copy of these helpers; both follow this table.
TEST(Masking, TheSharedTableOfCasesHolds) {
  std::ifstream in(ZAVRO_MASKING_CASES);
  ASSERT_TRUE(in) << ZAVRO_MASKING_CASES;
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_FALSE(table.at("HideVipName").empty());
  ASSERT_FALSE(table.at("HideMobileNum").empty());
  for (const auto& c : table.at("HideVipName"))
    EXPECT_EQ(HideVipName(c.at(0).get<std::string>()), c.at(1).get<std::string>()) << c.dump();
  for (const auto& c : table.at("HideMobileNum"))
    EXPECT_EQ(HideMobileNum(c.at(0).get<std::string>()), c.at(1).get<std::string>()) << c.dump();
}

TEST(Identifiers, Md5GuidAndBarcodes) {
  EXPECT_EQ(Md5Utf8("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Utf8("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string g = GetGuid();
    ASSERT_EQ(g.size(), 32u);
    EXPECT_EQ(g[12], '4') << "version 4";
    EXPECT_NE(std::string("89ab").find(g[16]), std::string::npos) << "RFC 4122 variant";
    for (char c : g) EXPECT_NE(std::string("0123456789abcdef").find(c), std::string::npos);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_TRUE(IsBarCode("6901234567892"));
  EXPECT_FALSE(IsBarCode("6801234567892"));
  EXPECT_FALSE(IsBarCode("690123456789"));
  EXPECT_FALSE(IsBarCode("69012345678921"));
  EXPECT_FALSE(IsBarCode("69012345678a2"));
}

TEST(Scramble, EncryptAndDecrypt) {
  EXPECT_EQ(Encrypt("abc"), "c`]");  // code points 99, 96, 93
  EXPECT_EQ(Encrypt(""), "");
  EXPECT_EQ(Decrypt(""), "");
  EXPECT_EQ(Encrypt("x"), "t") << "a single character shifts down by 4";
  EXPECT_EQ(Decrypt("t"), "x");
  for (const std::string& s : {std::string("Passw0rd!"), std::string("收银员123"),
                               std::string("a b\tc"), std::string("🙂ok")}) {
    EXPECT_EQ(Decrypt(Encrypt(s)), s) << s;
    EXPECT_NE(Encrypt(s), s);
  }
  // Shifted below 0: the replacement character.
  EXPECT_EQ(Encrypt(std::string("\x01", 1)), "\xEF\xBF\xBD");
}

TEST(Dates, TextsLayoutsAndMemberDates) {
  auto t = os::FromLocal(2024, 3, 18, 9, 5, 7);
  os::SetClockForTest([t] { return t; });
  EXPECT_EQ(CurrentTime(), "2024-03-18 09:05:07");
  EXPECT_EQ(FormatLayout(t, "%Y%m%d"), "20240318");
  EXPECT_EQ(FormatLayout(os::TimePoint{}, "%Y"), "");
  EXPECT_EQ(FormatLayout(os::TimePoint{} + std::chrono::seconds(1), "%Y").size(), 4u);

  EXPECT_EQ(GetDefDateTime(), t);
  auto business = os::FromLocal(2024, 1, 2, 3, 4, 5);
  SetDefDateTime(true, business);
  EXPECT_EQ(GetDefDateTime(), business);
  SetDefDateTime(false, business);
  EXPECT_EQ(GetDefDateTime(), t);

  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(business.time_since_epoch()).count() +
      999;
  EXPECT_EQ(VipDateTimeStr(ms), "2024-01-02 03:04:05");
  EXPECT_EQ(VipDateTimeStr(std::to_string(ms)), "2024-01-02 03:04:05");
  EXPECT_EQ(VipDateStr(static_cast<double>(ms)), "2024-01-02");
  EXPECT_EQ(VipDateTimeStr(0), "");
  EXPECT_EQ(VipDateTimeStr("abc"), "");
  EXPECT_EQ(VipDateStr(Loose()), "");
  EXPECT_EQ(VipDateTime(0), t);
  EXPECT_EQ(VipDateTime(ms), business);
  // The far end of the calendar (local time being UTC in the tests); past the ends no date.
  struct Row {
    int64_t ms;
    const char* text;
  };
  const Row rows[] = {
      {253402300799999, "9999-12-31 23:59:59"},
      {9223372036854775807, ""},
      {-9223372036854775807, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(VipDateTimeStr(row.ms), row.text) << row.ms;
  os::SetClockForTest(nullptr);
}

}  // namespace
}  // namespace zavropos::gfunc
