// Record types of the member tables of item.db.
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
#include "zavropos/app/common/model/dv_result.h"

namespace zavropos::model {

// Member types with their discount, points and stored-value rules.
struct TRmVipType {  // "t_rm_vip_type"
  // Spells the table name once. It is constexpr, so Describe can take the name from here at
  // compile time and the two cannot drift apart.
  static constexpr std::string_view TableName() { return "t_rm_vip_type"; }

  // The column is collate nocase and the primary-key index follows it, so A1 and a1 are the same
  // type id and the second insert is refused. NOCASE folds the 26 ASCII letters, nothing else.
  std::string TypeId;
  std::string TypeName;
  std::string SaleWay;
  // The column default 'ALL' applies when an insert leaves the column out. A fresh record holds an
  // empty string, which satisfies NOT NULL and is stored as it is, so code that writes this field
  // has to set ALL itself.
  std::string BranchClsno;
  // Kept as float, so comparing it with a double literal fails: 0.95f widened is not equal to
  // 0.95. Compare against a float literal or with a tolerance. The JSON codec writes it back as
  // 0.95.
  float Discount = 0;
  std::string OperId;
  // Text here, while TRmVipGood and others keep the same-named column as a TimePoint. Copying
  // between the records needs a conversion.
  std::string OperDate;
  std::string AccFlag;
  float AccAmt = 0;
  float SaleAmt = 0;
  // A whole-number column held in a float, which is exact for whole numbers up to 16777216.
  float LimitTimes = 0;
  std::string CardType;
  std::string IcType;
  std::string SavingFlag;
  std::string Memo;
  // An integer here but text in TRmVipInfo, under the same JSON key price_type.
  int32_t PriceType = 0;
  std::string ItemFlag;
  float UpdateAcc = 0;
  float UpdateAmt = 0;
  std::string QuotaType;
  // Not part of the key in spite of its name. The declared type "long" gets numeric affinity in
  // SQLite, which stores whole numbers as 64-bit integers, matching the field.
  int64_t PkId = 0;
};

// The specialization has to follow the complete struct, since it takes member pointers, and has to
// be seen before anything uses Describe for the type. A struct member with no entry in the field
// list still compiles, but code that walks the list does not see it, so a new member needs both.
template <>
struct Describe<TRmVipType> {
  // A static constexpr member is implicitly inline, so the header can be included in many source
  // files without a separate definition.
  static constexpr std::string_view table = TRmVipType::TableName();
  // The column names in this text are not checked by the compiler. Renaming a key column means
  // changing it here as well as in its Field entry, and the entries flagged Key must stay the same
  // set as the list in the brackets.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_TYPE primary key (type_id)";
  // An entry gives the member's name, its pointer, the column, the column's SQL type, the JSON key
  // and, for some, a flag. JSON keys are written in the order of the list, so moving an entry
  // changes the text. For this type and TRmVipInfo the JSON key of a stored column is the column
  // name itself.
  static constexpr auto fields = Fields(
      Field{"TypeId", &TRmVipType::TypeId, "type_id", "varchar(2) not NULL collate nocase",
            "type_id", Key},
      Field{"TypeName", &TRmVipType::TypeName, "type_name", "varchar(30) NULL collate nocase",
            "type_name"},
      Field{"SaleWay", &TRmVipType::SaleWay, "sale_way", "varchar(1) NULL collate nocase",
            "sale_way"},
      Field{"BranchClsno", &TRmVipType::BranchClsno, "branch_clsno",
            "varchar(3) NOT NULL DEFAULT 'ALL' collate nocase", "branch_clsno"},
      Field{"Discount", &TRmVipType::Discount, "discount", "numeric(5,4) null", "discount"},
      Field{"OperId", &TRmVipType::OperId, "oper_id", "varchar(6) NULL collate nocase", "oper_id"},
      Field{"OperDate", &TRmVipType::OperDate, "oper_date", "datetime null", "oper_date"},
      Field{"AccFlag", &TRmVipType::AccFlag, "acc_flag", "varchar(1) NULL collate nocase",
            "acc_flag"},
      Field{"AccAmt", &TRmVipType::AccAmt, "acc_amt", "numeric(16,4) null", "acc_amt"},
      Field{"SaleAmt", &TRmVipType::SaleAmt, "sale_amt", "numeric(16,4) null", "sale_amt"},
      Field{"LimitTimes", &TRmVipType::LimitTimes, "limit_times", "numeric(16) null",
            "limit_times"},
      Field{"CardType", &TRmVipType::CardType, "card_type", "varchar(40) NULL collate nocase",
            "card_type"},
      Field{"IcType", &TRmVipType::IcType, "ic_type", "varchar(40) NULL collate nocase", "ic_type"},
      Field{"SavingFlag", &TRmVipType::SavingFlag, "saving_flag", "varchar(1) NULL collate nocase",
            "saving_flag"},
      Field{"Memo", &TRmVipType::Memo, "memo", "varchar(60) NULL collate nocase", "memo"},
      Field{"PriceType", &TRmVipType::PriceType, "price_type", "integer null", "price_type"},
      Field{"ItemFlag", &TRmVipType::ItemFlag, "item_flag", "varchar(1) NULL collate nocase",
            "item_flag"},
      Field{"UpdateAcc", &TRmVipType::UpdateAcc, "update_acc", "numeric(16,4) null", "update_acc"},
      Field{"UpdateAmt", &TRmVipType::UpdateAmt, "update_amt", "numeric(16,4) null", "update_amt"},
      Field{"QuotaType", &TRmVipType::QuotaType, "quota_type", "varchar(6) NULL collate nocase",
            "quota_type"},
      Field{"PkId", &TRmVipType::PkId, "PkId", "long default(0)", "PkId"});
};

// Member records.
struct TRmVipInfo {  // "t_rm_vip_info"
  static constexpr std::string_view TableName() { return "t_rm_vip_info"; }

