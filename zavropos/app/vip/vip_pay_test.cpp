// Stored-value payment against the member service and back-office fakes over loopback, on a real
// sale.db: each movement under every way its answer can go wrong lands once or not at all in the
// card's ledger and agrees with the journal; partial refunds give the rebate back once; the
// reconciler gives back deductions that no payment row records.
#include "zavropos/app/vip/vip_pay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;
using fakes::Fault;
using fakes::FaultMode;
using std::chrono::milliseconds;

// Merchant number, key and IV go both to the fake's constructor and to the sale settings in SetUp;
// the two sides have to hold the same values to read each other's messages.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr const char* kCard = "V0001";
constexpr const char* kFlow = "000101260101";

// Fixture with a card of 100.00 balance and 20.00 rebate, and a bill of 100.00 in payment.
// Settings, bill and databases are process globals, so SetUp fills them and TearDown puts them
// back. Table-driven tests call TearDown and SetUp themselves before a case to start from an
// untouched card; the framework's own SetUp before the first case and TearDown after the last keep
// the calls paired.
class VipPayTest : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::current_path() / (std::string("vippay_") + info->name());
    // The directory is named after the test, so the cases of one table share it. Without the
    // removal a case would find the sale.db of the case before it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    // Reassigning the pointer builds the new fake before the old one is destroyed. Anything that
    // depends on the service, such as its URL in the settings below or a fault set by a test, has
    // to come after this line.
    service_ = std::make_unique<FakeMemberService>(kMerchant, kKey, kIv);
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurOperId.Set("1001");
    gvar::CurServiceUrl.Set(backOffice_.BaseUrl());
    gfunc::SaleSettings s;
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_->ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    gfunc::CurSaleParams.Store(s);
    // Clears the system parameters that an earlier test or case may have left, so that no limit is
    // in force unless a test asks for one.
    params({});
    model::TBdPaymentInfo sav;
    sav.PayWay = "SAV";
    sav.PayName = "储值卡";
    sav.Rate = 1;
    gfunc::PayWayList.Set({sav});
    auto sale = db::Database::Open((dir_ / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    db::SetSaleDb(*sale);
    // The payment table is the only one created here; the reconciler's "row saved" case writes to
    // it through writeRow.
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    FakeMemberService::Member m;
    m.cardNo = kCard;
    m.mobile = "13900000001";
    m.name = "陈一";
    // Amounts on the fake are in fen: 10000 is 100.00 of balance and 2000 is 20.00 of rebate, so
    // the card starts with 12000 in all.
    m.balanceFen = 10000;
    m.rebateFen = 2000;
    service_->AddMember(m);
    // One second, so that an answer held for 1600 ms counts as lost without slowing the run much.
    MemberServiceTimeout = 1;
    // Three attempts as in the default, but pausing from 10 ms instead of 500 ms, which keeps the
    // cases with unanswered questions short.
    SetSavQueryBackoff({3, milliseconds(10)});
    openPayment();
  }
  void TearDown() override {
    MemberServiceTimeout = 15;
    // An empty initializer restores the struct's own defaults, 3 attempts from 500 ms.
    SetSavQueryBackoff({});
    {
      // Bill pointers are swapped under BillLock because other threads may read them; the inner
      // block releases the lock before the rest of the teardown.
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData.reset();
      gvar::PayPayData.reset();
    }
    db::SetSaleDb(nullptr);
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    params({});
  }
  // The system parameters the tender reads: those given, every other one empty.
  void params(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<model::TSysSystem> rows;
    // Every listed id first gets a row with an empty value. A parameter given by the caller is
    // then appended as a second row with the same id, so the tests count on the later row winning.
    for (const char* id :
         {"prompt_save", "set_sav_all", "vip_lower_amtlimit", "vip_ratamt_toplimit",
          "vip_ratamt_scale", "enable_save_pay", "pos_sav_min", "sav_send_percent",
          "pos_vip_pay_password", "send_day_limit", "send_notpay_cls", "send_notpay_brand",
          "send_notpay_promotion", "brand_one_level_6bit", "vip_manage_by_area", "vip_pay_acc",
          "vip_pay_rmb"}) {
      model::TSysSystem r;
      r.SysVarId = id;
      rows.push_back(r);
    }
    for (const auto& [id, v] : values) {
      model::TSysSystem r;
      r.SysVarId = id;
      r.SysVarValue = v;
      rows.push_back(r);
    }
    gfunc::StoreSysParams(rows);
  }
  // A bill of 100.00 on the payment screen.
  void openPayment() {
    // Both objects are filled before the lock is taken, so a reader under BillLock sees either the
    // former bill or the complete new one.
    auto b = std::make_shared<model::SaleData>();
    b->TotalAmt = 100;
    // "PAY" is the state in which the reconciler tests expect the bill's deductions to be left
    // alone.
    b->PosState = "PAY";
    b->CurSaleWay = "A";
    auto p = std::make_shared<model::PayData>();
    p->FlowNo = kFlow;
    p->TotalRemainAmt = 100;
    p->RemainAmt = 100;
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = b;
    gvar::PayPayData = p;
  }
  // Only the state changes; PayPayData and its flow number stay. That is enough for the reconciler
  // to treat the payment as ended. PaySaleData is dereferenced unchecked, so openPayment must have
  // run.
  void endPayment() {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  // The payment row a tender writes from the deduction's record.
  void writeRow(const std::string& orderNo, double amount, bool saved) {
    model::TRmPayflow row;
    row.FlowNo = kFlow;
    row.PayWay = "SAV";
    row.PayAmount = amount;
    row.OperOrderno = orderNo;
    if (saved) {
      auto st = db::SaleDb()->Exec(
          "insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, pay_way, pay_amount, "
          "oper_orderno) values (?, 1, '0001', '1001', 'SAV', ?, ?)",
          {row.FlowNo, amount, orderNo});
      ASSERT_TRUE(st.ok()) << st.status().message();
    } else {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->PayList.push_back(row);
    }
  }
  // Answers without an object as Data give a default DTO, and a parse error is dropped as well. A
  // bad answer therefore shows up as an empty order number in the caller's expectations.
  model::SavTempDTO tendered(const model::ResultData& r) {
    model::SavTempDTO t;
    if (r.Data.is_object()) (void)model::FromJson(r.Data, t);
    return t;
  }
  // Balance and rebate together, in fen. The sum is what most deduction checks need, because it
  // does not depend on how a tender is split between the two accounts.
  int64_t cardFen() { return service_->BalanceFen(kCard) + service_->RebateFen(kCard); }

  fs::path dir_;
  std::unique_ptr<FakeMemberService> service_;
  fakes::FakeBackOffice backOffice_;
  VipPayImpl pay_;
};

// How the deduction's answer goes wrong, set on the fake before the tender.
struct DeductCase {
  const char* name;
  std::function<void(FakeMemberService&)> fault;
  int code;
  const char* msg;
  size_t ledger;  // orders the card's ledger holds afterwards
  const char* state;
};

// A tender of 30.00 runs against each fault. Lost or unclear answers are settled by asking for the
// order; a request that was not applied is sent again; where no question is answered, the journal
// row stays open.
TEST_F(VipPayTest, EachDeductionIsOnTheCardOnceOrNotAtAllWhateverHappensToItsAnswer) {
  const DeductCase cases[] = {
      {"answered", [](FakeMemberService&) {}, 200, "储值卡付款成功！", 1, kMoveApplied},
      {"refused",
       [](FakeMemberService& s) { s.Refuse(FakeMemberService::kAddFinance, 3004, "余额不足"); },
       400, "储值卡付款失败：余额不足", 0, kMoveRefused},
      {"applied, connection closed mid-answer",
       [](FakeMemberService& s) {
         // The last field is how many requests the fault hits. With 1 only the deduction's answer
         // is lost and the question that follows gets through; -1 further down means without end.
         s.SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::LostAfter, 500, {}, 1});
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"applied, answer held past the time-out",
       [](FakeMemberService& s) {
         // Held for 1600 ms against the 1 s time-out from SetUp: the till gives up although the
         // deduction is on the card.
         s.SetFault(FakeMemberService::kAddFinance,
                    FaultMode{Fault::LateAfter, 500, milliseconds(1600), 1});
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"applied, then 500",
       [](FakeMemberService& s) { s.FailAfterApply(FakeMemberService::kAddFinance, 500); }, 200,
       "储值卡付款成功！", 1, kMoveApplied},
      {"applied, then an unreadable answer",
       [](FakeMemberService& s) { s.FailAfterApply(FakeMemberService::kAddFinance, 200); }, 200,
       "储值卡付款成功！", 1, kMoveApplied},
      {"applied, then an empty answer",
       [](FakeMemberService& s) { s.AnswerAfterApply(FakeMemberService::kAddFinance, "{}"); }, 200,
       "储值卡付款成功！", 1, kMoveApplied},
      {"applied, then a gateway's error page in JSON",
       [](FakeMemberService& s) {
         // Valid JSON, but with no returnCode. It is neither a success nor a refusal, so the order
         // has to be asked for.
         s.AnswerAfterApply(
             FakeMemberService::kAddFinance,
             R"({"status":500,"error":"Internal Server Error","path":"/app/finance/order"})");
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"applied, then a busy refusal in clear",
       [](FakeMemberService& s) {
         // The deduction is on the card although the answer says busy. Code 5000 therefore cannot
         // be taken as "not deducted" without asking, unlike 3004 in the refusal above.
         s.AnswerAfterApply(FakeMemberService::kAddFinance,
                            R"({"returnCode":5000,"message":"系统繁忙"})");
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"a busy refusal, not applied: asked, it stands",
       [](FakeMemberService& s) { s.Refuse(FakeMemberService::kAddFinance, 5000, "系统繁忙"); },
       400, "储值卡付款失败：系统繁忙", 0, kMoveRefused},
      {"a busy refusal, then every question busy too",
       [](FakeMemberService& s) {
         s.Refuse(FakeMemberService::kAddFinance, 5000, "系统繁忙");
         // With the questions refused too, nothing shows whether the deduction was taken. The row
         // stays open even though the ledger is empty.
         s.Refuse(FakeMemberService::kQueryFinance, 5000, "系统繁忙", -1);
       },
       400, "储值卡扣款结果未知,请稍后重试!", 0, kMoveOpen},
      {"lost before the service, asked: another card's order",
       [](FakeMemberService& s) {
         // ErrorStatus fails the request before it is applied, so the order found by the question
         // below cannot be this deduction.
         s.SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::ErrorStatus, 500, {}, 1});
         FaultMode another{Fault::Answer};
         // Card and amount both differ from the V0001 and 3000 fen that were sent. Accepting this
         // order would report a payment that the card did not make.
         another.body = R"({"returnCode":1000,"message":"","dataInfo":)"
                        R"({"cardNo":"8800000002","amount":"100","realAmount":"100"}})";
         s.SetFault(FakeMemberService::kQueryFinance, another);
       },
       400, "储值卡扣款结果未知,请稍后重试!", 0, kMoveOpen},
      {"applied, answer lost, asked: its order as the service records it, without its number",
       [](FakeMemberService& s) {
         s.SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::LostAfter, 500, {}, 1});
         FaultMode recorded{Fault::Answer};
         // No order number comes back here, but the card matches and 3000 fen is the 30.00
         // tendered, which is enough to recognise the order.
         recorded.body = R"({"returnCode":1000,"message":"","dataInfo":)"
                         R"({"cardNo":"V0001","amount":"3000","realAmount":"3000"}})";
         s.SetFault(FakeMemberService::kQueryFinance, recorded);
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"never reached the service (500 before applying): sent once more",
       [](FakeMemberService& s) {
         // The second send passes, since the fault is used up by the first. The checks below find
         // one ledger entry under the number of the one journal row, so the repeat reuses the
         // number and opens no second row.
         s.SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::ErrorStatus, 500, {}, 1});
       },
       200, "储值卡付款成功！", 1, kMoveApplied},
      {"applied, answer and every question lost",
       [](FakeMemberService& s) {
         s.FailAfterApply(FakeMemberService::kAddFinance, 500);
         // The card is down by 30.00 while the till can only say "unknown"; the open row is what
         // lets the reconciler find it later.
         s.SetFault(FakeMemberService::kQueryFinance, FaultMode{Fault::ErrorStatus, 502, {}, -1});
       },
       400, "储值卡扣款结果未知,请稍后重试!", 1, kMoveOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Has to follow SetUp, which replaces the fake and any fault set on the old one.
    c.fault(*service_);
    const int64_t before = cardFen();
    model::ResultData r = PayCard(kCard, 30, 100, "", "", false);
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Msg, c.msg);
    const auto ledger = service_->Ledger(kCard);
    ASSERT_EQ(ledger.size(), c.ledger);
    // 12000 before, so 9000 once the deduction is applied and 12000 if it is not, whatever the
    // till was told.
    EXPECT_EQ(cardFen(), before - (c.ledger ? 3000 : 0));
    // One row is expected in these states even where the deduction was sent twice.
    auto moves = MovesIn(kMoveDeduct, {kMoveOpen, kMoveApplied, kMoveRefused});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].State, c.state);
    EXPECT_EQ(moves[0].FlowNo, kFlow);
    EXPECT_EQ(moves[0].Fen, 3000);
    // The ledger is empty in the refused cases, so its first entry may be read only here.
    if (c.ledger) {
      EXPECT_EQ(ledger[0]["operateOrderNo"], moves[0].OrderNo);
    }
    if (c.code == 200) {
      model::SavTempDTO t = tendered(r);
      EXPECT_EQ(t.OperOrderNo, moves[0].OrderNo);
      EXPECT_DOUBLE_EQ(t.PayAmt, 30);
      EXPECT_EQ(t.FlowNo, kFlow);
      std::lock_guard lock(gvar::BillLock);
      // 120.00 held less 30.00: the member data on the bill counts balance and rebate together and
      // is brought up to date by the tender.
      EXPECT_DOUBLE_EQ(gvar::PaySaleData->CurVipData.ResidualAmt, 90);
    }
  }
}

