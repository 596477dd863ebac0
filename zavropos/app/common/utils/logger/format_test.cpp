// The formatter's verbs and the forms of a Status in a message.
#include <gtest/gtest.h>

#include "platform/base/format.h"
#include "zavropos/app/common/utils/logger/stack.h"

namespace zavropos::logger {
namespace {

// Pins down the exact texts that the formatter and the stack helpers produce. The Format tests
// cover verbs, padding, mismatched arguments and the forms of a Status; the Stack tests cover how
// a source path and line become a short frame name and how WithStack attaches such names to an
// error. Frames recorded there are what %+v prints.
TEST(Format, Verbs) {
  EXPECT_EQ(Format("%s=%d", "qty", 3), "qty=3");
  EXPECT_EQ(Format("%t %v", true, false), "true false");
  // A float prints with its own shortest digits, 0.1, not with those of the widened double.
  EXPECT_EQ(Format("%v %v", 0.1f, 2.5), "0.1 2.5");
  EXPECT_EQ(Format("%.2f|%6.2f|%-6d|%06d", 12.345, 1.5, 42, -42), "12.35|  1.50|42    |-00042");
  EXPECT_EQ(Format("%q", std::string("a\"b\n")), "\"a\\\"b\\n\"");
  EXPECT_EQ(Format("%q", "金额"), "\"金额\"");
  EXPECT_EQ(Format("%x %X %02x", 255, 255, 7), "ff FF 07");
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%s %d", "only"), "only %!d(MISSING)");
  EXPECT_EQ(Format("%s", "a", 7), "a%!(EXTRA 7)");
  // Width and precision count characters, not bytes: "金" is three bytes in UTF-8 but still gets
  // four spaces to fill five places.
  EXPECT_EQ(Format("%5s|%-5s|%.1s", "金", "ab", "金额"), "    金|ab   |金");
  std::string_view sv = "view";
  EXPECT_EQ(Format("%v", sv), "view");
  nlohmann::json j = {{"a", 1}};
  EXPECT_EQ(Format("%v", j), "{\"a\":1}");
}

TEST(Format, StatusForms) {
  Status plain = Status::Error("打开失败 \"x\"");
  EXPECT_EQ(Format("%v|%s|%+v", plain, plain, plain), "打开失败 \"x\"|打开失败 \"x\"|打开失败 \"x\"");
  EXPECT_EQ(Format("%q", plain), "\"打开失败 \\\"x\\\"\"");
  EXPECT_EQ(Format("[%d]", plain), "[]");  // other verbs write nothing

  Status noFrames = plain.Wrap({});
  EXPECT_EQ(Format("%+v", noFrames), plain.message());
  Status framed = plain.Wrap({"common_gfunc_gfunc_1013", "main_57"});
  EXPECT_EQ(Format("%+v", framed), "打开失败 \"x\"\r\ncommon_gfunc_gfunc_1013\r\nmain_57\r\n");
  EXPECT_EQ(Format("%v", framed), plain.message());
  // A second Wrap adds a group after the first; the first ends in a line break, so an empty line
  // separates them.
  Status twice = framed.Wrap({"sale_sale_9"});
  EXPECT_EQ(Format("%s%+v", "x:", twice),
            "x:打开失败 \"x\"\r\ncommon_gfunc_gfunc_1013\r\nmain_57\r\n\r\nsale_sale_9\r\n");
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Format("%+v", Status()), "");
}

TEST(Stack, FrameTexts) {
  std::string root = ZAVRO_SOURCE_DIR;
  struct Case {
    std::string path;
    int line;
    // An empty text means that the frame is left out of the program's own frames, as for platform
    // and system sources.
    const char* want;
  } cases[] = {
      {root + "/zavropos/app/common/gfunc/gfunc.cpp", 1013, "common_gfunc_gfunc_1013"},
      {root + "/zavropos/main.cpp", 57, "main_57"},
      {root + "/oriaview/app.cpp", 3, "app_3"},
      {root + "/platform/webshell/server.cpp", 10, ""},
      {root + "/platform/os/main.cpp", 10, ""},
      {"/usr/include/c++/12/bits/shared_ptr.h", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameText(c.path, c.line), c.want) << c.path;
}

TEST(Stack, SourcePathsAreAbsoluteAndNormal) {
  // With no compile directory a relative name can't be resolved and stays as it is.
  struct Case {
    const char* name;
    const char* compDir;
    const char* want;
  } cases[] = {
      {"/src/zavropos/app.cpp", "/src/build/default", "/src/zavropos/app.cpp"},
      {"../../zavropos/app.cpp", "/src/build/default", "/src/zavropos/app.cpp"},
      {"/src/build/default/../../zavropos/app.cpp", nullptr, "/src/zavropos/app.cpp"},
      {"zavropos/./main.cpp", "/src", "/src/zavropos/main.cpp"},
      {"../csu/libc-start.c", nullptr, "../csu/libc-start.c"},
      {"", "/src", ""},
      {nullptr, "/src", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SourcePath(c.name, c.compDir), c.want) << (c.name ? c.name : "(null)");
  }
}

// The expected frame text ends in the source line of this call, so adding or removing lines above
// it means changing that number too.
Status failDeep() { return WithStack(Status::Error("deep")); }  // the first frame's line

TEST(Stack, WithStackRecordsOwnFramesInnermostFirst) {
  EXPECT_TRUE(WithStack(Status()).ok());
  Status s = failDeep();
  ASSERT_FALSE(s.frames().empty()) << "built without line tables?";
  EXPECT_EQ(s.frames()[0], "common_utils_logger_format_test_82");
  EXPECT_LE(s.frames().size(), 32u);
  EXPECT_EQ(s.message(), "deep");
}

TEST(Format, AHugeWidthOrPrecisionIsCapped) {
  // 2147483648 is one more than a 32-bit int can hold; the width is cut to 1024. The next case
  // adds one for the bar, the last two for "0.".
  EXPECT_EQ(Format("%2147483648d", 1).size(), 1024u);
  EXPECT_EQ(Format("%99999999999999999999s|", "x").size(), 1025u);
  EXPECT_LE(Format("%.99999999999f", 0.5).size(), 1026u);
}

}  // namespace
}  // namespace zavropos::logger
