// The records of a promotion plan as a bill line carries it: the engine's plan record
// `PlanMaster` with its gifts and savings, and `TRmPlanMasterExtend`, a plan as applied to a line.
// The promotion engine owns what the fields mean; the records live here with the bill line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// A barcode of a plan (not used by the engine).
struct PalnBarCode {
  // The pair is stored as two independent texts. Both start empty, and nothing here checks that
  // the barcode belongs to the item.
  std::string ItemNo;
  std::string BarCode;

  // Needed beyond this record: `PlanMaster` compares its BarDcm list element by element, and its
  // defaulted equality would be deleted if this operator were missing.
  bool operator==(const PalnBarCode&) const = default;
};

template <>
struct Describe<PalnBarCode> {
  static constexpr std::string_view table = "";
  // Here the key is spelled like the member, so "ItemNo" and "BarCode" keep their capitals.
  static constexpr auto fields = Fields(Field{"ItemNo", &PalnBarCode::ItemNo, "", "", "ItemNo"},
                                        Field{"BarCode", &PalnBarCode::BarCode, "", "", "BarCode"});
};

// An item excluded from a plan. It names the table "t_rm_plan_exceptgoods", which neither
// database has: nothing reads or writes it.
struct TRmPlanExceptGoods {
  // Repeats the literal given as `table` in the Describe below; the two have to be changed
  // together.
  static constexpr std::string_view TableName() { return "t_rm_plan_exceptgoods"; }

  std::string PlanNo;
  std::string ItemNo;
  std::string Flag;

  // Also used when two plans are compared, through the ExcludeItem list of `PlanMaster`.
  bool operator==(const TRmPlanExceptGoods&) const = default;
};

template <>
struct Describe<TRmPlanExceptGoods> {
  static constexpr std::string_view table = "t_rm_plan_exceptgoods";
  // The third string is the column and the last the JSON key, so PlanNo is "plan_no" in a table
  // and "PlanNo" in JSON.
  static constexpr auto fields =
      Fields(Field{"PlanNo", &TRmPlanExceptGoods::PlanNo, "plan_no", "", "PlanNo"},
             Field{"ItemNo", &TRmPlanExceptGoods::ItemNo, "item_no", "", "ItemNo"},
             Field{"Flag", &TRmPlanExceptGoods::Flag, "flag", "", "Flag"});
};

// One gift of a plan.
struct TRmPlanGift {
  // Starts at 0, so an entry whose ID was never filled looks the same as one with a real ID of 0.
  int32_t ID = 0;
  std::string Type;
  std::string TypeName;
  // Value, Qty and BaseQty are floats. Fractions such as 0.5 are exact, but 0.1 is not, so compare
  // computed results with a tolerance rather than with `==`.
  float Value = 0;
  float Qty = 0;
  float BaseQty = 0;
  std::string RuleNo;
  std::string RulePara;
  std::string VaildDayMode;
  // Stored as a float although its neighbour VaildDayMode is text; a fractional value is kept, and
  // code that needs a whole number must round it itself.
  float StartDay = 0;
  std::string SelectFlag;
  // The braces value-initialize the time. This gives two default gifts the same start, which the
  // equality below relies on.
  TimePoint BeginDate{};
  TimePoint EndDate{};
  // One string, not a list. Nothing here splits it, so code that needs single entries has to do
  // that itself.
  std::string NoPaywaylist;
  std::string PlanNo;

  // Compares exactly, including the floats and both times. `PlanMaster` relies on it for GiftList,
  // where order counts too: the same two gifts in reverse order make the plans unequal.
  bool operator==(const TRmPlanGift&) const = default;
};

