// The online mall's service as the till uses it: the member QR code of a shop
// ("mall/api/services/app/VipInfo/GetQRCoderByOffline") and the picture it points to, a small
// JPEG served under "/qr/<shop>.jpg"; and the resolution of a member pay code into a card number
// ("OperAtion/C?operation=getpaycodeinfo", under "/mall" for shops "88…"), answered as the bare
// card number or, for shops "88…" and "5…", as a JSON string; "error" for an unknown code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

inline constexpr const char* kMallQrPath = "/mall/api/services/app/VipInfo/GetQRCoderByOffline";

class FakeMall final : public RecordingFake {
 public:
  FakeMall();
  // The reply of the QR service; by default success, code 1000000 and the picture's address.
  void SetQrReply(std::string body);
  // The default reply: success with `code` and the address of the picture.
  std::string QrReply(bool success, int code) const;
  // A member pay code and the card number it stands for.
  void AddPayCode(const std::string& code, const std::string& cardNo);
  // The picture's bytes (a valid JPEG).
  static std::string Jpeg();
  // The open API's order operations ("DadaQueryPrice", "DadaOrderSend", "GetExpressCompany",
  // "GetDeliveryStaff", "UpdateOrderDeliver", "PushCandaoOrder", "refund_money"): the reply of
  // one (by default "0000" with a price answer, one company, one staff member, or a refund
  // accepted); a second Candao push of an order answers "0007".
  void SetOperationReply(const std::string& operation, std::string body);
  // The refund texts received (the encrypted "refund_data" of each refund).
  std::vector<std::string> Refunds() const;

 private:
  Reply payCode(const Received& r);
  Reply operation(const std::string& op, const Received& r);
  std::map<std::string, std::string> opReplies_;
  std::vector<std::string> refunds_, candaoPushed_;
  std::map<std::string, std::string> payCodes_;
  std::string reply_;
  bool replySet_ = false;
};

}  // namespace zavropos::fakes
