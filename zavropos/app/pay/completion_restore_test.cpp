// A bill in payment when the till stopped: its accepted rows are in its journal record as they
// change, and at the next start of the sale screen the bill becomes the bill in payment again,
// its payment screen open, to be finished with the tenders it still needs.
#include <algorithm>

#include "zavropos/app/common/gfunc/flowno.h"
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

}  // namespace
}  // namespace zavropos::pay::testing
