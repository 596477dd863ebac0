// The client of the online mall's open API: the access token, a code's or a card's coupons, the
// write-off of coupons when a bill is paid with them and their give-back. Each call sends one
// request on the caller's task and answers a ResultData (200, or 400 with the cashier's text);
// `unknown` says the mall may have acted although no answer was read (no connection kept, held
// past the time-out, a body that is no answer), so the caller asks again before sending twice.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip::mall {

// The connection values of the flavour in use: the cloud till's from its platform login, the
// back-office till's from its sale settings. `base` carries no trailing "/".
struct MallValues {
  std::string shop, key, iv, base;
};
MallValues CurrentMallValues();

// The address of an API path: base, "/mall" for shops "88…", then the path.
std::string MallUrl(const MallValues& v, const std::string& path);

// The token sent as "Authorization"; empty at start, replaced by every successful AccessToken.
std::string MallToken();
void SetMallToken(std::string token);

// Seconds the write-off and give-back wait for an answer (15; tests shorten it).
inline std::atomic<int> MallTimeout{15};

// One coupon of a write-off request.
struct Coupon {
  std::string Platform, Coupon_code;
  float Amount = 0;
};

struct MallAnswer {
  model::ResultData result;
  std::vector<Json> coupons;          // a list's coupons
  std::vector<RetResult2> writeOffs;  // a write-off's ids
  bool unknown = false;
  bool used = false;  // the list's answer: the coupon was used already
};

// Every mall answer's envelope: its code, message and data (hasData: a data that is not null);
// none when the body is no such answer (no JSON object within the reader's limits, a code that
// is no whole number, a message that is no text).
struct MallEnvelope {
  int code = 0;
  std::string message;
  Json data;
  bool hasData = false;
};
std::optional<MallEnvelope> ReadMallEnvelope(const std::string& body);

// The token sign of a shop: MD5 (upper case) of "shopid=" + AES(base64(shop)).
std::string TokenSign(const MallValues& v, std::string* shopText = nullptr);

model::ResultData Access_token();
// code type "0" a coupon code, "1" a member card number.
MallAnswer GetCouponList(const std::string& code, const std::string& codeType,
                         const std::string& branchNo);
MallAnswer UseCoupon(const std::string& branchNo, const std::string& flowNo,
                     const std::string& cardId, const std::string& cardNo,
                     const std::string& cardName, const std::vector<Coupon>& coupons);
MallAnswer RefundCoupon(const std::vector<int64_t>& writeOffIds);

}  // namespace zavropos::vip::mall