TEST_F(VipPayTest, ADeductionOfUnknownOutcomeIsGivenBackOnceWhenThePaymentEndsWithoutItsRow) {
  service_->FailAfterApply(FakeMemberService::kAddFinance, 500);
  // Four lost questions are more than the tender asks for itself, so it ends as unknown. They are
  // used up by the time the pass after endPayment has to learn that the deduction was applied.
  service_->SetFault(FakeMemberService::kQueryFinance, FaultMode{Fault::ErrorStatus, 502, {}, 4});
  ASSERT_EQ(PayCard(kCard, 30, 100, "", "", false).Msg, "储值卡扣款结果未知,请稍后重试!");
  EXPECT_EQ(cardFen(), 9000);
  // While the payment is on screen nothing is touched.
  EXPECT_EQ(ReconcileStoredValue().reversed, 0);
  EXPECT_EQ(service_->Ledger(kCard).size(), 1u);
  endPayment();
  ReconcileReport first = ReconcileStoredValue();
  EXPECT_EQ(first.reversed, 1);
  EXPECT_EQ(cardFen(), 12000);
  // The accounts are checked one by one as well, because a reversal into the wrong one would leave
  // the sum right.
  EXPECT_EQ(service_->BalanceFen(kCard), 10000);
  EXPECT_EQ(service_->RebateFen(kCard), 2000);
  // A second pass finds the row already reversed and sends nothing; the ledger keeps two entries,
  // the deduction and its reversal.
  EXPECT_EQ(ReconcileStoredValue().reversed, 0);
  EXPECT_EQ(service_->Ledger(kCard).size(), 2u);
  EXPECT_EQ(MovesIn(kMoveDeduct, {kMoveReversed}).size(), 1u);
  EXPECT_FALSE(StoredValueRowsOpen());
}

