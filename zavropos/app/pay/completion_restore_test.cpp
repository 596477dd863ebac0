// A bill in payment when the till stopped: its accepted rows are in its journal record as they
// change, and at the next start of the sale screen the bill becomes the bill in payment again,
// its payment screen open, to be finished with the tenders it still needs.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/pay/completion_test_support.h"

namespace zavropos::pay::testing {
namespace {

class RestoreTest : public CompletionTestBase {
 protected:
  // What a restart leaves: no bill in payment, a fresh bill on the sale screen, the journal read.
  void Restart() {
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData.reset();
      gvar::PayPayData.reset();
      gvar::CurSaleData = sale::NewBill();
      gvar::CurPayData = sale::NewPayState();
    }
    ReplayPending();
  }
  // Makes the hourly logs unwritable: a file where their folder should be.
  void BreakLogs() {
    std::filesystem::remove_all(gvar::DataBakDir());
    std::ofstream(std::filesystem::path(gvar::DataBakDir()).parent_path()) << "x";
  }
  void MendLogs() {
    std::filesystem::remove(std::filesystem::path(gvar::DataBakDir()).parent_path());
  }
  int64_t Held() {
    auto v = db::SaleDb()->QueryValue("select count(*) from t_rm_hungbill");
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
};

TEST_F(RestoreTest, TheJournalFollowsTheAcceptedRowsAndTheirDeletion) {
  Total();
  ASSERT_EQ(PayKey("rmb", "5").Code, 200);
  const std::string flowNo = Payment().FlowNo;
  auto rec = ReadPending(flowNo);
  ASSERT_TRUE(rec.has_value()) << "the accepted row is in the bill's record";
  EXPECT_FALSE(rec->Finished);
  ASSERT_EQ(rec->Pay.PayList.size(), 1u);
  EXPECT_EQ(rec->Pay.PayList[0].PayWay, "RMB");
  EXPECT_FLOAT_EQ(rec->Pay.PayList[0].PayAmount, 5);
  EXPECT_EQ(rec->Bill.SaleList.size(), 2u);

  ASSERT_EQ(PayKey("rmb", "2").Code, 200);
  rec = ReadPending(flowNo);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Pay.PayList.size(), 2u);

  ASSERT_TRUE(PayMain->delPay().ok);
  rec = ReadPending(flowNo);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Pay.PayList.size(), 1u) << "a deleted row is not restored";
  ASSERT_TRUE(PayMain->delPay().ok);
  EXPECT_FALSE(ReadPending(flowNo).has_value()) << "no row, no record";
}

