// The maker's aggregated channel: payment (create, then the waiting loop), the watch of a trade
// left open by its call, the refund of a paid trade no row records, a refund on a return bill
// and the write-off of a pending order.
#include "zavropos/app/pay/online/zvp.h"

#include <time.h>

#include <cmath>
#include <regex>
#include <set>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/gateway.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay::online {
namespace {

using State = CallState<ZvpRetInfo>;
using StatePtr = std::shared_ptr<State>;

constexpr const char* kLabel = "澜岳Pay";
constexpr const char* kCode = "ZVP";
constexpr const char* kCreatePath = "vrelpay/v3tradepay";
constexpr const char* kQueryPath = "vrelpay/V3TradeQuery";
constexpr const char* kRefundPath = "vrelpay/v2traderefund";

std::mutex claimMutex;
std::set<std::string> claimed;

// The identity values every request names.
struct Identity {
  std::string shop, pos, operId, operName, branchNo, branchName, appName, merchant, lockSerial,
      version;
};
Identity identity(const CallValues& v) {
  return {SysParam("vrelpay_shopno"), gvar::CurPosNo.Get(),
          gvar::CurOperId.Get(),      gvar::CurOperName.Get(),
          gvar::CurBranchNo.Get(),    gvar::CurBranchName.Get(),
          gvar::ProductName.Get(),    v.merchantCode,
          gvar::CurProductID.Get(),   v.version};
}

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
  Json list = Json::array();
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PaySaleData) {
      for (const auto& l : gvar::PaySaleData->SaleList) {
        list.push_back(Json{{"goods_id", l.ItemNo},
                            {"goods_name", l.ItemName.empty() ? l.ItemNo : l.ItemName},
                            {"quantity", Money2(l.SaleQnty)},
                            {"price", Money2(l.SalePrice)},
                            {"item_subno", l.ItemSubNo}});
      }
    }
  }
  if (list.empty()) return "";
  try {
    return crypto::Base64Encode(list.dump());
  } catch (const std::exception& e) {
    logger::Error("澜岳Pay创建交易时销售信息处理出错:%+v", e.what());
    return "";
  }
}

Result<std::string> post(const std::string& path, const std::string& body) {
  const std::string url = Settings().zvpUrl + path;
  if (Status st = CheckAddress(url); !st.ok()) return st;
  return http::PostJsonString(url, gfunc::CurSaleParams.Load()->HttpProxy, body,
                              Timing().requestSeconds);
}

std::string publicKey() { return Settings().zvpKey; }

