// The goods and stock queries as the query methods reach them: the key "itq" opening the goods
// query page, the look-up, the stock list, buying a found item and the one-item stock. The
// online-order methods are refused as not part of the program yet.
#include <memory>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/decode_arg.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

class SaleOrderQueries final : public IOrderQueries {
 public:
  // The key "itq": the goods query page opens with the text typed (the sales page's input).
  ResultData ItemQuery(const std::string& code) override {
    if (BillInPayment()) return ResultData{400, "当前状态，此功能键无效!", nullptr};
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 17);
    if (!g.granted) return ResultData{400, g.msg, nullptr};
    PageAnswer a = Pages->CallUIFunc("itq", "CallFunc", Json(code), false);
    if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
    return ResultData{200, "", nullptr};
  }

  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    return iSaleStockQuery->getItemStockQty(branchNo, itemNo);
  }

  ResultData Forward(const std::string& method, const Json& arg) override {
    if (method == "GetGoodsPager")
      return iSaleGoodsQuery->GetGoodsPager(DecodeArg<GoodsPagerReq>(arg));
    if (method == "GetStockPager")
      return iSaleStockQuery->GetStockPager(DecodeArg<StockPagerReq>(arg));
    if (method == "ItemQueryToBuy") {
      SharedFuncs->WatchFunc("商品查询购买");
      return iSaleGood->plu(arg.is_string() ? arg.get<std::string>() : "");
    }
    return ResultData{400, NotBuilt(method), nullptr};
  }
};

}  // namespace

std::unique_ptr<IOrderQueries> NewOrderQueries() { return std::make_unique<SaleOrderQueries>(); }

}  // namespace zavropos::sale
