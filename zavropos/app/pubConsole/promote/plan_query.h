// The plan query: the rows of the promotion plans of item.db that hold at the reference time for
// a set of items, on this till, for the member on the bill; one row per detail row of a plan.
// Every value from the items, the member, the settings and the clock is bound, never written
// into the statement, and the range tests compare the plan's value with bound prefixes of the
// item's codes (no LIKE), so a code holding ', % or _ matches only itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::promote {

// One row of the plan query (no table of its own); columns as the query names them.
struct PlanMasterTemp {
  std::string PlanNo;
  std::string PlanName;
  std::string VipType;
  model::TimePoint ConfirmDate{};
  std::string MultipleFlag;
  float Amt = 0;
  float ExAmt = 0;
  std::string IsTime;
  std::string TimeBegin;
  std::string TimeEnd;
  std::string CardLimit;
  std::string CrossFlag;
  std::string NotaccFlag;
  std::string GiftType;
  std::string SectDis;
  std::string OverNodis;
  float EtGiveQty = 0;
  std::string OrgiCond;
  std::string OrgiCompute;
  std::string PubFlag;
  std::string Other2;
  std::string Other3;
  std::string RuleNo;
  std::string RangeFlag;
  std::string RuleDescribe;
  int32_t RowId = 0;
  std::string RulePara;
  std::string RuleVal;
  std::string VipnewFlag;
  float VipnewInqty = 0;
  std::string MutexPlan;
  std::string NoPaywaylist;
};

// The four code lists of the items.
struct ItemCodes {
  std::vector<std::string> Items, Classes, Brands, Suppliers;
};

// The rows of the per-line (kind "0") or whole-bill (kind "1") plans for the items, with the
// time-of-day windows applied. A failing query is logged ("查询促销信息出错!%+v" and the
// statement) and gives no rows.
std::vector<PlanMasterTemp> GetPromoteMaster(const std::vector<model::TBdItemInfo>& items,
                                             const std::string& cardType, const std::string& kind,
                                             const Settings& s);

// The same rows without copies: pointers into the plans kept in memory, which `owner` keeps
// alive (a later change of item.db drops them from the store, never from a caller's hands).
struct PlanRows {
  std::shared_ptr<const void> owner;
  std::vector<const PlanMasterTemp*> rows;
};
PlanRows GetPromoteRows(const std::vector<model::TBdItemInfo>& items, const std::string& cardType,
                        const std::string& kind, const Settings& s);
// The same for the items' codes as given (empty codes left out, a trailing "|" dropped).
PlanRows GetPromoteRows(ItemCodes codes, const std::string& cardType, const std::string& kind,
                        const Settings& s);

// Whether the row's plan is outside its time-of-day window at the reference time of `s`.
bool OutsideTimeWindow(const PlanMasterTemp& row, const Settings& s);

// The whole-bill plan records for the items' codes: what GetPlanMaster makes of the whole-bill
// rows GetPromoteRows finds for them (kind "1", no cache), made from records kept with the plans
// in memory instead of from the rows at every call.
std::vector<model::PlanMaster> GetBillPlans(const ItemCodes& codes, const std::string& cardType,
                                            const std::string& storeNo, const Settings& s);

// The database query behind it: limited-range plans reaching the codes, then (with `wholeRange`)
// the plans of range "A". Sets `failed` when the query fails.
std::vector<PlanMasterTemp> SLDGetPromoteMaster(const ItemCodes& codes, const std::string& cardType,
                                                const std::string& kind, bool wholeRange,
                                                const Settings& s, bool* failed = nullptr);

}  // namespace zavropos::promote

namespace zavropos::model {
template <>
struct Describe<promote::PlanMasterTemp> {
  using T = promote::PlanMasterTemp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &T::PlanNo, "plan_no", "", ""},
      Field{"PlanName", &T::PlanName, "plan_name", "", ""},
      Field{"VipType", &T::VipType, "vip_type", "", ""},
      Field{"ConfirmDate", &T::ConfirmDate, "confirm_date", "", ""},
      Field{"MultipleFlag", &T::MultipleFlag, "multiple_flag", "", ""},
      Field{"Amt", &T::Amt, "amt", "", ""}, Field{"ExAmt", &T::ExAmt, "ex_amt", "", ""},
      Field{"IsTime", &T::IsTime, "is_time", "", ""},
      Field{"TimeBegin", &T::TimeBegin, "time_begin", "", ""},
      Field{"TimeEnd", &T::TimeEnd, "time_end", "", ""},
      Field{"CardLimit", &T::CardLimit, "card_limit", "", ""},
      Field{"CrossFlag", &T::CrossFlag, "cross_flag", "", ""},
      Field{"NotaccFlag", &T::NotaccFlag, "notacc_flag", "", ""},
      Field{"GiftType", &T::GiftType, "gift_type", "", ""},
      Field{"SectDis", &T::SectDis, "sect_dis", "", ""},
      Field{"OverNodis", &T::OverNodis, "over_nodis", "", ""},
      Field{"EtGiveQty", &T::EtGiveQty, "et_give_qty", "", ""},
      Field{"OrgiCond", &T::OrgiCond, "orgi_cond", "", ""},
      Field{"OrgiCompute", &T::OrgiCompute, "orgi_compute", "", ""},
      Field{"PubFlag", &T::PubFlag, "pub_flag", "", ""},
      Field{"Other2", &T::Other2, "other2", "", ""}, Field{"Other3", &T::Other3, "other3", "", ""},
      Field{"RuleNo", &T::RuleNo, "rule_no", "", ""},
      Field{"RangeFlag", &T::RangeFlag, "range_flag", "", ""},
      Field{"RuleDescribe", &T::RuleDescribe, "rule_describe", "", ""},
      Field{"RowId", &T::RowId, "row_id", "", ""},
      Field{"RulePara", &T::RulePara, "rule_para", "", ""},
      Field{"RuleVal", &T::RuleVal, "rule_val", "", ""});
};
}  // namespace zavropos::model
