// Record types of the operators, salespersons, parameters, tills, function and PLU keys,
// device catalogue, download breakpoints and e-invoice settings of item.db.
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

// Operators (cashiers) with their rights and discount limits.
struct TSysOperator {  // "t_sys_operator"
  // The view points at a string literal with static storage, so it stays valid for the whole run
  // and can be used in constant expressions. Describe takes its table name from here, which keeps
  // the name in one place per type.
  static constexpr std::string_view TableName() { return "t_sys_operator"; }

  // Primary key. The column compares without case, so "ab01" and "AB01" are the same operator to
  // SQLite, while a C++ comparison of the two strings says they differ.
  std::string OperId;
  std::string OperName;
  // Flagged Secret in the field list, as is ConfirmPw. The flag sits on the Field entry and not on
  // the member, so a further password member needs it set there as well.
  std::string OperPw;
  std::string OperStatus;
  std::string OperType;
  std::string LastTime;
  // Starts at 0 although the column declares DEFAULT (1). A column default applies only when an
  // INSERT leaves the column out; a statement that writes this member stores 0 unless the member
  // was set first. The same holds for LimitDiscount and SaveDiscount.
  float OutputRate = 0;
  std::string BranchNo;
  std::string CashierFlag;
  std::string DataGrant;
  std::string ConfirmPw;
  std::string CashierGrant;
  // A float keeps about seven significant digits: 0.85 is held as roughly 0.85000002. Compare
  // rates with a tolerance, not with ==, especially against a double.
  float LimitDiscount = 0;
  float SaveDiscount = 0;
  std::string ContralCenter;
  std::string PriceGrant;
  float CashierDctOne = 0;
  float CashierDctAll = 0;
  std::string AreaNo;
  float DiscountRate = 0;
  std::string MemberSalesperson;
  std::string OperWxid;
  // Not the key of this table, which is oper_id. It is 64 bits wide, and neither the constraint
  // nor the Key flag makes it unique, so several rows may hold the default 0.
  int64_t PkId = 0;
};

// The specialization ties each member to its column and JSON key. Adding a member to the struct
// alone leaves it unmapped: it needs a Field entry here too.
template <>
struct Describe<TSysOperator> {
  static constexpr std::string_view table = TSysOperator::TableName();
  // Table-level key clause in SQL text. It has to name the same columns as the entries flagged Key
  // below, here oper_id alone; the compiler cannot check the two against each other.
  static constexpr std::string_view constraints =
      "constraint PK_T_SYS_OPERATOR primary key (oper_id)";
  // Each Field gives the member name, the member pointer, the column name, the column's SQL type
  // with its modifiers, the JSON key, and then optional flags. A renamed member breaks the build
  // through its pointer, but the quoted names have to be kept in step by hand. Where a varchar
  // column declares DEFAULT (0), SQLite's text affinity turns the number into the text "0", so the
  // string member sees one character; price_grant likewise defaults to the text "11111".
  static constexpr auto fields = Fields(
      Field{"OperId", &TSysOperator::OperId, "oper_id", "varchar(6) NOT NULL collate nocase",
            "oper_id", Key},
      Field{"OperName", &TSysOperator::OperName, "oper_name", "varchar(10) NOT NULL collate nocase",
            "oper_name"},
      Field{"OperPw", &TSysOperator::OperPw, "oper_pw", "varchar(50) NULL collate nocase",
            "oper_pw", Secret},
      Field{"OperStatus", &TSysOperator::OperStatus, "oper_status",
            "varchar(4) NULL DEFAULT (0) collate nocase", "oper_status"},
      Field{"OperType", &TSysOperator::OperType, "oper_type", "varchar(4) NULL collate nocase",
            "oper_type"},
      Field{"LastTime", &TSysOperator::LastTime, "last_time", "datetime NULL collate nocase",
            "last_time"},
      Field{"OutputRate", &TSysOperator::OutputRate, "output_rate",
            "numeric(3, 2) NULL DEFAULT (1)", "output_rate"},
      Field{"BranchNo", &TSysOperator::BranchNo, "branch_no", "varchar(8) NULL collate nocase",
            "branch_no"},
      Field{"CashierFlag", &TSysOperator::CashierFlag, "cashier_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "cashier_flag"},
      Field{"DataGrant", &TSysOperator::DataGrant, "data_grant",
            "varchar(1) NULL DEFAULT (0) collate nocase", "data_grant"},
      Field{"ConfirmPw", &TSysOperator::ConfirmPw, "confirm_pw", "varchar(10) NULL collate nocase",
            "confirm_pw", Secret},
      Field{"CashierGrant", &TSysOperator::CashierGrant, "cashier_grant",
            "varchar(400) NULL collate nocase", "cashier_grant"},
      Field{"LimitDiscount", &TSysOperator::LimitDiscount, "limit_discount",
            "numeric(3, 2) NULL DEFAULT (1) collate nocase", "limit_discount"},
      Field{"SaveDiscount", &TSysOperator::SaveDiscount, "save_discount",
            "numeric(3, 2) NULL DEFAULT (1) collate nocase", "save_discount"},
      Field{"ContralCenter", &TSysOperator::ContralCenter, "contral_center",
            "varchar(1) NULL DEFAULT (0) collate nocase", "contral_center"},
      Field{"PriceGrant", &TSysOperator::PriceGrant, "price_grant",
            "varchar(10) NULL DEFAULT (11111) collate nocase", "price_grant"},
      Field{"CashierDctOne", &TSysOperator::CashierDctOne, "cashier_dct_one",
            "numeric(16, 4) NULL DEFAULT (0) collate nocase", "cashier_dct_one"},
      Field{"CashierDctAll", &TSysOperator::CashierDctAll, "cashier_dct_all",
            "numeric(16, 4) NULL DEFAULT (0) collate nocase", "cashier_dct_all"},
      Field{"AreaNo", &TSysOperator::AreaNo, "area_no", "varchar(6) NULL collate nocase",
            "area_no"},
      Field{"DiscountRate", &TSysOperator::DiscountRate, "discount_rate",
            "numeric(4, 2) NULL collate nocase", "discount_rate"},
      Field{"MemberSalesperson", &TSysOperator::MemberSalesperson, "member_salesperson",
            "varchar(1) NULL collate nocase", "member_salesperson"},
      Field{"OperWxid", &TSysOperator::OperWxid, "oper_wxid",
            "varchar(60) NULL default('') collate nocase", "oper_wxid"},
      Field{"PkId", &TSysOperator::PkId, "PkId", "long default(0)", "PkId"});
};

// Data rights of an operator by data type.
struct TSysOperDataGrant {  // "t_sys_oper_data_grant"
  static constexpr std::string_view TableName() { return "t_sys_oper_data_grant"; }

