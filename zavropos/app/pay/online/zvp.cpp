// The maker's two channels of the gateway form, the aggregated channel and the bank QR channel:
// their requests and the reading of their signed answers; the life of their trades is the shared
// flow's. The two differ only in what GatewayTraits names.
#include "zavropos/app/pay/online/zvp.h"

#include <regex>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay::online {
namespace {

// What tells the aggregated channel and the bank QR channel apart.
struct GatewayTraits {
  const char* label;  // in the log and the dialog texts
  const char* code;   // pending-file and slot code
  const char* keyIndex;
  std::string (*key)();
  std::string (*base)();
  std::string (*shop)();      // "vrel_pay_id"
  const char* createVersion;  // "version" of the create's business data
  const char* dialogFailText;
  std::string (*payDialog)(const std::string& code);   // the dialog code of a scanned code
  std::string (*wordDialog)(const std::string& word);  // the dialog code of a pay-way word
  std::string (*wallet)(const std::string& code);      // the pending record's pay-way word
};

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

bool isWx(const std::string& code) {
  static const std::regex re("^1[0-5]\\d{16}$");
  return std::regex_match(code, re);
}
bool isAli(const std::string& code) {
  static const std::regex re("^((2[5-9])|(30))\\d{14,22}$");
  return std::regex_match(code, re);
}
bool isUnion(const std::string& code) {
  static const std::regex re("^62\\d{17}$");
  return std::regex_match(code, re);
}

// The aggregated channel: the word and the dialog code follow the code's wallet, WeChat when
// none matches.
std::string zvpWord(const std::string& code) {
  return isWx(code) ? "WX" : isAli(code) ? "ALI" : isUnion(code) ? "UNIONPAY" : "WX";
}
std::string zvpDialogOfWord(const std::string& word) {
  if (word == "ALI") return "ZVP_ALI";
  if (word == "UNIONPAY") return "ZVP_QUP";
  return "ZVP_WX";
}
std::string zvpDialog(const std::string& code) { return zvpDialogOfWord(zvpWord(code)); }

// The bank channel: its dialog tries WeChat and Alipay and is UnionPay otherwise; its word tries
// Alipay and UnionPay and is WeChat otherwise.
std::string bankDialog(const std::string& code) {
  return isWx(code) ? "CRD_WX" : isAli(code) ? "CRD_ALI" : "CRD_QUP";
}
std::string bankDialogOfWord(const std::string& word) {
  if (word == "WX") return "CRD_WX";
  if (word == "ALI") return "CRD_ALI";
  return "CRD_QUP";
}
std::string bankWord(const std::string& code) {
  return isAli(code) ? "ALI" : isUnion(code) ? "UNIONPAY" : "WX";
}

const GatewayTraits kZvpTraits{"澜岳Pay",
                               "ZVP",
                               kZvpKeyIndex,
                               [] { return Settings().zvpKey; },
                               [] { return Settings().zvpUrl; },
                               [] { return SysParam("vrelpay_shopno"); },
                               "",
                               "显示澜岳Pay支付界面失败!",
                               zvpDialog,
                               zvpDialogOfWord,
                               zvpWord};

const GatewayTraits kBankTraits{"银联",
                                "CRD",
                                kBankKeyIndex,
                                [] { return Settings().bankKey; },
                                [] { return Settings().bankUrl; },
                                [] { return gfunc::CurBankInfo.Get().MchNo; },
                                "123",
                                "显示银联支付界面失败!",
                                bankDialog,
                                bankDialogOfWord,
                                bankWord};

std::string goodsDetail(const char* label) {
  Json list = GoodsLines();
  if (list.empty()) return "";
  try {
    return crypto::Base64Encode(list.dump());
  } catch (const std::exception& e) {
    logger::Error("%s创建交易时销售信息处理出错:%+v", label, e.what());
    return "";
  }
}

void fillOrgTime(ZvpRetInfo& inner, const std::string& timestamp) {
  if (inner.OrgTradeTime.empty()) inner.OrgTradeTime = timestamp;
}

class GatewayChannel final : public Protocol<ZvpRetInfo> {
 public:
  explicit GatewayChannel(const GatewayTraits& traits) : t_(traits) {}
  const char* Code() const override { return t_.code; }
  const char* Label() const override { return t_.label; }
  std::string Base() const override { return t_.base(); }
  // A payment's dialog follows the scanned code, a refund's or write-off's the trade's word.
  std::string Dialog(const ZvpParam& p) const override {
    return p.RetPayWay.empty() ? t_.payDialog(p.Input) : t_.wordDialog(p.RetPayWay);
  }
  const char* DialogFailText() const override { return t_.dialogFailText; }
  std::string Wallet(const ZvpParam& p) const override { return t_.wallet(p.Input); }
  bool SummaryNamesPayWay() const override { return true; }
  // The trade's numbers, state and amount; not the random texts nor the buyer.
  std::string Summary(const ZvpRetInfo& a, bool) const override {
    return FieldSummary({{"code", a.Code},
                         {"msg", a.Msg},
                         {"trade_no", a.TradeNo},
                         {"out_trade_no", a.OutTradeNo},
                         {"out_request_no", a.OutRequestNo},
                         {"trade_status", a.TradeStatus},
                         {"pay_way", a.PayWay},
                         {"total_amount", a.TotalAmount},
                         {"trade_time", a.TradeTime}});
  }

