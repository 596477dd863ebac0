// The member recharge against the member service and back-office fakes over loopback, on real
// item.db and sale.db files: the checks of a recharge and what it parks, the credit under every
// way its answer goes wrong (on the card once or not at all, the journal agreeing), the credit's
// back-office record, bonus and account line once however often the completion repeats, the
// member on the bill the cashier goes back to, the offers and the reprint.
#include "zavropos/app/vip/recharge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/clock.h"
#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_bind.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;
using fakes::Fault;
using fakes::FaultMode;
using std::chrono::milliseconds;

// SetUp gives the fake service and the sale settings the same merchant number, key and offset, so
// the two ends of the loopback agree; a change to one of these constants must reach both.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr const char* kCard = "V0001";

// Keeps every slip instead of printing it. The recharge item is copied, with an empty item
// standing for a null pointer, so a test can look at the slips after the call that printed them
// has returned.
class Printer final : public pay::IReceiptPrinter {
 public:
  void PrintCommon(const std::string& type, model::SaleData*, model::PayData*,
                   model::BillPayFlowItem* recharge) override {
    std::lock_guard lock(mu);
    printed.push_back({type, recharge ? *recharge : model::BillPayFlowItem{}});
  }
  void OpenCashBox() override {}
  std::mutex mu;
  std::vector<std::pair<std::string, model::BillPayFlowItem>> printed;
};

