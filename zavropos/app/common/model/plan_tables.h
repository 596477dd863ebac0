// Record types of the promotion plan tables of item.db.
// Every type's static TableName() returns the name of the table it maps; Describe<T> gives its
// columns, keys and JSON keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

struct TPubPlanDetail;
struct TPubPlanSendext;
struct TPubPlanMulTime;

// Promotion plan headers, carrying the plan's details, gifts and time windows in JSON.
struct TPubPlanMaster {  // "t_pub_plan_master"
  static constexpr std::string_view TableName() { return "t_pub_plan_master"; }

  std::string PlanNo;
  std::string PlanName;
  std::string PlanMemo;
  std::string BeginDate;
  std::string EndDate;
  std::string Week;
  std::string VipType;
  std::string OperDate;
  std::string OperMan;
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  std::string ApproveFlag;
  std::string RuleNo;
  std::string RangeFlag;
  std::string OperBranch;
  std::string MultipleFlag;
  float Amt = 0;
  float ExAmt = 0;
  std::string IsTime;
  std::string TimeBegin;
  std::string TimeEnd;
  std::string CardLimit;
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
  std::vector<TPubPlanDetail> CyPlanDetails;    // working field, JSON only
  std::vector<TPubPlanSendext> CyPlanSendexts;  // working field, JSON only
  std::vector<TPubPlanMulTime> CyPlanMulTime;   // working field, JSON only
};

