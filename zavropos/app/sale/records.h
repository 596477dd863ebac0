// The records the sale core exchanges with the sale screen: the key call, the parse result of a
// scanned code, the line dialogs' payload and answer, the bill as the screen shows it, and the
// answers of the item choice and catering dialogs. Their JSON keys are the pages' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {

using Json = nlohmann::ordered_json;

// The key call of the sale screen: the function key, the typed or scanned text and what the
// pages add to it. `TData` is set by the sale core to "sale_scan_qrcode" for a scanned code
// offered to the payment core.
struct CallFuncParam {
  std::string FuncId;
  std::string Input;
  std::string InputSpace;
  std::string LastKey;
  std::string Code;
  std::string TData;
};

// A (success flag, message) pair: the answer of the sale core's operations. A failure with an
// empty message means its reason was already shown to the cashier.
struct Outcome {
  bool ok = true;
  std::string msg;
  static Outcome Ok(std::string m = "") { return {true, std::move(m)}; }
  static Outcome Fail(std::string m) { return {false, std::move(m)}; }
};

// The parse result of an entered code. BarcodeType: 0 ordinary, 1 amount code of 13
// characters, 2 weight code of 13 characters, 3 code of 18 characters with amount and weight.
struct BarCodeResult {
  std::string Input;
  std::string ItemNo;
  float ItemQnty = 0;
  float ItemAmt = 0;
  bool IsFreshCode = false;
  int BarcodeType = 0;

  bool operator==(const BarCodeResult&) const = default;
};

// A salesperson offered in the line dialogs.
struct SaleInfo {
  std::string SaleMan;
  std::string SaleName;
};

// The payload of the line dialogs ("num", "prc", "dct", "amt", "weight").
struct GoodsDetailResp {
  std::string ItemNo;
  std::string ItemName;
  std::string MeasureType;
  float Number = 0;
  float Price = 0;
  float Discount = 0;
  float Amount = 0;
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

// The answer of the line dialogs and the request of the bound validators. NumberType: 0 keyed
// in the dialog, 1 keyed on the num key, 2 add one, 3 subtract one, 4 weight from the scale.
// PriceType 1: `Price` carries the line amount.
struct SaveDetailReq {
  float Number = 0;
  float Price = 0;
  float Discount = 0;
  std::string SaleMan;
  int32_t NumberType = 0;
  int32_t PriceType = 0;
  std::string DialogResult;
};

// One line of the bill as the sale screen shows it.
struct SaleRow {
  float FlowId = 0;
  std::string ItemNo;
  std::string ItemName;
  float SaleQnty = 0;
  float SourcePrice = 0;
  float SalePrice = 0;
  float SaleMoney = 0;
  float PrefAmt = 0;
  float Discount = 0;
  std::string SellWay;
  int32_t PosSaleNumPoint = 0;
  int32_t PosSaleAmtPoint = 0;
};

// The payload of "RefreshSaleData".
struct SaleUIData {
  std::vector<SaleRow> SaleList;
  int32_t RowIndex = 0;
  float TotalAmt = 0;
  float TotalQty = 0;
  std::string CurSaleWay;
};

// The item choice of several mnemonic matches ("ZJMSelectItem") and its answer.
struct SelectItemParam {
  std::vector<model::TBdItemInfo> Items;
};
struct SelectItemResult {
  std::string ItemNo;
  std::string DialogResult;
};

// The answer of the catering dialog ("food").
struct FoodSaleResult {
  std::string DialogResult;
  std::string FoodCardNo;
  std::string FoodStyle;
  std::string FoodMark;
};

// The deposit dialog's answer and the validator's result (the deposit is refused as a whole).
struct SaveDepositReq {
  std::string InputValue;
  std::string DialogResult;
};

// The data of the InitSale answer.
struct InitSaleParam {
  int32_t ItemNum = 0;
};

}  // namespace zavropos::sale

namespace zavropos::model {

template <>
struct Describe<sale::CallFuncParam> {
  using R = sale::CallFuncParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FuncId", &R::FuncId, "", "", "FuncId"}, Field{"Input", &R::Input, "", "", "Input"},
      Field{"InputSpace", &R::InputSpace, "", "", "InputSpace"},
      Field{"LastKey", &R::LastKey, "", "", "LastKey"}, Field{"Code", &R::Code, "", "", "Code"},
      Field{"TData", &R::TData, "", "", "TData"});
};

template <>
struct Describe<sale::BarCodeResult> {
  using R = sale::BarCodeResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Input", &R::Input, "", "", "Input"}, Field{"ItemNo", &R::ItemNo, "", "", "ItemNo"},
      Field{"ItemQnty", &R::ItemQnty, "", "", "ItemQnty"},
      Field{"ItemAmt", &R::ItemAmt, "", "", "ItemAmt"},
      Field{"IsFreshCode", &R::IsFreshCode, "", "", "IsFreshCode"},
      Field{"BarcodeType", &R::BarcodeType, "", "", "BarcodeType"});
};

template <>
struct Describe<sale::SaleInfo> {
  using R = sale::SaleInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"SaleMan", &R::SaleMan, "", "", "sale_man"},
             Field{"SaleName", &R::SaleName, "", "", "sale_name"});
};

