// The aggregated channel against the fake gateway, through the payment core's tender: the
// buyer's ways of confirming, lost and late answers, the cancel and the trade paid after it,
// and the journal written ahead of each step. Every case ends with the gateway's ledger.
#include <atomic>
#include <thread>

#include "tests/fakes/paygate/fake_paygate.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/online/frame.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::online {
namespace {

using namespace std::chrono_literals;
using fakes::Buyer;
using fakes::Fault;
using fakes::FaultMode;
using gfunc::Cents;

constexpr const char* kWxCode = "134567890123456789";
constexpr const char* kAliCode = "281234567890123456";
constexpr const char* kUnionCode = "6212345678901234567";

class ZvpTest : public pay::testing::PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ChannelTiming t;
    t.firstPause = 20ms;
    t.roundPause = 30ms;
    t.requestSeconds = 3;  // long enough for a loaded machine; the late answer is later still
    t.slowAfter = 300ms;
    t.slowPause = 60ms;
    t.watchFor = 20s;
    SetTimingForTest(t);
    ChannelSettings s;
    s.zvpUrl = gate_.BaseUrl();
    s.zvpKey = gate_.PublicKeyPem();
    s.amountPiece = "q7Rt2mZx";
    SetSettingsForTest(s);
    BindChannels();
    ways_ = gfunc::PayWayList.Get();
    for (auto [code, name] : {std::pair{"QWX", "微信"}, {"QZF", "支付宝"}, {"QUP", "云闪付"}}) {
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
    PayTest::TearDown();
  }

