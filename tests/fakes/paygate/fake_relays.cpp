// The WeChat Pay and Alipay relay fakes: request checks, trade book answers, scripted answers.
#include "tests/fakes/paygate/fake_relays.h"

#include <cstdio>
#include <ctime>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

using Json = nlohmann::ordered_json;

std::string text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

Reply json(const Json& j) { return Reply{200, j.dump(), "application/json; charset=utf-8"}; }

std::vector<std::string> wxOuter(const std::string& flow) {
  std::vector<std::string> k{"req_rsa_index", "appid", "mch_id"};
  if (flow != "pay") k.push_back("sub_mch_id");
  k.push_back("body");
  if (flow != "pay") k.push_back("out_trade_no");
  if (flow == "refund") k.insert(k.end(), {"total_fee", "refund_fee"});
  k.push_back("key");
  if (flow == "refund") k.push_back("out_refund_no");
  k.insert(k.end(),
           {"app_name", "softdog_id", "branch_no", "payc_ver", "lock_serial_no", "vrel_posid",
            "vrel_oper_id", "branch_name", "vrel_oper_name", "req_rsa_data", "req_aes_data"});
  return k;
}
std::vector<std::string> aliOuter(const std::string& flow) {
  std::vector<std::string> k{"req_rsa_index"};
  if (flow == "query") k.push_back("out_trade_no");
  if (flow == "refund") k.push_back("total_amount");
  if (flow != "pay") k.push_back("app_id");
  k.insert(k.end(),
           {"subject", "store_id", "trade_no", "privite_key_str", "privite_key_str_p1",
            "privite_key_str_p2", "alipay_publick_key_str", "alipay_publick_key_str_p1",
            "alipay_publick_key_str_p2", "app_name", "softdog_id", "branch_no", "refund_amount"});
  if (flow == "refund") k.push_back("out_request_no");
  k.insert(k.end(), {"payc_ver", "lock_serial_no", "vrel_posid", "vrel_oper_id", "branch_name",
                     "vrel_oper_name", "req_rsa_data", "req_aes_data"});
  return k;
}

std::string keysOf(const Json& j) {
  std::string s;
  for (const auto& [k, v] : j.items()) s += (s.empty() ? "" : ",") + k;
  return s;
}
std::string joinKeys(const std::vector<std::string>& keys) {
  std::string s;
  for (const auto& k : keys) s += (s.empty() ? "" : ",") + k;
  return s;
}

// A key's parts as the relay expects them: whole, first 16 characters, rest.
bool partsMatch(const Json& o, const std::string& base, const std::string& key) {
  const std::string p1 = key.size() > 16 ? key.substr(0, 16) : key;
  const std::string p2 = key.size() > 16 ? key.substr(16) : "";
  return text(o, base.c_str()) == key && text(o, (base + "_p1").c_str()) == p1 &&
         text(o, (base + "_p2").c_str()) == p2;
}

std::string fenToYuan(const Json& fee) {
  if (!fee.is_number_integer()) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", fee.get<int64_t>() / 100.0);
  return buf;
}

std::string timeEnd() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

}  // namespace

RelayFake::RelayFake(const FakePayGate& keys, RelayAccount account)
    : keys_(keys), account_(std::move(account)) {}

std::vector<std::string> RelayFake::Violations() const {
  std::lock_guard lock(DataMutex());
  return violations_;
}

void RelayFake::violation(const std::string& path, const std::string& what) {
  violations_.push_back(path + ": " + what);
}

void RelayFake::Script(const std::string& path, Json outer, Json inner) {
  std::lock_guard lock(DataMutex());
  scripts_[path].emplace_back(std::move(outer), std::move(inner));
}

void RelayFake::SpoilEcho(const std::string& path, int times) {
  std::lock_guard lock(DataMutex());
  spoiled_[path] = times;
}

std::vector<Json> RelayFake::Opened(const std::string& path) const {
  std::lock_guard lock(DataMutex());
  auto it = opened_.find(path);
  return it == opened_.end() ? std::vector<Json>{} : it->second;
}