template <>
struct Describe<TPubPlanMaster> {
  static constexpr std::string_view table = TPubPlanMaster::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_master primary key (plan_no)";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TPubPlanMaster::PlanNo, "plan_no", "varchar(20) NOT NULL", "plan_no", Key},
      Field{"PlanName", &TPubPlanMaster::PlanName, "plan_name", "varchar(50) NULL", "plan_name"},
      Field{"PlanMemo", &TPubPlanMaster::PlanMemo, "plan_memo", "varchar(200) NULL", "plan_memo"},
      Field{"BeginDate", &TPubPlanMaster::BeginDate, "begin_date", "datetime NULL", "begin_date"},
      Field{"EndDate", &TPubPlanMaster::EndDate, "end_date", "datetime NULL", "end_date"},
      Field{"Week", &TPubPlanMaster::Week, "week", "varchar(7) NULL", "week"},
      Field{"VipType", &TPubPlanMaster::VipType, "vip_type", "varchar(6) NULL", "vip_type"},
      Field{"OperDate", &TPubPlanMaster::OperDate, "oper_date", "datetime NULL", "oper_date"},
      Field{"OperMan", &TPubPlanMaster::OperMan, "oper_man", "varchar(6) NULL", "oper_man"},
      Field{"ConfirmDate", &TPubPlanMaster::ConfirmDate, "confirm_date", "datetime NULL",
            "confirm_date"},
      Field{"ConfirmMan", &TPubPlanMaster::ConfirmMan, "confirm_man", "varchar(6) NULL",
            "confirm_man"},
      Field{"StopDate", &TPubPlanMaster::StopDate, "stop_date", "datetime NULL", "stop_date"},
      Field{"StopMan", &TPubPlanMaster::StopMan, "stop_man", "varchar(6) NULL", "stop_man"},
      Field{"ApproveFlag", &TPubPlanMaster::ApproveFlag, "approve_flag", "varchar(1) NULL",
            "approve_flag"},
      Field{"RuleNo", &TPubPlanMaster::RuleNo, "rule_no", "varchar(2) NULL", "rule_no"},
      Field{"RangeFlag", &TPubPlanMaster::RangeFlag, "range_flag", "varchar(1) NULL", "range_flag"},
      Field{"OperBranch", &TPubPlanMaster::OperBranch, "oper_branch", "varchar(8) NULL",
            "oper_branch"},
      Field{"MultipleFlag", &TPubPlanMaster::MultipleFlag, "multiple_flag", "varchar(1) NULL",
            "multiple_flag"},
      Field{"Amt", &TPubPlanMaster::Amt, "amt", "numeric(16,4) NULL", "amt"},
      Field{"ExAmt", &TPubPlanMaster::ExAmt, "ex_amt", "numeric(16,4) NULL", "ex_amt"},
      Field{"IsTime", &TPubPlanMaster::IsTime, "is_time", "varchar(1) NULL", "is_time"},
      Field{"TimeBegin", &TPubPlanMaster::TimeBegin, "time_begin", "varchar(8) NULL", "time_begin"},
      Field{"TimeEnd", &TPubPlanMaster::TimeEnd, "time_end", "varchar(8) NULL", "time_end"},
      Field{"CardLimit", &TPubPlanMaster::CardLimit, "card_limit", "varchar(1) NULL", "card_limit"},
      Field{"CrossFlag", &TPubPlanMaster::CrossFlag, "cross_flag", "varchar(1) NULL", "cross_flag"},
      Field{"SalePrice", &TPubPlanMaster::SalePrice, "sale_price", "numeric(16,4) NULL",
            "sale_price"},
      Field{"ExAmt1", &TPubPlanMaster::ExAmt1, "ex_amt1", "numeric(16,4) NULL", "ex_amt1"},
      Field{"NotaccFlag", &TPubPlanMaster::NotaccFlag, "notacc_flag", "varchar(1) NULL",
            "notacc_flag"},
      Field{"GiftType", &TPubPlanMaster::GiftType, "gift_type", "varchar(4) NULL", "gift_type"},
      Field{"SectDis", &TPubPlanMaster::SectDis, "sect_dis", "varchar(1) NULL", "sect_dis"},
      Field{"OverNodis", &TPubPlanMaster::OverNodis, "over_nodis", "varchar(1) NULL", "over_nodis"},
      Field{"EtGiveQty", &TPubPlanMaster::EtGiveQty, "et_give_qty", "numeric(16,4) NULL",
            "et_give_qty"},
      Field{"OrgiCond", &TPubPlanMaster::OrgiCond, "orgi_cond", "varchar(1) NULL", "orgi_cond"},
      Field{"OrgiCompute", &TPubPlanMaster::OrgiCompute, "orgi_compute", "varchar(1) NULL",
            "orgi_compute"},
      Field{"PubFlag", &TPubPlanMaster::PubFlag, "pub_flag", "varchar(1) NULL", "pub_flag"},
      Field{"Other1", &TPubPlanMaster::Other1, "other1", "varchar(10) NULL", "other1"},
      Field{"Other2", &TPubPlanMaster::Other2, "other2", "varchar(10) NULL", "other2"},
      Field{"Other3", &TPubPlanMaster::Other3, "other3", "varchar(10) NULL", "other3"},
      Field{"Other4", &TPubPlanMaster::Other4, "other4", "varchar(10) NULL", "other4"},
      Field{"Other5", &TPubPlanMaster::Other5, "other5", "varchar(10) NULL", "other5"},
      Field{"WebFlag", &TPubPlanMaster::WebFlag, "web_flag", "varchar(1) NULL", "web_flag"},
      Field{"CyPlanDetails", &TPubPlanMaster::CyPlanDetails, "", "", "plan_details"},
      Field{"CyPlanSendexts", &TPubPlanMaster::CyPlanSendexts, "", "", "plan_sendexts"},
      Field{"CyPlanMulTime", &TPubPlanMaster::CyPlanMulTime, "", "", "plan_multime"});
};

// Branches in which a promotion plan applies.
struct TPubPlanBranch {  // "t_pub_plan_branch"
  static constexpr std::string_view TableName() { return "t_pub_plan_branch"; }

  std::string PlanNo;
  std::string BranchNo;
};

template <>
struct Describe<TPubPlanBranch> {
  static constexpr std::string_view table = TPubPlanBranch::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_branch primary key (plan_no, branch_no)";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TPubPlanBranch::PlanNo, "plan_no", "varchar(20) NOT NULL", "PlanNo", Key},
      Field{"BranchNo", &TPubPlanBranch::BranchNo, "branch_no", "varchar(10) NOT NULL", "BranchNo",
            Key});
};

// Rule parameters of a promotion plan (rule_para and its value).
struct TPubPlanDetail {  // "t_pub_plan_detail"
  static constexpr std::string_view TableName() { return "t_pub_plan_detail"; }

