// The bound member object "vip.Vip" and membership's roles for the sale core and the payment
// core: the member key and its dialog, taking the member off, the member search and the member
// of the bill, the password gate, the stored-value and points tenders, and the member operations
// passed to the member roles, and the recharge. The member's coupons are kept with the member on
// the bill as the coupon role answers them.
#pragma once

#include <memory>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// The methods of "vip.Vip".
webshell::Methods VipMethods();

// Membership as the sale core (sale::Membership) and the completion (pay::BillMembers) see it.
std::unique_ptr<sale::IMembership> NewMembership();
std::unique_ptr<pay::IBillMembers> NewBillMembers();

// Installs membership's hooks of the payment core: a bill leaving payment wakes the stored-value
// reconciler, the card refunds still unrecorded and the mall's coupon give-backs are asked.
void BindMembership();

// The member key and taking the member off, as the sale core calls them.
model::ResultData FunKeyVip();
model::ResultData VipCancel(bool count);
// The member dialog's search and the member of the bill.
model::ResultData GetVipList(const std::string& key);
model::ResultData GetVipInfo();
model::ResultData ChangeVipPw();
// Shows the member in the page's member panel ("InputVip"); a member without card sends nothing.
void InputVipMember(const model::TRmVipInfo& member);
// The member key's coupon task: in the background, the coupons of card `cardNo` become the current
// bill's member's VipCouponList, and the panel is shown again, only when the current bill's
// member still has that card by then (a member changed or taken off meanwhile gets nothing).
void StartMemberCouponTask(const std::string& cardNo);

}  // namespace zavropos::vip