// A query request of the trade, built once for all its rounds.
struct Query {
  gfunc::PayEnvelopeKeys keys;
  std::string body;
};
Result<Query> buildQuery(const Identity& id, const std::string& outTradeNo,
                         const std::string& tradeNo, const std::string& payWay,
                         const std::string& orgTime) {
  Query q{gfunc::NewPayEnvelopeKeys(), ""};
  Json business{{"vrel_pay_id", id.shop},
                {"out_trade_no", outTradeNo},
                {"trade_no", tradeNo},
                {"pay_way", payWay},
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

// One round of a query.
struct Round {
  enum Kind { Paid, Failed, Open } kind = Open;
  bool final = false;  // Failed: the gateway settled the trade (no payment can follow)
  std::string text;
  ZvpRetInfo inner;
};
bool transientText(const std::string& msg) {
  std::string m = msg;
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return m.find("responseheader") != std::string::npos ||
         m.find("基础连接已经关闭") != std::string::npos || m.find("超时") != std::string::npos ||
         (m.find("time") != std::string::npos && m.find("out") != std::string::npos);
}
Round queryRound(const Query& q, const std::string& what) {
  logger::Info("%s", std::string(kLabel) + what + ",通讯开始");
  auto resp = post(kQueryPath, q.body);
  logger::Info("%s", std::string(kLabel) + what + ",通讯结束");
  GatewayAnswer a = CheckGatewayAnswer(resp, false, q.keys, publicKey());
  Round r;
  r.inner = a.inner;
  if (a.verdict == Verdict::Unknown) {
    logger::Error("%s%s出错:%s,%s", kLabel, what, a.text,
                  resp.ok() ? *resp : resp.status().message());
    return r;
  }
  if (a.verdict == Verdict::Refused) {
    r.kind = Round::Failed;
    r.final = true;  // no such trade, or the gateway failed it
    r.text = a.text;
    return r;
  }
  if (Upper(a.inner.Code) == "SUCCESS") {
    const std::string status = Upper(Trim(a.inner.TradeStatus));
    if (status == "TRADE_SUCCESS") {
      r.kind = Round::Paid;
    } else if (status == "TRADE_FAIL" || status == "TRADE_CLOSED") {
      r.kind = Round::Failed;
      r.final = true;
      r.text = status == "TRADE_FAIL" ? "交易失败!" : "交易已关闭!";
    }
    return r;
  }
  if (transientText(a.inner.Msg)) return r;
  r.kind = Round::Failed;  // the call fails; the trade itself is watched on
  r.text = a.inner.Msg;
  return r;
}

void fillOrgTime(ZvpRetInfo& inner, const std::string& timestamp) {
  if (inner.OrgTradeTime.empty()) inner.OrgTradeTime = timestamp;
}

// A number of our own for a refund: like an out_trade_no, redrawn while any file holds it.
std::string refundNumber(const std::string& flowNo) {
  ZvpParam p;
  p.FlowNo = flowNo;
  return DeriveValues(p, TradeNoKnown).outTradeNo;
}

// One refund exchange; SUCCESS, FAIL or unknown.
enum class RefundResult { Done, Refused, Unknown };
RefundResult sendRefund(const Identity& id, const std::string& outTradeNo, const std::string& total,
                        const std::string& amount, const std::string& payWay,
                        const std::string& orgTime, const std::string& requestNo,
                        ZvpRetInfo& answer, std::string& text) {
  gfunc::PayEnvelopeKeys keys = gfunc::NewPayEnvelopeKeys();
  Json business{{"random_str_b", keys.B}, {"timestamp", gfunc::ChinaTimestamp(os::Now())}};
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
             {"out_trade_no", outTradeNo},
             {"total_amount", total},
             {"refund_amount", amount},
             {"pay_way", payWay},
             {"order_title", "条码支付-" + id.branchName},
             {"app_name", id.appName},
             {"app_ver", id.version},
             {"payc_ver", id.version},
             {"OrgTradeTime", orgTime},
             {"out_request_no", requestNo}};
  auto body = BuildGatewayRequest(keys, kZvpKeyIndex, publicKey(), business, outer);
  if (!body.ok()) {
    logger::Error("rsa加密出错:%+v", body.status());
    text = "准备数据出错!";
    return RefundResult::Unknown;
  }
  logger::Info("%s", std::string(kLabel) + "退货,通讯开始");
  auto resp = post(kRefundPath, *body);
  logger::Info("%s", std::string(kLabel) + "退货,通讯结束");
  if (!resp.ok()) {
    text = "网络通讯出错!";
    logger::Error("%s退货,通讯出错:%+v", kLabel, resp.status());
    return RefundResult::Unknown;
  }
  Json j = Json::parse(*resp, nullptr, false);
  ZvpRetInfo r;
  if (!j.is_object() || !model::FromJson(j, r).ok()) {
    text = "数据解析出错!";
    logger::Error("%s退货,数据解析出错:%s", kLabel, *resp);
    return RefundResult::Unknown;
  }
  logger::Info(
      "%s退货,传入数据[out_trade_no=%s,out_request_no=%s,total_amount=%s,"
      "refund_amount=%s],结果数据[%s]",
      kLabel, outTradeNo, requestNo, total, amount, *resp);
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

// Sends a refund under its number until it is settled: three rounds a pause apart.
RefundResult refundRounds(const Identity& id, const PendingOrder& trade, const std::string& total,
                          const std::string& amount, ZvpRetInfo& answer, std::string& text) {
  RefundResult r = RefundResult::Unknown;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0 && !Pause(Timing().roundPause)) break;
    r = sendRefund(id, trade.OutTradeNo, total, amount, trade.PayWay, trade.OrderTime,
                   trade.RefundNo, answer, text);
    if (r != RefundResult::Unknown) break;
  }
  return r;
}

