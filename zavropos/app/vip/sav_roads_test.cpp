// Stored-value movements whose answer is lost, through the payment core's keys, the real
// completion and the real member payment role against the member service fake: after the cashier's
// next keys every deduction, cancellation and refund is on the card's ledger once, and the ledger,
// sale.db and the money journal agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/pay/completion_test_support.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {
namespace {

using fakes::FakeMemberService;
using fakes::Fault;
using fakes::FaultMode;
using std::chrono::milliseconds;

constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr const char* kCard = "V0001";
constexpr int64_t kCardFen = 12000;

const char* const kRefundUnknown = "储值卡退款结果未知,请稍后重试!";
const char* const kDeductUnknown = "储值卡扣款结果未知,请稍后重试!";
const char* const kRefundUnknownKey = "储值卡退款结果未知,请按储值卡键重新退款!";
const char* const kBusy = R"({"returnCode":5000,"message":"系统繁忙"})";

class StoredValueRoads : public pay::testing::CompletionTestBase {
 public:
  using PayTest::PayKey;
  using PayTest::Payment;
  using SaleTest::pages_;

  void SetUp() override {
    CompletionTestBase::SetUp();
    service_ = std::make_unique<FakeMemberService>(kMerchant, kKey, kIv);
    gvar::CurServiceUrl.Set(backOffice_.BaseUrl());
    gfunc::SaleSettings s = *gfunc::CurSaleParams.Load();
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_->ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    gfunc::CurSaleParams.Store(s);
    FakeMemberService::Member m;
    m.cardNo = kCard;
    m.mobile = "13900000001";
    m.name = "陈一";
    m.balanceFen = 10000;
    m.rebateFen = 2000;
    service_->AddMember(m);
    MemberServiceTimeout = 1;
    SetSavQueryBackoff({3, milliseconds(5)});
    iVipPay.Set(std::make_unique<VipPayImpl>());
    gvar::IsOnline = true;
    // The member dialog: the cashier types the amount, the page asks the bound tender and hands
    // its record to the payment core, or closes after the tender's message box.
    pages_->Answer("SavInput", Json{{"DialogResult", "Close"}});
    pages_->scripts["SAV"] = [this](const Json&) -> sale::PageAnswer {
      const float due = static_cast<float>(Payment().RemainAmt);
      model::ResultData r = iVipPay->PaySavCard(kCard, typed_, due, "", "", false);
      if (r.Code != 200) return {200, "", Json{{"DialogResult", "Cancel"}}};
      return {200, "", Json{{"DialogResult", "OK"}, {"SavTempDTO", r.Data}}};
    };
  }
  void TearDown() override {
    MemberServiceTimeout = 15;
    SetSavQueryBackoff({});
    CompletionTestBase::TearDown();
  }

  // The card's whole balance and the orders its ledger holds, by kind (2 deduction, 3 refund).
  int64_t cardFen() { return service_->BalanceFen(kCard) + service_->RebateFen(kCard); }
  int orders(int type) {
    int n = 0;
    for (const auto& o : service_->Ledger(kCard)) n += o.value("operateType", 0) == type;
    return n;
  }
  // Requests that reached the service's address (a fault may have answered them).
  size_t sent(const char* path) { return service_->RequestsTo(path).size(); }
  // The next answer of `path` is lost after the service applied the request, and so are the
  // next `asks` questions by number (after `skip` answered ones).
  void loseAnswer(const char* path, int asks, int skip = 0) {
    service_->FailAfterApply(path, 500);
    service_->SetFault(FakeMemberService::kQueryFinance,
                       FaultMode{Fault::ErrorStatus, 502, {}, asks, skip});
  }
  // Every question by number is lost until `answerQuestions`.
  void loseQuestions() {
    service_->SetFault(FakeMemberService::kQueryFinance, FaultMode{Fault::ErrorStatus, 502, {}});
  }
  void answerQuestions() { service_->SetFault(FakeMemberService::kQueryFinance, Fault::None); }

