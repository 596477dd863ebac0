// The member roles: members, stored value and points, coupons; one flavour for the back office
// and one (Cy) for the cloud platform, bound once by the entry point by the product type. The
// operations come with the member package.
#pragma once

#include "zavropos/app/common/gvar/role.h"

namespace zavropos::vip {

class IVipBase {
 public:
  virtual ~IVipBase() = 0;
};
inline IVipBase::~IVipBase() = default;

class IVipPay {
 public:
  virtual ~IVipPay() = 0;
};
inline IVipPay::~IVipPay() = default;

class ICoupon {
 public:
  virtual ~ICoupon() = 0;
};
inline ICoupon::~ICoupon() = default;

class VipBaseImpl final : public IVipBase {};
class CyVipBaseImpl final : public IVipBase {};
class VipPayImpl final : public IVipPay {};
class CyVipPayImpl final : public IVipPay {};
class CouponImpl final : public ICoupon {};
class CyCouponImpl final : public ICoupon {};

inline gvar::Role<IVipBase> iVipBase;
inline gvar::Role<IVipPay> iVipPay;
inline gvar::Role<ICoupon> iCoupon;

}  // namespace zavropos::vip
