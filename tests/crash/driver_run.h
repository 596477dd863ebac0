// Runs the crash driver (ZAVRO_CRASH_DRIVER) as a child process for the kill tests: one of its
// tests in a folder of its own with the environment a run needs, optionally killed with SIGKILL
// after a moment, and what the run left to read.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zavropos::testing {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the driver's test `name` in `root` (made when missing) with `extra` added to this
// process's environment, less any ZAVRO_CRASH_ variable `extra` does not name; its output is
// appended to "<name>.txt" in `root`. With `killAfter` it is sent SIGKILL once that has passed.
// Its wait status, or -1 when it could not be started.
inline int RunDriver(const std::filesystem::path& root, const std::string& name,
                     const std::map<std::string, std::string>& extra,
                     std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
  std::filesystem::create_directories(root);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (!extra.count(kv.substr(0, kv.find('='))) && kv.rfind("ZAVRO_CRASH_", 0) != 0)
      envText.push_back(kv);
  }
  for (const auto& [k, v] : extra) envText.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = ZAVRO_CRASH_DRIVER;
  std::string filter = "--gtest_filter=CrashDriver." + name;
  std::string quiet = "--gtest_brief=1";
  argv = {exe.data(), filter.data(), quiet.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  const std::string out = (root / (name + ".txt")).string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;
  if (killAfter) {
    std::this_thread::sleep_for(*killAfter);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

inline bool KilledBySigkill(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
inline bool PassedRun(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace zavropos::testing
