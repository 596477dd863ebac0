// The coupon record: one mall coupon or back-office gift certificate as the coupon services
// deliver it and the pages hand it back. Fields the till never reads are carried as received
// (values of no fixed kind as JSON). Four working fields (availability, its reason, the origin and
// the write-off id) live in memory only: they have no JSON key, so no page or service sees them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::model {

// The punch-card part of a Douyin voucher.
struct DouyinTimeCard {
  int32_t TimesCount = 0;
  int32_t TimesUsed = 0;
};

template <>
struct Describe<DouyinTimeCard> {
  using T = DouyinTimeCard;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"TimesCount", &T::TimesCount, "", "", "times_count"},
                                        Field{"TimesUsed", &T::TimesUsed, "", "", "times_used"});
};

// The Douyin voucher data a mall coupon may carry.
struct DouyinVoucher {
  double OriginalAmount = 0;
  double PayAmount = 0;
  double PaymentDiscountAmount = 0;
  double CouponPayAmount = 0;
  std::string VerifyToken;
  std::string EncryptedCode;
  std::string Code;
  int32_t GrouponType = 0;
  DouyinTimeCard TimeCard;
};

template <>
struct Describe<DouyinVoucher> {
  using T = DouyinVoucher;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"OriginalAmount", &T::OriginalAmount, "", "", "original_amount"},
      Field{"PayAmount", &T::PayAmount, "", "", "pay_amount"},
      Field{"PaymentDiscountAmount", &T::PaymentDiscountAmount, "", "", "payment_discount_amount"},
      Field{"CouponPayAmount", &T::CouponPayAmount, "", "", "coupon_pay_amount"},
      Field{"VerifyToken", &T::VerifyToken, "", "", "verify_token"},
      Field{"EncryptedCode", &T::EncryptedCode, "", "", "encrypted_code"},
      Field{"Code", &T::Code, "", "", "code"},
      Field{"GrouponType", &T::GrouponType, "", "", "groupon_type"},
      Field{"TimeCard", &T::TimeCard, "", "", "time_card"});
};

struct DVResult {
  std::string Shopid;
  std::string Branchno;
  double Fullmoney = 0;      // the bill must reach it before the coupon applies (0: no floor)
  double Discountmoney = 0;  // the coupon's value
  std::string Starttime;
  std::string Endtime;
  std::string Operdate;
  Json Type;  // "代金券", "领用券", "折扣券" for certificates; a number from the mall
  std::string Useflag;
  std::string Openid;
  Json Usedate;
  std::string Useorderno;
  Json Voucherid;  // the coupon type id (the certificate type code for certificates)
  std::string Vouchername;
  std::string Phoneno;
  std::string Vipname;
  std::string Getorderno;
  std::string Itemtypes;        // item classes of its goods scope, joined by ","
  std::string Itemsingletypes;  // item numbers of its goods scope, joined by ","
  std::string Itembrandnos;     // brand numbers of its goods scope, joined by ","
  Json Itemtypenames;
  std::string InvitedOpenid;
  bool Isaccept = false;
  std::string CardID;
  std::string SendvoucherSaleclerkno;
  Json Isdisable;
  bool AllowOfflinePromotion = false;
  Json Disabletime;
  std::string Branchtypes;  // branches where it may be used, joined by "," (empty: all)
  std::string Branchtypesname;
  bool Ispointvoucher = false;
  std::string Fromorderno;
  std::string Memo;
  bool Isdelete = false;
  std::string Itemselected;  // goods-scope selector ("1" classes ... "5" all but classes)
  int32_t Platform = 0;
  std::string CouponCode;  // the code written off (a certificate's number)
  DouyinVoucher Douyin;
  int64_t ID = 0;
  int32_t LimitUseNum = 0;  // most coupons of this type in one bill (0: no limit)
  std::string GiftType;
  // Working fields, in memory only.
  bool IsAvailable = false;
  std::string IsAvailableMemo;
  std::string Form;  // "线上券" a mall coupon, "线下券" a certificate
  int64_t HxCouponId = 0;
};

