// The online mall fake's coupon API: token with its sign, coupon lists, write-off and give-back
// against a ledger, invalid tokens and gateway bodies on demand.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "tests/fakes/mall.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {

namespace {

using OJson = nlohmann::ordered_json;

// Begins and ends with a slash, so a prefix ("" or "/mall") goes straight before it and the
// operation's path straight after.
constexpr const char* kApi = "/o2o/open/api/services/app/";

// Gives two uppercase digits per byte, 32 for an MD5. The padding in %02X matters: byte 10 must
// become "0A", not "A", or signs would not compare equal.
std::string md5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", digest[i]);
    hex += two;
  }
  return hex;
}

// The HTTP status is 200 for failures too; the outcome lies in "code". The ordered JSON keeps
// code, message and data in this order.
Reply answer(int code, const std::string& message, const OJson& data) {
  OJson j;
  j["code"] = code;
  j["message"] = message;
  j["data"] = data;
  return Reply{200, j.dump(), "application/json; charset=utf-8"};
}

std::string param(const Received& r, const char* k) {
  auto it = r.params.find(k);
  return it == r.params.end() ? std::string() : it->second;
}

std::string text(const OJson& j, const char* k) {
  // contains() must come first, since operator[] on a const object may not be used with a missing
  // key. It is also false for a non-object, so such input, like a non-string value, reads as "".
  return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
}

}  // namespace

void FakeMall::addCouponRoutes(const std::string& prefix) {
  const std::string base = prefix + kApi;
  Route("POST", base + "ZavroMallOpenOAuth/access_token",
        [this](const Received& r) { return tokenReply(r); });
  Route("GET", base + "Coupon/GetCouponList", [this](const Received& r) { return listReply(r); });
  Route("POST", base + "Coupon/UseCoupon", [this](const Received& r) { return useReply(r); });
  Route("POST", base + "Coupon/RefundCoupon", [this](const Received& r) { return refundReply(r); });
}

void FakeMall::SetShop(const std::string& shop, const std::string& key, const std::string& iv) {
  std::lock_guard lock(DataMutex());
  shop_ = shop;
  key_ = key;
  iv_ = iv;
}

void FakeMall::AddCoupon(nlohmann::ordered_json record) {
  std::lock_guard lock(DataMutex());
  coupons_.push_back(Held{std::move(record), false, 0});
}

nlohmann::ordered_json FakeMall::PlainCoupon(const std::string& code, double value, int voucherId) {
  // No "card_id" is set, so listReply finds this coupon by its code but not under a member's card
  // number.
  return {{"coupon_code", code},     {"discountmoney", value},
          {"fullmoney", 0},          {"starttime", "2020-01-01"},
          {"endtime", "2099-12-31"}, {"voucherid", voucherId},
          {"platform", 1},           {"itemselected", ""},
          {"branchtypes", ""}};
}

// nextId_ is not reset, so write-off ids from before the clearing are not handed out again. The
// token and the shop stay as well.
void FakeMall::ClearCoupons() {
  std::lock_guard lock(DataMutex());
  coupons_.clear();
  ledger_.clear();
}

std::string FakeMall::Token() {
  std::lock_guard lock(DataMutex());
  return token_;
}

void FakeMall::InvalidateToken(int times) {
  std::lock_guard lock(DataMutex());
  // The prefix is what tokenValid refuses. Token() then shows, for example, "revoked-tok-1", until
  // tokenReply issues the next token.
  token_ = "revoked-" + token_;
  badTokens_ = times;
}

void FakeMall::SetTokenSyncing(int times) {
  std::lock_guard lock(DataMutex());
  syncing_ = times;
}

void FakeMall::SetCouponBody(const std::string& op, std::string body, int times) {
  std::lock_guard lock(DataMutex());
  // Setting a body again for the same operation replaces both the text and the remaining count.
  bodies_[op] = {std::move(body), times};
}

std::vector<FakeMall::LedgerEntry> FakeMall::Ledger() {
  std::lock_guard lock(DataMutex());
  return ledger_;
}

bool FakeMall::Used(const std::string& couponCode) {
  std::lock_guard lock(DataMutex());
  for (const auto& c : coupons_)
    if (text(c.record, "coupon_code") == couponCode) return c.used;
  return false;
}

// Called with DataMutex held. The reply handlers ask it before they check the token, so a prepared
// body is served even to a request without a valid token, and it leaves coupons and ledger
// unchanged.
std::optional<std::string> FakeMall::takeBody(const std::string& op) {
  auto it = bodies_.find(op);
  if (it == bodies_.end() || it->second.second == 0) return std::nullopt;
  --it->second.second;
  return it->second.first;
}

// Called with DataMutex held. The header's name is compared without regard to case, but its value
// must be the bare token, with no scheme word in front.
bool FakeMall::tokenValid(const Received& r) const {
  std::string sent;
  for (const auto& [name, value] : r.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower == "authorization") sent = value;
  }
  return !token_.empty() && sent == token_ && !token_.starts_with("revoked-");
}

