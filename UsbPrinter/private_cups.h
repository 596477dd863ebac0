// PrivateCups: a CUPS scheduler of a test's own (Debian's cupsd, packages cups-daemon and
// cups-core-drivers) with its own configuration, loopback port, spool and output folders, and one
// queue whose device is a file: what a job prints lands there as the document sent.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace zavropos::usbprinter {

class PrivateCups {
 public:
  struct Job {
    int id = 0;
    std::string title;
    int state = 0;  // the IPP job state: 9 completed, 7 canceled, 8 aborted
  };

  // Starts a scheduler with the queue `queue` (an 80 mm receipt printer at 203 dpi that takes
  // PDF). nullptr when it cannot start; `why` then says what is missing or what it logged.
  static std::unique_ptr<PrivateCups> Start(const std::string& queue, std::string* why);

  // Stops the scheduler and removes its folder.
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // The server as CUPS_SERVER names it: "127.0.0.1:<port>".
  std::string Server() const;
  // The file the queue's device writes.
  const std::string& OutputFile() const { return output_; }
  // Every job of the queue, finished ones included; empty when the scheduler does not answer.
  std::vector<Job> Jobs() const;
  // Waits until every job of the queue has ended (at most `seconds`): the jobs then.
  std::vector<Job> WaitJobsEnded(int seconds = 30) const;
  // The scheduler's error log, for messages of failed tests.
  std::string ErrorLog() const;

 private:
  PrivateCups() = default;
  bool launch(std::string* why);

  std::string root_;
  std::string queue_;
  std::string output_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace zavropos::usbprinter
