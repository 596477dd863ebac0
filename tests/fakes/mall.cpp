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
