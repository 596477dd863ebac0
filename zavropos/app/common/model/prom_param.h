// The record the sale core hands the promotion engine and gets back: the bill's lines, the line
// just entered, the pass to run and the bill's own context (sale way, member, return by bill), so
// the engine prices exactly the bill it is given, whichever bill that is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::model {

struct PromCalculateParam {
  std::vector<SaleFlow> FlowList;     // in: the bill's lines in bill order; out: the priced lines
  SaleFlow CurFlow;                   // item entry: the line just entered; empty at the total
  std::string CalcMode;               // "1" at item entry; "U"/"T" at the total
  bool IsVipRead = false;             // item entry: re-price the lines for the member just read
  std::string VipType;                // "1" a plus member; empty reads as "0"
  std::vector<TRmPlanGift> GiftList;  // out, at the total: gifts of the whole-bill plans
  // The bill being priced.
  std::string CurSaleWay;  // "A" sale, "B" return
  bool VipSaleState = false;
  TRmVipInfo CurVipData;
  bool IsReturnBySheet = false;
};

template <>
struct Describe<PromCalculateParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FlowList", &PromCalculateParam::FlowList, "", "", "FlowList"},
      Field{"CurFlow", &PromCalculateParam::CurFlow, "", "", "CurFlow"},
      Field{"CalcMode", &PromCalculateParam::CalcMode, "", "", "CalcMode"},
      Field{"IsVipRead", &PromCalculateParam::IsVipRead, "", "", "IsVipRead"},
      Field{"VipType", &PromCalculateParam::VipType, "", "", "VipType"},
      Field{"GiftList", &PromCalculateParam::GiftList, "", "", "GiftList"},
      Field{"CurSaleWay", &PromCalculateParam::CurSaleWay, "", "", "CurSaleWay"},
      Field{"VipSaleState", &PromCalculateParam::VipSaleState, "", "", "VipSaleState"},
      Field{"CurVipData", &PromCalculateParam::CurVipData, "", "", "CurVipData"},
      Field{"IsReturnBySheet", &PromCalculateParam::IsReturnBySheet, "", "", "IsReturnBySheet"});
};

}  // namespace zavropos::model
