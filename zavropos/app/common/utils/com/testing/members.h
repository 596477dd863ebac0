// Member look-ups of the printing tests: fixed answers, each call counted.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/utils/com/jobs.h"

namespace zavropos::com::testing {

class CountingMembers : public MemberLookups {
 public:
  std::atomic<int> vipInfo{0}, complete{0}, cards{0};
  MemberFacts answers;
  std::mutex mutex;
  std::vector<std::string> codes;

  std::optional<model::TRmVipInfo> VipInfo(const std::string& code, std::chrono::seconds) override {
    ++vipInfo;
    std::lock_guard lock(mutex);
    codes.push_back(code);
    return answers.cloud;
  }
  // The codes the platform's member query was asked for.
  std::vector<std::string> Codes() {
    std::lock_guard lock(mutex);
    return codes;
  }
  std::pair<int, model::TRmVipInfo> QueryMemberCompleteInfo(const std::string&,
                                                            std::chrono::seconds) override {
    ++complete;
    return {answers.completeCode, answers.complete};
  }
  std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string&,
                                                  std::chrono::seconds) override {
    ++cards;
    return answers.cards;
  }
};

// The member service's and back office's answers of the golden member receipt.
MemberFacts GoldenMemberFacts();

}  // namespace zavropos::com::testing
