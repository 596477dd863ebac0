// The cloud session against the fake platform: the three steps, when a renewal is due, the
// resend after code 103, what a failed step leaves, the enrolment, and senders racing a renewal.
#include "zavropos/app/cloud/session.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/os/clock.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/system.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/config/config.h"

// Debian's cpp-httplib carries no ThreadSanitizer instrumentation.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::cloud {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::CloudTest;
using ::testing::ElementsAre;

using SessionTest = CloudTest;

// Nothing has logged in before the commit, so the commit itself has to find the session missing,
// renew it and then build its own request. The later checks read the four opened requests by
// position, in the order just expected: 0 handshake, 1 login, 2 token, 3 commit.
TEST_F(SessionTest, TheFirstActionLogsInFullyBeforeItsOwnRequest) {
  BillAnswer a = Commit(Json::array());
  ASSERT_TRUE(a.ok) << a.message;
  EXPECT_THAT(actions(), ElementsAre("shakehands", "login", "token", "bill/commit"));
  auto opened = platform_.Opened();
  EXPECT_EQ(opened[0].merchantId, "M42");
  EXPECT_EQ(opened[0].body["PosNo"], "00015");
  EXPECT_EQ(opened[0].body["PosId"], 5);
  EXPECT_EQ(opened[1].operatorCode, "1001");
  EXPECT_EQ(opened[1].password, "secret-pw");
  // The login has to carry the key answered to this very handshake. The expected value is built
  // from the handshake request's own requestKey, so a fixed key or one left from another handshake
  // would not match.
  EXPECT_EQ(opened[1].body["SessionKey"], "sh-" + opened[0].requestKey);
  EXPECT_TRUE(opened[2].signOk);
  // Token and key are compared with what the platform holds now: headers assembled before the
  // renewal had finished could not carry them.
  EXPECT_EQ(opened[3].headers.at("apptoken"), platform_.CurrentToken());
  EXPECT_EQ(opened[3].headers.at("appkey"), platform_.AppKey());
  EXPECT_TRUE(opened[3].signOk) << opened[3].signText;
  CySession s = SessionSnapshot();
  EXPECT_EQ(s.ApiBase, platform_.BaseUrl());
  EXPECT_EQ(s.AppId, "app-7");
  EXPECT_EQ(s.TenantId, 501);
  EXPECT_EQ(s.TenantKey, "tenant-key-9");
  EXPECT_EQ(gvar::CurTenantName.Get(), "翠屿测试商户");
  EXPECT_TRUE(gvar::IsOnline.load());
  // Nothing secret reaches the log.
  const std::string log = logText();
  for (const std::string& secret : {std::string("secret-pw"), platform_.AppKey(),
                                    platform_.CurrentToken(), std::string("tenant-key-9")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Ages are cut to whole units before they are compared. A login 24 h 59 min old counts as 24,
// which is not more than 24, and is kept; at 25 h it is renewed. A token 100 min 59 s old counts
// as 100 and is kept; at 101 min it is fetched.
TEST_F(SessionTest, ARenewalWithTheCheckDoesOnlyWhatIsDue) {
  // The row that fetches the token alone needs a session that a handshake and a login have already
  // filled.
  LogIn();
  struct Row {
    const char* name;
    os::Ticks loginAge, tokenAge;
    bool check;
    std::vector<std::string> steps;
  } rows[] = {
      {"nothing due", hours(1), minutes(5), true, {}},
      {"a login 24 hours 59 minutes old is kept", hours(24) + minutes(59), minutes(5), true, {}},
      {"a login 25 hours old is renewed whole",
       hours(25),
       minutes(5),
       true,
       {"shakehands", "login", "token"}},
      {"a token 100 minutes 59 seconds old is kept",
       hours(2),
       minutes(100) + seconds(59),
       true,
       {}},
      {"a token 101 minutes old is fetched alone", hours(2), minutes(101), true, {"token"}},
      {"without the check everything",
       hours(0),
       minutes(0),
       false,
       {"shakehands", "login", "token"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both ages are set anew in each row, so no row depends on what the one before renewed. The
    // clock keeps running here: the row of 100 minutes 59 seconds is one second short of 101, so
    // slow work does not belong between this line and the call.
    const auto now = os::Now();
    gfunc::CyLastLogin.Set(now - row.loginAge);
    gfunc::CyLastToken.Set(now - row.tokenAge);
    platform_.ClearRequests();
    const size_t before = platform_.Opened().size();
    CyAnswer a = CyGetBaseData("M42", "1001", "secret-pw", 0, row.check);
    std::vector<std::string> steps;
    auto opened = platform_.Opened();
    // Starting at `before` limits the list to the requests this row caused.
    for (size_t i = before; i < opened.size(); ++i) steps.push_back(opened[i].action);
    EXPECT_EQ(steps, row.steps);
    // `ok` means that something was renewed. With nothing due it is false although nothing failed,
    // and the empty message is what tells that case from a failure.
    EXPECT_EQ(a.ok, !row.steps.empty());
    EXPECT_EQ(a.message, "");
  }
}

TEST_F(SessionTest, AnExpiredSessionIsRenewedWholeAndTheRebuiltRequestSentOnce) {
  LogIn();
  platform_.ExpireToken();
  BillAnswer a = Commit(Json::array());
  ASSERT_TRUE(a.ok) << a.message;
  auto sent = platform_.OpenedOf("bill/commit");
  ASSERT_EQ(sent.size(), 2u);
  // A different nonce and token show that the request was built and signed again after the
  // renewal; sending the first one again would repeat both.
  EXPECT_NE(sent[0].headers.at("noncestr"), sent[1].headers.at("noncestr"));
  EXPECT_NE(sent[0].headers.at("apptoken"), sent[1].headers.at("apptoken"));
  EXPECT_EQ(sent[1].headers.at("apptoken"), platform_.CurrentToken());
  EXPECT_TRUE(sent[1].signOk);
  EXPECT_EQ(platform_.OpenedOf("shakehands").size(), 2u);  // the login's and the renewal's

  // From here every commit is answered 103, even one sent with a fresh session. The sender has to
  // give up after one resend and hand on the platform's message. The count is cumulative: two
  // commits from above and two now make 4, and a further retry would make 5.
  platform_.Replace("bill/commit", R"({"Code":103,"Message":"会话仍然无效"})");
  BillAnswer twice = Commit(Json::array());
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.message, "会话仍然无效");
  EXPECT_EQ(platform_.OpenedOf("bill/commit").size(), 4u);
}

TEST_F(SessionTest, AFailedStepKeepsWhatTheSessionHadAndTellsWhy) {
  LogIn();
  const CySession good = SessionSnapshot();
  const auto loggedIn = gfunc::CyLastLogin.Get();

  // The platform now knows another merchant than the one asked for, so the renewal ends at the
  // handshake. The merchant is set back afterwards to let the next case get as far as the login.
  platform_.SetMerchant("M99");
  CyAnswer unknown = CyGetBaseData("M42", "1001", "secret-pw", 0, false);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.message, "商户号不存在");
  platform_.SetMerchant("M42");

  CyAnswer wrong = CyGetBaseData("M42", "1001", "wrong", 0, false);
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.message, "用户不存在或密码错误");
  // The refused login still hands back its decoded reply, so a caller can read the platform's code
  // as well as the message.
  EXPECT_EQ(wrong.loginReply["Code"], 5);

  // No server is expected on this port, so the handshake gets no reply at all. The message is then
  // the client's own text, and the till has to count as offline.
  gvar::CurServiceUrl.Set("http://127.0.0.1:1/platform/api/clientsystem/shakehands");
  CyAnswer away = CyGetBaseData("M42", "1001", "secret-pw", 0, false);
  EXPECT_EQ(away.message, "获取商户信息出错!");
  EXPECT_FALSE(gvar::IsOnline.load());

  CySession now = SessionSnapshot();
  EXPECT_EQ(now.ApiBase, good.ApiBase);
  // The attempt with the wrong password did pass its handshake, whose results stay stored. The key
  // is still equal because this test does not turn on RotateAppKeys; the token is unchanged
  // because no attempt reached the token step.
  EXPECT_EQ(now.AppKey, good.AppKey);
  EXPECT_EQ(now.AppToken, good.AppToken);
  EXPECT_EQ(now.TenantId, good.TenantId);
  // A failed renewal must not move the login time. If it did, the next checked renewal would take
  // the session for fresh and put off the login that is still needed.
  EXPECT_EQ(gfunc::CyLastLogin.Get(), loggedIn);
}

TEST_F(SessionTest, APlatformOutageCostsARenewalEveryFewSecondsLoggedOnceAndTheSendersGoOn) {
  LogIn();
  // The clock the renewals read, moved by the test: 30 s of senders, ten a second.
  std::atomic<int64_t> elapsedMs{0};
  const os::TimePoint start = os::Now();
  // The installed clock refers to locals of this test, so it has to be removed before they go out
  // of scope. Use EXPECT rather than ASSERT up to that point: a failing ASSERT would return with
  // the clock still installed.
  os::SetClockForTest([&] { return start + std::chrono::milliseconds(elapsedMs.load()); });
  platform_.SetMerchant("M99");  // every handshake refused
  platform_.ExpireToken();       // every action answered "session ended"
  const size_t before = platform_.OpenedOf("shakehands").size();
  for (int i = 0; i < 300; ++i) {
    EXPECT_FALSE(Commit(Json::array()).ok);
    elapsedMs += 100;
  }
  // Each renewal is refused at its first step, so handshakes count renewals. With 300 commits 100
  // ms apart, the last runs at 29.9 s; one renewal every 3 s, at 0, 3, up to 27 s, gives the upper
  // limit of 10.
  const size_t renewals = platform_.OpenedOf("shakehands").size() - before;
  EXPECT_GE(renewals, 2u);   // it keeps trying
  EXPECT_LE(renewals, 10u);  // never more than one every 3 s
  // The same refusal is in the error log once.
  std::string log;
  for (const auto& f : std::filesystem::directory_iterator(dir_ / "Log"))
    if (f.path().filename().string().rfind("Error", 0) == 0) {
      std::ifstream in(f.path());
      log += std::string(std::istreambuf_iterator<char>(in), {});
    }
  size_t lines = 0;
  for (size_t at = log.find("商户号不存在"); at != std::string::npos;
       at = log.find("商户号不存在", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);

  // The platform back: the first renewal after the wait makes the session good again.
  platform_.SetMerchant("M42");
  // Moves the test's clock on without sleeping. The token is still the expired one, so the commit
  // can succeed only through a renewal.
  elapsedMs += 60000;
  EXPECT_TRUE(Commit(Json::array()).ok);
  os::SetClockForTest(nullptr);
}

TEST_F(SessionTest, AKeyThatDoesNotEncryptSendsNothing) {
  ASSERT_TRUE(config::LocalConfig()->Set("CyPublicKey", "not a key").ok());
  CyAnswer a = CyGetBaseData("M42", "1001", "secret-pw", 0, false);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, "rsa加密出错!");
  // The whole list can be checked because this test does not log in first. Encryption comes before
  // sending, so a failure there must leave no request behind.
  EXPECT_TRUE(platform_.Opened().empty());
  EXPECT_THAT(logText(), ::testing::HasSubstr("rsa加密出错!"));
}

TEST_F(SessionTest, AHandshakeForAnotherMerchantOrProductWritesTheSettings) {
  platform_.SetMerchant("M77", 13, 9);
  CyAnswer a = CyGetBaseData("M77", "1001", "secret-pw", 0, false);
  ASSERT_TRUE(a.ok) << a.message;
  EXPECT_EQ(gvar::CurMerchantId.Get(), "M77");
  // The platform's product number is set as the number 13 and kept as text, both in the running
  // value and in the settings.
  EXPECT_EQ(gvar::CurProductID.Get(), "13");
  EXPECT_EQ(platform_.OpenedOf("shakehands").at(0).merchantId, "M77");
  EXPECT_EQ(configJson()["merchantid"], "M77");
  EXPECT_EQ(configJson()["productid"], "13");
}

TEST_F(SessionTest, TheEnrolmentStoresThePlatformsNumberOfTheTill) {
  // The enrolment does not renew the session itself, so one has to exist before it is called.
  LogIn();
  platform_.Answer("system/clientinfo", R"({"Code":0,"Data":{"pos_id":"12","PkId":3}})");
  auto [ok, message] = CyRegisterClientinfo();
  EXPECT_TRUE(ok) << message;
  // The reply holds two numbers, and the till's is pos_id (12), not PkId (3).
  EXPECT_EQ(gvar::CurPosNo.Get(), "12");
  EXPECT_EQ(configJson()["posid"], "12");
  auto sent = platform_.OpenedOf("system/clientinfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].signOk);
  EXPECT_EQ(sent[0].body["IsPosValidate"], 0);

  // The two failures have texts of their own: one for a reply that parses but has a nonzero Code,
  // one for a reply that cannot be parsed as JSON.
  platform_.Replace("system/clientinfo", R"({"Code":4,"Message":""})");
  EXPECT_EQ(CyRegisterClientinfo().second, "登记POS机信息失败!");
  platform_.Replace("system/clientinfo", "");
  EXPECT_EQ(CyRegisterClientinfo().second, "json反序列化出错!");
}

TEST_F(SessionTest, SendersRacingADueRenewalMakeOneAndNeverMixTwoSessions) {
  // Each session has a key of its own: a sender pairing the old key with the new token (or the
  // other way round) would be answered 103 and renew a second time.
  platform_.RotateAppKeys(true);
  LogIn();
  const std::string firstKey = platform_.AppKey();
  // At 30 hours the login is due for all eight senders. The one that gets the lock first renews;
  // the others wait, find nothing due any more and read the new session.
  gfunc::CyLastLogin.Set(os::Now() - hours(30));
  platform_.ClearRequests();
  const size_t before = platform_.Opened().size();
  std::vector<std::thread> senders;
  std::atomic<int> accepted{0};
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      if (Commit(Json::array()).ok) ++accepted;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(accepted.load(), 8);
  auto opened = platform_.Opened();
  int handshakes = 0, tokens = 0, commits = 0;
  // The senders finish in no fixed order, so requests are counted by action instead of compared as
  // a sequence.
  for (size_t i = before; i < opened.size(); ++i) {
    const auto& r = opened[i];
    if (r.action == "shakehands") ++handshakes;
    if (r.action == "token") ++tokens;
    if (r.action != "bill/commit") continue;
    ++commits;
    EXPECT_EQ(r.headers.at("apptoken"), platform_.CurrentToken());
    EXPECT_EQ(r.headers.at("appkey"), platform_.AppKey());
  }
  EXPECT_EQ(handshakes, 1);
  EXPECT_EQ(tokens, 1);
  // A ninth commit would be a resend after a 103, the sign of a sender that used a mixed or
  // outdated session.
  EXPECT_EQ(commits, 8);
  // Shows that the renewal did change the key; otherwise the header checks above could not tell
  // the old session from the new.
  EXPECT_NE(platform_.AppKey(), firstKey);
}

}  // namespace
}  // namespace zavropos::cloud

namespace zavropos::cloud {
namespace {

TEST_F(SessionTest, ATillWithoutThePlatformsOrTheMallsHostNamesTheSettingItLacks) {
  // The platform's host: nothing is sent anywhere, the login says which setting to set.
  struct Case {
    const char* test;
    const char* missing;
  };
  for (const Case& c : {Case{"0", "CyHost"}, Case{"1", "CyTestHost"}}) {
    SCOPED_TRACE(c.missing);
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"CyTest", c.test}, {c.missing, ""}}).ok());
    // Renewals go to the address held in CurServiceUrl, so the test stores the newly computed one
    // there after changing the settings.
    gvar::CurServiceUrl.Set(HandshakeUrl());
    EXPECT_EQ(gvar::CurServiceUrl.Get(), "");
    CyAnswer a = CyGetBaseData("M42", "1001", "secret-pw", 0, false);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, std::string("未设置云平台地址,请在config.json中设置") + c.missing + "!");
    EXPECT_EQ(PlatformHostSetting(), c.missing);
  }
  EXPECT_TRUE(platform_.Requests().empty());
  EXPECT_NE(logText().find("请在config.json中设置CyTestHost"), std::string::npos);

  // The mall's host the login's shop picks: unset, the mall has no address and its keys say
  // which setting it lacks.
  std::string host = platform_.BaseUrl();
  // The base address ends with a slash and the handshake path begins with one, so one is dropped
  // before the two are joined.
  host.pop_back();
  ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"CyTest", "0"}, {"CyHost", host}}).ok());
  gvar::CurServiceUrl.Set(HandshakeUrl());
  struct MallCase {
    const char* shop;
    const char* wxtest;
    const char* key;
  };
  for (const MallCase& m : {MallCase{"5100001", "0", "MallShopApiHost"},
                            MallCase{"8800001", "0", "MallMicroShopHost"},
                            MallCase{"5100001", "1", "MallTestShopApiHost"},
                            MallCase{"8800001", "1", "MallTestMicroShopHost"}}) {
    SCOPED_TRACE(m.key);
    platform_.SetMall(m.shop, "k", "iv");
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{"wxtest", m.wxtest}}).ok());
    // The marker shows that the login itself clears the address: a value left from an earlier shop
    // must not survive when the new shop's host is unset.
    gvar::MallApiUrl.Set("before");
    ASSERT_TRUE(CyGetBaseData("M42", "1001", "secret-pw", 0, false).ok);
    EXPECT_EQ(gvar::MallShopId.Get(), m.shop);
    EXPECT_EQ(gvar::MallApiUrl.Get(), "");
    EXPECT_EQ(gfunc::MallAddressMissingText(m.shop),
              std::string("未设置商城地址,请在config.json中设置") + m.key + "!");
    // Set, it is the address.
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{m.key, "http://mall.test/"}}).ok());
    // The mall address is worked out during the login, so the new setting needs another one.
    // Without the check it runs although the last login is only moments old.
    ASSERT_TRUE(CyGetBaseData("M42", "1001", "secret-pw", 0, false).ok);
    EXPECT_EQ(gvar::MallApiUrl.Get(), "http://mall.test/");
    // Unset again, so that the next row does not start with this row's address in the settings.
    ASSERT_TRUE(config::LocalConfig()->SetAndWrite({{m.key, ""}}).ok());
  }
}

}  // namespace
}  // namespace zavropos::cloud
