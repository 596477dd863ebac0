// The payment screen's coupon selection (its member dialog and coupon page): select or drop one
// coupon or a list; the answers carry the payment's totals with the selected coupons taken off.
#pragma once

#include <vector>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// Select (true) or drop one coupon: 200 with the totals, or 400 and the reason (no change).
model::ResultData RefreshSAVPay(bool select, const Json& coupon);
// The same for a list; a selection keeps none of the list when one of them is unusable or
// nothing is left to pay.
model::ResultData RefreshSAVPayList(bool select, const std::vector<Json>& coupons);
// Forgets the selection (a new payment, the member taken off).
void ClearCouponSelection();

}  // namespace zavropos::vip
