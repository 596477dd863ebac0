// The pseudo-terminal scale: one thread on the master side that records, answers and streams.
#include "tests/fakes/scales/pty_scale.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zavropos::fakes {

PtyPair::PtyPair() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  slavePath_ = name;
  struct termios t {};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtyPair::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int PtyPair::Pending() const {
  int n = 0;
  if (::ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return n;
}

PtyScale::PtyScale() : thread_([this] { loop(); }) {}

PtyScale::~PtyScale() {
  stop_ = true;
  thread_.join();
}

void PtyScale::Answer(const std::string& request, std::vector<std::string> chunks) {
  AnswerWith(request, [chunks = std::move(chunks)] { return chunks; });
}

void PtyScale::AnswerWith(const std::string& request,
                          std::function<std::vector<std::string>()> chunks) {
  std::lock_guard lock(mu_);
  request_ = request;
  chunks_ = std::move(chunks);
  scanned_ = received_.size();
}

void PtyScale::Stream(const std::string& frame, int everyMs) {
  std::lock_guard lock(mu_);
  stream_ = frame;
  streamEvery_ = everyMs;
  ++streamGeneration_;
}

void PtyScale::TakeNothing() {
  std::lock_guard lock(masterMu_);
  refusing_ = true;
  // Fill from the fake's own slave descriptor until the line has no room left.
  const int flags = ::fcntl(pty_.Slave(), F_GETFL);
  ::fcntl(pty_.Slave(), F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, '#');
  for (int quiet = 0; quiet < 3;) {
    if (::write(pty_.Slave(), filler.data(), filler.size()) > 0) {
      quiet = 0;
    } else {
      ++quiet;  // the queue may still be moving on; it is full once it stays so
      ::usleep(2000);
    }
  }
  ::fcntl(pty_.Slave(), F_SETFL, flags);
}

void PtyScale::TakeBytes() {
  std::lock_guard lock(masterMu_);
  char buf[4096];
  for (;;) {
    struct pollfd pfd {
      pty_.Master(), POLLIN, 0
    };
    if (::poll(&pfd, 1, 50) <= 0 || !(pfd.revents & POLLIN)) break;
    if (::read(pty_.Master(), buf, sizeof buf) <= 0) break;
  }
  refusing_ = false;
}

void PtyScale::Silent() {
  std::lock_guard lock(mu_);
  request_.clear();
  chunks_ = nullptr;
  stream_.clear();
}

std::string PtyScale::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void PtyScale::ClearReceived() {
  std::lock_guard lock(mu_);
  received_.clear();
  scanned_ = 0;
}

unsigned PtyScale::LastSpeed() const {
  std::lock_guard lock(mu_);
  return lastSpeed_;
}

int PtyScale::Answered() const {
  std::lock_guard lock(mu_);
  return answered_;
}

void PtyScale::writeChunks(const std::vector<std::string>& chunks) {
  for (size_t i = 0; i < chunks.size(); ++i) {
    pty_.Send(chunks[i]);
    if (i + 1 == chunks.size()) break;
    // The next piece goes out only once the till has taken this one, so that each piece is one
    // read of its own. Bytes written on the master reach the slave's queue a moment later: wait
    // for them to show there first (unless the till took them at once), then to be taken.
    for (int t = 0; t < 500 && pty_.Pending() == 0 && !stop_; ++t) ::usleep(1000);
    for (int t = 0; t < 2000 && pty_.Pending() > 0 && !stop_; ++t) ::usleep(1000);
  }
}

void PtyScale::loop() {
  auto lastStream = std::chrono::steady_clock::now();
  bool arriving = false;  // a streamed frame not yet seen at the slave
  int seenGeneration = -1;
  while (!stop_) {
    struct pollfd pfd {
      pty_.Master(), POLLIN, 0
    };
    char buf[512];
    ssize_t n = 0;
    {
      std::unique_lock master(masterMu_);
      if (refusing_) {
        master.unlock();
        ::usleep(5000);
        continue;
      }
      if (::poll(&pfd, 1, 5) > 0 && (pfd.revents & POLLIN))
        n = ::read(pty_.Master(), buf, sizeof buf);
    }
    if (n > 0) {
      std::vector<std::string> answer;
      struct termios t {};
      ::tcgetattr(pty_.Slave(), &t);
      {
        std::lock_guard lock(mu_);
        lastSpeed_ = static_cast<unsigned>(::cfgetospeed(&t));
        received_.append(buf, static_cast<size_t>(n));
        if (!request_.empty() && chunks_) {
          size_t at = received_.find(request_, scanned_);
          if (at != std::string::npos) {
            scanned_ = at + request_.size();
            ++answered_;
            answer = chunks_();
          }
        }
      }
      writeChunks(answer);
    }
    std::string frame;
    int every;
    {
      std::lock_guard lock(mu_);
      frame = stream_;
      every = streamEvery_;
      if (seenGeneration != streamGeneration_) arriving = false;  // a new stream starts at once
      seenGeneration = streamGeneration_;
    }
    auto now = std::chrono::steady_clock::now();
    const int pending = pty_.Pending();
    if (arriving && (pending > 0 || now - lastStream > std::chrono::milliseconds(500)))
      arriving = false;
    // One frame at a time: the next only once the till has taken the one before.
    if (!frame.empty() && !arriving && pending == 0 &&
        now - lastStream >= std::chrono::milliseconds(every)) {
      pty_.Send(frame);
      lastStream = now;
      arriving = true;
    }
  }
}

}  // namespace zavropos::fakes
