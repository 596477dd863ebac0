// The member prices of bill lines, without locks or calls out: the member's price of one line
// (by price type, class discount or birthday), the class discount look-up it uses, and the reset
// of a line to its original price. SetVipPrice of SaleGoodImpl runs these under BillLock and the
// per-line promotion pass, through the role, outside it.
#pragma once

#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::sale {

// What the member prices read of the settings.
struct MemberPriceRules {
  bool pos_vip_dct_item = false;   // member prices on every item
  std::string vip_birthday_price;  // "kind/index/percent"
  int AmountDecimals = 2;
  int PriceDecimals = 4;
  os::TimePoint Today{};
};

// The rules as the program holds them now.
MemberPriceRules CurrentMemberPriceRules();

// The member's price of the line: the candidate by the member's sale way and price type, lowered
// to the birthday price when that applies; taken ("pv") only when below the line's SalePrice.
// SaleMoney and SourceMoney are recomputed in every case; a line without an item is left alone.
void SetVipPricePlu(model::SaleFlow& line, const model::TRmVipInfo& member,
                    const MemberPriceRules& rules);

// The class discount of a member type (t_rm_vip_cls_discount, vip_type and cls_no trimmed); the
// member's own `def` when there is no row, the row's discount is empty, NULL or negative, or the
// read fails (logged "查询会员类别折扣出错!%+v"). An empty discount is no discount of the class:
// read as 0 it would sell the goods for nothing.
float GetClsDiscount(float def, const std::string& clsNo, const std::string& cardType);

// Back to the original price, unless the line carries a manual price or discount ("pc", "pd"),
// is a gift ("C") or a line of an 18-character scale code (barcode type 3).
void ResetSalePrice(model::SaleFlow& line, const MemberPriceRules& rules);

}  // namespace zavropos::sale
