// The two channels of the gateway form, the aggregated channel and the bank QR channel, against
// their fake gateways through the payment core's keys: the buyer's ways of confirming, lost and
// late answers, the cancel and the trade paid after it, the journal written ahead of each step,
// the return by bill and the write-off; the bank key's dialog and refusals. Every case ends with
// the gateway's ledger.
#include "zavropos/app/pay/online/zvp.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/fakes/paygate/fake_bank.h"
#include "tests/fakes/paygate/fake_paygate.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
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

constexpr const char* kWxCode = "134567890123456789";
constexpr const char* kAliCode = "281234567890123456";
constexpr const char* kUnionCode = "6212345678901234567";
constexpr const char* kEcnyCode = "01234567890123456789";

// One channel of the gateway form as a test sees it.
struct Gate {
  const char* name;
  const char* file;      // pending-file code, also the last dialog event's PayWay
  const char* wxRow;     // the row a WeChat code is paid under
  const char* wxDialog;  // the dialog code of a WeChat code
  const char* key;       // the pay-way key of a return and a write-off
};
const Gate kOwn{"aggregated", "ZVP", "QWX", "ZVP_WX", "qpay"};
const Gate kBank{"bank", "CRD", "CRD", "CRD_WX", "crd"};

class ZvpTest : public pay::testing::PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ChannelTiming t;
    t.firstPause = 20ms;
    t.roundPause = 30ms;
    // The program's own limit: a loaded machine may take seconds to carry a request to a fake.
    // The case of an answer later than the limit sets a short one of its own.
    t.requestSeconds = 30;
    t.slowAfter = 300ms;
    t.slowPause = 60ms;
    t.watchFor = 20s;
    SetTimingForTest(t);
    ChannelSettings s;
    s.zvpUrl = gate_.BaseUrl();
    s.zvpKey = gate_.PublicKeyPem();
    s.bankUrl = bank_.BaseUrl();
    s.bankKey = bank_.PublicKeyPem();
    s.amountPiece = "q7Rt2mZx";
    SetSettingsForTest(s);
    Channels.Set(NewChannels());
    BindChannels();
    ways_ = gfunc::PayWayList.Get();
    for (auto [code, name] :
         {std::pair{"QWX", "微信"}, {"QZF", "支付宝"}, {"QUP", "云闪付"}, {"CRD", "银联扫码"}}) {
      model::TBdPaymentInfo w;
      w.PayWay = code;
      w.PayName = name;
      w.Rate = 1;
      ways_.push_back(w);
    }
    Ready();
    NotifyCashier = [this](const std::string& t) {
      std::lock_guard lock(noticeMu_);
      notices_.push_back(t);
    };
  }
  void TearDown() override {
    StopWatchersForTest();
    SetSettingsForTest({});
    NotifyCashier = nullptr;
    CheckWriteOffBill = nullptr;
    BankState(0, "");
    EXPECT_TRUE(bank_.Violations().empty()) << bank_.Violations().front();
    PayTest::TearDown();
  }

  // Both channels set up: their pay ways, the shop number and the bank merchant. A scanned code
  // goes to the aggregated channel; with `bank`, the other-scan switch sends it to the bank.
  void Ready(bool bank = false) {
    gfunc::PayWayList.Set(ways_);
    Settings(bank ? sale::testing::Values{{"other_scan", "1"}} : sale::testing::Values{},
             {{"vrelpay_shopno", "S1"}});
    BankState(1, bank_.MchNo());
  }
  void Ready(const Gate& g) { Ready(&g == &kBank); }
  static void BankState(int state, const std::string& mchNo) {
    gfunc::BankInfo info;
    info.MchNo = mchNo;
    info.MchType = "1";
    gfunc::CurBankInfo.Set(info);
    std::lock_guard lock(gfunc::BankInfoLock);
    gfunc::BankInfoState = state;
  }

  fakes::FakePayGate& fake(const Gate& g) { return &g == &kBank ? bank_ : gate_; }
  // A scanned code paid through the channel: the cash key's routing for the aggregated channel,
  // the bank key and its scan dialog for the bank.
  model::ResultData Pay(const Gate& g, const std::string& code) {
    Ready(g);
    if (&g == &kOwn) return PayKey("rmb", code);
    pages_->Answer("BankInput", Json(code));
    return PayKey("bank");
  }

  // A return bill of `amount` whose source bill was paid through the channel under `memo`.
  void ReturnOf(const Gate& g, float amount, const std::string& memo, const std::string& way,
                const std::string& flowNo = "000101260201") {
    BillOf(amount, "B");
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->FlowNo = flowNo;
    model::TRmPayflow src;
    src.PayWay = way.empty() ? g.wxRow : way;
    src.PayAmount = amount;
    src.Memo = memo;
    gvar::PayPayData->ReturnSrcPayList = {src};
  }

  std::vector<model::TRmPayflow> rows(const std::string& way) {
    std::vector<model::TRmPayflow> out;
    for (const auto& r : Payment().PayList)
      if (r.PayWay == way) out.push_back(r);
    return out;
  }
  std::vector<std::string> notices() {
    std::lock_guard lock(noticeMu_);
    return notices_;
  }
  // Waits until `done` or ten seconds have passed.
  template <class F>
  bool eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  fakes::FakePayGate gate_{"82348679"};
  fakes::FakeBankGate bank_;
  std::vector<model::TBdPaymentInfo> ways_;
  std::mutex noticeMu_;
  std::vector<std::string> notices_;
};

