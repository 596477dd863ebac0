// The cloud platform's bill records as the till sends them and the bill history reads them back:
// a bill head with its sale and payment lines, a combined item's part, a shift-settlement record
// and one operator-log row. JSON only (no table); the JSON keys are the field names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// One part of a combined item (filled only by the platform's bill query).
struct CyItemDetail {
  // The three ids have the same type and stand side by side, so an initialiser that lists values
  // by position compiles even with two of them swapped. Setting them by name avoids that.
  int64_t Id = 0;
  int64_t ItemId = 0;
  int64_t DetailItemId = 0;
  float Qty = 0;
  float SalePrice = 0;
  // This flag, the next one and Status are texts, unlike the bool flags of CySaleFlow. They have
  // to be compared with a text value, and an empty text means that nothing was filled in.
  std::string IsStock;
  std::string IsSerialNumberManagement;
  std::string Status;
  // The spelling is also that of the JSON key below. The member could be renamed freely, but
  // changing the key text would change the message exchanged with the platform.
  float ConversionRetio = 0;
};

// The description is written by hand beside the struct. A member added above but not listed here
// still compiles, yet code that works from the description does not see it. The specialisation
// must also be declared before anything uses Describe for this type.
template <>
struct Describe<CyItemDetail> {
  using T = CyItemDetail;
  static constexpr std::string_view table = "";
  // In each entry the compiler checks only the member pointer. The name and the JSON key are plain
  // texts, so a typing error in them, or two pointers of one type exchanged, builds without
  // complaint and shows only in the data. The empty third text is the column name, which records
  // read from a table fill in.
  static constexpr auto fields = Fields(
      Field{"Id", &T::Id, "", "", "Id"}, Field{"ItemId", &T::ItemId, "", "", "ItemId"},
      Field{"DetailItemId", &T::DetailItemId, "", "", "DetailItemId"},
      Field{"Qty", &T::Qty, "", "", "Qty"}, Field{"SalePrice", &T::SalePrice, "", "", "SalePrice"},
      Field{"IsStock", &T::IsStock, "", "", "IsStock"},
      Field{"IsSerialNumberManagement", &T::IsSerialNumberManagement, "", "",
            "IsSerialNumberManagement"},
      Field{"Status", &T::Status, "", "", "Status"},
      Field{"ConversionRetio", &T::ConversionRetio, "", "", "ConversionRetio"});
};

// One sale line of a platform bill.
struct CySaleFlow {
  int64_t Id = 0;
  std::string HexId;
  int32_t RowNo = 0;
  // The same id travels twice, as a number here and as text in HexItemId, so code that changes one
  // must change the other.
  int64_t ItemId = 0;
  // For example 255 gives "ff" and -26 gives "-1a": the sign is written in front of the magnitude,
  // not as a two's complement pattern. The text also keeps all 64 bits for a JSON reader that
  // holds numbers as doubles, which are exact for every integer only up to 2 to the power 53.
  std::string HexItemId;  // the item id in lower-case hexadecimal, "-" first when negative
  int64_t BrandId = 0;
  int64_t CategoryId = 0;
  std::string CategoryCode;
  int64_t VendorId = 0;
  float OriginalPrice = 0;
  float Price = 0;
  float Qty = 0;
  float WeightQty = 0;
  float Amount = 0;
  // This and the four flags after it start as false, so a line that is only partly filled says no
  // to each of them. Code that builds a line has to set those that apply.
  bool AllowMemberDiscount = false;
  bool AllowPromotion = false;
  bool AllowDiscount = false;
  bool AllowGive = false;
  bool AllowChangePrice = false;
  int32_t DiscountType = 0;
  int32_t DiscountType1 = 0;
  std::string DiscountSheetNo;
  // The wider type here accepts values the platform's cannot hold, so the value must stay within 0
  // to 255.
  int32_t GiftType = 0;  // 8-bit unsigned on the platform
  int64_t SalesmanId = 0;
  int64_t MemberTimesCardId = 0;
  float SalesmanAmt = 0;
  float ReturnQty = 0;
  std::string Memo;
  // Nothing in these records copies an id from the bill head into its lines; it stays 0 unless the
  // code that builds the line sets it.
  int64_t MasterId = 0;
  std::string ItemCode;
  std::string ItemName;
  float MinPrice = 0;
  std::string Specification;
  std::string UnitName;
  std::string DeductType;
  float DeductValue = 0;
  std::string IsStock;
  std::string IsSerialNumberManagement;
  std::string SerialNumber;
  std::string ItemType;
  std::string ImagePath;
  // Unset and empty are two different states: an unset optional stands for null, while a set one
  // with no elements is an empty list. Check that it has a value before using it, since
  // dereferencing an unset optional is undefined behaviour.
  std::optional<std::vector<CyItemDetail>> ItemDetails;  // the upload sends null
  // A stored figure, not one computed from ItemDetails. Changing the parts leaves it as it was,
  // and it is present even when the list is unset.
  float ItemDetailsTotalPrice = 0;
  std::string IsScore;
  // A whole number, while PayScore of a payment line and RemainScore of the bill are floats.
  // Assigning one of those here drops the fraction, so 12.7 becomes 12.
  int32_t ScoreValue = 0;
};

