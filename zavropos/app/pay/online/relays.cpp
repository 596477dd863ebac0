// The WeChat Pay and Alipay relay protocols: request bodies in the relay form and the reading of
// their answers into the shared flow's steps.
#include "zavropos/app/pay/online/relays.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/pay/online/orders.h"

namespace zavropos::pay::online {
namespace {

std::string publicKey() { return Settings().zvpKey; }

// A record read from a JSON text by its field types; false when the text is no such record.
template <class R>
bool readRecord(const std::string& text, R& out) {
  Json j = base::ParseJson<Json>(text);
  return j.is_object() && model::FromJson(j, out).ok();
}

// A bare JSON number of an amount text ("1234"); the text itself when it is no number.
Json number(const std::string& text) {
  Json j = base::ParseJson<Json>(text);
  return j.is_number() ? j : Json(text);
}

// The inner part of an answer: decrypted under the request's keys and read. `empty` tells a
// failed or empty decryption from an unreadable text.
template <class Inner>
bool openInner(const std::string& sealed, const Request& req, Inner& inner, bool& empty) {
  auto plain = crypto::AesDecrypt(sealed, req.keys.K, req.keys.V);
  empty = !plain.ok() || plain->empty();
  return !empty && readRecord(*plain, inner);
}

// A query of the trade: the number asked and the amount its paid answer must name.
Result<Request> asking(Result<Request> q, const PendingOrder& trade) {
  if (!q.ok()) return q;
  q->asked = trade.OutTradeNo;
  q->yuan = OpenAmount(trade.TotalAmount);
  q->checkAmount = true;
  return q;
}

// False (logged) when the answer names a trade other than the one asked: nothing it says is ours.
bool aboutAsked(const Request& q, const std::string& outTradeNo, const char* what) {
  if (q.asked.empty() || outTradeNo.empty() || outTradeNo == q.asked) return true;
  logger::Error("%s,返回的交易[%s]不是查询的交易[%s],不能确认", what, outTradeNo, q.asked);
  return false;
}

// A relay's paid answer counts only when it names the trade asked and, when the asker knows it,
// the trade's amount to the fen; otherwise the round is unreadable (logged).
bool namesAsked(const Request& q, const std::string& outTradeNo, std::optional<int64_t> asked,
                std::optional<int64_t> named, const char* what) {
  if (!q.asked.empty() && outTradeNo != q.asked) {
    logger::Error("%s,返回的交易[%s]不是查询的交易[%s],不能确认", what, outTradeNo, q.asked);
    return false;
  }
  if (q.checkAmount && (!asked || !named || *asked != *named)) {
    logger::Error("%s,交易[%s]返回的金额与支付金额不符,不能确认", what, q.asked);
    return false;
  }
  return true;
}

// ---- WeChat Pay ----

class Wx final : public Protocol<WXRspInfo> {
 public:
  using S = Step<WXRspInfo>;
  const char* Code() const override { return "WX"; }
  const char* Label() const override { return "微信"; }
  const char* WriteOffExchange() const override { return "核销查询[1]次"; }
  std::string Summary(const WXRspInfo& a, bool refund) const override {
    if (refund)
      return FieldSummary({{"return_code", a.ReturnCode},
                           {"return_msg", a.ReturnMsg},
                           {"result_code", a.ResultCode},
                           {"transaction_id", a.TransActionId},
                           {"refund_id", a.RefundId},
                           {"out_trade_no", a.OutTradeNo},
                           {"out_refund_no", a.OutRefundNo}});
    return FieldSummary({{"return_code", a.ReturnCode},
                         {"return_msg", a.ReturnMsg},
                         {"result_code", a.ResultCode},
                         {"err_code", a.ErrCode},
                         {"err_code_des", a.ErrCodeDes},
                         {"transaction_id", a.TransActionId},
                         {"out_trade_no", a.OutTradeNo}});
  }
  std::string Base() const override { return Settings().wxRelayUrl; }
  std::string Dialog(const ZvpParam&) const override { return "WX"; }
  const char* DialogFailText() const override { return "显示微信支付界面失败!"; }
  std::string Wallet(const ZvpParam&) const override { return "WXF"; }
  // The tender passes whole fen.
  std::string YuanText(double fen) const override { return Money2(fen / 100); }
  std::string AmountText(const std::string& yuan) const override { return FenText(yuan); }

