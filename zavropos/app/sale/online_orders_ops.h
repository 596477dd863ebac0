// The online-order role's implementation, its methods spread over online_orders.cpp (list, keys),
// online_order_slip.cpp, online_order_dispatch.cpp and online_order_settle.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

class WxOrderOps final : public ISaleWxOrder {
 public:
  ResultData GetWOrderByWhere(const WddPagerReq& req) override;
  std::pair<std::vector<WxOrderMaster>, std::string> GetWXOrder(const WddPagerReq& req) override;
  TOrderBillWeixin GetWxOrderTOP1(const std::string& sheetNo) override;
  void UpdateWOrderNewState(const std::string& type, const std::string& sheetNo,
                            const std::string& flowNo, const std::string& operId,
                            const std::string& branchNo) override;
  ResultData FunKeyWRD() override;
  ResultData FunKeyJHWM() override;
  ResultData BatchAccount(const std::vector<WxOrderMaster>& orders) override;
  ResultData WxOrderPrint(const WxOrderMaster& order) override;
  ResultData ReturnWddOrder(const WxOrderMaster& order) override;
  std::pair<bool, std::string> WDDReturn(const std::string& orderNo, float amount, bool whole,
                                         const std::string& flowNo) override;
  ResultData GetDadaQueryPrice(const std::string& orderNo, float weight) override;
  ResultData DadaOrderSend(const std::string& orderNo, float weight,
                           const DeliverFeeResult& price) override;
  ResultData GetExpressCompany() override;
  ResultData GetDeliveryStaff() override;
  ResultData UpdateOrderDeliver(const UpdateOrderDeliverParam& param) override;
  ResultData PushCandaoOrder(const std::string& orderNo) override;
  void OrderWx() override;

  // The mall's refund: (success, message, pay_type, pay_amt, remark).
  std::tuple<bool, std::string, bool, std::string, std::string> ReturnWddOrderAPI(
      const std::string& orderNo, float amount, bool whole);

 private:
  ResultData orderKey(const char* funcId, const char* name, bool checkRight, const char* returnMsg);
  // The order checks before a dispatch; the refusal's text or "".
  std::string dispatchRefusal(const std::string& orderNo);
  // Settles one order; false when the whole call is to end.
  bool settleOne(const WxOrderMaster& order, std::vector<std::string>& taken);
};

}  // namespace zavropos::sale
