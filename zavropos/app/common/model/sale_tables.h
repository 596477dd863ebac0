// Record types of the ten tables of sale.db: sale and payment lines of finished bills, member
// account lines, held bills, settlements, the operator log, function-usage counts and the mall
// lottery tables. Most carry an upload flag (`com_flag`; `upload_flag` in wxsf_reward_lose).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// Sale lines of finished bills; `com_no` numbers them, never reused. The quantity, the prices, the
// amount and the saving are doubles (a float keeps no cent past 131,072) holding the line's
// decimals: whole cents for money, the quantity decimals for the quantity.
struct TRmSaleflow {  // "t_rm_saleflow"
  // The name is a literal with static lifetime, so the view stays valid for the whole run. The
  // description below takes its table name from this call, but the index names and the query texts
  // in the comments spell it out by hand and have to be changed along with it.
  static constexpr std::string_view TableName() { return "t_rm_saleflow"; }

  // Zero marks a line with no row number yet: SQLite hands out autoincrement numbers from 1
  // upward, so it does not assign this start value itself.
  int32_t ComNo = 0;
  std::string FlowNo;
  // A float holds whole numbers exactly up to 16,777,216, far beyond the three digits declared for
  // the column, so line numbers can be compared with == after a round trip through the table.
  float FlowId = 0;
  std::string BranchNo;
  std::string ItemNo;
  // SQLite does not round to the declared scale: numeric(16,4) only gives the column numeric
  // affinity. A sum such as 0.1 + 0.2 would go in as 0.30000000000000004, so the quantity and the
  // money values must be rounded to their decimals before the line is stored.
  double SaleQnty = 0;
  double SourcePrice = 0;
  double SalePrice = 0;
  float Discount = 0;
  double SaleMoney = 0;
  std::string SellWay;
  std::string OperId;
  // An empty string sorts before all other text, and a comparison with null is not true. A walk
  // over the salespersons that starts with "sale_man > ''" therefore passes over the lines that
  // have none.
  std::string SaleMan;
  float SaleRate = 0;
  // The time is text, so range conditions and max(oper_date) compare character by character. That
  // gives time order only while the parts run from the largest unit to the smallest and are padded
  // to fixed width: "09:05" sorts before "10:00", but "9:05" would sort after it.
  std::string OperDate;
  std::string ShiftNo;
  std::string ItemFlag;
  std::string SpecFlag;
  double PrefAmt = 0;
  float VipPrice = 0;
  float InPrice = 0;
  float CostPrice = 0;
  float AccNum = 0;
  float DecRate = 0;
  std::string CardId;
  std::string CardNo;
  int32_t ProId = 0;
  // The column default '0' applies only when an insert leaves the column out. An empty string
  // written from this member is a value of its own, and a search for "com_flag = '0'" would not
  // find that line, so the flag has to be set before such an insert.
  std::string ComFlag;
  std::string PlanNo;
  std::string Memo;
  std::string ItemSn;
  std::string ItemBarcode;
  std::string ProduceDate;
  std::string ValidDate;
  float VipAcc = 0;
  std::string RealShiftNo;
  std::string ShiftDate;
  // The column default is written as the number 1, but a varchar column has text affinity, so the
  // row holds the text '1' and matches a comparison with '1'.
  std::string KzFlag;
  std::string UpdateDate;
  std::string RecordNo;
  std::string GiftcertNo;
  // It has the same type as FlowId, so a line number can be copied from one to the other and
  // compared without a conversion.
  float OldFlowId = 0;
  // The five PkId members are 64 bits wide, since an id above 2,147,483,647 would not fit an
  // int32_t. Their column type "long" contains none of the words SQLite looks for in a type name
  // and so gets numeric affinity, under which whole numbers are kept as integers of up to 64 bits.
  int64_t ItemPkId = 0;
  int64_t OperPkId = 0;
  int64_t BrandPkId = 0;
  int64_t ClsPkId = 0;
  int64_t SaleManPkId = 0;
  // No column holds this value, so a line read back from the table comes without it. Code that
  // needs it for a stored line has to get it from elsewhere.
  std::string ItemClsname;  // working field, not in JSON
};

