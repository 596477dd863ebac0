// The weighing-service fake: one thread accepting and answering on loopback.
#include "tests/fakes/scales/weighing_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zavropos::fakes {
namespace {

int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads the choice back, in network
  // byte order.
  addr.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("bind");
    std::abort();
  }
  socklen_t n = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &n);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

WeighingService::WeighingService() {
  listen_ = listenLoopback(port_);
  ::listen(listen_, 16);
  // Started last, since loop() uses listen_ without a lock and needs it already listening.
  thread_ = std::thread([this] { loop(); });
}

WeighingService::~WeighingService() {
  stop_ = true;
  // Joined before the closes, because loop() still polls listen_ and adds to held_. This can take
  // about two seconds while a connection has sent nothing.
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(listen_);
}

void WeighingService::Answer(std::string text) {
  std::lock_guard lock(mu_);
  mode_ = Mode::Answer;
  answer_ = std::move(text);
}

void WeighingService::Silent() {
  std::lock_guard lock(mu_);
  mode_ = Mode::Silent;
}

std::vector<std::string> WeighingService::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

int WeighingService::RefusingPort() {
  int port = 0;
  int fd = listenLoopback(port);  // bound but never listening: the port refuses
  ::close(fd);
  return port;
}

void WeighingService::loop() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    std::string request;
    pollfd r{conn, POLLIN, 0};
    // One recv of at most 256 bytes counts as the whole request. A client that sends nothing
    // within two seconds is recorded as an empty request and still handled by the mode.
    if (::poll(&r, 1, 2000) > 0) {
      char buf[256];
      ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n > 0) request.assign(buf, static_cast<size_t>(n));
    }
    // The mode is read only now, so a change made while the request was awaited already applies to
    // it.
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    if (mode_ == Mode::Silent) {
      // Left open, so the client sees neither an answer nor an end of the connection.
      held_.push_back(conn);
      continue;
    }
    (void)::send(conn, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(conn);
  }
}

}  // namespace zavropos::fakes
