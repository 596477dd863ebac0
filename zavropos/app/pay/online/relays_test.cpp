// The WeChat Pay and Alipay relays against their fakes, through the payment core's keys: the
// request forms the relays check, the answers the channels read (as tables), lost and late
// answers, the cancel and the trade paid after it, the return by bill and its refund number,
// and the write-off of a pending order. Every case ends with the relay's ledger.
#include "zavropos/app/pay/online/relays.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/fake_relays.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/online/frame.h"
#include "zavropos/app/pay/online/log_test_support.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::online {
namespace {

using namespace std::chrono_literals;
using fakes::Buyer;
using fakes::Fault;
using fakes::FaultMode;
using gfunc::Cents;
using Json = nlohmann::ordered_json;

// Both codes are typed at the same "rmb" key in the tests below, so the digits of the code itself
// are what sends a payment to WeChat or to Alipay.
constexpr const char* kWxCode = "134567890123456789";
constexpr const char* kAliCode = "281234567890123456";

// One relay as a test sees it: its key, pay way, fake and paths.
struct Relay {
  const char* name;
  // Pressed without a scanned code: on a return bill this key refunds through the relay, on a sale
  // bill it opens the write-off of a pending order.
  const char* key;   // the pay-way key ("wxf", "zfb")
  // Also the name handed to Channels->Pay when a test calls the channel directly instead of
  // pressing a key.
  const char* way;   // the row's pay way
  const char* code;  // the scanned code
  const char* file;  // the pending-file code
  // The name the payment dialog shows as its PayWay, and the one CancelMobilePay takes to stop the
  // wait.
  const char* dialog;
  // The paths count requests and aim faults and scripted answers at one exchange. They must match
  // the relays' own mixed spelling, where two of Alipay's start in lower case and the third does
  // not.
  const char *create, *query, *refund;
};
// The tests tell the two relays apart by address (&relay == &kWx), not by a field. Keep passing
// these objects by reference or pointer: a copy of kWx would be taken for Alipay.
const Relay kWx{
    "WeChat",       "wxf", "WXF", kWxCode, "WX", "WX", "/api/V2MicroPay", "/api/V2OrderQuery",
    "/api/V2Refund"};
const Relay kAli{"Alipay",
                 "zfb",
                 "ZFB",
                 kAliCode,
                 "ZFB",
                 "ZFB",
                 "/api/V2TradePay",
                 "/api/v2tradeQuery",
                 "/api/v2traderefund"};

// Fixture for both relays: the real channels talk to two fakes that share one gateway and keep
// their own ledgers of charged and refunded fen. A test sets the buyer's behaviour and the faults,
// presses keys through the payment core, then compares the bill's rows with the ledger and the
// pending-order file.
class RelayTest : public pay::testing::PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    // The write-off looks for an already saved row of the same trade in this sale table, so it has
    // to exist before the first key is pressed.
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    // Pauses of milliseconds let a test wait for several query rounds in a fraction of a second.
    // The watch of 20 s is longer than the roughly 10 s that eventually() waits, so a watcher's
    // time does not run out before the test's own.
    ChannelTiming t;
    t.firstPause = 20ms;
    t.roundPause = 30ms;
    // The program's own limit: a loaded machine may take seconds to carry a request to a fake.
    // The cases of an answer later than the limit set a short one of their own.
    t.requestSeconds = 30;
    t.slowAfter = 300ms;
    t.slowPause = 60ms;
    t.watchFor = 20s;
    SetTimingForTest(t);
    ChannelSettings s;
    // The channels are pointed at the fakes' addresses and given the gateway's public key, since
    // the requests and answers carry encrypted parts that both sides must be able to open.
    s.zvpUrl = gate_.BaseUrl();
    s.zvpKey = gate_.PublicKeyPem();
    s.wxRelayUrl = wx_.BaseUrl();
    s.aliRelayUrl = ali_.BaseUrl();
    s.amountPiece = "q7Rt2mZx";
    SetSettingsForTest(s);
    Channels.Set(NewChannels());
    BindChannels();
    // The base fixture's pay ways plus one row for each relay. The full list is kept in ways_ so
    // that Ready() can put it back after a case has installed a shorter one.
    ways_ = gfunc::PayWayList.Get();
    for (auto [code, name] : {std::pair{"WXF", "微信支付"}, {"ZFB", "支付宝"}}) {
      model::TBdPaymentInfo w;
      w.PayWay = code;
      w.PayName = name;
      w.Rate = 1;
      ways_.push_back(w);
    }
    Ready();
    // Notices of a late payment come from a watcher's thread while the test's thread polls
    // notices(), hence the lock on both sides.
    NotifyCashier = [this](const std::string& text) {
      std::lock_guard lock(noticeMu_);
      notices_.push_back(text);
    };
  }
  // The watchers are stopped first: they may still call NotifyCashier, which captures this
  // fixture, and still send requests to the fakes. After that the hooks can be cleared and the
  // fakes' findings read without a late request changing them.
  void TearDown() override {
    StopWatchersForTest();
    SetSettingsForTest({});
    NotifyCashier = nullptr;
    CheckWriteOffBill = nullptr;
    // A violation is a request whose form the fake did not accept; one fails the test even when
    // the payment itself went through. The text after << is evaluated on failure alone, so front()
    // is not reached on an empty list.
    EXPECT_TRUE(wx_.Violations().empty()) << wx_.Violations().front();
    EXPECT_TRUE(ali_.Violations().empty()) << ali_.Violations().front();
    PayTest::TearDown();
  }

  // Both relays set up; no aggregated channel, so that a scanned code goes to its relay.
  void Ready() {
    gfunc::PayWayList.Set(ways_);
    // One account object supplies both relays' parameters: the WeChat fake's account carries the
    // Alipay fields as well. Cases that change the parameters or the pay ways call Ready() again
    // to undo it.
    const fakes::RelayAccount& a = wx_.Account();
    Settings({}, {{"wzf_appid", a.wxAppId},
                  {"wzf_mch_id", a.wxMchId},
                  {"wzf_sub_mch_id", a.wxSubMchId},
                  {"wzf_paternerkey", a.wxKey},
                  {"alipay_appid", a.aliAppId},
                  {"alipay_key", a.aliKey},
                  {"alipay_public_key", a.aliPublicKey}});
  }

  // The cast gives both branches the common base type; without it the conditional would have two
  // unrelated fake types and would not compile.
  fakes::RelayFake& fake(const Relay& r) {
    return &r == &kWx ? static_cast<fakes::RelayFake&>(wx_) : ali_;
  }

  // Returns copies of the open bill's rows with this pay way, in bill order, so a caller may keep
  // them while it opens the next bill.
  std::vector<model::TRmPayflow> rows(const std::string& way) {
    std::vector<model::TRmPayflow> out;
    for (const auto& r : Payment().PayList)
      if (r.PayWay == way) out.push_back(r);
    return out;
  }
  std::string logText() { return testing::LoggedText(); }
  std::vector<std::string> notices() {
    std::lock_guard lock(noticeMu_);
    return notices_;
  }
  template <class F>
  bool eventually(F done) {
    // Tries 1000 times with 10 ms between, about 10 s plus the time done() itself takes, and looks
    // once more after the last pause. It returns as soon as the condition holds, so the long limit
    // costs time just in a failing test.
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  // A bill of `amount` paid at once through the relay: the memo its row keeps.
  std::string PaidThrough(const Relay& r, float amount) {
    // Leaves the relay's buyer set to pay at once. An empty result means no row was written;
    // callers assert on it, because a function that returns a value cannot use the ASSERT macros
    // itself.
    fake(r).SetBuyer(Buyer::AtOnce);
    BillOf(amount);
    EXPECT_EQ(PayKey("rmb", r.code).Msg, "completed");
    auto paid = rows(r.way);
    return paid.empty() ? "" : paid[0].Memo;
  }

  // A return bill of `amount` whose source bill was paid through the relay under `memo`.
  void ReturnOf(const Relay& r, float amount, const std::string& memo,
                const std::string& flowNo = "000101260201") {
    // The bill is opened first, since the fields set below belong to it. The flow number matters:
    // the refund's record is found by it, so two returns in one test need different numbers or the
    // second would meet the first one's record.
    BillOf(amount, "B");
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->FlowNo = flowNo;
    model::TRmPayflow src;
    src.PayWay = r.way;
    // The source row claims the amount of the return, not what the trade was charged. A return of
    // 4 on a trade of 3 therefore passes the till's own look at the source and is left for the
    // relay to refuse.
    src.PayAmount = amount;
    src.Memo = memo;
    src.OperDate = "2026-01-01 10:00:00";
    gvar::PayPayData->ReturnSrcPayList = {src};
  }

  // Declared before the two relays because they are built from it and hold on to it; members are
  // destroyed in reverse order, so the gateway also outlives them.
  fakes::FakePayGate gate_{"82348679"};
  fakes::FakeWxRelay wx_{gate_};
  fakes::FakeAliRelay ali_{gate_};
  std::vector<model::TBdPaymentInfo> ways_;
  std::mutex noticeMu_;
  std::vector<std::string> notices_;
};