Reply FakeMall::tokenReply(const Received& r) {
  std::lock_guard lock(DataMutex());
  OJson body = OJson::parse(r.body, nullptr, false);
  // Exactly two keys with "shopid" first: the order can be checked only because OJson keeps keys
  // as they were sent.
  if (!body.is_object() || body.size() != 2 || body.begin().key() != "shopid")
    return answer(3000000, "请求格式错误", nullptr);
  const std::string shopText = text(body, "shopid");
  auto shop = crypto::Base64Decode(shopText);
  // The sign covers the Base64 text of the shop as sent, not the decoded shop. That text is
  // AES-encrypted with the shop's key and IV, "shopid=" goes in front, and the uppercase MD5 of
  // the whole must equal "sign".
  auto encrypted = crypto::AesEncrypt(shopText, key_, iv_);
  if (!shop.ok() || *shop != shop_ || !encrypted.ok() ||
      text(body, "sign") != md5Upper("shopid=" + *encrypted))
    return answer(3000001, "签名错误", nullptr);
  // Counted only for well-signed requests. The present token is left alone, so one fetched earlier
  // keeps working meanwhile.
  if (syncing_ > 0) {
    --syncing_;
    return answer(2000003, "正在同步", nullptr);
  }
  // Just one token is valid at a time: handing out "tok-2" makes "tok-1" useless.
  token_ = "tok-" + std::to_string(++tokenSerial_);
  // After InvalidateToken(1), the next request still answers 1000000 but hands out a token such as
  // "revoked-tok-2", which the coupon calls then refuse. The request after it gets a working one.
  if (badTokens_ > 0) {
    --badTokens_;
    token_ = "revoked-" + token_;
  }
  return answer(1000000, "", {{"access_token", token_}});
}

Reply FakeMall::listReply(const Received& r) {
  std::lock_guard lock(DataMutex());
  if (auto b = takeBody("list")) return Reply{200, *b};
  if (!tokenValid(r)) return answer(2000001, "token无效", nullptr);
  const std::string code = param(r, "code"), type = param(r, "code_type");
  const std::string branch = param(r, "branchno");
  OJson list = OJson::array();
  for (const auto& c : coupons_) {
    // Type "0" looks up one coupon by its code, and a used one turns the whole answer into
    // 1100000. Type "1" lists a member card's coupons and silently leaves out the used ones. No
    // match is still a success, with an empty list.
    if (type == "0" && text(c.record, "coupon_code") == code) {
      if (c.used) return answer(1100000, "已使用", nullptr);
      list.push_back(c.record);
    }
    if (type == "1" && text(c.record, "card_id") == code && !c.used) list.push_back(c.record);
  }
  return answer(1000000, "", list);
}

Reply FakeMall::useReply(const Received& r) {
  std::lock_guard lock(DataMutex());
  if (auto b = takeBody("use")) return Reply{200, *b};
  if (!tokenValid(r)) return answer(2000001, "token无效", nullptr);
  OJson body = OJson::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object() ||
      !body["data"].contains("coupon") || !body["data"]["coupon"].is_array())
    return answer(3000000, "请求格式错误", nullptr);
  const OJson& data = body["data"];
  // First pass: it only looks coupons up and checks them, so one unknown or used coupon refuses
  // the request with nothing written off. The pointers stay valid because coupons_ does not grow
  // while the lock is held.
  std::vector<Held*> taken;
  for (const auto& w : data["coupon"]) {
    Held* found = nullptr;
    for (auto& c : coupons_)
      if (text(c.record, "coupon_code") == text(w, "coupon_code")) found = &c;
    if (!found) return answer(4000001, "券号" + text(w, "coupon_code") + "不存在", nullptr);
    if (found->used) return answer(4000002, "券号" + text(w, "coupon_code") + "已使用", nullptr);
    taken.push_back(found);
  }
  OJson out = OJson::array();
  for (Held* c : taken) {
    c->used = true;
    // Ids start at 9001 and rise by one per write-off. The id is what refundReply later looks for,
    // and a Douyin voucher's order takes it too: "DY9001".
    c->id = nextId_++;
    ledger_.push_back({"use", text(c->record, "coupon_code"), text(data, "useorderno"), c->id});
    // A Douyin voucher (its record carries a Douyin code) is redeemed under a Douyin order.
    const bool douyin = c->record.contains("douyin") && c->record["douyin"].is_object() &&
                        !text(c->record["douyin"], "code").empty();
    out.push_back({{"id", c->id},
                   {"coupon_code", text(c->record, "coupon_code")},
                   {"douyin", {{"order_id", douyin ? "DY" + std::to_string(c->id) : ""}}}});
  }
  return answer(1000000, "", out);
}

Reply FakeMall::refundReply(const Received& r) {
  std::lock_guard lock(DataMutex());
  if (auto b = takeBody("refund")) return Reply{200, *b};
  if (!tokenValid(r)) return answer(2000001, "token无效", nullptr);
  OJson body = OJson::parse(r.body, nullptr, false);
  // Here "data" is itself the array of write-offs, whereas useReply expects an object with a
  // "coupon" array inside.
  if (!body.is_object() || !body.contains("data") || !body["data"].is_array())
    return answer(3000000, "请求格式错误", nullptr);
  std::vector<Held*> back;
  for (const auto& item : body["data"]) {
    // An item that is no object or has no "id" counts as id 0. That matches nothing, as a used
    // coupon holds an id of 9001 or more, so the answer is 4000003.
    const int64_t id = item.is_object() ? item.value("id", int64_t{0}) : 0;
    Held* found = nullptr;
    for (auto& c : coupons_)
      if (c.used && c.id == id) found = &c;
    if (!found) return answer(4000003, "核销记录" + std::to_string(id) + "不存在", nullptr);
    back.push_back(found);
  }
  // Runs only once all ids were found, so a give-back with one unknown id changes nothing.
  for (Held* c : back) {
    // The ledger entry must be written before the id is cleared below, as it repeats the id of the
    // write-off it undoes.
    ledger_.push_back({"refund", text(c->record, "coupon_code"), "", c->id});
    c->used = false;
    // With the id gone, a later request to give back the same write-off answers 4000003. The
    // coupon can be used again and then gets a new id.
    c->id = 0;
  }
  return answer(1000000, "", true);
}

}  // namespace zavropos::fakes
