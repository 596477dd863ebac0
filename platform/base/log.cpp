// Lines to the installed sink, or to standard error before there is one.
#include "platform/base/log.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace zavropos::logger {
namespace {
constinit std::atomic<LineSink> sink{nullptr};
}  // namespace

void SetLineSink(LineSink s) { sink.store(s, std::memory_order_release); }

void WriteLine(Kind kind, std::string_view message) {
  if (LineSink s = sink.load(std::memory_order_acquire)) {
    s(kind, message);
    return;
  }
  std::string line(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(size_t(n));
  }
}

}  // namespace zavropos::logger