// Runs the plain payment for both relays, with and without a wait for the buyer, and follows one
// amount through all the places that must agree: bill row, relay's ledger, request form, dialog
// and log.
TEST_F(RelayTest, AScannedCodeIsPaidOnceThroughItsRelayAndRecordedUnderItsPayWay) {
  struct Case {
    const char* name;
    const Relay& relay;
    Buyer buyer;
    // How many queries the buyer takes to confirm. The test expects exactly this many requests on
    // the query path: 0 when the create's answer already says paid, 3 when the third query is the
    // first to say so.
    int queries;
    // Makes the Alipay fake report the finished state instead of the success state; the channel
    // must take both as paid. It is set in each round, so the last case's value does not leak into
    // another.
    bool finished;
  } cases[] = {
      {"WeChat paid at once", kWx, Buyer::AtOnce, 0, false},
      {"WeChat confirmed after two queries", kWx, Buyer::AfterQueries, 2, false},
      {"Alipay paid at once", kAli, Buyer::AtOnce, 0, false},
      {"Alipay confirmed after three queries", kAli, Buyer::AfterQueries, 3, false},
      {"Alipay reports the trade finished", kAli, Buyer::AfterQueries, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(c.buyer, c.queries);
    ali_.SetFinished(c.finished);
    f.ClearRequests();
    pages_->calls.clear();
    BillOf(12.34f);
    EXPECT_EQ(PayKey("rmb", c.relay.code).Msg, "completed");
    auto paid = rows(c.relay.way);
    ASSERT_EQ(paid.size(), 1u);
    // Amounts are compared as whole fen: the float 12.34f has no exact value, but Cents gives
    // 1234.
    EXPECT_EQ(Cents(paid[0].PayAmount), 1234);
    EXPECT_EQ(f.RequestsTo(c.relay.create).size(), 1u);
    EXPECT_EQ(f.RequestsTo(c.relay.query).size(), static_cast<size_t>(c.queries));
    // The memo is what a return by bill refunds by: our number for WeChat, Alipay's for Alipay.
    bool found = false;
    // The fake's book keeps the trades of earlier cases, as ClearRequests empties the request list
    // and not the book. The trade is therefore searched by the row's memo instead of taking the
    // last one.
    for (const auto& [no, t] : f.Trades()) {
      if ((&c.relay == &kWx ? t.outTradeNo : t.tradeNo) != paid[0].Memo) continue;
      found = true;
      EXPECT_EQ(t.chargedCents, 1234);
    }
    EXPECT_TRUE(found) << paid[0].Memo;
    auto dialogs = pages_->CallsOf("MobilePay");
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs.front().data["PayWay"], c.relay.dialog);
    EXPECT_EQ(dialogs.back().data["PayStatus"], 3);
  }
  // WeChat's amounts travel as bare whole fen.
  auto opened = wx_.Opened("/api/V2MicroPay");
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back()["total_fee"], 1234);
  // The same 12.34 yuan goes to Alipay as a yuan text, "12.34", where WeChat got the number 1234.
  // Mixing the two forms up would be wrong by a factor of 100.
  EXPECT_EQ(ali_.Opened("/api/V2TradePay").back()["total_amount"], "12.34");
  // The scanned codes reach no log whole, nor the merchant's keys.
  const std::string logs = logText();
  // Without this check an empty log would pass the search for secrets below without proving
  // anything.
  EXPECT_FALSE(logs.empty());
  for (const std::string& secret :
       {std::string(kWxCode), std::string(kAliCode), wx_.Account().wxKey, ali_.Account().aliKey}) {
    EXPECT_EQ(logs.find(secret), std::string::npos) << "the log holds " << secret;
  }
}

// The summaries of the log lines "<channel><exchange>,传入数据[...],结果数据[...]", in order: the
// request's and the answer's, each read as JSON (discarded when it is not).
struct LogSummary {
  Json request, result;
};
// Finds each opening mark, takes the request up to the closing mark and the answer up to the end
// of the log line. The opening mark includes the text right after the head, so "微信创建交易" does not
// also match the lines of "微信创建交易后查询". A line without its closing mark ends the search.
std::vector<LogSummary> summaries(const std::string& logs, const std::string& head) {
  std::vector<LogSummary> out;
  const std::string open = head + ",传入数据[", close = "],结果数据[";
  for (size_t at = logs.find(open); at != std::string::npos; at = logs.find(open, at + 1)) {
    const size_t from = at + open.size(), to = logs.find(close, from);
    if (to == std::string::npos) break;
    const size_t rest = to + close.size(), end = logs.find('\n', rest);
    // With no newline left, npos as the length takes the rest of the log. The loop below strips
    // the mark's closing bracket and a carriage return; an answer that is a JSON object ends in a
    // brace and loses nothing.
    std::string result = logs.substr(rest, end == std::string::npos ? end : end - rest);
    while (!result.empty() && (result.back() == '\r' || result.back() == ']')) result.pop_back();
    // The last argument turns parse exceptions off: text that is not JSON becomes a discarded
    // value, for which keysOf gives an empty list, so the comparison fails with a readable message
    // instead of a throw.
    out.push_back({Json::parse(logs.substr(from, to - from), nullptr, false),
                   Json::parse(result, nullptr, false)});
  }
  return out;
}

// The JSON type keeps insertion order, so comparing these lists checks the order of the summary's
// fields as well as their names.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  if (j.is_object())
    for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