// SetUp builds the whole surroundings of a recharge and TearDown undoes them. The table tests call
// TearDown and then SetUp themselves before each case, so both have to work several times within
// one test and may leave nothing of a case behind in the global state.
class RechargeTest : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory carries the test's name, so two tests do not share database files. It is
    // emptied first, which gives each case of a table test new item.db and sale.db files; TearDown
    // has given up the old databases by then.
    dir_ = fs::current_path() / (std::string("recharge_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    // A new service for each SetUp brings new balances, an empty ledger and no leftover faults.
    service_ = std::make_unique<FakeMemberService>(kMerchant, kKey, kIv);
    // Branch 0001 and till 1001 come back in the recharge number, which starts with PR00011001.
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurOperId.Set("1001");
    gvar::CurOperName.Set("收银员");
    gvar::CurShiftNo.Set("202603151");
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    model::TSysOperator oper;
    oper.OperId = "1001";
    oper.OperStatus = "正常";
    // Every position of the grant is set, so right 25, which SaveCardAmt asks for first of all,
    // does not stop a recharge here and the later checks are reached.
    oper.CashierGrant = std::string(40, '1');
    gvar::CurOperator.Set(std::make_shared<model::TSysOperator>(oper));
    gfunc::SaleSettings s;
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_->ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    gfunc::CurSaleParams.Store(s);
    params({});
    auto sale = db::Database::Open((dir_ / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    ASSERT_TRUE((*sale)->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
    db::SetSaleDb(*sale);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    // The tables are created from the model descriptions, so their columns follow the structs. A
    // failed statement ends SetUp and is shown with its SQL.
    for (const std::string& sql : {model::CreateTableSql<model::TRmVipSaveset>(),
                                   model::CreateTableSql<model::TRmGiftcertBaseinfo>(),
                                   model::CreateTableSql<model::TVipCertbagsSet>(),
                                   model::CreateTableSql<model::TSysSavingGrant>(),
                                   model::CreateTableSql<model::TBdBranchInfo>()})
      ASSERT_TRUE((*item)->Exec(sql).ok()) << sql;
    db::SetItemDb(*item);
    // The holder takes ownership of the fake; the raw pointer kept in the fixture is good only
    // until the holder is given another object, which the next SetUp does. The payment and the
    // printer below are handled the same way.
    auto pages = std::make_unique<sale::testing::FakePages>();
    pages_ = pages.get();
    sale::Pages.Set(std::move(pages));
    auto shared = std::make_unique<sale::testing::FakeShared>();
    sale::SharedFuncs.Set(std::move(shared));
    auto payment = std::make_unique<sale::testing::FakePayment>();
    payment_ = payment.get();
    sale::PaymentCore.Set(std::move(payment));
    auto printer = std::make_unique<Printer>();
    printer_ = printer.get();
    pay::ReceiptPrinter.Set(std::move(printer));
    // The member roles are the real implementations, so a test runs the program's own path down to
    // the HTTP requests; the pages, the payment core, the printer and the two servers are what is
    // faked.
    iVipBase.Set(std::make_unique<VipBaseImpl>());
    iVipPay.Set(std::make_unique<VipPayImpl>());
    iCoupon.Set(std::make_unique<CouponImpl>());
    sale::Membership.Set(NewMembership());
    pay::BillMembers.Set(NewBillMembers());
    BindMembership();
    // Hands over the start that StartRechargePayment calls. It just counts and succeeds, so
    // started_ tells whether a recharge got as far as its payment without a payment taking place.
    sale::Membership->InitVipPay(
        [this] {
          ++started_;
          return sale::Outcome::Ok();
        },
        [] { return sale::Outcome::Ok(); });
    FakeMemberService::Member m;
    m.cardNo = kCard;
    m.mobile = "13900000001";
    m.name = "陈一";
    // The service counts in fen and the program in yuan: 5000 here is the 50.00 that the recharge
    // adds to, so 100 with a bonus of 20 ends at 170.00, or 17000 fen.
    m.balanceFen = 5000;
    m.points = 200;
    service_->AddMember(m);
    // One second keeps the time-out case short; its answer is held for 1600 ms, which has to stay
    // above this value. TearDown puts 15 back.
    MemberServiceTimeout = 1;
    // Short pauses between the repeated questions about a credit keep the lost-answer cases quick.
    SetSavQueryBackoff({3, milliseconds(10)});
    started_ = 0;
    sale::CardTxnSeq = 0;
    // The back-office fake is a plain member of the fixture and outlives SetUp, so the requests of
    // the case before are dropped here; the grant test relies on finding exactly one.
    office_.ClearRequests();
    // The starting point is a bill on the sale screen with nothing in payment and nothing parked,
    // so whatever a test later finds in the payment or parked pointers was put there by the
    // recharge.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = sale::NewBill();
    gvar::CurSaleData->SaleMan = "S01";
    gvar::CurPayData = sale::NewPayState();
    gvar::PaySaleData = nullptr;
    gvar::PayPayData = nullptr;
    sale::ParkedPaySaleData = nullptr;
    gvar::ParkedPayData = nullptr;
    gvar::ParkedSaleData = nullptr;
  }
  void TearDown() override {
    // The clock goes first: the grant test's clock refers to locals of the test body, which are
    // gone when the framework calls this after the test.
    os::SetClockForTest(nullptr);
    MemberServiceTimeout = 15;
    SetSavQueryBackoff({});
    pay::ReceiptPrinter.Set(nullptr);
    {
      // The last recharge has a lock of its own, apart from the bill lock. It is emptied so that a
      // reprint in another test does not find this test's recharge.
      std::lock_guard lock(pay::LastRechargeLock);
      pay::LastRecharge = {};
    }
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = gvar::PaySaleData = gvar::ParkedSaleData = nullptr;
      gvar::CurPayData = gvar::PayPayData = gvar::ParkedPayData = nullptr;
      sale::ParkedPaySaleData = nullptr;
    }
    db::SetSaleDb(nullptr);
    db::SetItemDb(nullptr);
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    params({});
  }
  // The system parameters the recharge reads: those given, every other one empty.
  void params(const std::vector<std::pair<std::string, std::string>>& values) {
    // A parameter that is given ends up in the list twice, first with an empty value and then with
    // its own. The given rows must stay last, so that the empty row does not come after the value
    // it should give way to.
    std::vector<model::TSysSystem> rows;
    for (const char* id :
         {"prompt_save_pos", "pos_sav_plus", "vip_sav_amt_equal", "saving_grant_set",
          "is_selfsup_grant", "saving_grant_type", "vip_save_toplimit", "vip_savamt_toplimit"}) {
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
  // PkId above 0 means an offer was chosen, so even offer(0) is a chosen offer, one without a
  // bonus.
  RechargeGift offer(double sendAmt, double sendAcc = 0) {
    RechargeGift g;
    g.PkId = 1;
    g.FlowId = "77";
    g.SendAmt = sendAmt;
    g.SendAcc = sendAcc;
    g.SendGoodTimeType = "1";
    return g;
  }
  // The recharge bill's payment as the payment core would hand it over: one line per pay way.
  model::SavCardAddAmtDTO paid(std::vector<std::pair<std::string, double>> lines = {{"RMB", 0}}) {
    // Reads the record that SaveCardAmt left in the payment state, so it may be called only after
    // a recharge was started; before that PayPayData is null.
    model::SavCardAddAmtDTO r;
    {
      std::lock_guard lock(gvar::BillLock);
      r = gvar::PayPayData->SavCardAddAmtInfo;
    }
    for (auto [way, amount] : lines) {
      model::TRmPayflow p;
      p.PayWay = way;
      // An amount of 0 stands for the whole amount due, which is how the default single RMB line
      // pays the recharge in full. A line of exactly 0 can therefore not be asked for.
      p.PayAmount = amount ? amount : r.PayAmt;
      r.PayInfo.push_back(p);
    }
    return r;
  }
  // Asks the fake service itself, not a balance the program worked out, so a credit made twice
  // would show.
  int64_t cardFen() { return service_->BalanceFen(kCard); }
  int acclistRows() {
    auto v = db::SaleDb()->QueryValue("select count(*) from t_rm_vip_acclist");
    // A failed query gives -1, which matches no expected count, so an error cannot pass for an
    // empty table.
    return v.ok() ? static_cast<int>(std::get<int64_t>(*v)) : -1;
  }

  fs::path dir_;
  std::unique_ptr<FakeMemberService> service_;
  // Lives as long as the test, not as long as a case; records of earlier cases may still be in it,
  // which is why the credit test counts by recharge number.
  fakes::FakeBackOffice office_;
  sale::testing::FakePages* pages_ = nullptr;
  sale::testing::FakePayment* payment_ = nullptr;
  Printer* printer_ = nullptr;
  int started_ = 0;
};

TEST_F(RechargeTest, ARefusedRechargeSaysWhyAndParksNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    double amount, paidAmount, bonus;
    const char* msg;
    bool boxed = true;
    const char* answer = "";  // the cashier's answer to a question
  };
  // Each case sits just past one limit. A reversal of 60 exceeds the 50.00 on the card, 9999999 is
  // refused because the amount paid must be below it, and 100 is above 99.99. With a balance limit
  // of 149.99 the recharge fails because 50 + 100 = 150. The parameter vip_sav_amt_equal set to 0
  // turns the refusal of unequal amounts into a question.
  const Case cases[] = {
      {"a negative amount", {}, -10, -10, 0, "充值金额不能为负数！"},
      {"a reversal above the balance",
       {{"pos_sav_plus", "1"}},
       -60,
       -60,
       0,
       "反充金额不能大于会员余额！"},
      {"paid differs from the amount", {}, 100, 90, 0, "充值金额与实付金额必须相等！"},
      {"paid differs, the cashier says no",
       {{"vip_sav_amt_equal", "0"}},
       100,
       90,
       0,
       "用户取消充值！",
       false,
       "No"},
      {"nine million nine hundred ninety-nine thousand nine hundred ninety-nine paid",
       {},
       9999999,
       9999999,
       0,
       "实付金额数值过大，须小于9999999。"},
      {"nothing credited", {}, 0, 0, 0, "充值金额不能等于0"},
      {"above the single-recharge limit (without the bonus)",
       {{"vip_save_toplimit", "99.99"}},
       100,
       100,
       20,
       "会员V0001 充值金额不能大于储值卡单次充值上限99.99 !"},
      {"the balance after it above the limit",
       {{"vip_savamt_toplimit", "149.99"}},
       100,
       100,
       0,
       "会员V0001 充值后余额大于储值卡余额上限149.99,不能进行充值 !"},
      {"another branch's member", {{"prompt_save_pos", "1"}}, 100, 100, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case, the first included, starts by taking
    // that state down.
    TearDown();
    SetUp();
    params(c.params);
    // A null message marks the case of the foreign member: the till is moved to branch 0002 and
    // the member stays as it was added.
    if (!c.msg) {
      gvar::CurBranchNo.Set("0002");
    }
    if (*c.answer) pages_->boxAnswers = {c.answer};
    // The count is taken after SetUp and before the call, so that a cancelled question can be told
    // from a question followed by a refusal box.
    const size_t boxesBefore = pages_->boxes.size();
    model::ResultData r = SaveCardAmt(kCard, c.amount, c.paidAmount, "", offer(c.bonus));
    const std::string want = c.msg ? c.msg : "此卡非本门店会员,不允许充值";
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, want);
    if (c.boxed) {
      EXPECT_EQ(pages_->LastBox(), want);
    } else {
      EXPECT_EQ(pages_->boxes.size(), boxesBefore + 1);  // only the question
    }
    EXPECT_EQ(started_, 0);
    // The lock is released at the end of the iteration, before the next TearDown takes it again.
    std::lock_guard lock(gvar::BillLock);
    EXPECT_EQ(gvar::PayPayData, nullptr);
    EXPECT_EQ(gvar::ParkedSaleData, nullptr);
  }
}

TEST_F(RechargeTest, TheEdgesOfTheChecksLetARechargeThrough) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    double amount, paidAmount, bonus;
  };
  // The accepting side of the same limits. 9999998.99 is still below 9999999; a recharge of 0
  // passes because the bonus makes the credit 10; a limit of 100 allows 100 although 120 is
  // credited; and a reversal of 50 may take the card down to exactly 0. No answer is scripted for
  // the question about unequal amounts, so the fake's default answer lets it go on.
  const Case cases[] = {
      {"one fen under the ceiling of the amount paid", {}, 9999998.99, 9999998.99, 0},
      {"nothing recharged but a bonus of 10", {}, 0, 0, 10},
      {"the single limit compared without the bonus", {{"vip_save_toplimit", "100"}}, 100, 100, 20},
      {"paid differs and the cashier goes on", {{"vip_sav_amt_equal", "0"}}, 100, 90, 0},
      {"a reversal within the balance", {{"pos_sav_plus", "1"}}, -50, -50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    params(c.params);
    model::ResultData r = SaveCardAmt(kCard, c.amount, c.paidAmount, "", offer(c.bonus));
    EXPECT_EQ(r.Code, 200) << r.Msg;
    EXPECT_EQ(started_, 1);
  }
}

TEST_F(RechargeTest, ARechargeParksTheBillAndHandsARechargeBillToThePaymentCore) {
  for (bool inPayment : {false, true}) {
    SCOPED_TRACE(inPayment ? "started from the payment screen" : "started from the sale screen");
    TearDown();
    SetUp();
    std::shared_ptr<model::SaleData> before, payBill;
    std::shared_ptr<model::PayData> payState;
    {
      std::lock_guard lock(gvar::BillLock);
      before = gvar::CurSaleData;
      // From the payment screen there are two bills, the one being entered and its copy in
      // payment, and a payment state of its own. From the sale screen payBill and payState stay
      // null, and the checks below then expect nothing parked in those two places.
      if (inPayment) {
        before->PosState = "PAY";
        payBill = gvar::PaySaleData = std::make_shared<model::SaleData>(*before);
        payState = gvar::PayPayData = sale::NewPayState();
      }
    }
    model::ResultData r = SaveCardAmt(kCard, 100, 100, "备注", offer(20, 30));
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_EQ(started_, 1);
    EXPECT_EQ(payment_->preparing.load(), 1);
    std::lock_guard lock(gvar::BillLock);
    // These compare pointers: the very bill objects have to be parked, not copies, so that going
    // back after the recharge finds the same bill with everything it held.
    EXPECT_EQ(gvar::ParkedSaleData, before);
    EXPECT_EQ(sale::ParkedPaySaleData, payBill);
    EXPECT_EQ(gvar::ParkedPayData, payState);
    ASSERT_TRUE(gvar::PayPayData);
    EXPECT_EQ(gvar::PayPayData, gvar::CurPayData);
    EXPECT_EQ(gvar::PayPayData->Caller, 1);
    EXPECT_EQ(gvar::PayPayData->PayModel, 0);
    // RemainAmt has two meanings here: in the payment state it is what is still to be paid, 100,
    // while in the recharge record below it is the card's balance after the credit, 170.
    EXPECT_FLOAT_EQ(gvar::PayPayData->RemainAmt, 100);
    const auto& rec = gvar::PayPayData->SavCardAddAmtInfo;
    // PR, the branch and the till take ten of the twenty characters. The number is what the
    // journal, the service and the back office know the recharge by.
    EXPECT_EQ(rec.FlowNO.rfind("PR00011001", 0), 0u);
    EXPECT_EQ(rec.FlowNO.size(), 20u);
    // The bonus is part of the credit but not of the payment: 100 + 20 = 120 goes on the card, 100
    // is due, and 50 + 120 = 170 is left on it.
    EXPECT_DOUBLE_EQ(rec.AddAmt, 120);
    EXPECT_DOUBLE_EQ(rec.PayAmt, 100);
    EXPECT_DOUBLE_EQ(rec.RemainAmt, 170);
    EXPECT_DOUBLE_EQ(rec.AddAcc, 30);
    EXPECT_EQ(rec.CardNo, kCard);
    EXPECT_EQ(rec.CardName, "陈一");
    // The salesperson comes from the bill that was being entered, read before the recharge bill
    // takes its place.
    EXPECT_EQ(rec.SaleId, "S01");
    EXPECT_EQ(rec.StrMemoNew, "备注");
    EXPECT_EQ(rec.ShiftNumber, "202603151");
    EXPECT_EQ(rec.PayCardNum, "1");
    // The bill in payment is now the recharge's own: it has no sale lines but carries the
    // recharged member.
    ASSERT_TRUE(gvar::PaySaleData);
    EXPECT_TRUE(gvar::PaySaleData->SaleList.empty());
    EXPECT_EQ(gvar::PaySaleData->CounterNo, "9999");
    EXPECT_TRUE(gvar::PaySaleData->VipSaleState);
    EXPECT_EQ(gvar::PaySaleData->CurVipData.CardNo, kCard);
  }
}

TEST_F(RechargeTest, TheGrantPeriodFollowsTheGrantTypeAndAnExceededGrantRefuses) {
  struct Case {
    const char* name;
    const char* type;
    int month, day;
    const char* used;
    const char* begin;  // the period asked for
    const char* end;
    int code;
  };
  // The period is the calendar month, quarter or year around the date: 15 November gives October
  // to December, and February 2026 ends on the 28th. In the last case 1000 - 880.01 leaves 119.99,
  // less than the credit of 120, so the grant counts the bonus, unlike the single-recharge limit.
  const Case cases[] = {
      {"monthly on 15 March", "m", 3, 15, "0", "2026-03-01", "2026-03-31", 200},
      {"monthly in February", "m", 2, 10, "0", "2026-02-01", "2026-02-28", 200},
      {"quarterly on 15 November", "s", 11, 15, "0", "2026-10-01", "2026-12-31", 200},
      {"yearly", "y", 6, 1, "0", "2026-01-01", "2026-12-31", 200},
      {"the grant used up but 119.99", "m", 3, 15, "880.01", "2026-03-01", "2026-03-31", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Fixes the local date the period is worked out from. It is set after SetUp because the
    // TearDown before it puts the real clock back.
    os::SetClockForTest([&] { return os::FromLocal(2026, c.month, c.day, 10); });
    // Turns the grant check on; in the other tests the parameter is empty and no grant is asked
    // for.
    params({{"saving_grant_set", "1"}});
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_bd_branch_info (branch_no, branch_name, trade_type) "
                           "values ('0001', '样例门店', '1')")
                    .ok());
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_sys_saving_grant (branch_no, grant_type, grant_amt) "
                           "values ('0001', ?, 1000)",
                           {std::string(c.type)})
                    .ok());
    // The amount already used is sent as text in Result, and it is set again for each case because
    // the fake outlives SetUp.
    office_.SetSavAmtAnswer(std::string(R"({"success":true,"message":"","Result":")") + c.used +
                            "\"}");
    model::ResultData r = SaveCardAmt(kCard, 100, 100, "", offer(20));
    EXPECT_EQ(r.Code, c.code) << r.Msg;
    auto asked = office_.RequestsTo("/api/ZavroPos/GetSavAmt");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params["BranchNo"], "0001");
    EXPECT_EQ(asked[0].params["beginDateStr"], c.begin);
    EXPECT_EQ(asked[0].params["endDateStr"], c.end);
    if (c.code == 400) {
      EXPECT_EQ(r.Msg, "充值金额已经超过授权金额，请在总部增加余额。");
    }
  }
}

