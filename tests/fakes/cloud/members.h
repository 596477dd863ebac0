// FakeCloudMembers: the cloud platform's member actions on a FakeCloudPlatform, installed with
// its Serve. "member/info" finds a member by code or card number, "member/query" searches codes,
// card numbers, phones and names; balances travel sealed with the request's key; a tender is
// checked against the balance and the member's payment password; "member/topgift" lists the
// recharge offers and "member/membersaving" credits a BillNo once (sent again: BillExists, no
// second credit). A bill's first "bill/commitpay" takes its stored-value ("SAV") lines off their
// members' balances. Unknown members answer Code 0 with an empty member, as the platform does.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

struct CloudMemberCategory {
  int64_t id = 0;
  std::string code, name;
  std::string scheme = "P";
  int discountRate = 0;
  std::string isSaving = "Y", isCountScore = "Y";
};

struct CloudMember {
  int64_t id = 0;
  std::string code, cardNo, name, phone;
  int64_t categoryId = 0;
  double balance = 0;
  float remainScore = 0, accountScore = 0;
  std::string status = "0";
  std::string password;  // the payment password; empty: none
  int64_t openBranchId = 0;
  std::string openBranchName;
  float consumeAmt = 0;  // in fen, as the platform counts it
  int consumeCount = 0;
  std::string sex = "W", birthday;
};

class FakeCloudMembers {
 public:
  using Json = nlohmann::ordered_json;
  // Serves the member actions of `platform` (the handlers keep this fake's data alive).
  explicit FakeCloudMembers(FakeCloudPlatform& platform);

  void AddCategory(const CloudMemberCategory& c);
  void AddMember(const CloudMember& m);
  // The recharge offers "member/topgift" answers (the platform's keys).
  void SetOffers(Json offers);
  // The member's balance on the platform now.
  double Balance(int64_t memberId) const;
  // How often a recharge number was credited (0 or 1).
  int Credits(const std::string& billNo) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The members of the sample store at the platform (two categories, three members, one recharge
// offer).
void AddSampleCloudMembers(FakeCloudMembers& members);

}  // namespace zavropos::fakes