// Pays and then partly returns a bill through each relay, and counts the log's summaries before
// and after. Fields are compared as exact lists, so a field added to a summary, such as a key,
// fails here until the lists are changed on purpose.
TEST_F(RelayTest, EachExchangeIsLoggedOnceWithASummaryOfWhatWasAskedAndNoKey) {
  // The four fields that open every request summary tested here; with() appends those of the
  // particular exchange.
  const std::vector<std::string> who{"softdog_id", "branch_no", "vrel_posid", "vrel_oper_id"};
  auto with = [&](std::initializer_list<const char*> more) {
    std::vector<std::string> k = who;
    k.insert(k.end(), more.begin(), more.end());
    return k;
  };
  const std::vector<std::string> wxAnswer{"return_code", "return_msg",   "result_code",
                                          "err_code",    "err_code_des", "transaction_id",
                                          "out_trade_no"},
      wxRefund{"return_code", "return_msg",   "result_code",  "transaction_id",
               "refund_id",   "out_trade_no", "out_refund_no"},
      aliAnswer{"code", "msg", "total_amount", "trade_no", "out_trade_no"};
  struct Case {
    const Relay& relay;
    const char* label;
    const char* refundSource;                // the name the refund's summary gives the paid trade
    const std::vector<std::string>& answer;  // the main fields of a payment's answer
    const std::vector<std::string>& refund;  // and of a refund's
  } cases[] = {{kWx, "微信", "out_trade_no", wxAnswer, wxRefund},
               {kAli, "支付宝", "trade_no", aliAnswer, aliAnswer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relay.name);
    fakes::RelayFake& f = fake(c.relay);
    const std::string label = c.label;
    // The log keeps growing over the cases, so the counts so far are taken first and each exchange
    // is expected to add exactly one.
    const size_t creates = summaries(logText(), label + "创建交易").size();
    const size_t queries = summaries(logText(), label + "创建交易后查询").size();
    const size_t refunds = summaries(logText(), label + "退货").size();
    // Confirmed after two rounds of the query loop, which is summed up once, after its end.
    f.SetBuyer(Buyer::AfterQueries, 2);
    BillOf(6);
    ASSERT_EQ(PayKey("rmb", c.relay.code).Msg, "completed");
    ASSERT_EQ(f.RequestsTo(c.relay.query).size(), 2u);
    const std::string memo = rows(c.relay.way).at(0).Memo;
    const std::string flowNo = &c.relay == &kWx ? "000101260201" : "000101260211";
    ReturnOf(c.relay, 2, memo, flowNo);
    ASSERT_EQ(PayKey(c.relay.key).Msg, "completed");

    const std::string logs = logText();
    auto create = summaries(logs, label + "创建交易");
    auto query = summaries(logs, label + "创建交易后查询");
    auto refund = summaries(logs, label + "退货");
    ASSERT_EQ(create.size(), creates + 1);
    ASSERT_EQ(query.size(), queries + 1);
    ASSERT_EQ(refund.size(), refunds + 1);
    const Json &asked = create.back().request, &looped = query.back().request,
               &refunded = refund.back().request;
    EXPECT_EQ(keysOf(asked), with({"flow_no", "out_trade_no", "payc_ver"}));
    EXPECT_EQ(keysOf(looped), with({"flow_no", "out_trade_no", "OrgTradeTime", "payc_ver"}));
    // The query must ask about the number the create was sent under, or it would report on some
    // other trade.
    EXPECT_EQ(asked["out_trade_no"], looped["out_trade_no"]);
    // The summary names the refund's number out_request_no for both relays, although WeChat's own
    // request calls it out_refund_no. Only the name of the paid trade differs between them.
    EXPECT_EQ(keysOf(refunded), with({"flow_no", c.refundSource, "payc_ver", "out_request_no",
                                      "total_amount", "refund_amount"}));
    EXPECT_EQ(refunded[c.refundSource], memo);
    EXPECT_EQ(refunded["flow_no"], flowNo);
    // The answers: their main fields; the query loop's last one is the paid trade.
    EXPECT_EQ(keysOf(query.back().result), c.answer);
    EXPECT_EQ(keysOf(refund.back().result), c.refund);
    if (&c.relay == &kAli) {
      // The bill of 6 is logged as "6.00": amounts appear as texts with two decimals, and the loop
      // further down requires text for all fields it visits.
      EXPECT_EQ(query.back().result["total_amount"], "6.00");
    }
    const Json* all[] = {&asked, &looped, &refunded, &query.back().result, &refund.back().result};
    for (const Json* j : all)
      for (const auto& [k, v] : j->items()) EXPECT_TRUE(v.is_string()) << k;
    for (const std::string& secret : {wx_.Account().wxKey, ali_.Account().aliKey})
      EXPECT_EQ(logs.find(secret), std::string::npos) << "the log holds " << secret;
  }
}

// Feeds the WeChat channel scripted create answers and checks which of three ways it goes: paid,
// failed with a text, or asked about. A refusal ends the call only when the sealed part bears it
// out; otherwise the trade may exist and must be queried.
TEST_F(RelayTest, WeChatCreateAnswersEndTheCallOrAreAskedAbout) {
  const char* kUnknownTrade = "订单不存在,如需支付,请重新扫码!";
  const Json kOk{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}};
  struct Case {
    const char* name;
    Json outer;
    // The encrypted part of the answer. Null sends none at all, while an empty object sends one
    // that opens but names no code; both leave a clear refusal unproved.
    Json inner;
    const char* msg;  // the key's answer
    // Whether the channel must have gone on to the query. Where it is true the message is that of
    // an unknown trade, because the fake has no trade to report.
    bool queried;
  } cases[] = {
      {"codes compared in upper case: the buyer is paying",
       Json{{"return_code", "success"}, {"result_code", "fail"}, {"err_code", "userpaying"}},
       Json{{"return_code", "success"}, {"result_code", "fail"}}, kUnknownTrade, true},
      {"another error code fails with the relay's text",
       Json{{"return_code", "SUCCESS"},
            {"result_code", "FAIL"},
            {"err_code", "AUTHCODEEXPIRE"},
            {"err_code_des", "二维码已过期,请刷新再试"}},
       Json{{"return_code", "SUCCESS"}, {"result_code", "FAIL"}}, "二维码已过期,请刷新再试", false},
      {"a refusal in clear without its inner part is asked about on its number",
       Json{{"return_code", "FAIL"}, {"return_msg", "签名错误"}}, nullptr, kUnknownTrade, true},
      {"a sealed part that names no code leaves the clear refusal asked about",
       Json{{"return_code", "FAIL"}, {"return_msg", "签名错误"}}, Json::object(), kUnknownTrade,
       true},
      {"a refusal the sealed part names fails", Json{{"return_code", "FAIL"}},
       Json{{"return_code", "FAIL"}, {"result_code", "FAIL"}}, "未知错误,支付失败!", false},
      {"an amount sent as a number cannot be read: asked about",
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}, {"total_fee", 1234}}, kOk,
       kUnknownTrade, true},
      {"a paid answer is paid", kOk, kOk, "completed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wx_.SetBuyer(Buyer::AtOnce);
    wx_.ClearRequests();
    BillOf(3);
    // A scripted create opens no trade in the book: the waiting loop's query then finds none.
    wx_.Script("/api/V2MicroPay", c.outer, c.inner);
    EXPECT_EQ(PayKey("rmb", kWxCode).Msg, c.msg);
    EXPECT_EQ(!wx_.RequestsTo("/api/V2OrderQuery").empty(), c.queried);
    // Written ahead and again at its end, whatever the answer.
    auto records = ReadOrderFile("WX", os::Now());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().PayWay, "WXF");
    // The first record has an empty state: it was written before the outcome was known, so a till
    // that dies in between still finds the number to ask about.
    EXPECT_EQ(records.front().State, "");
    PayKey("rmb", "3");  // cash ends the bill where the relay did not
  }
  // The scripted answers replaced the relay's work, so even the case that was told "paid" moved no
  // money in the ledger.
  EXPECT_EQ(wx_.ChargedCents(), 0);
}

