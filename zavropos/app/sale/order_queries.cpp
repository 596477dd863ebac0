// The goods and stock queries and the online orders as the query methods reach them: the key
// "itq" opening the goods query page, the look-up, the stock list, buying a found item, the
// one-item stock, and the order methods handed to the online-order role.
#include <atomic>
#include <memory>
#include <optional>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/decode_arg.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

std::atomic<bool> orderTestEntryOpen{false};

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
    if (auto r = orderMethod(method, arg)) return *r;
    return ResultData{400, NotBuilt(method), nullptr};
  }

 private:
  // The online-order methods; nullopt for any other name.
  static std::optional<ResultData> orderMethod(const std::string& method, const Json& arg) {
    auto at = [&](size_t i) { return arg.is_array() && arg.size() > i ? arg[i] : Json(); };
    auto text = [](const Json& j) { return j.is_string() ? j.get<std::string>() : std::string(); };
    auto number = [](const Json& j) { return j.is_number() ? j.get<float>() : 0.0f; };
    if (method == "GetWOrderByWhere")
      return iSaleWxOrder->GetWOrderByWhere(DecodeArg<WddPagerReq>(arg));
    if (method == "BatchAccount") {
      std::vector<WxOrderMaster> orders;
      if (arg.is_array()) (void)model::FromJson(arg, orders);
      return iSaleWxOrder->BatchAccount(orders);
    }
    if (method == "WxOrderPrint") return iSaleWxOrder->WxOrderPrint(DecodeArg<WxOrderMaster>(arg));
    if (method == "ReturnWddOrder")
      return iSaleWxOrder->ReturnWddOrder(DecodeArg<WxOrderMaster>(arg));
    if (method == "GetDadaQueryPrice")
      return iSaleWxOrder->GetDadaQueryPrice(text(at(0)), number(at(1)));
    if (method == "DadaOrderSend")
      return iSaleWxOrder->DadaOrderSend(text(at(0)), number(at(1)),
                                         DecodeArg<DeliverFeeResult>(at(2)));
    if (method == "GetExpressCompany") return iSaleWxOrder->GetExpressCompany();
    if (method == "GetDeliveryStaff") return iSaleWxOrder->GetDeliveryStaff();
    if (method == "UpdateOrderDeliver")
      return iSaleWxOrder->UpdateOrderDeliver(DecodeArg<UpdateOrderDeliverParam>(arg));
    if (method == "PushCandaoOrder") return iSaleWxOrder->PushCandaoOrder(text(arg));
    if (method == "FunKeyWRD") return iSaleWxOrder->FunKeyWRD();
    if (method == "FunKeyJHWM") return iSaleWxOrder->FunKeyJHWM();
    if (method == "WDDReturn") {
      auto [ok, msg] = iSaleWxOrder->WDDReturn(
          text(at(0)), number(at(1)), at(2).is_boolean() && at(2).get<bool>(), text(at(3)));
      return ResultData{ok ? 200 : 400, msg, nullptr};
    }
    if (method == "OrderWx") {
      // A test entry that settles and refunds real orders: only a test build opens it.
      if (!orderTestEntryOpen.load()) return ResultData{400, "此功能不支持", nullptr};
      iSaleWxOrder->OrderWx();
      return ResultData{200, "", nullptr};
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<IOrderQueries> NewOrderQueries() { return std::make_unique<SaleOrderQueries>(); }

void OpenOrderTestEntry() { orderTestEntryOpen = true; }

}  // namespace zavropos::sale