  // First part of a three-part key, so one operator can have many rows, one per pair of data type
  // and data number.
  std::string OperId;
  std::string DataType;
  std::string DataNo;
  // Not part of the key: a second grant for the same operator, type and number conflicts with the
  // existing row and has to replace or update it.
  std::string DataGrant;
  std::string Other;
};

template <>
struct Describe<TSysOperDataGrant> {
  static constexpr std::string_view table = TSysOperDataGrant::TableName();
  // The order of the columns matters for lookups: the key's index serves a search by oper_id
  // alone, or by oper_id and data_type, but not a direct seek by data_no alone. SQLite does not
  // use the constraint's name to find the table and does not require it to be unique in the
  // database.
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_brand primary key (oper_id, data_type, data_no)";
  // The JSON keys here are spelled like the members ("OperId"), whereas TSysOperator uses the
  // column names ("oper_id"). JSON written for one spelling does not match the other. SQLite does
  // not pad char(6), so a data_no of "07" stays two characters long.
  static constexpr auto fields =
      Fields(Field{"OperId", &TSysOperDataGrant::OperId, "oper_id",
                   "varchar(6) NOT NULL collate nocase", "OperId", Key},
             Field{"DataType", &TSysOperDataGrant::DataType, "data_type",
                   "char(1) NOT NULL collate nocase", "DataType", Key},
             Field{"DataNo", &TSysOperDataGrant::DataNo, "data_no",
                   "char(6) NOT NULL collate nocase", "DataNo", Key},
             Field{"DataGrant", &TSysOperDataGrant::DataGrant, "data_grant",
                   "char(1) NOT NULL collate nocase", "DataGrant"},
             Field{"Other", &TSysOperDataGrant::Other, "other",
                   "varchar(20) NULL collate nocase", "Other"});
};

// Salespersons.
struct TRmSaleman {  // "t_rm_saleman"
  static constexpr std::string_view TableName() { return "t_rm_saleman"; }

