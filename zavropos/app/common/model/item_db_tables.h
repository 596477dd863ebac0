// The record types of every table of item.db, one per table, in the order the tables are declared.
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
