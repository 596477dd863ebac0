// The member record made from the service's answers, the card-status check, the mall's member pay
// code and the order numbers of member-service orders.
#include "zavropos/app/vip/member_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::vip {
namespace {

// Checks the member conversions, the status check, the pay code and the order number against
// hand-written service answers. The record tests run on the real clock, so these two moments, in
// milliseconds, lie far to either side of it and a card or rebate is clearly running or ended.
// Table tests build the JSON, convert it with ConvertDataVip and compare the fields that depend on
// each other, such as end date, status and check result. Only the order number test fixes the
// clock and sets the branch and till globals.
constexpr int64_t kFuture = 4102444800000;  // 2100-01-01
constexpr int64_t kPast = 946684800000;     // 2000-01-01

// The expectations of one row of the table; name goes into the trace, so a failure tells which row
// broke.
struct MemberCase {
  const char* name;
  const char* json;  // a full member as the service answers it
  const char* cardStatus;
  const char* statusName;
  bool valid;
  int check;  // the card-status check's code
  double residual;
  const char* priceType;
  const char* bthFlag;
};

// Builds a full member with card number C1. finance is pasted in as raw JSON and must be a
// complete object, while item is put between quotes here.
std::string member(int status, int64_t end, const std::string& finance,
                   const std::string& item = "vip_price", int birthFlag = 1) {
  return R"({"memberCard":{"cardNo":"C1","status":)" + std::to_string(status) + R"(,"endDate":)" +
         std::to_string(end) + R"(},"memberInfo":{"birthFlag":)" + std::to_string(birthFlag) +
         R"(},"memberLevel":{"preferentialItem":")" + item + R"("},"financeAccount":)" + finance +
         "}";
}

TEST(MemberRecord, ConvertsTheServicesMemberAsTheTableSays) {
  // Amounts are in fen and written as text: 123.45 in total, of which 100.00 recharged and 5.00
  // petty. The total differs from the sum of the two parts, so the result shows which of them was
  // used.
  const std::string plain = R"({"balance":"12345","rechargeBalance":"10000","pettyBalance":"500"})";
  const std::string rebatePast =
      R"({"balance":"12345","rechargeBalance":"10000","pettyBalance":"500","rebateEndDate":)" +
      std::to_string(kPast) + "}";
  const std::string rebateFuture =
      R"({"balance":"12345","rechargeBalance":"10000","pettyBalance":"500","rebateEndDate":)" +
      std::to_string(kFuture) + "}";
  const std::string noBalance = R"({"balance":"","rechargeBalance":"10000"})";
  // With no total but an ended rebate the parts still count: 100.00 and 2.00 make 102.00.
  const std::string noBalancePast =
      R"({"balance":"","rechargeBalance":"10000","pettyBalance":"200","rebateEndDate":)" +
      std::to_string(kPast) + "}";
  // Each pair keeps its JSON as an owned string, since it is put together at run time. In the
  // first row the service says status 1 but gives no end date, and the record must come out as
  // "4".
  const std::vector<std::pair<std::string, MemberCase>> cases = {
      {member(1, 0, plain), {"no end date", "", "4", "无效/过期", false, 400, 123.45, "0", "0"}},
      {member(2, kFuture, plain), {"lost card", "", "2", "挂失", true, 400, 123.45, "0", "0"}},
      {member(0, kFuture, plain), {"status 0", "", "0", "正常", true, 400, 123.45, "0", "0"}},
      {member(1, kFuture, plain), {"valid card", "", "1", "正常", true, 200, 123.45, "0", "0"}},
      {member(1, kFuture, rebatePast),
       {"rebate ended", "", "1", "正常", true, 200, 105.00, "0", "0"}},
      {member(1, kFuture, rebateFuture),
       {"rebate running", "", "1", "正常", true, 200, 123.45, "0", "0"}},
      {member(1, kFuture, noBalance), {"no balance", "", "1", "正常", true, 200, 0, "0", "0"}},
      {member(1, kFuture, noBalancePast),
       {"no balance, rebate ended", "", "1", "正常", true, 200, 102.00, "0", "0"}},
      {member(1, kFuture, plain, "vip_price3"),
       {"unknown price item", "", "1", "正常", true, 200, 123.45, "", "0"}},
      {member(1, kFuture, plain, "vip_price2", 2),
       {"lunar birthday", "", "1", "正常", true, 200, 123.45, "2", "1"}},
  };
  for (const auto& [json, c] : cases) {
    SCOPED_TRACE(c.name);
    model::TRmVipInfo v = ConvertDataVip(Json::parse(json));
    EXPECT_EQ(v.CardStatus, c.cardStatus);
    EXPECT_EQ(v.CardStatusName, c.statusName);
    EXPECT_EQ(v.IsValidity, c.valid);
    // The ended rebate's figure is a sum of doubles, so it is compared within a tolerance.
    EXPECT_NEAR(v.ResidualAmt, c.residual, 1e-9);
    EXPECT_EQ(v.PriceType, c.priceType);
    EXPECT_EQ(v.BthFlag, c.bthFlag);
    // Runs on the converted record, so it also proves that an expired card is refused through its
    // replaced status.
    model::ResultData check = VipInfoHandle(v);
    EXPECT_EQ(check.Code, c.check);
    if (c.check == 400) {
      EXPECT_EQ(check.Msg, std::string("会员卡号：C1 状态为：") + c.statusName +
                               " 不是有效的会员卡,请重新输入！");
    }
  }
}

TEST(MemberRecord, ABalanceOrPointsFigureBelowZeroOrNotFiniteReadsAsUnknown) {
  // balance and points are raw JSON, quotes included where the value is a text, so each row picks
  // both the figure and its JSON type.
  struct Case {
    const char* balance;  // the answer's fen, as JSON
    const char* points;
    bool balanceKnown, pointsKnown;
  } cases[] = {
      {R"("-50000")", "10", false, true},      // -500.00
      {R"("-1")", "10", false, true},          // -0.01
      {R"("100")", "-1e+308", true, false},    // points far below zero
      {R"("NaN")", R"("NaN")", false, false},  // no numbers
      {"1e+300", R"("inf")", false, false},    // past any amount, infinite
      {"-1e+308", "-0.01", false, false},      // below zero as numbers
      {R"({"a":1})", "[1]", false, false},     // wrong types
      {R"("0")", "0", true, true},             // nothing left
      {R"("12345")", "12.5", true, true},      // as the service writes them
      {"12345", R"("12.5")", true, true},      // the other way round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.balance) + " / " + c.points);
    // One figure goes into all three balances and one into all three points fields, so no field
    // can skip the rule unnoticed.
    Json j = base::ParseJson<Json>(
        std::string(R"({"financeAccount":{"balance":)") + c.balance + R"(,"rechargeBalance":)" +
        c.balance + R"(,"pettyBalance":)" + c.balance + R"(},"scoredAccount":{"surplusScore":)" +
        c.points + R"(,"accruedScore":)" + c.points + R"(,"haveUsedScore":)" + c.points + "}}");
    // A row that does not parse is reported and passed over, so the remaining rows still run.
    if (j.is_discarded()) {
      ADD_FAILURE() << "not JSON";
      continue;
    }
    model::TRmVipInfo v = ConvertDataVip(j);
    for (double figure : {v.ResidualAmt, v.RechargeBalance, v.PettyBalance}) {
      // Unknown must be exactly NaN: a 0 in its place would read as an empty account and fails
      // here.
      EXPECT_EQ(std::isnan(figure), !c.balanceKnown);
      if (c.balanceKnown) {
        EXPECT_GE(figure, 0);
      }
    }
    for (double figure : {v.NowAccNum, v.AccNum, v.DecNum}) {
      EXPECT_EQ(std::isnan(figure), !c.pointsKnown);
      if (c.pointsKnown) {
        EXPECT_GE(figure, 0);
      }
    }
    // The page is sent no figure for an unknown one.
    const Json shown = model::ToJson(v);
    // The JSON library writes NaN as null, which is how an unknown figure reaches the page.
    EXPECT_EQ(shown["residual_amt"].dump() == "null", !c.balanceKnown);
    EXPECT_EQ(shown["now_acc_num"].dump() == "null", !c.pointsKnown);
  }
}

TEST(MemberRecord, ReadsAmountsPointsAndTheLevelOfAFullMember) {
  // memberInfo and financeAccount are left out on purpose of the test: the conversion has to
  // manage without them.
  Json j = Json::parse(R"({
    "memberCard":{"cardNo":"8800","levelNo":"02","levelName":"金卡","memberName":"王五",
      "memberSex":2,"memberMobile":"13800000000","limitQuantity":7,"memberFee":1990,
      "password":"246810","operateId":"0102","status":1,"endDate":4102444800000},
    "memberLevel":{"preferentialWay":3,"preferentialDiscount":95,"financeAbility":1,
      "scoredAbility":1,"scoredPay":1},
    "scoredAccount":{"surplusScore":12.345,"accruedScore":30,"haveUsedScore":17.655}})");
  model::TRmVipInfo v = ConvertDataVip(j);
  EXPECT_EQ(v.CardId, "8800");
  EXPECT_EQ(v.CardNo, "8800");
  EXPECT_EQ(v.CardType, "02");
  EXPECT_EQ(v.VipSex, "男");
  EXPECT_EQ(v.UseNum, 7);
  EXPECT_DOUBLE_EQ(v.VipTax, 19.90);
  // Points are kept to the hundredth and half a hundredth goes up: 12.345 to 12.35 and 17.655 to
  // 17.66.
  EXPECT_DOUBLE_EQ(v.NowAccNum, 12.35);
  EXPECT_DOUBLE_EQ(v.DecNum, 17.66);
  EXPECT_EQ(v.SaleWay, "2");
  // 95 hundredths.
  EXPECT_FLOAT_EQ(v.Discount, 0.95f);
  EXPECT_EQ(v.AccFlag, 1);
  EXPECT_EQ(v.SaleId, "0102");
  // The first check masks a password that is there, the second shows that an empty one does not
  // turn into stars.
  EXPECT_EQ(WithoutPassword(v).Pass, "******");
  v.Pass.clear();
  EXPECT_EQ(WithoutPassword(v).Pass, "");
}

