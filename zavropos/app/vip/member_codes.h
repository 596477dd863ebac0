// The member as the bill and the pages know it, made from the cloud member service's answers: the
// conversions of a full member and of a search row, the card-status check, the mall's member pay
// code, the order numbers of member-service orders and the member shown in the page.
#pragma once

#include <cstdint>
#include <string>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::vip {

using Json = nlohmann::ordered_json;

// The sex name of the service's memberSex: 1 "女", 2 "男", else "未设置".
std::string SexName(int64_t sex);
// The card status's name ("1" "正常" … "5" "作废"; anything else "正常").
std::string CardStatusName(const std::string& status);
// A card is valid when its end date (ms since the epoch) is set and lies after now.
bool CardValid(int64_t endDateMillis);

// One full member of the service (memberCard, memberInfo, memberLevel, financeAccount,
// scoredAccount) as the bill's member record. Never fails: what is missing stays zero.
model::TRmVipInfo ConvertDataVip(const Json& complete);
// One search row as a member record: no stored value, points, password or type settings.
model::TRmVipInfo ConvertDataVipList(const Json& row);

// 200 when CardStatus is exactly "1", else 400 "会员卡号：… 状态为：…
// 不是有效的会员卡,请重新输入！".
model::ResultData VipInfoHandle(const model::TRmVipInfo& member);

// The mall's member pay code: 18 bytes, beginning with "18", characters 8 to 11 a number from 1000
// to 9999.
bool JudgeWeiXinCardNo(const std::string& code);

// Branch, till, the local time in 14 digits and a random 1000..9998.
std::string GetCloudOperOrderNo();

// A copy of the member for anything outside the call that read it (pages, bill, logs): the
// payment password replaced by "******" when there is one.
model::TRmVipInfo WithoutPassword(model::TRmVipInfo member);

}  // namespace zavropos::vip
