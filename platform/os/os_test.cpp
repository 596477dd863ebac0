// Clock, path, file, network identity, message box, power, screen and library helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/dynlib.h"
#include "platform/os/files.h"
#include "platform/os/msgbox.h"
#include "platform/os/net.h"
#include "platform/os/path.h"
#include "platform/os/power.h"
#include "platform/os/screen.h"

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
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.dir, c.part), c.want) << c.dir << " + " << c.part;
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

TEST(Path, SafeNameComponentKeepsTheNameInsideItsFolder) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"item.zip", "item.zip"},
      {"../evil.db", "___evil.db"},
      {"..\\..\\x", "______x"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\tb\nc", "a_b_c"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"学习.txt", "学习.txt"},
      {"2024..03", "2024__03"},
  };
  for (const auto& c : cases) {
    std::string got = SafeNameComponent(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_EQ(got.find(".."), std::string::npos);
  }
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::absolute(
        "scratch_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

TEST(Files, TheCreationMaskIsTheProcessesAndStaysAsItWas) {
  mode_t before = ::umask(027);
  ::umask(before);
  EXPECT_EQ(FileCreationMask(), unsigned(before));
  mode_t after = ::umask(before);
  EXPECT_EQ(after, before) << "reading the mask changed it";
}

TEST_F(Folder, CreateDirsMakesEachMissingLevel) {
  std::filesystem::create_directories(root / "a");
  std::string cwd = std::filesystem::current_path();
  // Both separators, a trailing separator adds nothing.
  std::string path = root.string() + "/a\\b/c\\";
  EXPECT_EQ(CreateDirs(path), "");
  EXPECT_TRUE(std::filesystem::is_directory(root / "a/b/c"));
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
  EXPECT_EQ(CreateDirs(path), "") << "existing folders are no error";
  EXPECT_TRUE(PathExists((root / "a/b").string()));
  EXPECT_FALSE(PathExists((root / "nope").string()));
}

TEST_F(Folder, CreateDirsStopsAtAFileInTheWay) {
  std::ofstream(root / "c") << "x";
  std::string err = CreateDirs(root.string() + "/b/../c/d/");
  // b is made first; "c/" is a file, not a folder, so the level fails.
  EXPECT_NE(err, "");
  EXPECT_TRUE(std::filesystem::is_directory(root / "b"));
  EXPECT_FALSE(std::filesystem::exists(root / "c/d"));
  EXPECT_EQ(CreateDirs("D:"), "") << "a drive alone makes nothing";
}

TEST(Net, ComputerNameAndAddressForms) {
  EXPECT_FALSE(GetComputerName().empty());
  auto ip = GetIPAddress();
  ASSERT_TRUE(ip.ok()) << ip.error;
  if (ip.value.empty()) GTEST_SKIP() << "only loopback addresses here";
  EXPECT_NE(ip.value.rfind("127.", 0), 0u);
  int dots = 0;
  for (char c : ip.value) {
    if (c == '.')
      ++dots;
    else
      EXPECT_TRUE(c >= '0' && c <= '9') << ip.value;
  }
  EXPECT_EQ(dots, 3);
}

TEST(MessageBox, RecorderReplacesTheBoxAndStderrServesWithoutDisplay) {
  std::vector<std::pair<std::string, std::string>> shown;
  SetMessageBoxForTest(
      [&](const std::string& t, const std::string& m) { shown.emplace_back(t, m); });
  ShowMessageBox("错误", "配置文件读取失败");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "错误");
  EXPECT_EQ(shown[0].second, "配置文件读取失败");
  SetMessageBoxForTest(nullptr);

  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string savedW = wayland ? wayland : "";
  ::unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  ShowMessageBox("错误", "无显示");
  std::string err = ::testing::internal::GetCapturedStderr();
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  if (wayland) ::setenv("WAYLAND_DISPLAY", savedW.c_str(), 1);
  EXPECT_EQ(err, "错误: 无显示\n");
}

TEST(Power, ExitSystemGoesThroughTheReplacement) {
  std::vector<PowerAction> asked;
  SetExitSystemForTest([&](PowerAction a) {
    asked.push_back(a);
    return a == PowerAction::Restart ? std::string("refused") : std::string();
  });
  EXPECT_EQ(ExitSystem(PowerAction::Shutdown), "");
  EXPECT_EQ(ExitSystem(PowerAction::Restart), "refused");
  SetExitSystemForTest(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], PowerAction::Shutdown);
}

TEST(Screen, NoDisplayIsAnError) {
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  ::setenv("DISPLAY", ":987654", 1);
  auto size = PrimaryScreenSize();
  auto idle = IdleMilliseconds();
  if (display)
    ::setenv("DISPLAY", saved.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  EXPECT_FALSE(size.ok());
  EXPECT_FALSE(idle.ok());
}

TEST(SharedLibrary, LoadsByPathAndFindsExports) {
  SharedLibrary lib;
  ASSERT_EQ(lib.Open(FAKE_VENDOR_LIB), "");
  auto sym = lib.Symbol("ScaleVersion");
  ASSERT_TRUE(sym.ok()) << sym.error;
  EXPECT_EQ(reinterpret_cast<int (*)()>(sym.value)(), 42);
  EXPECT_FALSE(lib.Symbol("Missing").ok());

  SharedLibrary moved = std::move(lib);
  EXPECT_TRUE(moved.loaded());
  EXPECT_FALSE(lib.loaded());

  SharedLibrary none;
  EXPECT_NE(none.Open("./no_such_library.dll"), "");
  EXPECT_NE(none.Open("libc.so.6"), "") << "bare names are not searched";
  EXPECT_FALSE(none.Symbol("x").ok());
}

}  // namespace
}  // namespace zavropos::os
