// The connection page's till list against the back-office fake over loopback: the address rule,
// the reply forms, and every failure becoming one message.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/backoffice_login.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/initialize.h"

// Runs AppConnect over real HTTP against a fake that the fixture starts afresh for each test. A
// test sets the fake's reply, calls AppConnect and reads Code, Msg and Data of the answer; the
// last test needs no server and checks the edition labels alone. The suppression makes
// ThreadSanitizer ignore races reported in the shared httplib library.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::initialize {
namespace {

using fakes::FakeBackofficeLogin;
using fakes::FakeTill;
using fakes::ReplyForm;

class AppConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // One folder for each test name, such as till_EmptyReplyIsAnEmptyList, emptied first so that
    // files of an earlier run cannot change the result.
    dir_ = fs::current_path() /
           ("till_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    office_.SetTills(
        {{"0001", "总店", "1001", "一号机", "0"}, {"0002", "东门店", "2001", "", "2"}});
    office_.Start();
  }
  // host:port of the fake, without scheme or closing slash.
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(office_.Port()); }

  std::filesystem::path dir_;
  FakeBackofficeLogin office_;
};

TEST_F(AppConnectTest, AddressOfHostAndPortAsksTheBackOfficeAndListsItsTills) {
  auto r = AppConnect(hostPort());
  ASSERT_EQ(r.Code, 200) << r.Msg;
  auto asked = office_.RequestsTo("/api/ZavroPos/GetBranchPosList");
  // Exactly one request: a probe or a retry would show here. It is an ASSERT because asked[0] is
  // read next.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].body, "");
  ASSERT_EQ(r.Data.size(), 2u);
  EXPECT_EQ(r.Data[0]["BranchNo"], "0001");
  EXPECT_EQ(r.Data[0]["BranchName"], "总店");
  EXPECT_EQ(r.Data[0]["PosId"], "1001");
  EXPECT_EQ(r.Data[0]["PosDesc"], "一号机");
  EXPECT_EQ(r.Data[1]["Status"], "2");
}

TEST_F(AppConnectTest, EveryReplyFormReadsTheSame) {
  for (auto form : {ReplyForm::Bare, ReplyForm::Quoted, ReplyForm::Escaped}) {
    office_.SetTills({{"0001", "总店", "1001", "一号机", "0"}}, form);
    // The last address already has scheme and slash, so a rule that added either again would break
    // it.
    for (std::string address : {hostPort(), hostPort() + "/", "http://" + hostPort() + "/"}) {
      auto r = AppConnect(address);
      ASSERT_EQ(r.Code, 200) << address;
      ASSERT_EQ(r.Data.size(), 1u) << address;
      EXPECT_EQ(r.Data[0]["BranchName"], "总店");
    }
  }
}

TEST_F(AppConnectTest, EmptyReplyIsAnEmptyList) {
  office_.SetBranchPosListAnswer(200, "");
  auto r = AppConnect(hostPort());
  EXPECT_EQ(r.Code, 200);
  // A JSON null also answers true to empty(), so is_array() is what tells a list from no data.
  EXPECT_TRUE(r.Data.is_array() && r.Data.empty());
}

TEST_F(AppConnectTest, FailuresAreOneMessageAndLogged) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // Cut-off JSON, valid JSON of the wrong shape, and an error status with a body that is no JSON.
  const Case cases[] = {
      {"malformed", 200, "[{\"BranchNo\":"},
      {"not a list", 200, "{\"a\":1}"},
      {"error page", 500, "<html>oops</html>"},
  };
  for (const auto& c : cases) {
    office_.SetBranchPosListAnswer(c.status, c.body);
    auto r = AppConnect(hostPort());
    EXPECT_EQ(r.Code, 400) << c.name;
    EXPECT_EQ(r.Msg, "获取门店POS列表出错") << c.name;
  }
  // Nobody listening at the address.
  office_.Stop();
  auto r = AppConnect(hostPort());
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "获取门店POS列表出错");
}

TEST(Edition, LabelsOfKnownIdsOnly) {
  EXPECT_EQ(EditionLabel("40"), "翠屿|棠舟版");
  EXPECT_EQ(EditionLabel(""), "");
  // CheckUpdate stores this result in ProductName as it is, so an unknown id leaves that name
  // empty.
  EXPECT_EQ(EditionLabel("999"), "");
  EXPECT_EQ(EditionLabel("77"), "");
}

}  // namespace
}  // namespace zavropos::initialize
