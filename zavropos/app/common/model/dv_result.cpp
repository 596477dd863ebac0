// The coupon record's in-process JSON form: its keys plus the working fields.
#include "zavropos/app/common/model/dv_result.h"

namespace zavropos::model {

namespace {

const Json* member(const Json& obj, std::string_view key) {
  size_t hint = 0;
  return json_detail::findKey(obj, hint, key);
}

}  // namespace

DVResult CouponFromJson(const Json& coupon) {
  DVResult c;
  if (!coupon.is_object()) return c;
  (void)FromJson(coupon, c);  // a misfit leaves that field at zero; the coupon is still kept
  json_detail::Decoder d;
  if (const Json* v = member(coupon, "IsAvailable")) d.scalar(*v, c.IsAvailable, "IsAvailable");
  if (const Json* v = member(coupon, "IsAvailableMemo"))
    d.scalar(*v, c.IsAvailableMemo, "IsAvailableMemo");
  if (const Json* v = member(coupon, "Form")) d.scalar(*v, c.Form, "Form");
  if (const Json* v = member(coupon, "HxCouponId")) d.scalar(*v, c.HxCouponId, "HxCouponId");
  return c;
}

std::vector<DVResult> CouponsFromJson(const std::vector<Json>& coupons) {
  std::vector<DVResult> out;
  out.reserve(coupons.size());
  for (const Json& c : coupons) out.push_back(CouponFromJson(c));
  return out;
}

Json CouponToJson(const DVResult& coupon) {
  Json j = ToJson(coupon);
  j["IsAvailable"] = coupon.IsAvailable;
  j["IsAvailableMemo"] = coupon.IsAvailableMemo;
  j["Form"] = coupon.Form;
  j["HxCouponId"] = coupon.HxCouponId;
  return j;
}

}  // namespace zavropos::model