// The trade was paid but no payment row records it: it is given back under a number of its
// own, written before it is sent, and the cashier is told.
void refundUnrecorded(PendingOrder trade) {
  if (TradeRecorded(trade.OutTradeNo)) {
    trade.State = "paid";
    WriteOrder(trade, kCode);
    return;
  }
  CallValues v;
  v.merchantCode = MerchantCode();
  v.version = gvar::AppVersion;
  Identity id = identity(v);
  id.version = v.version.size() > 8 ? v.version.substr(v.version.size() - 8) : v.version;
  const std::string amount = OpenAmount(trade.TotalAmount);
  if (amount.empty()) {
    logger::Error("线上支付[%s]已到账,金额无法解密,不能退款", trade.OutTradeNo);
    return;
  }
  if (trade.RefundNo.empty()) trade.RefundNo = refundNumber(trade.FlowNo);
  trade.State = "refunding";
  WriteOrder(trade, kCode);
  ZvpRetInfo answer;
  std::string text;
  if (refundRounds(id, trade, amount, amount, answer, text) == RefundResult::Done) {
    trade.State = "refunded";
    WriteOrder(trade, kCode);
    if (NotifyCashier) NotifyCashier(sale::Format("线上支付[%s]已到账,已原路退款!", amount));
    return;
  }
  logger::Error("线上支付[%s]已到账,退款未完成:%s", trade.OutTradeNo, text);
}

// Queries the trade until it settles; delivers to the call while it waits; a trade paid after
// its call ended is refunded.
void settle(const StatePtr& st, PendingOrder trade, const Query& q, const std::string& timestamp) {
  const auto start = os::Now();
  double n = 1;
  bool callDone = !st->Paying();
  for (;;) {
    Round r = queryRound(q, sale::Format("创建交易后查询[%.0f]次", n));
    if (r.kind == Round::Paid) {
      fillOrgTime(r.inner, timestamp);
      if (r.inner.PayWay.empty()) r.inner.PayWay = trade.PayWay;
      if (!callDone && st->Finish([&](ZvpRetInfo& a, std::string&, float&) { a = r.inner; })) {
        trade.State = "paid";
        WriteOrder(trade, kCode);
      } else {
        refundUnrecorded(trade);
      }
      return;
    }
    if (r.kind == Round::Failed) {
      if (!callDone) {
        st->Finish([&](ZvpRetInfo& a, std::string&, float&) { a.Msg = r.text; });
        callDone = true;
      }
      if (r.final) {
        trade.State = "failed";
        WriteOrder(trade, kCode);
        return;
      }
    }
    if (!callDone && !st->Paying()) callDone = true;
    const auto elapsed = os::Now() - start;
    const ChannelTiming t = Timing();
    if (callDone && elapsed > t.watchFor) {
      logger::Error("线上支付[%s]48小时内未确定,留待启动时查询", trade.OutTradeNo);
      return;
    }
    const auto pause = callDone && elapsed > t.slowAfter ? t.slowPause : t.roundPause;
    if (!Pause(pause)) return;
    if (n < 9999999) n += 1;
  }
}

