// Returns against an earlier bill: the request of the transaction query page, the deposit records
// of the back office, and the operations that bring given-back lines onto the bill. The checks of
// scanned items and of the total are steps of item entry and of the total (ISaleGood); the key
// "ret" is ISaleCommon's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// One line the customer gives back: the earlier line (its number and item) and the quantity.
struct ReturnGoodsItem {
  std::string ItemNo;
  float FlowId = 0;
  float Num = 0;
};

// The transaction query page's request: `Source` "all" gives back the whole earlier bill
// `FlowNo`, anything else the lines of `GoodsList`.
struct OrderReturn {
  std::string Source;
  std::string FlowNo;
  std::vector<ReturnGoodsItem> GoodsList;
};

// Goods of a bill left in deposit with the store; LimitQty - RealQty is still deposited.
struct TRmTendLuggageInfo {
  std::string FlowNo;
  std::string BranchNo;
  std::string ItemNo;
  float LimitQty = 0;
  float RealQty = 0;
  std::string ItemBarcode;
  float SalePrice = 0;
  std::string ItemSn;
};

// The bound method RetBySheet: gives back the request's lines of the earlier bill that the bill
// query loaded into the current bill (ReturnSrcSaleList), at that bill's prices, and totals the
// return at once. Each quantity must lie above 0 and within what the earlier line can still give
// back (its SaleQnty); any refusal, and any line that cannot be entered, leaves the bill as it was.
model::ResultData RetBySheet(const OrderReturn& request);

// Enters the given-back lines (copies of earlier lines with the quantity given back), turns the
// bill into a return by bill and runs the total key. All or nothing: when a line cannot be
// entered the bill becomes `restoreTo` (default: the bill as it was at the call) and the answer
// is 400 with the reason. A refused total leaves the entered return on the bill (400).
model::ResultData retBySheetPlu(const std::vector<model::SaleFlow>& lines,
                                const model::SaleData* restoreTo = nullptr);

// The goods of bill `flowNo` still deposited with the store, asked of the back office (connect
// 5 s, 15 s in all). The cloud flavour and an offline till have none. (false,
// "获取已寄存的商品数据出错!") when the request fails; (false, "json反系列化出错!") when the answer
// is empty or no list of deposit records.
std::pair<Outcome, std::vector<TRmTendLuggageInfo>> getYJCGoods(const std::string& flowNo);

}  // namespace zavropos::sale

namespace zavropos::model {

template <>
struct Describe<sale::ReturnGoodsItem> {
  using R = sale::ReturnGoodsItem;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &R::ItemNo, "", "", "item_no"},
             Field{"FlowId", &R::FlowId, "", "", "flow_id"}, Field{"Num", &R::Num, "", "", "num"});
};

template <>
struct Describe<sale::OrderReturn> {
  using R = sale::OrderReturn;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Source", &R::Source, "", "", "source"},
                                        Field{"FlowNo", &R::FlowNo, "", "", "flow_no"},
                                        Field{"GoodsList", &R::GoodsList, "", "", "goods_list"});
};

template <>
struct Describe<sale::TRmTendLuggageInfo> {
  using R = sale::TRmTendLuggageInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FlowNo", &R::FlowNo, "", "", "flow_no"},
             Field{"BranchNo", &R::BranchNo, "", "", "branch_no"},
             Field{"ItemNo", &R::ItemNo, "", "", "item_no"},
             Field{"LimitQty", &R::LimitQty, "", "", "limit_qty"},
             Field{"RealQty", &R::RealQty, "", "", "real_qty"},
             Field{"ItemBarcode", &R::ItemBarcode, "", "", "item_barcode"},
             Field{"SalePrice", &R::SalePrice, "", "", "sale_price"},
             Field{"ItemSn", &R::ItemSn, "", "", "item_sn"});
};

}  // namespace zavropos::model
