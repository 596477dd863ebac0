// Coupon give-backs whose answer is lost, through the payment core's keys, the real completion and
// the real coupon role against the mall and back-office fakes: a return by bill whose coupon went
// back to the mall with no answer read is not left, dropped or paid in cash until the mall's
// listing tells; then a coupon the mall has back is the return's row, and one it never had lets
// the return go (or be paid in cash).
// A sale whose certificate's release is not known is not left or dropped until the release is
// answered. The fakes' ledgers, sale.db and the money journal agree.
#include <gtest/gtest.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/mall.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/pay/completion_test_support.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/money_journal.h"

namespace zavropos::vip {
namespace {

using fakes::Fault;
using fakes::FaultMode;

constexpr const char* kShop = "5123456";
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr const char* kCode = "512345678901";
constexpr const char* kRefundPath = "/o2o/open/api/services/app/Coupon/RefundCoupon";
constexpr const char* kListPath = "/o2o/open/api/services/app/Coupon/GetCouponList";
constexpr const char* kReleasePath = "/api/ZavroPos/UpdateGift";
const char* const kBackUnknown = "券号512345678901 退回结果未知,请稍后重试!";

class CouponGiveBackRoads : public pay::testing::CompletionTestBase {
 public:
  using PayTest::PayKey;
  using PayTest::Payment;

  void SetUp() override {
    CompletionTestBase::SetUp();
    mall_.SetShop(kShop, kKey, kIv);
    mall_.Start();
    gfunc::SaleSettings s = *gfunc::CurSaleParams.Load();
    s.wx_shopid = kShop;
    s.wxsf_privateSecretKey = kKey;
    s.wxsf_privateSecretOffset = kIv;
    std::string base = mall_.BaseUrl();
    base.pop_back();
    s.MallServiceUrl = base;
    gfunc::CurSaleParams.Store(s);
    mall::SetMallToken("");
    mall::MallTimeout = 1;
    gvar::CurServiceUrl.Set(backOffice_.BaseUrl());
    iCoupon.Set(std::make_unique<CouponImpl>());
    pay::AskCouponGiveBacks = [](const std::vector<std::string>& ids) {
      return MallGiveBacks(ids);
    };
    gvar::IsOnline = true;
    mall_.AddCoupon(fakes::FakeMall::PlainCoupon(kCode, 5, 105));
  }
  void TearDown() override {
    pay::AskCouponGiveBacks = nullptr;
    mall::MallTimeout = 15;
    CompletionTestBase::TearDown();
    mall_.Stop();
  }

  std::vector<model::TRmPayflow> savedRows(const std::string& flowNo) {
    auto rows = db::SaleDb()->Select<model::TRmPayflow>(
        "select * from t_rm_payflow where flow_no = ? order by flow_id", {flowNo});
    return rows.ok() ? *rows : std::vector<model::TRmPayflow>{};
  }
  size_t mallOps(const std::string& op) {
    size_t n = 0;
    for (const auto& e : mall_.Ledger()) n += e.op == op;
    return n;
  }
  std::vector<MoneyMove> givenBack(const std::string& flowNo) {
    std::vector<MoneyMove> of;
    for (const auto& m : MovesIn(kMoveMallBack, {kMoveOpen, kMoveApplied, kMoveRefused, kMoveVoid}))
      if (m.FlowNo == flowNo) of.push_back(m);
    return of;
  }

  // The sale: 5.00 by the mall's coupon, the rest in cash; its coupon row as sale.db holds it.
  model::TRmPayflow sell() {
    Total();
    EXPECT_EQ(PayKey("rmb", kCode).Code, 200);
    const model::PayData paid = Payment();
    EXPECT_EQ(PayKey("rmb", logger::Format("%.2f", paid.RemainAmt)).Code, 200);
    pay::Writer().Drain();
    for (const auto& r : savedRows(paid.FlowNo))
      if (r.PayWay == "SHP") return r;
    ADD_FAILURE() << "the sale was saved with its coupon row";
    return {};
  }
  // The return of the whole sale on the payment screen: its coupon goes back to the mall at once.
  std::string startReturn(const model::TRmPayflow& coupon) {
    BillOf(5, "B");
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->FlowNo = "000101269901";
      gvar::PaySaleData->ReturnALL = true;
      gvar::PayPayData->PayUIStatus = 1;
      gvar::PayPayData->ReturnSrcPayList = {coupon};
    }
    EXPECT_TRUE(pay::PayMain->StartPay().ok);
    return Payment().FlowNo;
  }

