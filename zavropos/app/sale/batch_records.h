// The records of the batch key: one batch as the back office lists it and the batch page's
// search. The page's answer and the serial-number dialog's records are the model's (ui_sale.h).
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {

// One batch of an item in a branch: its number, dates (texts, compared on their date part), the
// stock the back office holds and the days before expiry from which it may no longer be sold
// (0: no such limit).
struct ItemBarcode {
  std::string ItemBarcode;
  std::string ProduceDate;
  std::string ValidDate;
  float StockQty = 0;
  int32_t NotSaleDays = 0;
};

// The batch page's search: a batch number typed (or empty) and the two flags passed on.
struct ItemBarCodeModQueryReq {
  std::string ItemBarCode;
  bool ChkEmpty = false;
  bool ChkValid = false;
};

}  // namespace zavropos::sale

namespace zavropos::model {

template <>
struct Describe<sale::ItemBarcode> {
  using T = sale::ItemBarcode;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemBarcode", &T::ItemBarcode, "", "", "item_barcode"},
             Field{"ProduceDate", &T::ProduceDate, "", "", "produce_date"},
             Field{"ValidDate", &T::ValidDate, "", "", "valid_date"},
             Field{"StockQty", &T::StockQty, "", "", "stock_qty"},
             Field{"NotSaleDays", &T::NotSaleDays, "", "", "not_sale_days"});
};

template <>
struct Describe<sale::ItemBarCodeModQueryReq> {
  using T = sale::ItemBarCodeModQueryReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemBarCode", &T::ItemBarCode, "", "", "itemBarCode"},
             Field{"ChkEmpty", &T::ChkEmpty, "", "", "chkEmpty"},
             Field{"ChkValid", &T::ChkValid, "", "", "chkValid"});
};

}  // namespace zavropos::model
