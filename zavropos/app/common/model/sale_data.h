// The records of the current bill as the sale core, the payment core, membership, the promotion
// engine, printing and the display link share it: `SaleData` (the bill), `SaleFlow` (one line)
// and the small records their fields use. `NewSaleData` gives the bill the sale core starts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/uuid.h"

namespace zavropos::model {

// A member limited-purchase record, read from a member query; `RemainQty` is a working field.
struct TRmTendVipInfo {
  std::string CardId;
  std::string CardNo;
  std::string ItemNo;
  float LimitQty = 0;
  float RealQty = 0;
  float SalePrice = 0;
  float LimitAmt = 0;
  std::string Comments;
  std::string ComFlag;
  // Both dates are kept as the text the query gave. Nothing in this record parses them, so
  // comparing two of them with < compares characters, which follows the calendar only when both
  // texts use the same year-first, zero-padded layout.
  std::string BeginDate;
  std::string EndDate;
  float RemainQty = 0;  // working field

  // Compares each member in turn, RemainQty included, and floats exactly. Two copies of the same
  // queried record therefore become unequal as soon as the working quantity of one of them
  // changes.
  bool operator==(const TRmTendVipInfo&) const = default;
};

// The third text of an entry is the query column and the last one the JSON key. RemainQty has no
// column, so a query never fills it: a freshly read record holds 0 there until code works the
// quantity out. The empty table name says that the record is no table's row. The log printer
// follows the order of the entries, not that of the members.
template <>
struct Describe<TRmTendVipInfo> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"CardId", &TRmTendVipInfo::CardId, "card_id", "", "CardId"},
             Field{"CardNo", &TRmTendVipInfo::CardNo, "card_no", "", "CardNo"},
             Field{"ItemNo", &TRmTendVipInfo::ItemNo, "item_no", "", "ItemNo"},
             Field{"LimitQty", &TRmTendVipInfo::LimitQty, "limit_qty", "", "LimitQty"},
             Field{"RealQty", &TRmTendVipInfo::RealQty, "real_qty", "", "RealQty"},
             Field{"SalePrice", &TRmTendVipInfo::SalePrice, "sale_price", "", "SalePrice"},
             Field{"LimitAmt", &TRmTendVipInfo::LimitAmt, "limit_amt", "", "LimitAmt"},
             Field{"Comments", &TRmTendVipInfo::Comments, "comments", "", "Comments"},
             Field{"ComFlag", &TRmTendVipInfo::ComFlag, "com_flag", "", "ComFlag"},
             Field{"BeginDate", &TRmTendVipInfo::BeginDate, "begin_date", "", "BeginDate"},
             Field{"EndDate", &TRmTendVipInfo::EndDate, "end_date", "", "EndDate"},
             Field{"RemainQty", &TRmTendVipInfo::RemainQty, "", "", "remainQty"});
};

// A member-day class discount.
struct TRmVipdayItemcls {
  std::string ItemClsNo;
  float Discount = 0;

  // The discount is compared as an exact float. A value that went through other arithmetic can
  // differ in its last bit and make two otherwise equal records unequal.
  bool operator==(const TRmVipdayItemcls&) const = default;
};

// No entry names a column, so the descriptor serves only the JSON and log forms. The keys are the
// member names unchanged, unlike those of SaleFlow, which mostly start with a small letter.
template <>
struct Describe<TRmVipdayItemcls> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemClsNo", &TRmVipdayItemcls::ItemClsNo, "", "", "ItemClsNo"},
             Field{"Discount", &TRmVipdayItemcls::Discount, "", "", "Discount"});
};

// One line of the bill: the stored sale line (inherited, so its fields are the line's own and the
// line is stored as a row of t_rm_saleflow) plus the item's attributes, prices, barcode results,
// the promotion plans applied to it and flags for returns, gifts and points.
struct SaleFlow : TRmSaleflow {
  // A new random UUID of version 4 (throws when the random source fails), the all-zero UUID, and
  // whether a UUID is the all-zero one. They use nothing of the line.
  static Uuid NewGuid() { return NewUuid(); }
  static Uuid EmptyGuid() { return Uuid{}; }
  // Compares by value, so it holds for an id from EmptyGuid as well as for one whose bytes were
  // set to zero in some other way.
  static bool IsEmptyGuid(const Uuid& id) { return id == Uuid{}; }

