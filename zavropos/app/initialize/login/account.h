// The account and password of a back-office login as the cashier types them: blanks trimmed,
// then the refusals of a malformed entry in the order the login tests them, and the texts of the
// operator check's results.
#pragma once

#include <optional>
#include <string>

namespace zavropos::login {

// The results of the operator check (loginCheck).
enum LoginCheckCode : int {
  kCheckAccepted = 1,
  kCheckNoOperator = -1,
  kCheckWrongPassword = -2,
  kCheckDisabled = -4,
};

// Whether a login mode is one the login knows (0 account, 1 binding, 2 scanned operator, 3 with
// the settings right).
bool KnownLoginMode(int mode);
// The refusal of an unknown login mode.
inline constexpr const char* kUnknownModeText = "不支持的登录方式!";
// The refusal of an unlock by another operator than the one who locked the screen.
inline constexpr const char* kNotLockedOperatorText = "只能由锁屏的收银员解锁!";

// Trims blanks from both texts (in place), then refuses, in this order: an account longer than 4
// bytes, an account holding a character outside ASCII, an empty password. nullopt when the entry
// goes on to the operator check.
std::optional<std::string> CheckAccountInput(std::string& account, std::string& password);

// The refusal text of an operator-check result other than kCheckAccepted.
std::string LoginCheckText(int code);

// Blanks (space, tab, line breaks) trimmed from both ends.
std::string TrimBlanks(const std::string& s);

}  // namespace zavropos::login