  std::string PlanNo;
  double RowId = 0;
  std::string RulePara;
  std::string RuleVal;
};

template <>
struct Describe<TPubPlanDetail> {
  static constexpr std::string_view table = TPubPlanDetail::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_detail primary key (plan_no, row_id, rule_para)";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TPubPlanDetail::PlanNo, "plan_no", "varchar(20) NOT NULL", "plan_no", Key},
      Field{"RowId", &TPubPlanDetail::RowId, "row_id", "decimal(16,4) NOT NULL", "row_id", Key},
      Field{"RulePara", &TPubPlanDetail::RulePara, "rule_para", "varchar(20) NOT NULL", "rule_para",
            Key},
      Field{"RuleVal", &TPubPlanDetail::RuleVal, "rule_val", "varchar(500) NULL", "rule_val"});
};

// Item ranges of a promotion plan with values and limits.
struct TPubPlanDetailB {  // "t_pub_plan_detail_b"
  static constexpr std::string_view TableName() { return "t_pub_plan_detail_b"; }

  double FlowId = 0;
  std::string PlanNo;
  int32_t RowId = 0;
  std::string RangeFlag;
  std::string ItemNo;
  float Value = 0;
  float Extvalue = 0;
  float LimitQty = 0;
  std::string GroupId;
  std::string BeginTime;
  std::string EndTime;
  float Num1 = 0;
  float Num2 = 0;
  float Num3 = 0;
  std::string Other1;
  std::string Other2;
  std::string Other3;
};

template <>
struct Describe<TPubPlanDetailB> {
  static constexpr std::string_view table = TPubPlanDetailB::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_detail_b primary key (flow_id)";
  static constexpr auto fields = Fields(
      Field{"FlowId", &TPubPlanDetailB::FlowId, "flow_id", "numeric(16,4) NOT NULL", "FlowId", Key},
      Field{"PlanNo", &TPubPlanDetailB::PlanNo, "plan_no", "varchar(20) NOT NULL", "PlanNo"},
      Field{"RowId", &TPubPlanDetailB::RowId, "row_id", "int NOT NULL", "RowId"},
      Field{"RangeFlag", &TPubPlanDetailB::RangeFlag, "range_flag", "varchar(2) NOT NULL",
            "RangeFlag"},
      Field{"ItemNo", &TPubPlanDetailB::ItemNo, "item_no", "varchar(20) NOT NULL", "ItemNo"},
      Field{"Value", &TPubPlanDetailB::Value, "value", "numeric(16,4) NULL", "Value"},
      Field{"Extvalue", &TPubPlanDetailB::Extvalue, "extvalue", "numeric(16,4) NULL", "Extvalue"},
      Field{"LimitQty", &TPubPlanDetailB::LimitQty, "limit_qty", "numeric(16,4) NULL", "LimitQty"},
      Field{"GroupId", &TPubPlanDetailB::GroupId, "group_id", "varchar(10) NULL", "GroupId"},
      Field{"BeginTime", &TPubPlanDetailB::BeginTime, "begin_time", "varchar(8) NULL", "BeginTime"},
      Field{"EndTime", &TPubPlanDetailB::EndTime, "end_time", "varchar(8) NULL", "EndTime"},
      Field{"Num1", &TPubPlanDetailB::Num1, "num1", "numeric(16,4) NULL", "Num1"},
      Field{"Num2", &TPubPlanDetailB::Num2, "num2", "numeric(16,4) NULL", "Num2"},
      Field{"Num3", &TPubPlanDetailB::Num3, "num3", "numeric(16,4) NULL", "Num3"},
      Field{"Other1", &TPubPlanDetailB::Other1, "other1", "varchar(20) NULL", "Other1"},
      Field{"Other2", &TPubPlanDetailB::Other2, "other2", "varchar(20) NULL", "Other2"},
      Field{"Other3", &TPubPlanDetailB::Other3, "other3", "varchar(20) NULL", "Other3"});
};

// Flattened promotion plan lines.
struct TPubPlanFlow {  // "t_pub_plan_flow"
  static constexpr std::string_view TableName() { return "t_pub_plan_flow"; }