TEST_F(RestoreTest, AnUnfinishedBillIsInPaymentAgainAtTheNextSaleScreenAndFinishesThere) {
  struct Case {
    std::string name;
    std::string paidBefore;  // the cash taken before the stop
    bool logsDone;           // the completion had written the hourly logs
    std::string nextKey;     // the one tender key that finishes it
  };
  for (const Case& c : {Case{"partly paid", "5", false, "20"},
                        Case{"covered, stopped after its hourly logs", "20", true, ""}}) {
    SCOPED_TRACE(c.name);
    Total();
    ASSERT_EQ(PayKey("rmb", c.paidBefore).Code, 200);
    std::string flowNo = Payment().FlowNo;
    if (c.logsDone) {
      // The covered bill as its completion left it after the logs: finished neither in memory
      // nor in the journal, the logs' stage marked done.
      Writer().Drain();
      ASSERT_EQ(Count("t_rm_payflow", flowNo), 1);
      ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
      ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
      std::lock_guard lock(gvar::BillLock);
      PendingBill r{flowNo, *gvar::PaySaleData, *gvar::PayPayData, {}, false};
      r.Pay.PayFinished = false;
      r.Marks.LogsBegun = r.Marks.LogsDone = true;
      ASSERT_TRUE(WritePending(r).ok());
    }
    const size_t logged = HourlyLines().size();
    Restart();
    const int numbers = shared_->flowNo;
    const size_t screens = pages_->CallsOf("ShowPayUI").size();

    ASSERT_TRUE(ResumePending());
    EXPECT_EQ(pages_->CallsOf("ShowPayUI").size(), screens + 1) << "its payment screen opens";
    EXPECT_EQ(Shown().back(), "单号[" + flowNo + "]上次未完成结算,已恢复,请继续结算!");
    {
      std::lock_guard lock(gvar::BillLock);
      EXPECT_EQ(gvar::PaySaleData, gvar::CurSaleData);
      EXPECT_EQ(gvar::PaySaleData->PosState, "PAY");
      EXPECT_EQ(gvar::PaySaleData->SaleList.size(), 2u);
      EXPECT_EQ(gvar::PayPayData->FlowNo, flowNo);
      EXPECT_EQ(gvar::PayPayData->PayList.size(), 1u);
      EXPECT_FALSE(gvar::PayPayData->IsBusy);
    }
    EXPECT_FALSE(ResumePending()) << "restored once";

    model::ResultData done = PayKey("rmb", c.nextKey);
    EXPECT_EQ(done.Code, 200) << done.Msg;
    Writer().Drain();
    EXPECT_TRUE(Payment().PayFinished);
    EXPECT_EQ(Count("t_rm_saleflow", flowNo), 2);
    EXPECT_EQ(Count("t_rm_payflow", flowNo), static_cast<int64_t>(Payment().PayList.size()));
    EXPECT_FALSE(ReadPending(flowNo).has_value());
    EXPECT_EQ(shared_->flowNo, numbers) << "the next bill takes the number the restart gave";
    if (c.logsDone) {
      EXPECT_EQ(HourlyLines().size(), logged) << "the done logs are not rewritten";
    }
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
  }
}

TEST_F(RestoreTest, SeveralUnfinishedBillsComeBackOldestFirstOneAfterTheOther) {
  for (const char* no : {"R2", "R1"}) {
    BillOf(10);
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->FlowNo = no;
    model::TRmPayflow row;
    row.PayWay = "RMB";
    row.PayAmount = row.ConvertAmt = 4;
    gvar::PayPayData->PayList.push_back(row);
    ASSERT_TRUE(WritePending({no, *gvar::PaySaleData, *gvar::PayPayData, {}, false}).ok());
  }
  Restart();
  ASSERT_TRUE(ResumePending());
  EXPECT_EQ(Payment().FlowNo, "R1");
  ASSERT_EQ(PayKey("rmb", "6").Code, 200);
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_payflow", "R1"), 2);
  // The next one opens by itself once the first is finished; telling the cashier is its last step.
  const std::string told = "单号[R2]上次未完成结算,已恢复,请继续结算!";
  auto shownR2 = [&] {
    auto s = Shown();
    return std::find(s.begin(), s.end(), told) != s.end();
  };
  for (int i = 0; i < 500 && !shownR2(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(shownR2());
  EXPECT_EQ(Payment().FlowNo, "R2");
}

TEST_F(RestoreTest, ABillLeftDroppedOrHeldAfterAFailedStageAndItsDeletedRowsNeverComesBack) {
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungbill>()).ok());
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungflow>()).ok());
  for (const std::string way : {"leave", "drop", "hold"}) {
    SCOPED_TRACE(way);
    const int64_t heldBefore = Held();
    Total();
    BreakLogs();
    model::ResultData failed = PayKey("rmb", "20");
    MendLogs();
    const std::string flowNo = Payment().FlowNo;
    ASSERT_NE(failed.Code, 200) << "the hourly logs' stage failed";
    ASSERT_TRUE(ReadPending(flowNo).has_value()) << "the covered bill is in the journal";
    ASSERT_TRUE(PayMain->delPay().ok);
    EXPECT_FALSE(ReadPending(flowNo).has_value()) << "its last row gone, nothing is owed";
    if (way == "drop") {
      model::ResultData r = PayKey("aca");
      EXPECT_EQ(r.Code, 200) << r.Msg;
    } else {
      model::ResultData r = PayKey("exit");
      EXPECT_EQ(r.Code, 200) << r.Msg;
      if (way == "hold") {
        model::ResultData held = Key("gdj");
        EXPECT_EQ(held.Code, 200) << held.Msg;
        EXPECT_EQ(Held(), heldBefore + 1);
      }
    }
    Restart();
    EXPECT_FALSE(ResumePending()) << "an abandoned bill is ended, not restored";
    EXPECT_TRUE(PendingFlowNos().empty());
    EXPECT_EQ(Count("t_rm_payflow", flowNo), 0);
  }
}