  // From here down no field has a column in the descriptor; only the inherited part is stored. A
  // line read back from t_rm_saleflow into a new SaleFlow has these at their defaults, so names,
  // attributes, plans and flags must be filled again before code relies on them.
  std::string ItemName;
  std::string ItemEnglishName;
  std::string ItemSubNo;
  std::string ItemSubName;
  std::string ItemBrand;
  std::string ItemClsNo;
  std::string UnitNo;
  std::string ItemSize;
  std::string CombineSta;
  std::string MeasureType;
  std::string ItemStatus;
  std::string ItemStock;
  std::string AllowDiscount;
  std::string AllowChgPrice;
  std::string BranchSale;
  std::string ItemSnFlag;
  std::string IsGive;
  std::string StockType;
  float ValidDays = 0;
  float PurchaseSpec = 0;
  std::string ItemRem;
  std::string BranchPrice;
  float SaleTax = 0;
  std::string ItemSupcust;
  float TablevipPrice1 = 0;
  float VipPrice2 = 0;
  float VipPrice3 = 0;
  float VipPrice4 = 0;
  float VipPrice5 = 0;
  std::string ItemSaleFlag;
  std::string ProCode1;
  int32_t BarcodeType = 0;
  bool IsFreshItem = false;
  std::string BarcodeStr;
  float BarcodeQty = 0;
  float BarcodeAmt = 0;
  bool IsJC = false;
  std::string PosId;
  float SaleMinPrice = 0;
  float StockNum = 0;
  float LastVipPrice = 0;
  bool UseLastVipPrice = false;
  bool IsContiue = false;
  // A double, while WddSourceQnty further down is a float. The same quantity put in both need not
  // compare equal: 0.1 kept as a float and widened is 0.100000001490116, which differs from the
  // double 0.1. Round or allow a tolerance when comparing the two.
  double SourceQnty = 0;
  std::string SpecSheetNo;
  double SourceMoney = 0;
  std::string GiftType;
  std::string CounterNo;
  std::string ProFlag;
  float DecAcc = 0;
  // Held by value, like BeforeDEPlan and the elements of the three plan lists below. A plan put in
  // several of them exists as separate copies, so a change made to one is not seen in the others
  // and must be repeated where it matters. It is also no optional: a line without a plan holds a
  // default record here.
  TRmPlanMasterExtend CurPlan;
  bool IsSaleprice = false;
  std::string FreshGuid;
  float WddSourceQnty = 0;
  std::string MainSupcust;
  // The three plan lists are independent of each other and of CurPlan; nothing in this struct
  // keeps them in step. Adding an element may move the others, so no pointer or reference to a
  // plan may be kept across an insertion. An empty list prints as [] in the log.
  std::vector<TRmPlanMasterExtend> TotPlan;
  std::vector<TRmPlanMasterExtend> ListPlan;
  std::vector<TRmPlanMasterExtend> ListReExecutePlan;
  float FlPrefAmt = 0;
  std::string PromoteFlag;
  std::string ProCode8;
  std::string ProCode9;
  Uuid MatchItemGuid;
  // Copying a line copies this id as well. Code that splits a line or duplicates it must assign a
  // NewGuid to the copy, or two lines of the bill answer to the same id and a lookup by id finds
  // whichever comes first.
  Uuid Guid;
  bool IsOuShuDisJiShu = false;
  bool IsOddNumber = false;
  // Its JSON key is "beforeDePlan", with a small e, so the key cannot be derived from the member
  // name. IsQtySplitVS ("isQtySplitVs"), LowPrice ("low_price") and SpecFlagBk ("spec_flag_bk")
  // are further cases; look the key up in the descriptor.
  TRmPlanMasterExtend BeforeDEPlan;
  float BeforeDePrice = 0;
  bool IsQtySplitVS = false;
  std::string VmPlanNo;
  float SourceVipPrice = 0;
  float PieceQty = 0;
  float LowPrice = 0;
  std::string SpecFlagBk;
  bool IsVipSale = false;
  // This flag, IsCyReturn and CyLineId have an empty JSON key, which keeps them out of the JSON
  // form while the log still prints them. A line sent out as JSON and rebuilt into a new SaleFlow
  // comes back with false, false and 0, so code that needs them must take them from the bill held
  // in C++. CyLineId needs its 64 bits: a float has 24 significant bits, so an id of 16,777,217
  // would become 16,777,216 and point to another line.
  bool IsReturnAll = false;
  bool IsCyReturn = false;
  // The platform's id of the earlier bill's line a return by bill gives back, exact in 64 bits
  // (FlowId holds it only as a float); 0 when the line did not come from the platform.
  int64_t CyLineId = 0;
  std::string TempDramFlag;
  std::string UpdateFlag;
  bool IsPrefer = false;
  std::string PromotePlan;
  bool IsSaleGift = false;
  bool NotAcct = false;
  bool Plu18Price = false;
  int32_t ComInt = 0;
  std::string AllowVipDiscount;
  // It has no entry in the descriptor, so neither JSON, nor the log, nor anything else that walks
  // the descriptor sees it. Only copying the C++ object carries it along.
  double TypedMoney = 0;  // working field: the amount typed in the zero-price dialog, kept by entry
};

