// The maker's aggregated channel: its requests in the gateway form and the reading of its signed
// answers; the life of its trades is the shared flow's.
#include "zavropos/app/pay/online/zvp.h"

#include <regex>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay::online {
namespace {

constexpr const char* kLabel = "澜岳Pay";

// The outer fields of the create and the queries, in their order.
Json outerFields(const Identity& id) {
  return Json{{"req_rsa_index", ""},
              {"req_rsa_data", ""},
              {"order_title", "条码支付-" + id.branchName},
              {"app_name", id.appName},
              {"branch_name", id.branchName},
              {"vrel_oper_name", id.operName},
              {"req_aes_data", ""}};
}

// The dialog code and the pay-way word of a scanned code.
std::pair<std::string, std::string> walletOf(const std::string& code) {
  static const std::regex wx("^1[0-5]\\d{16}$"), ali("^((2[5-9])|(30))\\d{14,22}$"),
      qup("^62\\d{17}$");
  if (std::regex_match(code, wx)) return {"ZVP_WX", "WX"};
  if (std::regex_match(code, ali)) return {"ZVP_ALI", "ALI"};
  if (std::regex_match(code, qup)) return {"ZVP_QUP", "UNIONPAY"};
  return {"ZVP_WX", "WX"};
}
std::string dialogOfWord(const std::string& word) {
  if (word == "ALI") return "ZVP_ALI";
  if (word == "UNIONPAY") return "ZVP_QUP";
  return "ZVP_WX";
}

std::string goodsDetail() {
  Json list = GoodsLines();
  if (list.empty()) return "";
  try {
    return crypto::Base64Encode(list.dump());
  } catch (const std::exception& e) {
    logger::Error("澜岳Pay创建交易时销售信息处理出错:%+v", e.what());
    return "";
  }
}

std::string publicKey() { return Settings().zvpKey; }

void fillOrgTime(ZvpRetInfo& inner, const std::string& timestamp) {
  if (inner.OrgTradeTime.empty()) inner.OrgTradeTime = timestamp;
}

class Zvp final : public Protocol<ZvpRetInfo> {
 public:
  const char* Code() const override { return "ZVP"; }
  const char* Label() const override { return kLabel; }
  std::string Base() const override { return Settings().zvpUrl; }
  std::string Dialog(const ZvpParam& p) const override {
    return p.RetPayWay.empty() ? walletOf(p.Input).first : dialogOfWord(p.RetPayWay);
  }
  const char* DialogFailText() const override { return "显示澜岳Pay支付界面失败!"; }
  std::string Wallet(const ZvpParam& p) const override { return walletOf(p.Input).second; }

  Result<Request> Create(const ZvpParam& p, const CallValues& v) const override {
    const Identity id = CurrentIdentity(v.merchantCode);
    Request r{gfunc::NewPayEnvelopeKeys(), ""};
    Json business{{"vrel_pay_id", id.shop},
                  {"total_amount", v.amount},
                  {"out_trade_no", v.outTradeNo},
                  {"auth_code", p.Input},
                  {"goods_detail2", goodsDetail()},
                  {"vrel_posid", id.pos},
                  {"vrel_oper_id", id.operId},
                  {"softdog_id", id.merchant},
                  {"version", ""},
                  {"branch_no", id.branchNo},
                  {"app_ver", id.version},
                  {"payc_ver", id.version},
                  {"lock_serial_no", id.lockSerial},
                  {"IsCyRWKJ", ""},
                  {"SwfitpassMchNo", ""},
                  {"SwfitpassKey", ""},
                  {"random_str_b", r.keys.B},
                  {"timestamp", v.timestamp}};
    auto body = BuildGatewayRequest(r.keys, kZvpKeyIndex, publicKey(), business, outerFields(id));
    if (!body.ok()) return body.status();
    r.body = *body;
    return r;
  }
  const char* CreatePath() const override { return "vrelpay/v3tradepay"; }

  Step<ZvpRetInfo> ReadCreate(const Result<std::string>& body, const Request& req) const override {
    GatewayAnswer a = CheckGatewayAnswer(body, true, req.keys, publicKey());
    Step<ZvpRetInfo> s;
    s.answer = a.inner;
    if (a.innerRead && !a.inner.OutTradeNo.empty()) {
      s.tradeNo = a.inner.TradeNo;
      s.payWay = a.inner.PayWay;
    }
    const std::string code = Upper(a.inner.Code);
    if (a.verdict == Verdict::Authentic && code == "SUCCESS") {
      s.kind = Step<ZvpRetInfo>::Paid;
    } else if (a.verdict == Verdict::Refused ||
               (a.verdict == Verdict::Authentic && code != "WAIT_BUYER_PAY")) {
      s.kind = Step<ZvpRetInfo>::Failed;
      s.final = true;
      s.text = a.verdict == Verdict::Refused ? a.text : a.inner.Msg;
    } else if (a.verdict == Verdict::Unknown) {
      logger::Error("%s创建交易出错:%s", kLabel, a.text);
    }
    return s;
  }