  std::string BranchNo;
  // The key is this id alone, without BranchNo: the same id cannot be stored once for each of two
  // branches.
  std::string SaleId;
  std::string SaleName;
  std::string SaleStatus;
  std::string Memo;
  // The column's numeric(5,4) describes one digit before the point and four after it, but SQLite
  // neither rounds nor limits to that; a value such as 0.12345 is stored as given.
  float ReturnRate = 0;
  std::string SaleDuty;
  float SaleDutyRate = 0;
  int64_t PkId = 0;
};

template <>
struct Describe<TRmSaleman> {
  static constexpr std::string_view table = TRmSaleman::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_rm_saleman primary key (sale_id)";
  // sale_duty has no collate clause, unlike the other text columns here, so SQLite compares it by
  // exact case: "a1" and "A1" are equal as sale_id values but different as sale_duty values.
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TRmSaleman::BranchNo, "branch_no", "varchar(8) not null collate nocase",
            "branch_no"},
      Field{"SaleId", &TRmSaleman::SaleId, "sale_id", "varchar(6) collate nocase", "sale_id", Key},
      Field{"SaleName", &TRmSaleman::SaleName, "sale_name", "varchar(12) collate nocase",
            "sale_name"},
      Field{"SaleStatus", &TRmSaleman::SaleStatus, "sale_status", "varchar(1) collate nocase",
            "sale_status"},
      Field{"Memo", &TRmSaleman::Memo, "memo", "varchar(20) collate nocase", "memo"},
      Field{"ReturnRate", &TRmSaleman::ReturnRate, "return_rate", "numeric(5,4) default(0)",
            "return_rate"},
      Field{"SaleDuty", &TRmSaleman::SaleDuty, "sale_duty", "varchar(4)", "sale_duty"},
      Field{"SaleDutyRate", &TRmSaleman::SaleDutyRate, "sale_duty_rate", "numeric(5,4) default(0)",
            "sale_duty_rate"},
      Field{"PkId", &TRmSaleman::PkId, "PkId", "long default(0)", "PkId"});
};

// The system parameters as the cloud platform delivers them: id and value only, so a merge keeps
// the other columns of the row.
struct CySysSystem {  // "t_sys_system"
  static constexpr std::string_view TableName() { return "t_sys_system"; }

  // Identifies the parameter to merge into. The match ignores ASCII case, so a delivered id that
  // differs only in case hits the existing row instead of adding a second one.
  std::string SysVarId;
  std::string SysVarValue;
};

template <>
struct Describe<CySysSystem> {
  static constexpr std::string_view table = CySysSystem::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_system primary key (sys_var_id)";
  // Only the columns listed here can be written through this type. Adding a column to the list
  // would make a merge overwrite it with whatever the delivered record holds, including an empty
  // string when the JSON lacks it.
  static constexpr auto fields =
      Fields(Field{"SysVarId", &CySysSystem::SysVarId, "sys_var_id",
                   "varchar(20) not NULL collate nocase", "sys_var_id", Key},
             Field{"SysVarValue", &CySysSystem::SysVarValue, "sys_var_value",
                   "varchar(40) collate nocase", "sys_var_value"});
};

// Shift parameters per branch.
struct TSysSystemBranchShift {  // "t_sys_system_branch_shift"
  static constexpr std::string_view TableName() { return "t_sys_system_branch_shift"; }

  // Together with SysVarId this forms the key, so each branch has its own value for the same
  // parameter id.
  std::string BranchNo;
  std::string SysVarId;
  std::string SysVarName;
  std::string SysVarValue;
};

template <>
struct Describe<TSysSystemBranchShift> {
  static constexpr std::string_view table = TSysSystemBranchShift::TableName();
  // The constraint name is the same as in Describe<CySysSystem>. SQLite accepts this, because
  // constraint names are not objects of the database and need not be unique.
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_system primary key (branch_no, sys_var_id)";
  // The value is text even where a parameter means a number or a switch, so a caller has to parse
  // it. The declared length of 80 is documentation to SQLite, which stores longer text uncut.
  static constexpr auto fields =
      Fields(Field{"BranchNo", &TSysSystemBranchShift::BranchNo, "branch_no",
                   "varchar(10) not NULL collate nocase", "branch_no", Key},
             Field{"SysVarId", &TSysSystemBranchShift::SysVarId, "sys_var_id",
                   "varchar(50) not NULL collate nocase", "sys_var_id", Key},
             Field{"SysVarName", &TSysSystemBranchShift::SysVarName, "sys_var_name",
                   "varchar(40) NULL collate nocase", "sys_var_name"},
             Field{"SysVarValue", &TSysSystemBranchShift::SysVarValue, "sys_var_value",
                   "varchar(80) collate nocase", "sys_var_value"});
};

// A parameter table kept for the file format.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TSysParameters {  // "t_sys_parameters"
  static constexpr std::string_view TableName() { return "t_sys_parameters"; }

  std::string SysVarId;
  std::string SysVarName;
  std::string SysVarValue;
};

template <>
struct Describe<TSysParameters> {
  static constexpr std::string_view table = TSysParameters::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_parameters primary key (sys_var_id)";
  // The JSON keys are empty because these columns take no part in any JSON exchange; the column
  // name, the type and the Key flag are what the creation statement needs.
  static constexpr auto fields =
      Fields(Field{"SysVarId", &TSysParameters::SysVarId, "sys_var_id",
                   "varchar(40) NOT NULL collate nocase", "", Key},
             Field{"SysVarName", &TSysParameters::SysVarName, "sys_var_name",
                   "varchar(200) collate nocase", ""},
             Field{"SysVarValue", &TSysParameters::SysVarValue, "sys_var_value",
                   "varchar(4000) collate nocase", ""});
};