TEST_F(RestoreTest, TheReplayEndsARecordWithoutRowsOrMoneyStageAndKeepsOneThatOwes) {
  struct Case {
    const char* flowNo;
    bool row;
    StageMarks marks;
    bool restored;
  };
  StageMarks logs, commit, recharge;
  logs.LogsBegun = logs.LogsDone = logs.PointsBegun = true;
  commit.LogsBegun = commit.LogsDone = commit.CommitBegun = true;
  recharge.RechargeBegun = true;
  // N5 has no row yet, but an online trade the buyer may have paid since: its record waits for
  // the trade to be asked after.
  OnlineTradeOpen = [](const std::string& flowNo) { return flowNo == "N5"; };
  for (const Case& c :
       {Case{"N1", false, logs, false}, Case{"N2", true, logs, true},
        Case{"N3", false, commit, true}, Case{"N4", false, recharge, true},
        Case{"N5", false, StageMarks{}, true}, Case{"N6", false, StageMarks{}, false}}) {
    SCOPED_TRACE(c.flowNo);
    BillOf(10);
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->FlowNo = c.flowNo;
    if (c.row) {
      model::TRmPayflow row;
      row.PayWay = "RMB";
      row.PayAmount = row.ConvertAmt = 4;
      gvar::PayPayData->PayList.push_back(row);
    }
    ASSERT_TRUE(
        WritePending({c.flowNo, *gvar::PaySaleData, *gvar::PayPayData, c.marks, false}).ok());
  }
  Restart();
  OnlineTradeOpen = nullptr;
  EXPECT_EQ(PendingFlowNos(), (std::set<std::string>{"N2", "N3", "N4", "N5"}));
  ASSERT_TRUE(ResumePending());
  EXPECT_EQ(Payment().FlowNo, "N2");
}

// A member service that refuses every recharge booking.
class RefusingMembers : public IBillMembers {
 public:
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    return {0, ""};
  }
  PointsAnswer SaveScored(const std::string&, const std::string&, const std::string&, double,
                          double) override {
    return {1000, ""};
  }
  PointsAnswer AddScored(const std::string&, const std::string&, const std::string&, int, double,
                         const std::string&, const std::string&) override {
    return {1000, ""};
  }
  PointsAnswer RefundSheetScored(const std::string&, const std::string&) override {
    return {1000, ""};
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist&) override {}
  Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO&) override {
    return Outcome::Fail("充值失败");
  }
};

TEST_F(RestoreTest, ARecordWhoseMoneyStageBeganIsKeptAndItsBillCannotBeLeftOrDropped) {
  // A recharge whose booking fails.
  BillMembers.Set(std::make_unique<RefusingMembers>());
  BillOf(10);
  WithPayment([](InPayment p) {
    p.Bill.SaleList.clear();
    p.Pay.FlowNo = "R9";
    p.Pay.Caller = 1;
    p.Pay.SavCardAddAmtInfo.FlowNO = "R9";
    p.Pay.SavCardAddAmtInfo.CardNo = "C77";
  });
  EXPECT_NE(PayKey("rmb", "10").Code, 200);
  auto rec = ReadPending("R9");
  ASSERT_TRUE(rec.has_value());
  EXPECT_TRUE(rec->Marks.RechargeBegun);
  ASSERT_TRUE(PayMain->delPay().ok);
  ASSERT_TRUE(ReadPending("R9").has_value()) << "the begun booking keeps its record";
  const std::string told = "单号[R9]已开始会员充值或云平台提交,不能%s,请完成结算!";
  EXPECT_EQ(PayKey("exit").Msg, logger::Format(told, "退出"));
  EXPECT_EQ(PayMain->cancelPay().msg, logger::Format(told, "整单取消"));
  EXPECT_TRUE(ReadPending("R9").has_value());
  Restart();
  EXPECT_TRUE(ResumePending()) << "it comes back to be finished";
  EXPECT_EQ(Shown().back(), "单号[R9]上次未完成结算,已恢复,请继续结算!");
}

