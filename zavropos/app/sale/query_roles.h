// The makers of the query roles of the sale screen: the goods query, the two flavours of the
// stock query, and the role the query methods reach them through (OrderQueries).
#pragma once

#include <memory>
#include <string>

#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

std::unique_ptr<ISaleGoodsQuery> NewGoodsQuery();
// The merchant's back office's stock query.
std::unique_ptr<ISaleStockQuery> NewStockQuery();
// The cloud platform's stock query ("item/stockqty").
std::unique_ptr<ISaleStockQuery> NewCloudStockQuery();
// The flavour of the product type: the cloud platform's for "3", else the back office's.
std::unique_ptr<ISaleStockQuery> NewStockQueryFor(const std::string& productType);

// The online-mall orders (list, keys, settling, slips, dispatch, returns).
std::unique_ptr<ISaleWxOrder> NewWxOrders();

// The goods and stock queries and the online orders behind the query methods: the key "itq",
// GetGoodsPager, GetStockPager, ItemQueryToBuy, the one-item stock and the order methods, each
// reaching its role.
std::unique_ptr<IOrderQueries> NewOrderQueries();
// Lets the test entry OrderWx, which settles and returns a real order, run: only a test build of
// the program calls this; everywhere else the entry answers "此功能不支持".
void OpenOrderTestEntry();

}  // namespace zavropos::sale
