// SingleInstance: one running copy per instance identifier. The running copy holds an flock'd
// lock file named after the identifier in the user's runtime folder and listens on a Unix socket
// beside it; a later launch finds the lock taken, hands its arguments and working folder over
// through the socket and ends. A running copy that is about to end (it is restarting itself)
// declines the launch, which then waits for the lock and runs in its place.
//
// The runtime folder is one user session's, so a copy of another session (or another user) on
// the same data would never meet that lock: a second lock file, named by the program (its
// working folder's own), is held by the running copy as well, and a launch that finds it taken
// by a copy it cannot hand over to ends with the program's text.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/status.h"
#include "platform/webshell/host.h"

namespace zavropos::webshell {

// $XDG_RUNTIME_DIR, or a folder of this user's own under /tmp ("/tmp/zavro-<uid>", mode 0700)
// when it is not set.
std::string RuntimeDir();

class SingleInstance {
 public:
  // Called in the running copy for a later launch: true when it took the launch over, false
  // when it is about to end and the launch should run instead.
  using OnLaunch = std::function<bool(const SecondLaunchData&)>;

  struct Options {
    std::string id;   // instance identifier
    std::string dir;  // empty: RuntimeDir()
    // How long a declined launch waits for the running copy to end.
    std::chrono::milliseconds waitForLock{std::chrono::seconds(30)};
    // A lock file the running copy holds whoever runs it; empty: none. A launch that finds it
    // held fails with `folderBusy` (after waiting for a declining copy to end, as above).
    std::string folderLock;
    std::string folderBusy;
  };

  // Becomes the running copy: from then on `onLaunch` runs on the instance's own thread for each
  // later launch. When another copy holds the lock, hands `mine` over to it and answers nullptr;
  // when that copy declines, waits for its lock (at most `waitForLock`) and becomes the running
  // copy. A failure when none of this is possible.
  static Result<std::unique_ptr<SingleInstance>> Acquire(const Options& options,
                                                         const SecondLaunchData& mine,
                                                         OnLaunch onLaunch);

  // Stops listening and gives the lock up.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;
  void serve();

  int lockFd_ = -1;
  int folderFd_ = -1;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::string socketPath_;
  OnLaunch onLaunch_;
  std::thread thread_;
};

}  // namespace zavropos::webshell
