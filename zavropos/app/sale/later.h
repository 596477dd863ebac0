// Operations of later parts of the sale core that the parts built here call directly.
#pragma once

#include <string>
#include <utility>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/records.h"
#include "zavropos/app/sale/stock.h"

namespace zavropos::sale {

// The stock check of a quantity raised on the bill (checkItemStockQtyKeyNum) is in stock.h.

// sale_name of an active salesperson ("" when none); (false, "查询营业员姓名出错") on a read
// failure, which is logged.
std::pair<Outcome, std::string> GetSalerName(const std::string& saleId);

}  // namespace zavropos::sale