// How the credit's answer goes wrong, set on the fake before the completion calls the credit.
struct CreditCase {
  const char* name;
  // Runs after SaveCardAmt, so the fault meets the credit and its questions, not the member lookup
  // that started the recharge.
  std::function<void(FakeMemberService&)> fault;
  bool credited;
  const char* msg;
  // The number of credits on the card after the first attempt. It can be 1 while credited is
  // false: the money arrived but the program could not learn so, and the journal row stays open.
  size_t ledger;
  const char* state;
};

TEST_F(RechargeTest, EachCreditIsOnTheCardOnceOrNotAtAllWhateverHappensToItsAnswer) {
  // The service is asked about the recharge number before a credit is sent, and asked again when
  // the answer settles nothing. A plain refusal ends the attempt; a broken, late, empty or busy
  // answer does not, and then the service's own record decides between applied and refused.
  const CreditCase cases[] = {
      {"answered", [](FakeMemberService&) {}, true, "", 1, kMoveApplied},
      {"refused",
       [](FakeMemberService& s) { s.Refuse(FakeMemberService::kAddFinance, 3005, "卡已冻结"); },
       false, "", 0, kMoveRefused},
      {"applied, connection closed mid-answer",
       [](FakeMemberService& s) {
         s.SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::LostAfter, 500, {}, 1});
       },
       true, "", 1, kMoveApplied},
      {"applied, answer held past the time-out",
       [](FakeMemberService& s) {
         // Held for 1600 ms against a time-out of one second, so the client has given up before
         // the answer to the applied credit arrives.
         s.SetFault(FakeMemberService::kAddFinance,
                    FaultMode{Fault::LateAfter, 500, milliseconds(1600), 1});
       },
       true, "", 1, kMoveApplied},
      {"applied, then 500",
       [](FakeMemberService& s) { s.FailAfterApply(FakeMemberService::kAddFinance, 500); }, true,
       "", 1, kMoveApplied},
      {"applied, then an unreadable answer",
       [](FakeMemberService& s) { s.FailAfterApply(FakeMemberService::kAddFinance, 200); }, true,
       "", 1, kMoveApplied},
      {"applied, then an empty answer",
       [](FakeMemberService& s) { s.AnswerAfterApply(FakeMemberService::kAddFinance, "{}"); }, true,
       "", 1, kMoveApplied},
      {"applied, then a busy refusal in clear",
       [](FakeMemberService& s) {
         // A busy answer does not prove that the credit failed: here it was applied all the same.
         // Taking the code as a refusal would leave the money on the card with the journal saying
         // otherwise.
         s.AnswerAfterApply(FakeMemberService::kAddFinance,
                            R"({"returnCode":5000,"message":"系统繁忙"})");
       },
       true, "", 1, kMoveApplied},
      {"a busy refusal, not applied: asked, it stands",
       [](FakeMemberService& s) { s.Refuse(FakeMemberService::kAddFinance, 5000, "系统繁忙"); },
       false, "", 0, kMoveRefused},
      {"the first question lost: nothing sent",
       [](FakeMemberService& s) {
         // Three failed answers use up the question that comes before the credit. Without its
         // answer nothing may be sent, since an earlier attempt could already have credited the
         // card.
         s.SetFault(FakeMemberService::kQueryFinance, FaultMode{Fault::ErrorStatus, 502, {}, 3});
       },
       false, kCreditUnknown, 0, kMoveOpen},
      {"applied, answer and every question lost",
       [](FakeMemberService& s) {
         s.FailAfterApply(FakeMemberService::kAddFinance, 500);
         // The fault lets one question through, the one before the credit, and then hits every
         // later one. Without that exception the credit would not be sent and this would repeat
         // the case above.
         s.SetFault(FakeMemberService::kQueryFinance,
                    FaultMode{Fault::ErrorStatus, 502, {}, -1, 1});
       },
       false, kCreditUnknown, 1, kMoveOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(20)).Code, 200);
    model::SavCardAddAmtDTO r = paid();
    c.fault(*service_);
    auto [credited, msg] = SetSavCardAddAmtFlow(r);
    EXPECT_EQ(credited, c.credited);
    EXPECT_EQ(msg, c.msg);
    EXPECT_EQ(service_->Ledger(kCard).size(), c.ledger);
    // The credit is 100 + 20 = 12000 fen, so the balance is 5000 with no ledger line and 17000
    // with one.
    EXPECT_EQ(cardFen(), 5000 + static_cast<int64_t>(c.ledger) * 12000);
    auto row = FindMove(r.FlowNO);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Kind, kMoveCredit);
    EXPECT_EQ(row->State, c.state);
    EXPECT_EQ(row->Fen, 12000);
    if (std::string(c.name) == "refused") {
      EXPECT_EQ(pages_->LastBox(), "卡已冻结");
    }
    auto records = [&] {
      auto all = office_.RechargeRecords();
      // Counted by this recharge's number, because the back-office fake is not made anew for each
      // case.
      return std::count(all.begin(), all.end(), r.FlowNO);
    };
    EXPECT_EQ(records(), c.credited ? 1 : 0);
    EXPECT_EQ(pages_->CallsOf("Recharge").size(), c.credited ? 1u : 0u);
    // The completion's next attempt, its faults gone: the card is credited once in all.
    service_->SetFault(FakeMemberService::kQueryFinance, FaultMode{Fault::None});
    // The same call must be right from each journal state. An applied row sends no second credit,
    // an open one is settled by asking first, and a refused one is tried again and now succeeds.
    // All of them end with one ledger line, one back-office record and an applied row.
    auto [again, againMsg] = SetSavCardAddAmtFlow(r);
    EXPECT_TRUE(again) << againMsg;
    EXPECT_EQ(service_->Ledger(kCard).size(), 1u);
    EXPECT_EQ(cardFen(), 17000);
    EXPECT_EQ(FindMove(r.FlowNO)->State, kMoveApplied);
    EXPECT_EQ(records(), 1);
  }
}

