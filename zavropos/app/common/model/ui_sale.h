// Records of the calls into the sale screen and its dialogs (event "CallFunc"): the bill shown,
// item and preset buttons, the scale reading, counts, the reconciliation period, the line-edit,
// salesperson, held-bill, new-item, item-choice, serial-number, deposit, batch and catering
// dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/item_tables.h"

namespace zavropos::model {

// An item button ("AiStudy", "AiMatching").
struct ItemBtn {
  std::string ItemNo;
  std::string ItemName;
  std::string UnitNo;
  float SalePrice = 0;
  std::string Clsno;  // filled by the mnemonic search only
};

template <>
struct Describe<ItemBtn> {
  using T = ItemBtn;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNo", &T::ItemNo, "", "", "ItemNo"},
                                        Field{"ItemName", &T::ItemName, "", "", "ItemName"},
                                        Field{"UnitNo", &T::UnitNo, "", "", "UnitNo"},
                                        Field{"SalePrice", &T::SalePrice, "", "", "SalePrice"},
                                        Field{"Clsno", &T::Clsno, "", "", "ItemClsno"});
};

// A preset key button ("PLUKeyChanged").
struct PluKeyBtn {
  std::string ItemNo;
  std::string ItemName;
  std::string ItemType;
  int32_t ItemSort = 0;
  std::string PluKey;
  std::string Memo;
  std::string UnitNo;
  float SalePrice = 0;
};

template <>
struct Describe<PluKeyBtn> {
  using T = PluKeyBtn;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &T::ItemNo, "", "", "ItemNo"},
             Field{"ItemName", &T::ItemName, "", "", "ItemName"},
             Field{"ItemType", &T::ItemType, "", "", "ItemType"},
             Field{"ItemSort", &T::ItemSort, "", "", "ItemSort"},
             Field{"PluKey", &T::PluKey, "", "", "PluKey"}, Field{"Memo", &T::Memo, "", "", "Memo"},
             Field{"UnitNo", &T::UnitNo, "", "", "UnitNo"},
             Field{"SalePrice", &T::SalePrice, "", "", "SalePrice"});
};

// The salesperson shown ("RefreshSaleMan").
struct QueryInputSalerRet {
  std::string SaleMan;
  std::string SaleName;
  std::string SaleStatus;
};

template <>
struct Describe<QueryInputSalerRet> {
  using T = QueryInputSalerRet;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"SaleMan", &T::SaleMan, "", "", "saleMan"},
                                        Field{"SaleName", &T::SaleName, "", "", "saleName"},
                                        Field{"SaleStatus", &T::SaleStatus, "", "", "saleStatus"});
};

// One line of the bill shown.
struct SaleRow {
  float FlowId = 0;
  std::string ItemNo;
  std::string ItemName;
  double SaleQnty = 0;
  double SourcePrice = 0;
  double SalePrice = 0;
  double SaleMoney = 0;
  double PrefAmt = 0;
  float Discount = 0;
  std::string SellWay;
  int32_t PosSaleNumPoint = 0;  // decimals of the quantity
  int32_t PosSaleAmtPoint = 0;  // decimals of the amount
};

template <>
struct Describe<SaleRow> {
  using T = SaleRow;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FlowId", &T::FlowId, "", "", "flowId"}, Field{"ItemNo", &T::ItemNo, "", "", "itemNo"},
      Field{"ItemName", &T::ItemName, "", "", "itemName"},
      Field{"SaleQnty", &T::SaleQnty, "", "", "saleQnty"},
      Field{"SourcePrice", &T::SourcePrice, "", "", "sourcePrice"},
      Field{"SalePrice", &T::SalePrice, "", "", "salePrice"},
      Field{"SaleMoney", &T::SaleMoney, "", "", "saleMoney"},
      Field{"PrefAmt", &T::PrefAmt, "", "", "prefAmt"},
      Field{"Discount", &T::Discount, "", "", "discount"},
      Field{"SellWay", &T::SellWay, "", "", "sellWay"},
      Field{"PosSaleNumPoint", &T::PosSaleNumPoint, "", "", "posSaleNumPoint"},
      Field{"PosSaleAmtPoint", &T::PosSaleAmtPoint, "", "", "posSaleAmtPoint"});
};

// The bill shown on the sale screen ("RefreshSaleData").
struct SaleUIData {
  std::vector<SaleRow> SaleList;
  int32_t RowIndex = 0;
  double TotalAmt = 0;  // whole cents
  double TotalQty = 0;
  std::string CurSaleWay;  // "A" sale, "B" return
};