TEST_F(VipPayTest, TheReconcilerKeepsDeductionsThatARowRecordsAndGivesBackTheOthers) {
  struct Case {
    const char* name;
    // Takes the fixture by reference to its base type. This is why the helpers are public: a test
    // class may not reach protected members through a reference to its base.
    std::function<void(VipPayTest&, const std::string&)> after;
    int reversed;
    const char* state;
  };
  const Case cases[] = {
      {"row saved in sale.db",
       [](VipPayTest& t, const std::string& o) {
         // A row in sale.db proves the sale was recorded with this tender, so the deduction
         // becomes settled and the money stays off the card. In the next case the row is only on
         // the bill in memory, and the state remains applied.
         t.writeRow(o, 30, true);
         t.endPayment();
       },
       0, kMoveSettled},
      {"row on the bill in payment",
       [](VipPayTest& t, const std::string& o) { t.writeRow(o, 30, false); }, 0, kMoveApplied},
      {"payment still on screen, no row yet", [](VipPayTest&, const std::string&) {}, 0,
       kMoveApplied},
      {"payment ended without the row", [](VipPayTest& t, const std::string&) { t.endPayment(); },
       1, kMoveReversed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    model::ResultData r = PayCard(kCard, 30, 100, "", "", false);
    ASSERT_EQ(r.Code, 200);
    const std::string o = tendered(r).OperOrderNo;
    c.after(*this, o);
    EXPECT_EQ(ReconcileStoredValue().reversed, c.reversed);
    auto m = FindMove(o);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->State, c.state);
    EXPECT_EQ(cardFen(), c.reversed ? 12000 : 9000);
  }
}