TEST_F(RechargeTest, TheCreditGoesWithThePayWayOfTheLargestLine) {
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(0)).Code, 200);
  // The larger line comes last, so taking the first line's pay way would fail here.
  ASSERT_TRUE(SetSavCardAddAmtFlow(paid({{"RMB", 30}, {"ZFB", 70}})).first);
  auto ledger = service_->Ledger(kCard);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0]["payWay"], RechargePayWay("ZFB"));
  // A recharge is a bill of its own, so its main order number is its own number and not that of
  // the parked sale.
  EXPECT_EQ(ledger[0]["operateOrderNo"], ledger[0]["mainOrderNo"]);
  auto sent = office_.RequestsTo("/api/ZavroPos/SavCardAddAmtByParamNewPos");
  ASSERT_EQ(sent.size(), 1u);
  auto body = Json::parse(sent[0].body);
  EXPECT_EQ(body["payType"], "ZFB");
  // The back office gets the pay way of the largest line as the type of the whole recharge, but
  // still receives both payment lines.
  EXPECT_EQ(body["PayInfo"].size(), 2u);
}

TEST_F(RechargeTest, TheBonusPointsAndTheirAccountLineComeOnceAndALostBonusIsNotSentAgain) {
  // 50 points for a member with 200.
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(0, 50)).Code, 200);
  model::SavCardAddAmtDTO r = paid();
  ASSERT_TRUE(SetSavCardAddAmtFlow(r).first);
  EXPECT_EQ(service_->Points(kCard), 250);
  auto rows =
      db::SaleDb()->Query("select acc_num, cur_num, remain_acc, flow_no from t_rm_vip_acclist");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  // The database may hand back a whole number as an integer or as a real, so both kinds are
  // accepted.
  auto number = [&](const char* column) {
    const db::Value& v = rows->front().at(column);
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
  };
  // The account line holds the points before, the points added and the points after: 200 + 50 =
  // 250.
  EXPECT_DOUBLE_EQ(number("acc_num"), 200);
  EXPECT_DOUBLE_EQ(number("cur_num"), 50);
  EXPECT_DOUBLE_EQ(number("remain_acc"), 250);
  EXPECT_EQ(std::get<std::string>(rows->front().at("flow_no")), r.FlowNO);
  // The completion repeats its stage: nothing more anywhere.
  ASSERT_TRUE(SetSavCardAddAmtFlow(r).first);
  EXPECT_EQ(service_->ScoredOrders(), 1);
  EXPECT_EQ(acclistRows(), 1);
  EXPECT_EQ(service_->Ledger(kCard).size(), 1u);

  // A bonus whose answer is lost stays unknown and is not sent again.
  TearDown();
  SetUp();
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(0, 50)).Code, 200);
  r = paid();
  // The points are added and then the answer fails, so the member really has 250 while the program
  // cannot know it.
  service_->FailAfterApply(FakeMemberService::kAddScored, 500);
  auto [credited, msg] = SetSavCardAddAmtFlow(r);
  // The credit itself is done, so the answer stays true and the trouble with the bonus travels in
  // the message.
  EXPECT_TRUE(credited);
  EXPECT_EQ(msg, "会员V0001 充值赠送积分结果未知，请核对会员积分后在积分奖励功能处理!");
  auto [again, againMsg] = SetSavCardAddAmtFlow(r);
  EXPECT_TRUE(again);
  EXPECT_EQ(againMsg, msg);
  // Unlike a lost credit, a lost bonus is neither sent nor settled by the repeat: the same message
  // comes back and the service has seen one request.
  EXPECT_EQ(service_->Opened(FakeMemberService::kAddScored).size(), 1u);
  EXPECT_EQ(service_->Points(kCard), 250);
  // No account line is written while the outcome of the bonus is unknown, even though the fake did
  // add the points.
  EXPECT_EQ(acclistRows(), 0);

  // A refused bonus keeps the credit and says so.
  TearDown();
  SetUp();
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(0, 50)).Code, 200);
  service_->Refuse(FakeMemberService::kAddScored, 3009, "积分账户冻结");
  auto refused = SetSavCardAddAmtFlow(paid());
  EXPECT_TRUE(refused.first);
  EXPECT_EQ(refused.second,
            "会员V0001 充值赠送积分失败，请在积分奖励功能进行充值! 异常原因：积分账户冻结");
  // The offer has points but no bonus amount, so the card holds 50 + 100 = 150.00; the refused
  // points do not take the credit back.
  EXPECT_EQ(cardFen(), 15000);
}