// The tills of the branch with their registration and status.
struct TSysPosStatus {  // "t_sys_pos_status"
  static constexpr std::string_view TableName() { return "t_sys_pos_status"; }

  // Alias of SQLite's rowid. SQLite picks a number only when an INSERT leaves the column out or
  // gives NULL; the initial 0 is a valid rowid, so a statement that binds it stores 0, and a
  // second such row fails on the key.
  int32_t FlowId = 0;
  std::string BranchNo;
  std::string PosId;
  std::string PosMac;
  std::string PosDesc;
  std::string PosStore;
  std::string HostIp;
  std::string HostName;
  std::string OperDate;
  float Amount = 0;
  float OrderQty = 0;
  std::string LastTime;
  std::string LastCashier;
  std::string Status;
  std::string Other;
  std::string BranchName;  // working field, JSON only
  std::string IsClose;     // working field, JSON only
};

template <>
struct Describe<TSysPosStatus> {
  // There is no constraints member, because flow_id declares the primary key in its own column
  // type. A table-level primary key clause in addition would make SQLite reject the CREATE TABLE
  // statement with more than one primary key.
  static constexpr std::string_view table = TSysPosStatus::TableName();
  // The exact word "integer" in flow_id's type makes the column the rowid; "int PRIMARY KEY" would
  // create an ordinary column without automatic numbering. The key is flow_id alone, so the table
  // does not stop two rows with the same branch_no and pos_id. BranchName and IsClose have an
  // empty column name and type, which marks them as having no column: SQL built from this list has
  // to leave them out.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TSysPosStatus::FlowId, "flow_id", "integer PRIMARY KEY not null", "FlowId",
            Key},
      Field{"BranchNo", &TSysPosStatus::BranchNo, "branch_no", "varchar(8) NOT NULL collate nocase",
            "BranchNo"},
      Field{"PosId", &TSysPosStatus::PosId, "pos_id", "varchar(4) NULL collate nocase", "PosId"},
      Field{"PosMac", &TSysPosStatus::PosMac, "pos_mac", "varchar(20) NULL collate nocase",
            "PosMac"},
      Field{"PosDesc", &TSysPosStatus::PosDesc, "pos_desc", "varchar(20) NULL collate nocase",
            "PosDesc"},
      Field{"PosStore", &TSysPosStatus::PosStore, "pos_store", "varchar(6) NULL collate nocase",
            "PosStore"},
      Field{"HostIp", &TSysPosStatus::HostIp, "host_ip", "varchar(20) NULL collate nocase",
            "HostIp"},
      Field{"HostName", &TSysPosStatus::HostName, "host_name", "varchar(20) NULL collate nocase",
            "HostName"},
      Field{"OperDate", &TSysPosStatus::OperDate, "oper_date", "varchar(8) NOT NULL collate nocase",
            "OperDate"},
      Field{"Amount", &TSysPosStatus::Amount, "amount", "numeric(16, 4) NULL DEFAULT (0)",
            "Amount"},
      Field{"OrderQty", &TSysPosStatus::OrderQty, "order_qty", "decimal(6, 0) NULL DEFAULT (0)",
            "OrderQty"},
      Field{"LastTime", &TSysPosStatus::LastTime, "last_time", "datetime NULL", "LastTime"},
      Field{"LastCashier", &TSysPosStatus::LastCashier, "last_cashier",
            "varchar(10) NULL collate nocase", "LastCashier"},
      Field{"Status", &TSysPosStatus::Status, "status",
            "varchar(1) NULL DEFAULT (0) collate nocase", "Status"},
      Field{"Other", &TSysPosStatus::Other, "other", "varchar(20) NULL collate nocase", "Other"},
      Field{"BranchName", &TSysPosStatus::BranchName, "", "", "BranchName"},
      Field{"IsClose", &TSysPosStatus::IsClose, "", "", "IsClose"});
};

// Function keys of the sale and payment screens, keyed by function id and type.
struct TRmFunction {  // "t_rm_function"
  static constexpr std::string_view TableName() { return "t_rm_function"; }

  std::string FuncId;
  std::string FuncName;
  std::string FuncFullName;
  std::string HotKey;
  // Both switches start as false, so a record built in code is disabled and hidden until these two
  // are set.
  bool IsEnabled = false;
  bool IsVisible = false;
  int32_t FuncIndex = 0;
  std::string Location;
  std::string FuncGroup;
  // Second half of the key, so the same FuncId can appear once per type, each row with its own hot
  // key, position and visibility.
  std::string FuncType;
  bool CanModifyHotKey = false;    // working field, JSON only
  bool CanModifyLocation = false;  // working field, JSON only
  std::string PicCode;             // working field, JSON only
  std::string FuncCode;            // working field, JSON only
  // Has no column, so the mark does not survive a save and reload through the database; a record
  // read back starts again from false.
  bool IsChanged = false;          // working field, JSON only
  std::string Code;                // working field, JSON only
};

