// The local member look-up by card id that the cashier's keys offer the other parts of the sale
// core; the member subsystem owns everything else about members.
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/lookup.h"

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

}  // namespace zavropos::sale