TEST_F(VipPayTest, TwoPartialRefundsOfOnePaymentGiveItsRebateBackOnce) {
  // The expected split shows the effect: 50 percent of 30.00 is 1500 fen, leaving 500 of the 2000
  // rebate and 8500 of the 10000 balance.
  params({{"sav_send_percent", "10/50"}});
  model::ResultData r = PayCard(kCard, 30, 100, "", "", false);
  ASSERT_EQ(r.Code, 200);
  const std::string o = tendered(r).OperOrderNo;
  // Half of the tender from the rebate account: 15.00 of each.
  EXPECT_EQ(service_->RebateFen(kCard), 500);
  EXPECT_EQ(service_->BalanceFen(kCard), 8500);
  // Three refunds of 10.00 make up the 30.00 tendered, so together they must return 1500 fen to
  // each account and no more.
  for (int i = 0; i < 3; ++i) {
    auto [a, no] = pay_.PaySavCancel(kCard, 10, o, "BackAmt", "储值卡付款30.00#0");
    EXPECT_EQ(a.Code, 200);
    EXPECT_FALSE(no.empty());
  }
  // Checked apart from the balance: returning the rebate share anew with each refund would push
  // this account above its starting 2000.
  EXPECT_EQ(service_->RebateFen(kCard), 2000);
  EXPECT_EQ(service_->BalanceFen(kCard), 10000);
  // Nothing is left of the deduction after 3 x 10.00, so even one fen is refused. No order number
  // is given and the ledger stays at four entries, one deduction and three refunds.
  auto [more, none] = pay_.PaySavCancel(kCard, 0.01, o, "BackAmt", "");
  EXPECT_EQ(more.Code, 400);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(service_->Ledger(kCard).size(), 4u);
}

