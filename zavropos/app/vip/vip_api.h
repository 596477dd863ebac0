// The member roles: members, stored value and points, coupons; one flavour for the back office
// and one (Cy) for the cloud platform, bound once by the entry point by the product type. These
// are the operations the payment core calls. Until membership is part of the program both
// flavours do only what is true without it: no member type is loaded, nothing is charged or
// refunded, no coupon is found or written off, and each asked operation says "[会员]功能尚未提供!".
// A coupon is kept as the pages and services hand it over (JSON: Form, CouponCode,
// Discountmoney, Voucherid, IsAvailable, IsAvailableMemo).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::vip {

using Json = nlohmann::ordered_json;

// The member service's answer: its code (200 done) and message.
struct VipAnswer {
  int Code = 0;
  std::string Msg;
};

// One write-off of the batch of online coupons.
struct RetResult2 {
  int64_t Id = 0;
  std::string CouponCode;
};

// The online coupons to give back to the mall, by write-off id.
struct RefundCoupon {
  std::vector<int64_t> Refcoupon;
};

inline std::string NotBuiltMember() { return "[会员]功能尚未提供!"; }

class IVipBase {
 public:
  virtual ~IVipBase() = 0;
  // Loads the points parameters of the member type.
  virtual void GetVipReferParm(const std::string& cardType, bool flag) = 0;
};
inline IVipBase::~IVipBase() = default;

class IVipPay {
 public:
  virtual ~IVipPay() = 0;
  // Refunds ("BackAmt") or cancels ("") a stored-value payment; the answer and the new
  // operation number.
  virtual std::pair<VipAnswer, std::string> PaySavCancel(const std::string& card, double amount,
                                                         const std::string& operOrderNo,
                                                         const std::string& kind,
                                                         const std::string& memo) = 0;
};
inline IVipPay::~IVipPay() = default;

class ICoupon {
 public:
  virtual ~ICoupon() = 0;
  // The online coupon of a 12-digit code; Code 200 when the service answered.
  virtual std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(
      const std::string& code, const std::string& kind) = 0;
  // The member's coupons.
  virtual std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(
      const std::string& cardNo, bool flag) = 0;
  // Writes off one coupon; on 200 Data holds the write-off id.
  virtual model::ResultData HxCoupon(const Json& coupon) = 0;
  // Writes off several online coupons in one call.
  virtual std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(
      const std::vector<Json>& coupons) = 0;
  // Kind 1 gives the listed online coupons back; any other kind releases a gift certificate.
  virtual model::ResultData RefundALLCoupon(const RefundCoupon& coupons, int kind,
                                            const std::string& flowNo,
                                            const std::string& certNo) = 0;
};
inline ICoupon::~ICoupon() = default;

// Both flavours while membership is missing.
class NoVipBase : public IVipBase {
 public:
  void GetVipReferParm(const std::string&, bool) override {}
};
class NoVipPay : public IVipPay {
 public:
  std::pair<VipAnswer, std::string> PaySavCancel(const std::string&, double, const std::string&,
                                                 const std::string&, const std::string&) override {
    return {{400, NotBuiltMember()}, ""};
  }
};
class NoCoupons : public ICoupon {
 public:
  std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(const std::string&,
                                                                   const std::string&) override {
    return {{400, NotBuiltMember(), nullptr}, {}};
  }
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string&,
                                                                   bool) override {
    return {{200, "", nullptr}, {}};
  }
  model::ResultData HxCoupon(const Json&) override { return {400, NotBuiltMember(), nullptr}; }
  std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(
      const std::vector<Json>&) override {
    return {{400, NotBuiltMember(), nullptr}, {}};
  }
  model::ResultData RefundALLCoupon(const RefundCoupon&, int, const std::string&,
                                    const std::string&) override {
    return {400, NotBuiltMember(), nullptr};
  }
};

class VipBaseImpl final : public NoVipBase {};
class CyVipBaseImpl final : public NoVipBase {};
class VipPayImpl final : public NoVipPay {};
class CyVipPayImpl final : public NoVipPay {};
class CouponImpl final : public NoCoupons {};
class CyCouponImpl final : public NoCoupons {};

inline gvar::Role<IVipBase> iVipBase;
inline gvar::Role<IVipPay> iVipPay;
inline gvar::Role<ICoupon> iCoupon;

}  // namespace zavropos::vip