  // This is the unique id. CardNo beside it is required but carries no unique constraint, so the
  // table accepts two rows with one card number and a search by number has to expect more than
  // one.
  std::string CardId;
  std::string CardNo;
  std::string CardType;
  // The declared length of 8 is documentation to SQLite, which neither cuts nor refuses longer
  // text. A reader with a fixed width must shorten the name itself.
  std::string VipName;
  std::string VipSex;
  std::string VipTel;
  std::string Mobile;
  std::string VipEmail;
  std::string SocialId;
  std::string BthFlag;
  // The date fields of this record are plain text. Comparing them as strings gives time order only
  // while they share one zero-padded, year-first form; an unpadded month 9 would sort after month
  // 10. An empty string sorts before them all.
  std::string Birthday;
  std::string VipAdd;
  std::string VipZip;
  // Double, as are most stored amounts of the record, because it keeps cents on large sums:
  // 170000.07 stays as written, where the nearest float is 170000.0625.
  double VipTax = 0;
  std::string VipStartDate;
  std::string VipEndDate;
  std::string SavStartDate;
  std::string SavEndDate;
  int32_t UseNum = 0;
  double SaveAmt = 0;
  // The column is varchar(40), which has text affinity in SQLite, so a number put there is stored
  // as text. Ordering by the column in SQL then goes by characters, with 9 after 10, unless the
  // query casts it to a number first.
  double ResidualAmt = 0;
  double ConsumAmt = 0;
  int32_t ConsumCount = 0;
  std::string CardStatus;
  // This value, AccNum and DecNum are three independent columns. The struct has no method that
  // derives one from another, so code that changes the points must write every one of them it
  // wants kept in step.
  double NowAccNum = 0;
  double AccNum = 0;
  double DecNum = 0;
  std::string BranchNo;
  std::string OperDate;
  // Its entry in the field list carries Secret, the one use of that flag in this header. Keep the
  // flag when the entry is moved or copied.
  std::string Pass;
  std::string FatherCard;
  float ItemAmt = 0;
  std::string SourceCardId;
  std::string Marriage;
  std::string Duty;
  std::string Degree;
  std::string VipCredentials;
  std::string VipWork;
  std::string VipIntent;
  std::string Photo;
  std::string PictureType;
  std::string VipAdd1;
  std::string Memo;
  std::string VipAdd2;
  std::string VipSpecDate1;
  std::string VipSpecDate2;
  std::string VipSpecDate3;
  std::string OperId;
  std::string ModifyDate;
  std::string ComFlag;
  std::string Homeplace;
  std::string RegPlace;
  std::string LivePlace;
  std::string VipZjm;
  std::string Company;
  std::string Favor;
  // The column and the JSON key start with a small i, unlike the member. Decoding accepts either
  // spelling because keys fall back to a match without regard to case; encoding writes isKZ.
  std::string IsKZ;
  std::string Openid;
  std::string ZfbUserId;
  // The column default of 0 covers an insert that omits the column. A row may still hold NULL if
  // one is written explicitly, since the column is not declared NOT NULL.
  float ChangeAmt = 0;
  std::string SaleId;
  float GWQAmt = 0;
  std::string FaceId;
  std::string MobileMantissa;
  // The stored columns end just above. A member added for the table needs a column name and SQL
  // type in its entry, while one added from here on exists in the record and its JSON and is gone
  // when the row is read from the table again.
  std::string SaleWay;         // working field, JSON only
  // Text here but int32_t in TRmVipType. Assigning that integer directly compiles and is wrong:
  // std::string takes it as one character, so 2 becomes the character with code 2 and not "2". Use
  // std::to_string.
  std::string PriceType;       // working field, JSON only
  // Starts at 0, not 1. Code that uses it as a factor must first make sure it was filled, or a
  // price of 100 becomes 0.
  float Discount = 0;          // working field, JSON only
  int32_t SavFlag = 0;         // working field, JSON only
  // An integer here, while TRmVipType keeps its AccFlag as text, under the same JSON key acc_flag.
  // Carrying the value across needs parsing, with a rule for empty text.
  int32_t AccFlag = 0;         // working field, JSON only
  int32_t AccPay = 0;          // working field, JSON only
  double CurAccPoint = 0;      // working field, JSON only
  double CurAccAmount = 0;     // working field, JSON only
  double RebateAmount = 0;     // working field, JSON only
  double RebateBalance = 0;    // working field, JSON only
  double RechargeAmount = 0;   // working field, JSON only
  double RechargeBalance = 0;  // working field, JSON only
  double PettyBalance = 0;     // working field, JSON only
  std::string RebateEndDate;   // working field, JSON only
  // Unlike IsValidity below, this flag is an integer, so its JSON value has to be a number. The
  // codec refuses true for an int32_t field and leaves it at 0.
  int32_t BindRealCard = 0;    // working field, JSON only
  std::string CardTypeName;    // working field, JSON only
  std::string BranchName;      // working field, JSON only
  std::string CardStatusName;  // working field, JSON only
  // False is also the starting value, so it does not tell a card found invalid from one not looked
  // at yet.
  bool IsValidity = false;     // working field, JSON only
  // Working fields, JSON only: the member's coupons, the coupons chosen for the bill, the points
  // text, and the back office's certificate answer kept as it came.
  std::vector<DVResult> VipCouponList;
  // Holds DVResult objects of its own, not references into VipCouponList. Changing a coupon in one
  // list leaves the other as it was. Being a plain vector it also has no absent state: no
  // selection and an empty selection look the same.
  std::vector<DVResult> SelectedCouponList;
  // Free text beside the numeric points fields; changing those numbers does not update it.
  std::string AccDesc;
  // A default Json is null, so check is_object or contains before reading. On a non-const record
  // operator[] with a key turns the null into an object and adds the key, which then travels with
  // the JSON of the record.
  Json GiftInfo;
};

// The entries come in two runs, first the stored columns and then the working fields. The JSON
// covers both, so a record read from the table encodes its working fields too, at whatever value
// they hold at that moment.
template <>
struct Describe<TRmVipInfo> {
  static constexpr std::string_view table = TRmVipInfo::TableName();
  // Only card_id is indexed by the key. A search by mobile number, card number or open id gets no
  // help from it.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_INFO primary key (card_id)";
  // The JSON keys do not follow one style: most are in snake case, a few keep the column's own
  // capitals, and the last working fields use vipCouponList, selectedCouponList, AccDesc and
  // GiftInfo. They are part of the exchanged text, so do not even them out.
  static constexpr auto fields = Fields(
      Field{"CardId", &TRmVipInfo::CardId, "card_id", "varchar(20) not NULL collate nocase",
            "card_id", Key},
      Field{"CardNo", &TRmVipInfo::CardNo, "card_no", "varchar(20) not NULL collate nocase",
            "card_no"},
      Field{"CardType", &TRmVipInfo::CardType, "card_type", "varchar(2) NULL collate nocase",
            "card_type"},
      Field{"VipName", &TRmVipInfo::VipName, "vip_name", "varchar(8) NULL collate nocase",
            "vip_name"},
      Field{"VipSex", &TRmVipInfo::VipSex, "vip_sex", "varchar(2) NULL collate nocase", "vip_sex"},
      Field{"VipTel", &TRmVipInfo::VipTel, "vip_tel", "varchar(20) NULL collate nocase", "vip_tel"},
      Field{"Mobile", &TRmVipInfo::Mobile, "mobile", "varchar(50) NULL collate nocase", "mobile"},
      Field{"VipEmail", &TRmVipInfo::VipEmail, "vip_email", "varchar(30) NULL collate nocase",
            "vip_email"},
      Field{"SocialId", &TRmVipInfo::SocialId, "social_id", "varchar(18) NULL collate nocase",
            "social_id"},
      Field{"BthFlag", &TRmVipInfo::BthFlag, "bth_flag", "varchar(1) NULL collate nocase",
            "bth_flag"},
      Field{"Birthday", &TRmVipInfo::Birthday, "birthday", "datetime null", "birthday"},
      Field{"VipAdd", &TRmVipInfo::VipAdd, "vip_add", "varchar(80) NULL collate nocase", "vip_add"},
      Field{"VipZip", &TRmVipInfo::VipZip, "vip_zip", "varchar(10) NULL collate nocase", "vip_zip"},
      Field{"VipTax", &TRmVipInfo::VipTax, "vip_tax", "numeric(12,2) null", "vip_tax"},
      Field{"VipStartDate", &TRmVipInfo::VipStartDate, "vip_start_date", "datetime null",
            "vip_start_date"},
      Field{"VipEndDate", &TRmVipInfo::VipEndDate, "vip_end_date", "datetime null", "vip_end_date"},
      Field{"SavStartDate", &TRmVipInfo::SavStartDate, "sav_start_date", "datetime null",
            "sav_start_date"},
      Field{"SavEndDate", &TRmVipInfo::SavEndDate, "sav_end_date", "datetime null", "sav_end_date"},
      Field{"UseNum", &TRmVipInfo::UseNum, "use_num", "int null", "use_num"},
      Field{"SaveAmt", &TRmVipInfo::SaveAmt, "save_amt", "numeric(12,2) null", "save_amt"},
      Field{"ResidualAmt", &TRmVipInfo::ResidualAmt, "residual_amt",
            "varchar(40) NULL collate nocase", "residual_amt"},
      Field{"ConsumAmt", &TRmVipInfo::ConsumAmt, "consum_amt", "numeric(12,2) null", "consum_amt"},
      Field{"ConsumCount", &TRmVipInfo::ConsumCount, "consum_count", "int null", "consum_count"},
      Field{"CardStatus", &TRmVipInfo::CardStatus, "card_status", "varchar(1) NULL collate nocase",
            "card_status"},
      Field{"NowAccNum", &TRmVipInfo::NowAccNum, "now_acc_num", "numeric(10,2) null",
            "now_acc_num"},
      Field{"AccNum", &TRmVipInfo::AccNum, "acc_num", "numeric(10,2) null", "acc_num"},
      Field{"DecNum", &TRmVipInfo::DecNum, "dec_num", "numeric(10,2) null", "dec_num"},
      Field{"BranchNo", &TRmVipInfo::BranchNo, "branch_no", "varchar(6) NULL collate nocase",
            "branch_no"},
      Field{"OperDate", &TRmVipInfo::OperDate, "oper_date", "datetime null", "oper_date"},
      Field{"Pass", &TRmVipInfo::Pass, "pass", "varchar(40) NULL collate nocase", "pass", Secret},
      Field{"FatherCard", &TRmVipInfo::FatherCard, "father_card", "varchar(20) NULL collate nocase",
            "father_card"},
      Field{"ItemAmt", &TRmVipInfo::ItemAmt, "item_amt", "numeric(12,2) null", "item_amt"},
      Field{"SourceCardId", &TRmVipInfo::SourceCardId, "source_card_id",
            "varchar(20) NULL collate nocase", "source_card_id"},
      Field{"Marriage", &TRmVipInfo::Marriage, "marriage", "varchar(20) NULL collate nocase",
            "marriage"},
      Field{"Duty", &TRmVipInfo::Duty, "duty", "varchar(20) NULL collate nocase", "duty"},
      Field{"Degree", &TRmVipInfo::Degree, "degree", "varchar(20) NULL collate nocase", "degree"},
      Field{"VipCredentials", &TRmVipInfo::VipCredentials, "vip_credentials",
            "varchar(1) NULL collate nocase", "vip_credentials"},
      Field{"VipWork", &TRmVipInfo::VipWork, "vip_work", "varchar(1) NULL collate nocase",
            "vip_work"},
      Field{"VipIntent", &TRmVipInfo::VipIntent, "vip_intent", "varchar(1) NULL collate nocase",
            "vip_intent"},
      Field{"Photo", &TRmVipInfo::Photo, "photo", "varchar(128) NULL collate nocase", "photo"},
      Field{"PictureType", &TRmVipInfo::PictureType, "picture_type",
            "varchar(4) NULL collate nocase", "picture_type"},
      Field{"VipAdd1", &TRmVipInfo::VipAdd1, "vip_add1", "varchar(128) NULL collate nocase",
            "vip_add1"},
      Field{"Memo", &TRmVipInfo::Memo, "memo", "varchar(60) NULL collate nocase", "memo"},
      Field{"VipAdd2", &TRmVipInfo::VipAdd2, "vip_add2", "varchar(128) NULL collate nocase",
            "vip_add2"},
      Field{"VipSpecDate1", &TRmVipInfo::VipSpecDate1, "vip_spec_date1", "datetime null",
            "vip_spec_date1"},
      Field{"VipSpecDate2", &TRmVipInfo::VipSpecDate2, "vip_spec_date2", "datetime null",
            "vip_spec_date2"},
      Field{"VipSpecDate3", &TRmVipInfo::VipSpecDate3, "vip_spec_date3", "datetime null",
            "vip_spec_date3"},
      Field{"OperId", &TRmVipInfo::OperId, "oper_id", "varchar(6) NULL collate nocase", "oper_id"},
      Field{"ModifyDate", &TRmVipInfo::ModifyDate, "modify_date", "datetime null", "modify_date"},
      Field{"ComFlag", &TRmVipInfo::ComFlag, "com_flag", "varchar(1) NULL collate nocase",
            "com_flag"},
      Field{"Homeplace", &TRmVipInfo::Homeplace, "homeplace", "varchar(20) NULL collate nocase",
            "homeplace"},
      Field{"RegPlace", &TRmVipInfo::RegPlace, "reg_place", "varchar(20) NULL collate nocase",
            "reg_place"},
      Field{"LivePlace", &TRmVipInfo::LivePlace, "live_place", "varchar(20) NULL collate nocase",
            "live_place"},
      Field{"VipZjm", &TRmVipInfo::VipZjm, "vip_zjm", "varchar(10) NULL collate nocase", "vip_zjm"},
      Field{"Company", &TRmVipInfo::Company, "company", "varchar(40) NULL collate nocase",
            "company"},
      Field{"Favor", &TRmVipInfo::Favor, "favor", "varchar(50) NULL collate nocase", "favor"},
      Field{"IsKZ", &TRmVipInfo::IsKZ, "isKZ", "varchar(1) NULL collate nocase", "isKZ"},
      Field{"Openid", &TRmVipInfo::Openid, "openid", "varchar(60) NULL collate nocase", "openid"},
      Field{"ZfbUserId", &TRmVipInfo::ZfbUserId, "zfb_user_id", "varchar(60) NULL collate nocase",
            "zfb_user_id"},
      Field{"ChangeAmt", &TRmVipInfo::ChangeAmt, "change_amt", "numeric(16,4) default(0)",
            "change_amt"},
      Field{"SaleId", &TRmVipInfo::SaleId, "sale_id", "varchar(6) NULL collate nocase", "sale_id"},
      Field{"GWQAmt", &TRmVipInfo::GWQAmt, "GWQAmt", "numeric(16,4) default(0)", "GWQAmt"},
      Field{"FaceId", &TRmVipInfo::FaceId, "face_id", "varchar(50) null collate nocase", "face_id"},
      Field{"MobileMantissa", &TRmVipInfo::MobileMantissa, "mobile_mantissa",
            "varchar(20) NULL collate nocase", "mobile_mantissa"},
      Field{"SaleWay", &TRmVipInfo::SaleWay, "", "", "sale_way"},
      Field{"PriceType", &TRmVipInfo::PriceType, "", "", "price_type"},
      Field{"Discount", &TRmVipInfo::Discount, "", "", "discount"},
      Field{"SavFlag", &TRmVipInfo::SavFlag, "", "", "sav_flag"},
      Field{"AccFlag", &TRmVipInfo::AccFlag, "", "", "acc_flag"},
      Field{"AccPay", &TRmVipInfo::AccPay, "", "", "acc_pay"},
      Field{"CurAccPoint", &TRmVipInfo::CurAccPoint, "", "", "cur_acc_point"},
      Field{"CurAccAmount", &TRmVipInfo::CurAccAmount, "", "", "cur_acc_amount"},
      Field{"RebateAmount", &TRmVipInfo::RebateAmount, "", "", "rebate_amount"},
      Field{"RebateBalance", &TRmVipInfo::RebateBalance, "", "", "rebate_balance"},
      Field{"RechargeAmount", &TRmVipInfo::RechargeAmount, "", "", "recharge_amount"},
      Field{"RechargeBalance", &TRmVipInfo::RechargeBalance, "", "", "recharge_balance"},
      Field{"PettyBalance", &TRmVipInfo::PettyBalance, "", "", "petty_balance"},
      Field{"RebateEndDate", &TRmVipInfo::RebateEndDate, "", "", "rebate_end_date"},
      Field{"BindRealCard", &TRmVipInfo::BindRealCard, "", "", "bind_real_card"},
      Field{"CardTypeName", &TRmVipInfo::CardTypeName, "", "", "card_type_name"},
      Field{"BranchName", &TRmVipInfo::BranchName, "", "", "branch_name"},
      Field{"CardStatusName", &TRmVipInfo::CardStatusName, "", "", "card_status_name"},
      Field{"IsValidity", &TRmVipInfo::IsValidity, "", "", "is_validity"},
      Field{"VipCouponList", &TRmVipInfo::VipCouponList, "", "", "vipCouponList"},
      Field{"SelectedCouponList", &TRmVipInfo::SelectedCouponList, "", "", "selectedCouponList"},
      Field{"AccDesc", &TRmVipInfo::AccDesc, "", "", "AccDesc"},
      Field{"GiftInfo", &TRmVipInfo::GiftInfo, "", "", "GiftInfo"});
};

// Discount of a member type per item class.
struct TRmVipClsDiscount {  // "t_rm_vip_cls_discount"
  static constexpr std::string_view TableName() { return "t_rm_vip_cls_discount"; }

