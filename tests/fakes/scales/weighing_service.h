// A local weighing service on loopback TCP, as the till's TCP scale models reach it: each
// connection sends one request and reads one answer. The fake answers with a scripted text,
// stays silent (accepts and never answers) or is not there at all (connections refused), and
// records every request.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zavropos::fakes {

class WeighingService {
 public:
  enum class Mode { Answer, Silent };

  WeighingService();  // listens on 127.0.0.1 on a free port
  ~WeighingService();
  WeighingService(const WeighingService&) = delete;
  WeighingService& operator=(const WeighingService&) = delete;

  int Port() const { return port_; }
  void Answer(std::string text);  // every request gets this text, in one write
  void Silent();
  std::vector<std::string> Requests() const;

  // A loopback port with nobody listening (connections to it are refused).
  static int RefusingPort();

 private:
  void loop();
  int listen_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  Mode mode_ = Mode::Answer;
  std::string answer_;
  std::vector<std::string> requests_;
  std::vector<int> held_;  // connections of the silent mode, closed at the end
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zavropos::fakes