  // The channel set up: its pay ways and its shop number.
  void Ready() {
    gfunc::PayWayList.Set(ways_);
    Settings({}, {{"vrelpay_shopno", "S1"}});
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
  // Waits until `done` or a few seconds have passed.
  template <class F>
  bool eventually(F done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  fakes::FakePayGate gate_{"82348679"};
  std::vector<model::TBdPaymentInfo> ways_;
  std::mutex noticeMu_;
  std::vector<std::string> notices_;
};

TEST_F(ZvpTest, AScannedCodeIsPaidOnceAndRecordedUnderItsWallet) {
  struct Case {
    const char* name;
    const char* code;
    Buyer buyer;
    int queries;
    const char* way;
    const char* dialog;
  } cases[] = {
      {"paid at once", kWxCode, Buyer::AtOnce, 0, "QWX", "ZVP_WX"},
      {"confirmed after three queries", kAliCode, Buyer::AfterQueries, 3, "QZF", "ZVP_ALI"},
      {"union pay", kUnionCode, Buyer::AfterQueries, 1, "QUP", "ZVP_QUP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_.SetBuyer(c.buyer, c.queries);
    gate_.ClearRequests();
    BillOf(12.5);
    model::ResultData r = PayKey("rmb", c.code);
    EXPECT_EQ(r.Msg, "completed");  // the spy completion's word for a covered bill
    auto paid = rows(c.way);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(Cents(paid[0].PayAmount), 1250);
    EXPECT_EQ(gate_.RequestsTo("/vrelpay/v3tradepay").size(), 1u);
    EXPECT_EQ(gate_.RequestsTo("/vrelpay/V3TradeQuery").size(), static_cast<size_t>(c.queries));
    const std::string no = paid[0].Memo.substr(0, paid[0].Memo.find('/'));
    auto trades = gate_.Trades();
    ASSERT_EQ(trades.count(no), 1u) << paid[0].Memo;
    EXPECT_EQ(trades[no].chargedCents, 1250);
    EXPECT_NE(paid[0].Memo.find('/'), std::string::npos);
    // The dialog followed the trade: started, waiting (when the buyer had to confirm), paid.
    auto dialogs = pages_->CallsOf("MobilePay");
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs.front().data["PayWay"], c.dialog);
    EXPECT_EQ(dialogs.front().data["PayStatus"], 1);
    EXPECT_EQ(dialogs.back().data["PayWay"], "ZVP");
    EXPECT_EQ(dialogs.back().data["PayStatus"], 3);
    pages_->calls.clear();
  }
}

TEST_F(ZvpTest, TheJournalHoldsTheTradeBeforeTheCreateAndItsFinalStateLast) {
  gate_.SetBuyer(Buyer::AtOnce);
  BillOf(8);
  ASSERT_EQ(PayKey("rmb", kWxCode).Msg, "completed");
  // The final record follows the call's release.
  std::vector<PendingOrder> records;
  ASSERT_TRUE(eventually([&] {
    records = ReadOrderFile("ZVP", os::Now());
    return records.size() == 3u;
  })) << records.size();
  EXPECT_EQ(records[0].TradeNo, "");  // written before the gateway named its number
  EXPECT_EQ(records[0].State, "");
  EXPECT_EQ(records[0].PayWay, "WX");
  EXPECT_EQ(OpenAmount(records[0].TotalAmount), "8.00");
  EXPECT_FALSE(records[1].TradeNo.empty());
  EXPECT_EQ(records[2].State, "paid");
  EXPECT_EQ(records[0].OutTradeNo, records[2].OutTradeNo);
}

TEST_F(ZvpTest, LostOrLateCreateAnswersAreAskedAboutAndChargeOnce) {
  struct Case {
    const char* name;
    FaultMode fault;
    bool paid;
    const char* failure;
  } cases[] = {
      {"answer lost after the charge", FaultMode{Fault::LostAfter, 500, 0ms, 1}, true, ""},
      {"answer later than the limit", FaultMode{Fault::LateAfter, 500, 3500ms, 1}, true, ""},
      {"refused before the gateway acted", FaultMode{Fault::ErrorStatus, 502, 0ms, 1}, false,
       "交易不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_.SetBuyer(Buyer::AtOnce);
    gate_.SetFault("/vrelpay/v3tradepay", c.fault);
    BillOf(5);
    const int64_t before = gate_.ChargedCents();
    model::ResultData r = PayKey("rmb", kWxCode);
    EXPECT_EQ(rows("QWX").size(), c.paid ? 1u : 0u);
    if (!c.paid) {
      EXPECT_EQ(r.Msg, c.failure);
    }
    EXPECT_EQ(gate_.ChargedCents() - before, c.paid ? 500 : 0);
    EXPECT_GE(gate_.RequestsTo("/vrelpay/V3TradeQuery").size(), 1u);
    gate_.ClearRequests();
  }
}

TEST_F(ZvpTest, ACancelledPaymentThatTheBuyerConfirmsLaterIsRefundedOnce) {
  gate_.SetBuyer(Buyer::OnWord);
  BillOf(9.9f);
  // The page's cancel is the bound method's, with the dialog code the popup echoes.
  model::ResultData r;
  std::thread tender([&] { r = PayKey("rmb", kWxCode); });
  ASSERT_TRUE(eventually([&] { return !gate_.RequestsTo("/vrelpay/V3TradeQuery").empty(); }));
  EXPECT_EQ(Channels->CancelMobilePay("ZVP_WX").Code, 0);
  tender.join();
  EXPECT_EQ(r.Msg, kCancelledText);
  EXPECT_TRUE(rows("QWX").empty());
  // The buyer confirms after the cashier gave up: the watcher sees it and gives it back.
  ASSERT_EQ(gate_.ConfirmAll(), 1);
  ASSERT_TRUE(eventually([&] { return gate_.RefundedCents() == 990; }));
  EXPECT_EQ(gate_.ChargedCents(), 990);
  ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
  EXPECT_EQ(notices()[0], "线上支付[9.90]已到账,已原路退款!");
  auto latest = LatestOrders("ZVP");
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].State, "refunded");
  // Cash then takes the bill.
  EXPECT_EQ(PayKey("rmb", "9.9").Msg, "completed");
  EXPECT_EQ(rows("RMB").size(), 1u);
}

TEST_F(ZvpTest, AnAddressThatIsNotHttpsIsRefusedBeforeAnythingIsSent) {
  BillOf(1);
  ChannelSettings s = online::Settings();
  s.zvpUrl = "http://pay.example/";
  SetSettingsForTest(s);
  model::ResultData r = PayKey("rmb", kWxCode);
  EXPECT_NE(r.Code, 200);
  EXPECT_NE(r.Msg.find("https"), std::string::npos) << r.Msg;
  EXPECT_TRUE(gate_.Requests().empty());
  EXPECT_TRUE(ReadOrderFile("ZVP", os::Now()).empty());
}

TEST_F(ZvpTest, RefusalsBeforeTheChannelSendNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* msg;
  } cases[] = {
      {"training",
       [this] {
         Settings({{"studydisplay", "1"}}, {{"vrelpay_shopno", "S1"}});
       },
       "培训状态下,澜岳支付功能键无效!"},
      {"no shop number", [this] { Settings({}, {}); }, "澜岳支付商户号未设置,请到后台设置!"},
      {"rows missing",
       [] {
         auto ways = gfunc::PayWayList.Get();
         std::erase_if(ways, [](const auto& w) { return w.PayWay == "QUP"; });
         gfunc::PayWayList.Set(ways);
       },
       "澜岳Pay支付方式数据不完整!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    BillOf(3);
    ChannelTender t = Channels->Pay(
        "QWX",
        [] {
          CallFuncParam k;
          k.Input = kWxCode;
          return k;
        }(),
        3);
    EXPECT_FALSE(t.Paid);
    EXPECT_EQ(t.Msg, c.msg);
    EXPECT_TRUE(gate_.Requests().empty());
    Ready();
  }
}

}  // namespace
}  // namespace zavropos::pay::online
