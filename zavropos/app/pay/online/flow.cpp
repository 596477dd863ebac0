// The shared life of a channel's trade: payment, waiting loop, watch, refunds, write-off and the
// recovery at start, over a channel's protocol.
#include "zavropos/app/pay/online/flow.h"

#include <time.h>

#include <optional>
#include <set>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::pay::online {
namespace {

std::mutex claimMutex;
std::condition_variable claimFreed;
std::set<std::string> claimed, wanted;

struct Unclaim {
  std::string no;
  // Gives the trade back before its outcome is answered, so a cashier who retries at once is not
  // refused as if it were still being worked on.
  void Release() {
    if (!no.empty()) ReleaseTrade(no);
    no.clear();
  }
  ~Unclaim() { Release(); }
};

template <class A>
using StatePtr = std::shared_ptr<CallState<A>>;

template <class A>
void failWith(const Protocol<A>& proto, const StatePtr<A>& st, const std::string& text) {
  st->Finish([&](A& out, std::string&, float&) { proto.SetFailText(out, text); });
}
template <class A>
void failStep(const StatePtr<A>& st, const std::string& text) {
  st->Finish([&](A&, std::string& msg, float& step) {
    msg = text;
    step = -1;
  });
}

template <class A>
Result<std::string> post(const Protocol<A>& proto, const char* path, const std::string& body) {
  const std::string url = proto.Base() + path;
  if (Status st = CheckAddress(url); !st.ok()) return st;
  return http::PostJsonString(url, gfunc::CurSaleParams.Load()->HttpProxy, body,
                              Timing().requestSeconds);
}

// The log's summary of one request: the till and operator asking, then the trade's values in the
// order given, all as JSON texts. It never holds a key, a credential or an account.
using Field = std::pair<const char*, std::string>;
// `payWay`, when given, follows the trade's numbers (the gateway channels name the wallet).
std::string requestSummary(const Identity& id, std::initializer_list<Field> trade,
                           const std::string& payWay = "") {
  nlohmann::ordered_json j = {{"softdog_id", id.merchant},
                              {"branch_no", id.branchNo},
                              {"vrel_posid", id.pos},
                              {"vrel_oper_id", id.operId}};
  bool named = payWay.empty();
  for (const auto& [k, v] : trade) {
    if (!named && (std::string_view(k) == "OrgTradeTime" || std::string_view(k) == "payc_ver")) {
      j["pay_way"] = payWay;
      named = true;
    }
    j[k] = v;
  }
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The log's summary of an answer: its main fields, the raw text when nothing could be read from
// it, or what the transport said.
template <class A>
std::string resultSummary(const Protocol<A>& proto, const Result<std::string>& resp,
                          const A& answer, bool refund = false) {
  if (!resp.ok()) return "请求出错:" + resp.status().message();
  std::string s = proto.Summary(answer, refund);
  return s.empty() ? *resp : s;
}

// One query; `summary`, when given, gets the log's summary of its answer.
template <class A>
Step<A> queryOnce(const Protocol<A>& proto, const Request& q, const std::string& what,
                  std::string* summary = nullptr) {
  logger::Info("%s", std::string(proto.Label()) + what + ",通讯开始");
  auto resp = post(proto, proto.QueryPath(), q.body);
  logger::Info("%s", std::string(proto.Label()) + what + ",通讯结束");
  Step<A> r = proto.ReadQuery(resp, q);
  r.heard = resp.ok();
  if (summary) *summary = resultSummary(proto, resp, r.answer);
  return r;
}

// The summary line of a query: what was asked about the trade and how its last answer came out.
template <class A>
void logQuery(const Protocol<A>& proto, const char* what, const PendingOrder& trade,
              const std::string& orgTime, const std::string& result) {
  const Identity id = CurrentIdentity(MerchantCode());
  logger::Info("%s%s,传入数据[%s],结果数据[%s]", proto.Label(), what,
               requestSummary(id,
                              {{"flow_no", trade.FlowNo},
                               {"out_trade_no", trade.OutTradeNo},
                               {"OrgTradeTime", orgTime},
                               {"payc_ver", id.version}},
                              proto.SummaryNamesPayWay() ? trade.PayWay : ""),
               result);
}

// Whether a payment row names the number: sale.db, the bill in payment, the pending bills.
enum class Named { No, Yes, DbError };
Named namedByRow(const std::string& no) {
  if (no.empty()) return Named::No;
  {
    std::lock_guard lock(gvar::BillLock);
    for (const auto& pay : {gvar::PayPayData, gvar::CurPayData}) {
      if (!pay) continue;
      for (const auto& row : pay->PayList)
        if (row.Memo.find(no) != std::string::npos || row.Other1.find(no) != std::string::npos)
          return Named::Yes;
    }
  }
  for (const PendingBill& b : ListPending()) {
    for (const auto& row : b.Pay.PayList)
      if (row.Memo.find(no) != std::string::npos || row.Other1.find(no) != std::string::npos)
        return Named::Yes;
  }
  auto saleDb = db::SaleDb();
  if (!saleDb) return Named::DbError;
  auto have = saleDb->QueryValue(
      "select flow_no from t_rm_payflow where memo like ? or other1 like ? limit 1",
      {"%" + no + "%", "%" + no + "%"});
  if (!have.ok()) {
    logger::Error("查询单号[%s]的付款记录出错:%+v", no, have.status());
    return Named::DbError;
  }
  if (std::holds_alternative<std::monostate>(*have)) return Named::No;
  if (auto* s = std::get_if<std::string>(&*have); s && s->empty()) return Named::No;
  return Named::Yes;
}

// A trade's row names our number or, for a channel whose rows keep the gateway's number, that.
bool tradeRecorded(const PendingOrder& trade) {
  return TradeRecorded(trade.OutTradeNo) ||
         (!trade.TradeNo.empty() && TradeRecorded(trade.TradeNo));
}

// A number of our own for a refund: like an out_trade_no, redrawn while any file holds it.
std::string refundNumber(const std::string& flowNo) {
  ZvpParam p;
  p.FlowNo = flowNo;
  return DeriveValues(p, TradeNoKnown).outTradeNo;
}

template <class A>
RefundResult sendRefund(const Protocol<A>& proto, const RefundAsk& ask, A& answer,
                        std::string& text) {
  auto req = proto.Refund(ask);
  if (!req.ok()) {
    logger::Error("rsa加密出错:%+v", req.status());
    text = "准备数据出错!";
    return RefundResult::Unknown;
  }
  logger::Info("%s", std::string(proto.Label()) + "退货,通讯开始");
  auto resp = post(proto, proto.RefundPath(), req->body);
  logger::Info("%s", std::string(proto.Label()) + "退货,通讯结束");
  RefundResult r = proto.ReadRefund(resp, ask, answer, text);
  const Identity id = CurrentIdentity(MerchantCode());
  logger::Info("%s退货,传入数据[%s],结果数据[%s]", proto.Label(),
               requestSummary(id,
                              {{"flow_no", ask.flowNo},
                               {proto.RefundSourceKey(), ask.sourceNo},
                               {"payc_ver", id.version},
                               {"out_request_no", ask.requestNo},
                               {"total_amount", ask.total},
                               {"refund_amount", ask.amount}},
                              proto.SummaryNamesPayWay() ? ask.payWay : ""),
               resultSummary(proto, resp, answer, true));
  return r;
}

// Sends a refund under its number until it is settled: three rounds a pause apart.
template <class A>
RefundResult refundRounds(const Protocol<A>& proto, const RefundAsk& ask, A& answer,
                          std::string& text) {
  RefundResult r = RefundResult::Unknown;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0 && !Pause(Timing().roundPause)) break;
    r = sendRefund(proto, ask, answer, text);
    if (r != RefundResult::Unknown) break;
  }
  return r;
}

