// RunningProgram: the till's executable started headless in a working folder of its own, with a
// private runtime folder (its single-instance lock and socket) and a free pages port; the tests
// read its address, talk to it as a page does, read its logs and end it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/webshell/testing/http_page.h"

namespace zavropos::testing {

// A new private folder under /tmp with a short path (a Unix socket path has at most 107 bytes).
std::string ShortTempFolder();

// Writes `data` to the file, making its folder.
void WriteFile(const std::filesystem::path& path, const std::string& data);
std::string ReadFile(const std::filesystem::path& path);

// The test build of the program (its probes bound: "e2e.Probe" with the movable clock), for a
// RunningProgram's `exe`.
std::string TestBuildExe();

class RunningProgram {
 public:
  // Starts the executable (the build's program unless `exe` names a copy) in `workdir` (made
  // when missing) with the arguments and the extra environment (it replaces the same names of
  // this process's environment). Standard output is read by the helpers below; standard error
  // goes to "<workdir>/stderr.txt".
  RunningProgram(std::string workdir, std::vector<std::string> args = {},
                 std::map<std::string, std::string> env = {}, std::string exe = "");
  // Ends the program (quit, else SIGTERM) unless it has ended already.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads standard output until a line containing `what` (or its end): that line, or "".
  std::string ReadLine(const std::string& what);
  // Waits for the pages' address and opens a page on it (event stream included). Null when the
  // program printed no address.
  webshell::testing::HttpPage* OpenPage();
  webshell::testing::HttpPage* page() { return page_.get(); }

  // Calls a bound method and waits for its result's value (null when the call failed).
  nlohmann::ordered_json Call(const std::string& method, const nlohmann::ordered_json& args);

  // Asks the window to quit and waits for the exit status (-1 when killed by a signal).
  int Quit();
  // Waits for the program to end by itself: its exit status.
  int Wait();
  // Kills the program at once (SIGKILL), as a power cut would end it, and reaps it.
  void Kill();

  const std::string& workdir() const { return workdir_; }
  // The text of every log file of a kind ("Info", "Error", "Trace") in the working folder.
  std::string Log(const std::string& kind) const;
  // Blocks until the log of that kind contains `text` or `limit` has passed; whether it does.
  bool WaitForLog(const std::string& kind, const std::string& text,
                  std::chrono::seconds limit = std::chrono::seconds(60)) const;
  std::string Stderr() const;

 private:
  std::string workdir_;
  std::string runtime_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
  std::atomic<bool> ended_ = false;  // also read by calls made from other threads
  int status_ = -1;
  std::unique_ptr<webshell::testing::HttpPage> page_;
};

}  // namespace zavropos::testing
