// The common frame of the fakes of outside services: a cpp-httplib server on 127.0.0.1 at a free
// port, on a thread of its own, that can be told to fail the way real servers do.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zavropos::fakes {

// How the server answers while it is told to fail.
enum class Failure {
  None,         // answer normally
  Hang,         // hold the request without answering until released or stopped (a time-out)
  ErrorStatus,  // answer with the error status and a short text
  Malformed,    // answer 200 with a body that is not what the protocol says
};

class FakeServer {
 public:
  FakeServer() = default;
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;
  ~FakeServer() { Stop(); }

  // Routes are added here before Start.
  httplib::Server& Routes() { return server_; }

  // Binds 127.0.0.1 at a free port and serves on a thread; returns once it listens.
  void Start();
  // The same at `port` (a free one for 0); false, serving nothing, when it cannot be bound.
  bool StartOn(int port);
  bool Started() const { return started_; }
  // Releases held requests, stops serving and joins the thread. Idempotent.
  void Stop();

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;

  void FailWith(Failure failure, int status = 500);
  // Lets held requests go (they then answer normally).
  void Release();

  // For handlers, first thing: answers as the failure says and returns true, or false when the
  // handler should answer normally.
  bool AnswerFailure(httplib::Response& res);

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  Failure failure_ = Failure::None;
  int status_ = 500;
  bool stopping_ = false;
  bool started_ = false;
};

}  // namespace zavropos::fakes