  // Holds a member type's id. No foreign key is declared, so the table accepts a type that does
  // not exist, and removing a type leaves its rows here.
  std::string VipType;
  std::string ClsNo;
  std::string ClsName;
  // The column is declared numeric(3,2) where the member type's own discount has numeric(5,4).
  // SQLite does not round to the declared scale, so 0.8888 would be stored in full, and code that
  // relies on two decimals must round before it writes.
  float Discount = 0;
};

template <>
struct Describe<TRmVipClsDiscount> {
  static constexpr std::string_view table = TRmVipClsDiscount::TableName();
  // One row per pair of type and class. Because vip_type comes first, the key's index also serves
  // a search by type alone, but a search by class alone cannot start from it.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_CLS_DISCOUNT primary key (vip_type, cls_no)";
  // From this type on, the JSON keys are the member names and not the column names: the text says
  // VipType, the table says vip_type.
  static constexpr auto fields = Fields(
      Field{"VipType", &TRmVipClsDiscount::VipType, "vip_type",
            "varchar(10) not NULL collate nocase", "VipType", Key},
      Field{"ClsNo", &TRmVipClsDiscount::ClsNo, "cls_no", "varchar(10) not NULL collate nocase",
            "ClsNo", Key},
      Field{"ClsName", &TRmVipClsDiscount::ClsName, "cls_name", "varchar(50) collate nocase",
            "ClsName"},
      Field{"Discount", &TRmVipClsDiscount::Discount, "discount", "numeric(3,2)", "Discount"});
};

// Points rules of a member type per points kind and item class.
struct TRmVipSet {  // "t_rm_vip_set"
  static constexpr std::string_view TableName() { return "t_rm_vip_set"; }

  std::string VipType;
  // Its column is char(1) with no collate clause, so a and A are different kinds here, although
  // the two other key columns ignore case.
  std::string JfType;
  std::string VipItemCls;
  // The struct does not enforce that LowAmt is at most HighAmt, and both start at 0. A range test
  // that includes both ends matches only the amount 0 on an unfilled record.
  float LowAmt = 0;
  float HighAmt = 0;
  float VipAmt = 0;
  // An integer, so a fractional number of points has no place here; the amount beside it can carry
  // four decimals.
  int32_t VipNum = 0;
  std::string Memo;
};

template <>
struct Describe<TRmVipSet> {
  static constexpr std::string_view table = TRmVipSet::TableName();
  // The amounts are outside the key, so a type, kind and class have one range between them. A
  // second range, say 100 to 200 next to 0 to 100, is refused as a duplicate.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_SET primary key (vip_type, jf_type, vip_item_cls)";
  static constexpr auto fields = Fields(
      Field{"VipType", &TRmVipSet::VipType, "vip_type", "varchar(2) NOT NULL collate nocase",
            "VipType", Key},
      Field{"JfType", &TRmVipSet::JfType, "jf_type", "char(1) NOT NULL", "JfType", Key},
      Field{"VipItemCls", &TRmVipSet::VipItemCls, "vip_item_cls",
            "varchar(20) NOT NULL collate nocase", "VipItemCls", Key},
      Field{"LowAmt", &TRmVipSet::LowAmt, "low_amt", "numeric(16, 4) NULL", "LowAmt"},
      Field{"HighAmt", &TRmVipSet::HighAmt, "high_amt", "numeric(16, 4) NULL", "HighAmt"},
      Field{"VipAmt", &TRmVipSet::VipAmt, "vip_amt", "numeric(16, 4) NULL", "VipAmt"},
      Field{"VipNum", &TRmVipSet::VipNum, "vip_num", "int NULL", "VipNum"},
      Field{"Memo", &TRmVipSet::Memo, "memo", "varchar(40) NULL collate nocase", "Memo"});
};

// Parameters of a member type (id, name, value).
struct TRmVipReference {  // "t_rm_vip_reference"
  static constexpr std::string_view TableName() { return "t_rm_vip_reference"; }

  // The same parameter id may appear under several member types, so a lookup needs the type and
  // the id together.
  std::string VipType;
  std::string SysVarId;
  std::string SysVarName;
  // The value is text whatever the parameter means. The reader converts it and has to settle what
  // an empty or malformed value counts as.
  std::string SysVarValue;
  std::string Memo;
};

template <>
struct Describe<TRmVipReference> {
  static constexpr std::string_view table = TRmVipReference::TableName();
  // Both key columns ignore case, so a parameter id that differs from another in capitals alone
  // cannot be added to the same type.
  static constexpr std::string_view constraints =
      "constraint pk_t_rm_vip_reference primary key (vip_type, sys_var_id)";
  // SysVarName and Memo are nullable and outside the key, so look a parameter up by SysVarId and
  // not by its name.
  static constexpr auto fields = Fields(
      Field{"VipType", &TRmVipReference::VipType, "vip_type", "varchar(2) NOT NULL collate nocase",
            "VipType", Key},
      Field{"SysVarId", &TRmVipReference::SysVarId, "sys_var_id",
            "varchar(20) NOT NULL collate nocase", "SysVarId", Key},
      Field{"SysVarName", &TRmVipReference::SysVarName, "sys_var_name",
            "varchar(40) NULL collate nocase", "SysVarName"},
      Field{"SysVarValue", &TRmVipReference::SysVarValue, "sys_var_value",
            "varchar(80) NULL collate nocase", "SysVarValue"},
      Field{"Memo", &TRmVipReference::Memo, "memo", "varchar(60) NULL collate nocase", "Memo"});
};

// Member goods of a branch: member quantities, limits and validity per item.
struct TRmVipGood {  // "t_rm_vip_good"
  static constexpr std::string_view TableName() { return "t_rm_vip_good"; }

  // The branch is part of the key, so the same item is listed once more for each further branch
  // that offers it.
  std::string BranchNo;
  std::string ItemNo;
  float VgNum = 0;
  float VgVipNum = 0;
  // A default TimePoint is the epoch of its clock, a real moment and not a mark for a missing
  // date. The two dates belong to the key, so they have to be set before the row is written; two
  // unfilled rows for one item would collide.
  TimePoint VgBdate{};
  TimePoint VgEdate{};
  // A float cannot show NULL, which the column allows, apart from 0. If no limit and a limit of
  // zero must differ, the field alone does not carry that.
  float VgLimitNum = 0;
  std::string OperId;
  TimePoint OperDate{};
  std::string BranchFlag;
  float VgVipCash = 0;
  std::string VgType;
  // Not a key column here: the row is found by branch, item and the two dates.
  float FlowId = 0;
};

template <>
struct Describe<TRmVipGood> {
  static constexpr std::string_view table = TRmVipGood::TableName();
  // With both dates in the key an item can have several periods in one branch. The key stops exact
  // repeats but not overlaps: days 1 to 10 and days 5 to 15 are two valid rows, so a reader may
  // find more than one on day 7.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_GOOD primary key (branch_no, item_no, vg_bdate, vg_edate)";
  // The two date columns are key columns yet declared NULL. SQLite treats NULLs in such a key as
  // distinct, so rows with a NULL date do not count as duplicates of each other.
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TRmVipGood::BranchNo, "branch_no", "varchar(8) NOT NULL collate nocase",
            "BranchNo", Key},
      Field{"ItemNo", &TRmVipGood::ItemNo, "item_no", "varchar(40) NOT NULL collate nocase",
            "ItemNo", Key},
      Field{"VgNum", &TRmVipGood::VgNum, "vg_num", "numeric(16,4) NULL", "VgNum"},
      Field{"VgVipNum", &TRmVipGood::VgVipNum, "vg_vip_num", "numeric(16,4) NULL", "VgVipNum"},
      Field{"VgBdate", &TRmVipGood::VgBdate, "vg_bdate", "datetime NULL", "VgBdate", Key},
      Field{"VgEdate", &TRmVipGood::VgEdate, "vg_edate", "datetime NULL", "VgEdate", Key},
      Field{"VgLimitNum", &TRmVipGood::VgLimitNum, "vg_limit_num", "numeric(16,4) NULL",
            "VgLimitNum"},
      Field{"OperId", &TRmVipGood::OperId, "oper_id", "varchar(6) NOT NULL collate nocase",
            "OperId"},
      Field{"OperDate", &TRmVipGood::OperDate, "oper_date", "datetime NULL", "OperDate"},
      Field{"BranchFlag", &TRmVipGood::BranchFlag, "branch_flag",
            "varchar(1) NOT NULL collate nocase", "BranchFlag"},
      Field{"VgVipCash", &TRmVipGood::VgVipCash, "vg_vip_cash", "numeric(16,4) NULL", "VgVipCash"},
      Field{"VgType", &TRmVipGood::VgType, "vg_type", "varchar(1) NOT NULL collate nocase",
            "VgType"},
      Field{"FlowId", &TRmVipGood::FlowId, "flow_id", "numeric(16,4) NULL", "FlowId"});
};

// Paid membership (plus) subscriptions of a card.
struct TRmVipPlusinfo {  // "t_rm_vip_plusinfo"
  static constexpr std::string_view TableName() { return "t_rm_vip_plusinfo"; }

  // Whoever creates the row supplies this number. The column is NUMERIC(16,0) PRIMARY KEY, and
  // SQLite numbers rows by itself only for a column declared exactly INTEGER PRIMARY KEY. Two
  // records left at 0 collide.
  int32_t FlowId = 0;
  std::string PlusNo;
  // Not unique, so one card may have several subscription rows and the reader has to choose among
  // them, for example by the dates.
  std::string CardId;
  std::string StartDate;
  std::string EndDate;
  // The flag and StopDate are stored separately and nothing keeps them in step, so code that ends
  // a subscription has to write both.
  std::string StopFlag;
  std::string StopDate;
  std::string LastDate;
  std::string TipFlag;
  // Nullable column, and 0 is the field's starting value, so an unset threshold reads as a
  // threshold of zero.
  float LimitConsume = 0;
};

template <>
struct Describe<TRmVipPlusinfo> {
  static constexpr std::string_view table = TRmVipPlusinfo::TableName();
  // The primary key stands in the column type, which is why there is no constraints member. Adding
  // one with a second primary key clause would make SQLite refuse the table.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TRmVipPlusinfo::FlowId, "flow_id", "NUMERIC(16,0) PRIMARY KEY", "FlowId",
            Key},
      Field{"PlusNo", &TRmVipPlusinfo::PlusNo, "plus_no", "VARCHAR(4) null", "PlusNo"},
      Field{"CardId", &TRmVipPlusinfo::CardId, "card_id", "varchar(20)", "CardId"},
      Field{"StartDate", &TRmVipPlusinfo::StartDate, "start_date", "datetime", "StartDate"},
      Field{"EndDate", &TRmVipPlusinfo::EndDate, "end_date", "datetime", "EndDate"},
      Field{"StopFlag", &TRmVipPlusinfo::StopFlag, "stop_flag", "char(1)", "StopFlag"},
      Field{"StopDate", &TRmVipPlusinfo::StopDate, "stop_date", "datetime", "StopDate"},
      Field{"LastDate", &TRmVipPlusinfo::LastDate, "last_date", "datetime", "LastDate"},
      Field{"TipFlag", &TRmVipPlusinfo::TipFlag, "tip_flag", "char(1)", "TipFlag"},
      Field{"LimitConsume", &TRmVipPlusinfo::LimitConsume, "limit_consume", "NUMERIC(16,4) NULL",
            "LimitConsume"});
};