TEST_F(RechargeTest, ACardWithoutPointsGetsNoBonusPoints) {
  TearDown();
  SetUp();
  FakeMemberService::Member m;
  m.cardNo = "V0009";
  m.name = "无积分";
  m.scoredAbility = 0;
  service_->AddMember(m);
  ASSERT_EQ(SaveCardAmt("V0009", 100, 100, "", offer(0, 50)).Code, 200);
  model::SavCardAddAmtDTO r = paid();
  // The points are already dropped when the recharge is started, so neither the credit nor its
  // repeats have any to give.
  EXPECT_DOUBLE_EQ(r.AddAcc, 0);
  ASSERT_TRUE(SetSavCardAddAmtFlow(r).first);
  EXPECT_EQ(service_->ScoredOrders(), 0);
  EXPECT_EQ(acclistRows(), 0);
}

TEST_F(RechargeTest, TheCreditedMemberGoesOnlyOnABillOfTheSameCardOrAnEmptyOne) {
  struct Case {
    const char* name;
    const char* billCard;  // "" for none
    bool lines;
    bool takes;
  };
  const Case cases[] = {
      {"the same card's bill", kCard, true, true},
      {"an empty bill without a member", "", false, true},
      {"a bill with lines and no member", "", true, false},
      {"another member's bill", "V0002", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    {
      std::lock_guard lock(gvar::BillLock);
      if (*c.billCard) {
        gvar::CurSaleData->VipSaleState = true;
        gvar::CurSaleData->CurVipData.CardNo = c.billCard;
        // A balance no credit here leads to, so a later 150 shows that the member was replaced and
        // 1 that it was left alone.
        gvar::CurSaleData->CurVipData.ResidualAmt = 1;
      }
      if (c.lines) gvar::CurSaleData->SaleList.push_back(model::SaleFlow{});
    }
    // The bill prepared above becomes the parked one here, which is why the member is looked for
    // in ParkedSaleData below.
    ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(0)).Code, 200);
    ASSERT_TRUE(SetSavCardAddAmtFlow(paid()).first);
    std::lock_guard lock(gvar::BillLock);
    const auto& member = gvar::ParkedSaleData->CurVipData;
    if (c.takes) {
      EXPECT_TRUE(gvar::ParkedSaleData->VipSaleState);
      EXPECT_EQ(member.CardNo, kCard);
      EXPECT_DOUBLE_EQ(member.ResidualAmt, 150);
    } else {
      EXPECT_EQ(member.CardNo, c.billCard);
      EXPECT_NE(member.ResidualAmt, 150);
    }
  }
}