template <>
struct Describe<TRmSaleflow> {
  // The specialization has to be visible before Describe<TRmSaleflow> is first used, so it stands
  // right behind the struct. A description alone does not get a table created: the record type
  // must also be listed in SaleDbTables at the end.
  static constexpr std::string_view table = TRmSaleflow::TableName();
  // The upload, purge and bill lookups by `com_no` need no index: it is the rowid itself.
  static constexpr std::array indexes{
      // Sold quantities of an item not yet uploaded: "... where item_no = ? and com_flag = ?".
      Index{"idx_t_rm_saleflow_item_no_com_flag", "item_no, com_flag"},
      // The lines of one bill (reprint, return by bill): "... where flow_no = ?"; and the
      // transaction query's search by item, a bill at a time, "exists (... where flow_no =
      // pp.flow_no and item_no like ?)", from the index alone. It replaces the index of flow_no
      // alone (dropped by the upgrade).
      Index{"idx_t_rm_saleflow_flow_no_item_no", "flow_no, item_no"},
      // The recent salespersons of the line dialogs: the salespersons in turn, "... where
      // sale_man > ?", and each one's latest line, "select max(oper_date) ... where sale_man = ?".
      Index{"idx_t_rm_saleflow_sale_man_oper_date", "sale_man, oper_date"},
      // The cashier's goods and gifts of a settlement period: "... where oper_id = ? and ...".
      Index{"idx_t_rm_saleflow_oper_id_oper_date", "oper_id, oper_date"},
  };
  // An entry gives the member's name, the pointer to it, the column name, the column definition,
  // the JSON key and optional flags. The compiler checks the pointer but not the strings, so
  // swapping the column names of two entries compiles and puts values in the wrong columns. A new
  // member needs an entry here, with an empty column name if it is not stored and an empty JSON
  // key if it is not sent.
  static constexpr auto fields = Fields(
      Field{"ComNo", &TRmSaleflow::ComNo, "com_no", "integer primary key autoincrement", "com_no",
            Key | AutoInc},
      Field{"FlowNo", &TRmSaleflow::FlowNo, "flow_no", "varchar(20) not NULL collate nocase",
            "flow_no"},
      Field{"FlowId", &TRmSaleflow::FlowId, "flow_id", "numeric(3) not null", "flow_id"},
      Field{"BranchNo", &TRmSaleflow::BranchNo, "branch_no", "varchar(6) not NULL collate nocase",
            "branch_no"},
      Field{"ItemNo", &TRmSaleflow::ItemNo, "item_no", "varchar(20) NULL collate nocase",
            "item_no"},
      Field{"SaleQnty", &TRmSaleflow::SaleQnty, "sale_qnty", "numeric(16,4) null default 0",
            "sale_qnty"},
      Field{"SourcePrice", &TRmSaleflow::SourcePrice, "source_price",
            "numeric(16,4) null default 0", "source_price"},
      Field{"SalePrice", &TRmSaleflow::SalePrice, "sale_price", "numeric(16,4) null default 0",
            "sale_price"},
      Field{"Discount", &TRmSaleflow::Discount, "discount", "numeric(8,4) null default 0",
            "discount"},
      Field{"SaleMoney", &TRmSaleflow::SaleMoney, "sale_money", "numeric(16,4) null default 0",
            "sale_money"},
      Field{"SellWay", &TRmSaleflow::SellWay, "sell_way", "varchar(1) null default 'A'",
            "sell_way"},
      Field{"OperId", &TRmSaleflow::OperId, "oper_id", "varchar(6) NULL collate nocase", "oper_id"},
      Field{"SaleMan", &TRmSaleflow::SaleMan, "sale_man", "varchar(6) NULL collate nocase",
            "sale_man"},
      Field{"SaleRate", &TRmSaleflow::SaleRate, "sale_rate", "numeric(8,4) null default 0",
            "sale_rate"},
      Field{"OperDate", &TRmSaleflow::OperDate, "oper_date", "varchar(19) null", "oper_date"},
      Field{"ShiftNo", &TRmSaleflow::ShiftNo, "shift_no", "varchar(18) NULL collate nocase",
            "shift_no"},
      Field{"ItemFlag", &TRmSaleflow::ItemFlag, "item_flag",
            "varchar(1) null default '0' collate nocase", "item_flag"},
      Field{"SpecFlag", &TRmSaleflow::SpecFlag, "spec_flag",
            "varchar(10) null default '' collate nocase", "spec_flag"},
      Field{"PrefAmt", &TRmSaleflow::PrefAmt, "pref_amt", "numeric(16,4) null default 0",
            "pref_amt"},
      Field{"VipPrice", &TRmSaleflow::VipPrice, "vip_price", "numeric(16,4) null", "vip_price"},
      Field{"InPrice", &TRmSaleflow::InPrice, "in_price", "numeric(16,4) null default 0",
            "in_price"},
      Field{"CostPrice", &TRmSaleflow::CostPrice, "cost_price", "numeric(16,4) null default 0",
            "cost_price"},
      Field{"AccNum", &TRmSaleflow::AccNum, "acc_num", "numeric(16,4) null", "acc_num"},
      Field{"DecRate", &TRmSaleflow::DecRate, "dec_rate", "numeric(8,4) null", "dec_rate"},
      Field{"CardId", &TRmSaleflow::CardId, "card_id", "varchar(20) NULL collate nocase",
            "card_id"},
      Field{"CardNo", &TRmSaleflow::CardNo, "card_no", "varchar(20) NULL collate nocase",
            "card_no"},
      Field{"ProId", &TRmSaleflow::ProId, "pro_id", "integer null", "pro_id"},
      Field{"ComFlag", &TRmSaleflow::ComFlag, "com_flag", "varchar(1) null default '0'",
            "com_flag"},
      Field{"PlanNo", &TRmSaleflow::PlanNo, "plan_no", "varchar(20) NULL collate nocase",
            "plan_no"},
      Field{"Memo", &TRmSaleflow::Memo, "memo", "varchar(40) NULL collate nocase", "memo"},
      Field{"ItemSn", &TRmSaleflow::ItemSn, "item_sn", "varchar(50) collate nocase", "item_sn"},
      Field{"ItemBarcode", &TRmSaleflow::ItemBarcode, "item_barcode",
            "varchar(40) NULL collate nocase", "item_barcode"},
      Field{"ProduceDate", &TRmSaleflow::ProduceDate, "produce_date", "varchar(19) null",
            "produce_date"},
      Field{"ValidDate", &TRmSaleflow::ValidDate, "valid_date", "varchar(19) null", "valid_date"},
      Field{"VipAcc", &TRmSaleflow::VipAcc, "vip_acc", "numeric(16,4) null default (0)", "vip_acc"},
      Field{"RealShiftNo", &TRmSaleflow::RealShiftNo, "real_shift_no", "char(9) null default ('')",
            "real_shift_no"},
      Field{"ShiftDate", &TRmSaleflow::ShiftDate, "shift_date", "varchar(19) null", "shift_date"},
      Field{"KzFlag", &TRmSaleflow::KzFlag, "kz_flag", "varchar(1) null default (1)", "kz_flag"},
      Field{"UpdateDate", &TRmSaleflow::UpdateDate, "update_date", "varchar(19) null",
            "update_date"},
      Field{"RecordNo", &TRmSaleflow::RecordNo, "record_no", "varchar(16) null", "record_no"},
      Field{"GiftcertNo", &TRmSaleflow::GiftcertNo, "giftcert_no", "varchar(20) collate nocase",
            "giftcert_no"},
      Field{"OldFlowId", &TRmSaleflow::OldFlowId, "old_flow_id", "numeric(3, 0) NULL",
            "old_flow_id"},
      Field{"ItemPkId", &TRmSaleflow::ItemPkId, "ItemPkId", "long default(0)", "ItemPkId"},
      Field{"OperPkId", &TRmSaleflow::OperPkId, "OperPkId", "long default(0)", "OperPkId"},
      Field{"BrandPkId", &TRmSaleflow::BrandPkId, "BrandPkId", "long default(0)", "BrandPkId"},
      Field{"ClsPkId", &TRmSaleflow::ClsPkId, "ClsPkId", "long default(0)", "ClsPkId"},
      Field{"SaleManPkId", &TRmSaleflow::SaleManPkId, "SaleManPkId", "long default(0)",
            "SaleManPkId"},
      Field{"ItemClsname", &TRmSaleflow::ItemClsname, "", "", ""});
};

// Payment lines of finished bills.
struct TRmPayflow {  // "t_rm_payflow"
  static constexpr std::string_view TableName() { return "t_rm_payflow"; }

