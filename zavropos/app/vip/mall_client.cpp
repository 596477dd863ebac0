// The online mall's open API: token, coupon list, write-off and give-back, with the mall's reply
// codes (a token no longer valid is fetched again once and the request repeated once).
#include "zavropos/app/vip/mall_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>

#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::vip::mall {

namespace {

using model::ResultData;

constexpr int kSuccess = 1000000;
constexpr int kTokenInvalid = 2000001;
constexpr int kTokenSyncing = 2000003;
constexpr int kUsed = 1100000;

// Guards the token below, which all requests of the process share and which is empty until
// SetMallToken first stores one.
std::mutex tokenLock;
std::string token;

constexpr const char* kTokenPath = "/o2o/open/api/services/app/ZavroMallOpenOAuth/access_token";
constexpr const char* kListPath = "/o2o/open/api/services/app/Coupon/GetCouponList";
constexpr const char* kUsePath = "/o2o/open/api/services/app/Coupon/UseCoupon";
constexpr const char* kRefundPath = "/o2o/open/api/services/app/Coupon/RefundCoupon";

// The form a failure takes here: code 400, the text for the cashier and no data. Success is code
// 200, which is what callers test.
ResultData refuse(std::string text) { return {400, std::move(text), nullptr}; }

// The guard every operation passes before anything is sent.
std::optional<ResultData> guard(const MallValues& v) {
  if (v.shop.empty()) return refuse("未注册商城！");
  if (v.key.empty() || v.iv.empty())
    return refuse("您的最新橙巷铺助手版本过低，缺少必要参数，请升级到最新橙巷铺助手后再使用！");
  if (v.base.empty() && gvar::CurProductType.Get() == "3")
    return refuse(gfunc::MallAddressMissingText(v.shop));
  return std::nullopt;
}

// Bodies a gateway sends in place of an answer (the first and last character may be cut).
bool noAnswer(const std::string& body) {
  static const std::array<std::string, 5> kBodies = {"", "rro", "error",
                                                     "ncorrect Content-Type: application/jso",
                                                     "Incorrect Content-Type: application/json"};
  return std::find(kBodies.begin(), kBodies.end(), body) != kBodies.end();
}

using RetResult = MallEnvelope;

}  // namespace

// Gives nothing when the body is no JSON object or a field has the wrong type, so a reply is
// either read whole or treated as unreadable. A field that is missing keeps the envelope's
// default.
std::optional<MallEnvelope> ReadMallEnvelope(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (!j.is_object()) return std::nullopt;
  RetResult r;
  if (j.contains("code")) {
    // A code sent as text or as a fraction makes the reply unreadable; it is not converted.
    if (!j["code"].is_number_integer()) return std::nullopt;
    r.code = j["code"].get<int>();
  }
  if (j.contains("message")) {
    if (j["message"].is_string())
      r.message = j["message"].get<std::string>();
    else if (!j["message"].is_null())
      return std::nullopt;
  }
  // A null counts as missing, while an empty array or object counts as data; the readers of a
  // success rely on hasData for that difference.
  if (j.contains("data") && !j["data"].is_null()) {
    r.data = j["data"];
    r.hasData = true;
  }
  return r;
}

namespace {

// One exchange of a list, write-off or give-back: the body, or the transport failure's text.
struct Exchange {
  // While false, only the error text has meaning; once true, only the body has, and it may still
  // be empty.
  bool sent = false;
  std::string body, error;
};

}  // namespace

MallValues CurrentMallValues() {
  // Product type "3" takes the values from the global variables, other types from the sale
  // parameters. Slashes at the end of the address are then cut, because the paths begin with one.
  // Empty values pass through here and are left to guard.
  MallValues v;
  if (gvar::CurProductType.Get() == "3") {
    v = {gvar::MallShopId.Get(), gvar::MallKey.Get(), gvar::MallIv.Get(), gvar::MallApiUrl.Get()};
  } else {
    auto s = gfunc::CurSaleParams.Load();
    v = {s->wx_shopid, s->wxsf_privateSecretKey, s->wxsf_privateSecretOffset, s->MallServiceUrl};
  }
  while (!v.base.empty() && v.base.back() == '/') v.base.pop_back();
  return v;
}

// A shop number starting with "88" gets "/mall" between the address and the path, so the same path
// leads to two places depending on the shop.
std::string MallUrl(const MallValues& v, const std::string& path) {
  return v.base + (v.shop.starts_with("88") ? "/mall" : "") + path;
}