template <>
struct Describe<TRmPlanGift> {
  static constexpr std::string_view table = "";
  // Listed by hand in the order of the members. A new gift member takes part in equality at once
  // but stays out of this list until it is added.
  static constexpr auto fields =
      Fields(Field{"ID", &TRmPlanGift::ID, "", "", "ID"},
             Field{"Type", &TRmPlanGift::Type, "", "", "Type"},
             Field{"TypeName", &TRmPlanGift::TypeName, "", "", "TypeName"},
             Field{"Value", &TRmPlanGift::Value, "", "", "Value"},
             Field{"Qty", &TRmPlanGift::Qty, "", "", "Qty"},
             Field{"BaseQty", &TRmPlanGift::BaseQty, "", "", "BaseQty"},
             Field{"RuleNo", &TRmPlanGift::RuleNo, "", "", "RuleNo"},
             Field{"RulePara", &TRmPlanGift::RulePara, "", "", "RulePara"},
             Field{"VaildDayMode", &TRmPlanGift::VaildDayMode, "", "", "VaildDayMode"},
             Field{"StartDay", &TRmPlanGift::StartDay, "", "", "StartDay"},
             Field{"SelectFlag", &TRmPlanGift::SelectFlag, "", "", "SelectFlag"},
             Field{"BeginDate", &TRmPlanGift::BeginDate, "", "", "BeginDate"},
             Field{"EndDate", &TRmPlanGift::EndDate, "", "", "EndDate"},
             Field{"NoPaywaylist", &TRmPlanGift::NoPaywaylist, "", "", "NoPaywaylist"},
             Field{"PlanNo", &TRmPlanGift::PlanNo, "", "", "PlanNo"});
};

// One saving entry of a plan.
struct TRmPlanSave {
  // Close to the gift record but not interchangeable with it: there is no TypeName or StartDay
  // here, and the amounts, limit and rate further down exist only in this record.
  int32_t ID = 0;
  std::string Type;
  float Value = 0;
  float Qty = 0;
  float BaseQty = 0;
  std::string RuleNo;
  std::string RulePara;
  std::string VaildDayMode;
  std::string SelectFlag;
  TimePoint BeginDate{};
  TimePoint EndDate{};
  // SendAmt and TotalMoney are separate stored values; neither is derived from the other here.
  float SendAmt = 0;
  float TotalMoney = 0;
  std::string PlanNo;
  std::string NoPaywaylist;
  // Text despite its name. It cannot be used directly as a condition and has to be compared with a
  // string value.
  std::string IsSpecsav;
  std::string LimitType;
  std::string CheckCls;
  // The default 0 cannot be told apart from a rate that was really set to 0.
  float PayRate = 0;

  // The defaulted form covers the whole record, so a difference in PayRate alone makes two
  // entries, and the plans that hold them, unequal.
  bool operator==(const TRmPlanSave&) const = default;
};

template <>
struct Describe<TRmPlanSave> {
  static constexpr std::string_view table = "";
  // SelectFlag is described here as text, while `PlanMaster` has a bool under the same key. Code
  // that handles both records cannot share one type for it.
  static constexpr auto fields =
      Fields(Field{"ID", &TRmPlanSave::ID, "", "", "ID"},
             Field{"Type", &TRmPlanSave::Type, "", "", "Type"},
             Field{"Value", &TRmPlanSave::Value, "", "", "Value"},
             Field{"Qty", &TRmPlanSave::Qty, "", "", "Qty"},
             Field{"BaseQty", &TRmPlanSave::BaseQty, "", "", "BaseQty"},
             Field{"RuleNo", &TRmPlanSave::RuleNo, "", "", "RuleNo"},
             Field{"RulePara", &TRmPlanSave::RulePara, "", "", "RulePara"},
             Field{"VaildDayMode", &TRmPlanSave::VaildDayMode, "", "", "VaildDayMode"},
             Field{"SelectFlag", &TRmPlanSave::SelectFlag, "", "", "SelectFlag"},
             Field{"BeginDate", &TRmPlanSave::BeginDate, "", "", "BeginDate"},
             Field{"EndDate", &TRmPlanSave::EndDate, "", "", "EndDate"},
             Field{"SendAmt", &TRmPlanSave::SendAmt, "", "", "SendAmt"},
             Field{"TotalMoney", &TRmPlanSave::TotalMoney, "", "", "TotalMoney"},
             Field{"PlanNo", &TRmPlanSave::PlanNo, "", "", "PlanNo"},
             Field{"NoPaywaylist", &TRmPlanSave::NoPaywaylist, "", "", "NoPaywaylist"},
             Field{"IsSpecsav", &TRmPlanSave::IsSpecsav, "", "", "IsSpecsav"},
             Field{"LimitType", &TRmPlanSave::LimitType, "", "", "LimitType"},
             Field{"CheckCls", &TRmPlanSave::CheckCls, "", "", "CheckCls"},
             Field{"PayRate", &TRmPlanSave::PayRate, "", "", "PayRate"});
};