// The yuan text of a paid trade: its record's, or, when that cannot be opened, the amount of the
// gateway's authenticated query answer, sealed into the record again (the cashier told). ""
// when neither tells it.
template <class A>
std::string knownAmount(const Protocol<A>& proto, PendingOrder& trade,
                        const Step<A>* answered = nullptr) {
  std::string yuan = OpenAmount(trade.TotalAmount);
  if (!yuan.empty()) return yuan;
  Step<A> r;
  if (answered && answered->kind == Step<A>::Paid) {
    r = *answered;
  } else if (auto q = proto.Query(trade, trade.OrderTime); q.ok()) {
    r = queryOnce(proto, *q, "金额查询");
  }
  if (r.kind == Step<A>::Paid) yuan = proto.AuthenticYuan(r.answer);
  std::optional<int64_t> cents = gfunc::ParseCents(yuan);
  if (!cents || *cents <= 0) return "";
  yuan = Money2(gfunc::FromCents(*cents));
  trade.TotalAmount = SealAmount(yuan);
  WriteOrder(trade, proto.Code());
  logger::Info("线上支付[%s]金额无法解密,按支付网关查询金额[%s]处理", trade.OutTradeNo, yuan);
  if (NotifyCashier)
    NotifyCashier(sale::Format("线上支付[%s]金额记录无法读取,已按支付网关金额[%s]处理!",
                               trade.OutTradeNo, yuan));
  return yuan;
}