// Item prices of paid membership, kept for the file format; it has no key.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TRmVipPlusIteminfo {  // "t_rm_vip_plus_iteminfo"
  static constexpr std::string_view TableName() { return "t_rm_vip_plus_iteminfo"; }

  // With no key the table accepts the same sheet and item twice, and a repeated import adds rows
  // instead of failing. Rows to be replaced have to be deleted first.
  std::string SheetNo;
  std::string ItemNo;
  float PlusPrice = 0;
  // Text, like the end date below, so a range test needs both to be in the same form as the day it
  // is compared with.
  std::string StartDate;
  std::string EndDate;
  // The four limit columns are null default (0): an insert that omits them stores 0, but one that
  // names them with NULL stores NULL. A query testing for 0 misses the second case.
  float LimitMonthConsume = 0;
  float LimitMonthQty = 0;
  float LimitYearConsume = 0;
  float LimitYearQty = 0;
};

template <>
struct Describe<TRmVipPlusIteminfo> {
  static constexpr std::string_view table = TRmVipPlusIteminfo::TableName();
  // No entry is flagged Key, in line with the table, so there is nothing here by which a single
  // row could be updated or deleted.
  static constexpr auto fields = Fields(
      Field{"SheetNo", &TRmVipPlusIteminfo::SheetNo, "sheet_no", "VARCHAR(20) null", ""},
      Field{"ItemNo", &TRmVipPlusIteminfo::ItemNo, "item_no", "varchar(20)", ""},
      Field{"PlusPrice", &TRmVipPlusIteminfo::PlusPrice, "plus_price", "NUMERIC(16,4)", ""},
      Field{"StartDate", &TRmVipPlusIteminfo::StartDate, "start_date", "datetime", ""},
      Field{"EndDate", &TRmVipPlusIteminfo::EndDate, "end_date", "datetime", ""},
      Field{"LimitMonthConsume", &TRmVipPlusIteminfo::LimitMonthConsume, "limit_month_consume",
            "numeric(16,4) null default (0)", ""},
      Field{"LimitMonthQty", &TRmVipPlusIteminfo::LimitMonthQty, "limit_month_qty",
            "numeric(16,4) null default (0)", ""},
      Field{"LimitYearConsume", &TRmVipPlusIteminfo::LimitYearConsume, "limit_year_consume",
            "numeric(16,4) null default (0)", ""},
      Field{"LimitYearQty", &TRmVipPlusIteminfo::LimitYearQty, "limit_year_qty",
            "numeric(16,4) null default (0)", ""});
};

// Stored-value recharge bonus rules (amount ranges, gifts, coupons).
struct TRmVipSaveset {  // "t_rm_vip_saveset"
  static constexpr std::string_view TableName() { return "t_rm_vip_saveset"; }

  // A whole number kept in a double. The column has 14 digits, and a double holds whole numbers
  // exactly up to 9007199254740992, which has 16, so the id survives. Formatting it with
  // std::to_string would add .000000, so convert it to int64_t first.
  double FlowId = 0;
  // The key is flow_id alone, so the amount ranges of two rules may overlap. A recharge of 100 can
  // fit both 0 to 100 and 100 to 200, and the reader decides which rule counts.
  float StartAmt = 0;
  float EndAmt = 0;
  // The column is NOT NULL. An unset TimePoint is still a value and passes that test, so the table
  // does not catch a forgotten date.
  TimePoint BeginDate{};
  TimePoint EndDate{};
  float SendAmt = 0;
  std::string CardType;
  std::string Memo;
  // One text column of up to 6000 declared characters. Its format is not fixed by the struct, so
  // do not compare it with a single branch number without knowing how it was filled.
  std::string BranchNo;
  float SendAcc = 0;
  int32_t SendCnt = 0;
  // Declared varchar(4), the same width as cert_code in the gift certificate table, but without
  // nocase and without a foreign key.
  std::string SendCertCode;
  int32_t SendCertPerqty = 0;
  // The double C is in the member name and in the JSON key, not in the column, which is
  // Send_cert_cnt. Renaming the member is harmless to the table, but changing the key changes the
  // exchanged text.
  int32_t SendCertCCnt = 0;
  // A list kept as one string. Split it before testing for an entry, because a plain text search
  // for 01 also finds 101.
  std::string ViptypeList;
  std::string AccType;
  std::string SendgList;
  std::string SendgTimetype;
  int32_t SendgDaynum = 0;
  // Nullable in the table, as is the end date. The field has no such state, so an unset value can
  // be mistaken for the epoch moment itself.
  TimePoint SendgStartdate{};
  TimePoint SendgEnddate{};
  std::string SendsList;
  std::string SendType;
  // Declared varchar(4) like the id of TVipCertbagsSet. It is a separate set of three fields from
  // the single certificate above, with its own quantity and count.
  std::string SendCertbagId;
  int32_t SendCertbagPerqty = 0;
  int32_t SendCertbagCnt = 0;
};

template <>
struct Describe<TRmVipSaveset> {
  static constexpr std::string_view table = TRmVipSaveset::TableName();
  // Only flow_id is unique, so entering the same rule again under a new number is accepted and
  // both rows stand.
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_VIP_SAVESET primary key (flow_id)";
  // Three columns are spelled with a capital S. SQL ignores the case of column names, but C++ code
  // that looks for a column by comparing strings does not.
  static constexpr auto fields = Fields(
      Field{"FlowId", &TRmVipSaveset::FlowId, "flow_id", "numeric(14, 0) NOT NULL", "FlowId", Key},
      Field{"StartAmt", &TRmVipSaveset::StartAmt, "start_amt", "numeric(16, 4) NULL", "StartAmt"},
      Field{"EndAmt", &TRmVipSaveset::EndAmt, "end_amt", "numeric(16, 4) NULL", "EndAmt"},
      Field{"BeginDate", &TRmVipSaveset::BeginDate, "begin_date", "datetime NOT NULL", "BeginDate"},
      Field{"EndDate", &TRmVipSaveset::EndDate, "end_date", "datetime NOT NULL", "EndDate"},
      Field{"SendAmt", &TRmVipSaveset::SendAmt, "send_amt", "numeric(16, 4) NULL", "SendAmt"},
      Field{"CardType", &TRmVipSaveset::CardType, "card_type", "varchar(60) NULL", "CardType"},
      Field{"Memo", &TRmVipSaveset::Memo, "memo", "varchar(60) NULL", "Memo"},
      Field{"BranchNo", &TRmVipSaveset::BranchNo, "branch_no", "varchar(6000) NULL", "BranchNo"},
      Field{"SendAcc", &TRmVipSaveset::SendAcc, "send_acc", "numeric(16, 2) NULL", "SendAcc"},
      Field{"SendCnt", &TRmVipSaveset::SendCnt, "send_cnt", "int NULL", "SendCnt"},
      Field{"SendCertCode", &TRmVipSaveset::SendCertCode, "Send_Cert_code", "varchar(4) NULL",
            "SendCertCode"},
      Field{"SendCertPerqty", &TRmVipSaveset::SendCertPerqty, "Send_cert_perqty", "int NULL",
            "SendCertPerqty"},
      Field{"SendCertCCnt", &TRmVipSaveset::SendCertCCnt, "Send_cert_cnt", "int NULL",
            "SendCertCCnt"},
      Field{"ViptypeList", &TRmVipSaveset::ViptypeList, "viptype_list", "varchar(2000) NULL",
            "ViptypeList"},
      Field{"AccType", &TRmVipSaveset::AccType, "acc_type", "varchar(1) NULL", "AccType"},
      Field{"SendgList", &TRmVipSaveset::SendgList, "sendg_list", "varchar(250) NULL", "SendgList"},
      Field{"SendgTimetype", &TRmVipSaveset::SendgTimetype, "sendg_timetype", "varchar(1) NULL",
            "SendgTimetype"},
      Field{"SendgDaynum", &TRmVipSaveset::SendgDaynum, "sendg_daynum", "int NULL", "SendgDaynum"},
      Field{"SendgStartdate", &TRmVipSaveset::SendgStartdate, "sendg_startdate", "datetime NULL",
            "SendgStartdate"},
      Field{"SendgEnddate", &TRmVipSaveset::SendgEnddate, "sendg_enddate", "datetime NULL",
            "SendgEnddate"},
      Field{"SendsList", &TRmVipSaveset::SendsList, "sends_list", "varchar(250) NULL", "SendsList"},
      Field{"SendType", &TRmVipSaveset::SendType, "send_type", "varchar(1) NULL", "SendType"},
      Field{"SendCertbagId", &TRmVipSaveset::SendCertbagId, "send_certbag_id", "varchar(4) NULL",
            "SendCertbagId"},
      Field{"SendCertbagPerqty", &TRmVipSaveset::SendCertbagPerqty, "send_certbag_perqty",
            "int NULL", "SendCertbagPerqty"},
      Field{"SendCertbagCnt", &TRmVipSaveset::SendCertbagCnt, "send_certbag_cnt", "int NULL",
            "SendCertbagCnt"});
};

// Share of stored value that may pay per member type and item kind.
struct TRmVipSavePaySet {  // "t_rm_vip_save_pay_set"
  static constexpr std::string_view TableName() { return "t_rm_vip_save_pay_set"; }

  // None of the three key columns has a collate clause, so they compare by exact bytes, while
  // vip_type in TRmVipClsDiscount ignores case. When SQLite compares two columns the left one's
  // collation applies, so a join between them can depend on which is written first.
  std::string VipType;
  std::string SetType;
  std::string TypeNo;
  // Required by the table but 0 in a fresh record, so a row written without setting it is accepted
  // with a rate of 0.
  float PayRate = 0;
};

template <>
struct Describe<TRmVipSavePaySet> {
  static constexpr std::string_view table = TRmVipSavePaySet::TableName();
  // The set type is part of the key, so the same number may appear once for each kind: a class 05
  // and an item 05 under one member type are two rows.
  static constexpr std::string_view constraints =
      "constraint PK_rm_vip_save_pay_set primary key (vip_type, set_type, type_no)";
  static constexpr auto fields = Fields(
      Field{"VipType", &TRmVipSavePaySet::VipType, "vip_type", "VARCHAR(2) NOT NULL", "VipType",
            Key},
      Field{"SetType", &TRmVipSavePaySet::SetType, "set_type", "CHAR(1) NOT NULL", "SetType", Key},
      Field{"TypeNo", &TRmVipSavePaySet::TypeNo, "type_no", "VARCHAR(20) NOT NULL", "TypeNo", Key},
      Field{"PayRate", &TRmVipSavePaySet::PayRate, "pay_rate", "NUMERIC(16,4) NOT NULL",
            "PayRate"});
};

// Member special-price sheets with their limits.
struct TrmVipSpePriceMaster {  // "t_rm_vip_speprice_master"
  static constexpr std::string_view TableName() { return "t_rm_vip_speprice_master"; }