void payment(const StatePtr& st, const ZvpParam& p) {
  CallValues v = DeriveValues(p, TradeNoKnown);
  Identity id = identity(v);
  auto [dialog, word] = walletOf(p.Input);
  if (Status addr = CheckAddress(Settings().zvpUrl); !addr.ok()) {
    logger::Error("%s创建交易,%+v", kLabel, addr);
    const std::string text = addr.message();
    st->Finish([&](ZvpRetInfo& a, std::string&, float&) { a.Msg = text; });
    return;
  }
  if (ShowPayDialog(dialog, 1) != 200) {
    logger::Error("%s", "显示澜岳Pay支付界面失败!");
    st->Finish([](ZvpRetInfo&, std::string& msg, float& step) {
      msg = "显示澜岳Pay支付界面失败!";
      step = -1;
    });
    return;
  }
  gfunc::PayEnvelopeKeys keys = gfunc::NewPayEnvelopeKeys();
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
                {"random_str_b", keys.B},
                {"timestamp", v.timestamp}};
  auto body = BuildGatewayRequest(keys, kZvpKeyIndex, publicKey(), business, outerFields(id));
  if (!body.ok()) {
    logger::Error("rsa加密出错:%+v", body.status());
    st->Finish([](ZvpRetInfo& a, std::string&, float&) { a.Msg = "准备数据出错!"; });
    return;
  }
  // Written before the create is sent: a kill during the exchange leaves the trade findable.
  PendingOrder trade{v.outTradeNo, "", p.FlowNo, SealAmount(v.amount), v.timestamp, word, "", ""};
  WriteOrder(trade, kCode);
  if (!ClaimTrade(trade.OutTradeNo)) return;  // a fresh number: cannot be claimed elsewhere
  struct Unclaim {
    std::string no;
    ~Unclaim() { ReleaseTrade(no); }
  } unclaim{trade.OutTradeNo};

  logger::Info("%s", "澜岳Pay创建交易,通讯开始");
  auto resp = post(kCreatePath, *body);
  logger::Info("%s", "澜岳Pay创建交易,通讯结束");
  GatewayAnswer a = CheckGatewayAnswer(resp, true, keys, publicKey());
  logger::Info(
      "澜岳Pay创建交易,传入数据[flow_no=%s,out_trade_no=%s,pay_way=%s,payc_ver=%s],"
      "结果数据[%s]",
      p.FlowNo, v.outTradeNo, word, v.version,
      a.innerRead ? model::ToJsonText(a.inner) : (resp.ok() ? *resp : resp.status().message()));
  if (a.innerRead && !a.inner.OutTradeNo.empty()) {
    if (!a.inner.TradeNo.empty()) trade.TradeNo = a.inner.TradeNo;
    if (!a.inner.PayWay.empty()) trade.PayWay = a.inner.PayWay;
    WriteOrder(trade, kCode);
  }
  const std::string code = Upper(a.inner.Code);
  if (a.verdict == Verdict::Authentic && code == "SUCCESS") {
    ZvpRetInfo paid = a.inner;
    fillOrgTime(paid, v.timestamp);
    if (paid.PayWay.empty()) paid.PayWay = trade.PayWay;
    if (st->Finish([&](ZvpRetInfo& out, std::string&, float&) { out = paid; })) {
      trade.State = "paid";
      WriteOrder(trade, kCode);
    } else {
      refundUnrecorded(trade);
    }
    return;
  }
  if (a.verdict == Verdict::Refused ||
      (a.verdict == Verdict::Authentic && code != "WAIT_BUYER_PAY")) {
    const std::string text = a.verdict == Verdict::Refused ? a.text : a.inner.Msg;
    trade.State = "failed";
    WriteOrder(trade, kCode);
    st->Finish([&](ZvpRetInfo& out, std::string&, float&) { out.Msg = text; });
    return;
  }
  // The buyer has to confirm, or nothing can be told from the answer: the trade is asked about.
  if (st->Paying()) {
    if (!Pause(Timing().firstPause)) return;
    ShowPayDialog(dialog, 2);
  }
  auto q =
      buildQuery(id, trade.OutTradeNo, "",
                 a.innerRead && !a.inner.OutTradeNo.empty() ? a.inner.PayWay : "", v.timestamp);
  if (!q.ok()) {
    st->Finish([](ZvpRetInfo& out, std::string&, float&) { out.Msg = "准备数据出错!"; });
    return;
  }
  settle(st, trade, *q, v.timestamp);
}

