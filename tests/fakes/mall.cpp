// The online mall fake.
#include "tests/fakes/mall.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

namespace zavropos::fakes {
namespace {

// Hex text to bytes; nullopt for an odd length or a character that is no hex digit.
std::optional<std::string> fromHex(const std::string& hex) {
  // An odd length is turned away before the loop, so hex[i + 1] stays in range. An empty text
  // passes and gives an empty string, which desOpen then refuses.
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // "4F" gives hi 4 and lo 15, so 4 * 16 + 15 = 79, the byte 'O'. A -1 from either digit rejects
    // the whole text, not just the pair.
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// DES-CBC with PKCS#5 padding, the key also the IV, as the mall opens a refund. Single DES is
// only in OpenSSL's legacy provider, loaded into a library context of the fake's own.
std::optional<std::string> desOpen(const std::string& cipher, const std::string& key) {
  // Built once, on the first call, and kept for the life of the process. The default provider is
  // loaded by hand because loading one explicitly turns off OpenSSL's automatic fallback to it. If
  // either load fails, ctx stays null and each later call answers nullopt.
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c && OSSL_PROVIDER_load(c, "legacy") && OSSL_PROVIDER_load(c, "default")) return c;
    return static_cast<OSSL_LIB_CTX*>(nullptr);
  }();
  // DES takes an 8-byte key here and CBC text comes in whole 8-byte blocks. Padding makes even an
  // empty plaintext one block long, so an empty cipher cannot be genuine.
  if (!ctx || key.size() != 8 || cipher.empty() || cipher.size() % 8 != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> des(
      EVP_CIPHER_fetch(ctx, "DES-CBC", nullptr), &EVP_CIPHER_free);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                    &EVP_CIPHER_CTX_free);
  if (!des || !c) return std::nullopt;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_DecryptInit_ex2(c.get(), des.get(), k, k, nullptr) != 1) return std::nullopt;
  // EVP_DecryptUpdate may need one block more than its input, hence the 8 spare bytes.
  std::string out(cipher.size() + 8, '\0');
  int n = 0, last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The final call checks the padding, so a wrong key usually fails here. One that slips through
  // by chance still has to parse as JSON in openRefund.
  if (EVP_DecryptUpdate(c.get(), o, &n, reinterpret_cast<const unsigned char*>(cipher.data()),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(c.get(), o + n, &last) != 1)
    return std::nullopt;
  // Cuts off the padding and the spare room. For 13 plain bytes in a 16-byte cipher, the update
  // yields n = 8 and holds back the last block, the final call yields last = 5, and 13 bytes
  // remain.
  out.resize(static_cast<size_t>(n + last));
  return out;
}

}  // namespace
FakeMall::FakeMall() {
  Route("POST", kMallQrPath, [this](const Received&) {
    std::lock_guard lock(DataMutex());
    // The default is built for each request, not in the constructor, so it carries the address
    // that BaseUrl() gives while serving.
    return Reply{200, replySet_ ? reply_ : QrReply(true, 1000000),
                 "application/json; charset=utf-8"};
  });
  Route("GET", "/qr/shop.jpg", [](const Received&) { return Reply{200, Jpeg(), "image/jpeg"}; });
  Route("POST", "/OperAtion/C", [this](const Received& r) { return payCode(r); });
  Route("POST", "/mall/OperAtion/C", [this](const Received& r) { return payCode(r); });
  addCouponRoutes("");
  addCouponRoutes("/mall");

  // For tests that reach the fake only over HTTP (the fake program): the refunds it opened.
  Route("GET", "/fake/refunds", [this](const Received&) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // OpenedRefunds() takes the lock and returns a copy, so this handler must not hold DataMutex
    // itself.
    for (const auto& e : OpenedRefunds()) out.push_back(e);
    return Reply{200, out.dump(), "application/json; charset=utf-8"};
  });
  Route("POST", "/fake/refuserefunds", [this](const Received& r) {
    auto times = r.params.find("times");
    auto message = r.params.find("message");
    // Without "times" one refund is refused. Text that is no number becomes 0 through atoi, which
    // cancels refusals still pending.
    RefuseRefunds(times == r.params.end() ? 1 : std::atoi(times->second.c_str()),
                  message == r.params.end() ? std::string("退款失败") : message->second);
    return Reply{200, "true"};
  });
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

// Entry point for both "OperAtion/C" routes: it resolves pay codes itself and hands any other
// operation to operation().
Reply FakeMall::payCode(const Received& r) {
  auto param = [&](const char* k) {
    auto it = r.params.find(k);
    return it == r.params.end() ? std::string() : it->second;
  };
  // This branch comes before the lock because operation() locks DataMutex itself. The name is read
  // from "operation" and, when that is empty, from "Operation".
  if (param("operation") != "getpaycodeinfo") {
    const std::string op = param("operation").empty() ? param("Operation") : param("operation");
    return operation(op, r);
  }
  std::lock_guard lock(DataMutex());
  auto it = payCodes_.find(param("code"));
  if (it == payCodes_.end()) return Reply{200, "error"};
  const std::string shop = param("shopid");
  // rfind(..., 0) == 0 tests for a prefix: shop "5100001" gets the card number as a JSON string,
  // shop "6100001" gets it bare.
  const bool quoted = shop.rfind("88", 0) == 0 || shop.rfind("5", 0) == 0;
  return Reply{200, quoted ? InForm(it->second, TextForm::Quoted) : it->second};
}