TEST_F(ZvpTest, EachChannelNamesTheDialogAndWalletOfACodeByItsOwnRule) {
  struct Case {
    const char* name;
    const Protocol<ZvpRetInfo>& proto;
    const char* code;
    const char* word;  // of a refund or write-off ("" for a payment)
    const char* dialog;
    const char* wallet;
  } cases[] = {
      {"own: WeChat", ZvpProtocol(), kWxCode, "", "ZVP_WX", "WX"},
      {"own: Alipay", ZvpProtocol(), kAliCode, "", "ZVP_ALI", "ALI"},
      {"own: UnionPay", ZvpProtocol(), kUnionCode, "", "ZVP_QUP", "UNIONPAY"},
      {"own: anything else", ZvpProtocol(), kEcnyCode, "", "ZVP_WX", "WX"},
      {"own: refund of an unknown word", ZvpProtocol(), "", "X", "ZVP_WX", "WX"},
      {"bank: WeChat", BankProtocol(), kWxCode, "", "CRD_WX", "WX"},
      {"bank: Alipay", BankProtocol(), kAliCode, "", "CRD_ALI", "ALI"},
      {"bank: UnionPay", BankProtocol(), kUnionCode, "", "CRD_QUP", "UNIONPAY"},
      {"bank: 20 digits from 01", BankProtocol(), kEcnyCode, "", "CRD_QUP", "WX"},
      {"bank: refund of WeChat", BankProtocol(), "", "WX", "CRD_WX", "WX"},
      {"bank: refund of Alipay", BankProtocol(), "", "ALI", "CRD_ALI", "WX"},
      {"bank: refund without a word", BankProtocol(), "", "", "CRD_QUP", "WX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZvpParam p;
    p.Input = c.code;
    p.RetPayWay = c.word;
    EXPECT_EQ(c.proto.Dialog(p), c.dialog);
    EXPECT_EQ(c.proto.Wallet(p), c.wallet);
  }
}

TEST_F(ZvpTest, AScannedCodeIsPaidOnceAndRecordedUnderItsWallet) {
  struct Case {
    const char* name;
    const Gate& gate;
    const char* code;
    Buyer buyer;
    int queries;
    const char* way;
    const char* dialog;
    const char* letter;  // the bank memo's sub-channel letter
  } cases[] = {
      {"own: paid at once", kOwn, kWxCode, Buyer::AtOnce, 0, "QWX", "ZVP_WX", ""},
      {"own: confirmed after three queries", kOwn, kAliCode, Buyer::AfterQueries, 3, "QZF",
       "ZVP_ALI", ""},
      {"own: union pay", kOwn, kUnionCode, Buyer::AfterQueries, 1, "QUP", "ZVP_QUP", ""},
      {"bank: paid at once", kBank, kWxCode, Buyer::AtOnce, 0, "CRD", "CRD_WX", "W"},
      {"bank: confirmed after two queries", kBank, kAliCode, Buyer::AfterQueries, 2, "CRD",
       "CRD_ALI", "A"},
      {"bank: union pay", kBank, kUnionCode, Buyer::AfterQueries, 1, "CRD", "CRD_QUP", "U"},
      {"bank: a digital yuan code", kBank, kEcnyCode, Buyer::AtOnce, 0, "CRD", "CRD_QUP", "W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakePayGate& f = fake(c.gate);
    f.SetBuyer(c.buyer, c.queries);
    f.ClearRequests();
    BillOf(12.5);
    model::ResultData r = Pay(c.gate, c.code);
    EXPECT_EQ(r.Msg, "completed");  // the spy completion's word for a covered bill
    auto paid = rows(c.way);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(Cents(paid[0].PayAmount), 1250);
    EXPECT_EQ(f.RequestsTo("/vrelpay/v3tradepay").size(), 1u);
    EXPECT_EQ(f.RequestsTo("/vrelpay/V3TradeQuery").size(), static_cast<size_t>(c.queries));
    const std::string no = paid[0].Memo.substr(0, paid[0].Memo.find('/'));
    auto trades = f.Trades();
    ASSERT_EQ(trades.count(no), 1u) << paid[0].Memo;
    EXPECT_EQ(trades[no].chargedCents, 1250);
    EXPECT_NE(paid[0].Memo.find('/'), std::string::npos);
    if (&c.gate == &kBank) {
      EXPECT_EQ(paid[0].Memo.substr(paid[0].Memo.rfind('/') + 1), c.letter) << paid[0].Memo;
      EXPECT_EQ(std::count(paid[0].Memo.begin(), paid[0].Memo.end(), '/'), 2);
    }
    // The dialog followed the trade: started, waiting (when the buyer had to confirm), paid.
    auto dialogs = pages_->CallsOf("MobilePay");
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs.front().data["PayWay"], c.dialog);
    EXPECT_EQ(dialogs.front().data["PayStatus"], 1);
    EXPECT_EQ(dialogs.back().data["PayWay"], c.gate.file);
    EXPECT_EQ(dialogs.back().data["PayStatus"], 3);
    pages_->calls.clear();
  }
}

// The keys of the request summary of the last log line "<head>,传入数据[...]".
std::vector<std::string> lastSummaryKeys(const std::string& head, std::string* payWay) {
  const std::string logs = testing::LoggedText(), open = head + ",传入数据[";
  const size_t at = logs.rfind(open);
  if (at == std::string::npos) return {};
  const size_t from = at + open.size(), to = logs.find("],结果数据[", from);
  if (to == std::string::npos) return {};
  Json j = Json::parse(logs.substr(from, to - from), nullptr, false);
  std::vector<std::string> keys;
  if (!j.is_object()) return keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  *payWay = j.value("pay_way", "");
  return keys;
}

TEST_F(ZvpTest, TheLogsRequestSummariesNameTheWalletOfTheGatewaysTrade) {
  const std::vector<std::string> who{"softdog_id", "branch_no",    "vrel_posid", "vrel_oper_id",
                                     "flow_no",    "out_trade_no", "pay_way"};
  auto with = [&](std::initializer_list<const char*> more) {
    std::vector<std::string> k = who;
    k.insert(k.end(), more.begin(), more.end());
    return k;
  };
  struct Case {
    const Gate& gate;
    const char* label;
  } cases[] = {{kOwn, "澜岳Pay"}, {kBank, "银联"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake(c.gate).SetBuyer(Buyer::AfterQueries, 1);
    BillOf(3);
    ASSERT_EQ(Pay(c.gate, kAliCode).Msg, "completed");
    const std::string label = c.label;
    std::string wallet;
    EXPECT_EQ(lastSummaryKeys(label + "创建交易", &wallet), with({"payc_ver"}));
    EXPECT_EQ(wallet, "ALI");
    // The query loop's line follows its last answer, once the worker ends.
    std::vector<std::string> asked;
    for (int i = 0; i < 200 && asked.empty(); ++i) {
      asked = lastSummaryKeys(label + "创建交易后查询", &wallet);
      if (asked.empty()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(asked, with({"OrgTradeTime", "payc_ver"}));
    EXPECT_EQ(wallet, "ALI");
    pages_->calls.clear();
  }
}

TEST_F(ZvpTest, TheJournalHoldsTheTradeBeforeTheCreateAndItsFinalStateLast) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fake(*g).SetBuyer(Buyer::AtOnce);
    BillOf(8);
    ASSERT_EQ(Pay(*g, kWxCode).Msg, "completed");
    // The final record follows the call's release.
    std::vector<PendingOrder> records;
    ASSERT_TRUE(eventually([&] {
      records = ReadOrderFile(g->file, os::Now());
      return records.size() == 3u;
    })) << records.size();
    EXPECT_EQ(records[0].TradeNo, "");  // written before the gateway named its number
    EXPECT_EQ(records[0].State, "");
    EXPECT_EQ(records[0].PayWay, "WX");
    EXPECT_EQ(OpenAmount(records[0].TotalAmount), "8.00");
    EXPECT_EQ(records[0].OrderTime.size(), 19u);
    EXPECT_FALSE(records[1].TradeNo.empty());
    EXPECT_EQ(records[2].State, "paid");
    EXPECT_EQ(records[0].OutTradeNo, records[2].OutTradeNo);
  }
}

TEST_F(ZvpTest, LostOrLateGatewayCreateAnswersAreAskedAboutAndChargeOnce) {
  struct Case {
    const char* name;
    FaultMode fault;
    int limit;  // the request's limit in seconds
    bool paid;
    const char* failure;
  } cases[] = {
      {"answer lost after the charge", FaultMode{Fault::LostAfter, 500, 0ms, 1}, 30, true, ""},
      {"answer later than the limit", FaultMode{Fault::LateAfter, 500, 3500ms, 1}, 3, true, ""},
      {"refused before the gateway acted", FaultMode{Fault::ErrorStatus, 502, 0ms, 1}, 30, false,
       "交易不存在"},
  };
  for (const Gate* g : {&kOwn, &kBank}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g->name) + ": " + c.name);
      ChannelTiming t = Timing();
      t.requestSeconds = c.limit;
      SetTimingForTest(t);
      fakes::FakePayGate& f = fake(*g);
      f.SetBuyer(Buyer::AtOnce);
      f.SetFault("/vrelpay/v3tradepay", c.fault);
      BillOf(5);
      const int64_t before = f.ChargedCents();
      model::ResultData r = Pay(*g, kWxCode);
      EXPECT_EQ(rows(g->wxRow).size(), c.paid ? 1u : 0u);
      if (!c.paid) {
        EXPECT_EQ(r.Msg, c.failure);
      }
      EXPECT_EQ(f.ChargedCents() - before, c.paid ? 500 : 0);
      EXPECT_GE(f.RequestsTo("/vrelpay/V3TradeQuery").size(), 1u);
      f.ClearRequests();
    }
  }
}