  Json outer(const Identity& id, const char* flow, const RefundAsk* ask,
             const std::string& outTradeNo) const {
    Json o{{"req_rsa_index", kZvpKeyIndex},
           {"appid", SysParam("wzf_appid")},
           {"mch_id", SysParam("wzf_mch_id")}};
    if (std::string(flow) != "pay") o["sub_mch_id"] = SysParam("wzf_sub_mch_id");
    o["body"] = "条码支付-" + id.branchName;
    if (std::string(flow) == "query") o["out_trade_no"] = outTradeNo;
    if (ask) {
      o["out_trade_no"] = ask->sourceNo;
      o["total_fee"] = number(ask->total);
      o["refund_fee"] = number(ask->amount);
    }
    o["key"] = SysParam("wzf_paternerkey");
    if (ask) o["out_refund_no"] = ask->requestNo;
    for (auto [k, v] : {std::pair{"app_name", id.appName},
                        {"softdog_id", id.merchant},
                        {"branch_no", id.branchNo},
                        {"payc_ver", id.version},
                        {"lock_serial_no", id.lockSerial},
                        {"vrel_posid", id.pos},
                        {"vrel_oper_id", id.operId},
                        {"branch_name", id.branchName},
                        {"vrel_oper_name", id.operName}}) {
      o[k] = v;
    }
    o["req_rsa_data"] = "";
    o["req_aes_data"] = "";
    return o;
  }
  Result<Request> build(const Json& aes, Json o, const gfunc::PayEnvelopeKeys& keys) const {
    auto body = BuildRelayRequest(keys, publicKey(), aes, std::move(o));
    if (!body.ok()) return body.status();
    Request r;
    r.keys = keys;
    r.body = *body;
    return r;
  }

  Result<Request> Create(const ZvpParam& p, const CallValues& v) const override {
    const Identity id = CurrentIdentity(v.merchantCode);
    const auto keys = NewRelayKeys();
    char fee[64];
    std::snprintf(fee, sizeof fee, "%.0f", static_cast<double>(p.PayAmt));
    Json aes{{"random_str_b", keys.B},
             {"timestamp", v.timestamp},
             {"auth_code", p.Input},
             {"total_fee", number(fee)},
             {"sub_mch_id", SysParam("wzf_sub_mch_id")},
             {"out_trade_no", v.outTradeNo},
             {"goods_detail", GoodsLines()}};
    return build(aes, outer(id, "pay", nullptr, ""), keys);
  }
  const char* CreatePath() const override { return "api/V2MicroPay"; }

  // The answer read and its inner part checked: false (with the step left open or failed) when
  // nothing more can be told.
  bool readChecked(const Result<std::string>& body, const Request& req, const char* what, S& s,
                   bool create) const {
    if (!body.ok()) {
      logger::Error("微信%s通讯出错:%+v", what, body.status());
      return false;
    }
    if (!readRecord(*body, s.answer)) {
      logger::Error("微信%s,json反序列化失败:%+v", what, *body);
      return false;
    }
    WXRspInfo& a = s.answer;
    if (create && Upper(a.ReturnCode) == "SUCCESS" && a.RspAesData.empty()) {
      logger::Error("微信%s,返回数据不全!", what);
      return false;
    }
    WXRspAesModel inner;
    bool empty = false;
    if (!openInner(a.RspAesData, req, inner, empty)) {
      logger::Error("微信%s,%s", what, empty ? "返回数据解密后为空!" : "json反序列化失败");
      // A refusal in clear: nothing sealed vouches for it, and the relay may have charged all
      // the same. A create's is asked about on its number like a lost answer; a query's fails
      // the call while the trade is watched on.
      if (empty && Upper(a.ReturnCode) == "FAIL" && !create) {
        s.kind = S::Failed;
        s.text = a.ErrCodeDes.empty() ? a.ReturnMsg : a.ErrCodeDes;
      }
      return false;
    }
    if (!create || !inner.ReturnCode.empty()) {
      a.ReturnCode = inner.ReturnCode;
      a.ResultCode = inner.ResultCode;
    } else if (Upper(a.ReturnCode) == "FAIL") {
      // The sealed part names no code: the FAIL is the clear one's, asked about.
      logger::Error("微信%s,返回码未加密:%s", what, a.ReturnMsg);
      return false;
    }
    if (inner.RandomStrA != req.keys.A || inner.RandomStrB != req.keys.B) {
      logger::Error("微信%s,随机字符串不相等!", what);
      return false;
    }
    s.tradeNo = a.TransActionId;
    return true;
  }

