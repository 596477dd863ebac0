// The display's watch: every period it checks that the till named by ExePid still runs (else it
// logs "检查到前台POS不存在，退出自己。" and ends the program with status 0), and after the
// configured idle time shows full-page advertising.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/result.h"

namespace zavropos::oriaview {

// The idle threshold in seconds: fullpage_to_show_time when a positive whole number, else 30.
int IdleThresholdSeconds(const std::string& setting);

class Watch {
 public:
  using IdleSource = std::function<os::OsResult<int64_t>()>;
  // `exePid` as the start record gave it: missing, not a number or <= 0 turns the exit off.
  Watch(const std::string& exePid, IdleSource idle);

  // One tick: false when the till is gone (logged; the caller exits). Sends "fullscreen" when
  // full-page advertising is on and the session has been idle long enough.
  bool Tick();

 private:
  bool tillRuns();

  int pid_ = 0;
  std::optional<uint64_t> started_;  // the till's start time seen at the first tick
  IdleSource idle_;
};

// Runs the watch every `period` for the rest of the process; exits with status 0 when the till
// has gone.
[[noreturn]] void Ticker(Watch watch, std::chrono::milliseconds period);

}  // namespace zavropos::oriaview
