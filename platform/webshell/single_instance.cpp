// Lock file, Unix socket and the hand-over message: the JSON {"args": [...],
// "workingDirectory": "..."} sent by the new launch, answered by the running copy with "ok"
// (taken over) or "ending" (it is about to end; the launch waits for the lock).
#include "platform/webshell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell {
namespace {

constexpr size_t kMaxMessage = 1 << 20;

Status sysError(const std::string& what) {
  return Status::Error(what + ": " + std::strerror(errno));
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Reads until end of file, at most kMaxMessage bytes, waiting at most `ms` for each piece.
bool readAll(int fd, std::string& out, int ms) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, size_t(n));
    if (out.size() > kMaxMessage) return false;
  }
}

// Success with true when the running copy took the launch over, false when it declined.
Result<bool> handOver(const std::string& socketPath, const SecondLaunchData& mine) {
  sockaddr_un addr;
  if (!fillAddress(socketPath, addr)) return Status::Error("socket path too long: " + socketPath);
  Json msg{{"args", mine.Args}, {"workingDirectory", mine.WorkingDirectory}};
  // The running copy may be between taking the lock and listening: try for a few seconds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return sysError("socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool sent = writeAll(fd, msg.dump()) && ::shutdown(fd, SHUT_WR) == 0;
      std::string reply;
      bool answered = sent && readAll(fd, reply, 10000);
      ::close(fd);
      if (answered && reply == "ok") return true;
      if (answered && reply == "ending") return false;
      return Status::Error("the running copy did not take the launch over");
    }
    ::close(fd);
    ::usleep(50 * 1000);
  }
  return Status::Error("the running copy does not answer on " + socketPath);
}

}  // namespace

std::string RuntimeDir() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  std::string dir = "/tmp/zavro-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::Acquire(const Options& options,
                                                                const SecondLaunchData& mine,
                                                                OnLaunch onLaunch) {
  std::string dir = options.dir.empty() ? RuntimeDir() : options.dir;
  // The folder must be this user's alone, or another user could take the lock or the socket.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return sysError("runtime folder " + dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022)) {
    return Status::Error("runtime folder " + dir + " is not this user's own");
  }
  std::string base = dir + "/" + options.id;
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->socketPath_ = base + ".sock";
  self->lockFd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (self->lockFd_ < 0) return sysError("lock file " + base + ".lock");

  // Without a copy to wait for, the folder lock is tried once.
  auto deadline = std::chrono::steady_clock::now();
  if (::flock(self->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return sysError("flock");
    auto taken = handOver(self->socketPath_, mine);
    if (!taken.ok()) return taken.status();
    if (*taken) return std::unique_ptr<SingleInstance>();
    // The running copy is ending: take its place once it has.
    deadline += options.waitForLock;
    while (::flock(self->lockFd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return sysError("flock");
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::Error("the running copy did not end");
      }
      ::usleep(50 * 1000);
    }
  }

  if (!options.folderLock.empty()) {
    // Opened for reading when another user's file cannot be written: a lock needs no more.
    const char* path = options.folderLock.c_str();
    self->folderFd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (self->folderFd_ < 0) self->folderFd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (self->folderFd_ < 0) return sysError("lock file " + options.folderLock);
    while (::flock(self->folderFd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return sysError("flock " + options.folderLock);
      if (std::chrono::steady_clock::now() >= deadline) return Status::Error(options.folderBusy);
      ::usleep(50 * 1000);
    }
    // The holder's process number, for whoever looks at the folder.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(self->folderFd_, 0) == 0) {
      [[maybe_unused]] ssize_t n = ::pwrite(self->folderFd_, pid.data(), pid.size(), 0);
    }
  }

  // We hold the lock: a socket file left behind is stale.
  ::unlink(self->socketPath_.c_str());
  sockaddr_un addr;
  if (!fillAddress(self->socketPath_, addr)) {
    return Status::Error("socket path too long: " + self->socketPath_);
  }
  self->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (self->listenFd_ < 0) return sysError("socket");
  // The socket is made owner-only after the bind rather than under a narrowed umask: the umask is
  // the process's, and other threads may be creating files meanwhile. Until the chmod the peer
  // check still refuses any other user.
  int bound = ::bind(self->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (bound != 0) return sysError("bind " + self->socketPath_);
  if (::chmod(self->socketPath_.c_str(), 0600) != 0) return sysError("chmod " + self->socketPath_);
  if (::listen(self->listenFd_, 8) != 0) return sysError("listen");
  if (::pipe2(self->stopPipe_, O_CLOEXEC) != 0) return sysError("pipe");
  self->onLaunch_ = std::move(onLaunch);
  self->thread_ = std::thread([s = self.get()] { s->serve(); });
  return self;
}

void SingleInstance::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only this user's own launches are taken over.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    std::string text;
    bool complete = readAll(fd, text, 5000);
    Json msg = complete ? base::ParseJson<Json>(text) : Json();
    SecondLaunchData data;
    bool valid = msg.is_object() && msg.contains("args") && msg["args"].is_array();
    if (valid) {
      for (const Json& a : msg["args"]) {
        if (a.is_string()) data.Args.push_back(a.get<std::string>());
      }
      if (auto wd = msg.find("workingDirectory"); wd != msg.end() && wd->is_string()) {
        data.WorkingDirectory = wd->get<std::string>();
      }
      bool taken = onLaunch_ ? onLaunch_(data) : true;
      writeAll(fd, taken ? "ok" : "ending");
    }
    ::close(fd);
  }
}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &stop, 1);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  for (int fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (folderFd_ >= 0) ::close(folderFd_);
  if (lockFd_ >= 0) ::close(lockFd_);  // closing gives the flock up
}

}  // namespace zavropos::webshell