// Returns a copy made under the lock, so a refresh on another thread cannot change the text while
// a request is using it.
std::string MallToken() {
  std::lock_guard lock(tokenLock);
  return token;
}
void SetMallToken(std::string t) {
  std::lock_guard lock(tokenLock);
  token = std::move(t);
}

// The shop number is Base64 encoded, that text AES encrypted, and the MD5 of "shopid=" plus the
// cipher text put in capitals. The Base64 text goes back through shopText (which may be null)
// because the request must carry the very text that was signed.
std::string TokenSign(const MallValues& v, std::string* shopText) {
  const std::string s = crypto::Base64Encode(v.shop);
  if (shopText) *shopText = s;
  auto e = crypto::AesEncrypt(s, v.key, v.iv);
  std::string sign = gfunc::Md5Utf8("shopid=" + (e.ok() ? *e : std::string()));
  std::transform(sign.begin(), sign.end(), sign.begin(), ::toupper);
  return sign;
}

// Fetches a token, stores it for the requests that follow and also returns it as the data. The
// stored token is replaced only on full success, so a failed fetch leaves the old one in place.
ResultData Access_token() {
  const MallValues v = CurrentMallValues();
  if (auto g = guard(v)) return *g;
  std::string shopText;
  const std::string sign = TokenSign(v, &shopText);
  Json body;
  body["shopid"] = shopText;
  body["sign"] = sign;
  const std::string url = MallUrl(v, kTokenPath);
  auto r = http::PostJsonString(url, http::HttpProxy(), body.dump(), 15);
  auto logExchange = [&](const std::string& error, const std::string& answer) {
    logger::Error("线上优惠券获取token异常:%s", error);
    logger::Info("Access_token 请求:%s %s", url, body.dump());
    logger::Info("Access_token 返回：%s", answer);
  };
  if (!r.ok()) {
    logExchange(std::string(r.status().message()), "");
    return refuse("获取token返回异常！");
  }
  Json j = base::ParseJson<Json>(*r);
  // The type is tested here because value("code", 0) below throws on a code that is text. A
  // missing code passes and reads as 0, which ends as a failure.
  if (!j.is_object() || (j.contains("code") && !j["code"].is_number_integer())) {
    logExchange("json1系列化出错", base::Excerpt(*r));
    return refuse("json1系列化出错");
  }
  const int code = j.value("code", 0);
  std::string access;
  // Each level is tested before it is entered, so an odd shape leaves the token empty and does not
  // throw.
  if (j.contains("data") && j["data"].is_object() && j["data"].contains("access_token") &&
      j["data"]["access_token"].is_string())
    access = j["data"]["access_token"].get<std::string>();
  // A success code without a token is no success: it falls through to the failure texts below.
  if (code == kSuccess && !access.empty()) {
    SetMallToken(access);
    return {200, "", Json(access)};
  }
  if (code == kTokenSyncing) return refuse("正在同步token数据，请稍后重试！");
  std::string message;
  if (j.contains("message") && j["message"].is_string()) message = j["message"];
  // The mall's own message is preferred; the general text stands in when there is none.
  return refuse(message.empty() ? "获取token返回异常！" : message);
}

