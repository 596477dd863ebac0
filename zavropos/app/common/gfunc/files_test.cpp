// Files, folders, processes, identity, message box and shutdown of the shared functions.
#include "zavropos/app/common/gfunc/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/msgbox.h"
#include "platform/os/power.h"
#include "zavropos/app/common/gfunc/system.h"

extern char** environ;

namespace zavropos::gfunc {
namespace {

namespace fs = std::filesystem;

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::absolute(
        "gf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(Scratch, CreateDirLevelByLevel) {
  fs::create_directories(dir / "a");
  std::string cwd = fs::current_path();
  EXPECT_TRUE(CreateDir(dir.string() + "\\a\\b\\c\\").ok());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_EQ(fs::current_path().string(), cwd);

  // A file where a level should be: the levels before it are made, then the error.
  std::ofstream(dir / "a/b/file") << "x";
  Status blocked = CreateDir(dir.string() + "\\a\\b\\file\\");
  EXPECT_FALSE(blocked.ok());
  EXPECT_NE(blocked.message(), "");
  EXPECT_TRUE(FileExist((dir / "a/b/file").string()));
  EXPECT_FALSE(FileExist((dir / "nothing").string()));
}

TEST_F(Scratch, FileCopy) {
  std::ofstream(dir / "src.txt") << "hello world";
  std::ofstream(dir / "dst.txt") << "a much longer old content";
  auto [n, err] = FileCopy((dir / "src.txt").string(), (dir / "dst.txt").string());
  EXPECT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(n, 11);
  std::ifstream in(dir / "dst.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "hello world");

  auto [n2, err2] = FileCopy(dir.string(), (dir / "x").string());
  EXPECT_EQ(n2, 0);
  EXPECT_EQ(err2.message(), dir.string() + " 不是常规文件");
  auto [n3, err3] = FileCopy((dir / "missing").string(), (dir / "x").string());
  EXPECT_EQ(n3, 0);
  EXPECT_NE(err3.message().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(Names, SafeFileName) {
  EXPECT_EQ(SafeFileName("../../etc/passwd"), "______etc_passwd");
  EXPECT_EQ(SafeFileName("0001202403180001"), "0001202403180001");
}

TEST_F(Scratch, ProcessesByWindowsNames) {
  // A name of this test's own: closing by name ends the first program of that name on the whole
  // machine, and other tests run the real display program beside this one.
  const std::string name = "Oria" + std::to_string(::getpid());
  const std::string upper = "ORIA" + std::to_string(::getpid());
  fs::copy_file("/bin/sleep", dir / name);
  std::string path = (dir / name).string();
  char arg[] = "300";
  char* argv[] = {path.data(), arg, nullptr};
  pid_t first = 0, second = 0;
  ASSERT_EQ(::posix_spawn(&first, path.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_EQ(::posix_spawn(&second, path.c_str(), nullptr, nullptr, argv, environ), 0);
  auto running = [&](pid_t pid) {
    auto list = getProcesses();
    for (const auto& p : *list) {
      if (p.ProcessID == pid && p.ExeName == name) return true;
    }
    return false;
  };
  for (int i = 0; i < 500 && !(running(first) && running(second)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(running(first) && running(second));

  EXPECT_TRUE(CheckProcessRun("oria" + std::to_string(::getpid()) + ".exe"));
  EXPECT_TRUE(CheckProcessRun(upper));
  EXPECT_FALSE(CheckProcessRun(name + "2.exe"));
  EXPECT_TRUE(CloseProcess("oria" + std::to_string(::getpid()) + ".exe").ok()) << "no exact match is no error";
  EXPECT_TRUE(running(first) && running(second));
  EXPECT_TRUE(CloseProcess("NoSuchProgram.exe").ok());

  // Only the first of the two, in snapshot order, is ended.
  ASSERT_TRUE(CloseProcess(name + ".exe").ok());
  pid_t lower = std::min(first, second), higher = std::max(first, second);
  int status = 0;
  ASSERT_EQ(::waitpid(lower, &status, 0), lower);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(running(higher));
  ::kill(higher, SIGKILL);
  ::waitpid(higher, &status, 0);

  EXPECT_EQ(GetExeName(), fs::read_symlink("/proc/self/exe").filename().string());
}

TEST(Identity, NameAddressAndHardwareAddress) {
  EXPECT_FALSE(GetComputerName().empty());
  std::string ip = GetIPAddress();
  EXPECT_NE(ip.rfind("127.", 0), 0u);
  std::string mac = GetLocalMac();
  EXPECT_TRUE(mac.empty() || mac.size() == 12u);
}

TEST(System, MessageBoxAndShutdownGoThroughTheirReplacements) {
  std::vector<std::string> shown;
  os::SetMessageBoxForTest(
      [&](const std::string& t, const std::string& m) { shown.push_back(t + "|" + m); });
  ShowMessageWin32("错误", "发生严重错误,程序即将退出!");
  os::SetMessageBoxForTest(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"错误|发生严重错误,程序即将退出!"});

  std::vector<os::PowerAction> asked;
  os::SetExitSystemForTest([&](os::PowerAction a) {
    asked.push_back(a);
    return asked.size() == 1 ? std::string() : std::string("Access denied");
  });
  EXPECT_TRUE(exitWindows(1, false).ok());
  EXPECT_EQ(exitWindows(2, false).message(), "failed to execute ExitWindowsEx: Access denied");
  os::SetExitSystemForTest(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], os::PowerAction::Shutdown);
  EXPECT_EQ(asked[1], os::PowerAction::Restart);
}

TEST(System, CloudStampsStartInThePast) {
  auto now = os::Now();
  EXPECT_LE(CyLastLogin.Get(), now - std::chrono::hours(24 * 7) + std::chrono::minutes(10));
  EXPECT_LE(CyLastToken.Get(), now - std::chrono::hours(2) + std::chrono::minutes(10));
  EXPECT_GT(CyLastToken.Get(), CyLastLogin.Get());
}

}  // namespace
}  // namespace zavropos::gfunc
