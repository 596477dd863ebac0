// The records the sale core exchanges with the sale screen: the key call, the parse result of a
// scanned code and the InitSale answer; the bill as the screen shows it and the dialogs' payloads
// and answers are the model's (ui_sale.h). Their JSON keys are the pages' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_sale.h"

namespace zavropos::sale {

using Json = nlohmann::ordered_json;

// The records of the sale screen and its dialogs that the model declares (ui_sale.h).
using model::FoodSaleResult;
using model::GoodsDetailResp;
using model::SaleInfo;
using model::SaleRow;
using model::SaleUIData;
using model::SaveDepositReq;
using model::SaveDetailReq;
using model::SelectItemParam;
using model::SelectItemResult;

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

// The goods panel's page request: a class (or, for the quick-code search, "text#class"), the
// page size and the page index counted from 0.
struct SaleLoadItemsParam {
  std::string ClsNo;
  int32_t PageSize = 0;
  int32_t PageIndex = 0;
};

// The salesperson search page's search text and its choice.
struct QueryInputSalerReq {
  std::string Input;
};
struct SelectInputSalerReq {
  std::string SaleMan;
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
struct Describe<sale::SaleLoadItemsParam> {
  using R = sale::SaleLoadItemsParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ClsNo", &R::ClsNo, "", "", "ClsNo"},
                                        Field{"PageSize", &R::PageSize, "", "", "PageSize"},
                                        Field{"PageIndex", &R::PageIndex, "", "", "PageIndex"});
};

template <>
struct Describe<sale::QueryInputSalerReq> {
  using R = sale::QueryInputSalerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Input", &R::Input, "", "", "input"});
};

template <>
struct Describe<sale::SelectInputSalerReq> {
  using R = sale::SelectInputSalerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"SaleMan", &R::SaleMan, "", "", "saleMan"});
};

template <>
struct Describe<sale::InitSaleParam> {
  using R = sale::InitSaleParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNum", &R::ItemNum, "", "", "ItemNum"});
};

}  // namespace zavropos::model
