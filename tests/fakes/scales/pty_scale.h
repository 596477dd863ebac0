// A pricing scale on a pseudo-terminal: the till opens the slave side as its serial device, the
// fake sits on the master side, records every byte that arrives and answers a request with
// scripted frames (in one write or several, each next one written only once the till has taken
// the one before), streams a frame on its own like a scale without request, or stays silent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zavropos::fakes {

// An open pseudo-terminal pair. The fake keeps a descriptor of the slave side open for the whole
// life of the pair, so the master never sees a hang-up between the till's opens.
class PtyPair {
 public:
  PtyPair();  // aborts the test program when the system has no pseudo-terminal to give
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }  // the fake's own descriptor of the slave side
  // Writes all bytes on the master side (they arrive at the slave).
  void Send(const std::string& bytes);
  // Bytes waiting at the slave side, not yet read by anyone.
  int Pending() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

class PtyScale {
 public:
  PtyScale();
  ~PtyScale();

  const std::string& Path() const { return pty_.SlavePath(); }
  const PtyPair& Pty() const { return pty_; }

  // Each time `request` has arrived, the chunks are written in order, each after the till has
  // read the one before. An empty request answers nothing; Silent() forgets every answer.
  void Answer(const std::string& request, std::vector<std::string> chunks);
  // Writes `frame` whenever nothing is waiting at the slave, every `everyMs` milliseconds: a scale
  // that sends on its own. An empty frame stops it.
  void Stream(const std::string& frame, int everyMs = 20);
  // The frame comes from a function asked at each answer (a file the run command reads).
  void AnswerWith(const std::string& request, std::function<std::vector<std::string>()> chunks);
  void Silent();
  // A line that takes no bytes: the fake stops reading and fills the line's queue towards it, so
  // the till's next write finds no room. TakeBytes() empties the queue (the filling is neither
  // recorded nor answered) and reads again.
  void TakeNothing();
  void TakeBytes();
  // Writes the bytes to the till at once, whatever is waiting there.
  void Send(const std::string& bytes) { pty_.Send(bytes); }

  // Everything the till has written so far.
  std::string Received() const;
  void ClearReceived();
  // How many times the request was answered.
  int Answered() const;
  // The line speed (termios constant) the till's side had when its last bytes arrived; 0 before.
  unsigned LastSpeed() const;

 private:
  void loop();
  void writeChunks(const std::vector<std::string>& chunks);

  PtyPair pty_;
  mutable std::mutex mu_;
  std::string received_;
  std::string request_;
  std::function<std::vector<std::string>()> chunks_;
  std::string stream_;
  int streamEvery_ = 20;
  int streamGeneration_ = 0;
  int answered_ = 0;
  unsigned lastSpeed_ = 0;
  size_t scanned_ = 0;
  std::atomic<bool> stop_{false};
  // Held by the loop while it reads the master, and by TakeNothing/TakeBytes.
  std::mutex masterMu_;
  bool refusing_ = false;  // under masterMu_
  std::thread thread_;
};

}  // namespace zavropos::fakes
