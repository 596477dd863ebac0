// The member service's and the mall's answers replaced one at a time by hostile ones, over
// loopback from their fakes: nested 100,000 deep, 50 MB, a NaN literal, wrong types, figures
// below zero. The till stays up, believes nothing, moves no money and says so in a short text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/mall.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/vip/gift_cert.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/points.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;
using fakes::Fault;
using fakes::FaultMode;

// Plants a malformed body in a loopback fake, calls the client function that reads it, then checks
// the code, the length of the message, that no data came through and, where it matters, that the
// fake's own books did not move. The bodies come from hostileAnswers, whose entries take a wrapper
// deciding where in the answer the bad value sits, so one list serves several readers. The fixture
// points the global settings at the fakes before each test. Member service and back office answers
// are planted for a single request through answerNext, mall answers per operation through
// SetCouponBody.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr size_t kLogLimit = 64u << 10;  // what one hostile answer may add to a log, at most

// The brackets balance, so depth is the only thing wrong with the text: deep(2) is "[[]]", and
// deep(100000) is 200,000 characters long.
std::string deep(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A hostile answer, made of the value the reader looks for (`at` builds the answer around it).
struct Hostile {
  // Shown in the trace of a failing case, and also used to build a separate order number for each
  // case.
  const char* name;
  // `at` takes the JSON text of one value and returns the complete answer around it; a body may
  // ignore it.
  std::function<std::string(const std::function<std::string(const std::string&)>& at)> body;
};

// The list is built once, but it holds functions, not texts: the 50 MB string is made afresh at
// each call and not kept between cases. The last entry ignores `at`, so there the whole answer is
// unreadable, not just one value in it.
const std::vector<Hostile>& hostileAnswers() {
  static const std::vector<Hostile> all = {
      {"nested 100,000 deep", [](const auto& at) { return at(deep(100000)); }},
      {"50 MB", [](const auto& at) { return at("\"" + std::string(50u << 20, 'x') + "\""); }},
      {"a NaN literal", [](const auto& at) { return at("NaN"); }},
      {"a list for a record", [](const auto& at) { return at("[1,2]"); }},
      {"a text for a record", [](const auto& at) { return at("\"abc\""); }},
      {"no JSON at all", [](const auto&) { return std::string("<html>busy</html>"); }},
  };
  return all;
}

// GoogleTest makes a new fixture object for each test, so the fakes start out with no orders,
// write-offs or planted answers from an earlier test.
class OutsideAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A directory per test, emptied first, so logBytes does not count what another test or an
    // earlier run logged.
    dir_ = fs::current_path() / (std::string("outside_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    gvar::CurBranchNo.Set("0001");
    gvar::CurProductType.Set("1");
    gvar::CurServiceUrl.Set(backOffice_.BaseUrl());
    gfunc::StoreSysParams({});
    mall_.Start();
    mall_.SetShop("5123456", kKey, kIv);
    gfunc::SaleSettings s;
    // Merchant number, key and offset must equal those service_ is built with, just as the wx
    // values below must equal those given to SetShop; otherwise a refusal could come from the
    // credentials and not from the hostile body.
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_.ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    s.wx_shopid = "5123456";
    s.wxsf_privateSecretKey = kKey;
    s.wxsf_privateSecretOffset = kIv;
    std::string base = mall_.BaseUrl();
    base.pop_back();
    s.MallServiceUrl = base;
    gfunc::CurSaleParams.Store(s);
    mall::SetMallToken("");
    // A global that outlives the test; TearDown sets it to 15 again.
    mall::MallTimeout = 5;
    FakeMemberService::Member m;
    m.cardNo = "V0001";
    m.name = "陈一";
    // The tests compare against these figures: 120 points must still be there afterwards, and
    // 50000 fen must read as 500.
    m.points = 120;
    m.balanceFen = 50000;
    service_.AddMember(m);
  }
  void TearDown() override {
    mall::MallTimeout = 15;
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
  }
  // The bytes of every log file so far.
  size_t logBytes() const {
    // A running total, so a test takes it before and after a case and compares the difference. It
    // is 0 while no log directory exists.
    size_t n = 0;
    if (!fs::exists(dir_ / "Log")) return n;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "Log"))
      if (e.is_regular_file()) n += e.file_size();
    return n;
  }
  // The next request of `path` at `fake` (the member service's by default) is answered `body`.
  void answerNext(const std::string& path, std::string body, fakes::RecordingFake* fake = nullptr) {
    FaultMode f{Fault::Answer};
    // Used up by one request; the request after it gets the fake's regular answer. A case that
    // calls the service twice has to plant its body twice.
    f.times = 1;
    f.body = std::move(body);
    (fake ? *fake : service_).SetFault(path, f);
  }

  fs::path dir_;
  FakeMemberService service_{kMerchant, kKey, kIv};
  fakes::FakeMall mall_;
  fakes::FakeBackOffice backOffice_;
};