  int64_t Id = 0;
  std::string PlanNo;
  std::string PlanName;
  std::string PlanDesc;
  std::string RuleNo;
  std::string VipType;
  TimePoint BeginDate{};
  TimePoint EndDate{};
  std::string Week;
  std::string BeginTime;
  std::string EndTime;
  int32_t GroupNo = 0;
  std::string ItemClsno;
  std::string ItemBrandno;
  std::string ItemNo;
  std::string BranchNo;
  float Amt = 0;
  float ExAmt = 0;
  float Rate = 0;
  float SalePrice = 0;
  float Price = 0;
  float Limit = 0;
  float LimitVip = 0;
  float ExAmt1 = 0;
  std::string GiftType;
};

template <>
struct Describe<TPubPlanFlow> {
  static constexpr std::string_view table = TPubPlanFlow::TableName();
  static constexpr std::string_view constraints = "constraint PK_t_pub_plan_flow primary key (id)";
  static constexpr auto fields = Fields(
      Field{"Id", &TPubPlanFlow::Id, "id", "bigint NOT NULL", "Id", Key},
      Field{"PlanNo", &TPubPlanFlow::PlanNo, "plan_no", "varchar(20) NULL", "PlanNo"},
      Field{"PlanName", &TPubPlanFlow::PlanName, "plan_name", "varchar(80) NULL", "PlanName"},
      Field{"PlanDesc", &TPubPlanFlow::PlanDesc, "plan_desc", "varchar(80) NULL", "PlanDesc"},
      Field{"RuleNo", &TPubPlanFlow::RuleNo, "rule_no", "varchar(10) NULL", "RuleNo"},
      Field{"VipType", &TPubPlanFlow::VipType, "vip_type", "varchar(20) NULL", "VipType"},
      Field{"BeginDate", &TPubPlanFlow::BeginDate, "begin_date", "datetime NULL", "BeginDate"},
      Field{"EndDate", &TPubPlanFlow::EndDate, "end_date", "datetime NULL", "EndDate"},
      Field{"Week", &TPubPlanFlow::Week, "week", "varchar(7) NULL", "Week"},
      Field{"BeginTime", &TPubPlanFlow::BeginTime, "begin_time", "varchar(8) NULL", "BeginTime"},
      Field{"EndTime", &TPubPlanFlow::EndTime, "end_time", "varchar(8) NULL", "EndTime"},
      Field{"GroupNo", &TPubPlanFlow::GroupNo, "group_no", "int NULL", "GroupNo"},
      Field{"ItemClsno", &TPubPlanFlow::ItemClsno, "item_clsno", "varchar(20) NULL", "ItemClsno"},
      Field{"ItemBrandno", &TPubPlanFlow::ItemBrandno, "item_brandno", "varchar(20) NULL",
            "ItemBrandno"},
      Field{"ItemNo", &TPubPlanFlow::ItemNo, "item_no", "varchar(20) NULL", "ItemNo"},
      Field{"BranchNo", &TPubPlanFlow::BranchNo, "branch_no", "varchar(100) NULL", "BranchNo"},
      Field{"Amt", &TPubPlanFlow::Amt, "amt", "decimal(16,4) NULL", "Amt"},
      Field{"ExAmt", &TPubPlanFlow::ExAmt, "ex_amt", "decimal(16,4) NULL", "ExAmt"},
      Field{"Rate", &TPubPlanFlow::Rate, "rate", "decimal(16,4) NULL", "Rate"},
      Field{"SalePrice", &TPubPlanFlow::SalePrice, "sale_price", "decimal(16,4) NULL", "SalePrice"},
      Field{"Price", &TPubPlanFlow::Price, "price", "decimal(16,4) NULL", "Price"},
      Field{"Limit", &TPubPlanFlow::Limit, "limit", "decimal(16,4) NULL", "Limit"},
      Field{"LimitVip", &TPubPlanFlow::LimitVip, "limit_vip", "decimal(16,4) NULL", "LimitVip"},
      Field{"ExAmt1", &TPubPlanFlow::ExAmt1, "ex_amt1", "numeric(16,4) NULL", "ExAmt1"},
      Field{"GiftType", &TPubPlanFlow::GiftType, "gift_type", "varchar(4) NULL", "GiftType"});
};

