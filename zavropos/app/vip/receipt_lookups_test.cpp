// The receipts' member look-ups: the member service's member without its answer in the log, and
// the back office's card query in each form it answers, offline, unreadable and hanging.
#include "zavropos/app/vip/receipt_lookups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeBackOffice;
using fakes::FakeMemberService;
using fakes::TextForm;

// The same merchant, key and offset go to the fake member service and into the settings of SetUp,
// so both ends of the exchange agree.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
// A list of one card; the card query test checks its amount, company and place after decoding.
constexpr const char* kCards =
    R"([{"card_id":"V0001","card_no":"V0001","consum_amt":88.5,"use_num":3,"company":"翠屿",)"
    R"("live_place":"东城","vip_add":"一路1号"}])";

// Each test gets its own two fake servers. They are members, hence already constructed when SetUp
// asks for their addresses.
class ReceiptLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory carries the test's name and is emptied first, so log() reads neither another
    // test's lines nor those of an earlier run.
    dir_ = fs::current_path() / (std::string("vipreceipt_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::IsOnline = true;
    gfunc::SaleSettings s;
    // The settings point at the fake service and are stored as a whole before any look-up is made.
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_.ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    gfunc::CurSaleParams.Store(s);
    gfunc::StoreSysParams({});
    FakeMemberService::Member m;
    m.cardNo = "V0001";
    m.mobile = "13900000001";
    m.name = "陈一";
    // This value is searched for in the log later, so it must not occur there for another reason.
    m.password = "246810";
    m.points = 120;
    service_.AddMember(m);
  }
  void TearDown() override {
    // The settings and the online flag are global and outlive the fixture, so they are put back
    // for the next test.
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    gvar::IsOnline = false;
  }
  // Joins the contents of the files in the log directory, in no particular order; a missing
  // directory gives an empty text.
  std::string log() const {
    std::string all;
    if (!fs::exists(dir_ / "Log")) return all;
    for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }
  size_t cardQueries() { return office_.RequestsTo("/api/ZavroPos/GetSingleVipCard").size(); }

  fs::path dir_;
  FakeMemberService service_{kMerchant, kKey, kIv};
  FakeBackOffice office_;
};

TEST_F(ReceiptLookupsTest, TheMemberServiceGivesTheMemberWithoutItsAnswerInTheLog) {
  auto lookups = NewReceiptLookups();
  auto [code, member] = lookups->QueryMemberCompleteInfo("V0001", std::chrono::seconds(3));
  EXPECT_EQ(code, 1000);
  EXPECT_EQ(member.CardNo, "V0001");
  EXPECT_DOUBLE_EQ(member.NowAccNum, 120);
  // Neither the answer's log heading nor the member's password may have reached the log files.
  EXPECT_EQ(log().find("QueryMemberCompleteInfo返回"), std::string::npos);
  EXPECT_EQ(log().find("246810"), std::string::npos);
  // The fixture prepares a member on the member service only, so the platform look-up has to end
  // without one.
  EXPECT_FALSE(lookups->VipInfo("V0001", std::chrono::seconds(3)).has_value());
}

TEST_F(ReceiptLookupsTest, TheCardQueryPostsItsFormAndReadsEveryFormOfTheAnswer) {
  // The same list is served in three wrappings, and each must decode to the same single card.
  for (TextForm form : {TextForm::Bare, TextForm::Quoted, TextForm::Escaped}) {
    office_.SetVipCards("V0001", kCards, form);
    auto cards = GetSingleVipCard("V0001", std::chrono::seconds(3));
    ASSERT_EQ(cards.size(), 1u) << static_cast<int>(form);
    EXPECT_DOUBLE_EQ(cards[0].ConsumAmt, 88.5);
    EXPECT_EQ(cards[0].Company, "翠屿");
    EXPECT_EQ(cards[0].LivePlace, "东城");
  }
  // The last request stands for the three. Form fields travel as text, so the false and 0 of the
  // call are compared as "false" and "0".
  auto sent = office_.RequestsTo("/api/ZavroPos/GetSingleVipCard").back();
  EXPECT_EQ(sent.params.at("cardId"), "V0001");
  EXPECT_EQ(sent.params.at("isManageByArea"), "false");
  EXPECT_EQ(sent.params.at("vipFlag"), "0");
  EXPECT_EQ(sent.params.at("vipAccDctType"), "");
  EXPECT_EQ(sent.params.at("branchNo"), "0000");
  EXPECT_TRUE(GetSingleVipCard("V9999", std::chrono::seconds(3)).empty());
}

TEST_F(ReceiptLookupsTest, OfflineUnreadableOrHangingTheCardQueryGivesNoCardsWithinItsBound) {
  office_.SetVipCards("V0001", kCards);
  gvar::IsOnline = false;
  // The count is taken before the call, so the check shows that the offline answer came without a
  // request and not from an empty reply.
  const size_t before = cardQueries();
  EXPECT_TRUE(GetSingleVipCard("V0001", std::chrono::seconds(3)).empty());
  EXPECT_EQ(cardQueries(), before) << "offline nothing is sent";
  gvar::IsOnline = true;
  // Three unusable answers: no JSON at all, an object where a list is expected, and a lone
  // quotation mark.
  for (const char* bad : {"<html>", R"({"card_id":"V0001"})", "\""}) {
    office_.SetVipCards("V0001", bad);
    EXPECT_TRUE(GetSingleVipCard("V0001", std::chrono::seconds(3)).empty()) << bad;
  }
  // The fault lasts 30 seconds against a bound of 1. The limit of 20 leaves room for a slow
  // machine, yet a call that waited out the fault would still fail.
  office_.SetFault("/api/ZavroPos/GetSingleVipCard",
                   fakes::FaultMode{fakes::Fault::Timeout, 500, std::chrono::seconds(30)});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(GetSingleVipCard("V0001", std::chrono::seconds(1)).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
      << "a hanging back office holds the receipt only for the bound";
}

}  // namespace
}  // namespace zavropos::vip