template <>
struct Describe<TRmFunction> {
  static constexpr std::string_view table = TRmFunction::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_rm_function primary key (func_id, func_type)";
  // The two Key entries stand apart, func_id first and func_type tenth, but the constraint joins
  // them; dropping either flag would make the list disagree with it. The bool columns have numeric
  // affinity in SQLite and hold 0 or 1, and collate nocase has no effect on such numbers. The last
  // six entries carry JSON keys only.
  static constexpr auto fields = Fields(
      Field{"FuncId", &TRmFunction::FuncId, "func_id", "varchar(10) not null collate nocase",
            "FuncId", Key},
      Field{"FuncName", &TRmFunction::FuncName, "func_name", "varchar(20) collate nocase",
            "FuncName"},
      Field{"FuncFullName", &TRmFunction::FuncFullName, "func_full_name",
            "varchar(20) collate nocase", "FuncFullName"},
      Field{"HotKey", &TRmFunction::HotKey, "hot_key", "varchar(10) collate nocase", "HotKey"},
      Field{"IsEnabled", &TRmFunction::IsEnabled, "is_enabled", "bool collate nocase", "IsEnabled"},
      Field{"IsVisible", &TRmFunction::IsVisible, "is_visible", "bool collate nocase", "IsVisible"},
      Field{"FuncIndex", &TRmFunction::FuncIndex, "func_index", "int collate nocase", "FuncIndex"},
      Field{"Location", &TRmFunction::Location, "location", "varchar(20) collate nocase",
            "Location"},
      Field{"FuncGroup", &TRmFunction::FuncGroup, "func_group", "varchar(50) collate nocase",
            "FuncGroup"},
      Field{"FuncType", &TRmFunction::FuncType, "func_type", "varchar(10) collate nocase",
            "FuncType", Key},
      Field{"CanModifyHotKey", &TRmFunction::CanModifyHotKey, "", "", "CanModifyHotKey"},
      Field{"CanModifyLocation", &TRmFunction::CanModifyLocation, "", "", "CanModifyLocation"},
      Field{"PicCode", &TRmFunction::PicCode, "", "", "PicCode"},
      Field{"FuncCode", &TRmFunction::FuncCode, "", "", "FuncCode"},
      Field{"IsChanged", &TRmFunction::IsChanged, "", "", "IsChanged"},
      Field{"Code", &TRmFunction::Code, "", "", "Code"});
};

// A table of further functions kept for the file format.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TRmFunctionOther {  // "t_rm_function_other"
  static constexpr std::string_view TableName() { return "t_rm_function_other"; }

  // The column is "int", not "integer", so it is no rowid alias and SQLite does not number it. It
  // is also not null without a default: each row needs its own explicit value, and two records
  // left at 0 collide on the key.
  int32_t RowNo = 0;
  std::string FunName;
  std::string IsShow;
};

template <>
struct Describe<TRmFunctionOther> {
  static constexpr std::string_view table = TRmFunctionOther::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_rm_function primary key (row_no)";
  // The column is spelled fun_name, not func_name as in t_rm_function, and is_show is one
  // character of text where that table uses bool columns, so queries cannot be carried over
  // unchanged between the two.
  static constexpr auto fields = Fields(
      Field{"RowNo", &TRmFunctionOther::RowNo, "row_no", "int not null collate nocase", "", Key},
      Field{"FunName", &TRmFunctionOther::FunName, "fun_name", "varchar(50) collate nocase", ""},
      Field{"IsShow", &TRmFunctionOther::IsShow, "is_show", "varchar(1) collate nocase", ""});
};

// Preset PLU keys of the sale screen.
struct TSysPluKey {  // "t_sys_plukey"
  static constexpr std::string_view TableName() { return "t_sys_plukey"; }

  // The key is the item, not the PLU key: an item has at most one row here, while nothing in the
  // table stops two items from sharing the same PluKey.
  std::string ItemNo;
  std::string ItemName;
  std::string PluKey;
  std::string ItemType;
  // The column default is 999 but the member starts at 0. In ascending order a record written with
  // the untouched member comes before rows that took the default: 0 sorts ahead of 999.
  int32_t ItemSort = 0;
  std::string Memo;
};