// Checks the answers that end the waiting loop without payment. Each case first loses one query to
// a 502, which must not end the call, and then expects the wallet's state or error text as the
// key's message and no row on the bill.
TEST_F(RelayTest, QueryAnswersWhileTheBuyerConfirmsSettleTheCallAsTheWalletSays) {
  struct Case {
    const char* name;
    const Relay& relay;
    Json outer;
    Json inner;
    const char* failure;
  } cases[] = {
      {"WeChat closed", kWx,
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}, {"trade_state", "CLOSED"}},
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}}, "交易已关闭,支付失败!"},
      {"WeChat revoked", kWx,
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}, {"trade_state", "REVOKED"}},
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}}, "交易已被撤销!"},
      {"WeChat not paid", kWx,
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}, {"trade_state", "NOTPAY"}},
       Json{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}}, ""},
      {"WeChat relay refusal", kWx, Json{{"return_code", "FAIL"}, {"return_msg", "商户号错误"}},
       Json{{"return_code", "FAIL"}, {"result_code", ""}}, "商户号错误"},
      {"Alipay closed", kAli,
       Json{{"alipay_trade_query_response", {{"code", "10000"}, {"trade_status", "TRADE_CLOSED"}}}},
       nullptr, "交易已关闭!"},
      {"Alipay business failure", kAli,
       Json{{"alipay_trade_query_response",
             {{"code", "40004"}, {"msg", "Business Failed"}, {"sub_msg", "买家余额不足"}}}},
       nullptr, "40004Business Failed买家余额不足"},
      {"Alipay without a code", kAli, Json{{"alipay_trade_query_response", Json::object()}},
       nullptr, "未知结果!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(Buyer::Never, 0, 1s);
    // The first round is lost on the way (asked again), the second answers as the case says.
    f.SetFault(c.relay.query, FaultMode{Fault::ErrorStatus, 502, 0ms, 1});
    f.Script(c.relay.query, c.outer, c.inner);
    BillOf(4);
    EXPECT_EQ(PayKey("rmb", c.relay.code).Msg, c.failure);
    EXPECT_TRUE(rows(c.relay.way).empty());
    // Cash of the full 4 closes the bill, so the next case starts from a fresh one.
    PayKey("rmb", "4");
    StopWatchersForTest();  // the trade's watcher would take the next case's answers
  }
  StopWatchersForTest();
  EXPECT_EQ(wx_.ChargedCents() + ali_.ChargedCents(), 0);
}

// A paid answer counts only when it names the trade asked about and the bill's amount. Each case
// breaks one or both of these, and the call must keep waiting until the real trade is confirmed,
// which then gives exactly one row.
TEST_F(RelayTest, APaidQueryAnswerAboutAnotherTradeOrAmountIsNotBelievedAndThePollingGoesOn) {
  // The sealed part is in order in all the WeChat cases, so what makes the answer unacceptable is
  // the number or the amount in the clear part.
  const Json kWxInner{{"return_code", "SUCCESS"}, {"result_code", "SUCCESS"}};
  // The fee is a text in fen: "400" is the bill's 4 yuan, so those cases differ in the trade
  // number alone, while "1" has the right number and the wrong amount. An empty number leaves the
  // field out.
  auto wxPaid = [](const std::string& no, const std::string& fee) {
    Json j{{"return_code", "SUCCESS"},
           {"result_code", "SUCCESS"},
           {"trade_state", "SUCCESS"},
           {"transaction_id", "4200009999"},
           {"total_fee", fee}};
    if (!no.empty()) j["out_trade_no"] = no;
    return j;
  };
  // The amount is in yuan and is passed as JSON, so a case can send 4, 0.01 or -4 as a bare
  // number. The body sits one level deeper than WeChat's, under the response's name.
  auto aliPaid = [](const std::string& no, Json amount) {
    Json body{{"code", "10000"},
              {"msg", "Success"},
              {"trade_status", "TRADE_SUCCESS"},
              {"trade_no", "2099010122001499999"},
              {"total_amount", amount}};
    if (!no.empty()) body["out_trade_no"] = no;
    return Json{{"alipay_trade_query_response", body}, {"sign", "x"}};
  };
  struct Case {
    const char* name;
    const Relay& relay;
    // The hostile answer for the trade asked about.
    std::function<Json(const std::string& asked)> outer;
  } cases[] = {
      {"WeChat: another trade", kWx, [&](const std::string&) { return wxPaid("X0001", "400"); }},
      {"WeChat: one fen", kWx, [&](const std::string& no) { return wxPaid(no, "1"); }},
      {"WeChat: no trade named", kWx, [&](const std::string&) { return wxPaid("", "400"); }},
      {"WeChat: no amount", kWx, [&](const std::string& no) { return wxPaid(no, "abc"); }},
      {"Alipay: another trade at one fen", kAli,
       [&](const std::string&) { return aliPaid("X0001", 0.01); }},
      {"Alipay: one fen", kAli, [&](const std::string& no) { return aliPaid(no, 0.01); }},
      {"Alipay: no trade named", kAli, [&](const std::string&) { return aliPaid("", 4); }},
      {"Alipay: a negative amount", kAli, [&](const std::string& no) { return aliPaid(no, -4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(Buyer::OnWord);
    f.ClearRequests();
    const int64_t charged = f.ChargedCents();
    BillOf(4);
    model::ResultData r;
    // The key blocks until the trade is settled, so it runs on its own thread; r is read after the
    // join, when that thread can no longer write it.
    std::thread tender([&] { r = PayKey("rmb", c.relay.code); });
    // Once a query has arrived, the create is answered and the order is on file, so the newest
    // record holds the number that the scripted answer needs.
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo(c.relay.query).empty(); }));
    const std::string no = LatestOrders(c.relay.file).back().OutTradeNo;
    f.Script(c.relay.query, c.outer(no), &c.relay == &kWx ? kWxInner : Json(nullptr));
    // Two more rounds: the hostile answer has been read, and the polling went on past it.
    const size_t asked = f.RequestsTo(c.relay.query).size();
    ASSERT_TRUE(eventually([&] { return f.RequestsTo(c.relay.query).size() >= asked + 2; }));
    EXPECT_TRUE(rows(c.relay.way).empty());
    ASSERT_TRUE(f.Confirm(no));
    tender.join();
    EXPECT_EQ(r.Msg, "completed");
    auto paid = rows(c.relay.way);
    ASSERT_EQ(paid.size(), 1u);
    const fakes::FakeTrade trade = f.Trades().at(no);
    EXPECT_EQ(paid[0].Memo, &c.relay == &kWx ? trade.outTradeNo : trade.tradeNo);
    EXPECT_EQ(Cents(paid[0].PayAmount), 400);
    // Charged 400 and refunded 0: the disbelieved answer led neither to a second payment nor to a
    // refund of the real one.
    EXPECT_EQ(f.ChargedCents() - charged, 400);
    EXPECT_EQ(f.RefundedCents(), 0);
  }
}

// The relay charges, but the echo in its first answer does not match the request's random text.
// The channel may take that answer neither as paid nor as failed; the query then finds the trade
// paid and the ledger shows 600 fen charged once.
TEST_F(RelayTest, AnAnswerWithAnotherRandomTextIsNotTrustedButAskedAbout) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    fakes::RelayFake& f = fake(*r);
    f.SetBuyer(Buyer::AtOnce);
    f.SpoilEcho(r->create, 1);
    BillOf(6);
    EXPECT_EQ(PayKey("rmb", r->code).Msg, "completed");
    EXPECT_EQ(rows(r->way).size(), 1u);
    EXPECT_GE(f.RequestsTo(r->query).size(), 1u);
    EXPECT_EQ(f.ChargedCents(), 600);
  }
}