template <>
struct Describe<CySaleFlow> {
  using T = CySaleFlow;
  static constexpr std::string_view table = "";
  // ItemDetails is the one nested entry. Its elements have their own description,
  // Describe<CyItemDetail>, which is why that type and its description stand earlier in the
  // header.
  static constexpr auto fields = Fields(
      Field{"Id", &T::Id, "", "", "Id"}, Field{"HexId", &T::HexId, "", "", "HexId"},
      Field{"RowNo", &T::RowNo, "", "", "RowNo"}, Field{"ItemId", &T::ItemId, "", "", "ItemId"},
      Field{"HexItemId", &T::HexItemId, "", "", "HexItemId"},
      Field{"BrandId", &T::BrandId, "", "", "BrandId"},
      Field{"CategoryId", &T::CategoryId, "", "", "CategoryId"},
      Field{"CategoryCode", &T::CategoryCode, "", "", "CategoryCode"},
      Field{"VendorId", &T::VendorId, "", "", "VendorId"},
      Field{"OriginalPrice", &T::OriginalPrice, "", "", "OriginalPrice"},
      Field{"Price", &T::Price, "", "", "Price"}, Field{"Qty", &T::Qty, "", "", "Qty"},
      Field{"WeightQty", &T::WeightQty, "", "", "WeightQty"},
      Field{"Amount", &T::Amount, "", "", "Amount"},
      Field{"AllowMemberDiscount", &T::AllowMemberDiscount, "", "", "AllowMemberDiscount"},
      Field{"AllowPromotion", &T::AllowPromotion, "", "", "AllowPromotion"},
      Field{"AllowDiscount", &T::AllowDiscount, "", "", "AllowDiscount"},
      Field{"AllowGive", &T::AllowGive, "", "", "AllowGive"},
      Field{"AllowChangePrice", &T::AllowChangePrice, "", "", "AllowChangePrice"},
      Field{"DiscountType", &T::DiscountType, "", "", "DiscountType"},
      Field{"DiscountType1", &T::DiscountType1, "", "", "DiscountType1"},
      Field{"DiscountSheetNo", &T::DiscountSheetNo, "", "", "DiscountSheetNo"},
      Field{"GiftType", &T::GiftType, "", "", "GiftType"},
      Field{"SalesmanId", &T::SalesmanId, "", "", "SalesmanId"},
      Field{"MemberTimesCardId", &T::MemberTimesCardId, "", "", "MemberTimesCardId"},
      Field{"SalesmanAmt", &T::SalesmanAmt, "", "", "SalesmanAmt"},
      Field{"ReturnQty", &T::ReturnQty, "", "", "ReturnQty"},
      Field{"Memo", &T::Memo, "", "", "Memo"}, Field{"MasterId", &T::MasterId, "", "", "MasterId"},
      Field{"ItemCode", &T::ItemCode, "", "", "ItemCode"},
      Field{"ItemName", &T::ItemName, "", "", "ItemName"},
      Field{"MinPrice", &T::MinPrice, "", "", "MinPrice"},
      Field{"Specification", &T::Specification, "", "", "Specification"},
      Field{"UnitName", &T::UnitName, "", "", "UnitName"},
      Field{"DeductType", &T::DeductType, "", "", "DeductType"},
      Field{"DeductValue", &T::DeductValue, "", "", "DeductValue"},
      Field{"IsStock", &T::IsStock, "", "", "IsStock"},
      Field{"IsSerialNumberManagement", &T::IsSerialNumberManagement, "", "",
            "IsSerialNumberManagement"},
      Field{"SerialNumber", &T::SerialNumber, "", "", "SerialNumber"},
      Field{"ItemType", &T::ItemType, "", "", "ItemType"},
      Field{"ImagePath", &T::ImagePath, "", "", "ImagePath"},
      Field{"ItemDetails", &T::ItemDetails, "", "", "ItemDetails"},
      Field{"ItemDetailsTotalPrice", &T::ItemDetailsTotalPrice, "", "", "ItemDetailsTotalPrice"},
      Field{"IsScore", &T::IsScore, "", "", "IsScore"},
      Field{"ScoreValue", &T::ScoreValue, "", "", "ScoreValue"});
};