  // Names the sheet to its rows in TrmVipSpePriceDetail. Nothing in the tables enforces the link,
  // so delete or replace a sheet and its details together, best in one transaction.
  std::string SheetNo;
  std::string SheetMemo;
  std::string BeginDate;
  std::string EndDate;
  std::string VipType;
  std::string OperDate;
  std::string OperMan;
  // The confirm and stop columns may be NULL, while begin, end and operation dates may not. In the
  // record a missing date is an empty string, which must not be written into a required column as
  // if it were a date.
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  // An int32_t here and in the birthday plan, but text in the points-gift and points-rule sheets,
  // so code shared between the sheet types has to convert.
  int32_t ApproveFlag = 0;
  int32_t ModelType = 0;
  // This limit and the two below it are NOT NULL, so the table cannot use NULL to mean unlimited
  // for them.
  float TotalLimitQty = 0;
  float VipLimitQty = 0;
  float DayLimitQty = 0;
  std::string BranchNo;
  // Nullable with default 0, unlike the three limits above. The field is 0 for a fresh record, the
  // same as the column default.
  float ItemLimitQty = 0;
  // The column default is '0', but the field starts as an empty string. Comparing with "0"
  // therefore fails for a record that was built in memory and not filled.
  std::string ItemSpecFlag;
};

template <>
struct Describe<TrmVipSpePriceMaster> {
  static constexpr std::string_view table = TrmVipSpePriceMaster::TableName();
  // sheet_no declares the key inside its own column type, so there is no constraints member. It
  // has no collate clause, so S1 and s1 are two different sheets.
  static constexpr auto fields = Fields(
      Field{"SheetNo", &TrmVipSpePriceMaster::SheetNo, "sheet_no", "VARCHAR(20) PRIMARY KEY",
            "SheetNo", Key},
      Field{"SheetMemo", &TrmVipSpePriceMaster::SheetMemo, "sheet_memo",
            "NVARCHAR(200) NOT NULL collate nocase", "SheetMemo"},
      Field{"BeginDate", &TrmVipSpePriceMaster::BeginDate, "begin_date", "DATETIME NOT NULL",
            "BeginDate"},
      Field{"EndDate", &TrmVipSpePriceMaster::EndDate, "end_date", "DATETIME NOT NULL", "EndDate"},
      Field{"VipType", &TrmVipSpePriceMaster::VipType, "vip_type",
            "VARCHAR(6) NOT NULL collate nocase", "VipType"},
      Field{"OperDate", &TrmVipSpePriceMaster::OperDate, "oper_date", "DATETIME NOT NULL",
            "OperDate"},
      Field{"OperMan", &TrmVipSpePriceMaster::OperMan, "oper_man", "VARCHAR(60) NOT NULL",
            "OperMan"},
      Field{"ConfirmDate", &TrmVipSpePriceMaster::ConfirmDate, "confirm_date", "DATETIME NULL",
            "ConfirmDate"},
      Field{"ConfirmMan", &TrmVipSpePriceMaster::ConfirmMan, "confirm_man", "VARCHAR(6) NULL",
            "ConfirmMan"},
      Field{"StopDate", &TrmVipSpePriceMaster::StopDate, "stop_date", "DATETIME NULL", "StopDate"},
      Field{"StopMan", &TrmVipSpePriceMaster::StopMan, "stop_man", "VARCHAR(6) NULL", "StopMan"},
      Field{"ApproveFlag", &TrmVipSpePriceMaster::ApproveFlag, "approve_flag", "INT NOT NULL",
            "ApproveFlag"},
      Field{"ModelType", &TrmVipSpePriceMaster::ModelType, "model_type", "INT NOT NULL",
            "ModelType"},
      Field{"TotalLimitQty", &TrmVipSpePriceMaster::TotalLimitQty, "total_limit_qty",
            "NUMERIC(16,4) NOT NULL", "TotalLimitQty"},
      Field{"VipLimitQty", &TrmVipSpePriceMaster::VipLimitQty, "vip_limit_qty",
            "NUMERIC(16,4) NOT NULL", "VipLimitQty"},
      Field{"DayLimitQty", &TrmVipSpePriceMaster::DayLimitQty, "day_limit_qty",
            "NUMERIC(16,4) NOT NULL", "DayLimitQty"},
      Field{"BranchNo", &TrmVipSpePriceMaster::BranchNo, "branch_no",
            "varchar(8) not null collate nocase", "BranchNo"},
      Field{"ItemLimitQty", &TrmVipSpePriceMaster::ItemLimitQty, "item_limit_qty",
            "NUMERIC(16,4) NULL default(0)", "ItemLimitQty"},
      Field{"ItemSpecFlag", &TrmVipSpePriceMaster::ItemSpecFlag, "item_spec_flag",
            "varchar(1) NULL default('0')", "ItemSpecFlag"});
};

// Items and prices of a member special-price sheet.
struct TrmVipSpePriceDetail {  // "t_rm_vip_speprice_detail"
  static constexpr std::string_view TableName() { return "t_rm_vip_speprice_detail"; }

  // Repeats the master's sheet number with the same SQL type and the same case-sensitive
  // comparison, so the two match byte for byte.
  std::string SheetNo;
  std::string ItemNo;
  // A float price: multiplied by a quantity and summed in float it gathers rounding errors, so
  // widen to double and round to cents at the end. Widening alone turns 12.35f into a nearby
  // value, not into 12.35.
  float SalePrice = 0;
  float VipSheetQty = 0;
};

template <>
struct Describe<TrmVipSpePriceDetail> {
  static constexpr std::string_view table = TrmVipSpePriceDetail::TableName();
  // An item has one price within a sheet. Two sheets in force at the same time may both list it,
  // and the tables do not say which price applies.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vip_speprice_detail primary key (sheet_no, item_no)";
  static constexpr auto fields =
      Fields(Field{"SheetNo", &TrmVipSpePriceDetail::SheetNo, "sheet_no",
                   "VARCHAR(20) NOT NULL", "SheetNo", Key},
             Field{"ItemNo", &TrmVipSpePriceDetail::ItemNo, "item_no",
                   "VARCHAR(40) NOT NULL", "ItemNo", Key},
             Field{"SalePrice", &TrmVipSpePriceDetail::SalePrice, "sale_price",
                   "NUMERIC(16,4) NOT NULL", "SalePrice"},
             Field{"VipSheetQty", &TrmVipSpePriceDetail::VipSheetQty, "vip_sheet_qty",
                   "NUMERIC(16,4) NOT NULL", "VipSheetQty"});
};

// Member birthday plans.
struct TrmVipBirthdayPlanMaster {  // "t_vip_birthday_plan_master"
  static constexpr std::string_view TableName() { return "t_vip_birthday_plan_master"; }

  // Also the first key column of TrmVipBirthdayPlanDetail, where the plan's codes are kept. Here
  // it is the entire key.
  std::string PlanNo;
  std::string PlanName;
  std::string PlanMemo;
  std::string BeginDate;
  std::string EndDate;
  // Required by the column and empty in a fresh record. An empty string counts as a value, so a
  // plan without weekdays is accepted by the table.
  std::string Weeks;
  std::string VipType;
  std::string OperDate;
  std::string OperMan;
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  int32_t ApproveFlag = 0;
  // An int32_t, whereas the detail record keeps its plan type as text. Both columns are INT, so a
  // comparison in SQL works on numbers while one in C++ needs a conversion.
  int32_t PlanType = 0;
  int32_t DayType = 0;
  float DiscountValue = 0;
  float MaxNum = 0;
  // One column on the plan itself, unlike the points sheets, whose branches have tables of their
  // own.
  std::string BranchNo;
};

template <>
struct Describe<TrmVipBirthdayPlanMaster> {
  static constexpr std::string_view table = TrmVipBirthdayPlanMaster::TableName();
  // Many columns are NOT NULL although the record starts with empty strings and zeros. The table
  // therefore does not detect an unfilled plan; checks for that belong before the write.
  static constexpr auto fields = Fields(
      Field{"PlanNo", &TrmVipBirthdayPlanMaster::PlanNo, "plan_no", "VARCHAR(20) PRIMARY KEY",
            "PlanNo", Key},
      Field{"PlanName", &TrmVipBirthdayPlanMaster::PlanName, "plan_name",
            "NVARCHAR(50) NOT NULL collate nocase", "PlanName"},
      Field{"PlanMemo", &TrmVipBirthdayPlanMaster::PlanMemo, "plan_memo",
            "NVARCHAR(200) NOT NULL collate nocase", "PlanMemo"},
      Field{"BeginDate", &TrmVipBirthdayPlanMaster::BeginDate, "begin_date", "DATETIME NOT NULL",
            "BeginDate"},
      Field{"EndDate", &TrmVipBirthdayPlanMaster::EndDate, "end_date", "DATETIME NOT NULL",
            "EndDate"},
      Field{"Weeks", &TrmVipBirthdayPlanMaster::Weeks, "weeks",
            "VARCHAR(7) NOT NULL collate nocase", "Weeks"},
      Field{"VipType", &TrmVipBirthdayPlanMaster::VipType, "vip_type",
            "VARCHAR(6) NOT NULL collate nocase", "VipType"},
      Field{"OperDate", &TrmVipBirthdayPlanMaster::OperDate, "oper_date", "DATETIME NOT NULL",
            "OperDate"},
      Field{"OperMan", &TrmVipBirthdayPlanMaster::OperMan, "oper_man", "VARCHAR(60) NOT NULL",
            "OperMan"},
      Field{"ConfirmDate", &TrmVipBirthdayPlanMaster::ConfirmDate, "confirm_date", "DATETIME NULL",
            "ConfirmDate"},
      Field{"ConfirmMan", &TrmVipBirthdayPlanMaster::ConfirmMan, "confirm_man", "VARCHAR(6) NULL",
            "ConfirmMan"},
      Field{"StopDate", &TrmVipBirthdayPlanMaster::StopDate, "stop_date", "DATETIME NULL",
            "StopDate"},
      Field{"StopMan", &TrmVipBirthdayPlanMaster::StopMan, "stop_man", "VARCHAR(6) NULL",
            "StopMan"},
      Field{"ApproveFlag", &TrmVipBirthdayPlanMaster::ApproveFlag, "approve_flag", "INT NOT NULL",
            "ApproveFlag"},
      Field{"PlanType", &TrmVipBirthdayPlanMaster::PlanType, "plan_type", "INT NOT NULL",
            "PlanType"},
      Field{"DayType", &TrmVipBirthdayPlanMaster::DayType, "day_type", "INT NOT NULL", "DayType"},
      Field{"DiscountValue", &TrmVipBirthdayPlanMaster::DiscountValue, "discount_value",
            "NUMERIC(16,4) NOT NULL", "DiscountValue"},
      Field{"MaxNum", &TrmVipBirthdayPlanMaster::MaxNum, "max_num", "NUMERIC(16,4) NOT NULL",
            "MaxNum"},
      Field{"BranchNo", &TrmVipBirthdayPlanMaster::BranchNo, "branch_no",
            "varchar(8) not null collate nocase", "BranchNo"});
};

// Codes (items, classes or brands, by plan_type) of a birthday plan.
struct TrmVipBirthdayPlanDetail {  // "t_vip_birthday_plan_detail"
  static constexpr std::string_view TableName() { return "t_vip_birthday_plan_detail"; }

  std::string PlanNo;
  // The column is INT, and integer affinity turns the text "1" into the number 1 on storing. Text
  // that is no number would be stored as text all the same.
  std::string PlanType;
  std::string CodeNo;
};