  Result<Request> Query(const PendingOrder& trade, const std::string& orgTime) const override {
    const Identity id = CurrentIdentity(MerchantCode());
    Request q{gfunc::NewPayEnvelopeKeys(), ""};
    Json business{{"vrel_pay_id", id.shop},
                  {"out_trade_no", trade.OutTradeNo},
                  {"trade_no", trade.TradeNo},
                  {"pay_way", trade.PayWay},
                  {"OrgTradeTime", orgTime},
                  {"vrel_posid", id.pos},
                  {"vrel_oper_id", id.operId},
                  {"softdog_id", id.merchant},
                  {"version", ""},
                  {"branch_no", id.branchNo},
                  {"app_ver", id.version},
                  {"payc_ver", id.version},
                  {"random_str_b", q.keys.B},
                  {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    auto body = BuildGatewayRequest(q.keys, kZvpKeyIndex, publicKey(), business, outerFields(id));
    if (!body.ok()) return body.status();
    q.body = *body;
    return q;
  }
  const char* QueryPath() const override { return "vrelpay/V3TradeQuery"; }

  Step<ZvpRetInfo> ReadQuery(const Result<std::string>& body, const Request& q) const override {
    GatewayAnswer a = CheckGatewayAnswer(body, false, q.keys, publicKey());
    Step<ZvpRetInfo> r;
    r.answer = a.inner;
    if (a.verdict == Verdict::Unknown) {
      logger::Error("%s查询出错:%s,%s", kLabel, a.text,
                    body.ok() ? *body : body.status().message());
      return r;
    }
    if (a.verdict == Verdict::Refused) {
      r.kind = Step<ZvpRetInfo>::Failed;
      r.final = true;  // no such trade, or the gateway failed it
      r.text = a.text;
      return r;
    }
    if (Upper(a.inner.Code) == "SUCCESS") {
      const std::string status = Upper(Trim(a.inner.TradeStatus));
      if (status == "TRADE_SUCCESS") {
        r.kind = Step<ZvpRetInfo>::Paid;
      } else if (status == "TRADE_FAIL" || status == "TRADE_CLOSED") {
        r.kind = Step<ZvpRetInfo>::Failed;
        r.final = true;
        r.text = status == "TRADE_FAIL" ? "交易失败!" : "交易已关闭!";
      }
      return r;
    }
    if (TransientText(a.inner.Msg)) return r;
    r.kind = Step<ZvpRetInfo>::Failed;  // the call fails; the trade itself is watched on
    r.text = a.inner.Msg;
    return r;
  }

  Result<Request> Refund(const RefundAsk& ask) const override {
    const Identity id = CurrentIdentity(MerchantCode());
    Request r{gfunc::NewPayEnvelopeKeys(), ""};
    Json business{{"random_str_b", r.keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
    Json outer{{"req_rsa_index", ""},
               {"req_rsa_data", ""},
               {"req_aes_data", ""},
               {"vrel_pay_id", id.shop},
               {"softdog_id", id.merchant},
               {"lock_serial_no", id.lockSerial},
               {"branch_no", id.branchNo},
               {"branch_name", id.branchName},
               {"vrel_posid", id.pos},
               {"vrel_oper_id", id.operId},
               {"vrel_oper_name", id.operName},
               {"out_trade_no", ask.sourceNo},
               {"total_amount", ask.total},
               {"refund_amount", ask.amount},
               {"pay_way", ask.payWay},
               {"order_title", "条码支付-" + id.branchName},
               {"app_name", id.appName},
               {"app_ver", id.version},
               {"payc_ver", id.version},
               {"OrgTradeTime", ask.orgTime},
               {"out_request_no", ask.requestNo}};
    auto body = BuildGatewayRequest(r.keys, kZvpKeyIndex, publicKey(), business, outer);
    if (!body.ok()) return body.status();
    r.body = *body;
    return r;
  }
  const char* RefundPath() const override { return "vrelpay/v2traderefund"; }

  RefundResult ReadRefund(const Result<std::string>& body, ZvpRetInfo& answer,
                          std::string& text) const override {
    if (!body.ok()) {
      text = "网络通讯出错!";
      logger::Error("%s退货,通讯出错:%+v", kLabel, body.status());
      return RefundResult::Unknown;
    }
    Json j = Json::parse(*body, nullptr, false);
    ZvpRetInfo r;
    if (!j.is_object() || !model::FromJson(j, r).ok()) {
      text = "数据解析出错!";
      logger::Error("%s退货,数据解析出错:%s", kLabel, *body);
      return RefundResult::Unknown;
    }
    answer = r;
    const std::string code = Upper(r.Code);
    if (code == "SUCCESS") return RefundResult::Done;
    if (code == "FAIL") {
      text = r.Msg;
      return RefundResult::Refused;
    }
    text.clear();
    return RefundResult::Unknown;
  }

  void SetFailText(ZvpRetInfo& a, const std::string& text) const override { a.Msg = text; }
  void Complete(ZvpRetInfo& a, const PendingOrder& trade,
                const std::string& timestamp) const override {
    if (a.OutTradeNo.empty()) a.OutTradeNo = trade.OutTradeNo;
    if (a.PayWay.empty()) a.PayWay = trade.PayWay;
    fillOrgTime(a, timestamp.empty() ? trade.OrderTime : timestamp);
  }
  ZvpRetInfo Refunded(const ZvpParam& p, const PendingOrder& refund,
                      const std::string& timestamp) const override {
    ZvpRetInfo done;
    done.Code = "SUCCESS";
    done.OutTradeNo = p.RetTradeNo;
    done.OutRequestNo = refund.RefundNo;
    done.PayWay = p.RetPayWay;
    done.OrgTradeTime = timestamp;
    return done;
  }
  bool SameAmount(const ZvpRetInfo& paid, const ZvpParam& p) const override {
    return Trim(paid.TotalAmount) == Money2(p.PayAmt);
  }
};

}  // namespace

const Protocol<ZvpRetInfo>& ZvpProtocol() {
  static const Zvp proto;
  return proto;
}

void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step) {
  RunChannel(ZvpProtocol(), p, answer, msg, step);
}

}  // namespace zavropos::pay::online
