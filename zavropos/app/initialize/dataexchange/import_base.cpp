// Imports of the base tables: parameters and shifts, tills, operators and salespersons,
// branches, base codes, payment ways, items, branch prices, classes, barcodes, promotion rules,
// combination and mixed-sale items, label print settings.
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/import_run.h"

namespace zavropos::dataexchange {

using detail::BpKind;
using detail::ImportRun;
using detail::Merge;
using detail::RunDeletes;
using detail::WriteBreakpoint;

using detail::ImportSingle;
using detail::SingleTable;

// The single-table imports here share one shape: a description filled by position with the key
// columns, the full-download deletes, the count line, the read error, the no-data line, the merge
// error, the breakpoint kind and the breakpoint table. Adjacent strings can be swapped without a
// compile error, so keep the order. The description is static because nothing in it depends on the
// call, and the record type given to ImportSingle must belong to the table named in it.
ImportOutcome ImportPosInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"flow_id"},     {"delete from t_sys_pos_status;"},
                             "POS机数据%d条", "读取POS机信息数据错误,%s",
                             "POS机无数据",   "导入POS机信息,%s",
                             BpKind::Flow,    "t_sys_pos_status"};
  return ImportSingle<model::TSysPosStatus>(path, isGetAll, t);
}

ImportOutcome ImportBranchInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"branch_no"},      {"delete from t_bd_branch_info;"},
                             "机构仓库数据%d条", "读取机构仓库信息错误,%s",
                             "机构仓库无数据",   "导入机构仓库信息错误,%s",
                             BpKind::Flow,       "t_bd_branch_info"};
  return ImportSingle<model::TBdBranchInfo>(path, isGetAll, t);
}

// The key is the pair, so type_no 1 with code_id 01 and type_no 2 with code_id 01 count as
// different rows.
ImportOutcome ImportBaseCode(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"type_no", "code_id"}, {"delete from t_bd_base_code;"},
                             "基础代码数据%d条",     "读取基础代码数据错误,%s",
                             "基础代码无数据",       "导入基础代码错误,%s",
                             BpKind::Flow,           "t_bd_base_code"};
  return ImportSingle<model::TBdBaseCode>(path, isGetAll, t);
}

// pay_flag belongs to the key, so one pay_way may have a row for each pay_flag.
ImportOutcome ImportPaymentInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"pay_way", "pay_flag"},
                             {"delete from t_bd_payment_info;"},
                             "付款方式数据%d条",
                             "读取付款方式数据错误,%s",
                             "付款方式无数据",
                             "导入付款方式错误,%s",
                             BpKind::Flow,
                             "t_bd_payment_info"};
  return ImportSingle<model::TBdPaymentInfo>(path, isGetAll, t);
}

// The breakpoint kind is Ts here, where most neighbouring tables use Flow. Choose the kind again
// when copying this description for another table.
ImportOutcome ImportItemInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{
      {"item_no"},      {"delete from t_bd_item_info;"}, "",         "读取商品档案数据错误,%s",
      "商品档案无数据", "导入商品档案错误,%s",           BpKind::Ts, "t_bd_item_info"};
  return ImportSingle<model::TBdItemInfo>(path, isGetAll, t);
}

// A full download does not simply empty this table. The delete removes price rows whose item_no is
// not in t_bd_item_info; the join only narrows the list to items that have prices. With prices for
// items A and B but only A in the item table, B's rows go and A's stay. The result therefore
// depends on what the item table holds at that moment, and an empty item table makes every price
// row go.
ImportOutcome ImportBranchItemInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{
      {"branch_no", "item_no"},
      {"delete from t_pc_branch_price where item_no not in (select a.item_no from t_bd_item_info "
       "a inner join t_pc_branch_price b on a.item_no=b.item_no );"},
      "",
      "读取机构价格表数据错误,%s",
      "机构价格表无数据",
      "导入机构价格表错误,%s",
      BpKind::Date,
      "t_pc_branch_price"};
  return ImportSingle<model::TPcBranchPrice>(path, isGetAll, t);
}

// A full download clears only the classes whose item_flag is '0'. Rows with another flag survive
// it, so this table is not necessarily empty when the file's rows are merged.
ImportOutcome ImportItemCls(const std::string& path, bool isGetAll) {
  static const SingleTable t{
      {"item_clsno"},     {"delete from t_bd_item_cls where item_flag = '0';"},
      "商品类别数据%d条", "读取商品类别数据错误,%s",
      "商品类别无数据",   "导入商品类别错误,%s",
      BpKind::Flow,       "t_bd_item_cls"};
  return ImportSingle<model::TbdItemCls>(path, isGetAll, t);
}