TEST(MemberRecord, ASearchRowCarriesNoAccounts) {
  // parentCardNo is a number and company an object, the two kinds that the record has to show as
  // text.
  Json row = Json::parse(R"({"cardNo":"C9","memberName":"赵六","memberSex":1,"status":1,
    "endDate":4102444800000,"parentCardNo":12,"company":{"n":1}})");
  model::TRmVipInfo v = ConvertDataVipList(row);
  EXPECT_EQ(v.CardNo, "C9");
  EXPECT_EQ(v.VipSex, "女");
  EXPECT_EQ(v.CardStatus, "1");
  EXPECT_EQ(v.FatherCard, "12");
  EXPECT_EQ(v.Company, R"({"n":1})");
  // A row has no points, and the field must stay at its default 0, not become unknown.
  EXPECT_EQ(v.NowAccNum, 0);
  EXPECT_EQ(v.Pass, "");
}

TEST(MemberPayCode, IsEighteenBytesFrom18WithANumberFrom1000At8To11) {
  const struct {
    const char* code;
    bool isPayCode;
  } cases[] = {
      {"181234512345678901", true},    // 18 digits, characters 8-11 "2345"
      {"181234502345678901", false},   // "0" at character 8: "0234" reads below 1000
      {"18123451234567890", false},    // 17 bytes
      {"1812345123456789012", false},  // 19 bytes
      {"171234512345678901", false},   // does not begin with "18"
      {"1812345ab345678901", false},   // letters at characters 8-11 read as no number
      {"18ab34512345678cd1", true},    // letters elsewhere do not matter
      {"", false},
  };
  // The code itself is printed on failure, since the rows have no name.
  for (const auto& c : cases) EXPECT_EQ(JudgeWeiXinCardNo(c.code), c.isPayCode) << c.code;
}