  // The record has no member for the row's own number, so a stored payment is found again through
  // flow_no and flow_id. The table puts no unique rule on that pair: inserting the same record
  // twice gives two payment rows.
  std::string FlowNo;
  float FlowId = 0;
  std::string BranchNo;
  std::string SellWay;
  // The amounts are doubles like those of the sale lines, so adding up the payments of a bill and
  // comparing them with its total does not lose cents to float precision. Sums of doubles still
  // need rounding to cents before a test for equality.
  double SaleAmount = 0;
  std::string PayWay;
  std::string PayCard;
  // The column is not null with the default 'RMB', and that default comes in only when an insert
  // omits the column. An empty string passes the not null rule and is stored as it is, so the
  // currency must be filled in when the column is written.
  std::string CoinNo;
  float CoinRate = 0;
  double PayAmount = 0;
  std::string CardId;
  std::string CardNo;
  // The settlement query selects with "oper_date > ?", which leaves out a payment stamped exactly
  // at the bound. With a bound of 18:00:00, a line of 18:00:00 is out and one of 18:00:01 is in.
  // The transaction query uses "between", which includes both ends.
  std::string OperDate;
  std::string OperId;
  std::string CounterNo;
  std::string SaleMan;
  std::string CashierNo;
  std::string Memo;
  std::string VoucherNo;
  std::string ShiftNo;
  std::string PayFlag;
  std::string ComFlag;
  std::string Other1;
  std::string RdmNo;
  // As with kz_flag of the sale lines, the default (1) ends up as the text '1', because the column
  // is a varchar.
  std::string UpcertFlag;
  std::string KzNo;
  std::string Checkdata;
  std::string RecordNo;
  std::string ShiftDate;
  std::string OperOrderno;
  int64_t PayWayPkId = 0;
  int64_t OperPkId = 0;
  // The column is spelled AccFlag, not in the underscore style of most of its neighbours. SQLite
  // ignores case in column names, but JSON keys are case-sensitive, so the key has to keep exactly
  // this spelling.
  std::string AccFlag;
  // The column carries the AddedLater mark and stands last among the stored columns. SQLite
  // appends a column added to an existing table at the end, so this position matches the order
  // such a table would have; a further added column belongs after it.
  std::string VoucherHexId;
  // From here on the members have no column: the nine values travel with a copy of the record in
  // memory but are lost when the payment is stored and read back.
  double ConvertAmt = 0;    // working field, not in JSON
  double ChgAmt = 0;        // working field, not in JSON
  // This member has a JSON key but no column. A payment loaded from the table and then turned into
  // JSON carries an empty name unless the name is filled in between the two steps.
  std::string PayName;      // working field, JSON only
  std::string VipNo;        // working field, not in JSON
  std::string PosId;        // working field, not in JSON
  std::string PayCardName;  // working field, not in JSON
  double RemainMoney = 0;   // working field, not in JSON
  // Not to be confused with VoucherNo and VoucherHexId, which do have columns; a value put only
  // here is not stored.
  std::string Voucherid;    // working field, not in JSON
  // Like PayName it exists in JSON without a column, but its key is spelled PayCardType, while the
  // other is pay_name.
  std::string PayCardType;  // working field, JSON only
};

template <>
struct Describe<TRmPayflow> {
  static constexpr std::string_view table = TRmPayflow::TableName();
  // In the two-column indexes the column tested for equality comes first and the time second, so
  // SQLite can go to one cashier and read a single run of entries. With the time first, it would
  // walk the entries of all cashiers in the period. The max(flow_no) lookup reads the end of the
  // first index; as text, "10" sorts before "9", so the greatest value is the latest number only
  // while the numbers have equal length.
  static constexpr std::array indexes{
      // The payments of one bill, and the flow-number generator's "select max(flow_no) ...".
      Index{"idx_t_rm_payflow_flow_no", "flow_no"},
      // The cashier's pay lines of a settlement period (the period, the settlement total and the
      // statements): "... where oper_id = ? and oper_date > ? ...".
      Index{"idx_t_rm_payflow_oper_id_oper_date", "oper_id, oper_date"},
      // The cashier's bills of a period in the transaction query: "... where cashier_no = ? and
      // oper_date between ? and ?".
      Index{"idx_t_rm_payflow_cashier_no_oper_date", "cashier_no, oper_date"},
  };
  // The first entry is a Column, not a Field: com_no exists in the table as its key, but no member
  // receives it. The entries with an empty column name at the end are the working fields, and only
  // those with a last string appear in JSON.
  static constexpr auto fields = Fields(
      Column{"com_no", "integer primary key autoincrement"},
      Field{"FlowNo", &TRmPayflow::FlowNo, "flow_no", "varchar(20) not NULL collate nocase",
            "flow_no"},
      Field{"FlowId", &TRmPayflow::FlowId, "flow_id", "numeric(3) not null", "flow_id"},
      Field{"BranchNo", &TRmPayflow::BranchNo, "branch_no", "varchar(6) not NULL collate nocase",
            "branch_no"},
      Field{"SellWay", &TRmPayflow::SellWay, "sell_way", "varchar(1) not null default 'A'",
            "sell_way"},
      Field{"SaleAmount", &TRmPayflow::SaleAmount, "sale_amount", "numeric(16,4) null default 0",
            "sale_amount"},
      Field{"PayWay", &TRmPayflow::PayWay, "pay_way", "varchar(3) NULL collate nocase", "pay_way"},
      Field{"PayCard", &TRmPayflow::PayCard, "pay_card", "varchar(60) NULL collate nocase",
            "pay_card"},
      Field{"CoinNo", &TRmPayflow::CoinNo, "coin_no", "varchar(3) not null default 'RMB'",
            "coin_no"},
      Field{"CoinRate", &TRmPayflow::CoinRate, "coin_rate", "numeric(10,4) null", "coin_rate"},
      Field{"PayAmount", &TRmPayflow::PayAmount, "pay_amount", "numeric(16,4) null default 0",
            "pay_amount"},
      Field{"CardId", &TRmPayflow::CardId, "card_id", "varchar(20) NULL collate nocase", "card_id"},
      Field{"CardNo", &TRmPayflow::CardNo, "card_no", "varchar(20) NULL collate nocase", "card_no"},
      Field{"OperDate", &TRmPayflow::OperDate, "oper_date", "varchar(19) null", "oper_date"},
      Field{"OperId", &TRmPayflow::OperId, "oper_id", "varchar(6) not NULL collate nocase",
            "oper_id"},
      Field{"CounterNo", &TRmPayflow::CounterNo, "counter_no", "varchar(4) NULL collate nocase",
            "counter_no"},
      Field{"SaleMan", &TRmPayflow::SaleMan, "sale_man", "varchar(6) NULL collate nocase",
            "sale_man"},
      Field{"CashierNo", &TRmPayflow::CashierNo, "cashier_no", "varchar(4) NULL collate nocase",
            "cashier_no"},
      Field{"Memo", &TRmPayflow::Memo, "memo", "varchar(200) NULL collate nocase", "memo"},
      Field{"VoucherNo", &TRmPayflow::VoucherNo, "voucher_no", "varchar(30) NULL collate nocase",
            "voucher_no"},
      Field{"ShiftNo", &TRmPayflow::ShiftNo, "shift_no", "varchar(18) NULL collate nocase",
            "shift_no"},
      Field{"PayFlag", &TRmPayflow::PayFlag, "pay_flag",
            "varchar(1) null default '0' collate nocase", "pay_flag"},
      Field{"ComFlag", &TRmPayflow::ComFlag, "com_flag",
            "varchar(1) null default '0' collate nocase", "com_flag"},
      Field{"Other1", &TRmPayflow::Other1, "other1", "varchar(200) null collate nocase", "other1"},
      Field{"RdmNo", &TRmPayflow::RdmNo, "rdm_no", "varchar(30) null collate nocase", "rdm_no"},
      Field{"UpcertFlag", &TRmPayflow::UpcertFlag, "upcert_flag",
            "varchar(1) null default (1) collate nocase", "upcert_flag"},
      Field{"KzNo", &TRmPayflow::KzNo, "kz_no", "varchar(100) null default('')", "kz_no"},
      Field{"Checkdata", &TRmPayflow::Checkdata, "checkdata", "varchar(100) null", "checkdata"},
      Field{"RecordNo", &TRmPayflow::RecordNo, "record_no", "varchar(16) null", "record_no"},
      Field{"ShiftDate", &TRmPayflow::ShiftDate, "shift_date", "varchar(19) null", "shift_date"},
      Field{"OperOrderno", &TRmPayflow::OperOrderno, "oper_orderno",
            "varchar(100) not null default ''", "oper_orderno"},
      Field{"PayWayPkId", &TRmPayflow::PayWayPkId, "PayWayPkId", "long default(0)", "PayWayPkId"},
      Field{"OperPkId", &TRmPayflow::OperPkId, "OperPkId", "long default(0)", "OperPkId"},
      Field{"AccFlag", &TRmPayflow::AccFlag, "AccFlag", "varchar(10) null default('')", "AccFlag"},
      Field{"VoucherHexId", &TRmPayflow::VoucherHexId, "voucher_hexid", "varchar(30) default('')",
            "voucher_hexid", AddedLater},
      Field{"ConvertAmt", &TRmPayflow::ConvertAmt, "", "", ""},
      Field{"ChgAmt", &TRmPayflow::ChgAmt, "", "", ""},
      Field{"PayName", &TRmPayflow::PayName, "", "", "pay_name"},
      Field{"VipNo", &TRmPayflow::VipNo, "", "", ""},
      Field{"PosId", &TRmPayflow::PosId, "", "", ""},
      Field{"PayCardName", &TRmPayflow::PayCardName, "", "", ""},
      Field{"RemainMoney", &TRmPayflow::RemainMoney, "", "", ""},
      Field{"Voucherid", &TRmPayflow::Voucherid, "", "", ""},
      Field{"PayCardType", &TRmPayflow::PayCardType, "", "", "PayCardType"});
};