template <>
struct Describe<SaleUIData> {
  using T = SaleUIData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"SaleList", &T::SaleList, "", "", "SaleList"},
                                        Field{"RowIndex", &T::RowIndex, "", "", "RowIndex"},
                                        Field{"TotalAmt", &T::TotalAmt, "", "", "TotalAmt"},
                                        Field{"TotalQty", &T::TotalQty, "", "", "TotalQty"},
                                        Field{"CurSaleWay", &T::CurSaleWay, "", "", "CurSaleWay"});
};

// The scale reading ("RefreshBalance").
struct BalanceInfo {
  bool BalanceWD = false;  // the reading is stable
  float BalanceWeight = 0;
  float SalePrice = 0;
  float SaleMoney = 0;
  float BalanceTare = 0;
};

template <>
struct Describe<BalanceInfo> {
  using T = BalanceInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"BalanceWD", &T::BalanceWD, "", "", "balanceWd"},
             Field{"BalanceWeight", &T::BalanceWeight, "", "", "balanceWeight"},
             Field{"SalePrice", &T::SalePrice, "", "", "salePrice"},
             Field{"SaleMoney", &T::SaleMoney, "", "", "saleMoney"},
             Field{"BalanceTare", &T::BalanceTare, "", "", "balanceTare"});
};

// The counts on the sale screen ("RefreshOrderNumbers").
struct OrderNumbers {
  int32_t BillNum = 0;     // held bills
  int32_t WxOrderNum = 0;  // new online-mall orders
  int32_t WmOrderNum = 0;  // take-away orders, always 0
};

template <>
struct Describe<OrderNumbers> {
  using T = OrderNumbers;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"BillNum", &T::BillNum, "", "", "BillNum"},
                                        Field{"WxOrderNum", &T::WxOrderNum, "", "", "WxOrderNum"},
                                        Field{"WmOrderNum", &T::WmOrderNum, "", "", "WmOrderNum"});
};

// The reconciliation period ("caa"); the times travel as RFC 3339 texts.
struct QueryPeriodRet {
  TimePoint DtFrom{};
  TimePoint DtTo{};
  bool HasData = false;
  std::string PosType;
};

template <>
struct Describe<QueryPeriodRet> {
  using T = QueryPeriodRet;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DtFrom", &T::DtFrom, "", "", "dtFrom"}, Field{"DtTo", &T::DtTo, "", "", "dtTo"},
             Field{"HasData", &T::HasData, "", "", "hasData"},
             Field{"PosType", &T::PosType, "", "", "PosType"});
};

// A salesperson offered by the line-edit dialog.
struct SaleInfo {
  std::string SaleMan;
  std::string SaleName;
};

template <>
struct Describe<SaleInfo> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"SaleMan", &SaleInfo::SaleMan, "", "", "sale_man"},
             Field{"SaleName", &SaleInfo::SaleName, "", "", "sale_name"});
};

// The payload of the line-edit dialogs ("num", "prc", "dct", "amt", "weight").
struct GoodsDetailResp {
  std::string ItemNo;
  std::string ItemName;
  std::string MeasureType;
  double Number = 0;
  double Price = 0;
  float Discount = 0;  // a percentage
  double Amount = 0;
  std::string SaleMan;
  std::string UnitNo;
  std::vector<SaleInfo> SaleManList;
  std::string NumberKey;
  std::string PriceKey;
  std::string DiscountKey;
  std::string AmountKey;
  std::string SaleManKey;
  std::string CancelKey;
  std::string GiveKey;
  std::string Source;
  int32_t PosSaleNumPoint = 0;
  int32_t PosSaleAmtPoint = 0;
};

template <>
struct Describe<GoodsDetailResp> {
  using T = GoodsDetailResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"ItemNo", &T::ItemNo, "", "", "item_no"},
      Field{"ItemName", &T::ItemName, "", "", "item_name"},
      Field{"MeasureType", &T::MeasureType, "", "", "measure_type"},
      Field{"Number", &T::Number, "", "", "number"}, Field{"Price", &T::Price, "", "", "price"},
      Field{"Discount", &T::Discount, "", "", "discount"},
      Field{"Amount", &T::Amount, "", "", "amount"},
      Field{"SaleMan", &T::SaleMan, "", "", "sale_man"},
      Field{"UnitNo", &T::UnitNo, "", "", "unit_no"},
      Field{"SaleManList", &T::SaleManList, "", "", "sale_man_list"},
      Field{"NumberKey", &T::NumberKey, "", "", "number_key"},
      Field{"PriceKey", &T::PriceKey, "", "", "price_key"},
      Field{"DiscountKey", &T::DiscountKey, "", "", "discount_key"},
      Field{"AmountKey", &T::AmountKey, "", "", "amount_key"},
      Field{"SaleManKey", &T::SaleManKey, "", "", "sale_man_key"},
      Field{"CancelKey", &T::CancelKey, "", "", "can_key"},
      Field{"GiveKey", &T::GiveKey, "", "", "give_key"},
      Field{"Source", &T::Source, "", "", "source"},
      Field{"PosSaleNumPoint", &T::PosSaleNumPoint, "", "", "posSaleNumPoint"},
      Field{"PosSaleAmtPoint", &T::PosSaleAmtPoint, "", "", "posSaleAmtPoint"});
};

