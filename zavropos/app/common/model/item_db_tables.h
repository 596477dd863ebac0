// The record types of every table of item.db, one per table, in the order the tables are declared.
//
// What holds across these declarations:
// - Member kinds are text, float, double, 32- and 64-bit integers, flags, time points (the tables'
//   time values, among them the two key columns vg_bdate and vg_edate of t_rm_vip_good) and lists
//   of described records (working fields, JSON only, such as the cloud plan's detail lists).
// - Tables the program reads nowhere still have a record type here, so that the creation of
//   item.db is one list: t_dm_sheet_master, t_dm_sheet_detail, t_sys_parameters,
//   t_rm_function_other, t_sys_cm_ts, t_rm_plan_rule and t_rm_vip_plus_iteminfo (the one table
//   without a primary key). The narrow record types CySysSystem (t_sys_system) and CyTSysPluKey
//   (t_sys_plukey) read part of a table that is already listed; they are not listed themselves.
// - Some keys are declared inside the column declaration rather than as a constraint
//   (t_sys_pos_status.flow_id, a rowid alias the download supplies, so Key and not AutoInc;
//   t_rm_vip_plusinfo, t_rm_vip_speprice_master, t_vip_birthday_plan_master, wxsf_pay_reward,
//   wxsf_prize_item). Several tables share a constraint name, as the tables give them; SQLite
//   accepts that.
// - Column and table names are always quoted in generated SQL: t_pub_plan_flow has a column
//   called "limit". One JSON key ends in a blank, as the pages write it (TBdItemBrand
//   "display_flag ").
// - The indexes of item.db are made with the tables by the creation code, keyed by table name.
#pragma once

#include <tuple>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::model {

// One entry per table; the creation of item.db makes exactly these tables.
using ItemDbTables = std::tuple<
    TBdItemInfo, TbdItemCls, TBdItemBrand, TBdItemBarcode, TPcBranchPrice, TBdItemCombsplit,
    TBdItemElement, TBdItemPrintSetup, TBdBaseCode, TBdBranchInfo, TBdPaymentInfo, TDmSheetMaster,
    TDmSheetDetail, TSysOperator, TSysOperDataGrant, TRmSaleman, TSysSystem, TSysSystemBranchShift,
    TSysParameters, TSysPosStatus, TRmFunction, TRmFunctionOther, TSysPluKey, TPosDevice,
    TSysCmBreakpoint, TSysCmTs, TSysCmDatapic, TFpGroupInfo, TFpBranchGroup, TFpPaymentSet,
    TPubPlanMaster, TPubPlanBranch, TPubPlanDetail, TPubPlanDetailB, TPubPlanFlow, TPubPlanRule,
    TPubPlanSendext, TPubPlanMulTime, TRmPlanMaster, TRmPlanDetail, TRmPlanRule, TRmVipType,
    TRmVipInfo, TRmVipClsDiscount, TRmVipSet, TRmVipReference, TRmVipGood, TRmVipPlusinfo,
    TRmVipPlusIteminfo, TRmVipSaveset, TRmVipSavePaySet, TrmVipSpePriceMaster, TrmVipSpePriceDetail,
    TrmVipBirthdayPlanMaster, TrmVipBirthdayPlanDetail, TRmVipscoregiftMaster,
    TRmVipscoregiftDetail, TRmVipscoregiftBranch, TRmVipscoreruleMaster, TRmVipscoreruleDetail,
    TRmVipscoreruleBranch, TRmVipscoreruleSaleflow, TSysVipsendamtUseset, TSysSavingGrant,
    TRmGiftcertBaseinfo, TVipCertbagsSet, WxsfPayReward, WxsfPrizeItem>;

}  // namespace zavropos::model