// The trade was paid but no payment row records it: it is given back under a number of its
// own, written before it is sent, and the cashier is told.
template <class A>
void refundUnrecorded(const Protocol<A>& proto, PendingOrder trade) {
  const std::string code = proto.Code();
  if (tradeRecorded(trade)) {
    trade.State = "paid";
    WriteOrder(trade, code);
    return;
  }
  const std::string yuan = knownAmount(proto, trade);
  if (yuan.empty()) {
    logger::Error("线上支付[%s]已到账,金额无法解密,不能退款", trade.OutTradeNo);
    if (NotifyCashier)
      NotifyCashier(
          sale::Format("线上支付[%s]已到账,金额无法确认,不能退款,请人工处理!", trade.OutTradeNo));
    return;
  }
  if (proto.RefundSource(trade).empty()) {
    // The gateway's number is what this channel refunds by: asked for once.
    auto q = proto.Query(trade, trade.OrderTime);
    if (q.ok()) {
      Step<A> s = queryOnce(proto, *q, "退款前查询");
      if (!s.tradeNo.empty()) trade.TradeNo = s.tradeNo;
    }
    if (proto.RefundSource(trade).empty()) {
      logger::Error("线上支付[%s]已到账,交易号未知,不能退款", trade.OutTradeNo);
      return;
    }
  }
  if (trade.RefundNo.empty()) trade.RefundNo = refundNumber(trade.FlowNo);
  trade.State = "refunding";
  WriteOrder(trade, code);
  Fault("online-giveback-recorded");
  const std::string amount = proto.AmountText(yuan);
  RefundAsk ask{proto.RefundSource(trade), amount,      amount, trade.RefundNo, trade.PayWay,
                trade.OrderTime,           trade.FlowNo};
  A answer{};
  std::string text;
  // An outcome still unknown after the rounds is asked again under the same number at the
  // watch's pace: the buyer's money is owed until the gateway settles it, and the number keeps
  // the gateway from paying it twice.
  const auto start = os::Now();
  RefundResult given = refundRounds(proto, ask, answer, text);
  while (given == RefundResult::Unknown) {
    const ChannelTiming t = Timing();
    const auto elapsed = os::Now() - start;
    if (elapsed > t.watchFor || !Pause(elapsed > t.slowAfter ? t.slowPause : t.roundPause)) break;
    given = refundRounds(proto, ask, answer, text);
  }
  Fault("online-giveback-answered");
  if (given == RefundResult::Done) {
    trade.State = "refunded";
    WriteOrder(trade, code);
    if (NotifyCashier) NotifyCashier(sale::Format("线上支付[%s]已到账,已原路退款!", yuan));
    return;
  }
  logger::Error("线上支付[%s]已到账,退款未完成:%s", trade.OutTradeNo, text);
}

template <class A>
void refundClaimed(const Protocol<A>& proto, const PendingOrder& trade) {
  gfunc::GoGuarded([&proto, trade] {
    if (!ClaimTrade(trade.OutTradeNo)) return;
    Unclaim unclaim{trade.OutTradeNo};
    refundUnrecorded(proto, trade);
  });
}