namespace {

// The shared frame of list, write-off and give-back: send, screen, decode, one refresh after a
// token no longer valid. `onSuccess` reads the data of a success.
struct Texts {
  const char* noAnswer;     // the body was none
  const char* transport;    // prefix of a transport failure
  const char* failed;       // prefix of another code
  const char* tokenFailed;  // the refresh failed
  const char* logAnswer;    // information log of the answer, or nullptr
};

// Runs at most two rounds, the second only after a token refresh. The callbacks fill in the result
// themselves; the url serves only the log. `unknown` marks the endings where no readable answer
// came, so the caller cannot tell whether the mall carried the request out.
MallAnswer exchange(const std::function<Exchange()>& send, const Texts& t,
                    const std::function<void(const RetResult&, MallAnswer&)>& onSuccess,
                    const std::function<bool(const RetResult&, MallAnswer&)>& onOther,
                    const std::string& url) {
  MallAnswer a;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The request is made anew in each round and the callers' senders read the token at that
    // moment, so the second round carries the refreshed one.
    Exchange x = send();
    if (!x.sent) {
      logger::Error("%s%s", t.transport, x.error);
      // A transport failure may come after the mall has received the request, for example on a
      // timeout, hence the outcome is unknown and not refused.
      a.result = refuse(t.transport + x.error);
      a.unknown = true;
      return a;
    }
    if (t.logAnswer) logger::Info("%s%s %s", t.logAnswer, base::Excerpt(x.body, 4096), url);
    // Tested before decoding, so that an empty or cut gateway text gets the operation's own
    // message and not the one for broken JSON.
    if (noAnswer(x.body)) {
      a.result = refuse(t.noAnswer);
      a.unknown = true;
      return a;
    }
    auto r = ReadMallEnvelope(x.body);
    if (!r) {
      logger::Error("json1系列化出错:%s", base::Excerpt(x.body));
      a.result = refuse("json1系列化出错");
      a.unknown = true;
      return a;
    }
    if (r->code == kSuccess) {
      onSuccess(*r, a);
      return a;
    }
    // Only the first round refreshes. If the mall rejects the new token too, the reply goes on as
    // any other code, so the two sides cannot loop.
    if (r->code == kTokenInvalid && attempt == 0) {
      // The mall answered that the token was invalid, so the outcome is known and `unknown` stays
      // unset. The refresh's own reason is replaced by the operation's text.
      if (Access_token().Code != 200) {
        a.result = refuse(t.tokenFailed);
        return a;
      }
      continue;
    }
    // onOther may claim a code by returning true after setting the result; otherwise the general
    // failure text with the mall's message is used. It may be empty, which is why it is tested
    // first.
    if (onOther && onOther(*r, a)) return a;
    a.result = refuse(t.failed + r->message);
    return a;
  }
  return a;
}

Exchange post(const std::string& url, const std::string& json) {
  // Token and timeout are read for each request, so a change to either applies from the next one.
  auto r = http::PostJsonStringA(url, http::HttpProxy(), json, MallToken(), MallTimeout.load());
  if (!r.ok()) return {false, "", std::string(r.status().message())};
  return {true, *r, ""};
}

}  // namespace

MallAnswer GetCouponList(const std::string& code, const std::string& codeType,
                         const std::string& branchNo) {
  MallAnswer a;
  // An empty number is refused before the mall settings are even looked at, and nothing is sent.
  if (code.empty()) {
    a.result = refuse("请输入券号！");
    return a;
  }
  const MallValues v = CurrentMallValues();
  if (auto g = guard(v)) {
    a.result = *g;
    return a;
  }
  // The values are percent-encoded because a typed or scanned code may hold characters such as &
  // that would otherwise start another parameter.
  const std::string url = MallUrl(v, kListPath) + "?code_type=" + gfunc::PercentEncode(codeType) +
                          "&code=" + gfunc::PercentEncode(code) +
                          "&branchno=" + gfunc::PercentEncode(branchNo);
  static const Texts texts{"获取优惠券失败：请确认优惠券是否已过期！", "获取线上优惠券异常",
                           "获取优惠券错误：", "获取优惠券错误：请确认优惠券是否在有效期内！",
                           nullptr};
  auto send = [&] {
    auto r = http::Get(url, MallToken(), http::HttpProxy());
    if (!r.ok()) return Exchange{false, "", std::string(r.status().message())};
    return Exchange{true, *r, ""};
  };
  auto ok = [](const RetResult& r, MallAnswer& out) {
    // A success without data is told to the cashier as a coupon outside its validity, while data
    // that is no array is a decoding failure. An empty array passes as a success with no coupons.
    if (!r.hasData || !r.data.is_array()) {
      out.result = refuse(r.hasData ? "json: cannot unmarshal data into []DVResult"
                                    : "获取优惠券错误：请确认优惠券是否在有效期内！");
      return;
    }
    for (const auto& c : r.data) {
      if (!c.is_object()) {
        // All or nothing: coupons already taken over are dropped, so a failed result never comes
        // with part of the list.
        out.coupons.clear();
        out.result = refuse("json: cannot unmarshal coupon into DVResult");
        return;
      }
      out.coupons.push_back(c);
    }
    out.result = {200, "", r.data};
  };
  // Claims only the code for a used coupon, and sets `used` so the caller need not compare texts;
  // other codes go back to the shared handling.
  auto other = [](const RetResult& r, MallAnswer& out) {
    if (r.code != kUsed) return false;
    out.result = refuse("此优惠券已被使用！");
    out.used = true;
    return true;
  };
  return exchange(send, texts, ok, other, url);
}

