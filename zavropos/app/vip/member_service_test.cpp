// The cloud member service client against the service fake over loopback: the sealed envelope and
// its keys, the look-ups with their fallback, the orders, the failures the client tells apart, and
// the mall's member pay code.
#include "zavropos/app/vip/member_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fakes/mall.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;

// The fixture gives these three values both to the fake's constructor and to the client's
// settings, so an envelope opens unless a test changes one side.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";

// Returns the keys in the order the object iterates. The expected lists below are not
// alphabetical, so the comparisons hold only while Json keeps insertion order; a sorting Json type
// would fail them.
std::vector<std::string> keysOf(const Json& o) {
  std::vector<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
  return k;
}

// Each test gets a new fixture and with it a new fake, so members, orders and recorded requests
// never carry over. The sale settings, system parameters and gvar values are process-wide, which
// is why SetUp writes them before every test.
class MemberServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One directory per test name keeps the logs of different tests apart. It is emptied at the
    // start and not at the end, so a password found by log() can only come from the current run,
    // and the last run's files stay on disk.
    dir_ = fs::current_path() / (std::string("vip_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurOperId.Set("1001");
    gvar::CurOperName.Set("张三");
    settings(kMerchant, service_.ServiceBase(), kKey, kIv);
    // With no system parameters pos_vip_IsLike is unset, so the fuzzy search is off, and a look-up
    // has nothing there to complete missing settings from.
    gfunc::StoreSysParams({});
    FakeMemberService::Member m;
    m.cardNo = "V0001";
    m.mobile = "13900000001";
    m.name = "陈一";
    m.password = "246810";
    m.points = 120;
    // Fen on the fake's side, yuan on the client's: 50000 here is read back as a ResidualAmt of
    // 500.
    m.balanceFen = 50000;
    service_.AddMember(m);
  }
  // Puts empty settings back, since the stored ones name the address of a fake that is destroyed
  // with the fixture.
  void TearDown() override {
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    gfunc::StoreSysParams({});
  }
  // Replaces the whole sale settings record: whatever is not passed, such as the shop id and the
  // mall address, becomes empty again and does not keep its earlier value.
  void settings(int64_t merchant, const std::string& base, const std::string& key,
                const std::string& iv, const std::string& shop = "", const std::string& mall = "") {
    gfunc::SaleSettings s;
    s.Cloud_merchantId_bak = merchant;
    s.MemberServiceUrl = base;
    s.Cloud_privateSecretKey_bak = key;
    s.Cloud_privateSecretOffset_bak = iv;
    s.wx_shopid = shop;
    s.MallServiceUrl = mall;
    gfunc::CurSaleParams.Store(s);
  }
  // Joins the contents of the log files whose names begin with `kind`. Without a log directory or
  // a matching file the result is empty, and then a search for a password finds nothing either.
  std::string log(const std::string& kind) const {
    std::string all;
    if (!fs::exists(dir_ / "Log")) return all;
    for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
      // rfind with position 0 can match only at the start of the name, so this is a prefix test.
      if (e.path().filename().string().rfind(kind, 0) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  fs::path dir_;
  FakeMemberService service_{kMerchant, kKey, kIv};
};

TEST_F(MemberServiceTest, FindsAMemberByMobileThroughTheSealedEnvelope) {
  auto [answer, member] = QueryMemberCompleteInfo("13900000001");
  EXPECT_EQ(answer.Code, 1000);
  EXPECT_EQ(member.CardNo, "V0001");
  EXPECT_DOUBLE_EQ(member.NowAccNum, 120);
  EXPECT_DOUBLE_EQ(member.ResidualAmt, 500);
  auto opened = service_.Opened(FakeMemberService::kQueryMember);
  // ASSERT and not EXPECT, because opened[0] below must exist.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(keysOf(opened[0]),
            (std::vector<std::string>{"branchNo", "appSoftwareNo", "dataPermissionFlag",
                                      "dataBranchNoArr", "paramData", "sourceCode", "softDogId"}));
  // The mobile number travels under "cardNo": the request has no key of its own for the kind of
  // number typed in.
  EXPECT_EQ(keysOf(opened[0]["paramData"]),
            (std::vector<std::string>{"merchantId", "showFinanceAccountFlag",
                                      "showScoredAccountFlag", "cardNo"}));
  EXPECT_EQ(opened[0]["sourceCode"], "200010");
  // The password and salt the service answered are in no log.
  EXPECT_EQ(log("Info").find("246810"), std::string::npos);
  // The caller's copy of the answer is checked as well as the log, since callers may pass Data on.
  EXPECT_EQ(answer.Data.dump().find("246810"), std::string::npos);
}

TEST_F(MemberServiceTest, MissingSettingsSendNothing) {
  const struct {
    const char* name;
    int64_t merchant;
    const char* key;
    const char* iv;
  } cases[] = {{"no merchant", 0, kKey, kIv},
               {"no key", kMerchant, "", kIv},
               {"no iv", kMerchant, kKey, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.merchant, service_.ServiceBase(), c.key, c.iv);
    // Both paths are tried because look-ups complete missing settings and orders do not; with the
    // system parameters emptied by SetUp, both end in the same refusal.
    EXPECT_EQ(AddScoredOrder("", "O1", "V0001", 101, 5, "x", "").Msg,
              "云会员未配置或必要参数不全！");
    EXPECT_EQ(QueryMemberCompleteInfo("V0001").first.Msg, "云会员未配置或必要参数不全！");
  }
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(MemberServiceTest, AWrongKeyOrMerchantIsRefusedByTheService) {
  // As long as the right key, so the client can seal and send; it is the service that answers
  // 4001, where a failure of the client's own would be 1001.
  settings(kMerchant, service_.ServiceBase(), "abcdefabcdefabcd", kIv);
  EXPECT_EQ(QueryMemberCompleteInfo("V0001").first.Code, 4001);
  settings(kMerchant + 1, service_.ServiceBase(), kKey, kIv);
  EXPECT_EQ(QueryMemberCompleteInfo("V0001").first.Code, 4001);
  // Opened() holds only envelopes the fake accepted, so it stays empty although both requests were
  // answered.
  EXPECT_TRUE(service_.Opened(FakeMemberService::kQueryMember).empty());
}

TEST_F(MemberServiceTest, FailedTransfersAreTheClientsOwnAndMayHaveArrived) {
  using fakes::Fault;
  const struct {
    const char* name;
    Fault fault;
    const char* msg;
    bool unknown;
  } cases[] = {
      {"status 500", Fault::ErrorStatus, "云会员接口请求异常", true},
      {"malformed body", Fault::Malformed, "json系列化出错", true},
      {"truncated body", Fault::Truncated, "云会员接口请求异常", true},
      {"answer lost after it took effect", Fault::LostAfter, "云会员接口请求异常", true},
      {"answer held past the time-out", Fault::Timeout, "云会员接口请求异常", true},
  };
  // The client gives up after one second; the fake holds its answer for longer.
  MemberServiceTimeout = 1;
  // The time-out is one atomic for the whole process. The destructor puts 15 back however the test
  // is left, so later tests do not run with one second.
  struct RestoreTimeout {
    ~RestoreTimeout() { MemberServiceTimeout = 15; }
  } restore;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.SetFault(FakeMemberService::kAddScored,
                      {c.fault, 500, std::chrono::milliseconds(2500), 1});
    // Each case posts under a new number, F1 to F5, so the order that took effect before its
    // answer was lost is not met again by a later case.
    YunVipDTOBase a = AddScoredOrder("", "F" + std::to_string(++n), "V0001", 101, 1, "x", "");
    EXPECT_EQ(a.Code, 1001);
    EXPECT_EQ(a.Msg, c.msg);
    EXPECT_EQ(a.Unknown, c.unknown);
  }
  // A refusal of the service is passed on as it came, and is no unknown outcome.
  service_.Refuse(FakeMemberService::kAddScored, 3005, "积分不足");
  YunVipDTOBase refused = AddScoredOrder("", "R1", "V0001", 105, 1, "x", "");
  EXPECT_EQ(refused.Code, 3005);
  EXPECT_EQ(refused.Msg, "积分不足");
  EXPECT_FALSE(refused.Unknown);
}

TEST_F(MemberServiceTest, PointsOrdersSendTheirKeysInOrderWithWholeFen) {
  // Points are sent with two decimals, 2.345 as 2.35, while the consume order's amount is whole
  // fen.
  EXPECT_EQ(AddScoredOrder("M", "P1", "V0001", 101, 2.345, "奖励", "").Code, 1000);
  EXPECT_EQ(SaveConsumeOrder("B1", "B1", "V0001", 19.99, 3).Code, 1000);
  auto scored = service_.Opened(FakeMemberService::kAddScored).at(0)["paramData"];
  EXPECT_EQ(keysOf(scored),
            (std::vector<std::string>{
                "branchNo", "description", "cardNo", "merchantId", "operateBy", "operateOrderNo",
                "operateSubType", "operateTime", "scored", "status", "limitQuantityFlag", "amount",
                "mainOrderNo", "refundOrderNo", "operateType", "remark", "scoredOrderFlag"}));
  EXPECT_DOUBLE_EQ(scored["scored"].get<double>(), 2.35);
  EXPECT_EQ(scored["operateType"], 1);
  auto consume = service_.Opened(FakeMemberService::kSaveConsume).at(0)["paramData"];
  // 19.99 * 100 is slightly below 1999 in binary floating point; cutting off the fraction would
  // send 1998, so the amount has to be rounded.
  EXPECT_EQ(consume["amount"], 1999);
  EXPECT_EQ(consume["operateSubType"], 103);
  // Both orders credit the card: 120 + 2.35 + 3 = 125.35.
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 120 + 2.35 + 3);
}