template <>
struct Describe<TrmVipBirthdayPlanDetail> {
  static constexpr std::string_view table = TrmVipBirthdayPlanDetail::TableName();
  // plan_type is outside the key, so a code appears once in a plan whatever its kind: with item 05
  // present, class 05 cannot be added to the same plan.
  static constexpr std::string_view constraints =
      "constraint PK_vip_birthday_plan_detai primary key (plan_no, code_no)";
  static constexpr auto fields =
      Fields(Field{"PlanNo", &TrmVipBirthdayPlanDetail::PlanNo, "plan_no",
                   "VARCHAR(20) NOT NULL", "PlanNo", Key},
             Field{"PlanType", &TrmVipBirthdayPlanDetail::PlanType, "plan_type",
                   "INT NOT NULL", "PlanType"},
             Field{"CodeNo", &TrmVipBirthdayPlanDetail::CodeNo, "code_no",
                   "VARCHAR(40) NOT NULL", "CodeNo", Key});
};

// Points-gift sheets (points given for an amount bought).
struct TRmVipscoregiftMaster {  // "t_rm_vipscoregift_master"
  static constexpr std::string_view TableName() { return "t_rm_vipscoregift_master"; }

  // Used as the leading key column in the detail and branch tables of the sheet. No foreign key
  // ties them, so the three tables have to be written and cleared together.
  std::string SheetNo;
  std::string SheetMemo;
  std::string BeginDate;
  std::string EndDate;
  std::string VipType;
  // Starts at 0, and the column may be NULL. Test it before dividing a bill amount by it: a float
  // division by zero gives infinity, and converting that to an integer is undefined.
  float BuyAmt = 0;
  float GiftScore = 0;
  std::string OperDate;
  std::string OperMan;
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  // One-character text with no set of allowed values in the struct or the table, so an unknown or
  // empty flag needs a branch of its own in the reader.
  std::string RangeFlag;
  std::string ApproveFlag;
  std::string OperBranch;
  // The one required column apart from the key. A fresh record's empty string passes NOT NULL, so
  // the type has to be set by the code that builds the sheet.
  std::string GiftType;
};

template <>
struct Describe<TRmVipscoregiftMaster> {
  static constexpr std::string_view table = TRmVipscoregiftMaster::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscoregift_master primary key (sheet_no)";
  // The text columns ignore case, including the flags, so a condition on them in SQL may match
  // where the same comparison in C++ does not.
  static constexpr auto fields = Fields(
      Field{"SheetNo", &TRmVipscoregiftMaster::SheetNo, "sheet_no",
            "varchar(20) NOT NULL collate nocase", "SheetNo", Key},
      Field{"SheetMemo", &TRmVipscoregiftMaster::SheetMemo, "sheet_memo",
            "varchar(200) NULL collate nocase", "SheetMemo"},
      Field{"BeginDate", &TRmVipscoregiftMaster::BeginDate, "begin_date", "datetime NULL",
            "BeginDate"},
      Field{"EndDate", &TRmVipscoregiftMaster::EndDate, "end_date", "datetime NULL", "EndDate"},
      Field{"VipType", &TRmVipscoregiftMaster::VipType, "vip_type",
            "varchar(6) NULL collate nocase", "VipType"},
      Field{"BuyAmt", &TRmVipscoregiftMaster::BuyAmt, "buy_amt", "decimal(14, 2) NULL", "BuyAmt"},
      Field{"GiftScore", &TRmVipscoregiftMaster::GiftScore, "gift_score", "decimal(14, 2) NULL",
            "GiftScore"},
      Field{"OperDate", &TRmVipscoregiftMaster::OperDate, "oper_date", "datetime NULL", "OperDate"},
      Field{"OperMan", &TRmVipscoregiftMaster::OperMan, "oper_man",
            "varchar(6) NULL collate nocase", "OperMan"},
      Field{"ConfirmDate", &TRmVipscoregiftMaster::ConfirmDate, "confirm_date", "datetime NULL",
            "ConfirmDate"},
      Field{"ConfirmMan", &TRmVipscoregiftMaster::ConfirmMan, "confirm_man",
            "varchar(6) NULL collate nocase", "ConfirmMan"},
      Field{"StopDate", &TRmVipscoregiftMaster::StopDate, "stop_date", "datetime NULL", "StopDate"},
      Field{"StopMan", &TRmVipscoregiftMaster::StopMan, "stop_man",
            "varchar(6) NULL collate nocase", "StopMan"},
      Field{"RangeFlag", &TRmVipscoregiftMaster::RangeFlag, "range_flag",
            "varchar(1) NULL collate nocase", "RangeFlag"},
      Field{"ApproveFlag", &TRmVipscoregiftMaster::ApproveFlag, "approve_flag",
            "varchar(1) NULL collate nocase", "ApproveFlag"},
      Field{"OperBranch", &TRmVipscoregiftMaster::OperBranch, "oper_branch",
            "varchar(8) NULL collate nocase", "OperBranch"},
      Field{"GiftType", &TRmVipscoregiftMaster::GiftType, "gift_type",
            "varchar(1) NOT NULL collate nocase", "GiftType"});
};

// Codes of a points-gift sheet.
struct TRmVipscoregiftDetail {  // "t_rm_vipscoregift_detail"
  static constexpr std::string_view TableName() { return "t_rm_vipscoregift_detail"; }

  std::string SheetNo;
  // The record does not say what kind of code this is. The kind has to come from somewhere else
  // before the code is looked up.
  std::string VarCode;
};

template <>
struct Describe<TRmVipscoregiftDetail> {
  static constexpr std::string_view table = TRmVipscoregiftDetail::TableName();
  // The key covers both columns, so the table is a plain set: a code is either in the sheet or
  // not, and adding it twice fails.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscoregift_detail primary key (sheet_no, var_code)";
  // nvarchar here and varchar in the master make no difference to SQLite: both names contain CHAR
  // and give text affinity.
  static constexpr auto fields =
      Fields(Field{"SheetNo", &TRmVipscoregiftDetail::SheetNo, "sheet_no",
                   "nvarchar(20) NOT NULL collate nocase", "SheetNo", Key},
             Field{"VarCode", &TRmVipscoregiftDetail::VarCode, "var_code",
                   "varchar(40) NOT NULL collate nocase", "VarCode", Key});
};

// Branches of a points-gift sheet.
struct TRmVipscoregiftBranch {  // "t_rm_vipscoregift_branch"
  static constexpr std::string_view TableName() { return "t_rm_vipscoregift_branch"; }

  std::string SheetNo;
  // A sheet has one row per branch. To change the branches, replace the sheet's rows, since there
  // is no other column that could be updated.
  std::string BranchNo;
};

template <>
struct Describe<TRmVipscoregiftBranch> {
  static constexpr std::string_view table = TRmVipscoregiftBranch::TableName();
  // The index starts with sheet_no, so it answers which branches a sheet has; finding the sheets
  // of a branch cannot start from it.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscoregift_branch primary key (sheet_no, branch_no)";
  static constexpr auto fields =
      Fields(Field{"SheetNo", &TRmVipscoregiftBranch::SheetNo, "sheet_no",
                   "varchar(20) NOT NULL collate nocase", "SheetNo", Key},
             Field{"BranchNo", &TRmVipscoregiftBranch::BranchNo, "branch_no",
                   "varchar(8) NOT NULL collate nocase", "BranchNo", Key});
};

// Points-rule sheets.
struct TRmVipscoreruleMaster {  // "t_rm_vipscorerule_master"
  static constexpr std::string_view TableName() { return "t_rm_vipscorerule_master"; }

  // The layout repeats the points-gift master without BuyAmt, GiftScore and GiftType. The two
  // structs share no base, so a change to the common columns has to be made in both.
  std::string SheetNo;
  std::string SheetMemo;
  std::string BeginDate;
  std::string EndDate;
  std::string VipType;
  std::string OperDate;
  std::string OperMan;
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string StopDate;
  std::string StopMan;
  std::string RangeFlag;
  // Text, as in the points-gift master, while the special-price and birthday masters store the
  // flag of this name as a number.
  std::string ApproveFlag;
  std::string OperBranch;
};

template <>
struct Describe<TRmVipscoreruleMaster> {
  static constexpr std::string_view table = TRmVipscoreruleMaster::TableName();
  // Dates and member type are outside the key, so several rule sheets may be in force for one
  // member type at the same time.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscorerule_master primary key (sheet_no)";
  static constexpr auto fields = Fields(
      Field{"SheetNo", &TRmVipscoreruleMaster::SheetNo, "sheet_no",
            "varchar(20) NOT NULL collate nocase", "SheetNo", Key},
      Field{"SheetMemo", &TRmVipscoreruleMaster::SheetMemo, "sheet_memo",
            "varchar(200) NULL collate nocase", "SheetMemo"},
      Field{"BeginDate", &TRmVipscoreruleMaster::BeginDate, "begin_date", "datetime NULL",
            "BeginDate"},
      Field{"EndDate", &TRmVipscoreruleMaster::EndDate, "end_date", "datetime NULL", "EndDate"},
      Field{"VipType", &TRmVipscoreruleMaster::VipType, "vip_type",
            "varchar(6) NULL collate nocase", "VipType"},
      Field{"OperDate", &TRmVipscoreruleMaster::OperDate, "oper_date", "datetime NULL", "OperDate"},
      Field{"OperMan", &TRmVipscoreruleMaster::OperMan, "oper_man",
            "varchar(6) NULL collate nocase", "OperMan"},
      Field{"ConfirmDate", &TRmVipscoreruleMaster::ConfirmDate, "confirm_date", "datetime NULL",
            "ConfirmDate"},
      Field{"ConfirmMan", &TRmVipscoreruleMaster::ConfirmMan, "confirm_man",
            "varchar(6) NULL collate nocase", "ConfirmMan"},
      Field{"StopDate", &TRmVipscoreruleMaster::StopDate, "stop_date", "datetime NULL", "StopDate"},
      Field{"StopMan", &TRmVipscoreruleMaster::StopMan, "stop_man",
            "varchar(6) NULL collate nocase", "StopMan"},
      Field{"RangeFlag", &TRmVipscoreruleMaster::RangeFlag, "range_flag",
            "varchar(1) NULL collate nocase", "RangeFlag"},
      Field{"ApproveFlag", &TRmVipscoreruleMaster::ApproveFlag, "approve_flag",
            "varchar(1) NULL collate nocase", "ApproveFlag"},
      Field{"OperBranch", &TRmVipscoreruleMaster::OperBranch, "oper_branch",
            "varchar(8) NULL collate nocase", "OperBranch"});
};

// Codes and points values of a points-rule sheet.
struct TRmVipscoreruleDetail {  // "t_rm_vipscorerule_detail"
  static constexpr std::string_view TableName() { return "t_rm_vipscorerule_detail"; }

  std::string SheetNo;
  std::string VarCode;
  // The points value sits with the code and not on the sheet. The column may be NULL, which the
  // float cannot show, so NULL and 0 have to be told apart in SQL if that matters.
  float VarValue = 0;
};

