// The coupon record as the coupon services deliver it and the pages hand it back, and the member
// record that carries a member's coupons and certificates.
#include "zavropos/app/common/model/dv_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zavropos/app/common/model/member_tables.h"

namespace zavropos::model {
namespace {

std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// A mall coupon as the coupon list answers it, every key in its place.
const char* kMallCoupon = R"({
  "shopid": "S01", "branchno": "0001", "fullmoney": 100, "discountmoney": 12.5,
  "starttime": "2026-01-01", "endtime": "2026-12-31 23:59:59", "operdate": "2025-12-30",
  "type": 1, "useflag": "0", "openid": "o-1", "usedate": null, "useorderno": "",
  "voucherid": 77, "vouchername": "满100减12.5", "phoneno": "13800000000", "vipname": "张三",
  "getorderno": "G1", "itemtypes": "01,02", "itemsingletypes": "", "itembrandnos": "B1",
  "itemtypenames": ["饮料", "零食"], "invited_openid": "", "isaccept": true, "card_id": "V001",
  "sendvoucher_saleclerkno": "", "isdisable": 0, "allow_offline_promotion": true,
  "disabletime": "", "branchtypes": "0001,0002", "branchtypesname": "一店,二店",
  "ispointvoucher": false, "fromorderno": "", "memo": "m", "isdelete": false,
  "itemselected": "1", "platform": 2, "coupon_code": "C123456789012",
  "douyin": {"original_amount": 30, "pay_amount": 25.5, "payment_discount_amount": 4.5,
             "coupon_pay_amount": 25.5, "verify_token": "t", "encrypted_code": "e", "code": "c",
             "groupon_type": 3, "time_card": {"times_count": 5, "times_used": 2}},
  "id": 9007199254740993, "LimitUseNum": 2, "GiftType": ""
})";

TEST(CouponRecord, EncodesEveryKeyInOrderAndNeverItsWorkingFields) {
  DVResult c;
  c.IsAvailable = true;
  c.IsAvailableMemo = "不满足使用门槛";
  c.Form = "线上券";
  c.HxCouponId = 5;
  Json j = ToJson(c);
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"shopid",
                                                 "branchno",
                                                 "fullmoney",
                                                 "discountmoney",
                                                 "starttime",
                                                 "endtime",
                                                 "operdate",
                                                 "type",
                                                 "useflag",
                                                 "openid",
                                                 "usedate",
                                                 "useorderno",
                                                 "voucherid",
                                                 "vouchername",
                                                 "phoneno",
                                                 "vipname",
                                                 "getorderno",
                                                 "itemtypes",
                                                 "itemsingletypes",
                                                 "itembrandnos",
                                                 "itemtypenames",
                                                 "invited_openid",
                                                 "isaccept",
                                                 "card_id",
                                                 "sendvoucher_saleclerkno",
                                                 "isdisable",
                                                 "allow_offline_promotion",
                                                 "disabletime",
                                                 "branchtypes",
                                                 "branchtypesname",
                                                 "ispointvoucher",
                                                 "fromorderno",
                                                 "memo",
                                                 "isdelete",
                                                 "itemselected",
                                                 "platform",
                                                 "coupon_code",
                                                 "douyin",
                                                 "id",
                                                 "LimitUseNum",
                                                 "GiftType"}));
  EXPECT_EQ(keysOf(j["douyin"]),
            (std::vector<std::string>{"original_amount", "pay_amount", "payment_discount_amount",
                                      "coupon_pay_amount", "verify_token", "encrypted_code", "code",
                                      "groupon_type", "time_card"}));
  EXPECT_EQ(keysOf(j["douyin"]["time_card"]),
            (std::vector<std::string>{"times_count", "times_used"}));
  const std::string text = ToJsonText(c);
  for (const char* hidden : {"IsAvailable", "不满足使用门槛", "线上券", "HxCouponId"})
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
}