TEST_F(ZvpTest, AFailureTheTillCannotAuthenticateOrThatPassesKeepsTheTradeAskedAbout) {
  using Refusal = fakes::FakePayGate::Refusal;
  struct Case {
    const char* name;
    const char* path;
    Refusal kind;
    const char* msg;
  } cases[] = {
      {"the create refused in the clear only, the buyer charged", "/vrelpay/v3tradepay",
       Refusal::OuterUnsigned, "商户不存在"},
      {"a query failed by a busy gateway", "/vrelpay/V3TradeQuery", Refusal::InnerSigned,
       "系统繁忙"},
      {"a query failed by a time-out", "/vrelpay/V3TradeQuery", Refusal::InnerSigned, "超时"},
  };
  for (const Gate* g : {&kOwn, &kBank}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g->name) + ": " + c.name);
      fakes::FakePayGate& f = fake(*g);
      // The buyer pays at the first query the book sees.
      f.SetBuyer(Buyer::AfterQueries, 1);
      f.SetRefusal(c.path, c.kind, c.msg);
      BillOf(5);
      const int64_t charged = f.ChargedCents(), refunded = f.RefundedCents();
      EXPECT_EQ(Pay(*g, kWxCode).Msg, "completed");
      ASSERT_EQ(rows(g->wxRow).size(), 1u);
      EXPECT_EQ(Cents(rows(g->wxRow)[0].PayAmount), 500);
      EXPECT_EQ(f.ChargedCents() - charged, 500);
      EXPECT_EQ(f.RefundedCents(), refunded);
      // The worker records the trade paid after it has answered the call.
      EXPECT_TRUE(eventually([&] { return LatestOrders(g->file).back().State == "paid"; }));
      f.ClearRequests();
    }
  }
}

TEST_F(ZvpTest, UntilAGatewayAnswersThePopupShowsTheNetworkStateAndTheWaitGoesOn) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    f.SetBuyer(Buyer::OnWord);
    f.SetFault("/vrelpay/v3tradepay", FaultMode{Fault::ErrorStatus, 502, 0ms, -1});
    f.SetFault("/vrelpay/V3TradeQuery", FaultMode{Fault::ErrorStatus, 502, 0ms, -1});
    pages_->calls.clear();
    BillOf(5);
    model::ResultData r;
    std::thread tender([&] { r = Pay(*g, kWxCode); });
    ASSERT_TRUE(eventually([&] { return f.RequestsTo("/vrelpay/V3TradeQuery").size() >= 3; }));
    auto waiting = [&](int status) {
      std::vector<Json> out;
      for (const auto& d : pages_->CallsOf("MobilePay"))
        if (d.data["PayStatus"] == status) out.push_back(d.data);
      return out;
    };
    // Still waiting, the network named, the buyer not.
    EXPECT_TRUE(waiting(2).empty());
    ASSERT_FALSE(waiting(1).empty());
    EXPECT_EQ(waiting(1).back()["ErrMsg"], kNetworkWaitText);
    // The gateway answers (the create never reached it): the buyer's state, then its word.
    f.SetFault("/vrelpay/v3tradepay", Fault::None);
    f.SetFault("/vrelpay/V3TradeQuery", Fault::None);
    tender.join();
    EXPECT_EQ(r.Msg, "交易不存在");
    ASSERT_FALSE(waiting(2).empty());
    EXPECT_EQ(waiting(2).back()["ErrMsg"], "");
    StopWatchersForTest();
    EXPECT_EQ(f.ChargedCents(), 0);
    f.ClearRequests();
  }
}

