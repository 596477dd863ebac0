// The three daily log files.
#include "zavropos/app/common/utils/logger/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/path.h"

namespace zavropos::logger {
namespace {

struct Log {
  Log(const char* p, const char* f, bool m) : prefix(p), openFailure(f), micros(m) {}
  const char* prefix;
  const char* openFailure;
  bool micros;
  std::mutex mutex;
  int fd = -1;
  int year = 0, month = 0, day = 0;
};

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

std::string lineFor(const Log& log, const std::tm& tm, os::TimePoint now,
                    std::string_view message) {
  std::string line;
  line.reserve(32 + message.size());
  line = stamp(tm, log.micros, os::Microseconds(now));
  line.push_back(' ');
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

}  // namespace

std::string FormatLine(Kind kind, std::string_view message) {
  const auto now = os::Now();
  return lineFor(logs[static_cast<int>(kind)], os::LocalTime(now), now, message);
}

namespace {
void writeToFile(Kind kind, std::string_view message) {
  Log& log = logs[static_cast<int>(kind)];
  auto now = os::Now();
  std::tm tm = os::LocalTime(now);
  std::string line = lineFor(log, tm, now, message);

  std::lock_guard lock(log.mutex);
  if (log.fd < 0 || log.year != tm.tm_year || log.month != tm.tm_mon || log.day != tm.tm_mday) {
    std::string dir = currentDir();
    ::mkdir(dir.c_str(), 0777);  // a failure shows up as the open's failure below
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d%02d%02d.log", log.prefix, tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday);
    std::string path = os::JoinPath(dir, name);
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

const bool sinkInstalled = (SetLineSink(&writeToFile), true);
}  // namespace

void SetLogDir(std::string dir) {
  SetLineSink(&writeToFile);
  {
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