// Promotion rule definitions (rule number and range with their condition and result expressions).
struct TPubPlanRule {  // "t_pub_plan_rule"
  static constexpr std::string_view TableName() { return "t_pub_plan_rule"; }

  std::string RuleNo;
  std::string RangeFlag;
  std::string RuleDescribe;
  std::string RuleCondition;
  std::string RuleResult;
  std::string PluFlag;
};

template <>
struct Describe<TPubPlanRule> {
  static constexpr std::string_view table = TPubPlanRule::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_rule primary key (rule_no, range_flag)";
  static constexpr auto fields =
      Fields(Field{"RuleNo", &TPubPlanRule::RuleNo, "rule_no",
                   "varchar(2) NOT NULL collate nocase", "RuleNo", Key},
             Field{"RangeFlag", &TPubPlanRule::RangeFlag, "range_flag",
                   "varchar(1) NOT NULL collate nocase", "RangeFlag", Key},
             Field{"RuleDescribe", &TPubPlanRule::RuleDescribe, "rule_describe",
                   "varchar(200) NOT NULL collate nocase", "RuleDescribe"},
             Field{"RuleCondition", &TPubPlanRule::RuleCondition, "rule_condition",
                   "varchar(100) NULL collate nocase", "RuleCondition"},
             Field{"RuleResult", &TPubPlanRule::RuleResult, "rule_result",
                   "varchar(100) NOT NULL collate nocase", "RuleResult"},
             Field{"PluFlag", &TPubPlanRule::PluFlag, "plu_flag",
                   "varchar(1) NOT NULL collate nocase", "PluFlag"});
};

// Gifts and coupons that a promotion plan hands out.
struct TPubPlanSendext {  // "t_pub_plan_sendext"
  static constexpr std::string_view TableName() { return "t_pub_plan_sendext"; }

  double FlowId = 0;
  std::string PlanNo;
  int32_t RowId = 0;
  std::string ItemFlag;
  std::string ItemNo;
  float Qty = 0;
  float Amt = 0;
  std::string ValidDayMode;
  int32_t ValidDay = 0;
  std::string ValidBeginDate;
  std::string ValidEndDate;
  int32_t StartDay = 0;
  std::string IsSpecsav;
  std::string SendSpecsav;
  std::string CheckCls;
  float PayRate = 0;
};

template <>
struct Describe<TPubPlanSendext> {
  static constexpr std::string_view table = TPubPlanSendext::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_sendext primary key (flow_id)";
  static constexpr auto fields = Fields(
      Field{"FlowId", &TPubPlanSendext::FlowId, "flow_id", "numeric(16,4) NOT NULL", "flow_id",
            Key},
      Field{"PlanNo", &TPubPlanSendext::PlanNo, "plan_no", "varchar(20) NULL", "plan_no"},
      Field{"RowId", &TPubPlanSendext::RowId, "row_id", "int NULL", "row_id"},
      Field{"ItemFlag", &TPubPlanSendext::ItemFlag, "item_flag", "varchar(1) NULL", "item_flag"},
      Field{"ItemNo", &TPubPlanSendext::ItemNo, "item_no", "varchar(20) NULL", "item_no"},
      Field{"Qty", &TPubPlanSendext::Qty, "qty", "numeric(16,4) NULL", "qty"},
      Field{"Amt", &TPubPlanSendext::Amt, "amt", "numeric(16,4) NULL", "amt"},
      Field{"ValidDayMode", &TPubPlanSendext::ValidDayMode, "valid_day_mode", "varchar(1) NULL",
            "valid_day_mode"},
      Field{"ValidDay", &TPubPlanSendext::ValidDay, "valid_day", "int NULL", "valid_day"},
      Field{"ValidBeginDate", &TPubPlanSendext::ValidBeginDate, "valid_begin_date", "datetime NULL",
            "valid_begin_date"},
      Field{"ValidEndDate", &TPubPlanSendext::ValidEndDate, "valid_end_date", "datetime NULL",
            "valid_end_date"},
      Field{"StartDay", &TPubPlanSendext::StartDay, "start_day", "int NULL", "start_day"},
      Field{"IsSpecsav", &TPubPlanSendext::IsSpecsav, "is_Specsav", "varchar(1) NULL",
            "is_Specsav"},
      Field{"SendSpecsav", &TPubPlanSendext::SendSpecsav, "send_Specsav", "varchar(100) NULL",
            "send_Specsav"},
      Field{"CheckCls", &TPubPlanSendext::CheckCls, "check_cls", "varchar(255) NULL", "check_cls"},
      Field{"PayRate", &TPubPlanSendext::PayRate, "pay_rate", "numeric(16,4) NULL", "pay_rate"});
};

