// The combination items: bundles ("1"), auto-processed ("P") and mixed-sale ("A") items made of
// components, and kind-"4" combinations that hold the stock of items sold one by one. The local
// look-ups of their components (item.db), the check at item entry and the bundling at the total
// are here. Rows come in the table's key order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The components of a combination item that exist in the item table. Read failure:
// "查询成分商品信息出错", logged.
std::pair<Outcome, std::vector<model::TBdItemCombsplit>> getListCombsplit(
    const std::string& combItemNo);

// The active bundles ("1", status "0" or "1") a component belongs to with a quantity above 0.
// Read failure: "查询捆绑商品信息出错", logged.
std::pair<Outcome, std::vector<model::TBdItemCombsplit>> getListCombMaster(
    const std::string& itemNo);

// The mixed-sale ratios of a combination item in a branch. Read failure: "查询成分商品出错",
// logged.
std::pair<Outcome, std::vector<model::TBdItemElement>> getItemElements(
    const std::string& branchNo, const std::string& combItemNo);

}  // namespace zavropos::sale
