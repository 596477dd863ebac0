// The salesperson's name, for the parts of the sale core that show or print it.
#pragma once

#include <string>
#include <utility>

#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// sale_name of an active salesperson ("" when none); (false, "查询营业员姓名出错") on a read
// failure, which is logged.
std::pair<Outcome, std::string> GetSalerName(const std::string& saleId);

}  // namespace zavropos::sale