// The promotion engine's record of one plan (one rule line of a plan) with its parsed rule
// parameters. JSON keys are the field names.
struct PlanMaster {
  // A record is one rule line, so several records may carry the same PlanNo. Do not use it alone
  // as a unique key.
  std::string PlanNo;
  std::string PlanName;
  std::string PlanMemo;
  // The plan's own dates are text, while BeginDate and EndDate of its gifts and savings are
  // `TimePoint`. The two forms cannot be compared without converting one of them.
  std::string BeginDate;
  std::string EndDate;
  std::string Week;
  std::string VipType;
  // OperDate and ConfirmDate are times but StopDate below is text. A record that was never
  // confirmed holds the default time, not an absent value.
  TimePoint OperDate{};
  std::string OperMan;
  TimePoint ConfirmDate{};
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  std::string ApproveFlag;
  std::string RuleNo;
  std::string RangeFlag;
  std::string OperBranch;
  // Amounts in this part of the record are floats, while the sale totals near the end are doubles.
  // Storing a double total here drops digits: 16777217 becomes 16777216.
  float Amt = 0;
  float ExAmt = 0;
  // Text, not a bool, like the other flags of this group; TimeBegin and TimeEnd are text as well
  // and are not checked for order.
  std::string IsTime;
  std::string TimeBegin;
  std::string TimeEnd;
  std::string CrossFlag;
  float SalePrice = 0;
  float ExAmt1 = 0;
  std::string NotaccFlag;
  std::string GiftType;
  std::string SectDis;
  std::string OverNodis;
  float EtGiveQty = 0;
  std::string OrgiCond;
  std::string OrgiCompute;
  std::string PubFlag;
  std::string Other1;
  std::string Other2;
  std::string Other3;
  std::string Other4;
  std::string Other5;
  std::string WebFlag;
  std::string OtherPara;
  std::string NoCheck;
  std::string AccFlag;
  std::string StopFlag;
  // Reading a missing name with `operator[]` adds it with an empty value. That alone makes the
  // plan unequal to a default one, so `IsEmpty` of a record holding it turns false. Use `find` for
  // lookups.
  std::map<std::string, std::string> DicParm;
  int32_t RowId = 0;
  std::string RuleCondition;
  std::string RuleResult;
  std::string PluFlag;
  // Kept beside DicParm as separate text. Changing one does not update the other.
  std::string RulePara;
  std::string YearNo;
  std::string SeasonId;
  // Both lists are owned copies, so copying a plan copies them too, which costs time and memory
  // when a plan has long lists.
  std::vector<PalnBarCode> BarDcm;
  std::vector<TRmPlanExceptGoods> ExcludeItem;
  std::string BuyItem;
  std::string CardLimit;
  std::string VipNewFlag;
  float ResultPrice = 0;
  float DecRate = 0;
  float AddQtyMoney = 0;
  std::string MultipleFlag;
  // Order and duplicates are kept, and both count in equality: the lists A, B and B, A differ.
  // Finding an item means walking the list.
  std::vector<std::string> ExtItems;
  std::vector<std::string> OnlItems;
  float VipnewInqty = 0;
  bool ItemHasLimit = false;
  float VipLimit = 0;
  std::string PlusOnly;
  bool PromoteFlag = false;
  std::string RuleDescribe;
  std::string BranchNo;
  std::string MutexPlan;
  std::string NoPaywaylist;
  std::string PayWay;
  float BuyQtyMoney = 0;
  // Whole numbers only, unlike the float VipLimit; assigning 2.5 here would store 2.
  int32_t Limit = 0;
  float LowPriceItemDec = 0;
  // The entries carry a PlanNo of their own, and nothing here makes it match the PlanNo of the
  // plan that holds them.
  std::vector<TRmPlanGift> GiftList;
  std::vector<TRmPlanSave> SaveList;
  // Both start at the default time, so an unset window has equal start and end rather than a
  // missing value.
  TimePoint BuyStartTime{};
  TimePoint BuyEndTime{};
  float RnNumS = 0;
  float RnNumE = 0;
  float RnMaxQ = 0;
  float RnMaxM = 0;
  float RnRate = 0;
  float Discount = 0;
  int32_t OrderId = 0;
  int32_t GroupNo = 0;
  // These totals are doubles so that long sums keep small amounts. In a float, adding 1 to
  // 16777216 leaves it unchanged; a double holds whole numbers exactly up to 2^53.
  double AllSaleAmt = 0;
  double SaleAmt = 0;
  double SaleQty = 0;
  double SourceAmt = 0;
  // A real bool here, while the gift and saving entries store a member of the same name as text.
  // It is part of equality, so selecting a plan makes it differ from an unselected copy.
  bool SelectFlag = false;
  // Separate from the text BuyItem above; filling one does not fill the other.
  std::vector<std::string> BuyItemList;