// The inherited record is the first entry, so its fields come ahead of the line's own; the log
// shows them as a nested TRmSaleflow:{...}. The table name is taken from the base, and the own
// entries name no column, which keeps them out of the stored row. A member added to SaleFlow stays
// out of JSON and log until it gets an entry here, and nothing in this header reports that it is
// absent.
template <>
struct Describe<SaleFlow> {
  static constexpr std::string_view table = TRmSaleflow::TableName();
  static constexpr auto fields =
      Fields(Inherit<TRmSaleflow>{"TRmSaleflow"},
             Field{"ItemName", &SaleFlow::ItemName, "", "", "itemName"},
             Field{"ItemEnglishName", &SaleFlow::ItemEnglishName, "", "", "itemEnglishName"},
             Field{"ItemSubNo", &SaleFlow::ItemSubNo, "", "", "itemSubNo"},
             Field{"ItemSubName", &SaleFlow::ItemSubName, "", "", "itemSubName"},
             Field{"ItemBrand", &SaleFlow::ItemBrand, "", "", "itemBrand"},
             Field{"ItemClsNo", &SaleFlow::ItemClsNo, "", "", "itemClsNo"},
             Field{"UnitNo", &SaleFlow::UnitNo, "", "", "unitNo"},
             Field{"ItemSize", &SaleFlow::ItemSize, "", "", "itemSize"},
             Field{"CombineSta", &SaleFlow::CombineSta, "", "", "combineSta"},
             Field{"MeasureType", &SaleFlow::MeasureType, "", "", "measureType"},
             Field{"ItemStatus", &SaleFlow::ItemStatus, "", "", "itemStatus"},
             Field{"ItemStock", &SaleFlow::ItemStock, "", "", "itemStock"},
             Field{"AllowDiscount", &SaleFlow::AllowDiscount, "", "", "allowDiscount"},
             Field{"AllowChgPrice", &SaleFlow::AllowChgPrice, "", "", "allowChgPrice"},
             Field{"BranchSale", &SaleFlow::BranchSale, "", "", "branchSale"},
             Field{"ItemSnFlag", &SaleFlow::ItemSnFlag, "", "", "itemSnFlag"},
             Field{"IsGive", &SaleFlow::IsGive, "", "", "isGive"},
             Field{"StockType", &SaleFlow::StockType, "", "", "stockType"},
             Field{"ValidDays", &SaleFlow::ValidDays, "", "", "validDays"},
             Field{"PurchaseSpec", &SaleFlow::PurchaseSpec, "", "", "purchaseSpec"},
             Field{"ItemRem", &SaleFlow::ItemRem, "", "", "itemRem"},
             Field{"BranchPrice", &SaleFlow::BranchPrice, "", "", "branchPrice"},
             Field{"SaleTax", &SaleFlow::SaleTax, "", "", "saleTax"},
             Field{"ItemSupcust", &SaleFlow::ItemSupcust, "", "", "itemSupcust"},
             Field{"TablevipPrice1", &SaleFlow::TablevipPrice1, "", "", "tablevipPrice1"},
             Field{"VipPrice2", &SaleFlow::VipPrice2, "", "", "vipPrice2"},
             Field{"VipPrice3", &SaleFlow::VipPrice3, "", "", "vipPrice3"},
             Field{"VipPrice4", &SaleFlow::VipPrice4, "", "", "vipPrice4"},
             Field{"VipPrice5", &SaleFlow::VipPrice5, "", "", "vipPrice5"},
             Field{"ItemSaleFlag", &SaleFlow::ItemSaleFlag, "", "", "itemSaleFlag"},
             Field{"ProCode1", &SaleFlow::ProCode1, "", "", "proCode1"},
             Field{"BarcodeType", &SaleFlow::BarcodeType, "", "", "barcodeType"},
             Field{"IsFreshItem", &SaleFlow::IsFreshItem, "", "", "isFreshItem"},
             Field{"BarcodeStr", &SaleFlow::BarcodeStr, "", "", "barcodeStr"},
             Field{"BarcodeQty", &SaleFlow::BarcodeQty, "", "", "barcodeQty"},
             Field{"BarcodeAmt", &SaleFlow::BarcodeAmt, "", "", "barcodeAmt"},
             Field{"IsJC", &SaleFlow::IsJC, "", "", "isJC"},
             Field{"PosId", &SaleFlow::PosId, "", "", "posId"},
             Field{"SaleMinPrice", &SaleFlow::SaleMinPrice, "", "", "saleMinPrice"},
             Field{"StockNum", &SaleFlow::StockNum, "", "", "stockNum"},
             Field{"LastVipPrice", &SaleFlow::LastVipPrice, "", "", "lastVipPrice"},
             Field{"UseLastVipPrice", &SaleFlow::UseLastVipPrice, "", "", "useLastVipPrice"},
             Field{"IsContiue", &SaleFlow::IsContiue, "", "", "isContiue"},
             Field{"SourceQnty", &SaleFlow::SourceQnty, "", "", "sourceQnty"},
             Field{"SpecSheetNo", &SaleFlow::SpecSheetNo, "", "", "specSheetNo"},
             Field{"SourceMoney", &SaleFlow::SourceMoney, "", "", "sourceMoney"},
             Field{"GiftType", &SaleFlow::GiftType, "", "", "giftType"},
             Field{"CounterNo", &SaleFlow::CounterNo, "", "", "counterNo"},
             Field{"ProFlag", &SaleFlow::ProFlag, "", "", "proFlag"},
             Field{"DecAcc", &SaleFlow::DecAcc, "", "", "decAcc"},
             Field{"CurPlan", &SaleFlow::CurPlan, "", "", "curPlan"},
             Field{"IsSaleprice", &SaleFlow::IsSaleprice, "", "", "isSaleprice"},
             Field{"FreshGuid", &SaleFlow::FreshGuid, "", "", "freshGuid"},
             Field{"WddSourceQnty", &SaleFlow::WddSourceQnty, "", "", "WddSourceQnty"},
             Field{"MainSupcust", &SaleFlow::MainSupcust, "", "", "mainSupcust"},
             Field{"TotPlan", &SaleFlow::TotPlan, "", "", "totPlan"},
             Field{"ListPlan", &SaleFlow::ListPlan, "", "", "listPlan"},
             Field{"ListReExecutePlan", &SaleFlow::ListReExecutePlan, "", "", "listReExecutePlan"},
             Field{"FlPrefAmt", &SaleFlow::FlPrefAmt, "", "", "flPrefAmt"},
             Field{"PromoteFlag", &SaleFlow::PromoteFlag, "", "", "promoteFlag"},
             Field{"ProCode8", &SaleFlow::ProCode8, "", "", "proCode8"},
             Field{"ProCode9", &SaleFlow::ProCode9, "", "", "proCode9"},
             Field{"MatchItemGuid", &SaleFlow::MatchItemGuid, "", "", "matchItemGuid"},
             Field{"Guid", &SaleFlow::Guid, "", "", "guid"},
             Field{"IsOuShuDisJiShu", &SaleFlow::IsOuShuDisJiShu, "", "", "isOuShuDisJiShu"},
             Field{"IsOddNumber", &SaleFlow::IsOddNumber, "", "", "isOddNumber"},
             Field{"BeforeDEPlan", &SaleFlow::BeforeDEPlan, "", "", "beforeDePlan"},
             Field{"BeforeDePrice", &SaleFlow::BeforeDePrice, "", "", "beforeDePrice"},
             Field{"IsQtySplitVS", &SaleFlow::IsQtySplitVS, "", "", "isQtySplitVs"},
             Field{"VmPlanNo", &SaleFlow::VmPlanNo, "", "", "vmPlanNo"},
             Field{"SourceVipPrice", &SaleFlow::SourceVipPrice, "", "", "sourceVipPrice"},
             Field{"PieceQty", &SaleFlow::PieceQty, "", "", "pieceQty"},
             Field{"LowPrice", &SaleFlow::LowPrice, "", "", "low_price"},
             Field{"SpecFlagBk", &SaleFlow::SpecFlagBk, "", "", "spec_flag_bk"},
             Field{"IsVipSale", &SaleFlow::IsVipSale, "", "", "isVipSale"},
             Field{"IsReturnAll", &SaleFlow::IsReturnAll, "", "", ""},
             Field{"IsCyReturn", &SaleFlow::IsCyReturn, "", "", ""},
             Field{"CyLineId", &SaleFlow::CyLineId, "", "", ""},
             Field{"TempDramFlag", &SaleFlow::TempDramFlag, "", "", "tempDramFlag"},
             Field{"UpdateFlag", &SaleFlow::UpdateFlag, "", "", "updateFlag"},
             Field{"IsPrefer", &SaleFlow::IsPrefer, "", "", "isPrefer"},
             Field{"PromotePlan", &SaleFlow::PromotePlan, "", "", "promotePlan"},
             Field{"IsSaleGift", &SaleFlow::IsSaleGift, "", "", "isSaleGift"},
             Field{"NotAcct", &SaleFlow::NotAcct, "", "", "notAcct"},
             Field{"Plu18Price", &SaleFlow::Plu18Price, "", "", "plu18Price"},
             Field{"ComInt", &SaleFlow::ComInt, "", "", "comInt"},
             Field{"AllowVipDiscount", &SaleFlow::AllowVipDiscount, "", "", "allowVipDiscount"});
};

