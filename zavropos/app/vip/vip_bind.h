// The bound member object "vip.Vip" and membership's roles for the sale core and the payment
// core: the member key and its dialog, taking the member off, the member search and the member
// of the bill, the password gate, the stored-value and points tenders, and the member operations
// passed to the member roles, and the recharge. Coupons are not in the program yet: their methods
// say "[会员]功能尚未提供!" and no coupon is chosen.
#pragma once

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// The methods of "vip.Vip".
webshell::Methods VipMethods();

// Binds sale::Membership and pay::BillMembers to membership.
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

}  // namespace zavropos::vip