TEST_F(ZvpTest, ACreateThatReachesTheGatewayAfterItsQueryFoundNoTradeIsGivenBack) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    f.SetBuyer(Buyer::AtOnce);
    {
      std::lock_guard lock(noticeMu_);
      notices_.clear();
    }
    // The create's connection breaks before the gateway has it: the query finds no trade.
    f.SetFault("/vrelpay/v3tradepay", FaultMode{Fault::Deferred, 500, 0ms, 1});
    BillOf(5);
    const int64_t charged = f.ChargedCents(), refunded = f.RefundedCents();
    EXPECT_EQ(Pay(*g, kWxCode).Msg, "交易不存在");
    EXPECT_TRUE(rows(g->wxRow).empty());
    EXPECT_EQ(f.ChargedCents(), charged);
    // Then the create arrives and the buyer pays at once: the watch finds it and gives it back.
    ASSERT_EQ(f.RunDeferred(), 1);
    EXPECT_EQ(f.ChargedCents() - charged, 500);
    ASSERT_TRUE(eventually([&] { return f.RefundedCents() - refunded == 500; }));
    ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
    EXPECT_EQ(notices()[0], "线上支付[5.00]已到账,已原路退款!");
    ASSERT_TRUE(eventually([&] {
      auto latest = LatestOrders(g->file);
      return latest.size() == 1u && latest[0].State == "refunded";
    }));
    EXPECT_EQ(f.ChargedCents() - charged, 500);
    EXPECT_TRUE(rows(g->wxRow).empty());
    f.ClearRequests();
  }
}

TEST_F(ZvpTest, ACancelledGatewayPaymentThatTheBuyerConfirmsLaterIsRefundedOnce) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    f.SetBuyer(Buyer::OnWord);
    {
      std::lock_guard lock(noticeMu_);
      notices_.clear();
    }
    BillOf(9.9f);
    // The page's cancel is the bound method's, with the dialog code the popup echoes.
    model::ResultData r;
    std::thread tender([&] { r = Pay(*g, kWxCode); });
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(g->wxDialog).Code, 0);
    tender.join();
    EXPECT_EQ(r.Msg, kCancelledText);
    EXPECT_TRUE(rows(g->wxRow).empty());
    // The buyer confirms after the cashier gave up: the watcher sees it and gives it back.
    ASSERT_EQ(f.ConfirmAll(), 1);
    ASSERT_TRUE(eventually([&] { return f.RefundedCents() == 990; }));
    EXPECT_EQ(f.ChargedCents(), 990);
    ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
    EXPECT_EQ(notices()[0], "线上支付[9.90]已到账,已原路退款!");
    auto latest = LatestOrders(g->file);
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].State, "refunded");
    // Cash then takes the bill.
    EXPECT_EQ(PayKey("rmb", "9.9").Msg, "completed");
    EXPECT_EQ(rows("RMB").size(), 1u);
  }
}

TEST_F(ZvpTest, AGivebackWhoseAnswersStayLostIsSentAgainUnderItsNumberUntilSettled) {
  fakes::FakePayGate& f = fake(kOwn);
  f.SetBuyer(Buyer::OnWord);
  // More lost answers than one round of sends: the first refund gives the money back.
  f.SetFault("/vrelpay/v2traderefund", FaultMode{Fault::LostAfter, 500, 0ms, 5});
  BillOf(6);
  std::thread tender([&] { PayKey("rmb", kWxCode); });
  ASSERT_TRUE(eventually([&] { return !f.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
  EXPECT_EQ(Channels->CancelMobilePay("ZVP_WX").Code, 0);
  tender.join();
  ASSERT_EQ(f.ConfirmAll(), 1);
  ASSERT_TRUE(eventually([&] {
    auto latest = LatestOrders("ZVP");
    return latest.size() == 1u && latest[0].State == "refunded";
  }));
  EXPECT_EQ(f.RefundedCents(), 600);
  auto sent = f.Opened("/vrelpay/v2traderefund");
  ASSERT_EQ(sent.size(), 6u);
  for (const auto& s : sent) EXPECT_EQ(s["out_request_no"], sent[0]["out_request_no"]);
  ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
  EXPECT_EQ(notices()[0], "线上支付[6.00]已到账,已原路退款!");
}

TEST_F(ZvpTest, AReturnByBillRefundsOnceUnderOneNumberThroughLostAnswers) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    f.SetBuyer(Buyer::AtOnce);
    BillOf(8);
    ASSERT_EQ(Pay(*g, kAliCode).Msg, "completed");
    const model::TRmPayflow sold = Payment().PayList.at(0);
    // The refund's answer is lost once: resent under the same number, refunded once.
    pages_->calls.clear();
    // Each channel's return is a bill of its own.
    const std::string first = g == &kOwn ? "000101260201" : "000101260211";
    const std::string second = g == &kOwn ? "000101260202" : "000101260212";
    ReturnOf(*g, 3, sold.Memo, sold.PayWay, first);
    f.SetFault("/vrelpay/v2traderefund", FaultMode{Fault::LostAfter, 500, 0ms, 1});
    EXPECT_EQ(PayKey(g->key).Msg, "completed");
    EXPECT_EQ(rows(sold.PayWay).size(), 1u);
    EXPECT_EQ(f.RefundedCents(), 300);
    auto sent = f.Opened("/vrelpay/v2traderefund");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["out_request_no"], sent[1]["out_request_no"]);
    EXPECT_EQ(sent[0]["pay_way"], "ALI");  // read back from the source payment
    // The refund's dialog names the source's wallet.
    auto dialogs = pages_->CallsOf("MobilePay");
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs.front().data["PayWay"], std::string(g->file) + "_ALI");
    EXPECT_EQ(dialogs.back().data["PayWay"], g->file);
    // No answer at all: the bill is told the outcome is open, and the retry settles it once.
    ReturnOf(*g, 2, sold.Memo, sold.PayWay, second);
    f.SetFault("/vrelpay/v2traderefund", FaultMode{Fault::LostAfter, 500, 0ms, 3});
    EXPECT_EQ(PayKey(g->key).Msg, kRefundUnknownText);
    EXPECT_TRUE(rows(sold.PayWay).empty());
    EXPECT_EQ(f.RefundedCents(), 500);  // the gateway did refund: only its answers were lost
    EXPECT_EQ(PayKey("rmb", "2").Msg, kRefundBoundText);  // cash would pay it twice
    EXPECT_EQ(PayKey(g->key).Msg, "completed");
    EXPECT_EQ(f.RefundedCents(), 500);
    f.ClearRequests();
    pages_->calls.clear();
  }
}

