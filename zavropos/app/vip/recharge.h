// The back office's member recharge (recharge.cpp): a recharge is a bill of its own, paid through
// the payment core; its credit, back-office record, bonus points and account line are journalled
// in the money journal and each happens once, whatever answer is lost and however often the
// completion repeats its recharge stage after a failure or a restart.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/sale/records.h"
#include "zavropos/app/vip/recharge_records.h"

namespace zavropos::vip {

// The answer of a credit whose outcome could not be learnt; its journal row stays open and the
// completion's next attempt asks the service again by the recharge number.
inline constexpr const char* kCreditUnknown = "充值结果未知,请稍后重试!";

// The offers valid now for the member type of the bill in payment (else the current bill) at
// this branch: always 200, with the RechargeGift list (empty after a read error, which is shown).
model::ResultData GetSaveDiscountList(const std::string& cardNo);
// Checks a recharge of `amount` paid with `paid` (right 25, the card, the limits, the grant),
// parks the bill being entered or paid and starts the payment of the recharge bill: 200 once
// started; a refusal changes nothing (0 without message when the right was refused).
model::ResultData SaveCardAmt(const std::string& key, double amount, double paid,
                              const std::string& memo, const RechargeGift& offer);
// Credits a paid recharge (its payment lines in PayInfo): true with the message of a failed
// back-office record or bonus; false with kCreditUnknown, or "" after a refusal shown in a box.
std::pair<bool, std::string> SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& recharge);
// Reprints the slip of the run's last recharge `copies` times (0 once, a negative number never).
model::ResultData PrintRechargeOrder(const std::string& flowNo, int copies);

// What both flavours share. The franchise grant of a credit of `credit` yuan (the branch's trade
// type, its grant and what the back office counts recharged in the grant's period): nullopt when
// the recharge may go on, else the answer that ends it (a refusal has been shown).
std::optional<model::ResultData> CheckRechargeGrant(double credit);
// The amounts of a recharge of `amount` paid with `paid` on a card holding `residual`: negative
// amounts, paid against recharged (a question when they may differ) and the upper bound. nullopt
// when they may go on, else the answer that ends it (a refusal has been shown).
std::optional<model::ResultData> CheckRechargeAmounts(double amount, double paid, double residual);
// The salesperson of the current bill.
std::string CurrentSalesperson();
// Parks the bill being entered (and the one in payment, when it is in payment), makes the recharge
// bill of `rec` with the recharged member, `due` to pay and sell way `sellWay`, and starts its
// payment.
void StartRechargeBill(const model::SavCardAddAmtDTO& rec, const model::TRmVipInfo& member,
                       double due, const std::string& sellWay);
// The reprint of the last recharge's slip with the member's balance and points as `member` reads
// them (nullopt: the member is not found).
model::ResultData PrintRechargeSlip(
    const std::string& flowNo, int copies,
    const std::function<std::optional<model::TRmVipInfo>(const std::string&)>& member);

// The bound object's recharge: refused "正在扣款中，此操作无效!" while a tender of the bill in
// payment runs, else SaveCardAmt of the member payment role.
model::ResultData BoundSaveCardAmt(const std::string& key, double amount, double paid,
                                   const std::string& memo, const RechargeGift& offer);
// Calls the payment core's start handed over at start-up (vip_bind.cpp).
sale::Outcome StartRechargePayment();

}  // namespace zavropos::vip
