// The three daily log files.
#include "zavropos/app/common/utils/logger/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/path.h"

namespace zavropos::logger {
namespace {

// Appends each message to a daily file for its kind and, once it is written, echoes it to the
// console. writeToFile is the line sink: it stamps the message, opens a new file when the day has
// changed or none is open, and writes under that log's mutex. The three kinds have separate locks
// and descriptors and share the folder, guarded by its own mutex. SetLogDir changes the folder and
// closes the files, so the next line opens a new one there.
struct Log {
  Log(const char* p, const char* f, bool m) : prefix(p), openFailure(f), micros(m) {}
  const char* prefix;
  const char* openFailure;
  bool micros;
  std::mutex mutex;
  int fd = -1;
  // Kept as in std::tm: years since 1900 and months from 0.
  int year = 0, month = 0, day = 0;
};

// Indexed by the value of Kind, so the entries must stay in that order.
Log logs[3] = {
    {"Info", "Failed to open info log file:", true},
    {"Error", "Failed to open error log file:", false},
    {"Trace", "Failed to open Trace log file:", true},
};

std::mutex dirMutex;
std::string logDir = "Log";
std::atomic<bool> consoleEcho{true};

std::string currentDir() {
  std::lock_guard lock(dirMutex);
  return logDir;
}

std::string stamp(const std::tm& tm, bool micros, int us) {
  char buf[96];
  if (micros) {
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%06d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, us);
  } else {
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return buf;
}

// write() may take just part of the data, so it repeats with the rest; an interrupted call is
// tried again, and other errors give false.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The local time of a second and its "yyyy/mm/dd hh:mm:ss", kept per thread for the second
// last asked for: the lines of one key press fall in the same second, and each would otherwise
// convert and format it again.
struct SecondStamp {
  // Tells an unused cache from one that holds second 0.
  bool set = false;
  std::time_t secs = 0;
  std::tm tm{};
  std::string text;
};

// The reference is to this thread's cache and changes with its next call for another second.
const SecondStamp& secondOf(os::TimePoint now) {
  thread_local SecondStamp cached;
  const std::time_t secs = os::ToTimeT(now);
  if (!cached.set || cached.secs != secs) {
    cached.tm = os::LocalTime(now);
    cached.text = stamp(cached.tm, false, 0);
    cached.secs = secs;
    cached.set = true;
  }
  return cached;
}

std::string lineFor(const Log& log, const SecondStamp& second, os::TimePoint now,
                    std::string_view message) {
  std::string line;
  // The 9 covers the point, six digits, the space and the line break.
  line.reserve(second.text.size() + 9 + message.size());
  line = second.text;
  if (log.micros) {
    int us = os::Microseconds(now);
    char digits[7];
    // Filled from the right, so 42 microseconds become 000042.
    for (int i = 5; i >= 0; --i, us /= 10) digits[i] = static_cast<char>('0' + us % 10);
    line.push_back('.');
    line.append(digits, 6);
  }
  line.push_back(' ');
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

}  // namespace

std::string FormatLine(Kind kind, std::string_view message) {
  const auto now = os::Now();
  return lineFor(logs[static_cast<int>(kind)], secondOf(now), now, message);
}

namespace {
void writeToFile(Kind kind, std::string_view message) {
  Log& log = logs[static_cast<int>(kind)];
  auto now = os::Now();
  const SecondStamp& second = secondOf(now);
  const std::tm tm = second.tm;
  std::string line = lineFor(log, second, now, message);

  std::lock_guard lock(log.mutex);
  // The date is that of the line's own stamp, so the first line after midnight opens the new day's
  // file.
  if (log.fd < 0 || log.year != tm.tm_year || log.month != tm.tm_mon || log.day != tm.tm_mday) {
    std::string dir = currentDir();
    ::mkdir(dir.c_str(), 0777);  // a failure shows up as the open's failure below
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d%02d%02d.log", log.prefix, tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday);
    std::string path = os::JoinPath(dir, name);
    // O_APPEND continues an existing file of the same day after a restart.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Logging must never stop a sale: say so once on standard error and try again next line.
      std::string msg =
          stamp(tm, false, 0) + " " + log.openFailure + " " + std::strerror(errno) + "\n";
      writeAll(STDERR_FILENO, msg);
      if (log.fd >= 0) ::close(log.fd);
      log.fd = -1;
      return;
    }
    if (log.fd >= 0) ::close(log.fd);
    log.fd = fd;
    log.year = tm.tm_year;
    log.month = tm.tm_mon;
    log.day = tm.tm_mday;
  }
  if (!writeAll(log.fd, line)) return;  // the console copy follows only a written line
  if (consoleEcho.load(std::memory_order_relaxed))
    writeAll(kind == Kind::Error ? STDERR_FILENO : STDOUT_FILENO, line);
}

// Its initialisation installs the sink, so lines are written to "Log" even if SetLogDir is never
// called.
const bool sinkInstalled = (SetLineSink(&writeToFile), true);
}  // namespace

void SetLogDir(std::string dir) {
  SetLineSink(&writeToFile);
  {
    // Released before the log locks are taken: writeToFile takes them in the opposite order, and
    // holding both here could deadlock.
    std::lock_guard lock(dirMutex);
    logDir = std::move(dir);
  }
  for (auto& log : logs) {
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
  }
}

std::string LogDir() { return currentDir(); }

void SetConsoleEcho(bool on) { consoleEcho.store(on, std::memory_order_relaxed); }

}  // namespace zavropos::logger