TEST_F(VipPayTest, ACancellationWhoseAnswerIsLostIsAppliedOnce) {
  model::ResultData r = PayCard(kCard, 30, 100, "", "", false);
  ASSERT_EQ(r.Code, 200);
  const std::string o = tendered(r).OperOrderNo;
  // The refund is applied and only its answer fails, so sending it again under a new number would
  // credit the card twice.
  service_->FailAfterApply(FakeMemberService::kRefundFinance, 500);
  auto [a, no] = pay_.PaySavCancel(kCard, 30, o, "", "取消");
  EXPECT_EQ(a.Code, 200);
  EXPECT_EQ(cardFen(), 12000);
  EXPECT_EQ(service_->Ledger(kCard).size(), 2u);
  // Two rows tell the story: the deduction's own row becomes reversed, and the cancellation has a
  // row under the new number `no`, which is applied.
  EXPECT_EQ(FindMove(o)->State, kMoveReversed);
  EXPECT_EQ(FindMove(no)->State, kMoveApplied);
  // Given back whole, the deduction takes no further cancellation.
  EXPECT_EQ(pay_.PaySavCancel(kCard, 30, o, "", "取消").first.Code, 400);
  EXPECT_EQ(service_->Ledger(kCard).size(), 2u);
}

TEST_F(VipPayTest, TheTenderIsRefusedBeforeAnythingIsDeducted) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    // Amounts are chosen so that one rule breaks at a time. 120 typed against 100 due is still
    // within the card's 120.00, and the 130 that exceeds the card is under a due amount raised to
    // 200.
    float typed, due;
    const char* msg;
  };
  const Case cases[] = {
      {"nothing typed", {}, 0, 100, "付款金额必须大于0。"},
      {"more than due", {}, 120, 100, "付款金额不能大于应付金额。"},
      {"more than the card holds", {}, 130, 200, "余额不足，请先进行储值卡充值"},
      {"whole amount required",
       {{"set_sav_all", "1"}},
       30,
       100,
       "开启储值卡付款必须付全款,当前付款金额不等于应付金额"},
      {"below the lowest total",
       {{"vip_lower_amtlimit", "50"}},
       30,
       100,
       "储值卡付款必须大于最低金额限制【50元】"},
      {"above the highest share",
       {{"vip_ratamt_toplimit", "20"}},
       30,
       100,
       "储值卡付款不能大于最高比例【20%】(30/100=30%)"},
      {"retained balance gone",
       {{"pos_sav_min", "120"}},
       30,
       100,
       "当前储值卡余额为120,不足消费！注: 储值卡留底金额为120。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces all parameters, so a limit does not carry over to the next case. The card needs no
    // reset, since no case may deduct anything; the two checks after the loop cover them all.
    params(c.params);
    model::ResultData r = PayCard(kCard, c.typed, c.due, "", "", false);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, c.msg);
  }
  EXPECT_TRUE(service_->Ledger(kCard).empty());
  // Refused rows are not looked for; an open or applied one would mean that a deduction had been
  // sent.
  EXPECT_TRUE(MovesIn(kMoveDeduct, {kMoveOpen, kMoveApplied}).empty());
}

