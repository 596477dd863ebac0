// Checks of the typed account and password, and the texts of the operator check.
#include "zavropos/app/initialize/login/account.h"

namespace zavropos::login {

bool KnownLoginMode(int mode) { return mode >= 0 && mode <= 3; }

std::string TrimBlanks(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  auto b = s.find_first_not_of(blanks);
  // Blank or empty text ends here, so the search from the end below is sure to find a character.
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

std::optional<std::string> CheckAccountInput(std::string& account, std::string& password) {
  account = TrimBlanks(account);
  password = TrimBlanks(password);
  // Bytes are counted, not characters: two three-byte characters make 6 and stop here, one makes 3
  // and reaches the loop.
  if (account.size() > 4) return "请正确输入4位收银员编码!";
  // Unsigned, since a signed char would hold such bytes as negative and never exceed 127.
  for (unsigned char c : account) {
    if (c > 127) return "收银员编码不包括汉字或全角!";
  }
  if (password.empty()) return "请输入收银员密码!";
  return std::nullopt;
}

std::string LoginCheckText(int code) {
  switch (code) {
    case kCheckNoOperator:
      return "编号无效，重输收银员编号!";
    case kCheckWrongPassword:
      return "密码错误，请重新输入密码!";
    case kCheckDisabled:
      return "当前操作员已停用，不能登录";
    default:
      return "";
  }
}

}  // namespace zavropos::login