template <>
struct Describe<TRmVipscoreruleDetail> {
  static constexpr std::string_view table = TRmVipscoreruleDetail::TableName();
  // A code has one value per sheet but may appear in several sheets with different ones, so a
  // lookup by code alone can return more than one row.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscorerule_detail primary key (sheet_no, var_code)";
  static constexpr auto fields =
      Fields(Field{"SheetNo", &TRmVipscoreruleDetail::SheetNo, "sheet_no",
                   "nvarchar(20) NOT NULL collate nocase", "SheetNo", Key},
             Field{"VarCode", &TRmVipscoreruleDetail::VarCode, "var_code",
                   "varchar(40) NOT NULL collate nocase", "VarCode", Key},
             Field{"VarValue", &TRmVipscoreruleDetail::VarValue, "var_value",
                   "numeric(14, 2) NULL", "VarValue"});
};

// Branches of a points-rule sheet.
struct TRmVipscoreruleBranch {  // "t_rm_vipscorerule_branch"
  static constexpr std::string_view TableName() { return "t_rm_vipscorerule_branch"; }

  std::string SheetNo;
  // Its column ignores case, so match it in C++ without regard to ASCII case as well, or a branch
  // found by SQL may be missed in memory.
  std::string BranchNo;
};

template <>
struct Describe<TRmVipscoreruleBranch> {
  static constexpr std::string_view table = TRmVipscoreruleBranch::TableName();
  // Same shape as the points-gift branch table, but its sheet numbers refer to another master. A
  // number may occur in both tables without any relation.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscorerule_branch primary key (sheet_no, branch_no)";
  static constexpr auto fields =
      Fields(Field{"SheetNo", &TRmVipscoreruleBranch::SheetNo, "sheet_no",
                   "varchar(20) NOT NULL collate nocase", "SheetNo", Key},
             Field{"BranchNo", &TRmVipscoreruleBranch::BranchNo, "branch_no",
                   "varchar(8) NOT NULL collate nocase", "BranchNo", Key});
};

// Points values per bill and item.
struct TRmVipscoreruleSaleflow {  // "t_rm_vipscorerule_saleflow"
  static constexpr std::string_view TableName() { return "t_rm_vipscorerule_saleflow"; }

  // Together with ItemNo this finds the value for an item of a bill. The bill line is not part of
  // the record, so the value belongs to the item as a whole.
  std::string FlowNo;
  std::string ItemNo;
  // Nullable and outside the key: it records one sheet, so an item of a bill cannot hold values
  // from two sheets side by side.
  std::string SheetNo;
  float VarValue = 0;
};

template <>
struct Describe<TRmVipscoreruleSaleflow> {
  static constexpr std::string_view table = TRmVipscoreruleSaleflow::TableName();
  // With item I1 on two lines of bill F1 there is still one row. Writing per line fails on the
  // second one, so lines have to be merged by item first or the row replaced.
  static constexpr std::string_view constraints =
      "constraint PK_t_rm_vipscorerule_saleflow primary key (flow_no, item_no)";
  static constexpr auto fields =
      Fields(Field{"FlowNo", &TRmVipscoreruleSaleflow::FlowNo, "flow_no",
                   "varchar(20) NOT NULL collate nocase", "FlowNo", Key},
             Field{"ItemNo", &TRmVipscoreruleSaleflow::ItemNo, "item_no",
                   "varchar(40) NOT NULL collate nocase", "ItemNo", Key},
             Field{"SheetNo", &TRmVipscoreruleSaleflow::SheetNo, "sheet_no",
                   "nvarchar(20) NULL collate nocase", "SheetNo"},
             Field{"VarValue", &TRmVipscoreruleSaleflow::VarValue, "var_value",
                   "numeric(14,2) NULL", "VarValue"});
};

// Where bonus stored value may be used (per card type, kind and code).
struct TSysVipsendamtUseset {  // "t_sys_vipsendamt_useset"
  static constexpr std::string_view TableName() { return "t_sys_vipsendamt_useset"; }

  // The three key fields are needed together. The type number by itself can repeat under different
  // flags and card types.
  std::string CardType;
  std::string TypeFlag;
  std::string TypeNo;
  std::string Memo;
  std::string OperId;
  std::string OperDate;
};

template <>
struct Describe<TSysVipsendamtUseset> {
  static constexpr std::string_view table = TSysVipsendamtUseset::TableName();
  // All three columns ignore case, the one-character flag included, so flags a and A cannot be
  // used for two meanings.
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_vipsendamt_useset primary key (card_type, type_flag, type_no)";
  // The memo and operator columns name neither NULL nor NOT NULL, which leaves them nullable.
  static constexpr auto fields = Fields(
      Field{"CardType", &TSysVipsendamtUseset::CardType, "card_type",
            "varchar(8) not null collate nocase", "CardType", Key},
      Field{"TypeFlag", &TSysVipsendamtUseset::TypeFlag, "type_flag",
            "char(1) not null collate nocase", "TypeFlag", Key},
      Field{"TypeNo", &TSysVipsendamtUseset::TypeNo, "type_no",
            "varchar(20) not null collate nocase", "TypeNo", Key},
      Field{"Memo", &TSysVipsendamtUseset::Memo, "memo", "nvarchar(100) collate nocase", "Memo"},
      Field{"OperId", &TSysVipsendamtUseset::OperId, "oper_id", "varchar(6) collate nocase",
            "OperId"},
      Field{"OperDate", &TSysVipsendamtUseset::OperDate, "oper_date", "datetime NULL", "OperDate"});
};

// Stored-value grant limit of a branch.
struct TSysSavingGrant {  // "t_sys_saving_grant"
  static constexpr std::string_view TableName() { return "t_sys_saving_grant"; }

  // The whole key, so writing a branch's next grant means replacing its row, and the previous one
  // is not kept.
  std::string BranchNo;
  std::string GrantType;
  float GrantAmt = 0;
  // Both dates are nullable in the table and start at the epoch in the record. An unfilled pair
  // describes a period that has long ended, not one without limits.
  TimePoint BeginDate{};
  TimePoint EndDate{};
};

template <>
struct Describe<TSysSavingGrant> {
  static constexpr std::string_view table = TSysSavingGrant::TableName();
  // The grant type is outside the key, so one branch cannot hold grants of two types at once.
  static constexpr std::string_view constraints =
      "constraint PK_t_sys_saving_grant primary key (branch_no)";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TSysSavingGrant::BranchNo, "branch_no",
            "varchar(8) NOT NULL collate nocase", "BranchNo", Key},
      Field{"GrantType", &TSysSavingGrant::GrantType, "grant_type",
            "varchar(1) NOT NULL collate nocase", "GrantType"},
      Field{"GrantAmt", &TSysSavingGrant::GrantAmt, "grant_amt", "numeric(16,4) NULL", "GrantAmt"},
      Field{"BeginDate", &TSysSavingGrant::BeginDate, "begin_date", "datetime NULL", "BeginDate"},
      Field{"EndDate", &TSysSavingGrant::EndDate, "end_date", "datetime NULL", "EndDate"});
};

// Gift certificate kinds with their validity and limits.
struct TRmGiftcertBaseinfo {  // "t_rm_giftcert_baseinfo"
  static constexpr std::string_view TableName() { return "t_rm_giftcert_baseinfo"; }

  // Its column ignores case. The recharge rule's SendCertCode does not, so compare the two in SQL
  // with the collation named explicitly.
  std::string CertCode;
  std::string SendStatus;
  std::string Memo;
  std::string CertType;
  float CertAmt = 0;
  int32_t PreNums = 0;
  // The record offers a pair of dates as well as StartDay and ValidityDay, and does not tie either
  // to this field. Code that adds a validity kind has to settle which of them it reads.
  std::string ValidityType;
  TimePoint BeginDate{};
  TimePoint EndDate{};
  int32_t StartDay = 0;
  int32_t ValidityDay = 0;
  std::string Week;
  // The day, total and use limits are nullable integers. In the record NULL and 0 cannot be told
  // apart, so no limit and a limit of none need an agreed reading before they are checked.
  int32_t LimituseDay = 0;
  int32_t LimitgetDay = 0;
  int32_t LimitgetAll = 0;
  float ConsumeAmt = 0;
  // This flag and the three below it are one-character text without nocase, so their values are
  // compared exactly. An empty string is what a fresh record holds.
  std::string LimitSendbranch;
  std::string LimitUsebranch;
  std::string LimitGoods;
  std::string LimitGoodstype;
  std::string OperId;
  TimePoint OperDate{};
  int32_t LimitUseNum = 0;
  // Required by the table, unlike most columns here, yet empty in a fresh record, so the table
  // accepts a certificate kind without a class.
  std::string CertClsno;
};

template <>
struct Describe<TRmGiftcertBaseinfo> {
  static constexpr std::string_view table = TRmGiftcertBaseinfo::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_RM_GIFTCERT_BASEINFO primary key (cert_code)";
  // Apart from the code, send status, memo and class number the columns may be NULL. Reading a row
  // therefore has to cope with missing values nearly everywhere.
  static constexpr auto fields = Fields(
      Field{"CertCode", &TRmGiftcertBaseinfo::CertCode, "cert_code",
            "varchar(4) NOT NULL collate nocase", "CertCode", Key},
      Field{"SendStatus", &TRmGiftcertBaseinfo::SendStatus, "send_status",
            "varchar(1) NOT NULL collate nocase", "SendStatus"},
      Field{"Memo", &TRmGiftcertBaseinfo::Memo, "memo", "varchar(50) NOT NULL collate nocase",
            "Memo"},
      Field{"CertType", &TRmGiftcertBaseinfo::CertType, "cert_type", "varchar(1) NULL", "CertType"},
      Field{"CertAmt", &TRmGiftcertBaseinfo::CertAmt, "cert_amt", "numeric(16, 4) NULL", "CertAmt"},
      Field{"PreNums", &TRmGiftcertBaseinfo::PreNums, "pre_nums", "int NULL", "PreNums"},
      Field{"ValidityType", &TRmGiftcertBaseinfo::ValidityType, "validity_type", "varchar(1) NULL",
            "ValidityType"},
      Field{"BeginDate", &TRmGiftcertBaseinfo::BeginDate, "begin_date", "datetime NULL",
            "BeginDate"},
      Field{"EndDate", &TRmGiftcertBaseinfo::EndDate, "end_date", "datetime NULL", "EndDate"},
      Field{"StartDay", &TRmGiftcertBaseinfo::StartDay, "start_day", "int NULL", "StartDay"},
      Field{"ValidityDay", &TRmGiftcertBaseinfo::ValidityDay, "validity_day", "int NULL",
            "ValidityDay"},
      Field{"Week", &TRmGiftcertBaseinfo::Week, "week", "varchar(7) NULL", "Week"},
      Field{"LimituseDay", &TRmGiftcertBaseinfo::LimituseDay, "limituse_day", "int NULL",
            "LimituseDay"},
      Field{"LimitgetDay", &TRmGiftcertBaseinfo::LimitgetDay, "limitget_day", "int NULL",
            "LimitgetDay"},
      Field{"LimitgetAll", &TRmGiftcertBaseinfo::LimitgetAll, "limitget_all", "int NULL",
            "LimitgetAll"},
      Field{"ConsumeAmt", &TRmGiftcertBaseinfo::ConsumeAmt, "consume_amt", "decimal(16, 4) NULL",
            "ConsumeAmt"},
      Field{"LimitSendbranch", &TRmGiftcertBaseinfo::LimitSendbranch, "limit_sendbranch",
            "varchar(1) NULL", "LimitSendbranch"},
      Field{"LimitUsebranch", &TRmGiftcertBaseinfo::LimitUsebranch, "limit_usebranch",
            "varchar(1) NULL", "LimitUsebranch"},
      Field{"LimitGoods", &TRmGiftcertBaseinfo::LimitGoods, "limit_goods", "varchar(1) NULL",
            "LimitGoods"},
      Field{"LimitGoodstype", &TRmGiftcertBaseinfo::LimitGoodstype, "limit_goodstype",
            "varchar(1) NULL", "LimitGoodstype"},
      Field{"OperId", &TRmGiftcertBaseinfo::OperId, "oper_id", "varchar(8) NULL", "OperId"},
      Field{"OperDate", &TRmGiftcertBaseinfo::OperDate, "oper_date", "datetime NULL", "OperDate"},
      Field{"LimitUseNum", &TRmGiftcertBaseinfo::LimitUseNum, "limit_use_num", "int NULL",
            "LimitUseNum"},
      Field{"CertClsno", &TRmGiftcertBaseinfo::CertClsno, "cert_clsno", "varchar(20) NOT NULL",
            "CertClsno"});
};