TEST_F(VipPayTest, TheBackOfficeLimitRefusesWithItsMessageAndAnUnreachableOneIsSaid) {
  backOffice_.SetSavLimitAnswer(R"({"success":false,"message":"超出限额","Result":null})");
  EXPECT_EQ(PayCard(kCard, 30, 100, "", "", false).Msg, "超出限额");
  // From here the limit query itself fails once with a 500. The tender is still refused: without
  // an answer about the limit nothing is deducted.
  backOffice_.SetFault("/api/ZavroPos/IsLimit", FaultMode{Fault::ErrorStatus, 500, {}, 1});
  model::ResultData r = PayCard(kCard, 30, 100, "", "", false);
  EXPECT_EQ(r.Code, 400);
  // Only the beginning is compared, as the rest of the message gives the cause of the failure.
  EXPECT_EQ(r.Msg.rfind("储值卡限额查询失败：", 0), 0u) << r.Msg;
  EXPECT_TRUE(service_->Ledger(kCard).empty());
}

TEST_F(VipPayTest, ASecondTenderWhileOneRunsIsTurnedAway) {
  service_->SetFault(FakeMemberService::kAddFinance,
                     FaultMode{Fault::LateAfter, 500, milliseconds(600), 1});
  // Raised above the 600 ms hold so that the first tender gets its answer and succeeds, instead of
  // going through the lost-answer path.
  MemberServiceTimeout = 3;
  // launch::async is required: a deferred call would not start before get(), and the wait below
  // would not end.
  auto first = std::async(std::launch::async,
                          [&] { return pay_.PaySavCard(kCard, 30, 100, "", "", false); });
  while (!SavTenderRunning()) std::this_thread::sleep_for(milliseconds(5));
  // Sent only after the first tender is known to be running, and it must return while the first is
  // still held. Started earlier, it could become the tender that runs.
  model::ResultData second = pay_.PaySavCard(kCard, 30, 100, "", "", false);
  EXPECT_EQ(second.Code, 400);
  EXPECT_EQ(second.Msg, "功能正在执行中!");
  EXPECT_EQ(first.get().Code, 200);
  EXPECT_EQ(service_->Ledger(kCard).size(), 1u);
}

