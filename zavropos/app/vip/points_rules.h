// The per-bill look-ups of the points computation over item.db: the amount rules of a member type
// for a class or brand (t_rm_vip_set; a rule's code is a prefix of the group's code) and the gift
// points of the points-gift sheets a bill qualifies for. Every value is bound; a failed read gives
// the empty answer (0, "", no rows).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/member_tables.h"

namespace zavropos::vip {

// The smallest amount unit of the rules matching `code`: exact, of the rules of that very code;
// else of the first group of matching rules by the first two characters of their code. 0: none.
float GetMinVipAmt(const std::string& vipType, const std::string& code, const std::string& kind,
                   bool exact);
// The most specific matching rule code (the greatest) among rules of non-negative points.
std::string GetMaxVipCls(const std::string& vipType, const std::string& code,
                         const std::string& kind);
// The matching rules of non-negative points whose code is `ruleCode`, or, without a rule code,
// whose amount unit is `unit`.
std::vector<model::TRmVipSet> GetVipSet(const std::string& vipType, const std::string& code,
                                        const std::string& ruleCode, float unit,
                                        const std::string& kind);
// The gift points of the current, approved sheets of `giftType` for the member type at the
// branch that cover the bill's items (of items that earn points) by item, brand or class, and
// whose buy amount the amount (negated for sale way "B") reaches, counted once per covered item
// and matching detail; equal gift points of several sheets count once.
float GetGiftScore(const std::vector<std::string>& itemNos, const std::string& branch,
                   const std::string& vipType, const std::string& saleWay, float amount,
                   const std::string& giftType);
// GetGiftScore of gift type "0" against `amount` and of type "1" against `qty`, read at once.
std::pair<float, float> GetGiftScores(const std::vector<std::string>& itemNos,
                                      const std::string& branch, const std::string& vipType,
                                      const std::string& saleWay, float amount, float qty);

}  // namespace zavropos::vip
