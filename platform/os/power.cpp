// The system's power-off request through systemd, replaceable in tests.
#include "platform/os/power.h"

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <mutex>

#include "platform/os/result.h"

extern char** environ;

namespace zavropos::os {
namespace {
std::mutex powerMutex;
std::shared_ptr<std::function<std::string(PowerAction)>> testPower;

std::string runSystemctl(PowerAction action) {
  const char* verb = action == PowerAction::Restart ? "reboot" : "poweroff";
  char arg0[] = "systemctl";
  std::string v = verb;
  char* argv[] = {arg0, v.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ);
  if (rc != 0) return "systemctl: " + ErrnoText(rc);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "systemctl: " + ErrnoText(errno);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "systemctl " + v + " failed with status " + std::to_string(WEXITSTATUS(status));
  }
  return "";
}
}  // namespace

std::string ExitSystem(PowerAction action) {
  std::shared_ptr<std::function<std::string(PowerAction)>> fn;
  {
    std::lock_guard lock(powerMutex);
    fn = testPower;
  }
  return fn ? (*fn)(action) : runSystemctl(action);
}

void SetExitSystemForTest(std::function<std::string(PowerAction)> fn) {
  std::lock_guard lock(powerMutex);
  testPower =
      fn ? std::make_shared<std::function<std::string(PowerAction)>>(std::move(fn)) : nullptr;
}

}  // namespace zavropos::os