TEST(OrderNumber, IsBranchTillLocalTimeAndFourRandomDigits) {
  gvar::CurBranchNo.Set("0001");
  gvar::CurPosNo.Set("1001");
  // The added 3723 seconds are 1 hour, 2 minutes and 3 seconds, so hour, minute and second are not
  // all zero or alike.
  const std::time_t at = 1767225600 + 3723;  // a fixed moment
  os::SetClockForTest(
      [at] { return std::chrono::time_point_cast<os::Ticks>(os::Clock::from_time_t(at)); });
  std::tm local{};
  // The expected stamp is built in the machine's local zone, as the order number is, so the test
  // passes in any zone.
  localtime_r(&at, &local);
  // 14 digits and the closing zero need 15 bytes.
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  // The tail is random, so one draw would prove little about its bounds.
  for (int i = 0; i < 50; ++i) {
    const std::string no = GetCloudOperOrderNo();
    // Stops the test on a wrong length, because the substr and stoi calls below rely on 26
    // characters.
    ASSERT_EQ(no.size(), 8u + 14u + 4u) << no;
    EXPECT_EQ(no.substr(0, 8), "00011001");
    EXPECT_EQ(no.substr(8, 14), stamp);
    const int tail = std::stoi(no.substr(22));
    EXPECT_GE(tail, 1000);
    EXPECT_LE(tail, 9998);
  }
  // Takes the fixed clock away again, so that later tests do not run at that moment.
  os::SetClockForTest(nullptr);
}

}  // namespace
}  // namespace zavropos::vip