  fakes::FakeMall mall_;
  fakes::FakeBackOffice backOffice_;
};

// One road: how the give-back's answer is lost, the key the cashier leaves by (or cash for the
// whole return), and whether the mall had the give-back once the cashier asks again.
struct Road {
  const char* name;
  FaultMode refund;
  bool arrivesLate;  // the give-back was on its way and reaches the mall meanwhile
  const char* key;   // "exit" (退出), "aca" (整单取消) or "rmb" (the return paid in cash)
  bool reached;
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

const Road kRoads[] = {
    {"given back, its answer lost; the cashier leaves",
     {Fault::LostAfter, 500, {}, 1},
     false,
     "exit",
     true},
    {"given back, its answer lost; the cashier drops the bill",
     {Fault::LostAfter, 500, {}, 1},
     false,
     "aca",
     true},
    {"on its way when the cashier leaves, then it reaches the mall",
     {Fault::Deferred, 500, {}, 1},
     true,
     "exit",
     true},
    {"never reached the mall; the cashier drops the bill",
     {Fault::ErrorStatus, 500, {}, 1},
     false,
     "aca",
     false},
    {"never reached the mall; the cashier leaves",
     {Fault::ErrorStatus, 500, {}, 1},
     false,
     "exit",
     false},
    {"given back, its answer lost; the cashier pays the return in cash",
     {Fault::LostAfter, 500, {}, 1},
     false,
     "rmb",
     true},
    {"on its way when the cashier pays in cash, then it reaches the mall",
     {Fault::Deferred, 500, {}, 1},
     true,
     "rmb",
     true},
    {"never reached the mall; the cashier pays the return in cash",
     {Fault::ErrorStatus, 500, {}, 1},
     false,
     "rmb",
     false},
};

class CouponGiveBackLeave : public CouponGiveBackRoads,
                            public ::testing::WithParamInterface<Road> {};

TEST_P(CouponGiveBackLeave, KeepsTheReturnUntilTheMallTellsThenTakesItsRowOrLetsItGo) {
  const Road& road = GetParam();
  const model::TRmPayflow coupon = sell();
  ASSERT_FALSE(coupon.PayCard.empty());
  ASSERT_EQ(mallOps("use"), 1u);
  mall_.SetFault(kRefundPath, road.refund);
  mall_.SetFault(kListPath, FaultMode{Fault::ErrorStatus, 500, {}});
  const std::string flowNo = startReturn(coupon);
  mall_.SetFault(kRefundPath, FaultMode{});
  ASSERT_NE(flowNo, coupon.FlowNo);
  EXPECT_TRUE(Payment().PayList.empty()) << "no row for a give-back of unknown outcome";
  // While the mall cannot tell, neither leaving, dropping nor cash lets the return go.
  const bool cash = std::string(road.key) == "rmb";
  auto press = [&] { return cash ? PayKey("rmb", "5.00") : PayKey(road.key); };
  EXPECT_EQ(PayKey("exit").Msg, kBackUnknown);
  EXPECT_EQ(PayKey("aca").Msg, kBackUnknown);
  EXPECT_EQ(PayKey("rmb", "5.00").Msg, kBackUnknown);
  EXPECT_EQ(PayKey("rmb", "5.00").Msg, kBackUnknown) << "asked again, still unknown";
  EXPECT_EQ(Payment().FlowNo, flowNo) << "the return is still in payment";
  EXPECT_TRUE(Payment().PayList.empty());
  ASSERT_EQ(givenBack(flowNo).size(), 1u);
  EXPECT_EQ(givenBack(flowNo)[0].State, kMoveOpen);
  if (road.arrivesLate) {
    EXPECT_EQ(mall_.RunDeferred(), 1);
  }
  mall_.SetFault(kListPath, FaultMode{});
  const model::ResultData left = press();
  if (road.reached) {
    EXPECT_EQ(left.Msg, "优惠券已退回商城,已记入付款记录!")
        << "the coupon back stays with the return";
  } else {
    EXPECT_EQ(left.Code, 200) << left.Msg;
  }
  pay::Writer().Drain();
  (void)ReconcileCoupons();
  EXPECT_EQ(mallOps("use"), 1u);
  EXPECT_EQ(mallOps("refund"), road.reached ? 1u : 0u) << "given back once or not at all";
  EXPECT_EQ(mall_.Used(kCode), !road.reached);
  const std::vector<model::TRmPayflow> rows = savedRows(flowNo);
  if (road.reached) {
    ASSERT_EQ(rows.size(), 1u) << "the return is saved with its coupon row alone";
    EXPECT_EQ(rows[0].PayWay, "SHP");
    EXPECT_EQ(rows[0].PayCard, coupon.PayCard);
    EXPECT_EQ(gfunc::Cents(rows[0].PayAmount), 500);
  } else if (cash) {
    ASSERT_EQ(rows.size(), 1u) << "the return is saved with its cash row alone";
    EXPECT_EQ(rows[0].PayWay, "RMB");
    EXPECT_EQ(gfunc::Cents(rows[0].PayAmount), 500);
  } else {
    EXPECT_TRUE(rows.empty()) << "no return saved";
  }
  const std::vector<MoneyMove> back = givenBack(flowNo);
  ASSERT_EQ(back.size(), 1u) << "one give-back, never sent twice";
  EXPECT_EQ(back[0].State, road.reached ? kMoveApplied : kMoveVoid);
  EXPECT_EQ(back[0].MainOrderNo, coupon.PayCard);
  EXPECT_TRUE(Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(LostAnswers, CouponGiveBackLeave, ::testing::ValuesIn(kRoads));

}  // namespace
}  // namespace zavropos::vip

namespace zavropos::vip {
namespace {

// A sale paid in part by a certificate whose row the cashier deletes: the release's answer is lost
// twice (the delete key takes the row off and sends it again later), then the cashier leaves or
// drops the bill.
TEST_F(CouponGiveBackRoads, ASaleWhoseCertificateReleaseIsNotKnownGoesOnlyOnceItIsReleased) {
  backOffice_.AddGiftCert({{"giftcert_no", "G1"},
                           {"gift_type", "0"},
                           {"gift_money", 10},
                           {"cert_code", ""},
                           {"card_id", ""}});
  Json cert = EmptyCoupon();
  cert["coupon_code"] = "G1";
  cert["Form"] = "线下券";
  cert["discountmoney"] = 10;
  for (const char* key : {"exit", "aca"}) {
    SCOPED_TRACE(key);
    backOffice_.SetFault(kReleasePath, FaultMode{});
    const size_t released = backOffice_.ReleasedGifts().size();
    auto giveBacks = [] {
      return MovesIn(kMoveGiftBack, {kMoveOpen, kMoveApplied, kMoveRefused, kMoveVoid});
    };
    const size_t backsBefore = giveBacks().size();
    Total();
    pages_->Answer("hxq", Json{{"DialogResult", "OK"}, {"DvrList", Json::array({cert})}});
    const model::ResultData used = PayKey("hxq");
    ASSERT_EQ(used.Code, 200) << used.Msg;
    ASSERT_EQ(Payment().PayList.size(), 1u);
    ASSERT_TRUE(backOffice_.GiftCertUsed("G1"));
    const std::string flowNo = Payment().FlowNo;
    // Every release until the fault is lifted is on its way when the till gives up on it.
    backOffice_.SetFault(kReleasePath, FaultMode{Fault::Deferred, 500, {}});
    EXPECT_EQ(PayKey("del").Code, 200);
    EXPECT_TRUE(Payment().PayList.empty());
    EXPECT_EQ(PayKey(key).Msg, "券号[G1]退回结果未知,请稍后重试!");
    EXPECT_EQ(Payment().FlowNo, flowNo) << "the bill is still in payment";
    backOffice_.SetFault(kReleasePath, FaultMode{});
    const model::ResultData left = PayKey(key);
    EXPECT_EQ(left.Code, 200) << left.Msg;
    pay::Writer().Drain();
    (void)ReconcileCoupons();
    EXPECT_FALSE(backOffice_.GiftCertUsed("G1"));
    EXPECT_EQ(backOffice_.ReleasedGifts().size(), released + 1) << "released once";
    EXPECT_TRUE(savedRows(flowNo).empty()) << "no bill saved";
    const auto backs = giveBacks();
    ASSERT_EQ(backs.size(), backsBefore + 1) << "one give-back, sent again under its number";
    EXPECT_EQ(backs.back().FlowNo, flowNo);
    EXPECT_EQ(backs.back().State, kMoveApplied);
    EXPECT_FALSE(CouponRowsOpen());
    EXPECT_TRUE(Shown().empty()) << ::testing::PrintToString(Shown());
  }
}

}  // namespace
}  // namespace zavropos::vip