// Member points and stored-value account lines per bill; no key, several lines per bill and card.
struct TRmVipAcclist {  // "t_rm_vip_acclist"
  static constexpr std::string_view TableName() { return "t_rm_vip_acclist"; }

  // Several rows may share the same flow_no and card_id, so an update or delete with just these
  // two conditions affects all of them. Code that wants the state of one card has to choose or add
  // up the rows itself.
  std::string FlowNo;
  std::string CardId;
  // SQLite keeps reals in eight bytes, so a float is widened when it is stored: 12.34 becomes
  // about 12.34000015 unless it is rounded on the way. Round to the two declared decimals before
  // comparing a stored number or showing it.
  float AccNum = 0;
  float DecNum = 0;
  float CurNum = 0;
  float ResidualAmt = 0;
  float UseNum = 0;
  // This column is declared with four decimals and the default 0, while the other number columns
  // of the table have two decimals and no default, so an insert that leaves those out stores null
  // in them.
  float VipAcc = 0;
  std::string OperDate;
  float RemainAcc = 0;
};

template <>
struct Describe<TRmVipAcclist> {
  static constexpr std::string_view table = TRmVipAcclist::TableName();
  // No entry has the Key flag and there is no table constraint, so the description offers nothing
  // by which a single row could be updated or deleted. The nocase on use_num has no effect on
  // numbers, since a collation compares text only.
  static constexpr auto fields = Fields(
      Field{"FlowNo", &TRmVipAcclist::FlowNo, "flow_no", "varchar(20) NULL collate nocase",
            "flow_no"},
      Field{"CardId", &TRmVipAcclist::CardId, "card_id", "varchar(20) NULL collate nocase",
            "card_id"},
      Field{"AccNum", &TRmVipAcclist::AccNum, "acc_num", "numeric(16,2) NULL", "acc_num"},
      Field{"DecNum", &TRmVipAcclist::DecNum, "dec_num", "numeric(16,2) NULL", "dec_num"},
      Field{"CurNum", &TRmVipAcclist::CurNum, "cur_num", "numeric(16,2) NULL", "cur_num"},
      Field{"ResidualAmt", &TRmVipAcclist::ResidualAmt, "residual_amt", "numeric(16,2) NULL",
            "residual_amt"},
      Field{"UseNum", &TRmVipAcclist::UseNum, "use_num", "numeric(16,2) NULL collate nocase",
            "use_num"},
      Field{"VipAcc", &TRmVipAcclist::VipAcc, "vip_acc", "numeric(16,4) null default (0)",
            "vip_acc"},
      Field{"OperDate", &TRmVipAcclist::OperDate, "oper_date", "varchar(19) null", "oper_date"},
      Field{"RemainAcc", &TRmVipAcclist::RemainAcc, "remain_acc", "numeric(16,2) null",
            "remain_acc"});
};

// Held (parked) bills, one row per bill.
struct TRmHungbill {  // "t_rm_hungbill"
  static constexpr std::string_view TableName() { return "t_rm_hungbill"; }

  // The number is the primary key and also links the bill to its lines in t_rm_hungflow, but no
  // foreign key is declared. Deleting a bill here leaves its lines behind, so both tables have to
  // be changed together, best in one transaction.
  std::string FlowNo;
  std::string OperDate;
  std::string CounterNo;
  std::string SaleMan;
  std::string VipMode;
  std::string VipCardid;
  std::string VipSaleway;
  // The declared width numeric(5,4) leaves one digit before the point: 0.8500 fits the
  // declaration, 85.0000 does not. SQLite does not enforce this, so a value on another scale would
  // be stored without an error.
  float VipDiscount = 0;
  std::string Iskz;
  std::string FoodCardno;
  // This column and the next are themselves written in camel case, so column name and JSON key are
  // the same string. Queries written by hand must not put an underscore into these two names.
  std::string InitTicket;
  std::string ReturnSrcFlowNo;
};

template <>
struct Describe<TRmHungbill> {
  static constexpr std::string_view table = TRmHungbill::TableName();
  // The key is declared as a table constraint, because the definition of flow_no has no "primary
  // key" of its own. The Key flag on the FlowNo entry has to name the same column. Since the
  // column is nocase, "a1" and "A1" are the same bill, and a plain insert of the second fails.
  static constexpr std::string_view constraints =
      "constraint pk_t_rm_hungbill primary key (flow_no)";
  static constexpr auto fields = Fields(
      Field{"FlowNo", &TRmHungbill::FlowNo, "flow_no", "varchar(20) collate nocase", "flowNo", Key},
      Field{"OperDate", &TRmHungbill::OperDate, "oper_date", "varchar(19)", "operDate"},
      Field{"CounterNo", &TRmHungbill::CounterNo, "counter_no", "varchar(20) collate nocase",
            "counterNo"},
      Field{"SaleMan", &TRmHungbill::SaleMan, "sale_man", "varchar(20) collate nocase", "saleMan"},
      Field{"VipMode", &TRmHungbill::VipMode, "vip_mode", "varchar(1) collate nocase", "vipMode"},
      Field{"VipCardid", &TRmHungbill::VipCardid, "vip_cardid", "varchar(20) collate nocase",
            "vipCardid"},
      Field{"VipSaleway", &TRmHungbill::VipSaleway, "vip_saleway", "varchar(1) collate nocase",
            "vipSaleway"},
      Field{"VipDiscount", &TRmHungbill::VipDiscount, "vip_discount", "numeric(5,4) default(0)",
            "vipDiscount"},
      Field{"Iskz", &TRmHungbill::Iskz, "iskz", "varchar(1) null default(0) collate nocase",
            "iskz"},
      Field{"FoodCardno", &TRmHungbill::FoodCardno, "food_cardno",
            "varchar(20) null collate nocase", "foodCardno"},
      Field{"InitTicket", &TRmHungbill::InitTicket, "initTicket", "varchar(20) null collate nocase",
            "initTicket"},
      Field{"ReturnSrcFlowNo", &TRmHungbill::ReturnSrcFlowNo, "returnSrcFlowNo",
            "varchar(20) null collate nocase", "returnSrcFlowNo"});
};

