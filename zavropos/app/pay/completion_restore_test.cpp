// A bill in payment when the till stopped: its accepted rows are in its journal record as they
// change, and at the next start of the sale screen the bill becomes the bill in payment again,
// its payment screen open, to be finished with the tenders it still needs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;

class NoPrinter : public IReceiptPrinter {
 public:
  void PrintCommon(const std::string&, model::SaleData*, model::PayData*,
                   model::BillPayFlowItem*) override {}
  void OpenCashBox() override {}
};

class RestoreTest : public PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("ALTER TABLE t_rm_payflow ADD voucher_hexid varchar(30) default('')")
                    .ok());
    ReceiptPrinter.Set(std::make_unique<NoPrinter>());
    Completion.ResetForTest();
    NotifyCashier = [this](const std::string& t) {
      std::lock_guard lock(mu_);
      shown_.push_back(t);
    };
    BindCompletion();
  }
  void TearDown() override {
    Writer().Drain();
    PayTest::TearDown();
  }

  int64_t Count(const std::string& table, const std::string& flowNo) {
    auto v =
        db::SaleDb()->QueryValue("select count(*) from " + table + " where flow_no = ?", {flowNo});
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }
  // Everything the hourly sale-line files hold.
  std::string HourlyLines() {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(gvar::DataBakDir(), ec)) {
      if (!e.path().string().ends_with(" saleflow.txt")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      all += ss.str();
    }
    return all;
  }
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

  std::mutex mu_;
  std::vector<std::string> shown_;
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
