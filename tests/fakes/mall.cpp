// The online mall fake.
#include "tests/fakes/mall.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zavropos::fakes {
FakeMall::FakeMall() {
  Route("POST", kMallQrPath, [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, replySet_ ? reply_ : QrReply(true, 1000000),
                 "application/json; charset=utf-8"};
  });
  Route("GET", "/qr/shop.jpg", [](const Received&) { return Reply{200, Jpeg(), "image/jpeg"}; });
  Route("POST", "/OperAtion/C", [this](const Received& r) { return payCode(r); });
  Route("POST", "/mall/OperAtion/C", [this](const Received& r) { return payCode(r); });
  addCouponRoutes("");
  addCouponRoutes("/mall");

  // For tests that reach the fake only over HTTP (the fake program): the coupons' ledger.
  Route("GET", "/fake/ledger", [this](const Received&) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& e : Ledger())
      out.push_back(
          {{"op", e.op}, {"coupon_code", e.couponCode}, {"order_no", e.orderNo}, {"id", e.id}});
    return Reply{200, out.dump(), "application/json; charset=utf-8"};
  });
}

void FakeMall::AddPayCode(const std::string& code, const std::string& cardNo) {
  std::lock_guard lock(DataMutex());
  payCodes_[code] = cardNo;
}

Reply FakeMall::payCode(const Received& r) {
  auto param = [&](const char* k) {
    auto it = r.params.find(k);
    return it == r.params.end() ? std::string() : it->second;
  };
  if (param("operation") != "getpaycodeinfo") {
    const std::string op = param("operation").empty() ? param("Operation") : param("operation");
    return operation(op, r);
  }
  std::lock_guard lock(DataMutex());
  auto it = payCodes_.find(param("code"));
  if (it == payCodes_.end()) return Reply{200, "error"};
  const std::string shop = param("shopid");
  const bool quoted = shop.rfind("88", 0) == 0 || shop.rfind("5", 0) == 0;
  return Reply{200, quoted ? InForm(it->second, TextForm::Quoted) : it->second};
}

void FakeMall::SetOperationReply(const std::string& op, std::string body) {
  std::lock_guard lock(DataMutex());
  opReplies_[op] = std::move(body);
}

std::vector<std::string> FakeMall::Refunds() const {
  std::lock_guard lock(DataMutex());
  return refunds_;
}

Reply FakeMall::operation(const std::string& op, const Received& r) {
  auto param = [&](const char* k) {
    auto it = r.params.find(k);
    return it == r.params.end() ? std::string() : it->second;
  };
  std::lock_guard lock(DataMutex());
  if (op == "refund_money") refunds_.push_back(param("refund_data"));
  if (auto it = opReplies_.find(op); it != opReplies_.end())
    return Reply{200, it->second, "application/json; charset=utf-8"};
  auto ok = [](nlohmann::json data) {
    return Reply{200,
                 nlohmann::json{{"errorCode", "0000"}, {"errorMessage", ""}, {"data", data}}.dump(),
                 "application/json; charset=utf-8"};
  };
  if (op == "DadaQueryPrice")
    return ok({{"distance", 1200},
               {"fee", 6.5},
               {"deliverFee", 7},
               {"deliveryNo", "DD" + param("orderno")}});
  if (op == "DadaOrderSend" || op == "UpdateOrderDeliver") return ok(nullptr);
  if (op == "GetExpressCompany")
    return Reply{
        200,
        R"([{"shopid":"shop","expressname":"顺丰","isshow":1,"adddate":null,"expresscode":"SF"}])"};
  if (op == "GetDeliveryStaff")
    return Reply{
        200,
        R"([{"shopid":"shop","staff_name":"张三","staff_tel":"13800000000","employ_state":1}])"};
  if (op == "PushCandaoOrder") {
    const std::string no = param("orderno");
    if (std::find(candaoPushed_.begin(), candaoPushed_.end(), no) != candaoPushed_.end())
      return Reply{200, R"({"errorCode":"0007","errorMessage":"已推送"})"};
    candaoPushed_.push_back(no);
    return ok(nullptr);
  }
  if (op == "refund_money")
    return Reply{
        200, R"({"success":true,"message":"","data":{"pay_type":true,"pay_amt":"0","remark":""}})"};
  return Reply{404, "unknown operation"};
}

void FakeMall::SetQrReply(std::string body) {
  std::lock_guard lock(DataMutex());
  reply_ = std::move(body);
  replySet_ = true;
}

std::string FakeMall::QrReply(bool success, int code) const {
  nlohmann::json j = {{"success", success},
                      {"result", {{"code", code}, {"qrCodeUrl", BaseUrl() + "qr/shop.jpg"}}}};
  return j.dump();
}

std::string FakeMall::Jpeg() {
  static const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46,
                                        0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace zavropos::fakes