// Lines of held bills.
struct TRmHungflow {  // "t_rm_hungflow"
  static constexpr std::string_view TableName() { return "t_rm_hungflow"; }

  // Here the line number is an integer, while the sale and payment lines keep theirs in a float.
  // It is half of the key, so it must be unique within the bill: two lines left at the start value
  // 0 collide.
  int32_t FlowId = 0;
  std::string FlowNo;
  std::string BranchNo;
  std::string ItemNo;
  // Prices, quantity, amount and saving are doubles just as in TRmSaleflow, so values carried
  // between a held line and a sale line keep their cents. Narrowing one of them here would lose
  // precision when a bill is held and taken up again.
  double SourcePrice = 0;
  double SalePrice = 0;
  double SaleQnty = 0;
  double SaleMoney = 0;
  std::string SellWay;
  std::string OperId;
  std::string SaleMan;
  std::string CounterNo;
  std::string OperDate;
  std::string ShiftNo;
  std::string SpecFlag;
  // The column is declared with two decimals, against four for pref_amt in the sale lines. SQLite
  // does not cut the value to either scale, so the decimals come from whoever fills the member.
  double PrefAmt = 0;
  float InPrice = 0;
  std::string Posid;
  std::string ItemName;
  std::string ItemSubname;
  std::string ItemFlag;
  // Member and JSON key say MeasureFlag and measureFlag, but the column is measure_type. A query
  // written by hand has to use the column's name.
  std::string MeasureFlag;
  std::string CombineSta;
  std::string ItemSubno;
  std::string ItemClsno;
  std::string ItemBrand;
  std::string ItemStatus;
  std::string ItemStock;
  float VipPrice = 0;
  // The member and its JSON key are spelled with a double s, the column "allowdiscount" with a
  // single one. Changing the key breaks the reading of JSON written with the present one, and
  // changing the column name no longer matches tables that already exist.
  std::string Allowdisscount;
  std::string Allowchgprice;
  std::string ProFlag;
  float Specpriceflowno = 0;
  float DecAcc = 0;
  std::string StockType;
  std::string ItemBarcode;
  std::string ProduceDate;
  std::string ValidDate;
  std::string PlanNo;
  std::string EnGift;
  std::string Barcodetype;
  std::string ItemSn;
  std::string RuleNo;
  std::string AesFlag;
  // These seven strings stand beside the numeric members SourcePrice, SalePrice, SaleQnty,
  // SaleMoney, PrefAmt, InPrice and VipPrice. Their columns are varchar, which keeps the text
  // exactly as given; a numeric column would turn text that looks like a number into one, so
  // "1.50" would come back as 1.5.
  std::string AesSourcePrice;
  std::string AesSalePrice;
  std::string AesSaleQnty;
  std::string AesSaleMoney;
  std::string AesPrefAmt;
  std::string AesInPrice;
  std::string AesVipPrice;
  std::string PrintFlag;
};

template <>
struct Describe<TRmHungflow> {
  static constexpr std::string_view table = TRmHungflow::TableName();
  // The order of the two key columns matters: with flow_no first, the key's own index also serves
  // "where flow_no = ?" and gives the lines of a bill in flow_id order, so no further index is
  // needed for that. Starting with flow_id would lose both.
  static constexpr std::string_view constraints =
      "constraint pk_t_cur_saleflow primary key (flow_no, flow_id)";
  // Both FlowId and FlowNo carry the Key flag, because neither is unique alone. The column flow_no
  // is declared with 18 characters here and 20 in t_rm_hungbill; SQLite does not enforce text
  // lengths, so the same number fits both. The JSON keys are in camel case, unlike those of the
  // sale lines.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TRmHungflow::FlowId, "flow_id", "integer", "flowId", Key},
      Field{"FlowNo", &TRmHungflow::FlowNo, "flow_no", "varchar(18) collate nocase", "flowNo", Key},
      Field{"BranchNo", &TRmHungflow::BranchNo, "branch_no", "varchar(6) collate nocase",
            "branchNo"},
      Field{"ItemNo", &TRmHungflow::ItemNo, "item_no", "varchar(20) collate nocase", "itemNo"},
      Field{"SourcePrice", &TRmHungflow::SourcePrice, "source_price", "numeric(15,4) default(0)",
            "sourcePrice"},
      Field{"SalePrice", &TRmHungflow::SalePrice, "sale_price", "numeric(15,4) default(0)",
            "salePrice"},
      Field{"SaleQnty", &TRmHungflow::SaleQnty, "sale_qnty", "numeric(15,4) default(0)",
            "saleQnty"},
      Field{"SaleMoney", &TRmHungflow::SaleMoney, "sale_money", "numeric(16,4) default(0)",
            "saleMoney"},
      Field{"SellWay", &TRmHungflow::SellWay, "sell_way", "varchar(1) collate nocase", "sellWay"},
      Field{"OperId", &TRmHungflow::OperId, "oper_id", "varchar(6) collate nocase", "operId"},
      Field{"SaleMan", &TRmHungflow::SaleMan, "sale_man", "varchar(4) collate nocase", "saleMan"},
      Field{"CounterNo", &TRmHungflow::CounterNo, "counter_no", "varchar(4) collate nocase",
            "counterNo"},
      Field{"OperDate", &TRmHungflow::OperDate, "oper_date", "varchar(19)", "operDate"},
      Field{"ShiftNo", &TRmHungflow::ShiftNo, "shift_no", "varchar(9) collate nocase", "shiftNo"},
      Field{"SpecFlag", &TRmHungflow::SpecFlag, "spec_flag",
            "varchar(4) default('') collate nocase", "specFlag"},
      Field{"PrefAmt", &TRmHungflow::PrefAmt, "pref_amt", "numeric(12,2) default(0)", "prefAmt"},
      Field{"InPrice", &TRmHungflow::InPrice, "in_price", "numeric(15,4) default(0)", "inPrice"},
      Field{"Posid", &TRmHungflow::Posid, "posid", "varchar(4) default('') collate nocase",
            "posid"},
      Field{"ItemName", &TRmHungflow::ItemName, "item_name", "varchar(60) collate nocase",
            "itemName"},
      Field{"ItemSubname", &TRmHungflow::ItemSubname, "item_subname", "varchar(60) collate nocase",
            "itemSubname"},
      Field{"ItemFlag", &TRmHungflow::ItemFlag, "item_flag", "varchar(1) default(1) collate nocase",
            "itemFlag"},
      Field{"MeasureFlag", &TRmHungflow::MeasureFlag, "measure_type", "varchar(1) collate nocase",
            "measureFlag"},
      Field{"CombineSta", &TRmHungflow::CombineSta, "combine_sta", "varchar(1) collate nocase",
            "combineSta"},
      Field{"ItemSubno", &TRmHungflow::ItemSubno, "item_subno", "varchar(30) collate nocase",
            "itemSubno"},
      Field{"ItemClsno", &TRmHungflow::ItemClsno, "item_clsno", "varchar(20) collate nocase",
            "itemClsno"},
      Field{"ItemBrand", &TRmHungflow::ItemBrand, "item_brand", "varchar(20) collate nocase",
            "itemBrand"},
      Field{"ItemStatus", &TRmHungflow::ItemStatus, "item_status", "varchar(1) collate nocase",
            "itemStatus"},
      Field{"ItemStock", &TRmHungflow::ItemStock, "item_stock", "varchar(1) collate nocase",
            "itemStock"},
      Field{"VipPrice", &TRmHungflow::VipPrice, "vip_price", "numeric(15,2)", "vipPrice"},
      Field{"Allowdisscount", &TRmHungflow::Allowdisscount, "allowdiscount",
            "varchar(1) collate nocase", "allowdisscount"},
      Field{"Allowchgprice", &TRmHungflow::Allowchgprice, "allowchgprice",
            "varchar(1) collate nocase", "allowchgprice"},
      Field{"ProFlag", &TRmHungflow::ProFlag, "pro_flag", "varchar(1) default (0) collate nocase",
            "proFlag"},
      Field{"Specpriceflowno", &TRmHungflow::Specpriceflowno, "specpriceflowno", "numeric(16)",
            "specpriceflowno"},
      Field{"DecAcc", &TRmHungflow::DecAcc, "dec_acc", "numeric(12,2) default(0)", "decAcc"},
      Field{"StockType", &TRmHungflow::StockType, "stock_type", "varchar(40) NULL collate nocase",
            "stockType"},
      Field{"ItemBarcode", &TRmHungflow::ItemBarcode, "item_barcode",
            "varchar(40) NULL collate nocase", "itemBarcode"},
      Field{"ProduceDate", &TRmHungflow::ProduceDate, "produce_date", "varchar(19) null",
            "produceDate"},
      Field{"ValidDate", &TRmHungflow::ValidDate, "valid_date", "varchar(19) null", "validDate"},
      Field{"PlanNo", &TRmHungflow::PlanNo, "plan_no", "varchar(20) collate nocase", "planNo"},
      Field{"EnGift", &TRmHungflow::EnGift, "en_gift", "varchar(1) collate nocase", "enGift"},
      Field{"Barcodetype", &TRmHungflow::Barcodetype, "barcodetype", "varchar(50) collate nocase",
            "barcodetype"},
      Field{"ItemSn", &TRmHungflow::ItemSn, "item_sn", "varchar(50) collate nocase", "itemSn"},
      Field{"RuleNo", &TRmHungflow::RuleNo, "rule_no", "varchar(2) collate nocase", "ruleNo"},
      Field{"AesFlag", &TRmHungflow::AesFlag, "aes_flag", "varchar(1)", "aesFlag"},
      Field{"AesSourcePrice", &TRmHungflow::AesSourcePrice, "aes_source_price", "varchar(50)",
            "aesSourcePrice"},
      Field{"AesSalePrice", &TRmHungflow::AesSalePrice, "aes_sale_price", "varchar(50)",
            "aesSalePrice"},
      Field{"AesSaleQnty", &TRmHungflow::AesSaleQnty, "aes_sale_qnty", "varchar(50)",
            "aesSaleQnty"},
      Field{"AesSaleMoney", &TRmHungflow::AesSaleMoney, "aes_sale_money", "varchar(50)",
            "aesSaleMoney"},
      Field{"AesPrefAmt", &TRmHungflow::AesPrefAmt, "aes_pref_amt", "varchar(50)", "aesPrefAmt"},
      Field{"AesInPrice", &TRmHungflow::AesInPrice, "aes_in_price", "varchar(50)", "aesInPrice"},
      Field{"AesVipPrice", &TRmHungflow::AesVipPrice, "aes_vip_price", "varchar(50)",
            "aesVipPrice"},
      Field{"PrintFlag", &TRmHungflow::PrintFlag, "print_flag", "varchar(1)", "printFlag"});
};