// Points: a member type at 100 points per yuan, the member holding 250.
class VipPointsTest : public VipPayTest {
 protected:
  void SetUp() override {
    // The base comes first because it creates dir_, where item.db is opened, and the service that
    // receives the member.
    VipPayTest::SetUp();
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    db::SetItemDb(*item);
    ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TRmVipType>()).ok());
    model::TRmVipType t;
    t.TypeId = "01";
    // The rate the tender must match: 100 points are worth 1 yuan, so the 250 points given below
    // are worth 2.50.
    t.AccAmt = 100;
    t.SaleAmt = 0;
    ASSERT_TRUE(db::ItemDb()->Insert(t).ok());
    FakeMemberService::Member m;
    m.cardNo = kCard;
    m.points = 250;
    service_->AddMember(m);
  }
  void TearDown() override {
    db::SetItemDb(nullptr);
    VipPayTest::TearDown();
  }
};

TEST_F(VipPointsTest, TheLimitsGiveTheTypesRateAndTheWorthOfThePoints) {
  model::ResultData r = pay_.PayScoreLoad(kCard);
  ASSERT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data["AccNum"], 100);
  // 250 points / 100 per yuan = 2.5, a fraction that is not rounded to whole yuan.
  EXPECT_FLOAT_EQ(r.Data["NowAccNum"].get<float>(), 2.5f);
  EXPECT_EQ(r.Data["Desc1"], "兑换规则：100 积分兑换人民币1元");
}

TEST_F(VipPointsTest, APointsTenderTakesThePointsOnceOrRefusesWithoutSending) {
  struct Case {
    const char* name;
    float amount, rate;
    const char* text;
    int code;
    const char* msg;
    double pointsAfter;
  };
  // At 100 per yuan, 1 yuan takes 100 of 250 points and leaves 150. 5 yuan would take 500, so it
  // is lowered to 2.50 and leaves 0. The "Cancel" case fails because the new bill has no points
  // lines to give back from.
  const Case cases[] = {
      {"paid at the type's rate", 1, 100, "", 200, "", 150},
      {"a rate of the page's own", 1, 1, "", 400, "积分兑换比例已变更,请重新读取!", 250},
      {"no rate", 1, 0, "", 400, "积分兑换比例已变更,请重新读取!", 250},
      {"more than the points are worth: lowered to their worth", 5, 100, "", 200, "", 0},
      {"points given back beyond the bill's points lines", 1, 100, "Cancel", 400,
       "退还积分金额不能大于积分付款金额!", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto [r, order] = PayScore(kCard, c.amount, c.rate, c.text, "积分付款");
    EXPECT_EQ(r.Code, c.code);
    if (c.code != 200) {
      EXPECT_EQ(r.Msg, c.msg);
    }
    // An order number comes back exactly when the tender succeeded, so a caller cannot record a
    // refused one by mistake.
    EXPECT_EQ(order.empty(), c.code != 200);
    EXPECT_DOUBLE_EQ(service_->Points(kCard), c.pointsAfter);
  }
}

TEST_F(VipPointsTest, APointsOrderWhoseAnswerIsLostIsNotSentAgain) {
  // Unlike a lost stored-value answer, this one ends as unknown although the fault hits one
  // request only. The single request took 100 points, and the row stays open in the journal.
  service_->SetFault(FakeMemberService::kAddScored, FaultMode{Fault::LostAfter, 500, {}, 1});
  auto [r, order] = PayScore(kCard, 1, 100, "", "积分付款");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "积分付款结果未知,请核对会员积分后再试!");
  EXPECT_EQ(service_->Opened(FakeMemberService::kAddScored).size(), 1u);
  EXPECT_DOUBLE_EQ(service_->Points(kCard), 150);
  EXPECT_EQ(MovesIn(kMovePoints, {kMoveOpen}).size(), 1u);
}

}  // namespace
}  // namespace zavropos::vip