TEST_F(RelayTest, LostOrLateCreateAnswersAreAskedAboutAndChargeOnce) {
  struct Case {
    const char* name;
    const Relay& relay;
    // In order: the kind of fault, the HTTP status, the delay and how many answers it spoils. The
    // "After" kinds let the relay do its work first, so the money has moved although the till does
    // not learn of it.
    FaultMode fault;
    // A late answer comes after 3.5 s against a limit of 3 s and so misses it by half a second.
    // The lost ones keep 30 s, as their outcome does not depend on the limit.
    int limit;  // the request's limit in seconds
  } cases[] = {
      {"WeChat answer lost", kWx, FaultMode{Fault::LostAfter, 500, 0ms, 1}, 30},
      {"WeChat answer late", kWx, FaultMode{Fault::LateAfter, 500, 3500ms, 1}, 3},
      {"Alipay answer lost", kAli, FaultMode{Fault::LostAfter, 500, 0ms, 1}, 30},
      {"Alipay answer late", kAli, FaultMode{Fault::LateAfter, 500, 3500ms, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the current timing and changes one field, so the short pauses of SetUp stay in
    // force.
    ChannelTiming t = Timing();
    t.requestSeconds = c.limit;
    SetTimingForTest(t);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(Buyer::AtOnce);
    f.SetFault(c.relay.create, c.fault);
    const int64_t before = f.ChargedCents();
    BillOf(5);
    EXPECT_EQ(PayKey("rmb", c.relay.code).Msg, "completed");
    EXPECT_EQ(rows(c.relay.way).size(), 1u);
    EXPECT_EQ(f.ChargedCents() - before, 500);
    // The create goes out once even though its answer is missing: the channel finds the outcome by
    // query, since sending the payment again could charge the buyer twice.
    EXPECT_EQ(f.RequestsTo(c.relay.create).size(), 1u);
    f.ClearRequests();
  }
}

// After a cancel the call returns at once, but a watcher goes on asking about the trade. When the
// buyer confirms after all, the watcher refunds the full amount, marks the order and tells the
// cashier, and the bill stays free for cash.
TEST_F(RelayTest, ACancelledPaymentThatTheBuyerConfirmsLaterIsRefundedOnce) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    fakes::RelayFake& f = fake(*r);
    f.SetBuyer(Buyer::OnWord);
    BillOf(9.9f);
    model::ResultData res;
    std::thread tender([&] { res = PayKey("rmb", r->code); });
    // Waiting for the first query makes sure that the trade is open at the relay; cancelled
    // earlier, ConfirmAll might find nothing to confirm.
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo(r->query).empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(r->dialog).Code, 0);
    tender.join();
    EXPECT_EQ(res.Msg, kCancelledText);
    EXPECT_TRUE(rows(r->way).empty());
    ASSERT_EQ(f.ConfirmAll(), 1);
    ASSERT_TRUE(eventually([&] { return f.RefundedCents() == 990; }));
    EXPECT_EQ(f.ChargedCents(), 990);
    // The notices add up over both rounds: one after WeChat, two after Alipay. They are awaited
    // separately because the ledger can change before the cashier is told.
    ASSERT_TRUE(eventually([&] { return notices().size() == (r == &kWx ? 1u : 2u); }));
    EXPECT_EQ(notices().back(), "线上支付[9.90]已到账,已原路退款!");
    auto latest = LatestOrders(r->file);
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].State, "refunded");
    EXPECT_EQ(PayKey("rmb", "9.9").Msg, "completed");
  }
}

// Two returns on one trade of 8: first 3 with one lost answer, then 2 with three. The relay
// recognises a repeated refund number, so the ledger goes to 300 and then 500 however often the
// request is sent.
TEST_F(RelayTest, AReturnByBillRefundsOnceUnderOneNumberThroughLostAndUnknownAnswers) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    fakes::RelayFake& f = fake(*r);
    const std::string memo = PaidThrough(*r, 8);
    ASSERT_FALSE(memo.empty());
    // The refund's answer is lost once: resent under the same number, refunded once.
    // Each relay's return is a bill of its own.
    const std::string first = r == &kWx ? "000101260201" : "000101260211";
    const std::string second = r == &kWx ? "000101260202" : "000101260212";
    ReturnOf(*r, 3, memo, first);
    f.SetFault(r->refund, FaultMode{Fault::LostAfter, 500, 0ms, 1});
    EXPECT_EQ(PayKey(r->key).Msg, "completed");
    EXPECT_EQ(rows(r->way).size(), 1u);
    EXPECT_EQ(f.RefundedCents(), 300);
    auto sent = f.RequestsTo(r->refund);
    // The lost one and its repeat. The three faults further down use up all sendings of one
    // attempt, and the key then has to report an open outcome.
    ASSERT_EQ(sent.size(), 2u);
    // No answer at all: the bill is told the outcome is open, and the retry settles it once.
    ReturnOf(*r, 2, memo, second);
    f.SetFault(r->refund, FaultMode{Fault::LostAfter, 500, 0ms, 3});
    EXPECT_EQ(PayKey(r->key).Msg, kRefundUnknownText);
    EXPECT_TRUE(rows(r->way).empty());
    EXPECT_EQ(f.RefundedCents(), 500);  // the relay did refund: only its answers were lost
    EXPECT_EQ(PayKey("rmb", "2").Msg, kRefundBoundText);  // cash would pay it twice
    EXPECT_TRUE(rows("RMB").empty());
    EXPECT_EQ(PayKey(r->key).Msg, "completed");
    EXPECT_EQ(f.RefundedCents(), 500);
    f.ClearRequests();
  }
}

// A refusal in clear text is no proof that nothing moved: here the relay has refunded before the
// answer is replaced. The channel must treat such answers as unknown, hold the return to this pay
// way, and settle it later under the same number.
TEST_F(RelayTest, ARefundRefusedInClearAfterTheRelayRefundedStaysOpenAndCashCannotPayItAgain) {
  struct Case {
    const char* name;
    const Relay& relay;
    std::string body;  // what the refund's answer is replaced by, once the relay refunded
  } cases[] = {
      {"WeChat FAIL return code", kWx,
       Json{{"return_code", "FAIL"}, {"return_msg", "系统繁忙,请稍后再试"}}.dump()},
      {"WeChat system error", kWx,
       Json{{"return_code", "SUCCESS"},
            {"result_code", "FAIL"},
            {"err_code", "SYSTEMERROR"},
            {"return_msg", "系统错误"}}
           .dump()},
      {"Alipay system error", kAli,
       Json{{"alipay_trade_refund_response",
             {{"code", "40004"},
              {"msg", "Business Failed"},
              {"sub_code", "ACQ.SYSTEM_ERROR"},
              {"sub_msg", "系统错误"}}}}
           .dump()},
      {"Alipay code of its own", kAli,
       Json{{"alipay_trade_refund_response", {{"code", "40004"}, {"msg", "Business Failed"}}}}
           .dump()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    const std::string memo = PaidThrough(c.relay, 8);
    ASSERT_FALSE(memo.empty());
    const int64_t refunded = f.RefundedCents();
    // The counter gives each case its own flow number, 01 to 04 at the end, so no case finds the
    // refund record of the one before.
    ReturnOf(c.relay, 2, memo, logger::Format("0001012604%02d", ++n));
    // Every sending of the first attempt refunds (once, by its number) and is answered so.
    f.SetFault(c.relay.refund, FaultMode{Fault::ReplacedAfter, 500, 0ms, 3, 0, c.body});
    f.ClearRequests();
    EXPECT_EQ(PayKey(c.relay.key).Msg, kRefundUnknownText);
    EXPECT_EQ(f.RefundedCents() - refunded, 200);
    // The cashier's next keys: cash would pay the customer back twice, leaving would lose it.
    EXPECT_EQ(PayKey("rmb", "2").Msg, kRefundBoundText);
    EXPECT_EQ(PayKey("exit").Msg, kRefundBoundText);
    EXPECT_TRUE(Payment().PayList.empty());
    // The channel's key settles it under the same number: the relay's ledger is the row.
    EXPECT_EQ(PayKey(c.relay.key).Msg, "completed");
    ASSERT_EQ(rows(c.relay.way).size(), 1u);
    // The sign is dropped because the row belongs to a return; the size, 200 fen, is what must
    // match the ledger.
    EXPECT_EQ(Cents(std::fabs(rows(c.relay.way)[0].PayAmount)), 200);
    EXPECT_TRUE(rows("RMB").empty());
    EXPECT_EQ(f.RefundedCents() - refunded, 200);
    auto sent = f.RequestsTo(c.relay.refund);
    // Three sendings of the first attempt, all answered with the replaced body, and one of the
    // second key press, which got the relay's real answer.
    ASSERT_EQ(sent.size(), 4u);
    // The relays name the refund's number differently. All four bodies must carry the same value,
    // as a new number would be a new refund to the relay.
    const std::string key = &c.relay == &kWx ? "out_refund_no" : "out_request_no";
    for (const auto& r : sent)
      EXPECT_EQ(Json::parse(r.body).value(key, ""), Json::parse(sent[0].body).value(key, ""));
  }
}

// The counterpart of the open refund: when the relay's refusal is definite, the channel sends no
// repeat, shows the relay's text and lets go of the return, so cash may pay it.
TEST_F(RelayTest, ARefundTheRelayRefusesDefinitelyEndsAndTheNextTenderIsFree) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    fakes::RelayFake& f = fake(*r);
    const std::string memo = PaidThrough(*r, 3);
    ASSERT_FALSE(memo.empty());
    const int64_t refunded = f.RefundedCents();
    // More back than the trade was paid: the relay refuses, nothing moved.
    ReturnOf(*r, 4, memo, r == &kWx ? "000101260431" : "000101260432");
    f.ClearRequests();
    EXPECT_EQ(PayKey(r->key).Msg,
              r == &kWx ? "退款金额超出可退金额" : "累计退款金额大于支付金额或退款金额无效!");
    EXPECT_EQ(f.RequestsTo(r->refund).size(), 1u);
    EXPECT_EQ(f.RefundedCents(), refunded);
    EXPECT_EQ(PayKey("rmb", "4").Msg, "completed");
    EXPECT_EQ(rows("RMB").size(), 1u);
  }
}