// Cashier settlements (shift hand-over).
struct TRmPosAccount {  // "t_rm_pos_account"
  static constexpr std::string_view TableName() { return "t_rm_pos_account"; }

  // SQLite counts this number upward with each insert, so of two settlements of a cashier the one
  // with the greater flow_id was inserted later, even when their times are equal.
  int32_t FlowId = 0;
  std::string BranchNo;
  // SQLite does not pad char(4) with blanks as some databases do. "12" is stored as two characters
  // and differs from "12" followed by blanks, so the till and cashier numbers must be written and
  // searched in the same form.
  std::string PosNo;
  std::string CashierId;
  std::string OperDate;
  // Start and end are text in the 19-character width of the pay lines' oper_date. They can be used
  // as bounds for those lines only if they have the same layout, because the comparison goes by
  // characters.
  std::string StartTime;
  std::string EndTime;
  float SaleAmt = 0;
  float HandAmt = 0;
  std::string ComFlag;
  std::string ShiftNo;
  std::string Platform;
  int64_t BranchPkId = 0;
  int64_t OperPkId = 0;
};

template <>
struct Describe<TRmPosAccount> {
  static constexpr std::string_view table = TRmPosAccount::TableName();
  // All three columns are tested for equality. SQLite orders entries with equal columns by rowid,
  // and flow_id is the rowid here, so the settlements of one cashier at one till already stand in
  // the order of their numbers. The latest can be read from the end of that run without sorting.
  static constexpr std::array indexes{
      // The cashier's last settlement and history at a till: "... where branch_no = ? and
      // pos_no = ? and cashier_id = ?".
      Index{"idx_t_rm_pos_account_till_cashier", "branch_no, pos_no, cashier_id"},
  };
  // The flow_id entry holds the whole key definition, so no separate constraint is given. Its type
  // must remain exactly "integer" for the column to be the rowid; autoincrement is not allowed on
  // any other type.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TRmPosAccount::FlowId, "flow_id", "integer primary key autoincrement",
            "flow_id", Key | AutoInc},
      Field{"BranchNo", &TRmPosAccount::BranchNo, "branch_no", "char(6) not NULL collate nocase",
            "branch_no"},
      Field{"PosNo", &TRmPosAccount::PosNo, "pos_no", "char(4) not NULL collate nocase", "pos_no"},
      Field{"CashierId", &TRmPosAccount::CashierId, "cashier_id", "char(4) not NULL collate nocase",
            "cashier_id"},
      Field{"OperDate", &TRmPosAccount::OperDate, "oper_date", "varchar(19) NULL", "oper_date"},
      Field{"StartTime", &TRmPosAccount::StartTime, "start_time", "varchar(19) NULL", "start_time"},
      Field{"EndTime", &TRmPosAccount::EndTime, "end_time", "varchar(19) NULL", "end_time"},
      Field{"SaleAmt", &TRmPosAccount::SaleAmt, "sale_amt", "numeric(16,4) null default (0)",
            "sale_amt"},
      Field{"HandAmt", &TRmPosAccount::HandAmt, "hand_amt", "numeric(16,4) null default (0)",
            "hand_amt"},
      Field{"ComFlag", &TRmPosAccount::ComFlag, "com_flag", "char(1) null default ('0')",
            "com_flag"},
      Field{"ShiftNo", &TRmPosAccount::ShiftNo, "shift_no", "char(10) null", "shift_no"},
      Field{"Platform", &TRmPosAccount::Platform, "platform", "char(1) null default ('0')",
            "platform"},
      Field{"BranchPkId", &TRmPosAccount::BranchPkId, "BranchPkId", "long default(0)",
            "BranchPkId"},
      Field{"OperPkId", &TRmPosAccount::OperPkId, "OperPkId", "long default(0)", "OperPkId"});
};