// One payment line of a platform bill.
struct CyPayFlow {
  int64_t MasterId = 0;
  int32_t RowNo = 0;
  // Payments, change and deposits share the one list PayFlows, so code that adds up PayAmt has to
  // look at this flag first. A line left at the default counts as a payment.
  int32_t PayFlag = 0;  // 8-bit unsigned on the platform: 0 pay, 1 change, 2 deposit
  float PayAmt = 0;
  float PayScore = 0;
  int64_t PayMemberId = 0;
  std::string PayCardNo;
  std::string PayOrderNo;
  std::string Memo;
  // The way of paying is given as id, code and name, and the currency likewise. Nothing here keeps
  // the three in step, so they should be filled from the same source row.
  int64_t PaymentId = 0;
  int64_t CurrencyId = 0;
  // The default is 0 and not 1, so a line in the home currency needs its rate set explicitly
  // before anything multiplies or divides by it.
  float CurrencyRate = 0;
  std::string PaymentCode;
  std::string PaymentName;
  std::string CurrencyCode;
  std::string CurrencyName;
  std::string PayCardType;
};

template <>
struct Describe<CyPayFlow> {
  using T = CyPayFlow;
  static constexpr std::string_view table = "";
  // MasterId, RowNo and Memo appear in the sale lines under the same keys. Only the enclosing
  // list, SaleFlows or PayFlows, tells the two kinds of line apart.
  static constexpr auto fields = Fields(
      Field{"MasterId", &T::MasterId, "", "", "MasterId"},
      Field{"RowNo", &T::RowNo, "", "", "RowNo"}, Field{"PayFlag", &T::PayFlag, "", "", "PayFlag"},
      Field{"PayAmt", &T::PayAmt, "", "", "PayAmt"},
      Field{"PayScore", &T::PayScore, "", "", "PayScore"},
      Field{"PayMemberId", &T::PayMemberId, "", "", "PayMemberId"},
      Field{"PayCardNo", &T::PayCardNo, "", "", "PayCardNo"},
      Field{"PayOrderNo", &T::PayOrderNo, "", "", "PayOrderNo"},
      Field{"Memo", &T::Memo, "", "", "Memo"},
      Field{"PaymentId", &T::PaymentId, "", "", "PaymentId"},
      Field{"CurrencyId", &T::CurrencyId, "", "", "CurrencyId"},
      Field{"CurrencyRate", &T::CurrencyRate, "", "", "CurrencyRate"},
      Field{"PaymentCode", &T::PaymentCode, "", "", "PaymentCode"},
      Field{"PaymentName", &T::PaymentName, "", "", "PaymentName"},
      Field{"CurrencyCode", &T::CurrencyCode, "", "", "CurrencyCode"},
      Field{"CurrencyName", &T::CurrencyName, "", "", "CurrencyName"},
      Field{"PayCardType", &T::PayCardType, "", "", "PayCardType"});
};