  // Compares the members in declaration order and stops at the first difference. Each member type
  // needs its own equality, otherwise this operator is deleted and `IsEmpty` below no longer
  // compiles. A float holding NaN makes a plan unequal even to itself.
  bool operator==(const PlanMaster&) const = default;
};

template <>
struct Describe<PlanMaster> {
  static constexpr std::string_view table = "";
  // Equality covers new members by itself, but this list does not: a member missing here is still
  // compared, yet code that walks the fields passes over it. When adding a member, add its entry
  // as well.
  static constexpr auto fields =
      Fields(Field{"PlanNo", &PlanMaster::PlanNo, "", "", "PlanNo"},
             Field{"PlanName", &PlanMaster::PlanName, "", "", "PlanName"},
             Field{"PlanMemo", &PlanMaster::PlanMemo, "", "", "PlanMemo"},
             Field{"BeginDate", &PlanMaster::BeginDate, "", "", "BeginDate"},
             Field{"EndDate", &PlanMaster::EndDate, "", "", "EndDate"},
             Field{"Week", &PlanMaster::Week, "", "", "Week"},
             Field{"VipType", &PlanMaster::VipType, "", "", "VipType"},
             Field{"OperDate", &PlanMaster::OperDate, "", "", "OperDate"},
             Field{"OperMan", &PlanMaster::OperMan, "", "", "OperMan"},
             Field{"ConfirmDate", &PlanMaster::ConfirmDate, "", "", "ConfirmDate"},
             Field{"ConfirmMan", &PlanMaster::ConfirmMan, "", "", "ConfirmMan"},
             Field{"StopDate", &PlanMaster::StopDate, "", "", "StopDate"},
             Field{"StopMan", &PlanMaster::StopMan, "", "", "StopMan"},
             Field{"ApproveFlag", &PlanMaster::ApproveFlag, "", "", "ApproveFlag"},
             Field{"RuleNo", &PlanMaster::RuleNo, "", "", "RuleNo"},
             Field{"RangeFlag", &PlanMaster::RangeFlag, "", "", "RangeFlag"},
             Field{"OperBranch", &PlanMaster::OperBranch, "", "", "OperBranch"},
             Field{"Amt", &PlanMaster::Amt, "", "", "Amt"},
             Field{"ExAmt", &PlanMaster::ExAmt, "", "", "ExAmt"},
             Field{"IsTime", &PlanMaster::IsTime, "", "", "IsTime"},
             Field{"TimeBegin", &PlanMaster::TimeBegin, "", "", "TimeBegin"},
             Field{"TimeEnd", &PlanMaster::TimeEnd, "", "", "TimeEnd"},
             Field{"CrossFlag", &PlanMaster::CrossFlag, "", "", "CrossFlag"},
             Field{"SalePrice", &PlanMaster::SalePrice, "", "", "SalePrice"},
             Field{"ExAmt1", &PlanMaster::ExAmt1, "", "", "ExAmt1"},
             Field{"NotaccFlag", &PlanMaster::NotaccFlag, "", "", "NotaccFlag"},
             Field{"GiftType", &PlanMaster::GiftType, "", "", "GiftType"},
             Field{"SectDis", &PlanMaster::SectDis, "", "", "SectDis"},
             Field{"OverNodis", &PlanMaster::OverNodis, "", "", "OverNodis"},
             Field{"EtGiveQty", &PlanMaster::EtGiveQty, "", "", "EtGiveQty"},
             Field{"OrgiCond", &PlanMaster::OrgiCond, "", "", "OrgiCond"},
             Field{"OrgiCompute", &PlanMaster::OrgiCompute, "", "", "OrgiCompute"},
             Field{"PubFlag", &PlanMaster::PubFlag, "", "", "PubFlag"},
             Field{"Other1", &PlanMaster::Other1, "", "", "Other1"},
             Field{"Other2", &PlanMaster::Other2, "", "", "Other2"},
             Field{"Other3", &PlanMaster::Other3, "", "", "Other3"},
             Field{"Other4", &PlanMaster::Other4, "", "", "Other4"},
             Field{"Other5", &PlanMaster::Other5, "", "", "Other5"},
             Field{"WebFlag", &PlanMaster::WebFlag, "", "", "WebFlag"},
             Field{"OtherPara", &PlanMaster::OtherPara, "", "", "OtherPara"},
             Field{"NoCheck", &PlanMaster::NoCheck, "", "", "NoCheck"},
             Field{"AccFlag", &PlanMaster::AccFlag, "", "", "AccFlag"},
             Field{"StopFlag", &PlanMaster::StopFlag, "", "", "StopFlag"},
             Field{"DicParm", &PlanMaster::DicParm, "", "", "DicParm"},
             Field{"RowId", &PlanMaster::RowId, "", "", "RowId"},
             Field{"RuleCondition", &PlanMaster::RuleCondition, "", "", "RuleCondition"},
             Field{"RuleResult", &PlanMaster::RuleResult, "", "", "RuleResult"},
             Field{"PluFlag", &PlanMaster::PluFlag, "", "", "PluFlag"},
             Field{"RulePara", &PlanMaster::RulePara, "", "", "RulePara"},
             Field{"YearNo", &PlanMaster::YearNo, "", "", "YearNo"},
             Field{"SeasonId", &PlanMaster::SeasonId, "", "", "SeasonId"},
             Field{"BarDcm", &PlanMaster::BarDcm, "", "", "BarDcm"},
             Field{"ExcludeItem", &PlanMaster::ExcludeItem, "", "", "ExcludeItem"},
             Field{"BuyItem", &PlanMaster::BuyItem, "", "", "BuyItem"},
             Field{"CardLimit", &PlanMaster::CardLimit, "", "", "CardLimit"},
             Field{"VipNewFlag", &PlanMaster::VipNewFlag, "", "", "VipNewFlag"},
             Field{"ResultPrice", &PlanMaster::ResultPrice, "", "", "ResultPrice"},
             Field{"DecRate", &PlanMaster::DecRate, "", "", "DecRate"},
             Field{"AddQtyMoney", &PlanMaster::AddQtyMoney, "", "", "AddQtyMoney"},
             Field{"MultipleFlag", &PlanMaster::MultipleFlag, "", "", "MultipleFlag"},
             Field{"ExtItems", &PlanMaster::ExtItems, "", "", "ExtItems"},
             Field{"OnlItems", &PlanMaster::OnlItems, "", "", "OnlItems"},
             Field{"VipnewInqty", &PlanMaster::VipnewInqty, "", "", "VipnewInqty"},
             Field{"ItemHasLimit", &PlanMaster::ItemHasLimit, "", "", "ItemHasLimit"},
             Field{"VipLimit", &PlanMaster::VipLimit, "", "", "VipLimit"},
             Field{"PlusOnly", &PlanMaster::PlusOnly, "", "", "PlusOnly"},
             Field{"PromoteFlag", &PlanMaster::PromoteFlag, "", "", "PromoteFlag"},
             Field{"RuleDescribe", &PlanMaster::RuleDescribe, "", "", "RuleDescribe"},
             Field{"BranchNo", &PlanMaster::BranchNo, "", "", "BranchNo"},
             Field{"MutexPlan", &PlanMaster::MutexPlan, "", "", "MutexPlan"},
             Field{"NoPaywaylist", &PlanMaster::NoPaywaylist, "", "", "NoPaywaylist"},
             Field{"PayWay", &PlanMaster::PayWay, "", "", "PayWay"},
             Field{"BuyQtyMoney", &PlanMaster::BuyQtyMoney, "", "", "BuyQtyMoney"},
             Field{"Limit", &PlanMaster::Limit, "", "", "Limit"},
             Field{"LowPriceItemDec", &PlanMaster::LowPriceItemDec, "", "", "LowPriceItemDec"},
             Field{"GiftList", &PlanMaster::GiftList, "", "", "GiftList"},
             Field{"SaveList", &PlanMaster::SaveList, "", "", "SaveList"},
             Field{"BuyStartTime", &PlanMaster::BuyStartTime, "", "", "BuyStartTime"},
             Field{"BuyEndTime", &PlanMaster::BuyEndTime, "", "", "BuyEndTime"},
             Field{"RnNumS", &PlanMaster::RnNumS, "", "", "RnNumS"},
             Field{"RnNumE", &PlanMaster::RnNumE, "", "", "RnNumE"},
             Field{"RnMaxQ", &PlanMaster::RnMaxQ, "", "", "RnMaxQ"},
             Field{"RnMaxM", &PlanMaster::RnMaxM, "", "", "RnMaxM"},
             Field{"RnRate", &PlanMaster::RnRate, "", "", "RnRate"},
             Field{"Discount", &PlanMaster::Discount, "", "", "Discount"},
             Field{"OrderId", &PlanMaster::OrderId, "", "", "OrderId"},
             Field{"GroupNo", &PlanMaster::GroupNo, "", "", "GroupNo"},
             Field{"AllSaleAmt", &PlanMaster::AllSaleAmt, "", "", "AllSaleAmt"},
             Field{"SaleAmt", &PlanMaster::SaleAmt, "", "", "SaleAmt"},
             Field{"SaleQty", &PlanMaster::SaleQty, "", "", "SaleQty"},
             Field{"SourceAmt", &PlanMaster::SourceAmt, "", "", "SourceAmt"},
             Field{"SelectFlag", &PlanMaster::SelectFlag, "", "", "SelectFlag"},
             Field{"BuyItemList", &PlanMaster::BuyItemList, "", "", "BuyItemList"});
};

