// Keeping a member's coupons with the member on a bill: the look-ups of a member's coupons run
// beside the cashier, who may change or drop the member meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::sale {

// Under gvar::BillLock: when `*bill` (read at this moment, e.g. &gvar::CurSaleData) has a member
// whose card number is `cardNo`, its VipCouponList becomes `coupons` and the member record as now
// stored is answered; otherwise (no bill, no member, another member, an empty card number or an
// empty list) nothing changes and nothing is answered.
std::optional<model::TRmVipInfo> KeepMemberCoupons(const std::shared_ptr<model::SaleData>* bill,
                                                   const std::string& cardNo,
                                                   const std::vector<model::Json>& coupons);

}  // namespace zavropos::sale