TEST_F(RechargeTest, TheCouponsARechargeGaveAreOnTheCreditedMemberOfBothBills) {
  // The certificate is at the back office before the recharge starts, as the program reads the
  // member's coupons from there and does not work them out from the offer.
  office_.AddGiftCert({{"giftcert_no", "GC-R1"},
                       {"gift_type", "0"},
                       {"gift_money", 10},
                       {"cert_code", ""},
                       {"card_id", kCard}});
  RechargeGift g = offer(0);
  g.SendCertPerqty = 1;  // the offer gives a certificate: the member's list is fetched afresh
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", g).Code, 200);
  ASSERT_TRUE(SetSavCardAddAmtFlow(paid()).first);
  std::lock_guard lock(gvar::BillLock);
  ASSERT_TRUE(gvar::ParkedSaleData && gvar::PaySaleData);
  // The parked bill was empty and so takes the credited member. The recharge bill carries that
  // member too, and both have to show the fetched certificate.
  for (const auto* member : {&gvar::ParkedSaleData->CurVipData, &gvar::PaySaleData->CurVipData}) {
    ASSERT_EQ(member->VipCouponList.size(), 1u);
    EXPECT_EQ(member->VipCouponList[0].CouponCode, "GC-R1");
  }
  EXPECT_EQ(gvar::ParkedSaleData->CurVipData.CardNo, kCard);
}