TEST(CouponRecord, AMallCouponPassesThroughUnchanged) {
  const Json given = Json::parse(kMallCoupon);
  DVResult c;
  ASSERT_TRUE(FromJson(given, c).ok());
  EXPECT_EQ(c.Fullmoney, 100);
  EXPECT_EQ(c.Discountmoney, 12.5);
  EXPECT_EQ(c.Voucherid, Json(77));
  EXPECT_EQ(c.Itemselected, "1");
  EXPECT_EQ(c.Douyin.TimeCard.TimesUsed, 2);
  EXPECT_EQ(c.ID, 9007199254740993);  // above 2^53: kept exact
  // Carried values of no fixed kind (a number, a list, null) come back as they were given.
  EXPECT_EQ(ToJson(c), given);
}

TEST(CouponRecord, ThePagesAnswerIsDecodedWhateverTheLetterCaseOfItsKeys) {
  DVResult c;
  ASSERT_TRUE(FromJson(Json::parse(R"({"Coupon_Code": "X1", "DiscountMoney": 3})"), c).ok());
  EXPECT_EQ(c.CouponCode, "X1");
  EXPECT_EQ(c.Discountmoney, 3);
}

TEST(CouponRecord, TheTillsOwnFormCarriesTheWorkingFields) {
  Json own = Json::parse(kMallCoupon);
  own["IsAvailable"] = true;
  own["IsAvailableMemo"] = "";
  own["Form"] = "线上券";
  own["HxCouponId"] = 41;
  DVResult c = CouponFromJson(own);
  EXPECT_EQ(c.Form, "线上券");
  EXPECT_TRUE(c.IsAvailable);
  EXPECT_EQ(c.HxCouponId, 41);
  EXPECT_EQ(c.CouponCode, "C123456789012");
  EXPECT_EQ(CouponToJson(c), own);
}

TEST(CouponRecord, SomethingThatIsNoCouponGivesAnEmptyOneAndAMisfitKeepsTheRest) {
  struct Case {
    const char* given;
    const char* code;
    double value;
  };
  const Case cases[] = {
      {R"("C1")", "", 0},
      {R"(null)", "", 0},
      {R"([1, 2])", "", 0},
      {R"({"coupon_code": "C2", "discountmoney": "not a number"})", "C2", 0},
      {R"({"coupon_code": "C3", "discountmoney": 5, "douyin": "no record"})", "C3", 5},
  };
  for (const Case& k : cases) {
    DVResult c = CouponFromJson(Json::parse(k.given));
    EXPECT_EQ(c.CouponCode, k.code) << k.given;
    EXPECT_EQ(c.Discountmoney, k.value) << k.given;
  }
}

TEST(CouponRecord, TheMemberRecordCarriesItsCouponListsAndCertificates) {
  Json member = {{"card_id", "V001"},
                 {"card_no", "V001"},
                 {"vipCouponList", Json::array({Json::parse(kMallCoupon)})},
                 {"selectedCouponList", Json::array()},
                 {"GiftInfo", {{"GetGiftInfo", Json::array({{{"giftcert_no", "G9"}}})}}}};
  TRmVipInfo m;
  ASSERT_TRUE(FromJson(member, m).ok());
  ASSERT_EQ(m.VipCouponList.size(), 1u);
  EXPECT_EQ(m.VipCouponList[0].CouponCode, "C123456789012");
  EXPECT_TRUE(m.SelectedCouponList.empty());
  EXPECT_EQ(m.GiftInfo["GetGiftInfo"][0]["giftcert_no"], "G9");

  std::vector<std::string> keys = keysOf(ToJson(m));
  auto at = [&](const std::string& k) {
    return std::find(keys.begin(), keys.end(), k) - keys.begin();
  };
  // The working fields in their order, after the table's columns.
  EXPECT_LT(at("is_validity"), at("vipCouponList"));
  EXPECT_EQ(at("vipCouponList") + 1, at("selectedCouponList"));
  EXPECT_EQ(at("selectedCouponList") + 1, at("AccDesc"));
  EXPECT_EQ(at("AccDesc") + 1, at("GiftInfo"));
  EXPECT_EQ(at("GiftInfo") + 1, static_cast<long>(keys.size()));
}

}  // namespace
}  // namespace zavropos::model