TEST_F(MemberServiceTest, ARechargeCreditsItsRebateForThirtyDays) {
  // 100 credited for 90 paid gives 10000 fen, made up of 9000 recharged and 1000 rebate. The
  // second order credits just what was paid, so its rebate is 0 and its end date empty.
  ASSERT_EQ(SavCardAddAmtUpdate("C1", "V0001", 100, 90, "ZZF", 0, "", 1).Code, 1000);
  ASSERT_EQ(SavCardAddAmtUpdate("C2", "V0001", 90, 90, "RMB", 0, "", 1).Code, 1000);
  auto orders = service_.Opened(FakeMemberService::kAddFinance);
  ASSERT_EQ(orders.size(), 2u);
  const Json& rebate = orders[0]["paramData"];
  EXPECT_EQ(keysOf(rebate),
            (std::vector<std::string>{
                "amount",          "branchNo",       "description",    "cardNo",
                "merchantId",      "operateBy",      "operateOrderNo", "operateSubType",
                "operateTime",     "operateType",    "payWay",         "rebateAmount",
                "rebateEndDate",   "rechargeAmount", "status",         "limitQuantityFlag",
                "pettyAmount",     "mainOrderNo",    "remark",         "operateName",
                "cleanRebateFlag", "refundOrderNo"}));
  EXPECT_EQ(rebate["amount"], 10000);
  EXPECT_EQ(rebate["rechargeAmount"], 9000);
  EXPECT_EQ(rebate["rebateAmount"], 1000);
  EXPECT_EQ(rebate["payWay"], 34);
  // Only the length is checked, as the date itself depends on the day the test runs.
  EXPECT_EQ(rebate["rebateEndDate"].get<std::string>().size(), 10u);
  const Json& plain = orders[1]["paramData"];
  EXPECT_EQ(plain["rebateAmount"], 0);
  EXPECT_EQ(plain["rebateEndDate"], "");
  EXPECT_EQ(RechargePayWay("ZZF"), 34);
  EXPECT_EQ(RechargePayWay("ZVP"), 4);
  // The pay way must match as a whole: a known code with a letter added falls to 53 like an
  // unknown one.
  EXPECT_EQ(RechargePayWay("ZZFX"), 53);
  EXPECT_EQ(RechargePayWay("ABC"), 53);
}

