// The points a member's bill earns in the back-office flavour, worked out locally from the bill in
// payment, the member type's points parameters (loaded when the member was entered) and the item,
// rule and sheet tables of item.db; a return against a source bill asks the back office how many
// points it takes back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/status.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::vip {

struct BillPoints {
  float Points = 0;
  std::string RuleName;  // "按固定消费积分" …; empty for no kind
  std::string Failure;   // the reason no points could be worked out
};

// The points of the bill in payment (`bill` its sale, `pay` its payment rows).
BillPoints GetVipCurConsumeAccPos(const model::SaleData& bill, const model::PayData& pay);

// One item of the bill as the points read it (t_bd_item_info).
struct PointsItem {
  std::string ItemNo, ItemClsNo, ItemBrand, VipAccFlag;
  float VipAccNum = 0;
};

// Chooses the points-rule factor of every sold line of the bill and stores them for the flow
// (t_rm_vipscorerule_saleflow of item.db, in one transaction). When `stored` is given and the
// flow's rows were replaced, it receives them as now stored: (upper-cased item number, value) in
// the order written; otherwise it is left alone.
Status SpVipscoreruleItembz(const model::SaleData& bill, const std::string& flowNo,
                            const std::string& vipType, const std::vector<PointsItem>& items,
                            std::vector<std::pair<std::string, float>>* stored = nullptr);

// The back office's points of a return: in proportion to the source bill's amount; and whether
// the return takes back the whole source bill, with its points.
Result<float> VipaccRebyRate(const std::string& sourceBill, const std::string& cardId,
                             const std::vector<double>& amounts);
Result<std::pair<float, bool>> VipaccRebyOrder(const std::string& sourceBill,
                                               const std::string& cardId,
                                               const std::string& linesJson);

}  // namespace zavropos::vip