TEST_F(RestoreTest, AnUnreadableRecordIsMovedAsideOnceAndTheTillGoesOn) {
  namespace fs = std::filesystem;
  BillOf(10);
  std::string bill;
  {
    std::lock_guard lock(gvar::BillLock);
    model::TRmPayflow row;
    row.PayWay = "RMB";
    row.PayAmount = row.ConvertAmt = 4;
    gvar::PayPayData->FlowNo = "G1";
    gvar::PayPayData->PayList.push_back(row);
    ASSERT_TRUE(WritePending({"G1", *gvar::PaySaleData, *gvar::PayPayData, {}, false}).ok());
  }
  const std::string deep = "{\"flow_no\":\"D1\",\"bill\":" + std::string(100000, '[') +
                           std::string(100000, ']') + ",\"pay\":{}}";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"D1", deep},
      {"X1", "{\"flow_no\":\"X1\",\"bill\":{\"SaleList\":[{"},
      {"Y1", "{\"flow_no\":\"Y1\",\"bill\":[1,2],\"pay\":\"no\"}"},
      {"Z1", "{\"flow_no\":\"G1\",\"bill\":{},\"pay\":{}}"},
  };
  for (const auto& [name, text] : bad) std::ofstream(PendingDir() + name + ".json") << text;
  Restart();
  EXPECT_EQ(PendingFlowNos(), std::set<std::string>{"G1"});
  const std::string aside = gvar::AppDir() + "pending-unreadable/";
  for (const auto& [name, text] : bad) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(aside + name + ".json")) << "kept aside for a look, not lost";
  }
  ASSERT_TRUE(ResumePending()) << "the readable bill still comes back";
  EXPECT_EQ(Payment().FlowNo, "G1");
  model::ResultData done = PayKey("rmb", "6");
  EXPECT_EQ(done.Code, 200) << done.Msg;
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_payflow", "G1"), 2);
  // A second start finds nothing more to move.
  Restart();
  EXPECT_TRUE(PendingFlowNos().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(aside), fs::directory_iterator()), 4);
}

// The platform's commit as the test scripts it: each call answers the next scripted answer (the
// last one stays) and records the bill, its items and what the bill's record said meanwhile.
class ChargingCloud : public ICloudCommit {
 public:
  Outcome CommitForePay(const std::string& flowNo, const std::string& member,
                        const std::vector<CyCommitPayRequestItem>& items, bool retry) override {
    return CommitForePayCharged(flowNo, member, items, retry).result;
  }
  Outcome CommitReturnPay(const std::string&, const std::string&,
                          const std::vector<CyCommitPayRequestItem>&, bool, const std::string&,
                          const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>&,
                          bool) override {
    return Outcome::Fail("not a return");
  }
  CommitAnswer CommitForePayCharged(const std::string& flowNo, const std::string&,
                                    const std::vector<CyCommitPayRequestItem>& items,
                                    bool) override {
    std::string sent = flowNo;
    for (const auto& i : items)
      sent += " " + i.PaymentCode + ":" + std::to_string(gfunc::Cents(i.Amount));
    calls.push_back(sent);
    inFlight.push_back(CommitChargeOf(flowNo));
    CommitAnswer a = answers.front();
    if (answers.size() > 1) answers.erase(answers.begin());
    return a;
  }
  std::vector<CommitAnswer> answers{{Outcome::Ok(), CommitCharge::Charged}};
  std::vector<std::string> calls;
  std::vector<CommitCharge> inFlight;  // the bill's recorded charge while each call ran
};

