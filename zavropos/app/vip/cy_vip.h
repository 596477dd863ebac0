// The cloud platform's members: one member call of the platform (the common fields, the request
// key that travels inside TenantCode and seals and opens the values, the one resend after the
// session lapsed, the failure texts by how the call failed), the member look-up and search, and
// the conversion of a platform member into the till's member record.
//
// The request key lives for one request and its answer. Neither it nor TenantCode, a password or
// a sealed value is ever written to a trace line or a log.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/vip/recharge_records.h"

namespace zavropos::vip {

using Json = nlohmann::ordered_json;

// The texts one action answers with, by how the call failed. `timeout` empty: a time-out reads
// as the other transport failures (the "tcp" text when it could not connect, else `network`).
struct CyFailureTexts {
  std::string timeout, tcp, network, unreadable;
};

// What one member call came to: ok with the action's Data and the request key of the attempt
// that was answered; else the text to show.
struct CyCallResult {
  bool ok = false;
  std::string msg;
  Json data;
  std::string key;
  std::string detail;  // the error text of a transport or decoding failure
  sale::CloudReply::Kind kind = sale::CloudReply::Kind::Transport;
};

// Adds the action's own fields to the record of one attempt; `key` seals values.
using CyFields = std::function<Status(Json& record, const std::string& key)>;

// One member call of `action`: the session renewed when due, the record built per attempt from
// the common fields (with `common`; without: AppName, AppVersion, PosId only) and `fields`, the
// trace lines "请求 <trace>:" and "返回 <trace>:" on standard output (masked), one resend after
// code 103. `timeoutSeconds` bounds each attempt.
CyCallResult CyMemberCall(const std::string& action, const std::string& trace,
                          const CyFields& fields, const CyFailureTexts& texts,
                          int timeoutSeconds = 15, bool common = true);

// A copy of a platform request or answer for the trace lines: passwords, TenantCode and the
// sealed values shown as "******", at any depth.
Json CyMaskedForTrace(const Json& value);

// How a look-up's member record and failures are made: the member dialog's (the default) or the
// receipts' (UseNum 99999, the consumption figures, its own failure texts, a shorter bound).
struct CyVipInfoStyle {
  bool receipt = false;
  int timeoutSeconds = 15;
};

// The platform's member conversions: a member of "member/info" (its category beside it, the
// opened balance) and an entry of a search's list.
model::TRmVipInfo CyMemberRecord(const Json& member, const Json& category, double balance,
                                 const CyVipInfoStyle& style = {});
model::TRmVipInfo CyListMemberRecord(const Json& member);

// The member of `code` ("member/info"): 200 with the record as Data and as second result; else
// 400 with the message and an empty record.
std::pair<model::ResultData, model::TRmVipInfo> VipInfo(const std::string& code,
                                                        const CyVipInfoStyle& style = {});

// The members "member/query" finds for `key`: 200 and the list, else 400 with the message.
std::pair<model::ResultData, std::vector<model::TRmVipInfo>> VipList(const std::string& key);

// The member's platform id (a decimal text) in lower-case hexadecimal, as the stored-value actions
// name the member.
std::string CyHexMemberId(const std::string& cardId);

// The member's balance ("member/getmemberremainamount"): 200 with the answer's Data, and the same
// record with MemberRemainAmount opened; else 400 with the message.
std::pair<model::ResultData, Json> GetMemberRemainAmount(const std::string& cardId);

// Checks a tender of `amount` yuan and the payment password (sealed when given) with the platform
// ("member/memberpaycheck"): 200 with the answer's Data, else 400 with the message.
model::ResultData MemberPayCheck(const std::string& cardId, float amount, float points,
                                 const std::string& password);

// The platform's recharge offers for a member ("member/topgift", no TenantCode): 200 with the
// list, each offer's "flow_id" its "PkId" as decimal text; else 400 with the message.
model::ResultData CyTopGift(const std::string& cardId);

// The credit of a paid recharge on the platform ("member/membersaving"): the recharge number as
// BillNo, the paid amount and the whole credit sealed. An answer that is lost (no answer, or one
// that does not read) is asked once more under the same BillNo, and an answer saying the bill
// exists counts as credited, so a recharge is credited once. ok with the member's new balance;
// else the text to show.
struct CySavingResult {
  bool ok = false;
  std::string msg;
  double balance = 0;
};
CySavingResult CyMemberSaving(const model::SavCardAddAmtDTO& record, int64_t paymentId,
                              int64_t salesmanId);

// Records a paid recharge on the platform (the payment core's completion, again after a crash):
// the credit above, the member account line in sale.db (once), the parked and the saved bill's
// copies of the member when their member has the recharged card, and "CallRechargeFunc" /
// "Recharge" with the number. A failure shows "充值异常：…请删除付款方式自行退款！" and stores
// nothing.
std::pair<bool, std::string> CySetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& record);

// The recharge of a cloud till, which the bound member object's recharge methods reach on such a
// till. The offers for the member of the bill in payment (else of the bill on screen, else the
// number passed in): CyTopGift's answer.
model::ResultData CyGetSaveDiscountList(const std::string& cardNo);
// Checks a recharge of `amount` paid with `paid` (the member as the platform has it now, the
// amounts, right 25, the branch's grant, the till's limits; an offer the amount would earn is
// pointed out), makes the "SV" recharge record, parks the bill and starts the payment of the
// recharge bill (a return bill when `paid` is negative): code 0 once started, or when the right
// was refused or the cashier goes back to choose the offer; a refusal is shown and answered 400.
model::ResultData CySaveCardAmt(const std::string& cardNo, double amount, double paid,
                                const std::string& memo, const RechargeGift& offer);
// Reprints the last recharge's slip with the member's balance and points on the platform.
model::ResultData CyPrintRechargeOrder(const std::string& flowNo, int copies);

}  // namespace zavropos::vip