// A refund on a return bill. Its number is drawn once per return bill and source trade and
// written before the first sending; every attempt reuses it, so the gateway refunds once.
void refund(const StatePtr& st, const ZvpParam& p) {
  CallValues v = DeriveValues(p, TradeNoKnown);
  Identity id = identity(v);
  if (ShowPayDialog(dialogOfWord(p.RetPayWay), 1) != 200) {
    st->Finish([](ZvpRetInfo&, std::string& msg, float& step) {
      msg = "显示澜岳Pay支付界面失败!";
      step = -1;
    });
    return;
  }
  PendingOrder r;
  for (const PendingOrder& o : LatestOrders(kCode)) {
    if (!o.RefundNo.empty() && o.OutTradeNo == o.RefundNo && o.TradeNo == p.RetTradeNo &&
        o.FlowNo == p.FlowNo) {
      r = o;
    }
  }
  if (r.State == "refunded") {
    ZvpRetInfo done;
    done.Code = "SUCCESS";
    done.OutTradeNo = p.RetTradeNo;
    done.OutRequestNo = r.RefundNo;
    done.PayWay = p.RetPayWay;
    done.OrgTradeTime = v.timestamp;
    st->Finish([&](ZvpRetInfo& out, std::string&, float&) { out = done; });
    return;
  }
  if (r.RefundNo.empty()) {
    r = PendingOrder{v.outTradeNo, p.RetTradeNo, p.FlowNo,    SealAmount(v.amount),
                     v.timestamp,  p.RetPayWay,  "refunding", v.outTradeNo};
    WriteOrder(r, kCode);
  }
  if (!ClaimTrade(p.RetTradeNo)) {
    st->Finish([](ZvpRetInfo& out, std::string&, float&) { out.Msg = "该交易正在处理中,请稍后!"; });
    return;
  }
  struct Unclaim {
    std::string no;
    ~Unclaim() { ReleaseTrade(no); }
  } unclaim{p.RetTradeNo};
  PendingOrder source{p.RetTradeNo,      "",          p.FlowNo, "",
                      p.RetOrgTradeTime, p.RetPayWay, "",       r.RefundNo};
  ZvpRetInfo answer;
  std::string text;
  RefundResult res = refundRounds(id, source, v.srcAmount, v.amount, answer, text);
  if (res == RefundResult::Done) {
    r.State = "refunded";
    WriteOrder(r, kCode);
    answer.PayWay = p.RetPayWay;
    fillOrgTime(answer, v.timestamp);
    st->Finish([&](ZvpRetInfo& out, std::string&, float&) { out = answer; });
    return;
  }
  if (res == RefundResult::Refused) {
    r.State = "failed";
    WriteOrder(r, kCode);
    st->Finish([&](ZvpRetInfo& out, std::string&, float&) { out.Msg = text; });
    return;
  }
  st->Finish([](ZvpRetInfo& out, std::string&, float&) { out.Msg = "退款结果未确定,请重新退款!"; });
}

void worker(const StatePtr& st, const ZvpParam& p) {
  bool sale = false;
  {
    std::lock_guard lock(gvar::BillLock);
    sale = gvar::PaySaleData && gvar::PaySaleData->CurSaleWay == "A";
  }
  if (!sale) return refund(st, p);
  if (p.IsHX) {
    st->Finish([](ZvpRetInfo&, std::string&, float& step) { step = -1; });
    return;
  }
  payment(st, p);
}

}  // namespace

bool ClaimTrade(const std::string& no) {
  std::lock_guard lock(claimMutex);
  return claimed.insert(no).second;
}
void ReleaseTrade(const std::string& no) {
  std::lock_guard lock(claimMutex);
  claimed.erase(no);
}

bool TradeRecorded(const std::string& no) {
  {
    std::lock_guard lock(gvar::BillLock);
    for (const auto& pay : {gvar::PayPayData, gvar::CurPayData}) {
      if (!pay) continue;
      for (const auto& row : pay->PayList)
        if (row.Memo.find(no) != std::string::npos || row.Other1.find(no) != std::string::npos)
          return true;
    }
  }
  for (const PendingBill& b : ListPending()) {
    for (const auto& row : b.Pay.PayList)
      if (row.Memo.find(no) != std::string::npos || row.Other1.find(no) != std::string::npos)
        return true;
  }
  auto saleDb = db::SaleDb();
  if (!saleDb) return true;
  auto have = saleDb->QueryValue(
      "select flow_no from t_rm_payflow where memo like ? or other1 like ? limit 1",
      {"%" + no + "%", "%" + no + "%"});
  if (!have.ok()) {
    logger::Error("查询单号[%s]的付款记录出错:%+v", no, have.status());
    return true;
  }
  return !std::holds_alternative<std::monostate>(*have);
}