// A group of a plan as applied to a line. It carries no fields of its own.
struct GroupModel {
  // With no members there is nothing to differ, so two groups are always equal. Lists of groups
  // therefore compare by length only: two lists of one group match, while one and two groups do
  // not.
  bool operator==(const GroupModel&) const = default;
};

template <>
struct Describe<GroupModel> {
  static constexpr std::string_view table = "";
  // An empty field list, matching the empty record. A member added to the group needs an entry
  // here too.
  static constexpr auto fields = Fields();
};

// A promotion plan as applied to a line.
struct TRmPlanMasterExtend {
  // A full copy of the plan, not a reference. Later changes to the engine's record do not reach
  // the line, and changes made here stay with it.
  PlanMaster PlanModel;
  // A float despite its name. Any nonzero value is enough to make the record non-empty.
  float HasSpePrice = 0;
  std::string OurNo;
  // AllModel and ItemModel have no content, so they never affect equality or `IsEmpty`.
  GroupModel AllModel;
  // Test for presence before using `*`, which is undefined on an absent list. Two absent lists are
  // equal, but an absent list and a present one with no groups are not. Code that copies or
  // rebuilds the record must therefore not turn one into the other.
  std::optional<std::vector<GroupModel>> ListCls;  // absent and empty differ
  std::optional<std::vector<GroupModel>> ListBrand;
  std::optional<std::vector<GroupModel>> ListItem;
  GroupModel ItemModel;