  Result<Request> Create(const ZvpParam& p, const CallValues& v) const override {
    const Identity id = identity(v.merchantCode);
    Request r;
    r.keys = gfunc::NewPayEnvelopeKeys();
    Json business{{"vrel_pay_id", id.shop},
                  {"total_amount", v.amount},
                  {"out_trade_no", v.outTradeNo},
                  {"auth_code", p.Input},
                  {"goods_detail2", goodsDetail(t_.label)},
                  {"vrel_posid", id.pos},
                  {"vrel_oper_id", id.operId},
                  {"softdog_id", id.merchant},
                  {"version", t_.createVersion},
                  {"branch_no", id.branchNo},
                  {"app_ver", id.version},
                  {"payc_ver", id.version},
                  {"lock_serial_no", id.lockSerial},
                  {"IsCyRWKJ", ""},
                  {"SwfitpassMchNo", ""},
                  {"SwfitpassKey", ""},
                  {"random_str_b", r.keys.B},
                  {"timestamp", v.timestamp}};
    auto body = BuildGatewayRequest(r.keys, t_.keyIndex, t_.key(), business, outerFields(id));
    if (!body.ok()) return body.status();
    r.body = *body;
    return r;
  }
  const char* CreatePath() const override { return "vrelpay/v3tradepay"; }

  Step<ZvpRetInfo> ReadCreate(const Result<std::string>& body, const Request& req) const override {
    GatewayAnswer a = CheckGatewayAnswer(body, true, req.keys, t_.key());
    Step<ZvpRetInfo> s;
    s.answer = a.inner;
    if (a.innerRead && !a.inner.OutTradeNo.empty()) {
      s.tradeNo = a.inner.TradeNo;
      s.payWay = a.inner.PayWay;
    }
    const std::string code = Upper(a.inner.Code);
    if (a.verdict == Verdict::Authentic && code == "SUCCESS") {
      s.kind = Step<ZvpRetInfo>::Paid;
    } else if (a.verdict == Verdict::Refused && TransientText(a.text)) {
      logger::Error("%s创建交易出错:%s", t_.label, a.text);  // asked about on the same number
    } else if (a.verdict == Verdict::Refused ||
               (a.verdict == Verdict::Authentic && code != "WAIT_BUYER_PAY")) {
      s.kind = Step<ZvpRetInfo>::Failed;
      s.final = true;
      s.text = a.verdict == Verdict::Refused ? a.text : a.inner.Msg;
    } else if (a.verdict == Verdict::Unknown) {
      logger::Error("%s创建交易出错:%s", t_.label, a.text);
    }
    return s;
  }

  Result<Request> Query(const PendingOrder& trade, const std::string& orgTime) const override {
    const Identity id = identity(MerchantCode());
    Request q;
    q.keys = gfunc::NewPayEnvelopeKeys();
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
    auto body = BuildGatewayRequest(q.keys, t_.keyIndex, t_.key(), business, outerFields(id));
    if (!body.ok()) return body.status();
    q.body = *body;
    return q;
  }
  const char* QueryPath() const override { return "vrelpay/V3TradeQuery"; }

