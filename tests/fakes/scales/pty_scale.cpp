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

int PtyScale::Answered() const {
  std::lock_guard lock(mu_);
  return answered_;
}

void PtyScale::writeChunks(const std::vector<std::string>& chunks) {
  for (const auto& chunk : chunks) {
    // The next piece goes out only once the till has taken the one before, so that each piece
    // is one read of its own; a till that has gone away ends the wait.
    for (int i = 0; i < 2000 && pty_.Pending() > 0 && !stop_; ++i) ::usleep(1000);
    pty_.Send(chunk);
  }
}

void PtyScale::loop() {
  auto lastStream = std::chrono::steady_clock::now();
  while (!stop_) {
    struct pollfd pfd {
      pty_.Master(), POLLIN, 0
    };
    if (::poll(&pfd, 1, 5) > 0 && (pfd.revents & POLLIN)) {
      char buf[512];
      ssize_t n = ::read(pty_.Master(), buf, sizeof buf);
      if (n > 0) {
        std::vector<std::string> answer;
        {
          std::lock_guard lock(mu_);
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
    }
    std::string frame;
    int every;
    {
      std::lock_guard lock(mu_);
      frame = stream_;
      every = streamEvery_;
    }
    auto now = std::chrono::steady_clock::now();
    if (!frame.empty() && now - lastStream >= std::chrono::milliseconds(every) &&
        pty_.Pending() == 0) {
      pty_.Send(frame);
      lastStream = now;
    }
  }
}

}  // namespace zavropos::fakes
