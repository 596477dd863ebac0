// Screen metrics and idle time against a virtual X server started by the test.
#include "platform/os/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace zavropos::os {
namespace {

// Xvfb on a display it picks itself (-displayfd), stopped at the end.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise restart when the first client leaves, and refuse the
    // next one while it does.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char c;
    while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n') number_ += c;
    ::close(fds[0]);
  }
  ~VirtualDisplay() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // ":N", or "" when the server could not start.
  std::string display() const { return number_.empty() ? "" : ":" + number_; }

 private:
  pid_t pid_ = 0;
  std::string number_;
};

TEST(Screen, PrimarySizeAndIdleTimeOfAVirtualDisplay) {
  VirtualDisplay x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  ::setenv("DISPLAY", x.display().c_str(), 1);
  auto size = PrimaryScreenSize();
  auto idle = IdleMilliseconds();
  if (old) {
    ::setenv("DISPLAY", saved.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ASSERT_TRUE(size.ok()) << size.error;
  EXPECT_EQ(size.value.width, 1366);
  EXPECT_EQ(size.value.height, 768);
  ASSERT_TRUE(idle.ok()) << idle.error;
  EXPECT_GE(idle.value, 0);
}

}  // namespace
}  // namespace zavropos::os
