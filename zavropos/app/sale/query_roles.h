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

// The goods and stock queries behind the query methods: the key "itq", GetGoodsPager,
// GetStockPager, ItemQueryToBuy and the one-item stock, each reaching its role. The online-order
// methods answer that they are not part of the program yet.
std::unique_ptr<IOrderQueries> NewOrderQueries();

}  // namespace zavropos::sale