// Operator action log (uploaded and purged by the data exchange).
struct TRmOperatorLog {  // "t_rm_operator_log"
  static constexpr std::string_view TableName() { return "t_rm_operator_log"; }

  // Unlike the text FlowNo of the bill records, this is the running number of the log row.
  // Autoincrement matters because rows get purged: after rows 1 to 3 are deleted the next one is
  // 4, while a plain integer primary key would begin at 1 again in the emptied table.
  int32_t FlowNo = 0;
  std::string OperDate;
  std::string SheetNo;
  std::string ItemNo;
  // The number is kept as text so that leading zeros survive: "0012" stays "0012" in a varchar
  // column, while a numeric one would store 12.
  std::string CashierNo;
  std::string OperType;
  float Money = 0;
  std::string Shift;
  std::string VipId;
  std::string CardNo;
  std::string CashNo;
  float Price = 0;
  std::string Process;
  std::string ComFlag;
  std::string Memo;
  std::string AwardGrant;
  std::string BranchNo;
  int64_t OperPkId = 0;
  int64_t PosPkId = 0;
};

template <>
struct Describe<TRmOperatorLog> {
  static constexpr std::string_view table = TRmOperatorLog::TableName();
  // The columns oper_date, cashier_no and oper_type are not null, but a std::string has no null
  // state. A member nobody filled is an empty string, which passes the rule, so the database does
  // not catch a missing cashier or action type.
  static constexpr auto fields = Fields(
      Field{"FlowNo", &TRmOperatorLog::FlowNo, "flow_no", "integer primary key autoincrement",
            "flow_no", Key | AutoInc},
      Field{"OperDate", &TRmOperatorLog::OperDate, "oper_date", "varchar(19) not null",
            "oper_date"},
      Field{"SheetNo", &TRmOperatorLog::SheetNo, "sheet_no", "varchar(20) NULL collate nocase",
            "sheet_no"},
      Field{"ItemNo", &TRmOperatorLog::ItemNo, "item_no", "varchar(20) NULL collate nocase",
            "item_no"},
      Field{"CashierNo", &TRmOperatorLog::CashierNo, "cashier_no",
            "varchar(4) not NULL collate nocase", "cashier_no"},
      Field{"OperType", &TRmOperatorLog::OperType, "oper_type",
            "varchar(3) not NULL collate nocase", "oper_type"},
      Field{"Money", &TRmOperatorLog::Money, "money", "numeric(16,4) not null default 0", "money"},
      Field{"Shift", &TRmOperatorLog::Shift, "shift", "varchar(9) NULL collate nocase", "shift"},
      Field{"VipId", &TRmOperatorLog::VipId, "vip_id", "varchar(20) NULL collate nocase", "vip_id"},
      Field{"CardNo", &TRmOperatorLog::CardNo, "card_no", "varchar(20) NULL collate nocase",
            "card_no"},
      Field{"CashNo", &TRmOperatorLog::CashNo, "cash_no", "varchar(6) NULL collate nocase",
            "cash_no"},
      Field{"Price", &TRmOperatorLog::Price, "price", "numeric(16,4) null", "price"},
      Field{"Process", &TRmOperatorLog::Process, "process", "varchar(1) NULL collate nocase",
            "process"},
      Field{"ComFlag", &TRmOperatorLog::ComFlag, "com_flag", "varchar(1) null default '0'",
            "com_flag"},
      Field{"Memo", &TRmOperatorLog::Memo, "memo", "varchar(200) NULL collate nocase", "memo"},
      Field{"AwardGrant", &TRmOperatorLog::AwardGrant, "award_grant",
            "varchar(6) NULL collate nocase", "award_grant"},
      Field{"BranchNo", &TRmOperatorLog::BranchNo, "branch_no", "varchar(6) null collate nocase",
            "branch_no"},
      Field{"OperPkId", &TRmOperatorLog::OperPkId, "OperPkId", "long default(0)", "OperPkId"},
      Field{"PosPkId", &TRmOperatorLog::PosPkId, "PosPkId", "long default(0)", "PosPkId"});
};

// Function-usage counts per day (`oper_date`, ten characters) and function id.
struct TPosFunc {  // "t_pos_func"
  static constexpr std::string_view TableName() { return "t_pos_func"; }

  // The day is part of the key and must hold the date alone. With a time added, each use would get
  // a different key, and the count of one day would split into many rows.
  std::string OperDate;
  std::string ProductType;
  // Of the three ids in this record only FuncId belongs to the key. This one and ProductID are
  // plain columns that may be null.
  std::string ID;
  // The branch and the till are not in the key either, so there is one row per day and function in
  // this database, whatever values these two members have.
  std::string BranchNo;
  std::string PosNo;
  std::string ProductID;
  std::string FuncId;
  std::string FuncName;
  // The first use of a function on a day needs a new row; each later use has to raise the number
  // in that row, because a second plain insert with the same day and function breaks the primary
  // key.
  int32_t HitNum = 0;
  std::string ComFlag;
};

template <>
struct Describe<TPosFunc> {
  static constexpr std::string_view table = TPosFunc::TableName();
  // Both key columns are declared nocase, so function ids that differ only in case, such as "f01"
  // and "F01", share one count. The two fields with the Key flag below must stay in step with this
  // list.
  static constexpr std::string_view constraints =
      "constraint pk_t_pos_func primary key (oper_date, func_id)";
  // The JSON keys repeat the member names, including the capitals of ID and ProductID, and not the
  // column names, so code reading the JSON cannot use the names found in the table.
  static constexpr auto fields = Fields(
      Field{"OperDate", &TPosFunc::OperDate, "oper_date", "varchar(10) not NULL collate nocase",
            "OperDate", Key},
      Field{"ProductType", &TPosFunc::ProductType, "product_type", "varchar(6) NULL",
            "ProductType"},
      Field{"ID", &TPosFunc::ID, "id", "varchar(10) NULL", "ID"},
      Field{"BranchNo", &TPosFunc::BranchNo, "branch_no", "varchar(6) NULL", "BranchNo"},
      Field{"PosNo", &TPosFunc::PosNo, "pos_no", "varchar(10) NULL", "PosNo"},
      Field{"ProductID", &TPosFunc::ProductID, "product_id", "varchar(10) NULL", "ProductID"},
      Field{"FuncId", &TPosFunc::FuncId, "func_id", "varchar(10) not NULL collate nocase", "FuncId",
            Key},
      Field{"FuncName", &TPosFunc::FuncName, "func_name", "varchar(10) NULL", "FuncName"},
      Field{"HitNum", &TPosFunc::HitNum, "hit_num", "long default(0)", "HitNum"},
      Field{"ComFlag", &TPosFunc::ComFlag, "com_flag", "char(1) null default ('0')", "ComFlag"});
};