TEST_F(ZvpTest, ARefundFailureTheTillCannotBelieveKeepsItsNumberAndTheGatewayRefundsOnce) {
  using Refusal = fakes::FakePayGate::Refusal;
  struct Case {
    const char* name;
    Refusal kind;
    const char* msg;
    bool believed;  // a refusal that names the refund and does not pass
  } cases[] = {
      {"refused in the clear only after the refund was made", Refusal::OuterUnsigned, "参数错误",
       false},
      {"failed by a busy gateway", Refusal::InnerSigned, "系统繁忙", false},
      {"failed by a time-out", Refusal::InnerSigned, "处理超时", false},
      {"refused by the gateway naming the refund", Refusal::InnerSigned, "退款金额超出可退金额",
       true},
  };
  int n = 0;
  for (const Gate* g : {&kOwn, &kBank}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g->name) + ": " + c.name);
      fakes::FakePayGate& f = fake(*g);
      f.SetBuyer(Buyer::AtOnce);
      BillOf(8);
      ASSERT_EQ(Pay(*g, kAliCode).Msg, "completed");
      const model::TRmPayflow sold = Payment().PayList.at(0);
      const int64_t refunded = f.RefundedCents();
      const size_t earlier = f.Opened("/vrelpay/v2traderefund").size();
      ReturnOf(*g, 3, sold.Memo, sold.PayWay, logger::Format("0001012603%02d", ++n));
      // Every sending of the first attempt is answered so.
      f.SetRefusal("/vrelpay/v2traderefund", c.kind, c.msg, c.believed ? 1 : 3);
      if (c.believed) {
        EXPECT_EQ(PayKey(g->key).Msg, c.msg);
      } else {
        EXPECT_EQ(PayKey(g->key).Msg, kRefundUnknownText);
        EXPECT_EQ(PayKey("rmb", "3").Msg, kRefundBoundText);
        EXPECT_EQ(PayKey("exit").Msg, kRefundBoundText);
      }
      EXPECT_TRUE(rows(sold.PayWay).empty());
      EXPECT_EQ(PayKey(g->key).Msg, "completed");
      ASSERT_EQ(rows(sold.PayWay).size(), 1u);
      EXPECT_EQ(f.RefundedCents() - refunded, 300);
      auto sent = f.Opened("/vrelpay/v2traderefund");
      ASSERT_GE(sent.size(), earlier + 2);
      std::set<std::string> numbers;
      for (size_t i = earlier; i < sent.size(); ++i)
        numbers.insert(sent[i].value("out_request_no", ""));
      // A believed refusal gave nothing back: the next attempt is a new request.
      EXPECT_EQ(numbers.size(), c.believed ? 2u : 1u);
      EXPECT_EQ(rows(sold.PayWay)[0].PayAmount, 3);
      pages_->calls.clear();
    }
  }
}

TEST_F(ZvpTest, ARefundFailedInClearAfterTheGatewayRefundedStaysOpenAndCashCannotPayItAgain) {
  int n = 0;
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    f.SetBuyer(Buyer::AtOnce);
    BillOf(8);
    ASSERT_EQ(Pay(*g, kAliCode).Msg, "completed");
    const model::TRmPayflow sold = Payment().PayList.at(0);
    const int64_t refunded = f.RefundedCents();
    const size_t earlier = f.Opened("/vrelpay/v2traderefund").size();
    ReturnOf(*g, 2, sold.Memo, sold.PayWay, logger::Format("0001012605%02d", ++n));
    // Every sending of the first attempt refunds (once, by its number) and is answered by an
    // unsigned failure that names the trade and the request.
    FaultMode replaced{Fault::ReplacedAfter, 500, 0ms, 3};
    replaced.replace = [](const fakes::Received& r) {
      const Json q = Json::parse(r.body);
      return Json{{"code", "FAIL"},
                  {"msg", "退款失败"},
                  {"out_trade_no", q.value("out_trade_no", "")},
                  {"out_request_no", q.value("out_request_no", "")}}
          .dump();
    };
    f.SetFault("/vrelpay/v2traderefund", replaced);
    EXPECT_EQ(PayKey(g->key).Msg, kRefundUnknownText);
    EXPECT_EQ(f.RefundedCents() - refunded, 200);
    // The cashier's next keys: cash would pay the customer back twice, leaving would lose it.
    EXPECT_EQ(PayKey("rmb", "2").Msg, kRefundBoundText);
    EXPECT_EQ(PayKey("exit").Msg, kRefundBoundText);
    EXPECT_TRUE(Payment().PayList.empty());
    // The channel's key settles it under the same number: the gateway's ledger is the row.
    EXPECT_EQ(PayKey(g->key).Msg, "completed");
    ASSERT_EQ(rows(sold.PayWay).size(), 1u);
    EXPECT_EQ(rows(sold.PayWay)[0].PayAmount, 2);
    EXPECT_TRUE(rows("RMB").empty());
    EXPECT_EQ(f.RefundedCents() - refunded, 200);
    auto sent = f.Opened("/vrelpay/v2traderefund");
    ASSERT_EQ(sent.size(), earlier + 4);
    for (size_t i = earlier; i < sent.size(); ++i)
      EXPECT_EQ(sent[i]["out_request_no"], sent[earlier]["out_request_no"]);
    pages_->calls.clear();
  }
}