// A cloud till's bill whose commit did not end: the platform refused it, took the money and left
// the confirmation unanswered, or was sent it with no answer read. Across a restart the record
// keeps that outcome: the stored-value row of a refused commit may go (the cashier's way out),
// the row of a charged or unknown one stays with the bill and no other is added, and the next
// completion sends the commit again under the same number.
TEST_F(RestoreTest, TheCloudCommitsOutcomeDecidesWhetherItsStoredValueRowMayChange) {
  const std::string fixedCharged = "云平台已扣款,不能修改储值卡付款,请继续结算!";
  const std::string fixedUnknown = "云平台扣款结果未知,不能修改储值卡付款,请继续结算!";
  struct Case {
    std::string name;
    CommitAnswer first;   // the platform's answer to the bill's first commit
    std::string refusal;  // why the stored-value row stays; "" when it may go
  };
  const std::vector<Case> cases = {
      {"refused", {Outcome::Fail("储值余额不足"), CommitCharge::Refused}, ""},
      {"charged, not confirmed",
       {Outcome::Fail("确认支付异常:返回信息为空"), CommitCharge::Charged},
       fixedCharged},
      {"no answer read",
       {Outcome::Fail("提交支付异常：连接不上会员服务器，请等网络稳定后重试！"),
        CommitCharge::Unknown},
       fixedUnknown},
  };
  gvar::CurProductType.Set("3");
  gvar::IsOnline = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_unique<ChargingCloud>();
    ChargingCloud* cloud = fake.get();
    cloud->answers = {c.first, {Outcome::Ok(), CommitCharge::Charged}};
    CloudCommit.Set(std::move(fake));
    vipPay_->calls.clear();
    BillOf(10);
    WithPayment([](InPayment p) {
      p.Pay.FlowNo = "K1";
      p.Bill.CurVipData.CardId = "77";
    });
    pages_->Answer("SavInput", Json{{"DialogResult", "Close"}});
    pages_->Answer("SAV",
                   Json{{"DialogResult", "OK"}, {"SavTempDTO", {{"PayAmt", 4}, {"CardId", "77"}}}});
    ASSERT_EQ(PayKey("hyf").Code, 200);
    const size_t shownBefore = Shown().size();
    model::ResultData first = PayKey("rmb", "6");
    EXPECT_EQ(first.Msg, c.first.result.msg);
    // Only an answer never read leaves the cashier to send the commit again.
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(std::count(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end(),
                         "云平台提交结果未知,请按确认重试"),
              c.first.charge == CommitCharge::Unknown ? 1 : 0);
    EXPECT_EQ(cloud->inFlight, std::vector<CommitCharge>{CommitCharge::Unknown})
        << "sent and not yet answered";
    ASSERT_TRUE(ReadPending("K1").has_value());
    EXPECT_EQ(ReadPending("K1")->Marks.Charge, c.first.charge);

    Restart();
    ASSERT_TRUE(ResumePending());
    EXPECT_EQ(CommitChargeOf("K1"), c.first.charge) << "kept across the restart";
    ASSERT_TRUE(PayMain->delPay().ok) << "the cash row goes";
    Outcome del = PayMain->delPay();
    if (c.refusal.empty()) {
      EXPECT_TRUE(del.ok) << del.msg;
      EXPECT_EQ(vipPay_->calls.size(), 1u) << "the card's amount given back to the bill";
      EXPECT_TRUE(Payment().PayList.empty());
      ASSERT_EQ(PayKey("rmb", "10").Code, 200);
      EXPECT_EQ(cloud->calls.size(), 1u) << "nothing left to commit";
    } else {
      EXPECT_FALSE(del.ok);
      EXPECT_EQ(del.msg, "储值卡取消失败:" + c.refusal);
      EXPECT_TRUE(vipPay_->calls.empty());
      ASSERT_EQ(Payment().PayList.size(), 1u);
      EXPECT_EQ(Payment().PayList[0].PayWay, "SAV");
      // Nor is another stored-value row taken: the commit sent again charges nothing more.
      model::ResultData more = PayKey("hyf");
      EXPECT_EQ(more.Msg, c.refusal);
      EXPECT_EQ(Payment().PayList.size(), 1u);
      model::ResultData done = PayKey("rmb", "6");
      EXPECT_EQ(done.Code, 200) << done.Msg;
      EXPECT_EQ(cloud->calls, (std::vector<std::string>{"K1 SAV:400", "K1 SAV:400"}))
          << "sent again under the same number with the same row";
    }
    Writer().Drain();
    EXPECT_TRUE(Payment().PayFinished);
    auto sav = db::SaleDb()->QueryValue(
        "select count(*) from t_rm_payflow where flow_no = 'K1' and pay_way = 'SAV'");
    ASSERT_TRUE(sav.ok());
    EXPECT_EQ(std::get<int64_t>(*sav), c.refusal.empty() ? 0 : 1);
    EXPECT_FALSE(ReadPending("K1").has_value());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
  }
  gvar::CurProductType.Set("1");
}

