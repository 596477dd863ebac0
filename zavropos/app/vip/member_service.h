// The client of the maker's cloud member service: each request is one JSON business record sealed
// with AES under the merchant's key and IV and posted with the merchant id; answers are plain JSON
// {returnCode, message, dataInfo}, 1000 success. The client answers 1001 for its own failures and
// marks those whose outcome it cannot know (the request may have reached the service: time-out,
// broken transfer, a status other than 200, an unreadable answer) as Unknown. Also the mall's
// resolution of a member pay code into a card number. Every operation blocks its caller for up
// to 15 seconds per request; none takes a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/vip/member_codes.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// What the requests are sealed and sent with.
struct MemberServiceSettings {
  int64_t MerchantId = 0;
  std::string Base, Key, Iv;
};
// The sale settings' values as they are; `complete` fills what is missing from the system
// parameters and the configured addresses (the member look-ups do that).
MemberServiceSettings CurrentMemberService(bool complete);

// Seals `request` as paramData of the business record and posts it to Base + service + operation.
// An error: nothing was sent ("云会员未配置或必要参数不全！", "json1系列化出错", "json2系列化出错")
// or the post failed ("云会员接口请求异常", `unknown` set).
Result<std::string> AuthenticationAES(const Json& request, const std::string& service,
                                      const std::string& operation, bool* unknown = nullptr,
                                      bool complete = false);

// One member by card number, mobile or member code; the converted member with 1000. The
// answer goes to the information log (masked) unless `logAnswer` is false (the receipts).
std::pair<YunVipDTOBase, model::TRmVipInfo> QueryMemberCompleteInfo(const std::string& key,
                                                                    bool logAnswer = true);
// The look-up's answer read: 1000 with the converted member, or the failure (unknown when the
// body is no readable answer); the answer's own copy keeps no password.
std::pair<YunVipDTOBase, model::TRmVipInfo> ReadMemberCompleteInfo(const std::string& body);

struct MemberList {
  int Code = 0;
  std::string Msg;
  Json Data;
  std::vector<model::TRmVipInfo> Members;
  bool Unknown = false;
};
// The first page of 10 members matching the keyword (search rows: no accounts).
MemberList QueryPageMemberBase(const std::string& keyword);
// The exact look-up, with the fuzzy search when nothing was found and pos_vip_IsLike is "1".
MemberList GetVipListHandle(const std::string& key);

YunVipDTOBase BatchCreateVip(const std::vector<Json>& members);
YunVipDTOBase UpdateVip(const std::string& cardNo, const std::string& oldPassword,
                        const std::string& newPassword, const std::string& operId);
YunVipDTOBase CheckCardPwd(const std::string& cardNo, const std::string& password);
YunVipDTOBase RefundQueryOrder(const std::string& orderNo);
// A points order: sub type 101 reward, 105 taken back, 201/302 points payment, 202 gifts.
YunVipDTOBase AddScoredOrder(const std::string& mainOrderNo, const std::string& orderNo,
                             const std::string& cardNo, int subType, double points,
                             const std::string& description, const std::string& refundOrderNo);
// The consume order that earns a bill's points; the amount in yuan.
YunVipDTOBase SaveConsumeOrder(const std::string& mainOrderNo, const std::string& orderNo,
                               const std::string& cardNo, double amount, double points);

// Finance orders of stored value (amounts in yuan). The service's number of a recharge's pay way
// (a 3-letter code; anything else 53).
int RechargePayWay(const std::string& payWay);
YunVipDTOBase AddFinanceOrder(Json order);
YunVipDTOBase RefundFinanceOrder(Json order);
YunVipDTOBase RefundFinanceQueryOrder(const std::string& orderNo);
// A recharge: `credited` put on the card for `paid`; the difference is a rebate for 30 days.
YunVipDTOBase SavCardAddAmtUpdate(const std::string& orderNo, const std::string& cardNo,
                                  double credited, double paid, const std::string& payWay,
                                  int cleanRebateFlag, const std::string& remark, int status);
// A stored-value payment of a recharge part and a rebate part.
YunVipDTOBase SavCardSubAmtUpdate(const std::string& mainOrderNo, const std::string& orderNo,
                                  const std::string& cardNo, double rechargePart, double rebatePart,
                                  int limitQuantityFlag, int status);
// The refund of (part of) a stored-value payment, the rebate share first, from what earlier
// refunds of the same payment left (`givenFen`, of it `rebateGivenFen` from the rebate account);
// more than is left is refused (1001). With the refunded order's rebate amount as it was read
// (0 when it could not be).
std::pair<YunVipDTOBase, double> SavCardAddAmtUpdateRefund(
    const std::string& mainOrderNo, const std::string& orderNo, const std::string& cardNo,
    double refunded, const std::string& refundedOrderNo, int64_t givenFen = 0,
    int64_t rebateGivenFen = 0);

// The service's own codes the till acts on. kNoSuchOrder: a look-up by number finds no order of
// that number. The definite refusals of an order, by which the service says it did not take it:
// no such member or card, a balance too short, a card whose state takes no order (stopped,
// frozen, expired), a merchant or seal it does not know. Any other code (a busy or failing
// service among them) proves nothing of what became of the order.
inline constexpr int kNoSuchMember = 2001;
inline constexpr int kNoSuchOrder = 2002;
inline constexpr int kBalanceShort = 3004;
inline constexpr int kCardState = 3005;
inline constexpr int kEnvelopeRefused = 4001;
// True for the definite refusals above.
bool DefiniteRefusal(int code);

// The client's time-out of one request, in seconds.
inline std::atomic<int> MemberServiceTimeout{15};

// Takes back the points of a returned bill: the source bill's consume order gives the card and
// the points; a points order (105) under the return bill's number and, on 1000, the points line
// through `store`. Nothing is posted after the order cannot be read.
YunVipDTOBase RefundSheetScored(const std::string& srcFlowNo, const std::string& flowNo,
                                const model::TRmVipInfo& billMember,
                                const std::function<bool(const model::TRmVipAcclist&)>& store);

// The mall's member pay code as a card number (Data a text) with 1000.
YunVipDTOBase GetCodePayInfo(const std::string& code);

// A copy of a request or answer for the logs, every password value ("password", "oldPassword",
// "newPassword", "salt", at any depth) shown as "******".
Json MaskedForLog(const Json& value);

}  // namespace zavropos::vip
