// Values from outside: the nesting limit, the reasons and the excerpts.
#include "platform/base/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace zavropos::base {
namespace {

std::string nested(int depth, char open, char close) {
  return std::string(size_t(depth), open) + std::string(size_t(depth), close);
}

TEST(Json, DepthCountsBracketsOutsideStrings) {
  struct Row {
    const char* text;
    int depth;
  };
  const Row rows[] = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[1,{"b":[]}]})", 4},
      {R"(["[[[[", "\"[[["])", 1},
      {R"({"a":"}}}}","b":[[]]})", 3},
  };
  for (const auto& row : rows)
    EXPECT_EQ(JsonDepth(row.text, kJsonDepthLimit), row.depth) << row.text;
  EXPECT_EQ(JsonDepth(nested(10, '[', ']'), 5), 6);
}

TEST(Json, AMillionLevelsAreRefusedWithAReasonAndAReasonableDepthIsRead) {
  std::string objects;
  for (int i = 0; i < 1000000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(1000000, '}');
  for (const std::string& deep : {nested(1000000, '[', ']'), objects}) {
    std::string why;
    auto j = ParseJson(deep, &why);
    EXPECT_TRUE(j.is_discarded());
    EXPECT_EQ(why, "nested deeper than 512 levels");
  }
  auto ok = ParseJson(nested(kJsonDepthLimit, '[', ']'));
  EXPECT_FALSE(ok.is_discarded());
  EXPECT_TRUE(ParseJson(nested(kJsonDepthLimit + 1, '[', ']')).is_discarded());
  // An unclosed deep prefix is refused as deep, not walked.
  EXPECT_TRUE(ParseJson(std::string(2000000, '[')).is_discarded());
}

TEST(Json, ATextAboveTheSizeLimitIsRefusedUnreadAndOneAtTheLimitIsRead) {
  std::string atLimit = "\"" + std::string(kJsonSizeLimit - 2, 'x') + "\"";
  EXPECT_TRUE(ParseJson(atLimit).is_string());
  std::string fifty = "[" + std::string(50u << 20, ' ') + "]";
  std::string why;
  EXPECT_TRUE(ParseJson(fifty, &why).is_discarded());
  EXPECT_EQ(why, "larger than 16777216 bytes (52428802)");
  EXPECT_EQ(JsonRefusal(fifty), why);
  EXPECT_EQ(JsonRefusal("[[1]]"), "");
  EXPECT_EQ(JsonRefusal("[[1]]", 1), "nested deeper than 1 levels");
}

TEST(Json, TheLimitIsASettingOfTheProcess) {
  SetJsonDepthLimit(8);
  std::string why;
  EXPECT_TRUE(ParseJson(nested(9, '[', ']'), &why).is_discarded());
  EXPECT_EQ(why, "nested deeper than 8 levels");
  EXPECT_FALSE(ParseJson(nested(8, '[', ']')).is_discarded());
  SetJsonDepthLimit(0);
  EXPECT_EQ(JsonDepthLimit(), kJsonDepthLimit);
}

TEST(Json, TextThatIsNoJsonGivesAnExcerptOfItself) {
  std::string why;
  std::string junk = "<html>" + std::string(5000, 'x');
  EXPECT_TRUE(ParseJson<nlohmann::json>(junk, &why).is_discarded());
  EXPECT_LT(why.size(), 300u);
  EXPECT_EQ(why.substr(0, 22), "not a JSON text: <html");
  EXPECT_NE(why.find("(5006 bytes)"), std::string::npos);
}

TEST(Json, ExcerptsKeepShortTextsAndCutLongOnesOnACharacter) {
  EXPECT_EQ(Excerpt("短文"), "短文");
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "价";  // three bytes each
  std::string cut = Excerpt(chinese, 10);
  EXPECT_EQ(cut, "价价价...(300 bytes)");
  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 10000; ++i) big.push_back(i);
  EXPECT_LE(JsonExcerpt(big).size(), kExcerptBytes + 20);
}

// Reading outside text with nlohmann's own parse skips both limits, so a reader added later that
// calls it directly is caught here rather than by the first hostile answer. Re-reading a value's
// own text (a dump, a record's codec) is no outside text and may use it.
TEST(Json, NoProgramSourceReadsJsonPastTheLimitedReader) {
  namespace fs = std::filesystem;
  const fs::path root = ZAVRO_SOURCE_DIR;
  const std::regex call(R"(::parse\s*\()");
  const std::regex ownText(R"(::parse\s*\((\w+\.dump\(|ToJsonText\())");
  auto isTestSource = [](const std::string& rel) {
    for (const char* mark : {"_test.", "fixture", "test_support", "/testing/", "/frontend/"})
      if (rel.find(mark) != std::string::npos) return true;
    return false;
  };
  std::vector<std::string> found;
  int scanned = 0;
  for (const char* top : {"zavropos", "oriaview", "UsbPrinter", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp")) continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      if (isTestSource(rel) || rel == "platform/base/json.h") continue;
      ++scanned;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        if (std::regex_search(line, call) && !std::regex_search(line, ownText))
          found.push_back(rel + ":" + std::to_string(n) + ": " + line);
      }
    }
  }
  EXPECT_GT(scanned, 100);
  std::ostringstream list;
  for (const auto& f : found) list << f << "\n";
  EXPECT_TRUE(found.empty()) << "read these through base::ParseJson:\n" << list.str();
}

}  // namespace
}  // namespace zavropos::base
