// The receipts' member look-ups.
#include "zavropos/app/vip/receipt_lookups.h"

#include <algorithm>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/member_service.h"

namespace zavropos::vip {
namespace {

// The methods qualify their calls with vip:: because their own names hide the free functions of
// the same name; unqualified, the calls would look up the members again.
class ReceiptLookups final : public com::MemberLookups {
 public:
  // The platform's member with the receipts' figures, held to the receipts' bound.
  std::optional<model::TRmVipInfo> VipInfo(const std::string& card,
                                           std::chrono::seconds timeout) override {
    // At least one second is passed on, so a bound of 0 or less becomes 1 while 3 stays 3.
    const int seconds = static_cast<int>(std::max<int64_t>(1, timeout.count()));
    auto [answer, member] = vip::VipInfo(card, CyVipInfoStyle{true, seconds});
    // An answer of 200 without a CardId counts as no member too.
    if (answer.Code != 200 || member.CardId.empty()) return std::nullopt;
    return member;
  }
  // The member service keeps its own time-outs.
  std::pair<int, model::TRmVipInfo> QueryMemberCompleteInfo(const std::string& card,
                                                            std::chrono::seconds) override {
    // The code is handed on together with whatever member came back, so the caller has to test the
    // code before using the member.
    auto [answer, member] = vip::QueryMemberCompleteInfo(card, false);
    return {answer.Code, member};
  }
  std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId,
                                                  std::chrono::seconds timeout) override {
    return vip::GetSingleVipCard(cardId, timeout);
  }
};

}  // namespace

std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId,
                                                std::chrono::seconds timeout) {
  if (!gvar::IsOnline.load()) return {};
  const int seconds = static_cast<int>(std::max<int64_t>(1, timeout.count()));
  // The first of the two bounds is capped at 5 seconds: a timeout of 3 gives 3 and 3, one of 30
  // gives 5 and 30.
  auto body = http::PostFormWithin(gvar::CurServiceUrl.Get() + "api/ZavroPos/GetSingleVipCard",
                                   {{"cardId", cardId},
                                    {"isManageByArea", false},
                                    {"vipFlag", 0},
                                    {"vipAccDctType", ""},
                                    {"branchNo", "0000"}},
                                   std::min(seconds, 5), seconds);
  if (!body.ok()) {
    logger::Error("获取会员卡信息出错,%s", body.status().message());
    return {};
  }
  // The list may arrive bare, quoted or escaped, so it is unwrapped before it is parsed. An empty
  // text means no cards and is not logged.
  const std::string text = sale::ReplyText(*body);
  if (text.empty()) return {};
  std::string why;
  model::Json list = base::ParseJson<model::Json>(text, &why);
  // Valid JSON that is not an array, such as a single card object, is refused as well; the
  // parser's own message is logged only when parsing failed.
  if (!list.is_array()) {
    logger::Error("获取销售流水信息反序列化出错%s", list.is_discarded() ? why : "不是列表");
    return {};
  }
  std::vector<model::TRmVipInfo> cards;
  // A field of another type keeps its default; the cards are read all the same.
  if (Status st = model::FromJson(list, cards); !st.ok())
    logger::Error("获取销售流水信息反序列化出错%s", st.message());
  return cards;
}

std::shared_ptr<com::MemberLookups> NewReceiptLookups() {
  return std::make_shared<ReceiptLookups>();
}

}  // namespace zavropos::vip