bool RelayFake::open(const std::string& path, const Received& r,
                     const std::vector<std::string>& keys, Opened_& out) {
  out.outer = Json::parse(r.body, nullptr, false);
  if (!out.outer.is_object()) {
    violation(path, "body is no JSON object");
    return false;
  }
  if (keysOf(out.outer) != joinKeys(keys)) {
    violation(path, "keys " + keysOf(out.outer) + " instead of " + joinKeys(keys));
    return false;
  }
  if (text(out.outer, "req_rsa_index") != "82348679") {
    violation(path, "key index");
    return false;
  }
  auto record = keys_.OpenKeyRecord(text(out.outer, "req_rsa_data"));
  if (!record) {
    violation(path, "key record cannot be opened");
    return false;
  }
  out.k = text(*record, "k");
  out.v = text(*record, "v");
  out.a = text(*record, "r");
  auto plain = crypto::AesDecrypt(text(out.outer, "req_aes_data"), out.k, out.v);
  if (!plain.ok()) {
    violation(path, "AES part cannot be opened");
    return false;
  }
  out.aes = Json::parse(*plain, nullptr, false);
  if (!out.aes.is_object()) {
    violation(path, "AES part is no JSON object");
    return false;
  }
  opened_[path].push_back(out.aes);
  return true;
}

std::string RelayFake::seal(const std::string& path, const Opened_& o, Json inner) {
  if (!inner.contains("random_str_a")) inner["random_str_a"] = o.a;
  if (!inner.contains("random_str_b")) inner["random_str_b"] = text(o.aes, "random_str_b");
  if (auto it = spoiled_.find(path); it != spoiled_.end() && it->second != 0) {
    inner["random_str_b"] = "RBspoiled";
    if (it->second > 0) --it->second;
  }
  auto sealed = crypto::AesEncrypt(inner.dump(), o.k, o.v);
  return sealed.ok() ? *sealed : "";
}

bool RelayFake::scripted(const std::string& path, const Opened_& o, Reply& reply) {
  auto it = scripts_.find(path);
  if (it == scripts_.end() || it->second.empty()) return false;
  auto [outer, inner] = it->second.front();
  it->second.pop_front();
  if (inner.is_object()) outer["rsp_aes_data"] = seal(path, o, inner);
  reply = json(outer);
  return true;
}

bool RelayFake::admitPlain(const std::string& path, const Received& r,
                           const std::vector<std::string>& keys, OuterCheck checked, Opened_& o,
                           Reply& reply) {
  if (!open(path, r, keys, o)) {
    reply = Reply{400, "bad request"};
    return false;
  }
  std::string why;
  if (!checked(o.outer, account_, why) || keysOf(o.aes) != "random_str_b,timestamp") {
    violation(path, why.empty() ? "AES part" : why);
    reply = Reply{400, "bad request"};
    return false;
  }
  return !scripted(path, o, reply);
}

// ---- WeChat ----

FakeWxRelay::FakeWxRelay(const FakePayGate& keys, RelayAccount account)
    : RelayFake(keys, std::move(account)) {
  Route("POST", "/api/V2MicroPay", [this](const Received& r) { return micro(r); });
  Route("POST", "/api/V2OrderQuery", [this](const Received& r) { return query(r); });
  Route("POST", "/api/V2Refund", [this](const Received& r) { return refund(r); });
  Start();
}
FakeWxRelay::~FakeWxRelay() { Stop(); }

namespace {
// The WeChat checks common to every request: texts where texts belong, the account.
bool wxChecked(const Json& outer, const RelayAccount& acc, std::string& why) {
  for (const auto& [k, v] : outer.items()) {
    const bool number = k == "total_fee" || k == "refund_fee";
    if (number ? !v.is_number_integer() : !v.is_string()) {
      why = k + (number ? " is no bare number" : " is no text");
      return false;
    }
  }
  if (text(outer, "appid") != acc.wxAppId || text(outer, "mch_id") != acc.wxMchId ||
      text(outer, "key") != acc.wxKey ||
      (outer.contains("sub_mch_id") && text(outer, "sub_mch_id") != acc.wxSubMchId)) {
    why = "account data";
    return false;
  }
  return true;
}
}  // namespace

Reply FakeWxRelay::micro(const Received& r) {
  const std::string path = "/api/V2MicroPay";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  if (!open(path, r, wxOuter("pay"), o)) return Reply{400, "bad request"};
  std::string why;
  if (!wxChecked(o.outer, account_, why)) {
    violation(path, why);
    return Reply{400, why};
  }
  const Json& aes = o.aes;
  if (keysOf(aes) !=
          "random_str_b,timestamp,auth_code,total_fee,sub_mch_id,out_trade_no,"
          "goods_detail" ||
      !aes["total_fee"].is_number_integer() || !aes["goods_detail"].is_array()) {
    violation(path, "AES part " + aes.dump());
    return Reply{400, "bad AES part"};
  }
  Reply scriptedReply;
  if (scripted(path, o, scriptedReply)) return scriptedReply;
  const std::string no = text(aes, "out_trade_no");
  auto t = book_.Create(no, fenToYuan(aes["total_fee"]), "WX", text(aes, "auth_code"), "42");
  if (!t) return json(Json{{"return_code", "FAIL"}, {"return_msg", "参数错误"}});
  const bool paid = t->state == "PAID", waiting = t->state == "WAIT";
  Json outer{{"return_code", "SUCCESS"},
             {"return_msg", "OK"},
             {"result_code", paid ? "SUCCESS" : "FAIL"},
             {"transaction_id", t->tradeNo},
             {"total_fee", std::to_string(AmountCents(t->amount))},
             {"out_trade_no", no},
             {"time_end", paid ? timeEnd() : ""},
             {"err_code", paid      ? ""
                          : waiting ? "USERPAYING"
                                    : "TRADE_ERROR"},
             {"err_code_des", paid      ? ""
                              : waiting ? "需要用户输入支付密码"
                                        : "交易已关闭"}};
  outer["rsp_aes_data"] =
      seal(path, o, Json{{"return_code", "SUCCESS"}, {"result_code", paid ? "SUCCESS" : "FAIL"}});
  return json(outer);
}