namespace zavropos::vip {
namespace {

// How the consume order of a bill's points goes, and what the service and the till end with.
struct ConsumeCase {
  const char* name;
  std::function<void(FakeMemberService&)> fault;
  bool askFirst;
  int code;
  bool unknown;
  // Counts requests that failed before being applied too, so a dropped request followed by its
  // repeat makes 2.
  size_t sends;   // consume requests that reached the service
  double points;  // the card's points afterwards (it held 0)
};

TEST_F(VipPayTest, ABillsPointsWhoseAnswerIsLostArePostedOnceOrSaidUnknown) {
  const ConsumeCase cases[] = {
      {"answered", [](FakeMemberService&) {}, false, 1000, false, 1, 12},
      {"applied, answer lost: found by its number",
       [](FakeMemberService& s) { s.FailAfterApply(FakeMemberService::kSaveConsume, 500); }, false,
       1000, false, 1, 12},
      {"never reached the service: sent once more under the same number",
       [](FakeMemberService& s) {
         s.SetFault(FakeMemberService::kSaveConsume, FaultMode{Fault::ErrorStatus, 500, {}, 1});
       },
       false, 1000, false, 2, 12},
      {"applied, answer and every question lost",
       [](FakeMemberService& s) {
         s.FailAfterApply(FakeMemberService::kSaveConsume, 500);
         // No count is given here, and the fault holds for all questions of the case. Sending
         // again would risk posting the points twice, so the result is unknown after one send.
         s.SetFault(FakeMemberService::kQueryConsume, FaultMode{Fault::ErrorStatus, 502, {}});
       },
       false, 1001, true, 1, 12},
      {"never reached, twice: still unknown",
       [](FakeMemberService& s) {
         // Drops the first send and its one repeat. No third send follows, so the result is
         // unknown and the card stays at 0.
         s.SetFault(FakeMemberService::kSaveConsume, FaultMode{Fault::ErrorStatus, 500, {}, 2});
       },
       false, 1001, true, 2, 0},
      {"after a restart, posted before the kill: found, not sent",
       [](FakeMemberService& s) { s.AddConsumeOrder(kFlow, kCard, 12); }, true, 1000, false, 0, 0},
      {"after a restart, never posted: sent once", [](FakeMemberService&) {}, true, 1000, false, 1,
       12},
      {"after a restart, nothing answers",
       [](FakeMemberService& s) {
         // Asked first and left without an answer, the posting is not sent at all: an earlier run
         // may already have posted it.
         s.SetFault(FakeMemberService::kQueryConsume, FaultMode{Fault::ErrorStatus, 502, {}});
       },
       true, 1001, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.fault(*service_);
    // The flow number serves as main order and as order number, which is what lets a later run ask
    // for the same order.
    YunVipDTOBase a = PostConsumeOrder(kFlow, kFlow, kCard, 120, 12, c.askFirst);
    EXPECT_EQ(a.Code, c.code);
    EXPECT_EQ(a.Unknown, c.unknown);
    if (c.unknown) {
      EXPECT_EQ(a.Msg, "积分结果未知,请核对会员积分");
    }
    EXPECT_EQ(service_->RequestsTo(FakeMemberService::kSaveConsume).size(), c.sends);
    EXPECT_DOUBLE_EQ(service_->Points(kCard), c.points);
    // A repeat must carry the bill's number again; under a fresh one the service could not tell it
    // from a second order.
    for (const auto& sent : service_->Opened(FakeMemberService::kSaveConsume))
      EXPECT_EQ(sent["paramData"]["operateOrderNo"], kFlow);
  }
}

}  // namespace
}  // namespace zavropos::vip
