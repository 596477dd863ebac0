// Gift certificates of the back office: the look-up of one certificate by its number or of every
// certificate of a member card, the check of each against the bill in its type's rules, and its
// turning into the coupon record the payment screen lists (availability and the reason).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/vip/coupon_match.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// The back office's answer: five lists ("GetGiftInfo", "GetCertBaseInfo", "GetCertUseBranch",
// "GetCertLimitGoods", "GetUsedNum"), each a JSON array of objects (missing lists are empty).
struct GetGift {
  std::vector<Json> GetGiftInfo, GetCertBaseInfo, GetCertUseBranch, GetCertLimitGoods, GetUsedNum;
};

// The answer text cleaned (escaped quotes, a quoted whole) and decoded; lists left empty when it
// does not decode.
GetGift DecodeGetGift(const std::string& body);

// What the checks read of the bill: its lines, its member's card number (empty: none), the
// till's branch and the parameters "pos_vip_coupon", "pos_prom_coupon", "brand_one_level_6bit".
struct CertBill {
  // The lines' keys, indexed once on first use for all coupons checked against this bill (the
  // lines must not change afterwards); a copy or move starts without them.
  struct Index {
    std::unique_ptr<LineKeys> items, classes, brands;
    Index() = default;
    Index(const Index&) {}
    Index(Index&&) noexcept {}
    Index& operator=(const Index&) {
      items.reset(), classes.reset(), brands.reset();
      return *this;
    }
    Index& operator=(Index&& o) noexcept { return *this = static_cast<const Index&>(o); }
  };
  // The index of item numbers ('I'), classes ('C') or brands ('B').
  LineKeys& Keys(char kind) const;

  std::vector<model::SaleFlow> lines;
  std::string cardNo;
  std::string branchNo;
  std::string vipCoupon, promCoupon, brandOneLevel;
  int weekday = 1;  // today, 1 Monday .. 7 Sunday
  mutable Index index;
};
// The bill the checks read now: the one in payment while the current bill is on the payment
// screen, else the current one.
CertBill CurrentCertBill();

// The rules of one certificate and its type's rows (`gift.GetGiftInfo` holds at most one).
model::ResultData GiftNoCheck(const GetGift& gift, const CertBill& bill);

// Every certificate of the answer checked and turned into a coupon record, in the answer's order.
// Kind "0": a certificate without a use count asks the back office for the member's.
std::vector<Json> OfflineCouponCheck(const GetGift& gift, const std::string& kind,
                                     const CertBill& bill);
std::vector<Json> OfflineCouponCheck(const GetGift& gift, const std::string& kind);

// The look-up at the back office of a certificate number (kind "0") or a card's certificates
// (kind "1", whose answer is kept with the member, see KeptGiftAnswer).
std::pair<model::ResultData, std::vector<Json>> OfflineCouponList(const std::string& code,
                                                                  const std::string& kind);

// The certificate answer of the last card look-up, while that card is the member on the bill.
std::optional<GetGift> KeptGiftAnswer(const std::string& cardNo);
void KeepGiftAnswer(const std::string& cardNo, GetGift gift);

// A coupon record with every key of the mall's list, empty (the certificate's own keys are then
// filled in).
Json EmptyCoupon();

}  // namespace zavropos::vip