template <>
struct Describe<sale::GoodsDetailResp> {
  using R = sale::GoodsDetailResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"ItemNo", &R::ItemNo, "", "", "item_no"},
      Field{"ItemName", &R::ItemName, "", "", "item_name"},
      Field{"MeasureType", &R::MeasureType, "", "", "measure_type"},
      Field{"Number", &R::Number, "", "", "number"}, Field{"Price", &R::Price, "", "", "price"},
      Field{"Discount", &R::Discount, "", "", "discount"},
      Field{"Amount", &R::Amount, "", "", "amount"},
      Field{"SaleMan", &R::SaleMan, "", "", "sale_man"},
      Field{"UnitNo", &R::UnitNo, "", "", "unit_no"},
      Field{"SaleManList", &R::SaleManList, "", "", "sale_man_list"},
      Field{"NumberKey", &R::NumberKey, "", "", "number_key"},
      Field{"PriceKey", &R::PriceKey, "", "", "price_key"},
      Field{"DiscountKey", &R::DiscountKey, "", "", "discount_key"},
      Field{"AmountKey", &R::AmountKey, "", "", "amount_key"},
      Field{"SaleManKey", &R::SaleManKey, "", "", "sale_man_key"},
      Field{"CancelKey", &R::CancelKey, "", "", "can_key"},
      Field{"GiveKey", &R::GiveKey, "", "", "give_key"},
      Field{"Source", &R::Source, "", "", "source"},
      Field{"PosSaleNumPoint", &R::PosSaleNumPoint, "", "", "posSaleNumPoint"},
      Field{"PosSaleAmtPoint", &R::PosSaleAmtPoint, "", "", "posSaleAmtPoint"});
};

template <>
struct Describe<sale::SaveDetailReq> {
  using R = sale::SaveDetailReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Number", &R::Number, "", "", "number"}, Field{"Price", &R::Price, "", "", "price"},
      Field{"Discount", &R::Discount, "", "", "discount"},
      Field{"SaleMan", &R::SaleMan, "", "", "sale_man"},
      Field{"NumberType", &R::NumberType, "", "", "number_type"},
      Field{"PriceType", &R::PriceType, "", "", "price_type"},
      Field{"DialogResult", &R::DialogResult, "", "", "dialog_result"});
};

template <>
struct Describe<sale::SaleRow> {
  using R = sale::SaleRow;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FlowId", &R::FlowId, "", "", "flowId"}, Field{"ItemNo", &R::ItemNo, "", "", "itemNo"},
      Field{"ItemName", &R::ItemName, "", "", "itemName"},
      Field{"SaleQnty", &R::SaleQnty, "", "", "saleQnty"},
      Field{"SourcePrice", &R::SourcePrice, "", "", "sourcePrice"},
      Field{"SalePrice", &R::SalePrice, "", "", "salePrice"},
      Field{"SaleMoney", &R::SaleMoney, "", "", "saleMoney"},
      Field{"PrefAmt", &R::PrefAmt, "", "", "prefAmt"},
      Field{"Discount", &R::Discount, "", "", "discount"},
      Field{"SellWay", &R::SellWay, "", "", "sellWay"},
      Field{"PosSaleNumPoint", &R::PosSaleNumPoint, "", "", "posSaleNumPoint"},
      Field{"PosSaleAmtPoint", &R::PosSaleAmtPoint, "", "", "posSaleAmtPoint"});
};

template <>
struct Describe<sale::SaleUIData> {
  using R = sale::SaleUIData;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"SaleList", &R::SaleList, "", "", "SaleList"},
             Field{"RowIndex", &R::RowIndex, "", "", "RowIndex"},
             Field{"TotalAmt", &R::TotalAmt, "", "", "TotalAmt"},
             Field{"TotalQty", &R::TotalQty, "", "", "TotalQty"},
             Field{"CurSaleWay", &R::CurSaleWay, "", "", "CurSaleWay"});
};

template <>
struct Describe<sale::SelectItemParam> {
  using R = sale::SelectItemParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Items", &R::Items, "", "", "Items"});
};

template <>
struct Describe<sale::SelectItemResult> {
  using R = sale::SelectItemResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &R::ItemNo, "", "", "ItemNo"},
             Field{"DialogResult", &R::DialogResult, "", "", "DialogResult"});
};

template <>
struct Describe<sale::FoodSaleResult> {
  using R = sale::FoodSaleResult;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &R::DialogResult, "", "", "DialogResult"},
             Field{"FoodCardNo", &R::FoodCardNo, "", "", "FoodCardNo"},
             Field{"FoodStyle", &R::FoodStyle, "", "", "FoodStyle"},
             Field{"FoodMark", &R::FoodMark, "", "", "FoodMark"});
};

template <>
struct Describe<sale::SaveDepositReq> {
  using R = sale::SaveDepositReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"InputValue", &R::InputValue, "", "", "inputValue"},
             Field{"DialogResult", &R::DialogResult, "", "", "DialogResult"});
};

template <>
struct Describe<sale::InitSaleParam> {
  using R = sale::InitSaleParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNum", &R::ItemNum, "", "", "ItemNum"});
};

}  // namespace zavropos::model