// A reply set here stays until it is replaced, and operation() prefers it to its built-in
// behaviour, including the refund checks.
void FakeMall::SetOperationReply(const std::string& op, std::string body) {
  std::lock_guard lock(DataMutex());
  opReplies_[op] = std::move(body);
}

std::vector<std::string> FakeMall::Refunds() const {
  std::lock_guard lock(DataMutex());
  return refunds_;
}

// An empty key switches opening off again: refunds are then accepted without being decrypted.
void FakeMall::SetRefundKey(std::string key) {
  std::lock_guard lock(DataMutex());
  refundKey_ = std::move(key);
}

// The count replaces what was left of an earlier one and is not added to it, so 0 ends the
// refusals.
void FakeMall::RefuseRefunds(int times, std::string message) {
  std::lock_guard lock(DataMutex());
  refundRefusals_ = times;
  refundRefusal_ = std::move(message);
}

std::vector<nlohmann::ordered_json> FakeMall::OpenedRefunds() const {
  std::lock_guard lock(DataMutex());
  return openedRefunds_;
}

// Opens a refund with the shared key (called under the fake's lock); a refusal, or nullopt when
// the refund opened and was kept.
std::optional<Reply> FakeMall::openRefund(const Received& r) {
  auto refuse = [](const std::string& message) {
    return Reply{200, nlohmann::json{{"success", false}, {"message", message}}.dump(),
                 "application/json; charset=utf-8"};
  };
  auto it = r.params.find("refund_data");
  const std::string text = it == r.params.end() ? std::string() : it->second;
  // Parsing with exceptions off gives a discarded value for bad JSON, which is_object() then
  // rejects.
  const auto body = nlohmann::json::parse(r.body, nullptr, false);
  // The text must arrive twice, as a parameter and in the JSON body, and both must agree. If both
  // are missing, "" equals "" and the refund is refused at the decryption step instead.
  if (!body.is_object() || body.value("refund_data", "") != text)
    return refuse("退款数据与请求不符");
  auto cipher = fromHex(text);
  auto plain = cipher ? desOpen(*cipher, refundKey_) : std::nullopt;
  if (!plain) return refuse("退款数据无法解密");
  auto refund = nlohmann::ordered_json::parse(*plain, nullptr, false);
  auto shop = r.params.find("shopid");
  if (!refund.is_object() || shop == r.params.end() || refund.value("shopid", "") != shop->second)
    return refuse("退款数据不属于该商户");
  // Reached only after the text opened and named the requesting shop, so refused refunds never
  // enter this list.
  openedRefunds_.push_back(std::move(refund));
  return std::nullopt;
}

Reply FakeMall::operation(const std::string& op, const Received& r) {
  auto param = [&](const char* k) {
    auto it = r.params.find(k);
    return it == r.params.end() ? std::string() : it->second;
  };
  // Held to the end of the method, which openRefund relies on as it takes no lock of its own.
  std::lock_guard lock(DataMutex());
  // Recorded before any decision, so Refunds() also holds the texts that are refused below, unlike
  // OpenedRefunds().
  if (op == "refund_money") refunds_.push_back(param("refund_data"));
  // A set reply returns before the later steps: it uses up no pending refusal, opens no refund and
  // notes no Candao push.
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
    // The first push of an order number is remembered and accepted; a later push of the same
    // number gets "0007".
    const std::string no = param("orderno");
    if (std::find(candaoPushed_.begin(), candaoPushed_.end(), no) != candaoPushed_.end())
      return Reply{200, R"({"errorCode":"0007","errorMessage":"已推送"})"};
    candaoPushed_.push_back(no);
    return ok(nullptr);
  }
  // Pending refusals come before decryption. After RefuseRefunds(2, m), two refunds are refused
  // unopened and the third goes on to the key check.
  if (op == "refund_money" && refundRefusals_ > 0) {
    --refundRefusals_;
    return Reply{200, nlohmann::json{{"success", false}, {"message", refundRefusal_}}.dump(),
                 "application/json; charset=utf-8"};
  }
  if (op == "refund_money" && !refundKey_.empty())
    if (auto refused = openRefund(r)) return *refused;
  if (op == "refund_money")
    return Reply{
        200, R"({"success":true,"message":"","data":{"pay_type":true,"pay_amt":"0","remark":""}})"};
  return Reply{404, "unknown operation"};
}

void FakeMall::SetQrReply(std::string body) {
  std::lock_guard lock(DataMutex());
  reply_ = std::move(body);
  // A separate flag, so that an empty body can be set as the reply too and is not taken for "use
  // the default".
  replySet_ = true;
}

std::string FakeMall::QrReply(bool success, int code) const {
  // "qr/shop.jpg" has no leading slash because BaseUrl() ends with one; together they match the
  // "/qr/shop.jpg" route.
  nlohmann::json j = {{"success", success},
                      {"result", {{"code", code}, {"qrCodeUrl", BaseUrl() + "qr/shop.jpg"}}}};
  return j.dump();
}

std::string FakeMall::Jpeg() {
  static const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46,
                                        0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};
  // The length is passed explicitly because the data contains zero bytes, at which a plain
  // C-string conversion would stop.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace zavropos::fakes