// The answer of the line-edit dialogs (and the request of their validators).
struct SaveDetailReq {
  double Number = 0;
  double Price = 0;    // unit price, or the line amount when PriceType is 1
  float Discount = 0;  // a percentage
  std::string SaleMan;
  int32_t NumberType = 0;
  int32_t PriceType = 0;
  std::string DialogResult;  // "OK" or "Cancel"
};

template <>
struct Describe<SaveDetailReq> {
  using T = SaveDetailReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Number", &T::Number, "", "", "number"}, Field{"Price", &T::Price, "", "", "price"},
      Field{"Discount", &T::Discount, "", "", "discount"},
      Field{"SaleMan", &T::SaleMan, "", "", "sale_man"},
      Field{"NumberType", &T::NumberType, "", "", "number_type"},
      Field{"PriceType", &T::PriceType, "", "", "price_type"},
      Field{"DialogResult", &T::DialogResult, "", "", "dialog_result"});
};

// The head of a held bill in the recall dialog.
struct HungBillMaster {
  std::string FlowNo;
  std::string SaleMan;
  std::string SaleName;
  std::string OperId;
  std::string OperName;
  std::string OperDate;
  float SaleMoney = 0;
  float PrefAmt = 0;
};

template <>
struct Describe<HungBillMaster> {
  using T = HungBillMaster;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FlowNo", &T::FlowNo, "", "", "flowNo"},
                                        Field{"SaleMan", &T::SaleMan, "", "", "saleMan"},
                                        Field{"SaleName", &T::SaleName, "", "", "saleName"},
                                        Field{"OperId", &T::OperId, "", "", "operId"},
                                        Field{"OperName", &T::OperName, "", "", "operName"},
                                        Field{"OperDate", &T::OperDate, "", "", "operDate"},
                                        Field{"SaleMoney", &T::SaleMoney, "", "", "saleMoney"},
                                        Field{"PrefAmt", &T::PrefAmt, "", "", "prefAmt"});
};

// A line of a held bill in the recall dialog.
struct HungBillDetail {
  std::string FlowNo;
  std::string ItemNo;
  std::string ItemName;
  float SaleQnty = 0;
  float SourcePrice = 0;
  float SalePrice = 0;
  float SaleMoney = 0;
  float Discount = 0;
  float PrefAmt = 0;
  int32_t PosSaleNumPoint = 0;  // decimals of the quantity
};

template <>
struct Describe<HungBillDetail> {
  using T = HungBillDetail;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FlowNo", &T::FlowNo, "", "", "flowNo"}, Field{"ItemNo", &T::ItemNo, "", "", "itemNo"},
      Field{"ItemName", &T::ItemName, "", "", "itemName"},
      Field{"SaleQnty", &T::SaleQnty, "", "", "saleQnty"},
      Field{"SourcePrice", &T::SourcePrice, "", "", "sourcePrice"},
      Field{"SalePrice", &T::SalePrice, "", "", "salePrice"},
      Field{"SaleMoney", &T::SaleMoney, "", "", "saleMoney"},
      Field{"Discount", &T::Discount, "", "", "discount"},
      Field{"PrefAmt", &T::PrefAmt, "", "", "prefAmt"},
      Field{"PosSaleNumPoint", &T::PosSaleNumPoint, "", "", "posSaleNumPoint"});
};

// One held bill in the recall dialog: its head and its lines.
struct GetHungBillRet {
  HungBillMaster Master;
  std::vector<HungBillDetail> DetailList;
};

template <>
struct Describe<GetHungBillRet> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Master", &GetHungBillRet::Master, "", "", "master"},
             Field{"DetailList", &GetHungBillRet::DetailList, "", "", "detailList"});
};

// The payload of the held-bill recall ("gdj").
struct HungInfoRet {
  std::vector<GetHungBillRet> HungInfoList;
  int32_t BillNum = 0;
};

template <>
struct Describe<HungInfoRet> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"HungInfoList", &HungInfoRet::HungInfoList, "", "", "hungInfoList"},
             Field{"BillNum", &HungInfoRet::BillNum, "", "", "billNum"});
};