template <>
struct Describe<TSysPluKey> {
  static constexpr std::string_view table = TSysPluKey::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_plukey primary key (item_no)";
  static constexpr auto fields = Fields(
      Field{"ItemNo", &TSysPluKey::ItemNo, "item_no", "varchar(20) not NULL collate nocase",
            "item_no", Key},
      Field{"ItemName", &TSysPluKey::ItemName, "item_name", "varchar(50) NULL collate nocase",
            "item_name"},
      Field{"PluKey", &TSysPluKey::PluKey, "plu_key", "varchar(10) default('') collate nocase",
            "plu_key"},
      Field{"ItemType", &TSysPluKey::ItemType, "item_type", "varchar(2) default('') collate nocase",
            "item_type"},
      Field{"ItemSort", &TSysPluKey::ItemSort, "item_sort", "int default(999)", "item_sort"},
      Field{"Memo", &TSysPluKey::Memo, "memo", "varchar(50) NULL collate nocase", "memo"});
};

// The best-selling items as the cloud platform delivers them: item number and name only; the
// other columns of a new row keep their defaults.
struct CyTSysPluKey {  // "t_sys_plukey"
  // Returns the same table name as TSysPluKey, so both types read and write the same rows, matched
  // by item_no.
  static constexpr std::string_view TableName() { return "t_sys_plukey"; }

  std::string ItemNo;
  std::string ItemName;
};

template <>
struct Describe<CyTSysPluKey> {
  static constexpr std::string_view table = CyTSysPluKey::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_plukey primary key (item_no)";
  // These two entries repeat the column types of Describe<TSysPluKey>; a change to either column
  // has to be made in both places. An INSERT that names only these columns gives the new row an
  // item_sort of 999, an empty plu_key and item_type, and a NULL memo.
  static constexpr auto fields =
      Fields(Field{"ItemNo", &CyTSysPluKey::ItemNo, "item_no",
                   "varchar(20) not NULL collate nocase", "item_no", Key},
             Field{"ItemName", &CyTSysPluKey::ItemName, "item_name",
                   "varchar(50) NULL collate nocase", "item_name"});
};

// The device catalogue: per device kind (param_type) the selectable models or values, each with its
// default parameters as JSON.
struct TPosDevice {  // "t_pos_device"
  static constexpr std::string_view TableName() { return "t_pos_device"; }

  // Unique only within a device kind: the same id may occur again under another ParamType, so a
  // lookup by id alone can return several rows.
  std::string SysVarId;
  std::string ParamType;
  std::string SysVarName;
  std::string SysVarValue;
  // An int32_t has no null state, although the column allows NULL, so the member cannot tell a
  // missing sort position from a real 0.
  int32_t SortId = 0;
};

template <>
struct Describe<TPosDevice> {
  static constexpr std::string_view table = TPosDevice::TableName();
  // The key starts with sys_var_id, so its index does not give a direct seek for the rows of one
  // param_type.
  static constexpr std::string_view constraints =
      "constraint PK_t_pos_device primary key (sys_var_id, param_type)";
  // No column has a collate clause, so SQLite compares ids and kinds by exact case: "Com1" and
  // "COM1" are two separate entries, unlike in the parameter tables above.
  static constexpr auto fields =
      Fields(Field{"SysVarId", &TPosDevice::SysVarId, "sys_var_id", "varchar(40) not null",
                   "SysVarId", Key},
             Field{"ParamType", &TPosDevice::ParamType, "param_type", "varchar(40) null",
                   "ParamType", Key},
             Field{"SysVarName", &TPosDevice::SysVarName, "sys_var_name",
                   "varchar(100) null", "SysVarName"},
             Field{"SysVarValue", &TPosDevice::SysVarValue, "sys_var_value",
                   "varchar(4000) null", "SysVarValue"},
             Field{"SortId", &TPosDevice::SortId, "sort_id", "int null", "SortId"});
};

// Download breakpoints: per branch, till and table the last sheet number, date, date-time and flow
// id fetched.
struct TSysCmBreakpoint {  // "t_sys_cm_breakpoint"
  static constexpr std::string_view TableName() { return "t_sys_cm_breakpoint"; }

  // Branch, till and table form the key, so each till keeps its own progress for each table, and
  // recording new progress means updating that one row instead of adding another.
  std::string BranchNo;
  std::string PosId;
  std::string ComTable;
  std::string BkSheetno;
  std::string BkData;
  std::string BkDatatime;
  // 64 bits are needed: the column is declared with 16 digits, and 9999999999999999 is far beyond
  // the 2147483647 that an int32_t can hold.
  int64_t BkFlow = 0;
};