TEST_F(MemberServiceTest, ARefundTakesTheRebateShareFirst) {
  // A payment of 100.00: 80.00 recharged money and 20.00 rebate.
  FakeMemberService::Member m;
  m.cardNo = "V0001";
  m.balanceFen = 50000;
  // The rebate account needs its own 2000 fen here, because the payment below draws 20 from it and
  // 80 from the recharged money.
  m.rebateFen = 2000;
  service_.AddMember(m);
  ASSERT_EQ(SavCardSubAmtUpdate("P1", "P1", "V0001", 80, 20, 0, 1).Code, 1000);
  // The rebate share is the smaller of the refund and the payment's 20.00, and the rest is
  // recharged money: 30.00 splits into 2000 and 1000 fen, 15.00 into 1500 and 0, 100.00 into 2000
  // and 8000.
  const struct {
    const char* no;
    double refund;
    int rebate, recharge;
  } cases[] = {{"R1", 30, 2000, 1000}, {"R2", 15, 1500, 0}, {"R3", 100, 2000, 8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no);
    // givenFen and rebateGivenFen stay 0, so each case is split against the untouched payment,
    // though together they come to 145.00. A caller that refunds one payment several times must
    // pass what was already given back.
    auto [a, rebateRead] = SavCardAddAmtUpdateRefund("P1", c.no, "V0001", c.refund, "P1");
    EXPECT_EQ(a.Code, 1000) << a.Msg;
    // The payment's whole rebate amount in fen, not the share of this refund: it is 2000 for R2
    // too, which gives back only 1500.
    EXPECT_DOUBLE_EQ(rebateRead, 2000);
    const Json r = service_.Opened(FakeMemberService::kRefundFinance).back()["paramData"];
    EXPECT_EQ(r["rebateAmount"], c.rebate);
    EXPECT_EQ(r["rechargeAmount"], c.recharge);
    EXPECT_EQ(r["refundOrderNo"], "P1");
    EXPECT_EQ(r["operateSubType"], 302);
  }
  // An order the service does not know refunds nothing.
  auto [unknown, none] = SavCardAddAmtUpdateRefund("X", "R9", "V0001", 1, "NOPE");
  EXPECT_NE(unknown.Code, 1000);
  EXPECT_EQ(none, 0);
  // Still the three refunds of the loop: for the unknown order no refund was posted.
  EXPECT_EQ(service_.Opened(FakeMemberService::kRefundFinance).size(), 3u);
}

