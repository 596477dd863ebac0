// Failed password checks counted by the program itself: after three failures in a row further
// logins and unlocks are refused for a short delay, whatever the page counts or shows. The count
// is shared by the login and the screen lock and ends with a successful check.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/clock.h"

namespace zavropos::login {

class LoginAttempts {
 public:
  static constexpr int kAllowed = 3;
  static constexpr std::chrono::seconds kDelay{30};

  // The whole seconds still to wait when attempts are refused at `now`; nullopt when an attempt
  // may go on. Thread-safe.
  std::optional<int> Refused(os::TimePoint now) const;
  // A failed check at `now`: the third failure in a row (and each one after it) starts the delay.
  void Failed(os::TimePoint now);
  // A successful check: the count starts again.
  void Succeeded();

 private:
  mutable std::mutex mu_;
  int failures_ = 0;
  os::TimePoint until_{};
};

// The counter of the running program.
LoginAttempts& Attempts();

// The refusal while attempts are refused, with the seconds still to wait.
std::string RefusedText(int seconds);

}  // namespace zavropos::login