// One held bill offered for recall.
struct HungInfo {
  // The held bill's header and its lines are separate members, and nothing here checks that they
  // belong together. Whoever fills the record must pair each header with its own lines.
  TRmHungbill Hungbill;
  std::vector<SaleFlow> HungflowList;
};

// Both members are printed and converted through their own descriptors, so a line in HungflowList
// has the same form as one in the bill's SaleList.
template <>
struct Describe<HungInfo> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Hungbill", &HungInfo::Hungbill, "", "", "hungbill"},
             Field{"HungflowList", &HungInfo::HungflowList, "", "", "hungflowList"});
};

// The bill: its lines, totals, the member on it, return-by-bill state, salesperson, catering
// fields and the held-bill list. JSON keys are the field names, except `IsGZHK` ("isGzhk").
// The money totals are doubles holding whole cents (a float keeps no cent past 131,072).
struct SaleData {
  // This list, BackupSaleList and ReturnSrcSaleList each own their lines. A change to a line here
  // does not reach its copy in another list. Adding or removing lines can move the rest, so
  // references into the list must not outlive such a change.
  std::vector<SaleFlow> SaleList;
  std::vector<SaleFlow> BackupSaleList;
  // It is 0 on an empty bill too, so the value does not prove that a line exists; check the size
  // of SaleList first. It is signed: compared with the unsigned size(), a negative value would
  // turn into a huge one.
  int32_t RowIndex = 0;
  // At 131,072 a float steps by 1/64, so 131,072.01 would be kept as 131,072.015625 and show as
  // .02. A double avoids that but still holds most cents inexactly: 0.1 + 0.2 gives
  // 0.30000000000000004. Sums must therefore be rounded back to cents to keep the rule that totals
  // are whole cents.
  double TotalAmt = 0;
  double TotalQty = 0;
  double TotalPreAmt = 0;
  double TotalWeight = 0;
  double CurItemTotalAmt = 0;
  // PromCalculateParam has fields of the same names for this one, VipSaleState, CurVipData and
  // IsReturnBySheet. They are copies, so a change to the bill after that record was built does not
  // reach the engine. A plain SaleData leaves the text empty, which is neither "A" nor "B".
  std::string CurSaleWay;
  std::string PosState;
  bool VipSaleState = false;
  // A value and not an optional: a bill without a member holds a default record here, so the
  // presence of the field says nothing about whether a member was read.
  TRmVipInfo CurVipData;
  float DefaultItemQty = 0;
  std::string TempVipCode;
  bool IsWNew = false;
  bool IsRPUAgain = false;
  bool IsReturnBySheet = false;
  // Applies to the bill, while SaleFlow::IsReturnAll sits on a single line. Setting one does not
  // set the other, and only this one appears in the JSON form.
  bool ReturnALL = false;
  std::string ReturnSrcFlowNo;
  bool IsJCItemNo = false;
  std::string NotJcItemMsg;
  bool IsOpenCusOrderFlow = false;
  bool IsTendReturnState = false;
  // Each element has its own RemainQty, kept only in this list. Replacing the list with freshly
  // queried records puts that quantity back to 0, so it must be worked out again afterwards.
  std::vector<TRmTendVipInfo> VipSaleTendList;
  bool IsCancel = false;
  std::vector<SaleFlow> ReturnSrcSaleList;
  std::string SaleMan;
  std::string SaleName;
  std::string FoodCardNo;
  std::string FoodStyle;
  std::string FoodMark;
  std::string ReturnMemo;
  std::vector<TRmVipClsDiscount> VipTypeClsDiscount;
  std::vector<TRmVipdayItemcls> VipDayClsDiscount;
  bool VipHaveSaleMan = false;
  bool IsGZHK = false;
  bool IsCRD = false;
  // A float, like RepairAmt and OrderAmt, unlike the totals above. Added to a double it brings its
  // rounding error along: 12.34 arrives as 12.3400001525879. Round to cents after adding it to a
  // total.
  float CrdOrderAmt = 0;
  bool IsWRD = false;
  bool IsWRDSheet = false;
  bool IsCHRD = false;
  std::string RecordSheetNo;
  std::string GuideNo;
  std::string RecepNo;
  // The value for no discount is 1, but a plain SaleData starts with 0. Read as a factor, 1 leaves
  // 10.00 at 10.00 while 0 turns it into 0.00, which is why a bill should begin with NewSaleData.
  float GuideSaleDiscount = 0;
  // Holds each held bill with all its lines by value. Copying the bill, logging it or turning it
  // into JSON therefore carries every one of those lines too, so the cost grows with the number of
  // held bills.
  std::vector<HungInfo> HungInfoList;
  float RepairAmt = 0;
  float OrderAmt = 0;
  bool IsWaitRPU = false;
  // Separate from the CounterNo of each line. NewSaleData sets only this one, and a new SaleFlow
  // starts with an empty text, so code that creates a line must set the line's value itself.
  std::string CounterNo;
  bool IsDJNoItem = false;
  int32_t PayDataFlag = 0;
  // The held bill this bill was recalled from: its stored rows stay until this bill is saved,
  // held again or voided.
  std::string TakenHoldNo;
};

