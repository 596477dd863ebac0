// The online mall fake.
#include "tests/fakes/mall.h"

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
  if (param("operation") != "getpaycodeinfo") return Reply{404, "unknown operation"};
  std::lock_guard lock(DataMutex());
  auto it = payCodes_.find(param("code"));
  if (it == payCodes_.end()) return Reply{200, "error"};
  const std::string shop = param("shopid");
  const bool quoted = shop.rfind("88", 0) == 0 || shop.rfind("5", 0) == 0;
  return Reply{200, quoted ? InForm(it->second, TextForm::Quoted) : it->second};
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