TEST_F(RechargeTest, TheLastRechargesSlipIsReprintedAsOftenAsAsked) {
  // With no recharge yet in this run the answer differs from the one below, where a recharge
  // exists but under another number.
  EXPECT_EQ(PrintRechargeOrder("PR1", 1).Msg, "充值的单号不存在！");
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(20)).Code, 200);
  model::SavCardAddAmtDTO r = paid();
  ASSERT_TRUE(SetSavCardAddAmtFlow(r).first);
  {
    // The credit is called directly here, without the rest of the payment's completion, so the
    // test sets the last recharge itself.
    std::lock_guard lock(pay::LastRechargeLock);
    pay::LastRecharge = r;
  }
  EXPECT_EQ(PrintRechargeOrder("PR1", 1).Msg, "未找到需打印的充值的单！");
  EXPECT_EQ(pages_->LastBox(), "未找到需打印的充值的单！");
  struct Case {
    int copies;
    size_t printed;
  };
  // Zero copies still print one slip, and a negative number prints none but is answered with 200
  // all the same.
  for (const Case c : {Case{3, 3}, Case{0, 1}, Case{-1, 0}}) {
    SCOPED_TRACE(c.copies);
    printer_->printed.clear();
    EXPECT_EQ(PrintRechargeOrder(r.FlowNO, c.copies).Code, 200);
    ASSERT_EQ(printer_->printed.size(), c.printed);
    for (const auto& [type, slip] : printer_->printed) {
      EXPECT_EQ(type, "2");
      EXPECT_EQ(slip.FlowNo, r.FlowNO + " 补打");
      EXPECT_EQ(slip.FlowLabel, "recharge");
      EXPECT_FLOAT_EQ(slip.PayAmount, 100);
      // The gift is the credit less the payment, 120 - 100 = 20, and the balance of 170 is the
      // member's after the credit.
      EXPECT_FLOAT_EQ(slip.GiveAmt, 20);
      EXPECT_FLOAT_EQ(slip.RemainAmt, 170);
    }
  }
}

TEST_F(RechargeTest, TheSlipOfAPaidRechargePrintsTheBalanceTheMemberServiceHolds) {
  // 100.00 paid with a 20.00 bonus on a card of 50.00.
  ASSERT_EQ(SaveCardAmt(kCard, 100, 100, "", offer(20)).Code, 200);
  model::SavCardAddAmtDTO r = paid();
  ASSERT_TRUE(SetSavCardAddAmtFlow(r).first);
  ASSERT_EQ(cardFen(), 17000);
  model::PayData payment;
  {
    // The payment state is copied under the lock, and the printing then works on the copy without
    // holding it.
    std::lock_guard lock(gvar::BillLock);
    payment = *gvar::PayPayData;
  }
  payment.PayList = r.PayInfo;
  printer_->printed.clear();
  pay::PrintOrder(model::SaleData{}, payment);
  ASSERT_EQ(printer_->printed.size(), 1u);
  EXPECT_EQ(printer_->printed[0].first, "2");
  // The service's balance already contains the credit. Adding the 120 once more would print
  // 290.00.
  EXPECT_FLOAT_EQ(printer_->printed[0].second.RemainAmt, 170);
  EXPECT_FLOAT_EQ(printer_->printed[0].second.GiveAmt, 20);
}

