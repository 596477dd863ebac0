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

}  // namespace
}  // namespace zavropos::pay::testing
