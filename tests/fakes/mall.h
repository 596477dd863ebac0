// The online mall's service as the till uses it: the member QR code of a shop
// ("mall/api/services/app/VipInfo/GetQRCoderByOffline") and the picture it points to, a small
// JPEG served under "/qr/<shop>.jpg"; and the resolution of a member pay code into a card number
// ("OperAtion/C?operation=getpaycodeinfo", under "/mall" for shops "88…"), answered as the bare
// card number or, for shops "88…" and "5…", as a JSON string; "error" for an unknown code.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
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
  // The 8-byte key the mall shares with the shop's tills. Once set, every "refund_money" is opened
  // as the mall does (hex, DES-CBC with the key as IV, PKCS#5): a text that does not open into a
  // refund of this shop is refused ("success" false), one that does is kept (OpenedRefunds, and
  // "GET /fake/refunds" for tests that reach the fake over HTTP).
  void SetRefundKey(std::string key);
  // The refunds opened so far ({"shopid", "orderno", "amt", "type", "timestamp"}), oldest first.
  std::vector<nlohmann::ordered_json> OpenedRefunds() const;
  // The next `times` refunds are refused with `message` ("success" false), as a mall that cannot
  // pay back just now; "POST /fake/refuserefunds?times=N&message=M" does the same over HTTP.
  void RefuseRefunds(int times, std::string message);

  // --- coupons (mall_coupons.cpp)
  // The shop whose token requests are accepted, and its AES key and IV.
  void SetShop(const std::string& shop, const std::string& key, const std::string& iv);
  // A coupon record as the list answers it (keys of the mall's list; "coupon_code" its code,
  // "card_id" the member card it belongs to; a "douyin" record with a "code" makes it a Douyin
  // voucher, whose write-off answers the Douyin order "DY" followed by the write-off id).
  void AddCoupon(nlohmann::ordered_json record);
  // A plain coupon record: `value` off any goods with no threshold, valid from 2020 to 2099, of
  // the mall's voucher `voucherId`.
  static nlohmann::ordered_json PlainCoupon(const std::string& code, double value, int voucherId);
  // The token now valid ("" before the first token request).
  std::string Token();
  // The present token answers 2000001 from now on, until a new one is fetched; `times` token
  // requests answer 2000001 as well (a mall handing out tokens that do not work).
  void InvalidateToken(int times = 0);
  // The next `times` token requests answer 2000003 (tokens being synchronised).
  void SetTokenSyncing(int times);
  // The next `times` answers of an operation ("list", "use", "refund") are `body` instead.
  void SetCouponBody(const std::string& op, std::string body, int times = 1);
  // One ledger entry per write-off or give-back the mall applied.
  struct LedgerEntry {
    std::string op;  // "use" or "refund"
    std::string couponCode, orderNo;
    int64_t id = 0;
  };
  std::vector<LedgerEntry> Ledger();
  // Whether the coupon is used now (written off and not given back).
  bool Used(const std::string& couponCode);
  // Forgets the coupons and the ledger (a test that runs many bills, each against a fresh mall).
  void ClearCoupons();

 private:
  Reply payCode(const Received& r);
  void addCouponRoutes(const std::string& prefix);
  Reply tokenReply(const Received& r);
  Reply listReply(const Received& r);
  Reply useReply(const Received& r);
  Reply refundReply(const Received& r);
  bool tokenValid(const Received& r) const;
  std::optional<std::string> takeBody(const std::string& op);
  struct Held {
    nlohmann::ordered_json record;
    bool used = false;
    int64_t id = 0;
  };
  std::string shop_, key_, iv_, token_;
  int tokenSerial_ = 0, badTokens_ = 0, syncing_ = 0;
  std::vector<Held> coupons_;
  std::vector<LedgerEntry> ledger_;
  std::map<std::string, std::pair<std::string, int>> bodies_;
  int64_t nextId_ = 9001;
  Reply operation(const std::string& op, const Received& r);
  std::map<std::string, std::string> opReplies_;
  std::vector<std::string> refunds_, candaoPushed_;
  std::optional<Reply> openRefund(const Received& r);
  std::string refundKey_;
  std::vector<nlohmann::ordered_json> openedRefunds_;
  int refundRefusals_ = 0;
  std::string refundRefusal_;
  std::map<std::string, std::string> payCodes_;
  std::string reply_;
  bool replySet_ = false;
};

}  // namespace zavropos::fakes