MallAnswer UseCoupon(const std::string& branchNo, const std::string& flowNo,
                     const std::string& cardId, const std::string& cardNo,
                     const std::string& cardName, const std::vector<Coupon>& coupons) {
  MallAnswer a;
  const MallValues v = CurrentMallValues();
  if (auto g = guard(v)) {
    a.result = *g;
    return a;
  }
  Json list = Json::array();
  for (const auto& c : coupons)
    list.push_back(
        {{"platform", c.Platform}, {"coupon_code", c.Coupon_code}, {"amount", c.Amount}});
  Json body;
  body["data"] = {{"branchno", branchNo}, {"useorderno", flowNo}, {"cardid", cardId},
                  {"cardno", cardNo},     {"cardname", cardName}, {"coupon", list}};
  const std::string url = MallUrl(v, kUsePath);
  static const Texts texts{"使用优惠券失败：请确认优惠券是否已过期！", "使用优惠券异常",
                           "使用优惠券错误：", "使用优惠券错误：请确认优惠券是否已被使用！",
                           "使用优惠券返回数据："};
  // Serialised once, outside the sender, so a repeat after a token refresh sends exactly the same
  // body.
  const std::string json = body.dump();
  auto ok = [](const RetResult& r, MallAnswer& out) {
    if (!r.hasData) {
      out.result = refuse("使用优惠券错误：请确认优惠券是否已被使用！");
      return;
    }
    if (!r.data.is_array()) {
      out.result = refuse("json: cannot unmarshal data into []RetResult2");
      return;
    }
    for (const auto& item : r.data) {
      if (!item.is_object() || (item.contains("id") && !item["id"].is_number_integer()) ||
          (item.contains("coupon_code") && !item["coupon_code"].is_string())) {
        // The mall said it wrote the coupons off: with no id to read, the outcome is asked
        // again rather than taken as refused (a refused coupon the mall holds as used is lost).
        out.writeOffs.clear();
        out.result = refuse("json: cannot unmarshal item into RetResult2");
        out.unknown = true;
        return;
      }
      // The types were tested above, since value would throw on a wrong one. A missing id becomes
      // 0 and a missing number an empty text.
      RetResult2 w{item.value("id", int64_t{0}), item.value("coupon_code", ""), {}};
      // An order counts only as an object whose "order_id" is text. A missing or null "douyin", or
      // an object without an order_id, leaves the order empty in silence; any other shape is
      // logged, and the write-off is kept all the same.
      if (auto d = item.find("douyin"); d != item.end() && !d->is_null()) {
        const Json none;
        const Json& order = d->is_object() ? d->value("order_id", none) : *d;
        if (d->is_object() && order.is_string()) {
          w.Douyin.OrderId = order.get<std::string>();
        } else if (!d->is_object() || !order.is_null()) {
          // The write-off stands: only its Douyin order is unknown.
          logger::Error("券号%s抖音核销信息无法读取:%s", w.CouponCode, d->dump());
        }
      }
      out.writeOffs.push_back(std::move(w));
    }
    out.result = {200, "", r.data};
  };
  // With no handler for other codes, the one for a used coupon also ends in the general failure
  // text with the mall's message.
  return exchange([&] { return post(url, json); }, texts, ok, nullptr, url);
}

MallAnswer RefundCoupon(const std::vector<int64_t>& writeOffIds) {
  MallAnswer a;
  const MallValues v = CurrentMallValues();
  if (auto g = guard(v)) {
    a.result = *g;
    return a;
  }
  Json list = Json::array();
  // Each id is wrapped in an object of its own: ids 5 and 9 give [{"id":5},{"id":9}]. An empty
  // list is still sent, as [].
  for (int64_t id : writeOffIds) list.push_back({{"id", id}});
  Json body;
  body["data"] = list;
  const std::string url = MallUrl(v, kRefundPath);
  static const Texts texts{"退优惠券失败：数据返回异常！", "退优惠券异常", "退优惠券错误：",
                           "退优惠券错误：请确认优惠券是否已被使用！", "退优惠券返回数据："};
  const std::string json = body.dump();
  // The success code alone decides; whatever data the mall sends along is ignored and the result's
  // data is simply true.
  auto ok = [](const RetResult&, MallAnswer& out) { out.result = {200, "", Json(true)}; };
  return exchange([&] { return post(url, json); }, texts, ok, nullptr, url);
}

}  // namespace zavropos::vip::mall