TEST_F(MemberServiceTest, TheLookupFallsBackToTheSearchOnlyWhenAllowed) {
  // A second member whose name shares the first character, so that "陈" matches two and "陈一" one.
  FakeMemberService::Member other;
  other.cardNo = "V0002";
  other.mobile = "13900000002";
  other.name = "陈二";
  service_.AddMember(other);
  // Not allowed: the exact look-up's refusal is answered, no search.
  MemberList none = GetVipListHandle("陈");
  EXPECT_EQ(none.Code, 2001);
  EXPECT_TRUE(service_.Opened(FakeMemberService::kPageMembers).empty());

  gfunc::StoreSysParams({model::TSysSystem{"pos_vip_IsLike", "1"}});
  MemberList two = GetVipListHandle("陈");
  EXPECT_EQ(two.Code, 1000);
  EXPECT_EQ(two.Members.size(), 2u);
  EXPECT_DOUBLE_EQ(two.Members[0].NowAccNum, 0);  // search rows carry no accounts

  // The name fails the exact look-up and the search finds a single row, whose card number is then
  // looked up exactly. With two hits, as above, the search rows are returned as they are.
  MemberList one = GetVipListHandle("陈一");
  ASSERT_EQ(one.Members.size(), 1u);
  EXPECT_DOUBLE_EQ(one.Members[0].NowAccNum, 120);  // the full record of a second look-up
  EXPECT_EQ(service_.Opened(FakeMemberService::kQueryMember).back()["paramData"]["cardNo"],
            "V0001");

  // A search the service refuses finds nobody: the exact look-up's answer stands.
  service_.Refuse(FakeMemberService::kPageMembers, 5000, "busy");
  EXPECT_EQ(GetVipListHandle("陈").Code, 2001);
  // A search that failed on the way is the combined look-up's failure.
  service_.SetFault(FakeMemberService::kPageMembers, {fakes::Fault::Malformed, 500, {}, 1});
  MemberList failed = GetVipListHandle("陈");
  // 1002 keeps a broken search apart from 2001, which says that nobody was found.
  EXPECT_EQ(failed.Code, 1002);
  EXPECT_EQ(failed.Msg, "json1系列化出错");
}