// Mall lottery counts whose grant failed, kept for a later upload.
struct WxsfRewardLose {  // "wxsf_reward_lose"
  static constexpr std::string_view TableName() { return "wxsf_reward_lose"; }

  int32_t FlowId = 0;
  // The table has no unique rule on this column. If the same failed grant is kept twice there are
  // two rows, and avoiding that is up to the code that inserts them.
  std::string UniqueNo;
  std::string FlowNo;
  // The text columns of this table have no nocase, so "A1" and "a1" are different cards here,
  // while card_id in t_rm_vip_acclist treats them as equal. When two columns are compared, SQLite
  // uses the collation of the left one, so the order of the operands can change the result of a
  // join.
  std::string CardId;
  std::string VipName;
  std::string Openid;
  std::string BranchNo;
  std::string BranchName;
  int64_t LotteryActivityId = 0;  // bigint: 64-bit in memory, so large ids stay distinct
  int32_t GitValue = 0;
  float OrderAmount = 0;
  // Unlike com_flag in other tables, this column has no default. An insert that leaves it out
  // stores null, and null matches neither "upload_flag = '0'" nor "upload_flag <> '1'"; the flag
  // has to be written with the row for such a condition to find it.
  std::string UploadFlag;
  // Neither time has a default, and SQLite does not refresh a column on its own, so the code that
  // inserts or changes a row must set both times itself.
  std::string CreatedTime;
  std::string UpdatedTime;
};

template <>
struct Describe<WxsfRewardLose> {
  static constexpr std::string_view table = WxsfRewardLose::TableName();
  // The flow_id definition has "not null" between the type and the key, which changes nothing: the
  // type is still "integer", so the column is the rowid. The four text columns from flow_no to
  // openid are not null, but empty strings pass, so a missing member name does not stop a row from
  // being kept.
  static constexpr auto fields = Fields(
      Field{"FlowId", &WxsfRewardLose::FlowId, "flow_id",
            "integer not null primary key autoincrement", "FlowId", Key | AutoInc},
      Field{"UniqueNo", &WxsfRewardLose::UniqueNo, "unique_no", "varchar(50) not null", "UniqueNo"},
      Field{"FlowNo", &WxsfRewardLose::FlowNo, "flow_no", "varchar(50) NOT NULL", "FlowNo"},
      Field{"CardId", &WxsfRewardLose::CardId, "card_id", "varchar(50) NOT NULL", "CardId"},
      Field{"VipName", &WxsfRewardLose::VipName, "vip_name", "varchar(40) NOT NULL", "VipName"},
      Field{"Openid", &WxsfRewardLose::Openid, "openid", "varchar(100) NOT NULL", "Openid"},
      Field{"BranchNo", &WxsfRewardLose::BranchNo, "branch_no", "varchar(6)", "BranchNo"},
      Field{"BranchName", &WxsfRewardLose::BranchName, "branch_name", "varchar(40)", "BranchName"},
      Field{"LotteryActivityId", &WxsfRewardLose::LotteryActivityId, "lottery_activity_id",
            "bigint NULL", "LotteryActivityId"},
      Field{"GitValue", &WxsfRewardLose::GitValue, "git_value", "int NULL", "GitValue"},
      Field{"OrderAmount", &WxsfRewardLose::OrderAmount, "order_amount", "numeric(16,4)",
            "OrderAmount"},
      Field{"UploadFlag", &WxsfRewardLose::UploadFlag, "upload_flag", "char(1) NULL", "UploadFlag"},
      Field{"CreatedTime", &WxsfRewardLose::CreatedTime, "created_time", "varchar(19) NULL",
            "CreatedTime"},
      Field{"UpdatedTime", &WxsfRewardLose::UpdatedTime, "updated_time", "varchar(19) NULL",
            "UpdatedTime"});
};

// Lottery history of members. The program neither reads nor writes it; the type exists so the
// table is created from a declaration like every other.
struct TWxLotteryHis {  // "t_wx_lottery_his"
  // As no query uses the table, this name matters only for creating it. Renaming it would leave a
  // table of the old name in databases that already exist.
  static constexpr std::string_view TableName() { return "t_wx_lottery_his"; }

  int32_t FlowId = 0;
  std::string BranchNo;
  std::string CardId;
  std::string FlowNo;
  float SaleAmount = 0;
  std::string OperDate;
  std::string Shopid;
  int32_t LotteryId = 0;
  int32_t AwardId = 0;
  float FullMoney = 0;
  int32_t Num = 0;
  std::string Flag;
  std::string ComFlag;
  // The column type nvarchar(500) contains "CHAR" and so has text affinity like varchar. SQLite
  // stores all text in the encoding of the database, so the leading n makes no difference, and the
  // length is not enforced.
  std::string Memo;
};

template <>
struct Describe<TWxLotteryHis> {
  static constexpr std::string_view table = TWxLotteryHis::TableName();
  // The last string is empty in all entries, so no member has a JSON key. Should the records ever
  // be sent, each field to be included needs one first; the column definitions can stay as they
  // are.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TWxLotteryHis::FlowId, "flow_id", "integer primary key autoincrement", "",
            Key | AutoInc},
      Field{"BranchNo", &TWxLotteryHis::BranchNo, "branch_no", "varchar(8) collate nocase", ""},
      Field{"CardId", &TWxLotteryHis::CardId, "card_id", "varchar(20) collate nocase", ""},
      Field{"FlowNo", &TWxLotteryHis::FlowNo, "flow_no", "varchar(20) collate nocase", ""},
      Field{"SaleAmount", &TWxLotteryHis::SaleAmount, "sale_amount", "numeric(16,2) default(0)",
            ""},
      Field{"OperDate", &TWxLotteryHis::OperDate, "oper_date", "varchar(19)", ""},
      Field{"Shopid", &TWxLotteryHis::Shopid, "shopid", "varchar(50) null collate nocase", ""},
      Field{"LotteryId", &TWxLotteryHis::LotteryId, "lottery_id", "integer null default(0)", ""},
      Field{"AwardId", &TWxLotteryHis::AwardId, "award_id", "integer null default(0)", ""},
      Field{"FullMoney", &TWxLotteryHis::FullMoney, "full_money", "numeric(16,2) null default(0)",
            ""},
      Field{"Num", &TWxLotteryHis::Num, "num", "integer null default(0)", ""},
      Field{"Flag", &TWxLotteryHis::Flag, "flag", "char(1) null default ('0')", ""},
      Field{"ComFlag", &TWxLotteryHis::ComFlag, "com_flag", "char(1) null default ('0')", ""},
      Field{"Memo", &TWxLotteryHis::Memo, "memo", "nvarchar(500) null", ""});
};

// One entry per table; the creation of sale.db makes exactly these tables.
using SaleDbTables =
    std::tuple<TRmSaleflow, TRmPayflow, TRmVipAcclist, TRmHungbill, TRmHungflow, TRmPosAccount,
               TRmOperatorLog, TPosFunc, WxsfRewardLose, TWxLotteryHis>;

}  // namespace zavropos::model