// The same doubt on the paying side: the relay charged, then its answer was replaced by a refusal.
// The channel has to query before it gives up; failing at once would leave the buyer charged and
// the bill unpaid.
TEST_F(RelayTest, ACreateRefusedInClearAfterTheRelayChargedIsAskedAboutAndPaysTheBillOnce) {
  struct Case {
    const char* name;
    const Relay& relay;
    std::string body;  // what the create's answer is replaced by, once the relay charged
  } cases[] = {
      {"WeChat FAIL return code without its sealed part", kWx,
       Json{{"return_code", "FAIL"}, {"return_msg", "系统繁忙,请稍后再试"}}.dump()},
      {"Alipay system error in clear", kAli,
       Json{{"alipay_trade_pay_response",
             {{"code", "40004"},
              {"msg", "Business Failed"},
              {"sub_code", "ACQ.SYSTEM_ERROR"},
              {"sub_msg", "系统错误"}}}}
           .dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(Buyer::AtOnce);
    const int64_t charged = f.ChargedCents(), refunded = f.RefundedCents();
    f.SetFault(c.relay.create, FaultMode{Fault::ReplacedAfter, 500, 0ms, 1, 0, c.body});
    f.ClearRequests();
    BillOf(4);
    EXPECT_EQ(PayKey("rmb", c.relay.code).Msg, "completed");
    EXPECT_FALSE(f.RequestsTo(c.relay.query).empty());
    EXPECT_EQ(f.ChargedCents() - charged, 400);
    ASSERT_EQ(rows(c.relay.way).size(), 1u);
    EXPECT_EQ(Cents(rows(c.relay.way)[0].PayAmount), 400);
    EXPECT_TRUE(rows("RMB").empty());
    // The order's last state agrees with the row, so a later start has nothing left to settle for
    // this trade.
    EXPECT_EQ(LatestOrders(c.relay.file).back().State, "paid");
    EXPECT_EQ(f.RefundedCents(), refunded);
  }
}

// As above, but the buyer has not confirmed when the cashier cancels. The refused create must
// still leave a watched trade behind, or the later payment would stay with the merchant while cash
// is taken too.
TEST_F(RelayTest, ACreateRefusedInClearWhoseTradeTurnsOutPaidAfterTheCancelIsRefunded) {
  struct Case {
    const char* name;
    const Relay& relay;
    std::string body;
  } cases[] = {
      {"WeChat", kWx, Json{{"return_code", "FAIL"}, {"return_msg", "系统繁忙,请稍后再试"}}.dump()},
      {"Alipay", kAli,
       Json{{"alipay_trade_pay_response",
             {{"code", "40004"}, {"msg", "Business Failed"}, {"sub_code", "ACQ.SYSTEM_ERROR"}}}}
           .dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    f.SetBuyer(Buyer::OnWord);
    const int64_t charged = f.ChargedCents(), refunded = f.RefundedCents();
    f.SetFault(c.relay.create, FaultMode{Fault::ReplacedAfter, 500, 0ms, 1, 0, c.body});
    f.ClearRequests();
    BillOf(4);
    model::ResultData res;
    // Set when the key returns, so the wait below also ends if the call gave up without a query.
    // It is atomic because two threads use it.
    std::atomic<bool> ended = false;
    std::thread tender([&] {
      res = PayKey("rmb", c.relay.code);
      ended = true;
    });
    // The trade is asked about while the buyer has still to confirm.
    EXPECT_TRUE(eventually([&] { return !f.RequestsTo(c.relay.query).empty() || ended; }));
    EXPECT_EQ(Channels->CancelMobilePay(c.relay.dialog).Code, 0);
    tender.join();
    ASSERT_FALSE(f.RequestsTo(c.relay.query).empty());
    EXPECT_EQ(res.Msg, kCancelledText);
    // The buyer confirms after the cashier gave up: the watcher sees it and gives it back.
    ASSERT_EQ(f.ConfirmAll(), 1);
    ASSERT_TRUE(eventually([&] { return f.RefundedCents() - refunded == 400; }));
    EXPECT_EQ(f.ChargedCents() - charged, 400);
    EXPECT_TRUE(eventually([&] { return LatestOrders(c.relay.file).back().State == "refunded"; }));
    // Cash then takes the bill: the buyer paid once.
    EXPECT_EQ(PayKey("rmb", "4").Msg, "completed");
    EXPECT_TRUE(rows(c.relay.way).empty());
    EXPECT_EQ(rows("RMB").size(), 1u);
  }
}

// Cancelling the wait for a refund does not undo the refund. The return stays bound to its channel
// while the outcome is open and also after it is known, until the channel's own key writes the
// row.
TEST_F(RelayTest, ARefundWhoseWaitIsCancelledBindsTheReturnUntilItsOwnKeyGivesItItsRow) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    fakes::RelayFake& f = fake(*r);
    const std::string memo = PaidThrough(*r, 8);
    ASSERT_FALSE(memo.empty());
    const std::string flowNo = r == &kWx ? "000101260221" : "000101260222";
    ReturnOf(*r, 3, memo, flowNo);
    // The relay refunds at once but its answer comes after the request's limit; the cashier
    // gives up waiting meanwhile, and the second sending under the same number settles it.
    ChannelTiming t = Timing();
    // The answer comes after 1.5 s, past this limit of 1 s, so the first sending counts as
    // unanswered and the second one brings the result.
    t.requestSeconds = 1;
    SetTimingForTest(t);
    f.SetFault(r->refund, FaultMode{Fault::LateAfter, 500, 1500ms, 1});
    f.ClearRequests();
    model::ResultData cancelled;
    std::thread tender([&] { cancelled = PayKey(r->key); });
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo(r->refund).empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(r->dialog).Code, 0);
    tender.join();
    EXPECT_EQ(cancelled.Msg, kRefundCancelledText);
    // The text for a cancelled payment promises money back if the buyer has paid; on a return that
    // would be untrue, so it must not appear here.
    EXPECT_EQ(cancelled.Msg.find("如已付款将原路退款"), std::string::npos);
    EXPECT_EQ(f.RefundedCents(), 300);
    // Whether the refund's outcome is still open or already told, nothing else settles it.
    for (int told = 0; told < 2; ++told) {
      if (told) {
        ASSERT_TRUE(eventually([&] {
          for (const PendingOrder& o : LatestOrders(r->file))
            if (IsRefundRecord(o) && o.FlowNo == flowNo) return o.State == "refunded";
          return false;
        }));
      }
      EXPECT_EQ(PayKey("rmb", "3").Msg, kRefundBoundText);
      EXPECT_EQ(PayKey("exit").Msg, kRefundBoundText);
      EXPECT_EQ(PayKey("aca").Msg, kRefundBoundText);
      EXPECT_TRUE(Payment().PayList.empty());
    }
    // The channel's key takes the row from the record: no new refund.
    EXPECT_EQ(PayKey(r->key).Msg, "completed");
    EXPECT_EQ(rows(r->way).size(), 1u);
    EXPECT_TRUE(rows("RMB").empty());
    // Sent twice under one number, refunded once.
    EXPECT_EQ(f.RequestsTo(r->refund).size(), 2u);
    EXPECT_EQ(f.RefundedCents(), 300);
    f.ClearRequests();
    // Back to the long limit, or the next relay's opening payment would run under 1 s and could
    // time out on a loaded machine.
    t.requestSeconds = 30;
    SetTimingForTest(t);
  }
}

