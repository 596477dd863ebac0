// The typed account and password before the operator check, and the program's own count of
// failed checks with its refusal delay (set clock).
#include "zavropos/app/initialize/login/account.h"

#include <gtest/gtest.h>

#include "zavropos/app/initialize/login/attempts.h"

namespace zavropos::login {
namespace {

TEST(AccountInput, RefusalsInOrder) {
  struct Case {
    std::string account, password;
    std::optional<std::string> refusal;
    std::string trimmedAccount;
  };
  const Case cases[] = {
      {"1001", "123", std::nullopt, "1001"},
      {" 1001 ", " 123 ", std::nullopt, "1001"},
      {"abcd", "x", std::nullopt, "abcd"},              // four lower-case letters pass
      {"10011", "", "请正确输入4位收银员编码!", ""},    // length before the password
      {"收银", "123", "请正确输入4位收银员编码!", ""},  // two Chinese characters are 6 bytes
      {"收", "123", "收银员编码不包括汉字或全角!", ""},
      {"１", "123", "收银员编码不包括汉字或全角!", ""},  // full-width digit
      {"1001", "   ", "请输入收银员密码!", ""},
      {"", "", "请输入收银员密码!", ""},
  };
  for (const auto& c : cases) {
    std::string a = c.account, p = c.password;
    EXPECT_EQ(CheckAccountInput(a, p), c.refusal) << c.account;
    if (!c.refusal) {
      EXPECT_EQ(a, c.trimmedAccount);
    }
  }
}

TEST(AccountInput, ModesAndCheckTexts) {
  for (int m : {0, 1, 2, 3}) EXPECT_TRUE(KnownLoginMode(m)) << m;
  for (int m : {-1, 4, 99}) EXPECT_FALSE(KnownLoginMode(m)) << m;
  EXPECT_EQ(LoginCheckText(kCheckNoOperator), "编号无效，重输收银员编号!");
  EXPECT_EQ(LoginCheckText(kCheckWrongPassword), "密码错误，请重新输入密码!");
  EXPECT_EQ(LoginCheckText(kCheckDisabled), "当前操作员已停用，不能登录");
}

TEST(LoginAttempts, ThreeFailuresStartTheDelay) {
  LoginAttempts a;
  const os::TimePoint t0 = os::FromLocal(2024, 3, 18, 9);
  using std::chrono::seconds;
  a.Failed(t0);
  a.Failed(t0 + seconds(1));
  EXPECT_FALSE(a.Refused(t0 + seconds(2)));
  a.Failed(t0 + seconds(2));
  EXPECT_EQ(a.Refused(t0 + seconds(2)), 30);
  EXPECT_EQ(a.Refused(t0 + seconds(31)), 1);
  EXPECT_FALSE(a.Refused(t0 + seconds(32)));
  // After the delay one more failure refuses again at once.
  a.Failed(t0 + seconds(40));
  EXPECT_EQ(a.Refused(t0 + seconds(41)), 29);
  a.Succeeded();
  EXPECT_FALSE(a.Refused(t0 + seconds(41)));
  a.Failed(t0 + seconds(42));
  EXPECT_FALSE(a.Refused(t0 + seconds(42)));
  EXPECT_EQ(RefusedText(12), "密码错误次数过多，请12秒后再试!");
}

}  // namespace
}  // namespace zavropos::login
