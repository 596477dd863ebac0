// The program's count of failed password checks and the delay after three of them.
#include "zavropos/app/initialize/login/attempts.h"

#include <string>

namespace zavropos::login {

std::optional<int> LoginAttempts::Refused(os::TimePoint now) const {
  std::lock_guard lock(mu_);
  // At exactly until_ an attempt goes on, though the count still stands.
  if (failures_ < kAllowed || now >= until_) return std::nullopt;
  // Rounded up, so 200 ms left reads as 1 second, not 0.
  auto left = std::chrono::ceil<std::chrono::seconds>(until_ - now).count();
  return static_cast<int>(left < 1 ? 1 : left);
}

void LoginAttempts::Failed(os::TimePoint now) {
  std::lock_guard lock(mu_);
  // Held at kAllowed, not reset when the delay ends: one later failure renews it.
  if (failures_ < kAllowed) ++failures_;
  if (failures_ >= kAllowed) until_ = now + kDelay;
}

void LoginAttempts::Succeeded() {
  std::lock_guard lock(mu_);
  failures_ = 0;
  until_ = {};
}

LoginAttempts& Attempts() {
  // Built on the first call, thread-safely, then shared.
  static LoginAttempts attempts;
  return attempts;
}

std::string RefusedText(int seconds) {
  return "密码错误次数过多，请" + std::to_string(seconds) + "秒后再试!";
}

}  // namespace zavropos::login