// Calls the channel directly, past the key handling, to check its own preconditions: a source
// bill, a source row of the same pay way with a memo, complete parameters and a pay-way row. Each
// failure gives its text before anything is sent.
TEST_F(RelayTest, ReturnRefusalsBeforeTheRelaySendNothing) {
  struct Case {
    const char* name;
    const Relay& relay;
    std::function<void()> arrange;
    const char* msg;
  } cases[] = {
      {"WeChat without a source bill", kWx, [this] { BillOf(2, "B"); }, "非按单退货不能退微信!"},
      {"Alipay without a source bill", kAli, [this] { BillOf(2, "B"); }, "非按单退货不能退支付宝!"},
      {"WeChat source paid otherwise", kWx, [this] { ReturnOf(kAli, 2, "2024100001"); },
       "原单未使用微信支付,不能退微信!"},
      {"Alipay source without its number", kAli, [this] { ReturnOf(kAli, 2, ""); },
       "原单未使用支付宝支付,不能退支付宝!"},
      {"WeChat not set up", kWx,
       [this] {
         Settings({}, {{"wzf_appid", "a"}});
         BillOf(2);
       },
       "未开通微信支付,请到后台设置!"},
      {"Alipay row missing", kAli,
       [this] {
         auto ways = ways_;
         // Removes Alipay's row from a copy; ways_ keeps the full list for Ready() at the end of
         // the round.
         std::erase_if(ways, [](const auto& w) { return w.PayWay == "ZFB"; });
         gfunc::PayWayList.Set(ways);
         BillOf(2);
       },
       "支付宝支付方式数据不完整!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    CallFuncParam k;
    k.Input = c.relay.code;
    ChannelTender t = Channels->Pay(c.relay.way, k, 2);
    EXPECT_FALSE(t.Paid);
    EXPECT_EQ(t.Msg, c.msg);
    Ready();
  }
  EXPECT_TRUE(wx_.Requests().empty());
  EXPECT_TRUE(ali_.Requests().empty());
}

// Builds a trade that was paid after its cancel and that no row records, then books it on a new
// bill through the write-off dialog. Covers the amount check, the cloud check and the refusal of a
// second write-off.
TEST_F(RelayTest, AnOpenOrderIsWrittenOffOnceWhenItsChecksPass) {
  struct Case {
    const char* name;
    const Relay& relay;
    const char* product;  // "3" the cloud flavour
    // What the cloud check answers: a code, where 0 allows the write-off, and the text shown
    // otherwise. In the first case it would refuse, yet the write-off passes, which shows that
    // this product type does not consult it.
    WriteOffCheck cloud;
    // The new bill's amount against the trade's 7.00; a difference of one fen, 7.01, is already
    // refused.
    float amount;
    bool paid;
    const char* failure;
  } cases[] = {
      {"back office: no cloud check", kWx, "1", {1, "never asked"}, 7, true, ""},
      {"cloud flavour without a session",
       kAli,
       "3",
       {1, "查询线上核销单出错,请稍候重试！"},
       7,
       false,
       "查询线上核销单出错,请稍候重试！"},
      {"cloud flavour allows it", kAli, "3", {0, ""}, 7, true, ""},
      {"another amount", kWx, "1", {0, ""}, 7.01f, false, "金额不一致,不能核销!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    // A trade left open by a cancel, then paid while the cashier took another tender: its
    // watcher stops with the test's stop, so that the write-off finds it paid and unrecorded.
    f.SetBuyer(Buyer::OnWord);
    f.ClearRequests();
    BillOf(7);
    std::thread tender([&] { PayKey("rmb", c.relay.code); });
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo(c.relay.query).empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(c.relay.dialog).Code, 0);
    tender.join();
    // Must come before ConfirmAll: a running watcher would see the payment and refund it, and
    // there would be nothing to write off.
    StopWatchersForTest();
    ASSERT_EQ(f.ConfirmAll(), 1);
    gvar::CurProductType.Set(c.product);
    CheckWriteOffBill = [&](const std::string&) { return c.cloud; };
    const std::string no = LatestOrders(c.relay.file).back().OutTradeNo;
    // Prepares the cashier's choice in the dialog before the key that opens it is pressed.
    pages_->Answer("MobilePayHX", Json(no));
    BillOf(c.amount);
    model::ResultData r = PayKey(c.relay.key);
    EXPECT_EQ(rows(c.relay.way).size(), c.paid ? 1u : 0u);
    if (!c.paid) {
      EXPECT_EQ(r.Msg, c.failure);
    }
    // The dialog offered the open order.
    auto hx = pages_->CallsOf("MobilePayHX");
    ASSERT_FALSE(hx.empty());
    EXPECT_EQ(hx.back().data["Orders"][0]["out_trade_no"], no);
    EXPECT_EQ(hx.back().data["Orders"][0]["total_amount"], "7.00");
    if (c.paid) {
      // Once its bill is saved, a second write-off of the same trade on the next bill finds
      // its row.
      auto saved = db::SaleDb()->Exec(
          "insert into t_rm_payflow(flow_id, flow_no, branch_no, oper_id, pay_way, memo) "
          "values(1, ?, '0001', '1001', ?, ?)",
          {std::string("000101260101"), std::string(c.relay.way), rows(c.relay.way).at(0).Memo});
      ASSERT_TRUE(saved.ok()) << saved.status().message();
      StopWatchersForTest();  // the first write-off's worker ends after its call was released
      BillOf(c.amount);
      EXPECT_EQ(PayKey(c.relay.key).Msg, "单号已存在,不能核销!");
      EXPECT_TRUE(rows(c.relay.way).empty());
      // Empties the table again so that a saved row from this case cannot be met by the next one.
      ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    }
    EXPECT_EQ(f.RefundedCents(), 0);
    // 8 covers both 7 and 7.01, so any bill a case leaves unpaid is closed before the next one.
    PayKey("rmb", "8");
    gvar::CurProductType.Set("");
  }
}

// Puts orders on file by hand and tries to write them off. The amounts match, so the order's time
// is the one thing that can refuse, and it does so before the relay is asked.
TEST_F(RelayTest, AnOrderOlderThanTwoDaysOrWithoutItsTimeIsNotWrittenOff) {
  struct Case {
    const char* name;
    // Null stands for a time worked out when the test runs: 49 hours back, one hour past the limit
    // of 48.
    const char* orderTime;
    const char* failure;
  } cases[] = {
      {"without leading zeros", "2026-1-01 10:00:00", "订单创建时间异常,不能核销!"},
      {"49 hours old", nullptr, "订单创建超过48小时,不能核销!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string when = c.orderTime ? c.orderTime : "";
    if (!c.orderTime) {
      std::time_t t = os::ToTimeT(os::Now() - std::chrono::hours(49));
      std::tm tm{};
      localtime_r(&t, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
      when = buf;
    }
    // The first two letters of the case's name make the order number differ per case, so the
    // second case does not find the first one's record.
    PendingOrder o{"00000001" + std::string(c.name).substr(0, 2),
                   "",
                   "F1",
                   SealAmount("7.00"),
                   when,
                   "WXF",
                   "",
                   ""};
    ASSERT_TRUE(WriteOrder(o, "WX").ok());
    pages_->Answer("MobilePayHX", Json(o.OutTradeNo));
    BillOf(7);
    EXPECT_EQ(PayKey("wxf").Msg, c.failure);
    EXPECT_TRUE(wx_.RequestsTo("/api/V2OrderQuery").empty());
  }
}

// Plays a till killed between cancel and payment, then started again. If the saved bill still
// needs the money, the trade becomes its row; if the bill is gone or already paid in full, the
// trade is refunded.
TEST_F(RelayTest, ATradeThatABillStillWaitsForIsItsRowAfterARestartAndAnyOtherIsRefunded) {
  struct Case {
    const char* name;
    const Relay& relay;
    bool billKept;  // the bill's record outlived the kill
    // The bill's record holds a row that pays it (the cashier took another tender meanwhile).
    bool paidOtherwise = false;
  } cases[] = {
      {"WeChat, bill kept", kWx, true},
      {"Alipay, bill kept", kAli, true},
      {"WeChat, bill gone", kWx, false},
      {"WeChat, bill kept and paid by another row", kWx, true, true},
      {"Alipay, bill kept and paid by another row", kAli, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RelayFake& f = fake(c.relay);
    // A payment the cashier gave up on, whose watcher a kill stopped; the buyer then confirms.
    f.SetBuyer(Buyer::OnWord);
    f.ClearRequests();
    const int64_t charged = f.ChargedCents(), refunded = f.RefundedCents();
    BillOf(6.5f);
    // A copy of the bill as it stood before the payment, taken under the bill's lock. It is what a
    // restart would find on disk, so it holds no row of the trade.
    PendingBill record;
    {
      std::lock_guard lock(gvar::BillLock);
      // The case's index, 0 to 4, completes the flow number and ties record, bill and trade
      // together for this case.
      gvar::PayPayData->FlowNo = "00010126030" + std::to_string(&c - cases);
      record.FlowNo = gvar::PayPayData->FlowNo;
      record.Bill = *gvar::PaySaleData;
      record.Pay = *gvar::PayPayData;
    }
    std::thread tender([&] { PayKey("rmb", c.relay.code); });
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo(c.relay.query).empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(c.relay.dialog).Code, 0);
    tender.join();
    StopWatchersForTest();
    ASSERT_EQ(f.ConfirmAll(), 1);
    if (c.paidOtherwise) {
      model::TRmPayflow cash;
      cash.FlowNo = record.FlowNo;
      cash.PayWay = "RMB";
      cash.SellWay = "A";
      // Cash for the full 6.5 leaves nothing due, so the trade of the same amount has no room on
      // the bill.
      cash.PayAmount = cash.ConvertAmt = 6.5f;
      record.Pay.PayList.push_back(cash);
    }
    if (c.billKept) {
      ASSERT_TRUE(WritePending(record).ok());
    }
    {
      std::lock_guard lock(gvar::BillLock);
      // Drops the bills from memory as a restart does. What ResumeWithTrades can use from here on
      // is the pending bill and the order file.
      gvar::CurSaleData = gvar::PaySaleData = nullptr;
      gvar::CurPayData = gvar::PayPayData = nullptr;
    }
    const size_t noticed = notices().size();
    ResumeWithTrades();
    if (c.paidOtherwise) {
      // The bill keeps its own row; the trade, which no row can hold whole, is given back.
      ASSERT_TRUE(eventually([&] { return f.RefundedCents() - refunded == 650; }));
      auto b = ReadPending(record.FlowNo);
      ASSERT_TRUE(b.has_value());
      ASSERT_EQ(b->Pay.PayList.size(), 1u);
      EXPECT_EQ(b->Pay.PayList[0].PayWay, "RMB");
      ASSERT_TRUE(
          eventually([&] { return LatestOrders(c.relay.file).back().State == "refunded"; }));
      RemovePending(record.FlowNo);
    } else if (c.billKept) {
      // The row is in the bill's record (and in the bill when it was reopened).
      std::vector<model::TRmPayflow> paid;
      // Read without waiting: the row must be in the saved bill by the time ResumeWithTrades
      // returns, so that another kill right after it would not lose the payment.
      if (auto b = ReadPending(record.FlowNo))
        for (const auto& row : b->Pay.PayList)
          if (row.PayWay == c.relay.way) paid.push_back(row);
      ASSERT_EQ(paid.size(), 1u);
      EXPECT_EQ(Cents(paid[0].PayAmount), 650);
      EXPECT_EQ(LatestOrders(c.relay.file).back().State, "paid");
      EXPECT_EQ(f.RefundedCents(), refunded);
      RemovePending(record.FlowNo);
    } else {
      ASSERT_TRUE(eventually([&] { return f.RefundedCents() - refunded == 650; }));
      ASSERT_TRUE(eventually([&] { return notices().size() == noticed + 1; }));
      EXPECT_EQ(LatestOrders(c.relay.file).back().State, "refunded");
    }
    EXPECT_EQ(f.ChargedCents() - charged, 650);
    // The refund is due in full or not at all: 0 when the trade became the bill's row, 650 when
    // the bill was gone or paid by other means.
    EXPECT_EQ(f.RefundedCents() - refunded, c.billKept && !c.paidOtherwise ? 0 : 650);
    StopWatchersForTest();
    // The next case's trade is the only one left to settle.
    for (const char* code : {"WX", "ZFB"}) {
      for (PendingOrder o : LatestOrders(code)) {
        // Orders with an empty state or "paid" could be taken up again by the next case's resume,
        // so they are written once more as failed; finished ones are left as they are.
        if (!o.State.empty() && o.State != "paid") continue;
        o.State = "failed";
        WriteOrder(o, code);
      }
    }
  }
}

// The request would carry the merchant's account data, so a plain http address is refused before
// anything leaves the till. No order record is left either, which shows that the check comes
// before the writing ahead.
TEST_F(RelayTest, ARelayAddressThatIsNotHttpsIsRefusedBeforeTheKeysAreSent) {
  for (const Relay* r : {&kWx, &kAli}) {
    SCOPED_TRACE(r->name);
    // The qualifier is needed: the fixture has a Settings member of its own, which would hide the
    // namespace's function inside a test.
    ChannelSettings s = online::Settings();
    (r == &kWx ? s.wxRelayUrl : s.aliRelayUrl) = "http://relay.example/";
    SetSettingsForTest(s);
    BillOf(1);
    model::ResultData res = PayKey("rmb", r->code);
    EXPECT_NE(res.Msg.find("https"), std::string::npos) << res.Msg;
    EXPECT_TRUE(fake(*r).Requests().empty());
    EXPECT_TRUE(ReadOrderFile(r->file, os::Now()).empty());
    // Puts both addresses back, so the next round starts with one changed address, its own.
    s.wxRelayUrl = wx_.BaseUrl();
    s.aliRelayUrl = ali_.BaseUrl();
    SetSettingsForTest(s);
  }
}

}  // namespace
}  // namespace zavropos::pay::online