TEST_F(OutsideAnswersTest, AHostileMemberLookUpIsRefusedWithAShortTextAndNoMember) {
  // Replaces the whole dataInfo record, while inCard below leaves that record intact and spoils
  // the memberCard inside it, so both levels of the reader are tried.
  const auto inDataInfo = [](const std::string& v) {
    return R"({"returnCode":1000,"message":"","dataInfo":)" + v + "}";
  };
  const auto inCard = [](const std::string& v) {
    return R"({"returnCode":1000,"dataInfo":{"memberCard":)" + v + "}}";
  };
  // The two lambdas have different types; wrapping them in std::function gives the braced list the
  // single element type it needs.
  for (const auto& at : {std::function<std::string(const std::string&)>(inDataInfo),
                         std::function<std::string(const std::string&)>(inCard)}) {
    for (const auto& h : hostileAnswers()) {
      SCOPED_TRACE(h.name);
      const size_t logged = logBytes();
      answerNext(FakeMemberService::kQueryMember, h.body(at));
      auto [answer, member] = QueryMemberCompleteInfo("V0001");
      EXPECT_NE(answer.Code, 1000);
      EXPECT_FALSE(answer.Msg.empty());
      EXPECT_LT(answer.Msg.size(), 200u);
      EXPECT_TRUE(member.CardNo.empty());
      // With the 50 MB body, over 52 million bytes arrive and fewer than 65,536 may be logged, so
      // the body cannot be written out whole.
      EXPECT_LT(logBytes() - logged, kLogLimit);
    }
  }
  // A wrong type of the code itself.
  answerNext(FakeMemberService::kQueryMember, R"({"returnCode":"1000","dataInfo":{}})");
  EXPECT_NE(QueryMemberCompleteInfo("V0001").first.Code, 1000);
  // The service itself is still read as before.
  auto [answer, member] = QueryMemberCompleteInfo("V0001");
  // Shows that the refusals above came from the bodies and left no lasting effect: the same call
  // now reads 50000 fen as 500.
  EXPECT_EQ(answer.Code, 1000);
  EXPECT_DOUBLE_EQ(member.ResidualAmt, 500);
}

TEST_F(OutsideAnswersTest, AHostileMemberOrderAnswerLeavesTheOrderUnknownAndAppliesNothing) {
  for (const auto& h : hostileAnswers()) {
    SCOPED_TRACE(h.name);
    answerNext(FakeMemberService::kAddScored,
               h.body([](const std::string& v) { return R"({"returnCode":)" + v + "}"; }));
    // Each case sends its own order number, so no case can be taken for a repeat of an earlier
    // one.
    YunVipDTOBase a = AddScoredOrder("", "O-" + std::string(h.name), "V0001", 101, 5, "x", "");
    EXPECT_NE(a.Code, 1000);
    // An unreadable answer does not tell whether the service took the order, so the result must be
    // marked unknown and not merely failed.
    EXPECT_TRUE(a.Unknown);
    EXPECT_FALSE(a.Msg.empty());
    EXPECT_LT(a.Msg.size(), 200u);
  }
  EXPECT_EQ(service_.ScoredOrders(), 0);
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 120);
}

TEST_F(OutsideAnswersTest, MemberFiguresBelowZeroOrNotFiniteReadAsUnknownAndPayNothing) {
  // balance and points hold raw JSON text, quotes included: "-50000" goes out as a string, -1e+308
  // as a bare number that is finite but below zero. The last case sends NaN as a quoted string, so
  // the answer itself remains valid JSON.
  struct Case {
    const char* balance;
    const char* points;
    bool balanceKnown, pointsKnown;
  } cases[] = {
      {R"("-50000")", "10", false, true},
      {R"("-1")", "10", false, true},
      {R"("100")", "-1e+308", true, false},
      {R"("NaN")", R"("NaN")", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.balance) + " / " + c.points);
    const std::string body =
        R"({"returnCode":1000,"dataInfo":{"memberCard":{"cardNo":"V0001","status":1,)"
        R"("endDate":4102444800000},"memberLevel":{"scoredAbility":1},)"
        R"("financeAccount":{"balance":)" +
        std::string(c.balance) + R"(},"scoredAccount":{"surplusScore":)" + c.points +
        R"(,"accruedScore":)" + c.points + R"(,"haveUsedScore":0}}})";
    answerNext(FakeMemberService::kQueryMember, body);
    auto [answer, member] = QueryMemberCompleteInfo("V0001");
    // The answer as a whole is accepted; only the bad figure turns into NaN. In the first case the
    // balance is NaN while the 10 points are still read.
    ASSERT_EQ(answer.Code, 1000);
    EXPECT_EQ(std::isnan(member.ResidualAmt), !c.balanceKnown);
    EXPECT_EQ(std::isnan(member.NowAccNum), !c.pointsKnown);
    // Only the last two cases go on, those whose points are unknown.
    if (c.pointsKnown) continue;
    // A points payment asks the member again and refuses unknown points before anything is sent.
    answerNext(FakeMemberService::kQueryMember, body);
    PointsInit init = PayScoreInit("V0001");
    EXPECT_EQ(init.answer.Code, 400);
    EXPECT_EQ(init.answer.Msg, "会员积分数据异常，请稍后重试！");
  }
  EXPECT_EQ(service_.ScoredOrders(), 0);
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 120);
}

