// The query and settlement methods of the sale screen, each handed to the role that answers it:
// the settlement to iSaleAccount, the bill history to BillQueries, the goods and stock queries
// and the online orders to OrderQueries.
#include <set>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/sale/decode_arg.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {
namespace {

const std::set<std::string>& billMethods() {
  static const std::set<std::string> s = {"GetBillPager",       "GetBillDetails",
                                          "BillPrint",          "GetSaleFlowDetails",
                                          "AccountDetailQuery", "AccountDetailPrint"};
  return s;
}

class SaleQueries final : public IQueries {
 public:
  model::ResultData ItemQuery(const std::string& code) override {
    return OrderQueries->ItemQuery(code);
  }
  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    return OrderQueries->getItemStockQty(branchNo, itemNo);
  }
  model::ResultData Forward(const std::string& method, const Json& arg) override {
    if (method == "AccountQuery")
      return iSaleAccount->AccountQuery(DecodeArg<model::AccountQueryReq>(arg));
    if (method == "PrintAccount")
      return iSaleAccount->PrintAccount(DecodeArg<model::PrintAccountReq>(arg));
    if (method == "DoubleClickHistory")
      return iSaleAccount->DoubleClickHistory(DecodeArg<model::HistoryReq>(arg));
    if (method == "InsertAccountRecord") return iSaleAccount->InsertAccountRecord();
    if (billMethods().count(method)) return BillQueries->Forward(method, arg);
    return OrderQueries->Forward(method, arg);
  }
  bool CheckAccount() override { return iSaleAccount->CheckAccount(); }
  model::QueryPeriodRet SetQueryPeriod() override { return iSaleAccount->SetQueryPeriod(); }
};

}  // namespace

std::unique_ptr<IQueries> NewQueries() { return std::make_unique<SaleQueries>(); }

}  // namespace zavropos::sale