// The same for the bill's cloud coupon and points rows, which the commit carries too and nothing
// gives back at the platform: a refused commit lets the row go, a charged or unknown one keeps it
// with the bill, takes no other row of those pay ways, and the bill is saved with it.
TEST_F(RestoreTest, TheCloudCommitsOutcomeDecidesWhetherItsCouponRowMayChange) {
  const std::string charged = "云平台已扣款,不能修改此付款,请继续结算!";
  const std::string unknown = "云平台扣款结果未知,不能修改此付款,请继续结算!";
  struct Case {
    std::string name;
    std::string way;      // the row's pay way (its platform code in the pay-way list below)
    CommitAnswer first;   // the platform's answer to the bill's first commit
    std::string refusal;  // why the row stays; "" when it may go
  };
  const CommitAnswer refusedAnswer{Outcome::Fail("优惠券已使用"), CommitCharge::Refused};
  const CommitAnswer chargedAnswer{Outcome::Fail("确认支付异常:返回信息为空"),
                                   CommitCharge::Charged};
  const CommitAnswer unknownAnswer{
      Outcome::Fail("提交支付异常：连接不上会员服务器，请等网络稳定后重试！"),
      CommitCharge::Unknown};
  const std::vector<Case> cases = {
      {"coupon, refused", "YHJ", refusedAnswer, ""},
      {"coupon, charged", "YHJ", chargedAnswer, "优惠券取消失败:" + charged},
      {"coupon, no answer read", "YHJ", unknownAnswer, "优惠券取消失败:" + unknown},
      {"points, refused", "VIP", refusedAnswer, ""},
      {"points, charged", "VIP", chargedAnswer, "积分付款取消失败:" + charged},
  };
  model::TBdPaymentInfo rmb, yhj, vip;
  rmb.PayWay = "RMB";
  rmb.PayCode = "CAS";
  rmb.Rate = 1;
  yhj.PayWay = yhj.PayCode = "YHJ";
  yhj.PayName = "云优惠券";
  yhj.PkId = 31;
  yhj.Rate = 1;
  vip.PayWay = "VIP";
  vip.PayCode = "SCO";
  vip.PayName = "积分";
  vip.PkId = 32;
  vip.Rate = 1;
  gfunc::PayWayList.Set({rmb, yhj, vip});
  gfunc::OtherPayWayList.Set({yhj, vip});
  gvar::CurProductType.Set("3");
  gvar::IsOnline = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_unique<ChargingCloud>();
    ChargingCloud* cloud = fake.get();
    cloud->answers = {c.first, {Outcome::Ok(), CommitCharge::Charged}};
    CloudCommit.Set(std::move(fake));
    BillOf(10);
    WithPayment([](InPayment p) {
      p.Pay.FlowNo = "K2";
      p.Bill.CurVipData.CardId = "77";
    });
    const std::string key = c.way == "YHJ" ? "yhj" : "vip";
    pages_->Answer("OtherPay", Json{{"pay_way", c.way}, {"amount", 4}, {"dialog_result", "OK"}});
    ASSERT_EQ(PayKey(key, "", "Other").Code, 200);
    ASSERT_EQ(Payment().PayList.size(), 1u);
    const size_t shownBefore = Shown().size();
    model::ResultData first = PayKey("rmb", "6");
    EXPECT_EQ(first.Msg, c.first.result.msg);
    // Only an answer never read leaves the cashier to send the commit again.
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(std::count(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end(),
                         "云平台提交结果未知,请按确认重试"),
              c.first.charge == CommitCharge::Unknown ? 1 : 0);
    ASSERT_EQ(cloud->calls, std::vector<std::string>{"K2 " + c.way + ":400"});

    Restart();
    ASSERT_TRUE(ResumePending());
    ASSERT_TRUE(PayMain->delPay().ok) << "the cash row goes";
    Outcome del = PayMain->delPay();
    if (c.refusal.empty()) {
      EXPECT_TRUE(del.ok) << del.msg;
      EXPECT_TRUE(Payment().PayList.empty());
      ASSERT_EQ(PayKey("rmb", "10").Code, 200);
      EXPECT_EQ(cloud->calls.size(), 1u) << "nothing left to commit";
    } else {
      EXPECT_FALSE(del.ok);
      EXPECT_EQ(del.msg, c.refusal);
      ASSERT_EQ(Payment().PayList.size(), 1u);
      EXPECT_EQ(Payment().PayList[0].PayWay, c.way);
      // Nor is another row of those pay ways taken: the commit sent again carries what it did.
      model::ResultData more = PayKey(key, "", "Other");
      EXPECT_EQ(more.Msg, c.refusal.substr(c.refusal.find(':') + 1));
      EXPECT_EQ(Payment().PayList.size(), 1u);
      model::ResultData done = PayKey("rmb", "6");
      EXPECT_EQ(done.Code, 200) << done.Msg;
      EXPECT_EQ(cloud->calls,
                (std::vector<std::string>{"K2 " + c.way + ":400", "K2 " + c.way + ":400"}))
          << "sent again under the same number with the same row";
    }
    Writer().Drain();
    EXPECT_TRUE(Payment().PayFinished);
    auto kept = db::SaleDb()->QueryValue(
        "select count(*) from t_rm_payflow where flow_no = 'K2' and pay_way = ?", {c.way});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(std::get<int64_t>(*kept), c.refusal.empty() ? 0 : 1);
    EXPECT_FALSE(ReadPending("K2").has_value());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
  }
  gvar::CurProductType.Set("1");
}