// The answer of the held-bill recall: the outcome and the chosen bill's flow number.
struct SelectHungBillReq {
  std::string DialogResult;
  std::string HungInfoFlow;
};

template <>
struct Describe<SelectHungBillReq> {
  using T = SelectHungBillReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "dialogResult"},
             Field{"HungInfoFlow", &T::HungInfoFlow, "", "", "hungInfoFlow"});
};

// The answer of the salesperson dialog ("dou").
struct InputSalerResult {
  std::string DialogResult;
  std::string SaleMan;
  std::string SaleName;
};

template <>
struct Describe<InputSalerResult> {
  using T = InputSalerResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"},
             Field{"SaleMan", &T::SaleMan, "", "", "SaleMan"},
             Field{"SaleName", &T::SaleName, "", "", "SaleName"});
};

// The proposal and the answer of the new-item dialog ("AddGoods").
struct AddGoodsResp {
  std::string ItemNo;
  std::string ItemName;
  std::string ItemClsNo;
  float SalePrice = 0;
  float Price = 0;  // the purchase price
  std::vector<TbdItemCls> ClsList;
};

template <>
struct Describe<AddGoodsResp> {
  using T = AddGoodsResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNo", &T::ItemNo, "", "", "ItemNo"},
                                        Field{"ItemName", &T::ItemName, "", "", "ItemName"},
                                        Field{"ItemClsNo", &T::ItemClsNo, "", "", "ItemClsNo"},
                                        Field{"SalePrice", &T::SalePrice, "", "", "SalePrice"},
                                        Field{"Price", &T::Price, "", "", "Price"},
                                        Field{"ClsList", &T::ClsList, "", "", "ItemCls"});
};

// The payload of the item choice ("ZJMSelectItem"): the items that match the code.
struct SelectItemParam {
  std::vector<TBdItemInfo> Items;
};

template <>
struct Describe<SelectItemParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Items", &SelectItemParam::Items, "", "", "Items"});
};

// The answer of the item choice.
struct SelectItemResult {
  std::string ItemNo;
  std::string DialogResult;
};

template <>
struct Describe<SelectItemResult> {
  using T = SelectItemResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &T::ItemNo, "", "", "ItemNo"},
             Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"});
};

// The payload of the serial-number dialog ("SetItemSn").
struct SetItemSnParam {
  std::string ItemNo;
  std::string ItemName;
};

template <>
struct Describe<SetItemSnParam> {
  using T = SetItemSnParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNo", &T::ItemNo, "", "", "ItemNo"},
                                        Field{"ItemName", &T::ItemName, "", "", "ItemName"});
};

// The answer of the serial-number dialog.
struct SetItemSnResult {
  std::string ItemSn;
  std::string DialogResult;
};

template <>
struct Describe<SetItemSnResult> {
  using T = SetItemSnResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemSn", &T::ItemSn, "", "", "ItemSn"},
             Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"});
};

// The answer of the deposit dialog ("jc").
struct SaveDepositReq {
  std::string InputValue;
  std::string DialogResult;
};

template <>
struct Describe<SaveDepositReq> {
  using T = SaveDepositReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"InputValue", &T::InputValue, "", "", "inputValue"},
             Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"});
};

// The answer of the batch dialog ("pcxg"): the batch barcode and its dates, as typed.
struct ItemBarCodeModResult {
  std::string DialogResult;
  std::string ItemBarcode;
  std::string ProduceDate;
  std::string ValidDate;
};

template <>
struct Describe<ItemBarCodeModResult> {
  using T = ItemBarCodeModResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"},
             Field{"ItemBarcode", &T::ItemBarcode, "", "", "item_barcode"},
             Field{"ProduceDate", &T::ProduceDate, "", "", "produce_date"},
             Field{"ValidDate", &T::ValidDate, "", "", "valid_date"});
};

// The answer of the catering dialog ("food").
struct FoodSaleResult {
  std::string DialogResult;
  std::string FoodCardNo;  // the table or tag number
  std::string FoodStyle;   // the dining style
  std::string FoodMark;    // a remark
};

template <>
struct Describe<FoodSaleResult> {
  using T = FoodSaleResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &T::DialogResult, "", "", "DialogResult"},
             Field{"FoodCardNo", &T::FoodCardNo, "", "", "FoodCardNo"},
             Field{"FoodStyle", &T::FoodStyle, "", "", "FoodStyle"},
             Field{"FoodMark", &T::FoodMark, "", "", "FoodMark"});
};

}  // namespace zavropos::model