// The bill has no table and no columns; what gets stored are its lines, through the descriptor of
// SaleFlow. Each member has an entry at present, and a new one needs its own or it is left out of
// JSON and log without notice. The keys of this level keep their capital letter, those inside
// SaleList mostly do not.
template <>
struct Describe<SaleData> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"SaleList", &SaleData::SaleList, "", "", "SaleList"},
      Field{"BackupSaleList", &SaleData::BackupSaleList, "", "", "BackupSaleList"},
      Field{"RowIndex", &SaleData::RowIndex, "", "", "RowIndex"},
      Field{"TotalAmt", &SaleData::TotalAmt, "", "", "TotalAmt"},
      Field{"TotalQty", &SaleData::TotalQty, "", "", "TotalQty"},
      Field{"TotalPreAmt", &SaleData::TotalPreAmt, "", "", "TotalPreAmt"},
      Field{"TotalWeight", &SaleData::TotalWeight, "", "", "TotalWeight"},
      Field{"CurItemTotalAmt", &SaleData::CurItemTotalAmt, "", "", "CurItemTotalAmt"},
      Field{"CurSaleWay", &SaleData::CurSaleWay, "", "", "CurSaleWay"},
      Field{"PosState", &SaleData::PosState, "", "", "PosState"},
      Field{"VipSaleState", &SaleData::VipSaleState, "", "", "VipSaleState"},
      Field{"CurVipData", &SaleData::CurVipData, "", "", "CurVipData"},
      Field{"DefaultItemQty", &SaleData::DefaultItemQty, "", "", "DefaultItemQty"},
      Field{"TempVipCode", &SaleData::TempVipCode, "", "", "TempVipCode"},
      Field{"IsWNew", &SaleData::IsWNew, "", "", "IsWNew"},
      Field{"IsRPUAgain", &SaleData::IsRPUAgain, "", "", "IsRPUAgain"},
      Field{"IsReturnBySheet", &SaleData::IsReturnBySheet, "", "", "IsReturnBySheet"},
      Field{"ReturnALL", &SaleData::ReturnALL, "", "", "ReturnALL"},
      Field{"ReturnSrcFlowNo", &SaleData::ReturnSrcFlowNo, "", "", "ReturnSrcFlowNo"},
      Field{"IsJCItemNo", &SaleData::IsJCItemNo, "", "", "IsJCItemNo"},
      Field{"NotJcItemMsg", &SaleData::NotJcItemMsg, "", "", "NotJcItemMsg"},
      Field{"IsOpenCusOrderFlow", &SaleData::IsOpenCusOrderFlow, "", "", "IsOpenCusOrderFlow"},
      Field{"IsTendReturnState", &SaleData::IsTendReturnState, "", "", "IsTendReturnState"},
      Field{"VipSaleTendList", &SaleData::VipSaleTendList, "", "", "VipSaleTendList"},
      Field{"IsCancel", &SaleData::IsCancel, "", "", "IsCancel"},
      Field{"ReturnSrcSaleList", &SaleData::ReturnSrcSaleList, "", "", "ReturnSrcSaleList"},
      Field{"SaleMan", &SaleData::SaleMan, "", "", "SaleMan"},
      Field{"SaleName", &SaleData::SaleName, "", "", "SaleName"},
      Field{"FoodCardNo", &SaleData::FoodCardNo, "", "", "FoodCardNo"},
      Field{"FoodStyle", &SaleData::FoodStyle, "", "", "FoodStyle"},
      Field{"FoodMark", &SaleData::FoodMark, "", "", "FoodMark"},
      Field{"ReturnMemo", &SaleData::ReturnMemo, "", "", "ReturnMemo"},
      Field{"VipTypeClsDiscount", &SaleData::VipTypeClsDiscount, "", "", "VipTypeClsDiscount"},
      Field{"VipDayClsDiscount", &SaleData::VipDayClsDiscount, "", "", "VipDayClsDiscount"},
      Field{"VipHaveSaleMan", &SaleData::VipHaveSaleMan, "", "", "VipHaveSaleMan"},
      Field{"IsGZHK", &SaleData::IsGZHK, "", "", "isGzhk"},
      Field{"IsCRD", &SaleData::IsCRD, "", "", "IsCRD"},
      Field{"CrdOrderAmt", &SaleData::CrdOrderAmt, "", "", "CrdOrderAmt"},
      Field{"IsWRD", &SaleData::IsWRD, "", "", "IsWRD"},
      Field{"IsWRDSheet", &SaleData::IsWRDSheet, "", "", "IsWRDSheet"},
      Field{"IsCHRD", &SaleData::IsCHRD, "", "", "IsCHRD"},
      Field{"RecordSheetNo", &SaleData::RecordSheetNo, "", "", "RecordSheetNo"},
      Field{"GuideNo", &SaleData::GuideNo, "", "", "GuideNo"},
      Field{"RecepNo", &SaleData::RecepNo, "", "", "RecepNo"},
      Field{"GuideSaleDiscount", &SaleData::GuideSaleDiscount, "", "", "GuideSaleDiscount"},
      Field{"HungInfoList", &SaleData::HungInfoList, "", "", "HungInfoList"},
      Field{"RepairAmt", &SaleData::RepairAmt, "", "", "RepairAmt"},
      Field{"OrderAmt", &SaleData::OrderAmt, "", "", "OrderAmt"},
      Field{"IsWaitRPU", &SaleData::IsWaitRPU, "", "", "IsWaitRPU"},
      Field{"CounterNo", &SaleData::CounterNo, "", "", "CounterNo"},
      Field{"IsDJNoItem", &SaleData::IsDJNoItem, "", "", "IsDJNoItem"},
      Field{"PayDataFlag", &SaleData::PayDataFlag, "", "", "PayDataFlag"},
      Field{"TakenHoldNo", &SaleData::TakenHoldNo, "", "", "TakenHoldNo"});
};
// A new bill: items are entered ("PLU"), a sale ("A"), no shopping-guide discount (1), counter
// "9999"; everything else zero or empty.
inline SaleData NewSaleData() {
  // Starts from a fresh object, so no line, member or return state of an earlier bill survives.
  // Assigning the result over a running bill also clears TakenHoldNo, so code that still has to
  // remove the recalled bill's stored rows must read that number first.
  SaleData d;
  // Without this and the next assignment both texts would be empty, since the member initializers
  // only cover numbers and flags.
  d.PosState = "PLU";
  d.CurSaleWay = "A";
  d.GuideSaleDiscount = 1;
  d.CounterNo = "9999";
  d.PayDataFlag = 0;
  return d;
}

}  // namespace zavropos::model