// Both columns form the key because an item can have several barcodes: item 100 with barcodes A
// and B is two rows.
ImportOutcome ImportItemBarcode(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"item_no", "item_barcode"},
                             {"delete from t_bd_item_barcode;"},
                             "",
                             "读取一品多码数据错误,%s",
                             "一品多码无数据",
                             "导入一品多码错误,%s",
                             BpKind::Flow,
                             "t_bd_item_barcode"};
  return ImportSingle<model::TBdItemBarcode>(path, isGetAll, t);
}

ImportOutcome ImportItemComb(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"comb_item_no", "item_no"},
                             {"delete from t_bd_item_combsplit;"},
                             "",
                             "读取组合商品数据错误,%s",
                             "组合商品无数据",
                             "导入组合商品错误,%s",
                             BpKind::Flow,
                             "t_bd_item_combsplit"};
  return ImportSingle<model::TBdItemCombsplit>(path, isGetAll, t);
}

// The key starts with branch_no, so the same combination and component can be set up separately
// for each branch.
ImportOutcome ImportItemElement(const std::string& path, bool isGetAll) {
  static const SingleTable t{{"branch_no", "comb_item_no", "item_no"},
                             {"delete from t_bd_item_element;"},
                             "",
                             "读取混售商品数据错误,%s",
                             "混售商品无数据",
                             "导入混售商品错误,%s",
                             BpKind::Flow,
                             "t_bd_item_element"};
  return ImportSingle<model::TBdItemElement>(path, isGetAll, t);
}

// This is the one description here with an empty key list; its delete empties the whole table on a
// full download.
ImportOutcome ImportItemKitchenPrint(const std::string& path, bool isGetAll) {
  static const SingleTable t{{},
                             {"delete from t_bd_item_print_setup;"},
                             "",
                             "读取标签商品打印设置信息数据错误,%s",
                             "标签商品打印设置无数据",
                             "导入标签商品打印设置信息错误,%s",
                             BpKind::Flow,
                             "t_bd_item_print_setup"};
  return ImportSingle<model::TBdItemPrintSetup>(path, isGetAll, t);
}

// Reads two independent lists from one file, both before anything is written, so a failed read of
// either changes nothing. Parameters that are missing from the file stay in item.db even on a full
// download.
ImportOutcome ImportSysParm(const std::string& path, bool /*isGetAll: nothing is deleted*/) {
  ImportRun run(path);
  detail::FileTable<model::TSysSystem> sys;
  detail::FileTable<model::TSysSystemBranchShift> shifts;
  if (!run.Read(sys, {"sys_var_id"}, "读取系统参数错误,%s", "系统参数%d条")) {
    return ImportOutcome::Failed;
  }
  if (!run.Read(shifts, {"branch_no", "sys_var_id"}, "读取班次参数错误,%s", "班次数据%d条")) {
    return ImportOutcome::Failed;
  }
  // One list with rows is enough to go on; NoData means that both are empty.
  if (sys.empty() && shifts.empty()) {
    logger::Trace("系统参数、班次参数无数据");
    return ImportOutcome::NoData;
  }
  auto sysBp = run.ReadBreakpoint(BpKind::Flow, "t_sys_system");
  auto shiftBp = run.ReadBreakpoint(BpKind::Flow, "t_sys_system_branch_shift");
  Status st = run.Write(
      [&](db::Conn& c) -> Status {
        // Each list is merged and its own breakpoint copied as a pair, or both steps are skipped.
        // With 10 parameters and no shifts, the t_sys_system breakpoint moves and the shift one
        // keeps its old value. An error returned from here fails the whole write, so a failure in
        // the shifts also gives up the parameters.
        if (!sys.empty()) {
          if (Status e = Merge(c, sys, "导入系统参数错误,%s"); !e.ok()) return e;
          if (Status e = WriteBreakpoint(c, sysBp); !e.ok()) return e;
        }
        if (!shifts.empty()) {
          if (Status e = Merge(c, shifts, "导入班次参数错误,%s"); !e.ok()) return e;
          if (Status e = WriteBreakpoint(c, shiftBp); !e.ok()) return e;
        }
        return Status();
      },
      "导入系统参数错误,%s");
  return st.ok() ? ImportOutcome::Imported : ImportOutcome::Failed;
}