// A platform bill: the head and its lines.
struct CyBillData {
  // The head has its own id only in this text form; unlike a sale line it has no numeric Id beside
  // it.
  std::string HexId;
  std::string BillNo;
  std::string ClientCode;
  int32_t SaleWay = 0;  // 0 sale, 1 return
  // Single precision keeps about seven significant digits: 1234.56 comes through, but a sum of
  // line amounts may differ from this in the last digits. Compare the two after rounding to cents,
  // not with ==.
  float SaleMoney = 0;
  int64_t MemberId = 0;
  // The case without a member must be handled apart: MemberId is then 0, and converting that
  // number would give "0" instead of the empty text.
  std::string HexMemberId;  // the member id in lower-case hexadecimal; empty without member
  std::string MemberCode;
  std::string MemberName;
  float RemainScore = 0;
  float SavingRemainAmt = 0;
  int64_t SourceBillId = 0;
  std::string SourceHexId;
  std::string SourceBillNo;
  std::string WechatMallSheetNo;
  std::string TakeOutSheetNo;
  std::string Contacts;
  std::string Phone;
  std::string Address;
  int64_t OperatorId = 0;
  std::string OperatorCode;
  std::string SalemanCode;
  std::string SalemanName;
  std::string SaleTag;
  std::string Memo;
  // Kept as text, so no type checks its form here; the code that writes it settles the format and
  // the time zone.
  std::string OperDate;
  // The lines are held by value: copying a bill copies all its lines, and they end with it. A
  // plain vector has no unset state, so a bill without lines holds an empty list, unlike
  // ItemDetails of a sale line.
  std::vector<CySaleFlow> SaleFlows;
  std::vector<CyPayFlow> PayFlows;
  std::string IsCountScore;
};

template <>
struct Describe<CyBillData> {
  using T = CyBillData;
  static constexpr std::string_view table = "";
  // The two lists are described through Describe<CySaleFlow> and Describe<CyPayFlow>, so a key
  // changed there changes the message of the whole bill, and also the bill inside CyBillInfo,
  // which embeds this record.
  static constexpr auto fields = Fields(
      Field{"HexId", &T::HexId, "", "", "HexId"}, Field{"BillNo", &T::BillNo, "", "", "BillNo"},
      Field{"ClientCode", &T::ClientCode, "", "", "ClientCode"},
      Field{"SaleWay", &T::SaleWay, "", "", "SaleWay"},
      Field{"SaleMoney", &T::SaleMoney, "", "", "SaleMoney"},
      Field{"MemberId", &T::MemberId, "", "", "MemberId"},
      Field{"HexMemberId", &T::HexMemberId, "", "", "HexMemberId"},
      Field{"MemberCode", &T::MemberCode, "", "", "MemberCode"},
      Field{"MemberName", &T::MemberName, "", "", "MemberName"},
      Field{"RemainScore", &T::RemainScore, "", "", "RemainScore"},
      Field{"SavingRemainAmt", &T::SavingRemainAmt, "", "", "SavingRemainAmt"},
      Field{"SourceBillId", &T::SourceBillId, "", "", "SourceBillId"},
      Field{"SourceHexId", &T::SourceHexId, "", "", "SourceHexId"},
      Field{"SourceBillNo", &T::SourceBillNo, "", "", "SourceBillNo"},
      Field{"WechatMallSheetNo", &T::WechatMallSheetNo, "", "", "WechatMallSheetNo"},
      Field{"TakeOutSheetNo", &T::TakeOutSheetNo, "", "", "TakeOutSheetNo"},
      Field{"Contacts", &T::Contacts, "", "", "Contacts"},
      Field{"Phone", &T::Phone, "", "", "Phone"}, Field{"Address", &T::Address, "", "", "Address"},
      Field{"OperatorId", &T::OperatorId, "", "", "OperatorId"},
      Field{"OperatorCode", &T::OperatorCode, "", "", "OperatorCode"},
      Field{"SalemanCode", &T::SalemanCode, "", "", "SalemanCode"},
      Field{"SalemanName", &T::SalemanName, "", "", "SalemanName"},
      Field{"SaleTag", &T::SaleTag, "", "", "SaleTag"}, Field{"Memo", &T::Memo, "", "", "Memo"},
      Field{"OperDate", &T::OperDate, "", "", "OperDate"},
      Field{"SaleFlows", &T::SaleFlows, "", "", "SaleFlows"},
      Field{"PayFlows", &T::PayFlows, "", "", "PayFlows"},
      Field{"IsCountScore", &T::IsCountScore, "", "", "IsCountScore"});
};