// Time windows of a promotion plan with a rule value per window.
struct TPubPlanMulTime {  // "t_pub_plan_multime"
  static constexpr std::string_view TableName() { return "t_pub_plan_multime"; }

  std::string PlanNo;
  std::string BeginTime;
  std::string EndTime;
  float RuleVal = 0;
};

template <>
struct Describe<TPubPlanMulTime> {
  static constexpr std::string_view table = TPubPlanMulTime::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_pub_plan_multime primary key (plan_no, begin_time, end_time)";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TPubPlanMulTime::PlanNo, "plan_no", "varchar(20) NOT NULL", "plan_no", Key},
      Field{"BeginTime", &TPubPlanMulTime::BeginTime, "begin_time", "varchar(20) NOT NULL",
            "begin_time", Key},
      Field{"EndTime", &TPubPlanMulTime::EndTime, "end_time", "varchar(20) NOT NULL", "end_time",
            Key},
      Field{"RuleVal", &TPubPlanMulTime::RuleVal, "rule_val", "decimal(16,4) NULL", "rule_val"});
};

// Plan headers of a second set of plan tables.
struct TRmPlanMaster {  // "t_rm_plan_master"
  static constexpr std::string_view TableName() { return "t_rm_plan_master"; }

  std::string PlanNo;
  std::string PlanName;
  std::string PlanMemo;
  std::string BeginDate;
  std::string EndDate;
  std::string Week;
  std::string VipType;
  TimePoint OperDate{};
  std::string OperMan;
  TimePoint ConfirmDate{};
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  std::string ApproveFlag;
  std::string RuleNo;
  std::string RangeFlag;
  std::string OtherPara;
  std::string NoCheck;
  std::string AccFlag;
  std::string StopFlag;
};

template <>
struct Describe<TRmPlanMaster> {
  static constexpr std::string_view table = TRmPlanMaster::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_PLAN_MASTER primary key (plan_no)";
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TRmPlanMaster::PlanNo, "plan_no", "varchar(20) NOT NULL collate nocase",
            "PlanNo", Key},
      Field{"PlanName", &TRmPlanMaster::PlanName, "plan_name",
            "varchar(50) NOT NULL collate nocase", "PlanName"},
      Field{"PlanMemo", &TRmPlanMaster::PlanMemo, "plan_memo",
            "varchar(200) NOT NULL collate nocase", "PlanMemo"},
      Field{"BeginDate", &TRmPlanMaster::BeginDate, "begin_date", "datetime NOT NULL", "BeginDate"},
      Field{"EndDate", &TRmPlanMaster::EndDate, "end_date", "datetime NOT NULL", "EndDate"},
      Field{"Week", &TRmPlanMaster::Week, "week", "varchar(7) NOT NULL collate nocase", "Week"},
      Field{"VipType", &TRmPlanMaster::VipType, "vip_type", "varchar(6) NULL collate nocase",
            "VipType"},
      Field{"OperDate", &TRmPlanMaster::OperDate, "oper_date", "datetime NOT NULL", "OperDate"},
      Field{"OperMan", &TRmPlanMaster::OperMan, "oper_man", "varchar(6) NULL collate nocase",
            "OperMan"},
      Field{"ConfirmDate", &TRmPlanMaster::ConfirmDate, "confirm_date", "datetime NULL",
            "ConfirmDate"},
      Field{"ConfirmMan", &TRmPlanMaster::ConfirmMan, "confirm_man",
            "varchar(6) NULL collate nocase", "ConfirmMan"},
      Field{"StopDate", &TRmPlanMaster::StopDate, "stop_date", "datetime NULL", "StopDate"},
      Field{"StopMan", &TRmPlanMaster::StopMan, "stop_man", "varchar(6) NULL collate nocase",
            "StopMan"},
      Field{"ApproveFlag", &TRmPlanMaster::ApproveFlag, "approve_flag",
            "varchar(1) NOT NULL collate nocase", "ApproveFlag"},
      Field{"RuleNo", &TRmPlanMaster::RuleNo, "rule_no", "varchar(2) NOT NULL collate nocase",
            "RuleNo"},
      Field{"RangeFlag", &TRmPlanMaster::RangeFlag, "range_flag",
            "varchar(1) NOT NULL collate nocase", "RangeFlag"},
      Field{"OtherPara", &TRmPlanMaster::OtherPara, "other_para", "nvarchar(10) default('0')",
            "OtherPara"},
      Field{"NoCheck", &TRmPlanMaster::NoCheck, "no_check", "varchar(1) null collate nocase",
            "NoCheck"},
      Field{"AccFlag", &TRmPlanMaster::AccFlag, "acc_flag", "varchar(1) default('1')", "AccFlag"},
      Field{"StopFlag", &TRmPlanMaster::StopFlag, "stop_flag", "char(1) not null default('0')",
            "StopFlag"});
};