// Queries the trade until it settles; delivers to the call while it waits; a trade paid after
// its call ended is refunded. Past the call's end the trade is watched: every round pause, then
// slower, for at most the watch time. Before `openUntil` an answer that the trade can no longer
// be paid (no such trade) fails the call but does not settle the trade: a create whose sending
// failed may still be on its way to the gateway, and the watch gives back what it then charges.
// `dialog`, while the call waits with the network state shown, is shown as the buyer's once a
// gateway answers.
template <class A>
void settle(const Protocol<A>& proto, const StatePtr<A>& st, PendingOrder trade, const Request& q,
            const std::string& timestamp, os::TimePoint openUntil = {}, std::string dialog = "") {
  const std::string code = proto.Code();
  const auto start = os::Now();
  double n = 1;
  bool callDone = !st->Paying();
  // Logged once, however the loop ends, with the last answer.
  std::string last;
  struct LogAtEnd {
    std::function<void()> log;
    ~LogAtEnd() { log(); }
  } atEnd{[&] { logQuery(proto, "创建交易后查询", trade, timestamp, last); }};
  // A watched trade the cashier writes off is left to the write-off, which asks it itself.
  auto givesWay = [&] { return (callDone || !st->Paying()) && TradeWanted(trade.OutTradeNo); };
  for (;;) {
    if (givesWay()) return;
    Step<A> r = queryOnce(proto, q, sale::Format("创建交易后查询[%.0f]次", n), &last);
    Fault("online-queried");
    if (givesWay()) return;
    if (!dialog.empty() && r.heard && !callDone && st->Paying()) {
      ShowPayDialog(dialog, 2);
      dialog.clear();
    }
    if (!r.tradeNo.empty()) trade.TradeNo = r.tradeNo;
    if (r.kind == Step<A>::Paid) {
      proto.Complete(r.answer, trade, timestamp);
      if (!callDone && st->Finish([&](A& a, std::string&, float&) { a = r.answer; })) {
        trade.State = "paid";
        WriteOrder(trade, code);
        Fault("online-paid");
      } else {
        refundUnrecorded(proto, trade);
      }
      return;
    }
    if (r.kind == Step<A>::Failed) {
      if (!callDone) {
        failWith(proto, st, r.text);
        callDone = true;
      }
      if (r.final && os::Now() >= openUntil) {
        trade.State = "failed";
        WriteOrder(trade, code);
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
    if (!Pause(pause, givesWay)) return;
    if (n < 9999999) n += 1;
  }
}

// Watches a trade whose call has ended on a task of its own; the caller's claim of the trade
// passes to it and is released at its end.
template <class A>
void watchClaimed(const Protocol<A>& proto, const PendingOrder& trade, const Request& query) {
  gfunc::GoGuarded([&proto, trade, query] {
    Unclaim unclaim{trade.OutTradeNo};
    auto released = std::make_shared<CallState<A>>();
    released->Release(false);
    settle(proto, released, trade, query, trade.OrderTime);
  });
}

std::string localTime(os::TimePoint t) {
  std::time_t secs = os::ToTimeT(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

template <class A>
void payment(const Protocol<A>& proto, const StatePtr<A>& st, const ZvpParam& p) {
  const std::string code = proto.Code();
  CallValues v = DeriveValues(p, TradeNoKnown);
  if (Status addr = CheckAddress(proto.Base()); !addr.ok()) {
    logger::Error("%s创建交易,%+v", proto.Label(), addr);
    failWith(proto, st, addr.message());
    return;
  }
  const std::string dialog = proto.Dialog(p);
  if (ShowPayDialog(dialog, 1) != 200) {
    logger::Error("%s", proto.DialogFailText());
    failStep(st, proto.DialogFailText());
    return;
  }
  auto req = proto.Create(p, v);
  if (!req.ok()) {
    logger::Error("rsa加密出错:%+v", req.status());
    failWith(proto, st, "准备数据出错!");
    return;
  }
  // Written before the create is sent: a kill during the exchange leaves the trade findable.
  // The aggregated channel keeps the request's China time, the relays the till's local time.
  const std::string orderTime = code == "ZVP" ? v.timestamp : localTime(os::Now());
  PendingOrder trade{v.outTradeNo,    "", p.FlowNo, SealAmount(proto.YuanText(p.PayAmt)), orderTime,
                     proto.Wallet(p), "", ""};
  WriteOrder(trade, code);
  Fault("online-recorded");
  if (!ClaimTrade(trade.OutTradeNo)) return;  // a fresh number: cannot be claimed elsewhere
  Unclaim unclaim{trade.OutTradeNo};

  logger::Info("%s创建交易,通讯开始", proto.Label());
  const os::TimePoint sent = os::Now();
  auto resp = post(proto, proto.CreatePath(), req->body);
  logger::Info("%s创建交易,通讯结束", proto.Label());
  Step<A> a = proto.ReadCreate(resp, *req);
  Fault("online-created");
  logger::Info("%s创建交易,传入数据[%s],结果数据[%s]", proto.Label(),
               requestSummary(
                   CurrentIdentity(v.merchantCode),
                   {{"flow_no", p.FlowNo}, {"out_trade_no", v.outTradeNo}, {"payc_ver", v.version}},
                   proto.SummaryNamesPayWay() ? trade.PayWay : ""),
               resultSummary(proto, resp, a.answer));
  bool named = false;
  if (!a.tradeNo.empty() && a.tradeNo != trade.TradeNo) {
    trade.TradeNo = a.tradeNo;
    named = true;
  }
  if (!a.payWay.empty() && a.payWay != trade.PayWay) {
    trade.PayWay = a.payWay;
    named = true;
  }
  if (named) WriteOrder(trade, code);
  if (a.kind == Step<A>::Paid) {
    proto.Complete(a.answer, trade, v.timestamp);
    if (st->Finish([&](A& out, std::string&, float&) { out = a.answer; })) {
      trade.State = "paid";
      WriteOrder(trade, code);
      Fault("online-paid");
    } else {
      refundUnrecorded(proto, trade);
    }
    return;
  }
  if (a.kind == Step<A>::Failed) {
    trade.State = "failed";
    WriteOrder(trade, code);
    failWith(proto, st, a.text);
    return;
  }
  // The buyer has to confirm, or nothing can be told from the answer: the trade is asked about
  // on the same number.
  // Until a gateway has answered, the dialog says the network holds the payment, not the buyer.
  const bool heard = resp.ok();
  if (st->Paying()) {
    if (!Pause(Timing().firstPause)) return;
    if (heard) {
      ShowPayDialog(dialog, 2);
    } else {
      ShowPayDialog(dialog, 1, kNetworkWaitText);
    }
  }
  auto q = proto.Query(trade, v.timestamp);
  if (!q.ok()) {
    logger::Error("rsa加密出错:%+v", q.status());
    failWith(proto, st, "准备数据出错!");
    return;
  }
  // A create that could not be sent whole, or whose answer was lost, may reach the gateway after
  // the first query: the trade is not given up as absent until the gateway has had twice the
  // request's time-out to take it.
  os::TimePoint openUntil{};
  if (!resp.ok()) openUntil = sent + 2 * std::chrono::seconds(Timing().requestSeconds);
  settle(proto, st, trade, *q, v.timestamp, openUntil, heard ? "" : dialog);
}

// A refund on a return bill. Its number is drawn once per return bill and source trade and
// written before the first sending; every attempt reuses it, so the gateway refunds once.
template <class A>
void refund(const Protocol<A>& proto, const StatePtr<A>& st, const ZvpParam& p) {
  const std::string code = proto.Code();
  CallValues v = DeriveValues(p, TradeNoKnown);
  if (Status addr = CheckAddress(proto.Base()); !addr.ok()) {
    failWith(proto, st, addr.message());
    return;
  }
  if (ShowPayDialog(proto.Dialog(p), 1) != 200) {
    logger::Error("%s", proto.DialogFailText());
    failStep(st, proto.DialogFailText());
    return;
  }
  PendingOrder r;
  for (const PendingOrder& o : LatestOrders(code)) {
    if (IsRefundRecord(o) && o.TradeNo == p.RetTradeNo && o.FlowNo == p.FlowNo) r = o;
  }
  if (r.State == "refunded") {
    const A done = proto.Refunded(p, r, v.timestamp);
    st->Finish([&](A& out, std::string&, float&) { out = done; });
    return;
  }
  const std::string yuan = proto.YuanText(p.PayAmt);
  if (r.RefundNo.empty() || r.State == "failed") {
    // A refused refund gave nothing back: the next attempt is a new request.
    r = PendingOrder{v.outTradeNo, p.RetTradeNo, p.FlowNo,    SealAmount(yuan),
                     v.timestamp,  p.RetPayWay,  "refunding", v.outTradeNo};
    WriteOrder(r, code);
    Fault("online-refund-recorded");
  }
  if (!ClaimTrade(p.RetTradeNo)) {
    failWith(proto, st, "该交易正在处理中,请稍后!");
    return;
  }
  Unclaim unclaim{p.RetTradeNo};
  RefundAsk ask{p.RetTradeNo,
                proto.AmountText(proto.YuanText(p.SrcPayAmt)),
                proto.AmountText(yuan),
                r.RefundNo,
                p.RetPayWay,
                p.RetOrgTradeTime,
                p.FlowNo};
  A answer{};
  std::string text;
  RefundResult res = refundRounds(proto, ask, answer, text);
  Fault("online-refund-answered");
  // Each outcome is recorded, then the trade given back, then answered.
  if (res == RefundResult::Done) {
    r.State = "refunded";
    WriteOrder(r, code);
    proto.Complete(answer,
                   PendingOrder{p.RetTradeNo, p.RetTradeNo, p.FlowNo, "", v.timestamp, p.RetPayWay,
                                "", r.RefundNo},
                   v.timestamp);
    unclaim.Release();
    st->Finish([&](A& out, std::string&, float&) { out = answer; });
    return;
  }
  if (res == RefundResult::Refused) {
    r.State = "failed";
    WriteOrder(r, code);
    unclaim.Release();
    failWith(proto, st, text);
    return;
  }
  unclaim.Release();
  failWith(proto, st, kRefundUnknownText);
}

// The order time of a record as a moment: China time for the aggregated channel, the till's
// local time for the others. Exactly "yyyy-mm-dd hh:mm:ss" with leading zeros.
std::optional<os::TimePoint> orderMoment(const std::string& text, bool china) {
  if (text.size() != 19) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    const char want = i == 10 ? ' ' : (i == 13 || i == 16) ? ':' : '-';
    if (sep ? c != want : (c < '0' || c > '9')) return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(text.substr(8, 2));
  tm.tm_hour = std::stoi(text.substr(11, 2));
  tm.tm_min = std::stoi(text.substr(14, 2));
  tm.tm_sec = std::stoi(text.substr(17, 2));
  tm.tm_isdst = -1;
  std::time_t secs = 0;
  if (china) {
    secs = timegm(&tm) - 8 * 3600;
  } else {
    secs = mktime(&tm);
  }
  if (secs == -1) return std::nullopt;
  return os::FromTimeT(secs);
}

// The write-off of a pending order the cashier chooses: its age, one query, the amount, the
// duplicate checks and the cloud check.
template <class A>
void writeOff(const Protocol<A>& proto, const StatePtr<A>& st, const ZvpParam& p) {
  const std::string code = proto.Code();
  model::MobilePayHXParam hx;
  hx.PayWay = code;
  std::vector<PendingOrder> open;
  // A trade that ended "failed" is offered too: the answer that ended it may have been wrong, and
  // the duplicate checks below keep a trade from being written off twice.
  for (const PendingOrder& o : LatestOrders(code)) {
    if (IsRefundRecord(o) || o.State == "refunded" || o.State == "refunding") continue;
    open.push_back(o);
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    hx.Orders.push_back({it->OutTradeNo, it->TradeNo, it->FlowNo, OpenAmount(it->TotalAmount),
                         it->OrderTime, it->PayWay});
  }
  sale::PageAnswer page;
  if (sale::Pages)
    page = sale::Pages->CallUIFunc("MobilePayHX", "CallCommonFunc", model::ToJson(hx), true);
  if (!sale::Pages || page.Code != 200) {
    const std::string text = std::string("显示") + proto.Label() + "核销界面失败!";
    logger::Error("显示%s核销界面出错:%+v", proto.Label(), page.Msg);
    failStep(st, text);
    return;
  }
  const std::string chosen = page.Data.is_string() ? page.Data.get<std::string>() : "";
  const PendingOrder* order = nullptr;
  for (const PendingOrder& o : open)
    if (!chosen.empty() && o.OutTradeNo == chosen) order = &o;
  if (!order) {
    failStep(st, "");
    return;
  }
  PendingOrder trade = *order;
  auto at = orderMoment(trade.OrderTime, code == "ZVP");
  if (!at) {
    logger::Error("订单创建时间转换出错:%+v", trade.OrderTime);
    failStep(st, "订单创建时间异常,不能核销!");
    return;
  }
  const double hours = std::chrono::duration<double, std::ratio<3600>>(os::Now() - *at).count();
  if (hours > 48 || hours < -48) {
    logger::Info("%s", "订单创建超过48小时,不能核销!");
    failStep(st, "订单创建超过48小时,不能核销!");
    return;
  }
  // A trade its watcher holds is asked of the watcher, which gives way between its rounds; the
  // write-off then watches it on unless it ends with the trade's row.
  const bool watched = !ClaimTrade(trade.OutTradeNo);
  if (watched &&
      !ClaimTradeFromWatcher(trade.OutTradeNo, 2 * std::chrono::seconds(Timing().requestSeconds))) {
    failWith(proto, st, "该交易正在处理中,请稍后!");
    return;
  }
  Unclaim unclaim{trade.OutTradeNo};
  // The dialog shows the wallet the record names.
  ZvpParam named = p;
  named.RetPayWay = trade.PayWay;
  ShowPayDialog(proto.Dialog(named), 2);
  auto q = proto.Query(trade, trade.OrderTime);
  if (!q.ok()) {
    logger::Error("rsa加密出错:%+v", q.status());
    failWith(proto, st, "准备数据出错!");
    return;
  }
  struct WatchOn {
    std::function<void()> go;
    ~WatchOn() {
      if (go) go();
    }
  } watchOn;
  if (watched) {
    // The claim passes to the new watcher, which releases it at its end.
    watchOn.go = [&proto, &trade, &unclaim, query = *q] {
      unclaim.no.clear();
      watchClaimed(proto, trade, query);
    };
  }
  std::string result;
  Step<A> r = queryOnce(proto, *q, proto.WriteOffExchange(), &result);
  logQuery(proto, "核销查询", trade, trade.OrderTime, result);
  if (!r.tradeNo.empty()) trade.TradeNo = r.tradeNo;
  if (r.kind == Step<A>::Failed) {
    if (r.final) {
      trade.State = "failed";
      WriteOrder(trade, code);
      watchOn.go = nullptr;
    }
    failWith(proto, st, r.text);
    return;
  }
  if (r.kind != Step<A>::Paid) {
    failWith(proto, st, "");
    return;
  }
  if (!proto.SameAmount(r.answer, p)) {
    failWith(proto, st, "金额不一致,不能核销!");
    return;
  }
  // Another row, bill or pending record naming the trade: written off or paid already.
  for (const std::string& no : {trade.OutTradeNo, trade.TradeNo}) {
    const Named n = namedByRow(no);
    if (n == Named::DbError) {
      failWith(proto, st, "数据库查询出错,不能核销!");
      return;
    }
    if (n == Named::Yes) {
      failWith(proto, st, "单号已存在,不能核销!");
      return;
    }
  }
  // The back office keeps no record of written-off trades: there the cloud check is not asked.
  if (gvar::CurProductType.Get() == "3") {
    WriteOffCheck c = CheckWriteOffBill
                          ? CheckWriteOffBill(r.tradeNo.empty() ? trade.OutTradeNo : r.tradeNo)
                          : WriteOffCheck{1, "查询线上核销单出错,请稍候重试！"};
    if (c.code != 0) {
      failWith(proto, st, c.msg);
      return;
    }
  }
  proto.Complete(r.answer, trade, trade.OrderTime);
  if (st->Finish([&](A& out, std::string&, float&) { out = r.answer; })) {
    trade.State = "paid";
    WriteOrder(trade, code);
    watchOn.go = nullptr;
  }
}

bool saleInPayment() {
  std::lock_guard lock(gvar::BillLock);
  return gvar::PaySaleData && gvar::PaySaleData->CurSaleWay == "A";
}

template <class A>
void worker(const Protocol<A>& proto, const StatePtr<A>& st, const ZvpParam& p, bool sale) {
  if (!sale) return refund(proto, st, p);
  if (p.IsHX) return writeOff(proto, st, p);
  payment(proto, st, p);
}

}  // namespace

Identity CurrentIdentity(const std::string& merchantCode) {
  const std::string version = gvar::AppVersion;
  return {SysParam("vrelpay_shopno"),
          gvar::CurPosNo.Get(),
          gvar::CurOperId.Get(),
          gvar::CurOperName.Get(),
          gvar::CurBranchNo.Get(),
          gvar::CurBranchName.Get(),
          gvar::ProductName.Get(),
          merchantCode,
          gvar::CurProductID.Get(),
          version.size() > 8 ? version.substr(version.size() - 8) : version};
}

bool ClaimTrade(const std::string& no) {
  std::lock_guard lock(claimMutex);
  return claimed.insert(no).second;
}
void ReleaseTrade(const std::string& no) {
  {
    std::lock_guard lock(claimMutex);
    claimed.erase(no);
  }
  claimFreed.notify_all();
}

bool ClaimTradeFromWatcher(const std::string& no, std::chrono::milliseconds wait) {
  std::unique_lock lock(claimMutex);
  if (claimed.insert(no).second) return true;
  wanted.insert(no);
  lock.unlock();
  WakePauses();  // a watcher between its rounds looks at once
  lock.lock();
  const bool got = claimFreed.wait_for(lock, wait, [&] { return !claimed.count(no); });
  wanted.erase(no);
  if (got) claimed.insert(no);
  return got;
}

bool TradeWanted(const std::string& no) {
  std::lock_guard lock(claimMutex);
  return wanted.count(no) > 0;
}

bool TradeRecorded(const std::string& no) { return namedByRow(no) != Named::No; }

bool TransientText(const std::string& msg) {
  std::string m = msg;
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return m.find("responseheader") != std::string::npos ||
         m.find("基础连接已经关闭") != std::string::npos || m.find("超时") != std::string::npos ||
         (m.find("time") != std::string::npos && m.find("out") != std::string::npos) ||
         m.find("繁忙") != std::string::npos;
}

std::string FieldSummary(std::initializer_list<std::pair<const char*, std::string>> fields) {
  Json j = Json::object();
  bool any = false;
  for (const auto& [k, v] : fields) {
    j[k] = v;
    any = any || !v.empty();
  }
  return any ? j.dump(-1, ' ', false, Json::error_handler_t::replace) : "";
}

Json GoodsLines() {
  Json list = Json::array();
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PaySaleData) return list;
  for (const auto& l : gvar::PaySaleData->SaleList) {
    list.push_back(Json{{"goods_id", l.ItemNo},
                        {"goods_name", l.ItemName.empty() ? l.ItemNo : l.ItemName},
                        {"quantity", Money2(l.SaleQnty)},
                        {"price", Money2(l.SalePrice)},
                        {"item_subno", l.ItemSubNo}});
  }
  return list;
}

template <class A>
void RunChannel(const Protocol<A>& proto, const ZvpParam& p, A& answer, std::string& msg,
                float& step) {
  // A refund's cancel stops only the wait: its request may still go through.
  const bool sale = saleInPayment();
  RunCall<A>(
      proto.Label(), proto.Code(),
      [&proto, p, sale](StatePtr<A> st) { worker(proto, st, p, sale); }, answer, msg, step,
      sale ? kCancelledText : kRefundCancelledText);
}

template <class A>
void RecoverTrades(const Protocol<A>& proto,
                   const std::function<bool(const PendingOrder&, const A&)>& attach,
                   os::TimePoint deadline) {
  const std::string code = proto.Code();
  // What the till cannot read may be a trade's money: a hand reads the copy.
  for (const std::string& kept : KeepUnreadableOrdersAside(code)) {
    if (NotifyCashier)
      NotifyCashier(sale::Format("%s支付记录中有无法读取的订单,已另存为[%s],请人工核对!",
                                 proto.Label(), kept));
  }
  for (PendingOrder trade : LatestOrders(code)) {
    if (IsRefundRecord(trade)) continue;  // a return's refund: resent by its bill's next attempt
    if (trade.State == "refunding") {
      refundClaimed(proto, trade);
      continue;
    }
    if (trade.State != "" && trade.State != "paid") continue;
    if (tradeRecorded(trade)) {
      if (trade.State.empty()) {
        trade.State = "paid";
        WriteOrder(trade, code);
      }
      continue;
    }
    auto q = proto.Query(trade, trade.OrderTime);
    if (!q.ok()) continue;
    Step<A> r;
    if (os::Now() < deadline) r = queryOnce(proto, *q, "启动时查询");
    if (!r.tradeNo.empty()) trade.TradeNo = r.tradeNo;
    if (r.kind == Step<A>::Failed && r.final) {
      trade.State = "failed";
      WriteOrder(trade, code);
      continue;
    }
    if (r.kind == Step<A>::Paid || trade.State == "paid") {
      // Without its amount the trade can be neither recorded nor refunded.
      if (knownAmount(proto, trade, &r).empty()) {
        refundClaimed(proto, trade);
        continue;
      }
      A paid = r.answer;
      proto.Complete(paid, trade, trade.OrderTime);
      if (attach(trade, paid)) {
        logger::Info("线上支付[%s]已到账,已补入单号[%s]", trade.OutTradeNo, trade.FlowNo);
        trade.State = "paid";
        WriteOrder(trade, code);
        continue;
      }
      refundClaimed(proto, trade);
      continue;
    }
    // Still waiting for the buyer, or nothing could be told: watched on.
    if (ClaimTrade(trade.OutTradeNo)) watchClaimed(proto, trade, *q);
  }
}

template <class A>
void RefundIfUnrecorded(const Protocol<A>& proto, const std::string& outTradeNo) {
  gfunc::GoGuarded([&proto, outTradeNo] {
    if (!ClaimTrade(outTradeNo)) return;
    Unclaim unclaim{outTradeNo};
    for (const PendingOrder& o : LatestOrders(proto.Code())) {
      if (o.OutTradeNo == outTradeNo && !IsRefundRecord(o)) {
        refundUnrecorded(proto, o);
        break;
      }
    }
  });
}

#define ZAVRO_CHANNEL_FLOW(A)                                                                 \
  template void RunChannel<A>(const Protocol<A>&, const ZvpParam&, A&, std::string&, float&); \
  template void RecoverTrades<A>(const Protocol<A>&,                                          \
                                 const std::function<bool(const PendingOrder&, const A&)>&,   \
                                 os::TimePoint);                                              \
  template void RefundIfUnrecorded<A>(const Protocol<A>&, const std::string&);
ZAVRO_CHANNEL_FLOW(ZvpRetInfo)
ZAVRO_CHANNEL_FLOW(WXRspInfo)
ZAVRO_CHANNEL_FLOW(AliPayRspInfo)
#undef ZAVRO_CHANNEL_FLOW

}  // namespace zavropos::pay::online