  Step<ZvpRetInfo> ReadQuery(const Result<std::string>& body, const Request& q) const override {
    GatewayAnswer a = CheckGatewayAnswer(body, false, q.keys, t_.key());
    Step<ZvpRetInfo> r;
    r.answer = a.inner;
    if (a.verdict == Verdict::Unknown) {
      logger::Error("%s查询出错:%s,%s", t_.label, a.text,
                    body.ok() ? *body : body.status().message());
      return r;
    }
    if (a.verdict == Verdict::Refused && TransientText(a.text)) {
      // A passing failure of the gateway's own: the trade is asked about again.
      logger::Error("%s查询出错:%s", t_.label, a.text);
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
    const Identity id = identity(MerchantCode());
    Request r;
    r.keys = gfunc::NewPayEnvelopeKeys();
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
    auto body = BuildGatewayRequest(r.keys, t_.keyIndex, t_.key(), business, outer);
    if (!body.ok()) return body.status();
    r.body = *body;
    return r;
  }
  const char* RefundPath() const override { return "vrelpay/v2traderefund"; }

  RefundResult ReadRefund(const Result<std::string>& body, const RefundAsk& ask, ZvpRetInfo& answer,
                          std::string& text) const override {
    if (!body.ok()) {
      text = "网络通讯出错!";
      logger::Error("%s退货,通讯出错:%+v", t_.label, body.status());
      return RefundResult::Unknown;
    }
    Json j = base::ParseJson<Json>(*body);
    ZvpRetInfo r;
    if (!j.is_object() || !model::FromJson(j, r).ok()) {
      text = "数据解析出错!";
      logger::Error("%s退货,数据解析出错:%s", t_.label, *body);
      return RefundResult::Unknown;
    }
    answer = r;
    const std::string code = Upper(r.Code);
    if (code == "SUCCESS") return RefundResult::Done;
    if (code == "FAIL") {
      text = r.Msg;
      // The refund's answer is neither signed nor sealed: a refusal is believed only when it names
      // this refund and is one of the gateway's definite refusals. Any other FAIL ("退款失败"
      // too) may be the way's, or the gateway's own hiccup after it refunded; the refund is sent
      // again under its number, which the gateway refunds once.
      if (definiteRefundRefusal(Trim(r.Msg)) && r.OutTradeNo == ask.sourceNo &&
          r.OutRequestNo == ask.requestNo)
        return RefundResult::Refused;
      logger::Error("%s退货,结果未确定:%s", t_.label, r.Msg);
      return RefundResult::Unknown;
    }
    text.clear();
    return RefundResult::Unknown;
  }

  // The gateway's refusals of a refund that gave nothing back: no such trade, more than the
  // trade has left.
  static bool definiteRefundRefusal(const std::string& msg) {
    return msg == "交易不存在" || msg == "退款金额超出可退金额";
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
  // A paid query answer is authentic (ReadQuery believes nothing else).
  std::string AuthenticYuan(const ZvpRetInfo& paid) const override {
    return Trim(paid.TotalAmount);
  }
  bool SameAmount(const ZvpRetInfo& paid, const ZvpParam& p) const override {
    return Trim(paid.TotalAmount) == Money2(p.PayAmt);
  }

 private:
  Identity identity(const std::string& merchantCode) const {
    Identity id = CurrentIdentity(merchantCode);
    id.shop = t_.shop();
    return id;
  }
  const GatewayTraits& t_;
};

}  // namespace

const Protocol<ZvpRetInfo>& ZvpProtocol() {
  static const GatewayChannel proto(kZvpTraits);
  return proto;
}

const Protocol<ZvpRetInfo>& BankProtocol() {
  static const GatewayChannel proto(kBankTraits);
  return proto;
}

void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step) {
  RunChannel(ZvpProtocol(), p, answer, msg, step);
}

void BankPay(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step) {
  RunChannel(BankProtocol(), p, answer, msg, step);
}

}  // namespace zavropos::pay::online