// Rule parameters of the second set of plan tables.
struct TRmPlanDetail {  // "t_rm_plan_detail"
  static constexpr std::string_view TableName() { return "t_rm_plan_detail"; }

  std::string PlanNo;
  double RowId = 0;
  std::string RulePara;
  std::string RuleVal;
};

template <>
struct Describe<TRmPlanDetail> {
  static constexpr std::string_view table = TRmPlanDetail::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_PLAN_MASTER primary key (plan_no, row_id, rule_para)";
  static constexpr auto fields =
      Fields(Field{"PlanNo", &TRmPlanDetail::PlanNo, "plan_no",
                   "varchar(20) NOT NULL collate nocase", "PlanNo", Key},
             Field{"RowId", &TRmPlanDetail::RowId, "row_id",
                   "numeric(14, 0) NOT NULL collate nocase", "RowId", Key},
             Field{"RulePara", &TRmPlanDetail::RulePara, "rule_para",
                   "varchar(10) NOT NULL collate nocase", "RulePara", Key},
             Field{"RuleVal", &TRmPlanDetail::RuleVal, "rule_val",
                   "varchar(50) NULL collate nocase", "RuleVal"});
};

// Rule definitions of the second set of plan tables, kept for the file format.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TRmPlanRule {  // "t_rm_plan_rule"
  static constexpr std::string_view TableName() { return "t_rm_plan_rule"; }

  std::string RuleNo;
  std::string RangeFlag;
  std::string RuleDescribe;
  std::string RuleCondition;
  std::string RuleResult;
  std::string PluFlag;
};

template <>
struct Describe<TRmPlanRule> {
  static constexpr std::string_view table = TRmPlanRule::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_PLAN_RULE primary key (rule_no, range_flag)";
  static constexpr auto fields =
      Fields(Field{"RuleNo", &TRmPlanRule::RuleNo, "rule_no",
                   "varchar(2) NOT NULL collate nocase", "", Key},
             Field{"RangeFlag", &TRmPlanRule::RangeFlag, "range_flag",
                   "varchar(1) NOT NULL collate nocase", "", Key},
             Field{"RuleDescribe", &TRmPlanRule::RuleDescribe, "rule_describe",
                   "varchar(200) NOT NULL collate nocase", ""},
             Field{"RuleCondition", &TRmPlanRule::RuleCondition, "rule_condition",
                   "varchar(100) NULL collate nocase", ""},
             Field{"RuleResult", &TRmPlanRule::RuleResult, "rule_result",
                   "varchar(100) NOT NULL collate nocase", ""},
             Field{"PluFlag", &TRmPlanRule::PluFlag, "plu_flag",
                   "varchar(1) NOT NULL collate nocase", ""});
};

}  // namespace zavropos::model