template <>
struct Describe<TSysCmBreakpoint> {
  static constexpr std::string_view table = TSysCmBreakpoint::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_SYS_CM_BREAKPOINT primary key (branch_no, pos_id, com_table)";
  // Two members differ in spelling from their columns: BkData maps bk_date and BkDatatime maps
  // bk_datetime. The JSON keys follow the members' spelling, so correcting a name in only one of
  // the places would break either the SQL or the JSON exchange.
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TSysCmBreakpoint::BranchNo, "branch_no",
            "varchar(8) not NULL collate nocase", "BranchNo", Key},
      Field{"PosId", &TSysCmBreakpoint::PosId, "pos_id", "varchar(4) not NULL collate nocase",
            "PosId", Key},
      Field{"ComTable", &TSysCmBreakpoint::ComTable, "com_table",
            "varchar(40) not NULL collate nocase", "ComTable", Key},
      Field{"BkSheetno", &TSysCmBreakpoint::BkSheetno, "bk_sheetno",
            "varchar(40) NULL collate nocase", "BkSheetno"},
      Field{"BkData", &TSysCmBreakpoint::BkData, "bk_date", "varchar(10) NULL collate nocase",
            "BkData"},
      Field{"BkDatatime", &TSysCmBreakpoint::BkDatatime, "bk_datetime", "datetime null",
            "BkDatatime"},
      Field{"BkFlow", &TSysCmBreakpoint::BkFlow, "bk_flow", "decimal(16) null", "BkFlow"});
};

// Download breakpoints by timestamp: per table the newest row timestamp fetched.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TSysCmTs {  // "t_sys_cm_ts"
  static constexpr std::string_view TableName() { return "t_sys_cm_ts"; }

  // The whole key: progress is kept once per table for the entire database, without the branch and
  // till that TSysCmBreakpoint adds.
  std::string ComTable;
  std::string BkTs;
};

template <>
struct Describe<TSysCmTs> {
  static constexpr std::string_view table = TSysCmTs::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_SYS_CM_TS primary key (com_table)";
  static constexpr auto fields = Fields(
      Field{"ComTable", &TSysCmTs::ComTable, "com_table", "varchar(40) not null", "", Key},
      Field{"BkTs", &TSysCmTs::BkTs, "bk_ts", "varchar(40) null", ""});
};

// Item picture changes still to apply (change type "I" fetch, "D" delete).
struct TSysCmDatapic {  // "t_sys_cm_datapic"
  static constexpr std::string_view TableName() { return "t_sys_cm_datapic"; }

  // Held as text, but the column is numeric, so SQLite converts it on storing: "0012" becomes 12
  // and loses its zeros. Ordering differs as well: SQL sorts 9 before 10, while comparing the
  // strings in C++ puts "10" before "9".
  std::string ComNo;
  std::string ComTable;
  // SQL comparisons on this column ignore case, but == on the member does not, so code that
  // branches on "I" or "D" treats "i" as something else.
  std::string ChangeType;
  std::string Key1;
  std::string Key2;
  std::string ItemPicture;
  std::string UpdateDate;
};

template <>
struct Describe<TSysCmDatapic> {
  static constexpr std::string_view table = TSysCmDatapic::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_sys_cm_datapic primary key (com_no)";
  // Only com_no is unique, so several changes for the same key1 can wait side by side; com_no is
  // what tells them apart. key2 defaults to an empty string, not NULL, when an INSERT leaves it
  // out, though the column still accepts an explicit NULL.
  static constexpr auto fields = Fields(
      Field{"ComNo", &TSysCmDatapic::ComNo, "com_no", "numeric(16,0) not null", "com_no", Key},
      Field{"ComTable", &TSysCmDatapic::ComTable, "com_table",
            "varchar(50) not NULL collate nocase", "com_table"},
      Field{"ChangeType", &TSysCmDatapic::ChangeType, "change_type",
            "char(1) not NULL collate nocase", "change_type"},
      Field{"Key1", &TSysCmDatapic::Key1, "key1", "varchar(60) not NULL collate nocase", "key1"},
      Field{"Key2", &TSysCmDatapic::Key2, "key2", "varchar(60) DEFAULT '' collate nocase", "key2"},
      Field{"ItemPicture", &TSysCmDatapic::ItemPicture, "item_picture",
            "varchar(255) collate nocase", "item_picture"},
      Field{"UpdateDate", &TSysCmDatapic::UpdateDate, "update_date", "datetime", "update_date"});
};

// The three e-invoice tables declare their types in brackets ("[varchar](4) NOT NULL"), as the
// back office does. SQLite 3.40 reports such a type in table_info with its first and last
// character dropped ("[varchar](4)" as "varchar](4"); the affinities are still right, and the
// layout test compares the types without brackets.

// E-invoice merchant groups.
struct TFpGroupInfo {  // "t_fp_group_info"
  static constexpr std::string_view TableName() { return "t_fp_group_info"; }

  std::string GroupId;
  std::string GroupName;
  std::string MerchantNo;
  // Kept as text so that leading zeros and letters survive; the column has text affinity because
  // its type contains "char".
  std::string MerchantTin;
  std::string Memo;
  std::string OperDate;
  std::string OperId;
};