// Coupon bags.
struct TVipCertbagsSet {  // "t_vip_certbags_set"
  static constexpr std::string_view TableName() { return "t_vip_certbags_set"; }

  // No collate clause, so bag ids are compared exactly. The recharge rule's SendCertbagId has the
  // same type and comparison.
  std::string CertbagsId;
  std::string CertbagsName;
  std::string Memo;
  float CertbagsPrice = 0;
  // Text, and separate from the integer Status of WxsfPayReward, whose codes do not carry over to
  // it.
  std::string Status;
  TimePoint OperDate{};
  std::string OperId;
};

template <>
struct Describe<TVipCertbagsSet> {
  static constexpr std::string_view table = TVipCertbagsSet::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_vip_certbags_set primary key (certbags_id)";
  // Only the id is required; a bag without name, price or status is accepted by the table. The
  // record shows these as an empty string or 0.
  static constexpr auto fields = Fields(
      Field{"CertbagsId", &TVipCertbagsSet::CertbagsId, "certbags_id", "varchar(4) NOT NULL",
            "CertbagsId", Key},
      Field{"CertbagsName", &TVipCertbagsSet::CertbagsName, "certbags_name", "varchar(50) NULL",
            "CertbagsName"},
      Field{"Memo", &TVipCertbagsSet::Memo, "memo", "varchar(200) NULL", "Memo"},
      Field{"CertbagsPrice", &TVipCertbagsSet::CertbagsPrice, "certbags_price",
            "numeric(16,4) NULL", "CertbagsPrice"},
      Field{"Status", &TVipCertbagsSet::Status, "status", "varchar(1) NULL", "Status"},
      Field{"OperDate", &TVipCertbagsSet::OperDate, "oper_date", "datetime NULL", "OperDate"},
      Field{"OperId", &TVipCertbagsSet::OperId, "oper_id", "varchar(6) NULL", "OperId"});
};

// Mall payment-reward activities.
struct WxsfPayReward {  // "wxsf_pay_reward"
  static constexpr std::string_view TableName() { return "wxsf_pay_reward"; }

  // Supplied by the caller, as bigint is not the INTEGER PRIMARY KEY that SQLite fills in. In JSON
  // it is a number, and a reader that keeps numbers as doubles loses exactness above
  // 9007199254740992.
  int64_t Id = 0;             // row id
  std::string Name;           // activity name
  // Both codes are nonzero, so testing the field as a truth value also accepts an activity that is
  // not in effect. Compare with 1. A fresh record holds 0, which is neither code.
  int32_t Status = 0;         // 1 in effect, 2 not in effect
  // A bare integer whose unit is not stated. It cannot be compared with a TimePoint or with
  // DownTime, which is text, without a conversion.
  int64_t StartTime = 0;      // activity start time
  int64_t EndTime = 0;        // activity end time
  std::string Description;    // activity description
  // Gives Value its meaning, so the two have to be written together. An unfilled record holds 0,
  // which matches none of the four kinds.
  int32_t ConditionType = 0;  // threshold kind: 1 order amount reached, 2 given items, 3 given item
                              // classes, 4 given brands
  std::string Value;          // threshold values, a JSON array of key-value objects
  int32_t Scene = 0;          // 1 every purchase, 2 online purchases, 3 in-store purchases
  std::string ShopId;         // shop id
  std::string ShopName;       // merchant name
  int64_t CreatedBy = 0;      // created by
  int64_t CreatedTime = 0;    // creation time
  int64_t UpdatedBy = 0;      // updated by
  int64_t UpdatedTime = 0;    // update time
  // A row that is still live holds 1, so a plain truth test would treat it as deleted. Compare
  // with 2. A record built in memory starts at 0 and needs 1 set explicitly.
  int32_t Deleted = 0;        // logical deletion: 1 not deleted, 2 deleted
  std::string DownTime;       // time the row was written into the local database
};

template <>
struct Describe<WxsfPayReward> {
  static constexpr std::string_view table = WxsfPayReward::TableName();
  // Value is a string to the codec, so its array travels as quoted, escaped text and has to be
  // parsed a second time after the record is decoded. The deleted column's default '1' is turned
  // into the number 1 by integer affinity and serves inserts that omit the column.
  static constexpr auto fields = Fields(
      Field{"Id", &WxsfPayReward::Id, "id", "bigint not null primary key", "Id", Key},
      Field{"Name", &WxsfPayReward::Name, "name", "varchar(255) NULL", "Name"},
      Field{"Status", &WxsfPayReward::Status, "status", "int NULL", "Status"},
      Field{"StartTime", &WxsfPayReward::StartTime, "start_time", "bigint NULL", "StartTime"},
      Field{"EndTime", &WxsfPayReward::EndTime, "end_time", "bigint NULL", "EndTime"},
      Field{"Description", &WxsfPayReward::Description, "description", "varchar(1024) NULL",
            "Description"},
      Field{"ConditionType", &WxsfPayReward::ConditionType, "condition_type", "int NULL",
            "ConditionType"},
      Field{"Value", &WxsfPayReward::Value, "value", "varchar(1024) NULL", "Value"},
      Field{"Scene", &WxsfPayReward::Scene, "scene", "int NULL", "Scene"},
      Field{"ShopId", &WxsfPayReward::ShopId, "shop_id", "varchar(50) NOT NULL", "ShopId"},
      Field{"ShopName", &WxsfPayReward::ShopName, "shop_name", "varchar(255) NULL", "ShopName"},
      Field{"CreatedBy", &WxsfPayReward::CreatedBy, "created_by", "bigint NULL", "CreatedBy"},
      Field{"CreatedTime", &WxsfPayReward::CreatedTime, "created_time", "bigint NULL",
            "CreatedTime"},
      Field{"UpdatedBy", &WxsfPayReward::UpdatedBy, "updated_by", "bigint NULL", "UpdatedBy"},
      Field{"UpdatedTime", &WxsfPayReward::UpdatedTime, "updated_time", "bigint NULL",
            "UpdatedTime"},
      Field{"Deleted", &WxsfPayReward::Deleted, "deleted", "int DEFAULT '1' null", "Deleted"},
      Field{"DownTime", &WxsfPayReward::DownTime, "down_time", "datetime null", "DownTime"});
};

// Prize items of mall activities.
struct WxsfPrizeItem {  // "wxsf_prize_item"
  static constexpr std::string_view TableName() { return "wxsf_prize_item"; }

  int64_t Id = 0;                 // row id
  // Links the prize to an activity by number alone. It is neither unique nor a declared foreign
  // key, so an activity may have several prizes and a prize may outlive its activity.
  int64_t ActivityId = 0;         // marketing activity id
  std::string ActivityName;       // activity name
  // An integer, so it cannot carry a fraction, unlike the numeric(16,4) amounts elsewhere. Check
  // the unit before comparing it with a bill total.
  int32_t OrderAmount = 0;        // order amount
  int64_t LotteryActivityId = 0;  // lottery activity id
  int64_t TemplateId = 0;         // lottery template bound to the awarded lottery count
  std::string TemplateName;       // name of that lottery template
  // Decides what GitValue counts: with type 1 the value 3 means three lottery draws, with type 2
  // it means three points. Read the two together.
  int32_t Type = 0;               // 1 gives lottery counts, 2 gives points
  // The spelling is shared by the member, the column git_value and the JSON key, so changing it
  // touches the table and the exchanged text.
  int32_t GitValue = 0;           // amount given
  // NOT NULL in the table, but an empty string passes, so a missing shop is not caught on writing.
  std::string ShopId;             // shop id
  std::string ShopName;           // merchant name
  int64_t CreatedBy = 0;          // created by
  int64_t CreatedTime = 0;        // creation time
  int64_t UpdatedBy = 0;          // updated by
  int64_t UpdatedTime = 0;        // update time
  // Same codes as in WxsfPayReward, but this column has no default: an insert that omits it stores
  // NULL. A query for live rows that asks for deleted = 1 then skips that row.
  int32_t Deleted = 0;            // logical deletion: 1 not deleted, 2 deleted
  // Text while the other times of the record are int64_t, because it is written locally and not
  // taken from the activity's own data.
  std::string DownTime;           // time the row was written into the local database
};

template <>
struct Describe<WxsfPrizeItem> {
  static constexpr std::string_view table = WxsfPrizeItem::TableName();
  // The key is declared inside the id column, so no constraints member is needed. It covers the id
  // alone; the activity number has no index from it.
  static constexpr auto fields = Fields(
      Field{"Id", &WxsfPrizeItem::Id, "id", "bigint NOT NULL primary key", "Id", Key},
      Field{"ActivityId", &WxsfPrizeItem::ActivityId, "activity_id", "bigint NULL", "ActivityId"},
      Field{"ActivityName", &WxsfPrizeItem::ActivityName, "activity_name", "varchar(255) NULL",
            "ActivityName"},
      Field{"OrderAmount", &WxsfPrizeItem::OrderAmount, "order_amount", "int NULL", "OrderAmount"},
      Field{"LotteryActivityId", &WxsfPrizeItem::LotteryActivityId, "lottery_activity_id",
            "bigint NULL", "LotteryActivityId"},
      Field{"TemplateId", &WxsfPrizeItem::TemplateId, "template_id", "bigint NULL", "TemplateId"},
      Field{"TemplateName", &WxsfPrizeItem::TemplateName, "template_name", "varchar(255) NULL",
            "TemplateName"},
      Field{"Type", &WxsfPrizeItem::Type, "type", "int NULL", "Type"},
      Field{"GitValue", &WxsfPrizeItem::GitValue, "git_value", "int NULL", "GitValue"},
      Field{"ShopId", &WxsfPrizeItem::ShopId, "shop_id", "varchar(50) NOT NULL", "ShopId"},
      Field{"ShopName", &WxsfPrizeItem::ShopName, "shop_name", "varchar(255) NULL", "ShopName"},
      Field{"CreatedBy", &WxsfPrizeItem::CreatedBy, "created_by", "bigint NULL", "CreatedBy"},
      Field{"CreatedTime", &WxsfPrizeItem::CreatedTime, "created_time", "bigint NULL",
            "CreatedTime"},
      Field{"UpdatedBy", &WxsfPrizeItem::UpdatedBy, "updated_by", "bigint NULL", "UpdatedBy"},
      Field{"UpdatedTime", &WxsfPrizeItem::UpdatedTime, "updated_time", "bigint NULL",
            "UpdatedTime"},
      Field{"Deleted", &WxsfPrizeItem::Deleted, "deleted", "int null", "Deleted"},
      Field{"DownTime", &WxsfPrizeItem::DownTime, "down_time", "datetime null", "DownTime"});
};

}  // namespace zavropos::model