TEST_F(MemberServiceTest, APasswordChangeLogsNoPassword) {
  EXPECT_EQ(UpdateVip("V0001", "246810", "135790", "1001").Code, 1000);
  // Must follow the change: it succeeds only if the service now holds the new password.
  EXPECT_EQ(CheckCardPwd("V0001", "135790").Code, 1000);
  auto opened = service_.Opened(FakeMemberService::kUpdatePassword).at(0)["paramData"];
  EXPECT_EQ(keysOf(opened), (std::vector<std::string>{"cardNo", "merchantId", "oldPassword",
                                                      "newPassword", "operator"}));
  const std::string info = log("Info");
  EXPECT_EQ(info.find("246810"), std::string::npos);
  EXPECT_EQ(info.find("135790"), std::string::npos);
  // Proves that the log was written and read; the two searches above would also pass on an empty
  // text.
  EXPECT_NE(info.find("******"), std::string::npos);
}

TEST_F(MemberServiceTest, AReturnedBillTakesBackThePointsOfTheSourceOrdersCard) {
  service_.AddConsumeOrder("S1", "V0001", 8.5);
  model::TRmVipInfo billMember;
  billMember.CardNo = "V0001";
  // The balance before the return. The stored line's RemainAcc is worked out from it, 120 - 8.5 =
  // 111.5, and UseNum does not enter into it.
  billMember.NowAccNum = 120;
  billMember.UseNum = 5;
  std::vector<model::TRmVipAcclist> stored;
  YunVipDTOBase a = RefundSheetScored("S1", "R1", billMember, [&](const model::TRmVipAcclist& r) {
    stored.push_back(r);
    return true;
  });
  EXPECT_EQ(a.Code, 1000);
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 111.5);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].CardId, "V0001");
  EXPECT_FLOAT_EQ(stored[0].CurNum, -8.5f);
  EXPECT_FLOAT_EQ(stored[0].RemainAcc, 111.5f);

  // A source order that cannot be read posts nothing.
  service_.SetFault(FakeMemberService::kQueryConsume, fakes::Fault::Malformed);
  const size_t before = service_.Opened(FakeMemberService::kAddScored).size();
  // The empty `store` would throw if called, so the plain 1001 also shows that no points line is
  // attempted.
  EXPECT_EQ(RefundSheetScored("S1", "R2", billMember, nullptr).Code, 1001);
  EXPECT_EQ(service_.Opened(FakeMemberService::kAddScored).size(), before);
}

TEST_F(MemberServiceTest, APayCodeBecomesTheCardNumberInBothAnswerForms) {
  fakes::FakeMall mall;
  mall.Start();
  std::string base = mall.BaseUrl();
  base.pop_back();
  mall.AddPayCode("181234512345678901", "V0001");
  // In a URL "&" separates parameters and "#" starts the fragment, so this code reaches the mall
  // whole only if it is percent-encoded.
  mall.AddPayCode("18&12#45", "V0002");
  const struct {
    const char* shop;
    const char* code;
    int answer;
    const char* card;
  } cases[] = {
      {"120001", "181234512345678901", 1000, "V0001"},
      {"880001", "181234512345678901", 1000, "V0001"},  // quoted answer
      {"520001", "18&12#45", 1000, "V0002"},            // "&" and "#" arrive as one value
      {"120001", "189999999999999999", 1001, ""},       // "error": unknown code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shop);
    settings(kMerchant, service_.ServiceBase(), kKey, kIv, c.shop, base);
    YunVipDTOBase a = GetCodePayInfo(c.code);
    EXPECT_EQ(a.Code, c.answer);
    // Data is compared for successes only; the unknown code has no card to expect.
    if (c.answer == 1000) {
      EXPECT_EQ(a.Data, c.card);
    }
  }
  // Without a shop id the code itself comes back as the card number, and the unchanged request
  // count shows that the mall is not asked.
  settings(kMerchant, service_.ServiceBase(), kKey, kIv, "", base);
  const size_t sent = mall.Requests().size();
  EXPECT_EQ(GetCodePayInfo("181234512345678901").Data, "181234512345678901");
  EXPECT_EQ(mall.Requests().size(), sent);
  mall.Stop();
}

}  // namespace
}  // namespace zavropos::vip