void RecoverZvpTrades(const std::function<bool(const PendingOrder&, const ZvpRetInfo&)>& attach,
                      os::TimePoint deadline) {
  CallValues v;
  v.merchantCode = MerchantCode();
  v.version = gvar::AppVersion;
  Identity id = identity(v);
  id.version = v.version.size() > 8 ? v.version.substr(v.version.size() - 8) : v.version;
  for (PendingOrder trade : LatestOrders(kCode)) {
    const bool refundRecord = !trade.RefundNo.empty() && trade.RefundNo == trade.OutTradeNo;
    if (refundRecord) continue;  // a return's refund: resent by the return bill's next attempt
    if (trade.State == "refunding") {
      gfunc::GoGuarded([trade] {
        if (!ClaimTrade(trade.OutTradeNo)) return;
        refundUnrecorded(trade);
        ReleaseTrade(trade.OutTradeNo);
      });
      continue;
    }
    if (trade.State != "" && trade.State != "paid") continue;
    if (TradeRecorded(trade.OutTradeNo)) {
      if (trade.State.empty()) {
        trade.State = "paid";
        WriteOrder(trade, kCode);
      }
      continue;
    }
    auto q = buildQuery(id, trade.OutTradeNo, trade.TradeNo, trade.PayWay, trade.OrderTime);
    if (!q.ok()) continue;
    Round r;
    if (os::Now() < deadline) r = queryRound(*q, "启动时查询");
    if (r.kind == Round::Failed && r.final) {
      trade.State = "failed";
      WriteOrder(trade, kCode);
      continue;
    }
    if (r.kind == Round::Paid || trade.State == "paid") {
      ZvpRetInfo inner = r.inner;
      if (inner.OutTradeNo.empty()) inner.OutTradeNo = trade.OutTradeNo;
      if (inner.PayWay.empty()) inner.PayWay = trade.PayWay;
      if (inner.OrgTradeTime.empty()) inner.OrgTradeTime = trade.OrderTime;
      if (attach(trade, inner)) {
        logger::Info("线上支付[%s]已到账,已补入单号[%s]", trade.OutTradeNo, trade.FlowNo);
        trade.State = "paid";
        WriteOrder(trade, kCode);
        continue;
      }
      gfunc::GoGuarded([trade] {
        if (!ClaimTrade(trade.OutTradeNo)) return;
        refundUnrecorded(trade);
        ReleaseTrade(trade.OutTradeNo);
      });
      continue;
    }
    // Still waiting for the buyer, or nothing could be told: watched on.
    gfunc::GoGuarded([trade, query = *q] {
      if (!ClaimTrade(trade.OutTradeNo)) return;
      auto released = std::make_shared<State>();
      released->Release(false);
      settle(released, trade, query, trade.OrderTime);
      ReleaseTrade(trade.OutTradeNo);
    });
  }
}

void RefundIfUnrecorded(const std::string& outTradeNo) {
  gfunc::GoGuarded([outTradeNo] {
    if (!ClaimTrade(outTradeNo)) return;
    for (const PendingOrder& o : LatestOrders(kCode)) {
      if (o.OutTradeNo == outTradeNo && o.RefundNo != o.OutTradeNo) {
        refundUnrecorded(o);
        break;
      }
    }
    ReleaseTrade(outTradeNo);
  });
}

void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step) {
  RunCall<ZvpRetInfo>(
      kLabel, kCode, [p](StatePtr st) { worker(st, p); }, answer, msg, step);
}

}  // namespace zavropos::pay::online