TEST_F(OutsideAnswersTest, AHostileMallListOrWriteOffIsRefusedAndWritesNothingOff) {
  nlohmann::ordered_json coupon = {
      {"coupon_code", "512345678901"}, {"discountmoney", 10}, {"platform", 1}};
  // A real coupon must exist at the mall, or the closing checks that nothing was written off would
  // prove nothing.
  mall_.AddCoupon(coupon);
  const auto inData = [](const std::string& v) {
    return R"({"code":0,"message":"","data":)" + v + "}";
  };
  // Puts the bad value inside the list as its one element: the entry "[1,2]" becomes data [[1,2]],
  // a list where a coupon record belongs.
  const auto inCoupon = [](const std::string& v) {
    return R"({"code":0,"message":"","data":[)" + v + "]}";
  };
  for (const auto& at : {std::function<std::string(const std::string&)>(inData),
                         std::function<std::string(const std::string&)>(inCoupon)}) {
    for (const auto& h : hostileAnswers()) {
      SCOPED_TRACE(h.name);
      const size_t logged = logBytes();
      mall_.SetCouponBody("list", h.body(at));
      mall::MallAnswer list = mall::GetCouponList("512345678901", "0", "0001");
      EXPECT_EQ(list.result.Code, 400);
      EXPECT_FALSE(list.result.Msg.empty());
      EXPECT_LT(list.result.Msg.size(), 200u);
      EXPECT_TRUE(list.coupons.empty());

      mall_.SetCouponBody("use", h.body(at));
      // Names the coupon that does exist, with its own amount of 10, so the request gives no other
      // reason for a refusal.
      mall::MallAnswer use = mall::UseCoupon("0001", "F1", "", "", "", {{"1", "512345678901", 10}});
      EXPECT_EQ(use.result.Code, 400);
      EXPECT_FALSE(use.result.Msg.empty());
      EXPECT_LT(use.result.Msg.size(), 200u);
      EXPECT_TRUE(use.writeOffs.empty());
      EXPECT_LT(logBytes() - logged, kLogLimit);
    }
  }
  // A code or message of the wrong type.
  for (const char* body : {R"({"code":"0","data":[]})", R"({"code":0,"message":5,"data":[]})"}) {
    mall_.SetCouponBody("list", body);
    EXPECT_EQ(mall::GetCouponList("512345678901", "0", "0001").result.Code, 400) << body;
  }
  // Asked of the fake itself, so it holds whatever the client reported.
  EXPECT_TRUE(mall_.Ledger().empty());
  EXPECT_FALSE(mall_.Used("512345678901"));
}

TEST_F(OutsideAnswersTest, HostileBackOfficeCertificateAndPointsAnswersGiveNoCouponAndNoPoints) {
  const auto bare = [](const std::string& v) { return v; };
  const auto inGifts = [](const std::string& v) { return R"({"GetGiftInfo":)" + v + "}"; };
  const auto inResult = [](const std::string& v) { return R"({"Result":)" + v + "}"; };
  for (const auto& h : hostileAnswers()) {
    SCOPED_TRACE(h.name);
    const size_t logged = logBytes();
    // The bad value is tried first as the whole answer and then as the content of GetGiftInfo. For
    // the entry that is no JSON the two bodies are the same.
    for (const std::string& body : {h.body(bare), h.body(inGifts)}) {
      answerNext("/api/ZavroPos/GetGiftInfoDataSet", body, &backOffice_);
      auto [found, coupons] = OfflineCouponList("G-1", "0");
      EXPECT_EQ(found.Code, 400);
      EXPECT_FALSE(found.Msg.empty());
      EXPECT_LT(found.Msg.size(), 200u);
      EXPECT_TRUE(coupons.empty());
    }
    answerNext("/api/ZavroPos/VipaccRebyRate", h.body(inResult), &backOffice_);
    Result<float> points = VipaccRebyRate("S1", "V0001", {10.0});
    // Either outcome is accepted: an error with a short text, or a success that counts 0 points.
    // What may not happen is a figure taken from the bad value.
    if (points.ok()) {
      EXPECT_EQ(*points, 0.0f);  // a value of the wrong type counts no points
    } else {
      EXPECT_LT(points.status().message().size(), 300u);
    }
    // One limit covers the three calls of a case together, two certificate look-ups and one points
    // request.
    EXPECT_LT(logBytes() - logged, kLogLimit);
  }
}

}  // namespace
}  // namespace zavropos::vip
