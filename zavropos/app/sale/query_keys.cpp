// The sale keys whose screens belong to the query pages (online orders, the item query): the
// sale core hands them on.
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {

ResultData SaleCommonImpl::FunKeyWRD() { return Queries->Forward("FunKeyWRD", nullptr); }
ResultData SaleCommonImpl::FunKeyJHWM() { return Queries->Forward("FunKeyJHWM", nullptr); }
ResultData SaleCommonImpl::ItemQuery(const std::string& code) { return Queries->ItemQuery(code); }

}  // namespace zavropos::sale