// The commit's outcome is read back as written; a record that has none (written before the
// outcome was kept) tells it by its stage marks.
TEST_F(RestoreTest, TheCommitsOutcomeIsReadBackAndARecordWithoutOneTellsItByItsMarks) {
  using OJson = nlohmann::ordered_json;
  BillOf(10);
  PendingBill rec;
  {
    std::lock_guard lock(gvar::BillLock);
    rec = {"M1", *gvar::PaySaleData, *gvar::PayPayData, {}, false};
  }
  struct Case {
    bool begun, done;
    CommitCharge written;
    CommitCharge withoutIt;  // read back once the outcome is taken out of the record
  };
  for (const Case& c : {Case{false, false, CommitCharge::NotBegun, CommitCharge::NotBegun},
                        Case{true, false, CommitCharge::Refused, CommitCharge::Unknown},
                        Case{true, false, CommitCharge::Unknown, CommitCharge::Unknown},
                        Case{true, false, CommitCharge::Charged, CommitCharge::Unknown},
                        Case{true, true, CommitCharge::Charged, CommitCharge::Charged}}) {
    SCOPED_TRACE(static_cast<int>(c.written));
    rec.Marks.CommitBegun = c.begun;
    rec.Marks.CommitDone = c.done;
    rec.Marks.Charge = c.written;
    ASSERT_TRUE(WritePending(rec).ok());
    EXPECT_EQ(CommitChargeOf("M1"), c.written);
    OJson j = OJson::parse(ReadAll(PendingDir() + "M1.json"));
    ASSERT_TRUE(j.contains("marks"));
    EXPECT_EQ(j["marks"].contains("commit_charge"), c.written != CommitCharge::NotBegun);
    j["marks"].erase("commit_charge");
    std::optional<PendingBill> old = ParsePending(j.dump());
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->Marks.Charge, c.withoutIt);
  }
  EXPECT_EQ(CommitChargeOf("none"), CommitCharge::NotBegun);
}

}  // namespace
}  // namespace zavropos::pay::testing