template <>
struct Describe<TFpGroupInfo> {
  static constexpr std::string_view table = TFpGroupInfo::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_FP_GROUP_INFO primary key (group_id)";
  // The bracket may close before or after the length ("[varchar](4)", "[varchar(100)]"). SQLite
  // derives the affinity from the letters in the type, so both give text because they contain
  // "char". No column has a collate clause, so group ids are compared by exact case.
  static constexpr auto fields = Fields(
      Field{"GroupId", &TFpGroupInfo::GroupId, "group_id", "[varchar](4) NOT NULL", "GroupId", Key},
      Field{"GroupName", &TFpGroupInfo::GroupName, "group_name", "[varchar](50) NOT NULL",
            "GroupName"},
      Field{"MerchantNo", &TFpGroupInfo::MerchantNo, "merchant_no", "[varchar](10) NULL",
            "MerchantNo"},
      Field{"MerchantTin", &TFpGroupInfo::MerchantTin, "merchant_tin", "[varchar](30) NULL",
            "MerchantTin"},
      Field{"Memo", &TFpGroupInfo::Memo, "memo", "[varchar(100)] NULL", "Memo"},
      Field{"OperDate", &TFpGroupInfo::OperDate, "oper_date", "[datetime] NULL", "OperDate"},
      Field{"OperId", &TFpGroupInfo::OperId, "oper_id", "[varchar(6)] NULL", "OperId"});
};

// The e-invoice group of each branch.
struct TFpBranchGroup {  // "t_fp_branch_group"
  static constexpr std::string_view TableName() { return "t_fp_branch_group"; }

  std::string BranchNo;
  // Refers to a group_id of TFpGroupInfo by value only. The table declares no foreign key, so
  // SQLite accepts a group that does not exist and does not react when a group is deleted.
  std::string GroupId;
  int32_t ValidDays = 0;
  std::string OperDate;
  std::string OperId;
};

template <>
struct Describe<TFpBranchGroup> {
  static constexpr std::string_view table = TFpBranchGroup::TableName();
  // With branch_no alone as the key, a branch belongs to at most one group; moving it to another
  // group replaces or updates its row.
  static constexpr std::string_view constraints =
      "constraint PK_T_FP_BRANCH_GROUP primary key (branch_no)";
  // branch_no compares by exact case here but without case in tables such as t_sys_pos_status.
  // When two columns are compared, SQLite takes the collation of the left one, so the order of the
  // operands in a join can decide whether "a01" matches "A01". valid_days gets integer affinity
  // because its type contains "int".
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TFpBranchGroup::BranchNo, "branch_no", "[varchar(6)] NOT NULL", "BranchNo",
            Key},
      Field{"GroupId", &TFpBranchGroup::GroupId, "group_id", "[varchar](4) NOT NULL", "GroupId"},
      Field{"ValidDays", &TFpBranchGroup::ValidDays, "valid_days", "[int] NULL", "ValidDays"},
      Field{"OperDate", &TFpBranchGroup::OperDate, "oper_date", "[datetime] NULL", "OperDate"},
      Field{"OperId", &TFpBranchGroup::OperId, "oper_id", "[varchar(6)] NULL", "OperId"});
};

// Per branch and payment way, whether it is invoiced.
struct TFpPaymentSet {  // "t_fp_payment_set"
  static constexpr std::string_view TableName() { return "t_fp_payment_set"; }

  std::string BranchNo;
  std::string PayWay;
  // One character of text, not a bool. The column allows NULL, and an empty string is a different
  // value from NULL in SQL, so a query for unset rows has to consider both.
  std::string Invoice;
  std::string OperDate;
  std::string OperId;
};

template <>
struct Describe<TFpPaymentSet> {
  static constexpr std::string_view table = TFpPaymentSet::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_FP_PAYMENT_SET primary key (branch_no, pay_way)";
  // Branch and payment way are both flagged Key, matching the constraint: each branch has at most
  // one setting per payment way. A payment way without a row has no setting at all, which is
  // different from a row whose invoice value is NULL.
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TFpPaymentSet::BranchNo, "branch_no", "[varchar(6)] NOT NULL", "BranchNo",
            Key},
      Field{"PayWay", &TFpPaymentSet::PayWay, "pay_way", "[varchar](3) NOT NULL", "PayWay", Key},
      Field{"Invoice", &TFpPaymentSet::Invoice, "invoice", "[char](1) NULL", "Invoice"},
      Field{"OperDate", &TFpPaymentSet::OperDate, "oper_date", "[datetime] NULL", "OperDate"},
      Field{"OperId", &TFpPaymentSet::OperId, "oper_id", "[varchar(6)] NULL", "OperId"});
};

}  // namespace zavropos::model