  // The member dialog put the card's member on the bill.
  void memberOnBill() {
    std::lock_guard lock(gvar::BillLock);
    for (auto* b : {gvar::PaySaleData.get(), gvar::CurSaleData.get()}) {
      b->CurVipData.CardNo = b->CurVipData.CardId = kCard;
      b->VipSaleState = true;
    }
  }
  model::ResultData storedValue(float amount) {
    typed_ = amount;
    model::ResultData r = PayKey("hyf");
    if (r.Code != 200) logger::Info("储值卡键:%s", r.Msg);
    return r;
  }
  std::vector<model::TRmPayflow> savedRows(const std::string& flowNo) {
    auto rows = db::SaleDb()->Select<model::TRmPayflow>(
        "select * from t_rm_payflow where flow_no = ? order by flow_id", {flowNo});
    return rows.ok() ? *rows : std::vector<model::TRmPayflow>{};
  }
  std::vector<MoneyMove> journal(const char* kind) {
    return MovesIn(kind, {kMoveOpen, kMoveApplied, kMoveFound, kMoveRefused, kMoveSettled,
                          kMoveReversed, kMoveVoid});
  }

  std::unique_ptr<FakeMemberService> service_;
  fakes::FakeBackOffice backOffice_;
  float typed_ = 0;
};

// One road: what is lost, then the cashier's keys; what the ledger, the bill and the journal hold
// at its end.
struct Road {
  const char* name;
  std::function<void(StoredValueRoads&)> keys;
  int deductions, cancels;  // orders on the card's ledger
  size_t deductsSent, cancelsSent;
  bool rowSaved;  // the bill is saved with its stored-value row
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

const Road kRoads[] = {
    {"cancellation lost, the delete key again finds it given back",
     [](StoredValueRoads& t) {
       ASSERT_EQ(t.storedValue(5).Code, 200);
       t.loseAnswer(FakeMemberService::kRefundFinance, 3, 1);
       EXPECT_EQ(t.PayKey("del").Msg, std::string("储值卡取消失败:") + kRefundUnknown);
       EXPECT_EQ(t.Payment().PayList.size(), 1u) << "the row stays while the outcome is unknown";
       EXPECT_EQ(t.PayKey("del").Code, 200);
       EXPECT_TRUE(t.Payment().PayList.empty());
     },
     1, 1, 1, 1, false},
    {"cancellation lost, the delete key while it is still unknown, then again",
     [](StoredValueRoads& t) {
       ASSERT_EQ(t.storedValue(5).Code, 200);
       t.loseAnswer(FakeMemberService::kRefundFinance, 3, 1);
       EXPECT_NE(t.PayKey("del").Code, 200);
       t.loseQuestions();
       EXPECT_EQ(t.PayKey("del").Msg, std::string("储值卡取消失败:") + kRefundUnknown);
       EXPECT_EQ(t.Payment().PayList.size(), 1u);
       t.answerQuestions();
       EXPECT_EQ(t.PayKey("del").Code, 200);
       EXPECT_TRUE(t.Payment().PayList.empty());
     },
     1, 1, 1, 1, false},
    {"cancellation lost, found given back by the reconciler before the delete key",
     [](StoredValueRoads& t) {
       ASSERT_EQ(t.storedValue(5).Code, 200);
       t.loseAnswer(FakeMemberService::kRefundFinance, 3, 1);
       EXPECT_NE(t.PayKey("del").Code, 200);
       (void)ReconcileStoredValue();
       EXPECT_EQ(t.PayKey("del").Code, 200);
       EXPECT_TRUE(t.Payment().PayList.empty());
     },
     1, 1, 1, 1, false},
    {"deduction lost, the tender again takes it",
     [](StoredValueRoads& t) {
       t.loseAnswer(FakeMemberService::kAddFinance, 3);
       EXPECT_NE(t.storedValue(5).Code, 200);
       EXPECT_EQ(t.pages_->LastBox(), kDeductUnknown);
       EXPECT_TRUE(t.Payment().PayList.empty());
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 1, 0, true},
    {"deduction lost, the tender while it is still unknown, then again",
     [](StoredValueRoads& t) {
       t.loseAnswer(FakeMemberService::kAddFinance, 3);
       EXPECT_NE(t.storedValue(5).Code, 200);
       t.loseQuestions();
       EXPECT_NE(t.storedValue(5).Code, 200);
       EXPECT_EQ(t.pages_->LastBox(), kDeductUnknown);
       t.answerQuestions();
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 1, 0, true},
    {"deduction applied, answered with an empty body: the tender takes it at once",
     [](StoredValueRoads& t) {
       t.service_->AnswerAfterApply(FakeMemberService::kAddFinance, "{}");
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 1, 0, true},
    {"deduction applied, answered with a gateway's error page in JSON",
     [](StoredValueRoads& t) {
       t.service_->AnswerAfterApply(FakeMemberService::kAddFinance,
                                    R"({"status":500,"error":"Internal Server Error"})");
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 1, 0, true},
    {"deduction applied, answered with a busy refusal in clear",
     [](StoredValueRoads& t) {
       t.service_->AnswerAfterApply(FakeMemberService::kAddFinance, kBusy);
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 1, 0, true},
    {"deduction refused busy before the service took it: the refusal stands",
     [](StoredValueRoads& t) {
       t.service_->Refuse(FakeMemberService::kAddFinance, 5000, "系统繁忙");
       EXPECT_NE(t.storedValue(5).Code, 200);
       EXPECT_EQ(t.pages_->LastBox(), "储值卡付款失败：系统繁忙");
       EXPECT_TRUE(t.Payment().PayList.empty());
     },
     0, 0, 1, 0, false},
    {"cancellation applied, answered with a busy refusal in clear: the delete key takes it",
     [](StoredValueRoads& t) {
       ASSERT_EQ(t.storedValue(5).Code, 200);
       t.service_->AnswerAfterApply(FakeMemberService::kRefundFinance, kBusy);
       EXPECT_EQ(t.PayKey("del").Code, 200);
       EXPECT_TRUE(t.Payment().PayList.empty());
     },
     1, 1, 1, 1, false},
    {"deduction that never reached the service: the tender again sends a new one",
     [](StoredValueRoads& t) {
       t.service_->SetFault(FakeMemberService::kAddFinance,
                            FaultMode{Fault::ErrorStatus, 500, {}, 2});
       EXPECT_NE(t.storedValue(5).Code, 200);
       EXPECT_EQ(t.storedValue(5).Code, 200);
     },
     1, 0, 3, 0, true},
};

class StoredValueRoad : public StoredValueRoads, public ::testing::WithParamInterface<Road> {};

TEST_P(StoredValueRoad, MovesTheCardOnceAndTheLedgerSaleDbAndJournalAgree) {
  const Road& road = GetParam();
  Total();
  memberOnBill();
  road.keys(*this);
  // The rest in cash completes the bill.
  const model::PayData before = Payment();
  const std::string flowNo = before.FlowNo;
  ASSERT_EQ(PayKey("rmb", logger::Format("%.2f", before.RemainAmt)).Code, 200);
  pay::Writer().Drain();
  (void)ReconcileStoredValue();
  EXPECT_EQ(orders(2), road.deductions);
  EXPECT_EQ(orders(3), road.cancels);
  EXPECT_EQ(sent(FakeMemberService::kAddFinance), road.deductsSent);
  EXPECT_EQ(sent(FakeMemberService::kRefundFinance), road.cancelsSent);
  EXPECT_EQ(cardFen(), kCardFen - (road.rowSaved ? 500 : 0));
  std::vector<model::TRmPayflow> rows = savedRows(flowNo);
  int sav = 0;
  for (const auto& r : rows) sav += r.PayWay == "SAV";
  ASSERT_EQ(sav, road.rowSaved ? 1 : 0);
  auto deducts = journal(kMoveDeduct);
  int taken = 0;
  for (const auto& d : deducts) {
    if (d.State == kMoveVoid || d.State == kMoveRefused) continue;
    ++taken;
    // Applied until the reconciler sees the next bill start; settled afterwards.
    if (road.rowSaved) {
      EXPECT_TRUE(d.State == kMoveApplied || d.State == kMoveSettled) << d.State;
    } else {
      EXPECT_EQ(d.State, kMoveReversed);
    }
    if (road.rowSaved) {
      for (const auto& r : rows)
        if (r.PayWay == "SAV") {
          EXPECT_EQ(r.OperOrderno, d.OrderNo);
        }
    }
  }
  EXPECT_EQ(taken, road.deductions);
  for (const auto& c : journal(kMoveCancel)) EXPECT_EQ(c.State, kMoveApplied);
  for (const auto& d : deducts) EXPECT_NE(d.State, kMoveOpen);
  EXPECT_TRUE(Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(LostAnswers, StoredValueRoad, ::testing::ValuesIn(kRoads));

TEST_F(StoredValueRoads, ACardChargeNoRowKeepsAndWhoseGiveBackFailsIsToldThenGivenBackOnce) {
  Total();
  memberOnBill();
  // The bill's record cannot be written (a file where its folder should be), and the service
  // refuses the give-back.
  const std::filesystem::path pending = pay::PendingDir();
  std::filesystem::remove_all(pending);
  std::ofstream(pending.parent_path().string()) << "x";
  service_->Refuse(FakeMemberService::kRefundFinance, kNoSuchMember, "未查询到会员信息");
  EXPECT_NE(storedValue(5).Code, 200);
  EXPECT_TRUE(Payment().PayList.empty()) << "no row for what no record keeps";
  EXPECT_EQ(cardFen(), kCardFen - 500) << "the card still holds the charge";
  const std::string told = pages_->LastNotice();
  EXPECT_NE(told.find("5.00"), std::string::npos) << told;
  EXPECT_NE(told.find("退回失败"), std::string::npos) << told;
  // The record mended, cash takes the bill; once it has ended the reconciler gives the charge
  // back, once.
  std::filesystem::remove(pending.parent_path());
  const std::string paidFlow = Payment().FlowNo;
  ASSERT_EQ(PayKey("rmb", logger::Format("%.2f", Payment().RemainAmt)).Code, 200);
  pay::Writer().Drain();
  (void)ReconcileStoredValue();
  (void)ReconcileStoredValue();
  EXPECT_EQ(orders(2), 1);
  EXPECT_EQ(orders(3), 1);
  EXPECT_EQ(cardFen(), kCardFen);
  for (const auto& r : savedRows(paidFlow)) EXPECT_NE(r.PayWay, "SAV");
  auto deducts = journal(kMoveDeduct);
  ASSERT_EQ(deducts.size(), 1u);
  EXPECT_EQ(deducts[0].State, kMoveReversed);
}

// A sale the cashier tries to leave or drop while its card deduction's answer is lost.
struct Leave {
  const char* name;
  bool reached;  // the deduction reached the card
  bool whole;    // it is for the whole bill
};
void PrintTo(const Leave& l, std::ostream* os) { *os << l.name; }

const Leave kLeaves[] = {
    {"deduction of part of the bill taken by the card", true, false},
    {"deduction of the whole bill taken by the card", true, true},
    {"deduction that never reached the card", false, false},
};

class StoredValueLeave : public StoredValueRoads, public ::testing::WithParamInterface<Leave> {};

TEST_P(StoredValueLeave, KeepsTheBillUntilTheDeductionIsKnownThenTakesItsRowOrLeaves) {
  const Leave& road = GetParam();
  Total();
  memberOnBill();
  const float amount = road.whole ? static_cast<float>(Payment().RemainAmt) : 5.0f;
  const int64_t fen = gfunc::Cents(amount);
  if (road.reached) {
    loseAnswer(FakeMemberService::kAddFinance, 3);
  } else {
    service_->SetFault(FakeMemberService::kAddFinance, FaultMode{Fault::ErrorStatus, 500, {}});
    loseQuestions();
  }
  EXPECT_NE(storedValue(amount).Code, 200);
  EXPECT_EQ(pages_->LastBox(), kDeductUnknown);
  service_->SetFault(FakeMemberService::kAddFinance, Fault::None);
  const std::string flowNo = Payment().FlowNo;
  ASSERT_FALSE(flowNo.empty());
  // While the outcome is unknown neither leaving nor dropping lets the bill go.
  loseQuestions();
  EXPECT_EQ(PayKey("exit").Msg, kDeductUnknown);
  EXPECT_EQ(PayKey("aca").Msg, kDeductUnknown);
  EXPECT_EQ(Payment().FlowNo, flowNo) << "the bill is still in payment";
  EXPECT_TRUE(Payment().PayList.empty());
  answerQuestions();
  if (!road.reached) {
    EXPECT_EQ(PayKey("exit").Code, 200) << "a deduction the card never had does not keep the bill";
  } else {
    EXPECT_NE(PayKey("exit").Code, 200) << "what the card paid stays with the bill";
    if (!road.whole) {
      ASSERT_EQ(Payment().PayList.size(), 1u);
      EXPECT_EQ(Payment().PayList[0].PayWay, "SAV");
      ASSERT_EQ(PayKey("rmb", logger::Format("%.2f", Payment().RemainAmt)).Code, 200);
    }
  }
  pay::Writer().Drain();
  (void)ReconcileStoredValue();
  EXPECT_EQ(orders(2), road.reached ? 1 : 0);
  EXPECT_EQ(orders(3), 0) << "nothing was given back";
  EXPECT_EQ(sent(FakeMemberService::kRefundFinance), 0u);
  EXPECT_EQ(cardFen(), kCardFen - (road.reached ? fen : 0));
  std::vector<model::TRmPayflow> rows = savedRows(flowNo);
  auto deducts = journal(kMoveDeduct);
  int taken = 0;
  for (const auto& d : deducts) {
    EXPECT_NE(d.State, kMoveOpen);
    if (d.State == kMoveVoid) continue;
    ++taken;
    EXPECT_TRUE(d.State == kMoveApplied || d.State == kMoveSettled) << d.State;
    int sav = 0;
    for (const auto& r : rows) {
      if (r.PayWay != "SAV") continue;
      ++sav;
      EXPECT_EQ(r.OperOrderno, d.OrderNo);
      EXPECT_EQ(gfunc::Cents(r.PayAmount), fen);
    }
    EXPECT_EQ(sav, 1);
  }
  EXPECT_EQ(taken, road.reached ? 1 : 0);
  if (!road.reached) {
    EXPECT_TRUE(rows.empty());
  }
  EXPECT_TRUE(Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(LostAnswers, StoredValueLeave, ::testing::ValuesIn(kLeaves));

// A return by bill of a sale paid 8.50 from the card: its refund's answer is lost.
class StoredValueReturn : public StoredValueRoads {
 protected:
  // The sale: 8.50 from the card, the rest in cash; the number of its deduction.
  std::string sell() {
    Total();
    memberOnBill();
    EXPECT_EQ(storedValue(8.5f).Code, 200);
    const model::PayData paid = Payment();
    EXPECT_EQ(PayKey("rmb", logger::Format("%.2f", paid.RemainAmt)).Code, 200);
    pay::Writer().Drain();
    return paid.PayList.empty() ? "" : paid.PayList[0].OperOrderno;
  }
  // The return of the whole bill on the payment screen; its refund's answer is lost, or goes
  // wrong as `trouble` makes it.
  std::string startReturn(const std::string& deduction,
                          const std::function<void()>& trouble = nullptr) {
    BillOf(8.5f, "B");
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData->ReturnALL = true;
      gvar::PayPayData->PayUIStatus = 1;
      model::TRmPayflow card;
      card.PayWay = "SAV";
      card.PayAmount = 8.5f;
      card.CardNo = kCard;
      card.PayCard = kCard;
      card.OperOrderno = deduction;
      gvar::PayPayData->ReturnSrcPayList = {card};
    }
    memberOnBill();
    if (trouble) {
      trouble();
    } else {
      loseAnswer(FakeMemberService::kRefundFinance, 3, 1);
    }
    EXPECT_TRUE(pay::PayMain->StartPay().ok);
    return Payment().FlowNo;
  }
  // The return is saved with its card row alone, under the refund's number, refunded once.
  void savedWithItsRefundRow(const std::string& flowNo) {
    pay::Writer().Drain();
    EXPECT_EQ(refunds(), 1);
    EXPECT_EQ(sent(FakeMemberService::kRefundFinance), 1u);
    EXPECT_EQ(cardFen(), kCardFen);
    std::vector<model::TRmPayflow> rows = savedRows(flowNo);
    ASSERT_EQ(rows.size(), 1u) << "the return is saved with its card row alone";
    EXPECT_EQ(rows[0].PayWay, "SAV");
    auto refund = journal(kMoveRefund);
    ASSERT_EQ(refund.size(), 1u);
    EXPECT_EQ(refund[0].State, kMoveApplied);
    EXPECT_EQ(rows[0].OperOrderno, refund[0].OrderNo);
  }
  int refunds() { return orders(3); }
};

TEST_F(StoredValueReturn, ARefundWhoseAnswerIsLostTakesNoCashAndBecomesTheReturnsRowOnce) {
  const std::string deduction = sell();
  ASSERT_FALSE(deduction.empty());
  const std::string flowNo = startReturn(deduction);
  EXPECT_TRUE(Payment().PayList.empty()) << "no row for a refund of unknown outcome";
  EXPECT_EQ(cardFen(), kCardFen) << "the refund reached the card";
  // While it stays unknown neither cash, nor leaving, nor dropping the return settles the
  // refund's amount: the stored-value key does.
  loseQuestions();
  EXPECT_EQ(PayKey("rmb", "8.50").Msg, kRefundUnknownKey);
  EXPECT_EQ(PayKey("exit").Msg, kRefundUnknownKey);
  EXPECT_EQ(PayKey("aca").Msg, kRefundUnknownKey);
  EXPECT_TRUE(Payment().PayList.empty());
  EXPECT_NE(PayKey("hyf").Code, 200);
  EXPECT_TRUE(Payment().PayList.empty());
  answerQuestions();
  EXPECT_EQ(PayKey("hyf").Code, 200);
  savedWithItsRefundRow(flowNo);
  EXPECT_TRUE(Shown().empty());
}

// The key the cashier presses once the service answers questions again, after a refund whose
// answer was lost: the refund, asked first, becomes the return's row and the return completes.
struct NextKey {
  const char* name;
  const char* key;
  const char* input;
};
void PrintTo(const NextKey& k, std::ostream* os) { *os << k.name; }
const NextKey kNextKeys[] = {
    {"cash", "rmb", "8.50"},
    {"leave", "exit", ""},
    {"drop", "aca", ""},
};
class StoredValueReturnKey : public StoredValueReturn,
                             public ::testing::WithParamInterface<NextKey> {};

TEST_P(StoredValueReturnKey, AnyKeyAsksTheLostRefundFirstAndTakesItAsTheReturnsRow) {
  const std::string deduction = sell();
  ASSERT_FALSE(deduction.empty());
  const std::string flowNo = startReturn(deduction);
  EXPECT_TRUE(Payment().PayList.empty());
  (void)PayKey(GetParam().key, GetParam().input);
  savedWithItsRefundRow(flowNo);
  EXPECT_TRUE(Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(LostRefund, StoredValueReturnKey, ::testing::ValuesIn(kNextKeys));

TEST_F(StoredValueReturn, ARefundTheServiceNeverHadIsVoidAndCashTakesTheReturn) {
  const std::string deduction = sell();
  ASSERT_FALSE(deduction.empty());
  const std::string flowNo = startReturn(deduction, [this] {
    service_->SetFault(FakeMemberService::kRefundFinance, FaultMode{Fault::ErrorStatus, 500, {}});
    service_->SetFault(FakeMemberService::kQueryFinance,
                       FaultMode{Fault::ErrorStatus, 502, {}, -1, 1});
  });
  EXPECT_TRUE(Payment().PayList.empty());
  service_->SetFault(FakeMemberService::kRefundFinance, Fault::None);
  answerQuestions();
  ASSERT_EQ(PayKey("rmb", "8.50").Code, 200);
  pay::Writer().Drain();
  EXPECT_EQ(refunds(), 0);
  EXPECT_EQ(cardFen(), kCardFen - 850) << "the card never had its refund";
  std::vector<model::TRmPayflow> rows = savedRows(flowNo);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].PayWay, "RMB");
  for (const auto& r : journal(kMoveRefund)) EXPECT_EQ(r.State, kMoveVoid);
}

// A refund the service took whose answer says otherwise: the return takes it as its row at once.
const char* const kRefundAnswers[] = {"{}", R"({"status":500,"error":"Internal Server Error"})",
                                      kBusy};
class StoredValueRefundAnswer : public StoredValueReturn,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(StoredValueRefundAnswer, ARefundAnsweredWithoutProofIsAskedAndBecomesTheReturnsRow) {
  const std::string deduction = sell();
  ASSERT_FALSE(deduction.empty());
  const std::string flowNo = startReturn(deduction, [this] {
    service_->AnswerAfterApply(FakeMemberService::kRefundFinance, GetParam());
  });
  // The cashier's next key, had the refund been taken for refused, would pay it in cash too.
  if (Payment().PayList.empty() && !Payment().FlowNo.empty()) (void)PayKey("rmb", "8.50");
  savedWithItsRefundRow(flowNo);
}

INSTANTIATE_TEST_SUITE_P(AfterApply, StoredValueRefundAnswer, ::testing::ValuesIn(kRefundAnswers));

TEST_F(StoredValueReturn, ARefundFoundGivenBackAfterItsReturnWasGoneIsShownToTheCashierOnce) {
  const std::string deduction = sell();
  ASSERT_FALSE(deduction.empty());
  const std::string flowNo = startReturn(deduction);
  // While the return is on the screen the refund waits for it.
  (void)ReconcileStoredValue();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(journal(kMoveRefund)[0].State, kMoveFound);
  // The till went down with the return unpaid, and its record to come back from was lost.
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData.reset();
    gvar::PayPayData.reset();
    gvar::CurPayData.reset();
  }
  ASSERT_TRUE(pay::RemovePending(flowNo).ok());
  (void)ReconcileStoredValue();
  EXPECT_EQ(refunds(), 1);
  EXPECT_EQ(sent(FakeMemberService::kRefundFinance), 1u);
  auto refund = journal(kMoveRefund);
  ASSERT_EQ(refund.size(), 1u);
  EXPECT_EQ(refund[0].State, kMoveApplied);
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(flowNo), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("8.5"), std::string::npos) << shown[0];
  (void)ReconcileStoredValue();
  EXPECT_EQ(Shown().size(), 1u) << "told once";
}

}  // namespace
}  // namespace zavropos::vip