Reply FakeWxRelay::query(const Received& r) {
  const std::string path = "/api/V2OrderQuery";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  Reply refused;
  if (!admitPlain(path, r, wxOuter("query"), wxChecked, o, refused)) return refused;
  const std::string no = text(o.outer, "out_trade_no");
  auto t = book_.Query(no);
  Json outer{{"return_code", "SUCCESS"}, {"return_msg", "OK"}};
  Json inner{{"return_code", "SUCCESS"}};
  if (!t) {
    outer["result_code"] = "FAIL";
    outer["err_code"] = "ORDERNOTEXIST";
    inner["result_code"] = "FAIL";
  } else {
    outer["result_code"] = "SUCCESS";
    inner["result_code"] = "SUCCESS";
    outer["transaction_id"] = t->tradeNo;
    outer["out_trade_no"] = no;
    outer["total_fee"] = std::to_string(AmountCents(t->amount));
    outer["trade_state"] = t->state == "PAID"   ? "SUCCESS"
                           : t->state == "WAIT" ? "USERPAYING"
                                                : "CLOSED";
  }
  outer["rsp_aes_data"] = seal(path, o, inner);
  return json(outer);
}

Reply FakeWxRelay::refund(const Received& r) {
  const std::string path = "/api/V2Refund";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  Reply refused;
  if (!admitPlain(path, r, wxOuter("refund"), wxChecked, o, refused)) return refused;
  const std::string no = text(o.outer, "out_trade_no"), requestNo = text(o.outer, "out_refund_no");
  const int64_t fee = o.outer["refund_fee"].get<int64_t>();
  FakeTrade t;
  auto outcome = book_.Refund(no, requestNo, fee, &t);
  if (outcome == TradeBook::RefundOutcome::NoTrade)
    return json(Json{{"return_code", "SUCCESS"},
                     {"result_code", "FAIL"},
                     {"return_msg", "订单不存在"},
                     {"err_code", "ORDERNOTEXIST"}});
  if (outcome == TradeBook::RefundOutcome::Refused)
    return json(Json{{"return_code", "SUCCESS"},
                     {"result_code", "FAIL"},
                     {"return_msg", "退款金额超出可退金额"},
                     {"err_code", "INVALID_REQUEST"}});
  return json(Json{{"return_code", "SUCCESS"},
                   {"return_msg", "OK"},
                   {"result_code", "SUCCESS"},
                   {"transaction_id", t.tradeNo},
                   {"out_trade_no", no},
                   {"refund_id", "R" + requestNo},
                   {"out_refund_no", requestNo}});
}

// ---- Alipay ----

FakeAliRelay::FakeAliRelay(const FakePayGate& keys, RelayAccount account)
    : RelayFake(keys, std::move(account)) {
  Route("POST", "/api/V2TradePay", [this](const Received& r) { return pay(r); });
  Route("POST", "/api/v2tradeQuery", [this](const Received& r) { return query(r); });
  Route("POST", "/api/v2traderefund", [this](const Received& r) { return refund(r); });
  Start();
}
FakeAliRelay::~FakeAliRelay() { Stop(); }

void FakeAliRelay::SetFinished(bool on) {
  std::lock_guard lock(DataMutex());
  finished_ = on;
}

namespace {
bool aliChecked(const Json& outer, const RelayAccount& acc, std::string& why) {
  for (const auto& [k, v] : outer.items()) {
    if (!v.is_string()) {
      why = k + " is no text";
      return false;
    }
  }
  if (!partsMatch(outer, "privite_key_str", acc.aliKey) ||
      !partsMatch(outer, "alipay_publick_key_str", acc.aliPublicKey)) {
    why = "key parts";
    return false;
  }
  if (outer.contains("app_id") && text(outer, "app_id") != acc.aliAppId) {
    why = "app_id";
    return false;
  }
  return true;
}
Json tradeBody(const FakeTrade& t, const std::string& code, const std::string& status) {
  return Json{{"code", code},
              {"msg", code == "10000" ? "Success" : "等待用户付款"},
              {"out_trade_no", t.outTradeNo},
              {"trade_no", t.tradeNo},
              {"total_amount", AmountCents(t.amount) / 100.0},
              {"trade_status", status}};
}
}  // namespace

