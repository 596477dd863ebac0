// The local member look-up by card id that the cashier's keys offer the other parts of the sale
// core, and keeping a member's coupons with the member on a bill; the member subsystem owns
// everything else about members.
#include <mutex>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/dv_result.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/member_coupons.h"

namespace zavropos::sale {

std::vector<model::TRmVipInfo> SaleCommonImpl::GetSingleVipCard(const std::string& cardId) {
  auto db = ItemDbHandle();
  if (!db.ok()) return {};
  auto rows =
      (*db)->Select<model::TRmVipInfo>("select * from t_rm_vip_info where card_id = ?", {cardId});
  if (!rows.ok()) {
    logger::Error("查询会员卡[%s]出错:%+v", cardId, WithStack(rows.status()));
    return {};
  }
  return *rows;
}

std::optional<model::TRmVipInfo> KeepMemberCoupons(const std::shared_ptr<model::SaleData>* bill,
                                                   const std::string& cardNo,
                                                   const std::vector<model::Json>& coupons) {
  if (cardNo.empty() || coupons.empty()) return std::nullopt;
  // Decoded before the lock: the bill is held only for the compare and the store.
  std::vector<model::DVResult> list = model::CouponsFromJson(coupons);
  std::lock_guard lock(gvar::BillLock);
  const std::shared_ptr<model::SaleData>& b = *bill;
  if (!b || !b->VipSaleState || b->CurVipData.CardNo != cardNo) return std::nullopt;
  b->CurVipData.VipCouponList = std::move(list);
  return b->CurVipData;
}

}  // namespace zavropos::sale