// Imports three lists under the single breakpoint of t_sys_operator. A full download empties only
// t_rm_saleman; operators and their grants are merged over the rows already there.
ImportOutcome ImportCashierInfo(const std::string& path, bool isGetAll) {
  static const std::vector<std::string> deletes{"delete from t_rm_saleman;"};
  ImportRun run(path);
  detail::FileTable<model::TSysOperator> opers;
  detail::FileTable<model::TSysOperDataGrant> grants;
  detail::FileTable<model::TRmSaleman> salemen;
  if (!run.Read(opers, {"oper_id"}, "读取操作员数据错误,%s", "操作员数据%d条")) {
    return ImportOutcome::Failed;
  }
  if (!run.Read(grants, {"oper_id", "data_type", "data_no"}, "读取操作员权限数据错误,%s",
                "操作员权限数据%d条")) {
    return ImportOutcome::Failed;
  }
  if (!run.Read(salemen, {"sale_id"}, "读取营业员数据错误,%s", "营业员数据%d条")) {
    return ImportOutcome::Failed;
  }
  auto bp = run.ReadBreakpoint(BpKind::Flow, "t_sys_operator");
  const bool none = opers.empty() && grants.empty() && salemen.empty();
  // An empty file ends here only on an ordinary download. On a full one the run goes on, because
  // the salesperson list must still be cleared.
  if (none && !isGetAll) {
    logger::Trace("收银员、营业员无数据");
    return ImportOutcome::NoData;
  }
  Status st = run.Write(
      [&](db::Conn& c) -> Status {
        if (isGetAll) {
          if (Status e = RunDeletes(c, deletes); !e.ok()) return e;
        }
        // Reached with no rows only on a full download: the deletes alone are committed, and the
        // breakpoint stays.
        if (none) return Status();
        if (Status e = Merge(c, opers, "合并收银员错误,%s"); !e.ok()) return e;
        if (Status e = Merge(c, grants, "合并操作员权限错误,%s"); !e.ok()) return e;
        if (Status e = Merge(c, salemen, "合并营业员错误,%s"); !e.ok()) return e;
        // The breakpoint moves only when the file brought all three lists.
        if (!opers.empty() && !grants.empty() && !salemen.empty()) return WriteBreakpoint(c, bp);
        return Status();
      },
      "合并收银员错误,%s");
  // The write was for the deletes only, so success is still reported as NoData, while a failed
  // delete is a failure.
  if (none) {
    if (!st.ok()) return ImportOutcome::Failed;
    logger::Trace("收银员、营业员无数据");
    return ImportOutcome::NoData;
  }
  return st.ok() ? ImportOutcome::Imported : ImportOutcome::Failed;
}

ImportOutcome ImportPromotionInfo(const std::string& path, bool isGetAll) {
  // The details are deleted before the masters, the reverse of the merge order below.
  static const std::vector<std::string> deletes{"delete from t_rm_plan_detail;",
                                                "delete from t_rm_plan_master;"};
  ImportRun run(path);
  detail::FileTable<model::TRmPlanMaster> masters;
  detail::FileTable<model::TRmPlanDetail> details;
  if (!run.Read(masters, {"plan_no"}, "读取促销规则主数据错误,%s")) return ImportOutcome::Failed;
  if (!run.Read(details, {"plan_no", "row_id", "rule_para"}, "读取促销规则明细数据错误,%s")) {
    return ImportOutcome::Failed;
  }
  auto bp = run.ReadBreakpoint(BpKind::Flow, "t_rm_plan_master");
  const bool none = masters.empty() && details.empty();
  if (none && !isGetAll) {
    logger::Trace("促销规则无数据");
    return ImportOutcome::NoData;
  }
  Status st = run.Write(
      [&](db::Conn& c) -> Status {
        if (isGetAll) {
          if (Status e = RunDeletes(c, deletes); !e.ok()) return e;
        }
        if (none) return Status();
        if (Status e = Merge(c, masters, "导入促销规则主表错误,%s"); !e.ok()) return e;
        if (Status e = Merge(c, details, "导入促销规则明细表错误,%s"); !e.ok()) return e;
        // One breakpoint covers both tables and is copied when either list has rows, unlike the
        // operator import, which wants all of its lists filled.
        return WriteBreakpoint(c, bp);
      },
      "导入促销规则主表错误,%s");
  if (none) {
    if (!st.ok()) return ImportOutcome::Failed;
    logger::Trace("促销规则无数据");
    return ImportOutcome::NoData;
  }
  return st.ok() ? ImportOutcome::Imported : ImportOutcome::Failed;
}

}  // namespace zavropos::dataexchange