template <>
struct Describe<DVResult> {
  using T = DVResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Shopid", &T::Shopid, "", "", "shopid"},
      Field{"Branchno", &T::Branchno, "", "", "branchno"},
      Field{"Fullmoney", &T::Fullmoney, "", "", "fullmoney"},
      Field{"Discountmoney", &T::Discountmoney, "", "", "discountmoney"},
      Field{"Starttime", &T::Starttime, "", "", "starttime"},
      Field{"Endtime", &T::Endtime, "", "", "endtime"},
      Field{"Operdate", &T::Operdate, "", "", "operdate"}, Field{"Type", &T::Type, "", "", "type"},
      Field{"Useflag", &T::Useflag, "", "", "useflag"},
      Field{"Openid", &T::Openid, "", "", "openid"},
      Field{"Usedate", &T::Usedate, "", "", "usedate"},
      Field{"Useorderno", &T::Useorderno, "", "", "useorderno"},
      Field{"Voucherid", &T::Voucherid, "", "", "voucherid"},
      Field{"Vouchername", &T::Vouchername, "", "", "vouchername"},
      Field{"Phoneno", &T::Phoneno, "", "", "phoneno"},
      Field{"Vipname", &T::Vipname, "", "", "vipname"},
      Field{"Getorderno", &T::Getorderno, "", "", "getorderno"},
      Field{"Itemtypes", &T::Itemtypes, "", "", "itemtypes"},
      Field{"Itemsingletypes", &T::Itemsingletypes, "", "", "itemsingletypes"},
      Field{"Itembrandnos", &T::Itembrandnos, "", "", "itembrandnos"},
      Field{"Itemtypenames", &T::Itemtypenames, "", "", "itemtypenames"},
      Field{"InvitedOpenid", &T::InvitedOpenid, "", "", "invited_openid"},
      Field{"Isaccept", &T::Isaccept, "", "", "isaccept"},
      Field{"CardID", &T::CardID, "", "", "card_id"},
      Field{"SendvoucherSaleclerkno", &T::SendvoucherSaleclerkno, "", "",
            "sendvoucher_saleclerkno"},
      Field{"Isdisable", &T::Isdisable, "", "", "isdisable"},
      Field{"AllowOfflinePromotion", &T::AllowOfflinePromotion, "", "", "allow_offline_promotion"},
      Field{"Disabletime", &T::Disabletime, "", "", "disabletime"},
      Field{"Branchtypes", &T::Branchtypes, "", "", "branchtypes"},
      Field{"Branchtypesname", &T::Branchtypesname, "", "", "branchtypesname"},
      Field{"Ispointvoucher", &T::Ispointvoucher, "", "", "ispointvoucher"},
      Field{"Fromorderno", &T::Fromorderno, "", "", "fromorderno"},
      Field{"Memo", &T::Memo, "", "", "memo"}, Field{"Isdelete", &T::Isdelete, "", "", "isdelete"},
      Field{"Itemselected", &T::Itemselected, "", "", "itemselected"},
      Field{"Platform", &T::Platform, "", "", "platform"},
      Field{"CouponCode", &T::CouponCode, "", "", "coupon_code"},
      Field{"Douyin", &T::Douyin, "", "", "douyin"}, Field{"ID", &T::ID, "", "", "id"},
      Field{"LimitUseNum", &T::LimitUseNum, "", "", "LimitUseNum"},
      Field{"GiftType", &T::GiftType, "", "", "GiftType"},
      Field{"IsAvailable", &T::IsAvailable, "", "", ""},
      Field{"IsAvailableMemo", &T::IsAvailableMemo, "", "", ""},
      Field{"Form", &T::Form, "", "", ""}, Field{"HxCouponId", &T::HxCouponId, "", "", ""});
};

// A coupon as the till's own parts pass it between them (a JSON object that may also hold the
// working fields under their field names, "Form", "IsAvailable", ...): the record with its working
// fields. A value that is not an object gives an empty coupon.
DVResult CouponFromJson(const Json& coupon);
std::vector<DVResult> CouponsFromJson(const std::vector<Json>& coupons);

// The coupon in that in-process form again: its JSON keys and then the four working fields.
Json CouponToJson(const DVResult& coupon);

}  // namespace zavropos::model