  // True when every field, nested records and lists included, is zero, empty or absent; a list
  // that is present but holds nothing makes the record non-empty.
  bool IsEmpty() const { return *this == TRmPlanMasterExtend{}; }

  // `IsEmpty` depends on this operator: it builds a default record and compares against it. A new
  // member whose default is not zero or empty would change what counts as empty.
  bool operator==(const TRmPlanMasterExtend&) const = default;
};

template <>
struct Describe<TRmPlanMasterExtend> {
  static constexpr std::string_view table = "";
  // Two keys differ from the member names and must stay as written: HasSpePrice travels as
  // "has_spe_price" and OurNo as "our_no". The other keys repeat the member names.
  static constexpr auto fields =
      Fields(Field{"PlanModel", &TRmPlanMasterExtend::PlanModel, "", "", "PlanModel"},
             Field{"HasSpePrice", &TRmPlanMasterExtend::HasSpePrice, "", "", "has_spe_price"},
             Field{"OurNo", &TRmPlanMasterExtend::OurNo, "", "", "our_no"},
             Field{"AllModel", &TRmPlanMasterExtend::AllModel, "", "", "AllModel"},
             Field{"ListCls", &TRmPlanMasterExtend::ListCls, "", "", "ListCls"},
             Field{"ListBrand", &TRmPlanMasterExtend::ListBrand, "", "", "ListBrand"},
             Field{"ListItem", &TRmPlanMasterExtend::ListItem, "", "", "ListItem"},
             Field{"ItemModel", &TRmPlanMasterExtend::ItemModel, "", "", "ItemModel"});
};

}  // namespace zavropos::model