Reply FakeAliRelay::pay(const Received& r) {
  const std::string path = "/api/V2TradePay";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  if (!open(path, r, aliOuter("pay"), o)) return Reply{400, "bad request"};
  std::string why;
  if (!aliChecked(o.outer, account_, why)) {
    violation(path, why);
    return Reply{400, why};
  }
  const Json& aes = o.aes;
  bool texts = keysOf(aes) ==
               "random_str_b,timestamp,auth_code,discountable_amount,undiscountable_amount,"
               "total_amount,app_id,out_trade_no,goods_detail";
  for (const auto& [k, v] : aes.items()) texts = texts && (k == "goods_detail" || v.is_string());
  if (!texts || !aes["goods_detail"].is_array() || text(aes, "app_id") != account_.aliAppId) {
    violation(path, "AES part " + aes.dump());
    return Reply{400, "bad AES part"};
  }
  Reply scriptedReply;
  if (scripted(path, o, scriptedReply)) return scriptedReply;
  const std::string no = text(aes, "out_trade_no");
  auto t = book_.Create(no, text(aes, "total_amount"), "ALI", text(aes, "auth_code"), "2024");
  if (!t)
    return json(Json{{"alipay_trade_pay_response",
                      {{"code", "40004"}, {"msg", "Business Failed"}, {"sub_msg", "参数错误"}}}});
  const std::string code = t->state == "PAID" ? "10000" : t->state == "WAIT" ? "10003" : "40004";
  Json outer{{"alipay_trade_pay_response", tradeBody(*t, code, "")}, {"sign", "x"}};
  outer["rsp_aes_data"] = seal(path, o, Json{{"code", code}});
  return json(outer);
}

Reply FakeAliRelay::query(const Received& r) {
  const std::string path = "/api/v2tradeQuery";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  Reply refused;
  if (!admitPlain(path, r, aliOuter("query"), aliChecked, o, refused)) return refused;
  auto t = book_.Query(text(o.outer, "out_trade_no"));
  if (!t)
    return json(Json{{"alipay_trade_query_response",
                      {{"code", "40004"},
                       {"msg", "Business Failed"},
                       {"sub_code", "ACQ.TRADE_NOT_EXIST"},
                       {"sub_msg", "交易不存在"}}}});
  const std::string status = t->state == "PAID"   ? (finished_ ? "TRADE_FINISHED" : "TRADE_SUCCESS")
                             : t->state == "WAIT" ? "WAIT_BUYER_PAY"
                                                  : "TRADE_CLOSED";
  return json(Json{{"alipay_trade_query_response", tradeBody(*t, "10000", status)}, {"sign", "x"}});
}

Reply FakeAliRelay::refund(const Received& r) {
  const std::string path = "/api/v2traderefund";
  std::lock_guard lock(DataMutex());
  Opened_ o;
  Reply refused;
  if (!admitPlain(path, r, aliOuter("refund"), aliChecked, o, refused)) return refused;
  FakeTrade t;
  auto outcome = book_.Refund(text(o.outer, "trade_no"), text(o.outer, "out_request_no"),
                              AmountCents(text(o.outer, "refund_amount")), &t);
  if (outcome == TradeBook::RefundOutcome::NoTrade)
    return json(Json{{"alipay_trade_refund_response",
                      {{"code", "40004"},
                       {"msg", "Business Failed"},
                       {"sub_code", "ACQ.TRADE_NOT_EXIST"},
                       {"sub_msg", "交易不存在"}}}});
  if (outcome == TradeBook::RefundOutcome::Refused)
    return json(Json{{"alipay_trade_refund_response",
                      {{"code", "40004"},
                       {"msg", "Business Failed"},
                       {"sub_code", "ACQ.REFUND_AMT_NOT_EQUAL_TOTAL"},
                       {"sub_msg", "退款金额无效"}}}});
  return json(Json{{"alipay_trade_refund_response",
                    {{"code", "10000"},
                     {"msg", "Success"},
                     {"out_trade_no", t.outTradeNo},
                     {"trade_no", t.tradeNo},
                     {"refund_fee", text(o.outer, "refund_amount")}}},
                   {"sign", "x"}});
}

}  // namespace zavropos::fakes
