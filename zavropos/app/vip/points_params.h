// The points parameters of the member type on the bill, loaded when a member is entered and read
// when a bill is paid; and the writer of the member points lines of sale.db.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/sale_tables.h"

namespace zavropos::vip {

// One whole load, never changed once published: a completion that reads it while the next
// member is entered keeps one member type's values.
struct PointsParams {
  std::string CardType;                               // the member type loaded
  bool AccPayNoPoints = false;                        // pos_accpay_flag "1"
  std::map<std::string, std::string> VipReferParams;  // t_rm_vip_reference, lower-case ids
  bool GiftSheetsActive = false;
  bool RuleSheetsActive = false;
  std::vector<std::string> PointPayWays;  // pay ways that earn points
  std::string OneHighestScore;            // "1|n" caps a bill's points at n
  std::string RebyRateMode = "0";
};

// Loads the parameters of `cardType` (flag set) or resets them (flag clear) and publishes them.
void LoadPointsParams(const std::string& cardType, bool flag);
// The parameters of `cardType` read afresh, without publishing them (`accPayNoPoints` is kept
// unless the system parameters say otherwise).
PointsParams ReadPointsParams(const std::string& cardType, bool accPayNoPoints);
// The parameters as last published.
std::shared_ptr<const PointsParams> CurrentPointsParams();

// Stores one points line in t_rm_vip_acclist of sale.db in its own transaction. A line without a
// card, or one equal to a stored line in flow_no, card_id, cur_num and dec_num, is not stored
// (false; the second with the reason "exists").
std::pair<bool, std::string> SavePointsLine(const model::TRmVipAcclist& row);

}  // namespace zavropos::vip