TEST_F(ZvpTest, ABankReturnRefusesASourceWhoseMemoLacksItsParts) {
  struct Case {
    const char* name;
    const char* way;
    const char* memo;
    const char* msg;
  } cases[] = {
      {"two parts", "CRD", "T1/2026-01-01 10:00:00", "原单数据错误,不能退银联!"},
      {"no letter", "CRD", "T1/2026-01-01 10:00:00/", "原单数据错误,不能退银联!"},
      {"paid otherwise", "QWX", "T1/2026-01-01 10:00:00", "原单未使用银联支付,不能退银联!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReturnOf(kBank, 2, c.memo, c.way);
    CallFuncParam k;
    ChannelTender t = Channels->Pay("CRD", k, 2);
    EXPECT_FALSE(t.Paid);
    EXPECT_EQ(t.Msg, c.msg);
  }
  // A source of another bank code with its letter qualifies.
  bank_.SetBuyer(Buyer::AtOnce);
  BillOf(4);
  ASSERT_EQ(Pay(kBank, kUnionCode).Msg, "completed");
  const std::string memo = rows("CRD").at(0).Memo;
  ReturnOf(kBank, 4, memo, "YLA");
  EXPECT_EQ(PayKey("crd").Msg, "completed");
  EXPECT_EQ(bank_.RefundedCents(), 400);
  EXPECT_EQ(bank_.Opened("/vrelpay/v2traderefund").at(0)["pay_way"], "UNIONPAY");
}

TEST_F(ZvpTest, AnOpenOrderIsWrittenOffOnceThroughEachChannel) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    fakes::FakePayGate& f = fake(*g);
    // A trade left open by a cancel, then paid while the cashier took another tender.
    f.SetBuyer(Buyer::OnWord);
    f.ClearRequests();
    BillOf(7);
    std::thread tender([&] { Pay(*g, kUnionCode); });
    ASSERT_TRUE(eventually([&] { return !f.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
    EXPECT_EQ(Channels->CancelMobilePay(std::string(g->file) + "_QUP").Code, 0);
    tender.join();
    StopWatchersForTest();
    ASSERT_EQ(f.ConfirmAll(), 1);
    const std::string no = LatestOrders(g->file).back().OutTradeNo;
    pages_->Answer("MobilePayHX", Json(no));
    pages_->calls.clear();
    BillOf(7);
    EXPECT_EQ(PayKey(g->key).Msg, "completed");
    const std::string way = g == &kBank ? "CRD" : "QUP";
    ASSERT_EQ(rows(way).size(), 1u);
    EXPECT_EQ(rows(way)[0].Memo.substr(0, no.size()), no);
    // The dialog offered the open order under the channel's code and showed its wallet.
    auto hx = pages_->CallsOf("MobilePayHX");
    ASSERT_FALSE(hx.empty());
    EXPECT_EQ(hx.back().data["PayWay"], g->file);
    EXPECT_EQ(hx.back().data["Orders"][0]["out_trade_no"], no);
    auto dialogs = pages_->CallsOf("MobilePay");
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.front().data["PayWay"], std::string(g->file) + "_QUP");
    EXPECT_EQ(f.RefundedCents(), 0);
    EXPECT_EQ(f.ChargedCents(), 700);
    StopWatchersForTest();
  }
}

TEST_F(ZvpTest, AWatchedTradeGivesWayToTheCashiersWriteOffAndAFailedOneIsOfferedToo) {
  for (const Gate* g : {&kOwn, &kBank}) {
    for (bool failed : {false, true}) {
      SCOPED_TRACE(std::string(g->name) + (failed ? ": ended failed" : ": watched"));
      fakes::FakePayGate& f = fake(*g);
      // Rounds far apart: after the cancel the watcher sleeps between them, holding the trade.
      ChannelTiming t = Timing();
      const ChannelTiming kept = t;
      t.roundPause = 20s;
      t.slowPause = 20s;
      SetTimingForTest(t);
      f.SetBuyer(Buyer::OnWord);
      f.ClearRequests();
      const int64_t charged = f.ChargedCents();
      BillOf(7);
      std::thread tender([&] { Pay(*g, kUnionCode); });
      ASSERT_TRUE(eventually([&] { return !f.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
      EXPECT_EQ(Channels->CancelMobilePay(std::string(g->file) + "_QUP").Code, 0);
      tender.join();
      PendingOrder trade = LatestOrders(g->file).back();
      if (failed) {
        // An answer that was wrong ended it: its watcher is gone.
        StopWatchersForTest();
        trade.State = "failed";
        ASSERT_TRUE(WriteOrder(trade, g->file).ok());
      }
      ASSERT_TRUE(f.Confirm(trade.OutTradeNo));
      pages_->Answer("MobilePayHX", Json(trade.OutTradeNo));
      pages_->calls.clear();
      BillOf(7);
      EXPECT_EQ(PayKey(g->key).Msg, "completed");
      const std::string way = g == &kBank ? "CRD" : "QUP";
      ASSERT_EQ(rows(way).size(), 1u);
      EXPECT_EQ(rows(way)[0].Memo.substr(0, trade.OutTradeNo.size()), trade.OutTradeNo);
      auto hx = pages_->CallsOf("MobilePayHX");
      ASSERT_FALSE(hx.empty());
      bool offered = false;
      for (const auto& o : hx.back().data["Orders"])
        offered |= o["out_trade_no"] == trade.OutTradeNo;
      EXPECT_TRUE(offered);
      StopWatchersForTest();
      SetTimingForTest(kept);
      EXPECT_EQ(f.ChargedCents() - charged, 700);
      EXPECT_EQ(f.RefundedCents(), 0);
      EXPECT_TRUE(eventually([&] { return LatestOrders(g->file).back().State == "paid"; }));
    }
  }
}

// How a trade's sealed amount is spoilt in every record of today's file of the channel.
using Spoil = std::function<void(Json& amount)>;
struct Spoilt {
  const char* name;
  Spoil spoil;
};
const Spoilt kSpoilts[] = {
    {"amount readable", nullptr},
    {"amount of another key", [](Json& a) { a = "bm90IGEgc2VhbGVkIGFtb3VudA=="; }},
    // The amounts' fixed vector put before: the text still opens, to a block of noise and then
    // the amount.
    {"a block put before the amount",
     [](Json& a) {
       a = crypto::Base64Encode("7f1c2d9e8a3b6f05" + *crypto::Base64Decode(a.get<std::string>()));
     }},
    {"a block put after the amount",
     [](Json& a) {
       a = crypto::Base64Encode(*crypto::Base64Decode(a.get<std::string>()) +
                                std::string(16, '\x5a'));
     }},
    {"the amount written as a number", [](Json& a) { a = 6.5; }},
    {"the amount a text of 1 MB", [](Json& a) { a = std::string(1 << 20, 'A'); }},
};
void SpoilAmount(const std::string& code, const std::string& outTradeNo, const Spoil& spoil) {
  const std::string path = OrderFile(code, os::Now());
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const std::string all = text.str();
  std::string out;
  for (size_t pos = 0; pos < all.size();) {
    const size_t end = all.find(",\r\n", pos);
    std::string part = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? all.size() : end + 3;
    Json j = Json::parse(part, nullptr, false);
    if (j.is_object() && j.value("out_trade_no", "") == outTradeNo) {
      spoil(j["total_amount"]);
      part = j.dump();
    }
    out += part + ",\r\n";
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

TEST_F(ZvpTest, AtStartAPaidTradeJoinsTheBillThatWaitsForItOrIsRefunded) {
  for (const Gate* g : {&kOwn, &kBank}) {
    for (bool billKept : {true, false}) {
      // With its sealed amount spoilt (another amount key, a block put before or after it, a
      // number, a text of 1 MB) the trade is settled by the amount of the gateway's signed
      // answer, and the cashier is told.
      for (size_t spoil = 0; spoil < std::size(kSpoilts); ++spoil) {
        const bool spoilt = spoil > 0;
        SCOPED_TRACE(std::string(g->name) + (billKept ? ": bill kept" : ": bill gone") + ", " +
                     kSpoilts[spoil].name);
        fakes::FakePayGate& f = fake(*g);
        // A payment given up on whose watcher a kill stopped; the buyer confirms meanwhile.
        f.SetBuyer(Buyer::OnWord);
        f.ClearRequests();
        {
          std::lock_guard lock(noticeMu_);
          notices_.clear();
        }
        const int64_t refunded = f.RefundedCents();
        BillOf(6.5f);
        PendingBill record;
        {
          std::lock_guard lock(gvar::BillLock);
          gvar::PayPayData->FlowNo =
              std::string("0001012603") + (billKept ? "0" : "1") + std::to_string(spoil);
          record.FlowNo = gvar::PayPayData->FlowNo;
          record.Bill = *gvar::PaySaleData;
          record.Pay = *gvar::PayPayData;
        }
        std::thread tender([&] { Pay(*g, kWxCode); });
        ASSERT_TRUE(eventually([&] { return !f.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
        EXPECT_EQ(Channels->CancelMobilePay(g->wxDialog).Code, 0);
        tender.join();
        StopWatchersForTest();
        ASSERT_EQ(f.ConfirmAll(), 1);
        if (spoilt)
          SpoilAmount(g->file, LatestOrders(g->file).back().OutTradeNo, kSpoilts[spoil].spoil);
        if (billKept) {
          ASSERT_TRUE(WritePending(record).ok());
        }
        {
          std::lock_guard lock(gvar::BillLock);
          gvar::CurSaleData = gvar::PaySaleData = nullptr;
          gvar::CurPayData = gvar::PayPayData = nullptr;
        }
        ResumeWithTrades();
        if (billKept) {
          auto b = ReadPending(record.FlowNo);
          ASSERT_TRUE(b.has_value());
          ASSERT_EQ(b->Pay.PayList.size(), 1u);
          EXPECT_EQ(b->Pay.PayList[0].PayWay, g->wxRow);
          EXPECT_EQ(Cents(b->Pay.PayList[0].PayAmount), 650);
          EXPECT_EQ(LatestOrders(g->file).back().State, "paid");
          RemovePending(record.FlowNo);
        } else {
          ASSERT_TRUE(eventually([&] { return f.RefundedCents() - refunded == 650; }));
          // The gateway counts the refund before the till has read its answer and recorded it.
          EXPECT_TRUE(eventually([&] { return LatestOrders(g->file).back().State == "refunded"; }))
              << LatestOrders(g->file).back().State;
        }
        EXPECT_EQ(f.RefundedCents() - refunded, billKept ? 0 : 650);
        EXPECT_EQ(OpenAmount(LatestOrders(g->file).back().TotalAmount), "6.50");
        if (spoilt) {
          ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
          EXPECT_NE(notices()[0].find("6.50"), std::string::npos) << notices()[0];
        } else {
          EXPECT_TRUE(notices().empty() || notices()[0].find("金额记录") == std::string::npos);
        }
        StopWatchersForTest();
        // The next case's trade is the only one left to settle.
        for (PendingOrder o : LatestOrders(g->file)) {
          if (!o.State.empty() && o.State != "paid") continue;
          o.State = "failed";
          WriteOrder(o, g->file);
        }
      }
    }
  }
}

TEST_F(ZvpTest, AtStartAPendingOrderFileWithARecordNamingNoTradeIsKeptAsideAndTheCashierTold) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    {
      std::lock_guard lock(noticeMu_);
      notices_.clear();
    }
    PendingOrder trade{
        "T-KEPT-1", "", "000101260601", SealAmount("3.00"), "2026-01-01 10:00:00", "WX",
        "failed",   ""};
    ASSERT_TRUE(WriteOrder(trade, g->file).ok());
    const std::string path = OrderFile(g->file, os::Now());
    const std::string spoilt = R"({"flow_no":"000101260602","total_amount":"x","state":""})";
    std::ofstream(path, std::ios::binary | std::ios::app) << spoilt << ",\r\n";
    ResumeWithTrades();
    ASSERT_TRUE(std::filesystem::exists(path + ".unreadable"));
    std::ifstream aside(path + ".unreadable", std::ios::binary), kept(path, std::ios::binary);
    std::stringstream asideText, keptText;
    asideText << aside.rdbuf();
    keptText << kept.rdbuf();
    EXPECT_NE(asideText.str().find(spoilt), std::string::npos);
    EXPECT_NE(keptText.str().find(spoilt), std::string::npos) << "the file itself is kept";
    auto told = [&] {
      for (const std::string& t : notices())
        if (t.find(path + ".unreadable") != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(eventually(told));
    // The readable records still are the channel's trades.
    EXPECT_EQ(LatestOrders(g->file).back().OutTradeNo, "T-KEPT-1");
    StopWatchersForTest();
  }
}

TEST_F(ZvpTest, AnAddressThatIsNotHttpsIsRefusedBeforeAnythingIsSent) {
  for (const Gate* g : {&kOwn, &kBank}) {
    SCOPED_TRACE(g->name);
    BillOf(1);
    ChannelSettings s = online::Settings();
    ChannelSettings plain = s;
    (g == &kBank ? plain.bankUrl : plain.zvpUrl) = "http://pay.example/";
    SetSettingsForTest(plain);
    model::ResultData r = Pay(*g, kWxCode);
    EXPECT_NE(r.Code, 200);
    EXPECT_NE(r.Msg.find("https"), std::string::npos) << r.Msg;
    EXPECT_TRUE(fake(*g).Requests().empty());
    EXPECT_TRUE(ReadOrderFile(g->file, os::Now()).empty());
    SetSettingsForTest(s);
  }
}

TEST_F(ZvpTest, RefusalsBeforeTheChannelSendNothing) {
  struct Case {
    const char* name;
    const char* way;
    std::function<void()> arrange;
    const char* msg;
  } cases[] = {
      {"training", "QWX",
       [this] {
         Settings({{"studydisplay", "1"}}, {{"vrelpay_shopno", "S1"}});
       },
       "培训状态下,澜岳支付功能键无效!"},
      {"no shop number", "QWX", [this] { Settings({}, {}); }, "澜岳支付商户号未设置,请到后台设置!"},
      {"rows missing", "QWX",
       [] {
         auto ways = gfunc::PayWayList.Get();
         std::erase_if(ways, [](const auto& w) { return w.PayWay == "QUP"; });
         gfunc::PayWayList.Set(ways);
       },
       "澜岳Pay支付方式数据不完整!"},
      {"bank in training", "CRD",
       [this] {
         Settings({{"studydisplay", "1"}}, {{"vrelpay_shopno", "S1"}});
       },
       "培训状态下,银联功能键无效!"},
      {"bank merchant loading", "CRD", [this] { BankState(2, bank_.MchNo()); },
       "银联商户信息未完成加载,请稍后!"},
      {"bank merchant not loaded", "YLA", [this] { BankState(0, bank_.MchNo()); },
       "请先配置银行云接口商户!"},
      {"bank merchant without a number", "CRD", [] { BankState(1, ""); },
       "请先配置银行云接口商户!"},
      {"bank row missing", "CRD",
       [] {
         auto ways = gfunc::PayWayList.Get();
         std::erase_if(ways, [](const auto& w) { return w.PayWay == "CRD"; });
         gfunc::PayWayList.Set(ways);
       },
       "银联支付方式数据不完整!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    BillOf(3);
    ChannelTender t = Channels->Pay(
        c.way,
        [] {
          CallFuncParam k;
          k.Input = kWxCode;
          return k;
        }(),
        3);
    EXPECT_FALSE(t.Paid);
    EXPECT_EQ(t.Msg, c.msg);
    EXPECT_TRUE(gate_.Requests().empty());
    EXPECT_TRUE(bank_.Requests().empty());
    Ready();
  }
}

TEST_F(ZvpTest, TheBankKeyAsksForTheCodeOnlyWhenTheBankMerchantIsReady) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int dialogCode;
    const char* scanned;
    const char* msg;
    bool dialog;
  } cases[] = {
      {"training",
       [this] {
         Settings({{"studydisplay", "1"}, {"other_scan", "1"}}, {{"vrelpay_shopno", "S1"}});
       },
       200, kWxCode, "培训状态下,云银联扫码功能键无效!", false},
      {"merchant loading", [this] { BankState(2, bank_.MchNo()); }, 200, kWxCode,
       "银联商户信息未完成加载,请稍后!", false},
      {"merchant number of one character", [] { BankState(1, "8"); }, 200, kWxCode,
       "请先配置银行云接口商户!", false},
      {"dialog not shown", [] {}, 500, kWxCode, "显示银联扫码界面失败!", true},
      {"dialog closed", [] {}, 200, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ready(true);
    c.arrange();
    BillOf(3);
    pages_->calls.clear();
    pages_->Answer("BankInput", Json(c.scanned), c.dialogCode);
    model::ResultData r = PayKey("bank");
    EXPECT_NE(r.Code, 200);
    EXPECT_EQ(r.Msg, c.msg);
    EXPECT_EQ(pages_->CallsOf("BankInput").size(), c.dialog ? 1u : 0u);
    EXPECT_TRUE(pages_->CallsOf("MobilePay").empty());
    EXPECT_TRUE(Payment().PayList.empty());
  }
  EXPECT_TRUE(bank_.Requests().empty());
}

}  // namespace
}  // namespace zavropos::pay::online