TEST_F(RechargeTest, AMemberLookupTellsAMemberTheServiceDoesNotKnowFromAServiceThatGaveNoAnswer) {
  sale::VipLookup known = sale::Membership->GetVipInfo(kCard);
  EXPECT_EQ(known.Code, 200);
  EXPECT_FALSE(known.Unreached);
  sale::VipLookup unknown = sale::Membership->GetVipInfo("V9999");
  EXPECT_NE(unknown.Code, 200);
  // A member the service does not know is a definite answer, so Unreached stays false. A caller
  // has to look at this flag, since Code is not 200 in either failure.
  EXPECT_FALSE(unknown.Unreached) << unknown.Msg;
  // The fault has no end, so repeating the lookup cannot get past it and the answer must be that
  // the service was not reached.
  service_->SetFault(FakeMemberService::kQueryMember, FaultMode{Fault::ErrorStatus, 502, {}, -1});
  sale::VipLookup down = sale::Membership->GetVipInfo(kCard);
  EXPECT_NE(down.Code, 200);
  EXPECT_TRUE(down.Unreached) << down.Msg;
}

TEST_F(RechargeTest, TheOffersAreThoseOfTheMembersTypeAtThisBranchValidNow) {
  {
    std::lock_guard lock(gvar::BillLock);
    // Nothing is in payment, so the member type is taken from the bill being entered.
    gvar::CurSaleData->CurVipData.CardType = "01";
  }
  struct Row {
    const char* flow;
    const char* branches;
    const char* types;
    const char* begin;
    const char* end;
  };
  // Offers 1 and 2 apply, one through ALL and one through its lists. Offer 3 is for another branch
  // and 5 has expired. Offer 4 guards the comparison of types: 011 contains the text 01 but is
  // another type, so whole entries have to match.
  for (const Row& r : {Row{"1", "ALL", "ALL", "2000-01-01", "2999-01-01"},
                       Row{"2", "0001,0003", "01|02", "2000-01-01", "2999-01-01"},
                       Row{"3", "0002", "ALL", "2000-01-01", "2999-01-01"},
                       Row{"4", "ALL", "011|02", "2000-01-01", "2999-01-01"},
                       Row{"5", "ALL", "ALL", "2000-01-01", "2001-01-01"}})
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_rm_vip_saveset (flow_id, start_amt, send_amt, "
                           "branch_no, viptype_list, begin_date, end_date, send_type) "
                           "values (?, 100, 20.005, ?, ?, ?, ?, '0')",
                           {std::string(r.flow), std::string(r.branches), std::string(r.types),
                            std::string(r.begin), std::string(r.end)})
                    .ok());
  model::ResultData a = GetSaveDiscountList(kCard);
  ASSERT_EQ(a.Code, 200);
  ASSERT_TRUE(a.Data.is_array());
  std::vector<std::string> flows;
  for (const auto& o : a.Data) flows.push_back(o["flow_id"].get<std::string>());
  EXPECT_EQ(flows, (std::vector<std::string>{"1", "2"}));
  EXPECT_DOUBLE_EQ(a.Data[0]["start_amt"].get<double>(), 100);
  // A read error is shown and lists nothing.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_vip_certbags_set").ok());
  // The offers are read together with the certificate bags, so the missing table makes the whole
  // read fail. The page still gets 200 and an empty list, and the box tells the cashier why.
  model::ResultData broken = GetSaveDiscountList(kCard);
  EXPECT_EQ(broken.Code, 200);
  EXPECT_TRUE(broken.Data.empty());
  EXPECT_EQ(pages_->LastBox().rfind("查询充值优惠活动出错：", 0), 0u);
}

}  // namespace
}  // namespace zavropos::vip

namespace zavropos::vip {
namespace {

// The payment core taking a tender of the bill in payment.
class BusyPayment final : public sale::testing::FakePayment {
 public:
  bool IsBusy() override { return true; }
};

TEST_F(RechargeTest, ARechargeIsRefusedWhileATenderOfTheBillInPaymentRunsWhateverThePayModel) {
  // The refusal must depend on the running tender alone, so both pay models are tried. Nothing is
  // started in either round, so the fixture need not be rebuilt between them.
  for (int payModel : {0, 1}) {
    SCOPED_TRACE(payModel);
    sale::PaymentCore.Set(std::make_unique<BusyPayment>());
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData = sale::NewPayState();
      gvar::PayPayData->PayModel = payModel;
    }
    // The check for a running tender is in the bound call, before SaveCardAmt, so the test has to
    // enter there.
    model::ResultData r = BoundSaveCardAmt(kCard, 100, 100, "", offer(0));
    EXPECT_EQ(r.Code, 400);
    // The text goes out as a notice and the answer's own message stays empty.
    EXPECT_EQ(r.Msg, "");
    EXPECT_EQ(pages_->LastNotice(), "正在扣款中，此操作无效!");
    EXPECT_EQ(started_, 0);
  }
  // Once the payment core is free the recharge goes on.
  sale::PaymentCore.Set(std::make_unique<sale::testing::FakePayment>());
  // The payment state left by the last round is still in place, so it was the busy payment core
  // that refused, not the fact that a bill is in payment.
  EXPECT_EQ(BoundSaveCardAmt(kCard, 100, 100, "", offer(0)).Code, 200);
  EXPECT_EQ(started_, 1);
}

}  // namespace
}  // namespace zavropos::vip