  S ReadCreate(const Result<std::string>& body, const Request& req) const override {
    S s;
    if (!readChecked(body, req, "创建交易", s, true)) return s;
    const WXRspInfo& a = s.answer;
    const std::string ret = Upper(a.ReturnCode), res = Upper(a.ResultCode), err = Upper(a.ErrCode);
    if (ret == "SUCCESS" && res == "SUCCESS") {
      s.kind = S::Paid;
    } else if (ret == "SUCCESS" && res == "FAIL" &&
               (err == "USERPAYING" || err == "SYSTEMERROR" || err == "BANKERROR")) {
      s.kind = S::Open;
    } else {
      s.kind = S::Failed;
      s.final = true;
      s.text = ret == "SUCCESS" || !a.ErrCodeDes.empty() ? a.ErrCodeDes : "未知错误,支付失败!";
    }
    return s;
  }

  Result<Request> Query(const PendingOrder& trade, const std::string& orgTime) const override {
    (void)orgTime;
    const Identity id = CurrentIdentity(MerchantCode());
    const auto keys = NewRelayKeys();
    Json aes{{"random_str_b", keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    return asking(build(aes, outer(id, "query", nullptr, trade.OutTradeNo), keys), trade);
  }
  const char* QueryPath() const override { return "api/V2OrderQuery"; }

  S ReadQuery(const Result<std::string>& body, const Request& req) const override {
    S s;
    if (!readChecked(body, req, "查询", s, false)) {
      s.final = false;
      return s;
    }
    const WXRspInfo& a = s.answer;
    if (!aboutAsked(req, a.OutTradeNo, "微信查询")) return S{};
    const std::string ret = Upper(a.ReturnCode), res = Upper(a.ResultCode),
                      state = Upper(a.TradeState);
    auto failed = [&](std::string text, bool final) {
      s.kind = S::Failed;
      s.final = final;
      s.text = std::move(text);
      return s;
    };
    if (ret == "FAIL") return failed(a.ReturnMsg, false);
    if (ret == "SUCCESS" && res == "SUCCESS") {
      if (state == "SUCCESS") {
        // The outer fields travel in clear: a paid answer about another trade or amount tells
        // nothing about ours.
        if (!namesAsked(req, a.OutTradeNo, gfunc::ParseCents(FenText(req.yuan)),
                        gfunc::ParseCents(Trim(a.TotalFee)), "微信查询"))
          return S{};
        s.kind = S::Paid;
        return s;
      }
      if (state == "CLOSED") return failed("交易已关闭,支付失败!", true);
      if (state == "REVOKED") return failed("交易已被撤销!", true);
      if (state == "PAYERROR") return failed("", true);
      if (state == "NOTPAY") return failed("", false);
      return s;  // the buyer is still paying
    }
    if (ret == "SUCCESS") {
      if (Upper(a.ErrCode) == "ORDERNOTEXIST")
        return failed("订单不存在,如需支付,请重新扫码!", true);
      return failed("", false);
    }
    logger::Error("%s", "微信创建交易后查询,支付失败:未知错误!");
    return failed("", false);
  }

  Result<Request> Refund(const RefundAsk& ask) const override {
    const Identity id = CurrentIdentity(MerchantCode());
    const auto keys = NewRelayKeys();
    Json aes{{"random_str_b", keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    return build(aes, outer(id, "refund", &ask, ""), keys);
  }
  const char* RefundPath() const override { return "api/V2Refund"; }

  RefundResult ReadRefund(const Result<std::string>& body, const RefundAsk&, WXRspInfo& answer,
                          std::string& text) const override {
    if (!body.ok()) {
      logger::Error("微信退货,通讯出错:%+v", body.status());
      text = "网络通讯出错!";
      return RefundResult::Unknown;
    }
    WXRspInfo a;
    if (!readRecord(*body, a)) {
      logger::Error("微信退货,json反序列化失败:%+v", *body);
      text = "数据解析出错!";
      return RefundResult::Unknown;
    }
    answer = a;
    if (Upper(a.ReturnCode) == "SUCCESS" && Upper(a.ResultCode) == "SUCCESS")
      return RefundResult::Done;
    text = a.ReturnMsg.empty() ? a.ErrCodeDes : a.ReturnMsg;
    // The refund's answer is neither sealed nor signed: only the wallet's definite business
    // refusals end the refund. A FAIL return code, a system error and any other code may come
    // after the relay refunded; the refund is sent again under its number, refunded once.
    if (Upper(a.ReturnCode) == "SUCCESS" && Upper(a.ResultCode) == "FAIL" &&
        definiteRefundRefusal(Upper(a.ErrCode))) {
      logger::Error("微信退货,失败!%s", text);
      return RefundResult::Refused;
    }
    logger::Error("微信退货,结果未确定:%s", text);
    return RefundResult::Unknown;
  }
  // The wallet's refusals of a refund that gave nothing back: no such trade, a refund the trade
  // does not allow (more than is left, too old), the buyer's account closed, the merchant's
  // funds short.
  static bool definiteRefundRefusal(const std::string& errCode) {
    for (const char* c : {"ORDERNOTEXIST", "INVALID_TRANSACTIONID", "INVALID_REQUEST",
                          "TRADE_OVERDUE", "USER_ACCOUNT_ABNORMAL", "NOTENOUGH"})
      if (errCode == c) return true;
    return false;
  }

  void SetFailText(WXRspInfo& a, const std::string& text) const override { a.ErrCodeDes = text; }
  void Complete(WXRspInfo& a, const PendingOrder& trade, const std::string&) const override {
    if (a.OutTradeNo.empty()) a.OutTradeNo = trade.OutTradeNo;
  }
  WXRspInfo Refunded(const ZvpParam& p, const PendingOrder& refund,
                     const std::string&) const override {
    WXRspInfo a;
    a.ReturnCode = a.ResultCode = "SUCCESS";
    a.OutTradeNo = p.RetTradeNo;
    a.OutRefundNo = refund.RefundNo;
    return a;
  }
  bool SameAmount(const WXRspInfo& paid, const ZvpParam& p) const override {
    char fee[64];
    std::snprintf(fee, sizeof fee, "%.0f", static_cast<double>(p.PayAmt));
    return paid.TotalFee == fee;
  }
};

// ---- Alipay ----

// An Alipay answer names its body by the request: read into the one record.
bool readAli(const std::string& text, const char* bodyKey, AliPayRspInfo& out) {
  Json j = base::ParseJson<Json>(text);
  if (!j.is_object()) return false;
  auto it = j.find(bodyKey);
  if (it == j.end() || !it->is_object() || !model::FromJson(*it, out.Response).ok()) return false;
  auto textOf = [&](const char* k, std::string& v) {
    auto f = j.find(k);
    if (f == j.end() || f->is_null()) return true;
    if (!f->is_string()) return false;
    v = f->get<std::string>();
    return true;
  };
  if (!textOf("sign", out.Sign) || !textOf("rsp_aes_data", out.RspAesData)) return false;
  if (auto f = j.find("CheckSignSuccess"); f != j.end() && f->is_boolean())
    out.CheckSignSuccess = f->get<bool>();
  return true;
}

std::string joined(const AliTradeResponse& r, const char* between) {
  return r.Code + between + r.Msg + r.SubMsg;
}

class Ali final : public Protocol<AliPayRspInfo> {
 public:
  using S = Step<AliPayRspInfo>;
  const char* Code() const override { return "ZFB"; }
  const char* Label() const override { return "支付宝"; }
  std::string Base() const override { return Settings().aliRelayUrl; }
  std::string Dialog(const ZvpParam&) const override { return "ZFB"; }
  const char* DialogFailText() const override { return "显示支付宝支付界面失败!"; }
  std::string Wallet(const ZvpParam&) const override { return "ZFB"; }
  // Alipay refunds by its own trade number.
  std::string RefundSource(const PendingOrder& trade) const override { return trade.TradeNo; }
  const char* RefundSourceKey() const override { return "trade_no"; }
  const char* WriteOffExchange() const override { return "核销"; }
  std::string Summary(const AliPayRspInfo& a, bool) const override {
    const AliTradeResponse& r = a.Response;
    if (r.Code.empty() && r.Msg.empty() && r.TradeNo.empty() && r.OutTradeNo.empty()) return "";
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(r.TotalAmount));
    return FieldSummary({{"code", r.Code},
                         {"msg", r.Msg},
                         {"total_amount", amount},
                         {"trade_no", r.TradeNo},
                         {"out_trade_no", r.OutTradeNo}});
  }

  Json outer(const Identity& id, const char* flow, const RefundAsk* ask,
             const std::string& outTradeNo) const {
    const std::string f = flow;
    Json o{{"req_rsa_index", kZvpKeyIndex}};
    if (f == "query") o["out_trade_no"] = outTradeNo;
    if (ask) o["total_amount"] = ask->total;
    if (f != "pay") o["app_id"] = SysParam("alipay_appid");
    o["subject"] = "条码支付-" + id.branchName;
    o["store_id"] = id.branchNo;
    o["trade_no"] = ask ? ask->sourceNo : "";
    const KeyParts priv = SplitKey(SysParam("alipay_key"));
    const KeyParts pub = SplitKey(SysParam("alipay_public_key"));
    o["privite_key_str"] = priv.whole;
    o["privite_key_str_p1"] = priv.p1;
    o["privite_key_str_p2"] = priv.p2;
    o["alipay_publick_key_str"] = pub.whole;
    o["alipay_publick_key_str_p1"] = pub.p1;
    o["alipay_publick_key_str_p2"] = pub.p2;
    o["app_name"] = id.appName;
    o["softdog_id"] = id.merchant;
    o["branch_no"] = id.branchNo;
    o["refund_amount"] = ask ? ask->amount : "0";
    if (ask) o["out_request_no"] = ask->requestNo;
    for (auto [k, v] : {std::pair{"payc_ver", id.version},
                        {"lock_serial_no", id.lockSerial},
                        {"vrel_posid", id.pos},
                        {"vrel_oper_id", id.operId},
                        {"branch_name", id.branchName},
                        {"vrel_oper_name", id.operName}}) {
      o[k] = v;
    }
    o["req_rsa_data"] = "";
    o["req_aes_data"] = "";
    return o;
  }
  Result<Request> build(const Json& aes, Json o, const gfunc::PayEnvelopeKeys& keys) const {
    auto body = BuildRelayRequest(keys, publicKey(), aes, std::move(o));
    if (!body.ok()) return body.status();
    Request r;
    r.keys = keys;
    r.body = *body;
    return r;
  }

  Result<Request> Create(const ZvpParam& p, const CallValues& v) const override {
    const Identity id = CurrentIdentity(v.merchantCode);
    const auto keys = NewRelayKeys();
    Json aes{{"random_str_b", keys.B},
             {"timestamp", v.timestamp},
             {"auth_code", p.Input},
             {"discountable_amount", p.DisAmt},
             {"undiscountable_amount", p.UnDisAmt},
             {"total_amount", v.amount},
             {"app_id", SysParam("alipay_appid")},
             {"out_trade_no", v.outTradeNo},
             {"goods_detail", GoodsLines()}};
    return build(aes, outer(id, "pay", nullptr, ""), keys);
  }
  const char* CreatePath() const override { return "api/V2TradePay"; }

  S ReadCreate(const Result<std::string>& body, const Request& req) const override {
    S s;
    if (!body.ok()) {
      logger::Error("支付宝创建交易通讯出错:%+v", body.status());
      return s;
    }
    if (!readAli(*body, "alipay_trade_pay_response", s.answer)) {
      logger::Error("支付宝创建交易,json反序列化失败:%+v", *body);
      return s;
    }
    AliTradeResponse& r = s.answer.Response;
    std::string code = r.Code;
    auto failOther = [&] {
      s.kind = S::Failed;
      s.final = true;
      s.text = r.Msg;
      if (r.SubCode == "ACQ.ACCESS_FORBIDDEN")
        s.text += "(可能是未签约当面付，请在支付宝商户平台检查)";
      s.text += r.SubMsg;
      logger::Error("%s", "支付宝创建交易,失败!");
      return s;
    };
    const bool known = code == "10000" || code == "10003" || code == "20000";
    if ((code == "10000" || code == "10003") && s.answer.RspAesData.empty()) {
      logger::Error("%s", "支付宝创建交易,返回数据不全!");
      return s;
    }
    AliRspAesModel inner;
    bool empty = false;
    if (!openInner(s.answer.RspAesData, req, inner, empty)) {
      // Nothing sealed vouches for a refusal in clear, and the relay may have charged all the
      // same: the trade is asked about on its number like a lost answer.
      logger::Error("支付宝创建交易,%s%s", empty ? "返回数据解密后为空!" : "json反序列化失败",
                    known || code.empty() ? "" : joined(r, " "));
      return s;
    }
    if (!inner.Code.empty()) {
      code = r.Code = inner.Code;
      s.tradeNo = r.TradeNo;
    }
    if (inner.RandomStrA != req.keys.A || inner.RandomStrB != req.keys.B) {
      logger::Error("%s", "支付宝创建交易,随机字符串不相等!");
      return s;
    }
    if (code == "10000") {
      s.kind = S::Paid;
      return s;
    }
    // A system error may have charged: asked about.
    if (code == "10003" || code == "20000" || TransientText(r.Msg) ||
        r.SubCode == "ACQ.SYSTEM_ERROR")
      return s;
    return failOther();
  }

  Result<Request> Query(const PendingOrder& trade, const std::string&) const override {
    const Identity id = CurrentIdentity(MerchantCode());
    const auto keys = NewRelayKeys();
    Json aes{{"random_str_b", keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    return asking(build(aes, outer(id, "query", nullptr, trade.OutTradeNo), keys), trade);
  }
  const char* QueryPath() const override { return "api/v2tradeQuery"; }

  S ReadQuery(const Result<std::string>& body, const Request& req) const override {
    S s;
    if (!body.ok()) {
      logger::Error("支付宝查询,通讯出错:%+v", body.status());
      return s;
    }
    if (!readAli(*body, "alipay_trade_query_response", s.answer)) {
      logger::Error("支付宝查询,json反序列化失败:%+v", *body);
      return s;
    }
    const AliTradeResponse& r = s.answer.Response;
    if (!aboutAsked(req, r.OutTradeNo, "支付宝查询")) return S{};
    s.tradeNo = r.TradeNo;
    auto failed = [&](std::string text, bool final) {
      s.kind = S::Failed;
      s.final = final;
      s.text = std::move(text);
      return s;
    };
    if (r.Code == "10000") {
      const std::string status = Upper(Trim(r.TradeStatus));
      // A finished trade was paid and can no longer be refunded in part: it is paid.
      if (status == "TRADE_SUCCESS" || status == "TRADE_FINISHED") {
        const double yuan = r.TotalAmount;
        std::optional<int64_t> named;
        if (std::isfinite(yuan) && yuan > 0) named = gfunc::Cents(yuan);
        if (!namesAsked(req, r.OutTradeNo, gfunc::ParseCents(req.yuan), named, "支付宝查询"))
          return S{};
        s.kind = S::Paid;
        return s;
      }
      if (status == "TRADE_CLOSED") return failed("交易已关闭!", true);
      return s;
    }
    if (r.Code == "20000") return s;
    if (!r.Code.empty()) return failed(joined(r, ""), r.SubCode == "ACQ.TRADE_NOT_EXIST");
    logger::Error("%s", "支付宝创建交易后查询,支付失败:未知结果!");
    return failed("未知结果!", false);
  }

  Result<Request> Refund(const RefundAsk& ask) const override {
    const Identity id = CurrentIdentity(MerchantCode());
    const auto keys = NewRelayKeys();
    Json aes{{"random_str_b", keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    return build(aes, outer(id, "refund", &ask, ""), keys);
  }
  const char* RefundPath() const override { return "api/v2traderefund"; }

  RefundResult ReadRefund(const Result<std::string>& body, const RefundAsk&, AliPayRspInfo& answer,
                          std::string& text) const override {
    if (!body.ok()) {
      logger::Error("支付宝退货,通讯出错:%+v", body.status());
      text = "网络通讯出错!";
      return RefundResult::Unknown;
    }
    AliPayRspInfo a;
    if (!readAli(*body, "alipay_trade_refund_response", a)) {
      logger::Error("支付宝退货,json反序列化失败:%+v", *body);
      text = "数据解析出错!";
      return RefundResult::Unknown;
    }
    answer = a;
    const AliTradeResponse& r = a.Response;
    if (r.Code == "10000") return RefundResult::Done;
    if (r.Code == "20000") {
      text = "退货失败";
      return RefundResult::Unknown;
    }
    if (r.SubCode == "ACQ.REASON_TRADE_REFUND_FEE_ERR" ||
        r.SubCode == "ACQ.REFUND_AMT_NOT_EQUAL_TOTAL") {
      text = "累计退款金额大于支付金额或退款金额无效!";
    } else if (r.SubCode == "ACQ.TRADE_STATUS_ERROR") {
      text = "累计退款金额大于支付金额或交易状态非法!";
    } else if (TransientText(r.Msg)) {
      text = "退款状态异常,请到商户后台或者顾客手机端确认是否退款成功!";
    } else {
      text = joined(r, " ");
    }
    // The refund's answer is neither sealed nor signed: only the definite refusals end the
    // refund. A system error and any other code may come after the relay refunded; the refund
    // is sent again under its number, refunded once.
    if (!TransientText(r.Msg) && definiteRefundRefusal(r)) {
      logger::Error("支付宝退货,失败:%s", text);
      return RefundResult::Refused;
    }
    logger::Error("支付宝退货,结果未确定:%s", text);
    return RefundResult::Unknown;
  }
  // The refusals of a refund that gave nothing back: the request turned away before any business
  // (missing or invalid parameters, no right to it), or refused by the trade (none such, closed,
  // not refundable, more than is left, a state that allows none), or the seller's funds short.
  static bool definiteRefundRefusal(const AliTradeResponse& r) {
    for (const char* c : {"20001", "40001", "40002", "40006"})
      if (r.Code == c) return true;
    if (r.Code != "40004") return false;
    for (const char* c :
         {"ACQ.TRADE_NOT_EXIST", "ACQ.TRADE_HAS_CLOSE", "ACQ.TRADE_NOT_ALLOW_REFUND",
          "ACQ.REASON_TRADE_REFUND_FEE_ERR", "ACQ.REFUND_AMT_NOT_EQUAL_TOTAL",
          "ACQ.TRADE_STATUS_ERROR", "ACQ.SELLER_BALANCE_NOT_ENOUGH"})
      if (r.SubCode == c) return true;
    return false;
  }

  void SetFailText(AliPayRspInfo& a, const std::string& text) const override {
    a.Response.Msg = text;
  }
  void Complete(AliPayRspInfo& a, const PendingOrder& trade, const std::string&) const override {
    if (a.Response.OutTradeNo.empty()) a.Response.OutTradeNo = trade.OutTradeNo;
    if (a.Response.TradeNo.empty()) a.Response.TradeNo = trade.TradeNo;
  }
  AliPayRspInfo Refunded(const ZvpParam& p, const PendingOrder&,
                         const std::string&) const override {
    AliPayRspInfo a;
    a.Response.Code = "10000";
    a.Response.TradeNo = p.RetTradeNo;
    return a;
  }
  bool SameAmount(const AliPayRspInfo& paid, const ZvpParam& p) const override {
    return std::isfinite(paid.Response.TotalAmount) &&
           gfunc::Cents(paid.Response.TotalAmount) == gfunc::Cents(p.PayAmt);
  }
};

}  // namespace

KeyParts SplitKey(const std::string& key) {
  if (key.size() <= 16) return {key, key, ""};
  return {key, key.substr(0, 16), key.substr(16)};
}

std::string FenText(const std::string& yuan) {
  std::optional<int64_t> c = gfunc::ParseCents(yuan);
  return c ? std::to_string(*c) : "";
}

const Protocol<WXRspInfo>& WxProtocol() {
  static const Wx proto;
  return proto;
}
const Protocol<AliPayRspInfo>& AliProtocol() {
  static const Ali proto;
  return proto;
}

void WX(const ZvpParam& p, WXRspInfo& answer, std::string& msg, float& step) {
  RunChannel(WxProtocol(), p, answer, msg, step);
}
void ZFB(const ZvpParam& p, AliPayRspInfo& answer, std::string& msg, float& step) {
  RunChannel(AliProtocol(), p, answer, msg, step);
}

}  // namespace zavropos::pay::online
