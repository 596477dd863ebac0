// FakeMemberService: the maker's cloud member service. Each request is {merchantId, data}, data
// the AES-CBC sealed business record under the merchant's key and IV; a wrong merchant or a seal
// that does not open is refused (returnCode 4001). Members carry a card, their info, a level, a
// finance account and a points account; points, consume and finance orders are kept by their
// operateOrderNo (a repeated number is answered as the order it repeats, not applied again) and
// answered by queryOrderByNo. A finance order of a card whose status is not 1 is refused (3005).
// Every request is recorded opened (the business record).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

using Json = nlohmann::ordered_json;

class FakeMemberService : public RecordingFake {
 public:
  static constexpr const char* kQueryMember =
      "/member/system-service/app/user/member/queryMemberCompleteInfo";
  static constexpr const char* kPageMembers =
      "/basic-program/user-service/app/memberinfo/pageMemberBase";
  static constexpr const char* kCreateMembers =
      "/member/system-service/app/user/member/batchCreateMember";
  static constexpr const char* kUpdatePassword =
      "/basic-program/user-service/app/memberinfo/updateCardPwd";
  static constexpr const char* kCheckPassword =
      "/basic-program/user-service/app/memberinfo/checkCardPwd";
  static constexpr const char* kAddFinance =
      "/member/finance-service/app/finance/order/addFinanceOrder";
  static constexpr const char* kRefundFinance =
      "/member/finance-service/app/finance/order/refundFinanceOrder";
  static constexpr const char* kQueryFinance =
      "/member/finance-service/app/finance/order/queryOrderByNo";
  static constexpr const char* kQueryConsume =
      "/member/system-service/app/consume/order/queryOrderByNo";
  static constexpr const char* kAddScored =
      "/member/scored-service/app/scored/order/addScoredOrder";
  static constexpr const char* kSaveConsume =
      "/member/system-service/app/consume/order/saveConsumeOrder";

  FakeMemberService(int64_t merchantId, std::string key, std::string iv);
  ~FakeMemberService() override;

  // "http://127.0.0.1:<port>": the base the paths are appended to.
  std::string ServiceBase() const;

  // A member the service knows; `password` empty for none. Points and money as given (money in
  // fen); the level's member-price item ("vip_price", "vip_price1" …) and points ability.
  struct Member {
    std::string cardNo, mobile, name, levelNo = "01", levelName = "普通会员";
    std::string password;
    int status = 1;
    int64_t endDateMillis = 4102444800000;  // 2100-01-01
    int64_t balanceFen = 0;                 // the recharge account
    int64_t rebateFen = 0;                  // the rebate account
    double points = 0;
    int limitQuantity = 100;
    std::string preferentialItem = "vip_price";
    int preferentialWay = 2;
    int scoredAbility = 1;
    std::string operateId;
  };
  void AddMember(const Member& m);
  // The member's points now (0 when unknown).
  double Points(const std::string& cardNo) const;
  // The opened business records received on a path, in order.
  std::vector<Json> Opened(const std::string& path) const;
  // Points orders applied, by operateOrderNo.
  int ScoredOrders() const;
  // Makes the next `times` answers of `path` a refusal with the code and message.
  void Refuse(const std::string& path, int code, const std::string& message, int times = 1);
  // The card's recharge and rebate accounts now, in fen (0 when unknown).
  int64_t BalanceFen(const std::string& cardNo) const;
  int64_t RebateFen(const std::string& cardNo) const;
  // The card's ledger: the finance orders applied to it, in order.
  std::vector<Json> Ledger(const std::string& cardNo) const;
  // The next `times` requests of `path` are applied, then their answer is replaced by `status`
  // (a status other than 200 with a short body) or, for status 200, by a body no client reads.
  void FailAfterApply(const std::string& path, int status, int times = 1);
  // The next `times` requests of `path` are applied, then answered with status 200 and `body`
  // instead of their own answer (a refusal in clear, an empty or code-less body).
  void AnswerAfterApply(const std::string& path, const std::string& body, int times = 1);
  // Forgets the consume and points orders, as a service that has never seen their numbers.
  void ForgetPointsOrders();
  // A consume order the service holds for a bill (for the points taken back with a return).
  void AddConsumeOrder(const std::string& orderNo, const std::string& cardNo, double scored);

 private:
  Reply serve(const std::string& path, const Received& r);
  Json answer(const std::string& path, const Json& param);
  Json complete(const Member& m) const;

  int64_t merchantId_;
  std::string key_, iv_;
  std::map<std::string, Member> members_;  // by card number
  std::map<std::string, std::vector<Json>> opened_;
  std::map<std::string, Json> scoredOrders_, consumeOrders_, financeOrders_;
  std::map<std::string, std::pair<Json, int>> refusals_;
  struct AfterApply {
    int status = 500;
    std::string body;  // for status 200: the answer sent instead
    int times = 0;
  };
  std::map<std::string, AfterApply> afterApply_;           // by path
  std::map<std::string, std::vector<Json>> ledger_;        // by card number
};

}  // namespace zavropos::fakes
