// Process listing, name matching the Windows way, and ending processes.
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/os/launch.h"

extern char** environ;

namespace zavropos::os {
namespace {

TEST(Process, NamesMatchWithoutExeAndFoldCaseOnRequest) {
  struct Case {
    const char* listed;
    const char* wanted;
    bool ignoreCase;
    bool want;
  } cases[] = {
      {"Oriaview", "Oriaview.exe", false, true},
      {"Oriaview", "Oriaview.EXE", false, true},
      {"Oriaview", "oriaview.exe", false, false},
      {"Oriaview", "oriaview.exe", true, true},
      {"Oriaview", "Oriaview", false, true},
      {"Oriaview2", "Oriaview", true, false},
      {"ZavroPOS", "zavropos", true, true},
      {"Straße", "STRASSE.exe", true, true},
      {"exe", ".exe", false, false},
      {"a.exe", "A", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramNameEquals(c.listed, c.wanted, c.ignoreCase), c.want)
        << c.listed << " vs " << c.wanted;
  }
}

TEST(Process, ListHoldsThisProcessWithItsParent) {
  auto list = ListProcesses();
  ASSERT_TRUE(list.ok()) << list.error;
  bool found = false;
  for (const auto& p : list.value) {
    if (p.pid == CurrentPid()) {
      found = true;
      EXPECT_EQ(p.parentPid, static_cast<int>(::getppid()));
      EXPECT_EQ(p.exeName, std::filesystem::read_symlink("/proc/self/exe").filename().string());
      EXPECT_EQ(p.exePath, std::filesystem::read_symlink("/proc/self/exe").string());
      EXPECT_EQ(p.ownerUid, static_cast<int>(::getuid()));
      auto started = ProcessStartTime(p.pid);
      ASSERT_TRUE(started.ok());
      EXPECT_EQ(ProcessStartTime(p.pid).value, started.value) << "steady for one process";
      EXPECT_FALSE(ProcessStartTime(-1).ok());
    }
  }
  EXPECT_TRUE(found);
}

// A copy of sleep under a program's name, run as a child of the test.
class NamedChild {
 public:
  NamedChild(const std::filesystem::path& exe) {
    std::string path = exe.string();
    char arg1[] = "300";
    char* argv[] = {path.data(), arg1, nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  ~NamedChild() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  int pid() const { return pid_; }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = 0;
  bool reaped_ = false;
};

TEST(Process, KillEndsOnlyTheNamedProcessAndReportsGoneOnes) {
  auto dir = std::filesystem::absolute("proc_kill");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/bin/sleep", dir / "Oriaview");
  NamedChild child(dir / "Oriaview");
  // The child shows under its own name once exec is done.
  bool seen = false;
  for (int i = 0; i < 500 && !seen; ++i) {
    for (const auto& p : ListProcesses().value) {
      if (p.pid == child.pid() && p.exeName == "Oriaview") seen = true;
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(seen);
  bool notReachable = true;
  EXPECT_EQ(KillProcess(child.pid(), &notReachable), "");
  EXPECT_FALSE(notReachable);
  int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(KillProcess(child.pid(), &notReachable), "") << "reaped: no such process";
  EXPECT_TRUE(notReachable);
  std::filesystem::remove_all(dir);
}

TEST(Process, AStartedChildIsRunningUntilItEndsAndIsThenReapedOnce) {
  auto dir = std::filesystem::absolute("proc_reap");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/bin/sleep", dir / "Oriaview");
  auto started = StartProgram((dir / "Oriaview").string(), {"300"}, dir.string());
  ASSERT_TRUE(started.ok()) << started.error;
  const int pid = started.value;
  EXPECT_EQ(ReapChild(pid), ChildState::Running);
  ASSERT_EQ(KillProcess(pid), "");
  ChildState state = ChildState::Running;
  for (int i = 0; i < 500 && state == ChildState::Running; ++i) {
    state = ReapChild(pid);
    if (state == ChildState::Running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state, ChildState::Exited);
  EXPECT_EQ(ReapChild(pid), ChildState::NotChild) << "reaped already";
  EXPECT_EQ(ReapChild(1), ChildState::NotChild) << "not ours";
  for (const auto& p : ListProcesses().value) EXPECT_NE(p.pid, pid) << "no zombie stays listed";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zavropos::os
