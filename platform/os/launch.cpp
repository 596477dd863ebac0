// Starting another program with posix_spawn: no fork of a process that holds many threads.
#include "platform/os/launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zavropos::os {

OsResult<int> StartProgram(const std::string& path, const std::vector<std::string>& args,
                           const std::string& workDir) {
  if (::access(path.c_str(), X_OK) != 0) return OsResult<int>::Fail(path + ": " + ErrnoText(errno));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return OsResult<int>::Fail(path + ": " + ErrnoText(rc));
  OsResult<int> out;
  out.value = pid;
  return out;
}

ChildState ReapChild(int pid) {
  if (pid <= 0) return ChildState::NotChild;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return ChildState::Running;
  if (r == pid) return ChildState::Exited;
  return ChildState::NotChild;
}

}  // namespace zavropos::os