// One shift-settlement record as the platform takes it. The four date-times are RFC 3339 texts
// the upload writes (the record's clock readings marked "Z", the upload time with the local
// offset and its fraction).
struct CyPosAccont {
  int64_t Id = 0;
  int64_t TenantId = 0;
  // A number, so the text in gvar's CurBranchNo does not fit here; CurBranchId has the matching
  // type.
  int64_t BranchId = 0;
  std::string PosCode;
  std::string PosType;
  // The cashier is given by number only. There is no code or name to fall back on, so the number
  // must be known when the record is built.
  int64_t OperId = 0;
  std::string OperDate;
  // With its offset, a text ending in "18:00:00.5+08:00" cannot be ordered by plain text
  // comparison against one ending in "09:30:00Z"; the two forms have to be parsed first.
  std::string UpLaodDate;
  std::string StartTime;
  std::string EndTime;
  float SaleAmt = 0;
  float HandAmt = 0;
  int32_t UpLaodFlag = 0;
  std::string Memo;
  std::string ShiftNo;
  std::string RealDate;
};

template <>
struct Describe<CyPosAccont> {
  using T = CyPosAccont;
  static constexpr std::string_view table = "";
  // The keys "UpLaodDate" and "UpLaodFlag" are spelled this way in the message itself, so
  // correcting the text here would send different keys.
  static constexpr auto fields = Fields(
      Field{"Id", &T::Id, "", "", "Id"}, Field{"TenantId", &T::TenantId, "", "", "TenantId"},
      Field{"BranchId", &T::BranchId, "", "", "BranchId"},
      Field{"PosCode", &T::PosCode, "", "", "PosCode"},
      Field{"PosType", &T::PosType, "", "", "PosType"},
      Field{"OperId", &T::OperId, "", "", "OperId"},
      Field{"OperDate", &T::OperDate, "", "", "OperDate"},
      Field{"UpLaodDate", &T::UpLaodDate, "", "", "UpLaodDate"},
      Field{"StartTime", &T::StartTime, "", "", "StartTime"},
      Field{"EndTime", &T::EndTime, "", "", "EndTime"},
      Field{"SaleAmt", &T::SaleAmt, "", "", "SaleAmt"},
      Field{"HandAmt", &T::HandAmt, "", "", "HandAmt"},
      Field{"UpLaodFlag", &T::UpLaodFlag, "", "", "UpLaodFlag"},
      Field{"Memo", &T::Memo, "", "", "Memo"}, Field{"ShiftNo", &T::ShiftNo, "", "", "ShiftNo"},
      Field{"RealDate", &T::RealDate, "", "", "RealDate"});
};

// One operator-log row as the platform takes it.
struct CyExceptionLog {
  // Only the operator's number is carried, as in CyPosAccont, whereas a bill head has OperatorCode
  // as well.
  int64_t OperId = 0;
  std::string OperType;
  int64_t BillNum = 0;
  float Amount = 0;
  std::string OperDate;
  int64_t PosClientId = 0;
};

template <>
struct Describe<CyExceptionLog> {
  using T = CyExceptionLog;
  static constexpr std::string_view table = "";
  // OperId, OperDate and Amount are keys in other records here too, but each description stands
  // alone: renaming a key in one leaves the others as they are.
  static constexpr auto fields =
      Fields(Field{"OperId", &T::OperId, "", "", "OperId"},
             Field{"OperType", &T::OperType, "", "", "OperType"},
             Field{"BillNum", &T::BillNum, "", "", "BillNum"},
             Field{"Amount", &T::Amount, "", "", "Amount"},
             Field{"OperDate", &T::OperDate, "", "", "OperDate"},
             Field{"PosClientId", &T::PosClientId, "", "", "PosClientId"});
};

}  // namespace zavropos::model
