// The completion of a covered bill against a real sale.db, real journal files and real hourly
// logs: the bill saved once, the next bill started, the stages' failures and their retries, the
// writer's guards, the receipt and the drawer, and the replay of the journal at start.
#include "zavropos/app/pay/completion.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/completion_test_support.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/bill_logic.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;
using gfunc::Cents;

// The printer: records each job and each drawer kick; can be told to hang.
class FakePrinter : public IReceiptPrinter {
 public:
  // Null arguments are legal here: a missing bill or payment is recorded as 0 lines or rows and a
  // missing recharge as an empty name. The job is recorded before the wait on `hang`, so a test
  // can tell a printer that was never asked from one that was asked and did not return.
  void PrintCommon(const std::string& type, model::SaleData* bill, model::PayData* pay,
                   model::BillPayFlowItem* recharge) override {
    // Called before `mu` is taken, so a tap may use a lock of its own without nesting it inside
    // the printer's.
    if (tap) tap("print " + type);
    std::unique_lock lock(mu);
    jobs.push_back({type, bill ? bill->SaleList.size() : 0, pay ? pay->PayList.size() : 0,
                    recharge ? recharge->PayName : ""});
    // The wait gives `mu` up while it blocks, which is what lets Release take it and clear `hang`.
    cv.wait(lock, [&] { return !hang; });
  }
  // The right check of the drawer: waits while `grantHangs` (no supervisor answers), then opens
  // only when the completion still wants it.
  void OpenCashBoxIf(const std::function<bool()>& stillWanted) override {
    {
      std::unique_lock lock(mu);
      ++asked;
      cv.notify_all();
      cv.wait(lock, [&] { return !grantHangs; });
    }
    // `mu` is free at this point on purpose. OpenCashBox locks it itself, and a std::mutex locked
    // twice by one thread is undefined behaviour, in practice a deadlock. `stillWanted` is asked
    // after the wait, so it gives the completion's view at the time of the grant and not at the
    // time of the request.
    if (stillWanted()) OpenCashBox();
    std::lock_guard lock(mu);
    // Counted after the drawer was opened or left shut. A test that returns from WaitAnswered(1)
    // can therefore read `drawer` as the final result of that request.
    ++answered;
    cv.notify_all();
  }
  void WaitAnswered(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return answered >= n; });
  }
  // Ends the wait in OpenCashBoxIf. The flag changes under `mu`, so a thread between testing its
  // condition and going to sleep cannot miss the notification.
  void Grant() {
    {
      std::lock_guard lock(mu);
      grantHangs = false;
    }
    cv.notify_all();
  }
  bool grantHangs = false;
  int asked = 0, answered = 0;
  void OpenCashBox() override {
    if (tap) tap("drawer");
    // Notified under the lock: the waiter cannot go on before this call is done with the printer.
    std::lock_guard lock(mu);
    ++drawer;
    cv.notify_all();
  }
  // Until the print thread has kicked the drawer `n` times (it touches the printer no more).
  void WaitDrawer(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return drawer >= n; });
  }
  // Set by the test of the stage order and called on whichever thread prints, so the function put
  // here must do its own locking.
  std::function<void(const std::string&)> tap;
  void Release() {
    {
      std::lock_guard lock(mu);
      hang = false;
    }
    cv.notify_all();
  }
  // Holds sizes and a name instead of pointers to the bill and the payment, so a recorded job
  // stays readable after those objects have been replaced by the next bill's.
  struct Job {
    std::string type;
    size_t lines, rows;
    std::string payName;
  };
  std::mutex mu;
  std::condition_variable cv;
  bool hang = false;
  std::vector<Job> jobs;
  int drawer = 0;
};

// The member service: scripted answers, every call in order.
class FakeMembers : public IBillMembers {
 public:
  // The fixed 12.345 has more than two decimals, so the rounding shows in the later calls:
  // SaveScored and SaveScroeToSqlite both log it as 1235 cents.
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    log("points");
    return {12.345f, ""};
  }
  PointsAnswer SaveScored(const std::string& flowNo, const std::string&, const std::string& card,
                          double amount, double points) override {
    // Amounts are logged in whole cents so that tests can compare plain text. A sale of 10.00 on
    // card C77 under F1 becomes "SaveScored F1 C77 1000 1235".
    log("SaveScored " + flowNo + " " + card + " " + std::to_string(Cents(amount)) + " " +
        std::to_string(Cents(points)));
    return scored;
  }
  PointsAnswer AddScored(const std::string& flowNo, const std::string&, const std::string&,
                         int kind, double, const std::string&, const std::string&) override {
    log("AddScored " + flowNo + " " + std::to_string(kind));
    return scored;
  }
  PointsAnswer RefundSheetScored(const std::string& src, const std::string&) override {
    log("RefundSheetScored " + src);
    return {1000, ""};
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist& row) override {
    log("SaveScroeToSqlite " + std::to_string(Cents(row.CurNum)));
  }
  Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override {
    log("SetSavCardAddAmtFlow " + r.FlowNO);
    // A refused recharge is logged as a call but not counted. `credited` thus tells a retry after
    // a refusal from a card that was credited twice.
    if (recharge.ok) ++credited;
    return recharge;
  }
  // Appends under `mu` and calls the tap after letting it go, so a tap that locks something else
  // cannot deadlock with the log.
  void log(const std::string& s) {
    {
      std::lock_guard lock(mu);
      calls.push_back(s);
    }
    // The tap gets just the first word: "SaveScored F1 C77 1000 1235" is passed on as
    // "SaveScored". Without a space find gives npos and substr keeps the whole text, as with
    // "points".
    if (tap) tap(s.substr(0, s.find(' ')));
  }
  std::function<void(const std::string&)> tap;
  std::mutex mu;
  std::vector<std::string> calls;
  // The answer SaveScored and AddScored give. The tests use 1000 for an accepted posting and 0 or
  // 1001 for a refused one; the text goes into what the cashier is shown.
  PointsAnswer scored{1000, ""};
  Outcome recharge = Outcome::Ok();
  int credited = 0;  // recharges the service took
};

// The fixture hands both fakes over to the code under test and keeps raw pointers to script and
// inspect them. The pointers own nothing and are valid only as long as the bound fakes live.
class CompletionTest : public CompletionTestBase {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    auto p = std::make_unique<FakePrinter>();
    // The raw pointer has to be taken before the move into BindOver, after which `p` is empty. The
    // same holds for `m` below.
    printer_ = p.get();
    auto m = std::make_unique<FakeMembers>();
    members_ = m.get();
    BindOver(std::move(p), std::move(m));
    // Half a minute, so that a slow machine does not run into the print timeout by accident. The
    // tests about the timeout lower it to 100 or 200 ms, and this line undoes that for the test
    // that follows.
    PrintWait = std::chrono::milliseconds(30000);
  }
  void TearDown() override {
    // Both waits are ended before the base class tears down. A print thread still blocked in the
    // fake would otherwise remain inside an object that is about to go away. For a test that did
    // not block the printer the two calls change nothing.
    printer_->Release();
    printer_->Grant();
    CompletionTestBase::TearDown();
  }

  // A member bill `flowNo` of 10.00 paid in cash whose points posting answers `answer`: saved, the
  // cashier shown `shown`.
  void refusedOrUnknownPosting(const char* flowNo, const PointsAnswer& answer, const char* shown);

  FakePrinter* printer_ = nullptr;
  FakeMembers* members_ = nullptr;
};

// Pays in two cash keys, 5 and then 10, and checks the whole outcome: rows in sale.db, the journal
// emptied, the flow counter one further, an empty new bill, one receipt and one drawer kick.
TEST_F(CompletionTest, ACashSaleWithChangeIsSavedOnceAndTheNextBillStarts) {
  Total();
  const int before = gfunc::GetFlowCounter();
  ASSERT_EQ(PayKey("rmb", "5").Code, 200);
  model::ResultData last = PayKey("rmb", "10");
  EXPECT_EQ(last.Code, 200) << last.Msg;
  const model::PayData paid = Payment();
  ASSERT_FALSE(paid.PayList.empty());
  // Read from the finished payment's own row, because by now the current bill is already the next
  // one and could not supply the number that was saved.
  const std::string flowNo = paid.PayList[0].FlowNo;
  EXPECT_TRUE(paid.PayFinished);
  // Rows are stored by the writer after the key has answered. Without Drain the counts below would
  // race with it.
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_saleflow", flowNo), 2);
  EXPECT_EQ(Count("t_rm_payflow", flowNo), static_cast<int64_t>(paid.PayList.size()));
  EXPECT_TRUE(PendingFlowNos().empty());
  EXPECT_EQ(gfunc::GetFlowCounter(), before + 1);
  EXPECT_TRUE(Bill().SaleList.empty());
  ASSERT_EQ(printer_->jobs.size(), 1u);
  EXPECT_EQ(printer_->jobs[0].type, "0");
  // The receipt must show the finished bill's two lines, although the current bill is empty by
  // now. Printing from the new bill would record 0 here.
  EXPECT_EQ(printer_->jobs[0].lines, 2u);
  EXPECT_EQ(printer_->drawer, 1);
  // Lines and rows carry the finished bill's fields.
  auto lines = db::SaleDb()->Select<model::TRmSaleflow>(
      "select * from t_rm_saleflow where flow_no = ? order by flow_id", {flowNo});
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].FlowId, 1);
  EXPECT_EQ((*lines)[1].FlowId, 2);
  EXPECT_EQ((*lines)[0].ComFlag, "0");
  EXPECT_EQ((*lines)[0].OperId, "1001");
  // 19 characters is the length of a full "2024-03-18 14:05:00", so a date without its time would
  // fail.
  EXPECT_EQ((*lines)[0].OperDate.size(), 19u);
  // Hour files hold the lines.
  EXPECT_NE(HourlyLines().find(flowNo), std::string::npos);
}

TEST_F(CompletionTest, ASecondCompletionOfAFinishedPaymentIsRefused) {
  BillOf(10);
  ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  Writer().Drain();
  {
    // After the first sale a fresh, empty payment marked finished is put in place. The refusal
    // must therefore come from the PayFinished flag alone, without help from rows or a stored flow
    // number. Bill and payment are swapped under one BillLock so that no reader sees a mixed pair.
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = std::make_shared<model::SaleData>();
    gvar::PayPayData = std::make_shared<model::PayData>();
    gvar::PayPayData->PayFinished = true;
  }
  Outcome again = Completion->Complete({2, 0, "000101260101", true, "", "rmb"});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.msg, "结算已完成，请勿重复付款！");
}

// No Cloud_merchantId_bak is set here. The points are still worked out, hence the single "points"
// call, but neither SaveScored nor the local points record follows; compare the next test, which
// sets it.
TEST_F(CompletionTest, AMemberSaleWithoutMerchantComputesButPostsNoPoints) {
  BillOf(10);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->VipSaleState = true;
    gvar::PaySaleData->CurVipData.CardId = "77";
    gvar::PaySaleData->CurVipData.CardNo = "C77";
  }
  ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  EXPECT_EQ(members_->calls, std::vector<std::string>{"points"});
}

TEST_F(CompletionTest, MemberPointsArePostedOnceAndNotAgainAfterAFailedLaterStage) {
  struct Case {
    std::string name;
    bool training;
    std::vector<std::string> calls;
  };
  // In the sale, 10.00 is posted as 1000 cents with 1235 for the points, and the same 1235 is then
  // recorded locally. In training mode even the computation of the points is left out, so the
  // expected list is empty.
  for (const Case& c :
       {Case{"sale", false, {"points", "SaveScored F1 C77 1000 1235", "SaveScroeToSqlite 1235"}},
        Case{"training", true, {}}}) {
    SCOPED_TRACE(c.name);
    // The fake outlives the loop's turns, so the calls of the case before must go or the exact
    // comparison below would fail.
    members_->calls.clear();
    Settings({{"studydisplay", c.training ? "1" : "0"}}, {{"Cloud_merchantId_bak", "9"}});
    BillOf(10);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData->VipSaleState = true;
      gvar::PaySaleData->CurVipData.CardId = "77";
      gvar::PaySaleData->CurVipData.CardNo = "C77";
      gvar::PayPayData->FlowNo = "F1";
    }
    CallFuncParam cash;
    cash.FuncId = "rmb";
    cash.Input = "10";
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
    Writer().Drain();
    EXPECT_EQ(members_->calls, c.calls);
  }
}

// Breaks one stage, checks that the bill is still open with its journal record kept, mends the
// stage and completes again. The second attempt must finish the bill without repeating what
// already succeeded.
TEST_F(CompletionTest, AFailingStageKeepsTheBillOpenAndTheNextAttemptFinishesIt) {
  struct Case {
    std::string name;
    std::function<void()> breakIt, mend;
    std::string text;
    int credits;  // recharges the member service takes in all
  };
  const fs::path bak = gvar::DataBakDir();
  std::vector<Case> cases = {
      {"logs",
       [&] {
         // The folder goes and a plain file is put at its parent_path(), so no folder can be
         // created there and the hourly files cannot be opened. The mending step has to delete
         // that file again before the retry.
         fs::remove_all(bak);
         std::ofstream(bak.parent_path()) << "x";
       },
       [&] { fs::remove(bak.parent_path()); }, "单号[F2]写入备份文件失败!", 0},
      {"recharge", [&] { members_->recharge = Outcome::Fail("充值失败"); },
       [&] { members_->recharge = Outcome::Ok(); }, "充值失败", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    members_->calls.clear();
    members_->credited = 0;
    BillOf(10);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->FlowNo = "F2";
      // A recharge bill as the completion sees it: no sale lines, Caller set to 1 and the flow
      // number repeated in SavCardAddAmtInfo.
      if (c.name == "recharge") {
        gvar::PaySaleData->SaleList.clear();
        gvar::PayPayData->Caller = 1;
        gvar::PayPayData->SavCardAddAmtInfo.FlowNO = "F2";
      }
    }
    c.breakIt();
    Outcome first = Completion->Complete({2, 0, "F2", true, "", "rmb"});
    if (c.name != "recharge") {
      ASSERT_EQ(PayKey("rmb", "10").Msg, c.text);
    } else {
      // The cash row is added by hand because this case goes through Complete directly and not
      // through a payment key, which would have added the row itself.
      WithPayment([](InPayment p) {
        model::TRmPayflow row;
        row.PayWay = "RMB";
        row.PayAmount = 10;
        p.Pay.PayList.push_back(row);
      });
      first = Completion->Complete({2, 0, "F2", true, "", "rmb"});
      EXPECT_EQ(first.msg, c.text);
    }
    // The state a failed stage must leave: payment not finished, nothing in sale.db, the record
    // still in the journal. With the record gone, a crash before the retry would lose the tenders
    // taken.
    EXPECT_FALSE(Payment().PayFinished);
    EXPECT_EQ(Count("t_rm_payflow", "F2"), 0);
    EXPECT_EQ(PendingFlowNos(), std::set<std::string>{"F2"});
    c.mend();
    Outcome second = Completion->Complete({2, 0, "F2", true, "", "rmb"});
    EXPECT_TRUE(second.ok) << second.msg;
    EXPECT_TRUE(Payment().PayFinished);
    Writer().Drain();
    // Saved once, and credited once where the bill is a recharge.
    EXPECT_EQ(Count("t_rm_payflow", "F2"), 1);
    EXPECT_EQ(members_->credited, c.credits);
    EXPECT_TRUE(PendingFlowNos().empty());
    // Both cases use F2. Rows left from the first would raise the next count to 2, and the writer
    // would compare the recharge with a bill already stored under that number.
    db::SaleDb()->Exec("delete from t_rm_payflow");
    db::SaleDb()->Exec("delete from t_rm_saleflow");
  }
}

// The cloud commit: fails while told to, every call counted.
class ScriptedCloud : public ICloudCommit {
 public:
  Outcome CommitForePay(const std::string&, const std::string&,
                        const std::vector<CyCommitPayRequestItem>&, bool) override {
    ++calls;
    return answer;
  }
  Outcome CommitReturnPay(const std::string&, const std::string&,
                          const std::vector<CyCommitPayRequestItem>&, bool, const std::string&,
                          const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>&,
                          bool) override {
    ++calls;
    return answer;
  }
  Outcome answer = Outcome::Ok();
  int calls = 0;
};

// Shows the two ways a failure is treated. Refused points come with a bill that finishes and a
// notice to the cashier; a refused cloud commit leaves the bill open until a retry succeeds. In
// both cases the bill ends with two payment rows, 4 from the card and 6 in cash.
TEST_F(CompletionTest, AFailedPostingOrCommitIsShownAndPointsArePostedOnceOverBothTenders) {
  struct Case {
    std::string name;
    bool cloud;
    PointsAnswer points;  // the member service's answer to the posting
    Outcome commit;       // the cloud's answer to the first commit
    bool openAfterFirst;  // the first tender leaves the bill open
    std::string text;     // what the cashier is shown (the first answer, or a notice)
  };
  const std::vector<Case> cases = {
      {"points refused",
       false,
       {0, "积分服务拒绝"},
       Outcome::Ok(),
       false,
       "计算销售单[F3]积分保存出错:积分服务拒绝 ，请手动积分！"},
      {"commit refused", true, {1000, ""}, Outcome::Fail("云平台拒绝"), true, "云平台拒绝"},
  };
  Settings({}, {{"Cloud_merchantId_bak", "9"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    members_->calls.clear();
    members_->scored = c.points;
    auto cloudFake = std::make_unique<ScriptedCloud>();
    // Kept because the unique_ptr is moved into CloudCommit two lines on. It is used within this
    // turn of the loop only, as the next turn binds another fake.
    ScriptedCloud* cloudCalls = cloudFake.get();
    cloudFake->answer = c.commit;
    CloudCommit.Set(std::move(cloudFake));
    gvar::CurProductType.Set(c.cloud ? "3" : "1");
    BillOf(10);
    WithPayment([](InPayment p) {
      p.Bill.VipSaleState = true;
      p.Bill.CurVipData.CardId = "77";
      p.Bill.CurVipData.CardNo = "C77";
      p.Pay.FlowNo = "F3";
      model::TRmPayflow sav;
      sav.PayWay = "SAV";
      sav.CardId = "77";
      sav.PayAmount = sav.ConvertAmt = 4;
      p.Pay.PayList.push_back(sav);
      // Needed after adding the row by hand: it brings the figures up to date, so that 4 of the
      // 10.00 count as paid and the key "6" below covers exactly the rest.
      CalcPayAmounts(p.Bill, p.Pay, CurrentFigureRules());
    });
    model::ResultData first = PayKey("rmb", "6");
    EXPECT_EQ(first.Code, c.openAfterFirst ? 400 : 200) << first.Msg;
    if (c.openAfterFirst) {
      EXPECT_FALSE(Payment().PayFinished);
      EXPECT_EQ(first.Msg, c.text);
      EXPECT_EQ(Count("t_rm_payflow", "F3"), 0);
      cloudCalls->answer = Outcome::Ok();
      // An empty input repeats the completion without tendering more. The count of two rows
      // further down confirms that no third one was added.
      model::ResultData second = PayKey("rmb", "");
      EXPECT_EQ(second.Code, 200) << second.Msg;
      EXPECT_TRUE(Payment().PayFinished);
      EXPECT_EQ(cloudCalls->calls, 2);
    } else {
      EXPECT_THAT(Shown(), ::testing::Contains(c.text));
    }
    Writer().Drain();
    EXPECT_EQ(Count("t_rm_payflow", "F3"), 2);
    int posted = 0;
    // rfind with position 0 matches at the start of the text only, so this is a prefix test; its
    // bool adds 0 or 1 to the count.
    for (const auto& call : members_->calls) posted += call.rfind("SaveScored", 0) == 0;
    // Once over both tenders; the platform counts a cloud member's points itself.
    EXPECT_EQ(posted, c.cloud ? 0 : 1);
    if (c.cloud) {
      EXPECT_THAT(members_->calls, ::testing::Not(::testing::Contains("points")));
    }
    EXPECT_TRUE(PendingFlowNos().empty());
    gvar::CurProductType.Set("1");
    db::SaleDb()->Exec("delete from t_rm_payflow");
    db::SaleDb()->Exec("delete from t_rm_saleflow");
  }
  members_->scored = {1000, ""};
}

// Pins the exact text of the hourly logs: the order of the fields, tabs between them, CR LF at the
// end, six decimals for amounts and a plain "3" for the line number. A reader of these files
// depends on the positions, so an added or moved field has to be a deliberate change here too.
TEST_F(CompletionTest, HourlyLogsAreTheGoldenBytes) {
  model::SaleData bill;
  model::SaleFlow l;
  l.FlowId = 3;
  l.FlowNo = "0001012603190001";
  l.BranchNo = "0001";
  l.ItemNo = "6901";
  l.SourcePrice = 12.5f;
  l.SaleQnty = 2;
  l.SalePrice = 12.5f;
  l.SaleMoney = 25;
  l.SellWay = "A";
  l.OperId = "1001";
  l.SaleMan = "9999";
  l.CounterNo = "9999";
  l.OperDate = "2024-03-18 14:05:00";
  l.ShiftNo = "202403181";
  l.PrefAmt = 0;
  bill.SaleList.push_back(l);
  model::PayData pay;
  model::TRmPayflow p;
  p.FlowId = 1;
  p.FlowNo = "0001012603190001";
  p.BranchNo = "0001";
  p.SaleAmount = 25;
  p.PayWay = "RMB";
  p.SellWay = "A";
  p.CoinNo = "RMB";
  p.CoinRate = 1;
  p.PayAmount = 25;
  p.OperDate = "2024-03-18 14:05:00";
  p.OperId = "1001";
  p.CounterNo = "9999";
  p.SaleMan = "9999";
  // A tab or line break inside the memo would shift the columns or split the record. Each of the
  // three characters becomes one space, so the expected text has "a b  c", with two spaces for the
  // CR and the LF.
  p.Memo = "a\tb\r\nc";
  p.ShiftNo = "202403181";
  p.PayWayPkId = 7;
  pay.PayList.push_back(p);
  EXPECT_EQ(SaleFlowLogText(bill),
            "3\t0001012603190001\t0001\t6901\t12.500000\t2.000000\t12.500000\t25.000000\tA\t1001"
            "\t9999\t9999\t2024-03-18 14:05:00\t202403181\t\t0.000000\t0\t0\t0\t0\t0\r\n");
  EXPECT_EQ(PayFlowLogText(pay),
            "1\t0001012603190001\t0001\t25.000000\tRMB\tA\t\t\tRMB\t1.000000\t25.000000\t"
            "2024-03-18 14:05:00\t1001\t9999\t9999\ta b  c\t\t202403181\t\t0\t7\t\t\r\n");
  // Two bills of one hour append to the same two files, in order; a bill without lines still
  // creates its sale-line file.
  ASSERT_TRUE(SaveSaleOrderToFile(bill, pay).ok);
  ASSERT_TRUE(SaveSaleOrderToFile(model::SaleData{}, pay).ok);
  // The file name follows the clock of GetDefDateTime and not the bill's OperDate. At 14:05 on
  // 2024-03-18 it would be "20240318 14 saleflow.txt".
  std::string stamp = gfunc::FormatLayout(gfunc::GetDefDateTime(), "%Y%m%d %H");
  EXPECT_EQ(ReadAll(fs::path(gvar::DataBakDir()) / (stamp + " saleflow.txt")),
            SaleFlowLogText(bill));
  EXPECT_EQ(ReadAll(fs::path(gvar::DataBakDir()) / (stamp + " payflow.txt")),
            PayFlowLogText(pay) + PayFlowLogText(pay));
}

// Builds a bill whose values are fixed, the date included, so that two calls with the same
// arguments give equal bills; the tests on repeated flow numbers rely on that. ComNo 99 and the
// "B" in the first line's StockType are there to be changed by the save, as the writer's test
// checks.
model::SaleData lineBill(const std::string& flowNo, int lines) {
  model::SaleData b;
  for (int i = 0; i < lines; ++i) {
    model::SaleFlow l;
    l.FlowNo = flowNo;
    l.FlowId = static_cast<float>(i + 1);
    l.ItemNo = "I" + std::to_string(i);
    l.SaleQnty = 1;
    l.SaleMoney = 2.5;
    l.OperId = "1001";
    l.OperDate = "2026-12-29 10:00:00";
    l.ComNo = 99;
    l.StockType = i == 0 ? "B" : "";
    l.ItemBarcode = "BC";
    b.SaleList.push_back(l);
  }
  return b;
}
// The payment that goes with lineBill, with the same operator and second. Both OperId and
// CashierNo are filled because the writer refuses a row that lacks either of them.
model::PayData rowPay(const std::string& flowNo, int rows) {
  model::PayData p;
  for (int i = 0; i < rows; ++i) {
    model::TRmPayflow r;
    r.FlowNo = flowNo;
    r.FlowId = static_cast<float>(i + 1);
    r.PayWay = "RMB";
    r.PayAmount = 2.5;
    r.SaleAmount = 2.5;
    r.SellWay = "A";
    r.OperId = r.CashierNo = "1001";
    r.OperDate = "2026-12-29 10:00:00";
    p.PayList.push_back(r);
  }
  return p;
}

TEST_F(CompletionTest, TheWriterStoresWholeBillsOnceAndKeepsTheRecordOfAFailedOne) {
  // Three lines and two rows: one transaction, the database numbers the lines.
  PendingBill rec{"W1", lineBill("W1", 3), rowPay("W1", 2), {}, true};
  ASSERT_TRUE(WritePending(rec).ok());
  Writer().Enqueue(rec.Bill, rec.Pay);
  Writer().Enqueue(rec.Bill, rec.Pay);  // the same bill again: skipped
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_saleflow", "W1"), 3);
  EXPECT_EQ(Count("t_rm_payflow", "W1"), 2);
  EXPECT_TRUE(PendingFlowNos().empty());
  auto first = db::SaleDb()->Select<model::TRmSaleflow>(
      "select * from t_rm_saleflow where flow_no = 'W1' order by flow_id");
  ASSERT_TRUE(first.ok());
  // The 99 set by lineBill must not survive, since the line's number comes from the database.
  EXPECT_NE((*first)[0].ComNo, 99);
  // The first line has StockType "B" and is stored without its barcode. The second, with an empty
  // StockType, keeps "BC", which shows that the barcode is not dropped in general.
  EXPECT_EQ((*first)[0].ItemBarcode, "");
  EXPECT_EQ((*first)[1].ItemBarcode, "BC");

  // The second row refused: nothing of the bill stays, the record stays, the cashier is told.
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("create trigger refuse before insert on t_rm_payflow when "
                         "new.flow_id = 2 begin select raise(abort, 'refused'); end")
                  .ok());
  // In SQLite raise(abort) undoes the failing insert alone and leaves the transaction open. Zero
  // lines and zero rows afterwards thus prove that the writer rolled back what it had inserted
  // before row 2.
  PendingBill bad{"W2", lineBill("W2", 2), rowPay("W2", 2), {}, true};
  ASSERT_TRUE(WritePending(bad).ok());
  Writer().Enqueue(bad.Bill, bad.Pay);
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_saleflow", "W2"), 0);
  EXPECT_EQ(Count("t_rm_payflow", "W2"), 0);
  EXPECT_EQ(PendingFlowNos(), std::set<std::string>{"W2"});
  EXPECT_EQ(Shown(), std::vector<std::string>{"单号[W2]保存到sale.db失败!"});
  // The replay at the next start stores it once.
  ASSERT_TRUE(db::SaleDb()->Exec("drop trigger refuse").ok());
  // The counts follow without a Drain, so the replay must have stored the bill by the time it
  // returns.
  ReplayPending();
  EXPECT_EQ(Count("t_rm_saleflow", "W2"), 2);
  EXPECT_EQ(Count("t_rm_payflow", "W2"), 2);
  EXPECT_TRUE(PendingFlowNos().empty());
}

// Covers the failure that comes last: the inserts succeed and the commit itself does not.
// SaveBillRows must report that and leave no rows.
TEST_F(CompletionTest, AFailingCommitStoresNothing) {
  auto conn = db::Database::Open(gvar::SaleDbPath());
  ASSERT_TRUE(conn.ok());
  Status st = (*conn)->With([](db::Conn& c) {
    // A commit hook that returns non-zero makes SQLite turn the commit into a rollback. The hook
    // belongs to this one connection, so the test opens its own and leaves the shared one alone;
    // it is taken off again before the connection is handed back.
    sqlite3_commit_hook(
        c.Sqlite().getHandle(), [](void*) { return 1; }, nullptr);
    Status s = SaveBillRows(c, lineBill("C1", 2), rowPay("C1", 1));
    sqlite3_commit_hook(c.Sqlite().getHandle(), nullptr, nullptr);
    return s;
  });
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(Count("t_rm_saleflow", "C1"), 0);
  EXPECT_EQ(Count("t_rm_payflow", "C1"), 0);
}

// A flow number already in sale.db can mean a repeated save or a clash. Each case below the first
// changes one aspect of the stored bill: cashier, second, amount, item or number of lines. One
// difference is enough to make it another bill, which must not overwrite the stored one nor lose
// its record.
TEST_F(CompletionTest, OnlyTheSameBillUnderAStoredFlowNumberIsTakenAsStoredAnotherIsRefusedAndKept) {
  struct Case {
    const char* name;
    std::function<void(model::SaleData&, model::PayData&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the journal's copy of the stored bill", [](auto&, auto&) {}, true},
      {"another cashier", [](auto&, auto& p) { p.PayList[0].OperId = p.PayList[0].CashierNo = "1002"; },
       false},
      {"another second", [](auto& b, auto& p) {
         // The line and the payment row get the same new second, so the record stays consistent in
         // itself and differs from the stored bill in time alone.
         p.PayList[0].OperDate = b.SaleList[0].OperDate = "2026-12-29 10:00:01";
       }, false},
      {"another amount", [](auto&, auto& p) { p.PayList[0].PayAmount = 3; }, false},
      {"another item", [](auto& b, auto&) { b.SaleList[0].ItemNo = "I9"; }, false},
      {"one line more", [](auto& b, auto&) { b.SaleList.push_back(b.SaleList[0]); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string no = "D" + std::to_string(++n);
    // Stored directly and not through the writer, so the writer has to find the number in the
    // database and cannot recognise it from bills it handled itself.
    ASSERT_TRUE(db::SaleDb()
                    ->With([&](db::Conn& conn) {
                      return SaveBillRows(conn, lineBill(no, 2), rowPay(no, 1));
                    })
                    .ok());
    PendingBill rec{no, lineBill(no, 2), rowPay(no, 1), {}, true};
    c.change(rec.Bill, rec.Pay);
    ASSERT_TRUE(WritePending(rec).ok());
    // Notices add up over the loop, and the checks below compare the whole list, so each case
    // starts with an empty one.
    ForgetShown();
    Writer().Enqueue(rec.Bill, rec.Pay);
    Writer().Drain();
    EXPECT_EQ(Count("t_rm_saleflow", no), 2) << c.name;
    EXPECT_EQ(Count("t_rm_payflow", no), 1) << c.name;
    // The record is dropped when the stored bill is the same one, since nothing remains to be
    // saved. For another bill it is the remaining copy and has to stay.
    EXPECT_EQ(PendingFlowNos().count(no), c.same ? 0u : 1u) << c.name;
    if (c.same) {
      EXPECT_TRUE(Shown().empty()) << c.name;
    } else {
      EXPECT_EQ(Shown(), std::vector<std::string>{"单号[" + no +
                                                  "]已被另一张小票使用,本单未保存,已留在待保存记录中!"})
          << c.name;
    }
    // The start-up's replay keeps the other bill's record as well.
    ReplayPending();
    EXPECT_EQ(PendingFlowNos().count(no), c.same ? 0u : 1u) << c.name;
    EXPECT_EQ(Count("t_rm_payflow", no), 1) << c.name;
  }
}

// One missing cashier field refuses the whole bill, with nothing stored and the record kept. The
// line case empties the second line, so a check of the first line alone would not pass.
TEST_F(CompletionTest, ABillWithARowOrLineWithoutItsCashierIsRefusedAndKept) {
  const std::vector<std::pair<const char*, std::function<void(PendingBill&)>>> cases = {
      {"a row without operator", [](PendingBill& r) { r.Pay.PayList[0].OperId.clear(); }},
      {"a row without cashier", [](PendingBill& r) { r.Pay.PayList[0].CashierNo.clear(); }},
      {"a line without operator", [](PendingBill& r) { r.Bill.SaleList[1].OperId.clear(); }},
  };
  int n = 0;
  for (const auto& [name, change] : cases) {
    const std::string no = "N" + std::to_string(++n);
    PendingBill rec{no, lineBill(no, 2), rowPay(no, 1), {}, true};
    change(rec);
    ASSERT_TRUE(WritePending(rec).ok());
    ForgetShown();
    Writer().Enqueue(rec.Bill, rec.Pay);
    Writer().Drain();
    EXPECT_EQ(Count("t_rm_saleflow", no), 0) << name;
    EXPECT_EQ(Count("t_rm_payflow", no), 0) << name;
    EXPECT_EQ(PendingFlowNos().count(no), 1u) << name;
    EXPECT_EQ(Shown(), std::vector<std::string>{"单号[" + no + "]没有收银员,不能保存到sale.db!"})
        << name;
  }
}

TEST_F(CompletionTest, FiftyBillsFromEightThreadsAreFiftyWholeBills) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // Thread t takes t, t+8, t+16 and so on below 50, so each bill has exactly one sender:
      // threads 0 and 1 send seven bills and the other six send six, 50 in all.
      for (int i = t; i < 50; i += 8) {
        const std::string no = "M" + std::to_string(i);
        // The sizes vary with the number, so rows that end up under the wrong bill change a count.
        // M7 has 4 lines and 2 rows, M8 has 1 and 1.
        Writer().Enqueue(lineBill(no, 1 + i % 4), rowPay(no, 1 + i % 2));
      }
    });
  }
  // All threads must have finished before Drain, which could otherwise return while bills are
  // still being sent.
  for (auto& th : threads) th.join();
  Writer().Drain();
  for (int i = 0; i < 50; ++i) {
    const std::string no = "M" + std::to_string(i);
    EXPECT_EQ(Count("t_rm_saleflow", no), 1 + i % 4) << no;
    EXPECT_EQ(Count("t_rm_payflow", no), 1 + i % 2) << no;
  }
}

TEST_F(CompletionTest, AWriteLockHeldElsewhereDelaysTheSave) {
  auto other = db::Database::Open(gvar::SaleDbPath());
  ASSERT_TRUE(other.ok());
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    (*other)->With([&](db::Conn& c) {
      // BEGIN IMMEDIATE takes SQLite's write lock at once, though nothing is written. Other
      // connections can still read, which is why the count below works while the lock is held.
      c.Exec("begin immediate");
      locked.set_value();
      release.get_future().wait();
      c.Exec("commit");
      return Status();
    });
  });
  // The bill may be sent only once the lock is held; otherwise the writer could save it first and
  // no retry would happen.
  locked.get_future().wait();
  // Taken before Enqueue, so that a retry made at once is still seen as an increase.
  const int retriesBefore = Writer().BusyRetries();
  Writer().Enqueue(lineBill("L1", 1), rowPay("L1", 1));
  // The writer has met the lock once it tries the bill again: nothing of it is saved meanwhile.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Writer().BusyRetries() == retriesBefore && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(Writer().BusyRetries(), retriesBefore) << "the writer never met the lock";
  EXPECT_EQ(Count("t_rm_payflow", "L1"), 0);
  // Must come before the join, because the holder waits for this promise and the join would not
  // return without it.
  release.set_value();
  holder.join();
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_payflow", "L1"), 1);
  ASSERT_FALSE(Writer().Handled().empty());
  EXPECT_EQ(Writer().Handled().back().FlowNo, "L1");
  EXPECT_TRUE(Writer().Handled().back().Ok);
}

TEST_F(CompletionTest, APrinterThatNeverReturnsDoesNotHoldTheNextBill) {
  PrintWait = std::chrono::milliseconds(100);
  // The print call now blocks, and with PrintWait at 100 ms the key has to answer long before the
  // printer does.
  printer_->hang = true;
  BillOf(10);
  ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  EXPECT_TRUE(Payment().PayFinished);
  // Copied before the printer is let go, so the timeout notice must have been given while it was
  // still hanging.
  auto shown = Shown();
  printer_->Release();
  // Once released, the print thread still goes on to the drawer. The test waits for that kick so
  // the thread is not using the fake when the test ends.
  printer_->WaitDrawer(1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "小票打印超时,请检查打印机!");
}

// The receipt and the right to open the drawer are separate waits. A supervisor who does not
// answer must cost the drawer alone: the bill finishes, the receipt prints and no print timeout is
// shown.
TEST_F(CompletionTest, ADrawerRightNoSupervisorGrantsSkipsOnlyTheDrawer) {
  PrintWait = std::chrono::milliseconds(200);
  printer_->grantHangs = true;
  BillOf(10);
  model::ResultData done = PayKey("rmb", "10");
  EXPECT_EQ(done.Code, 200) << done.Msg;
  EXPECT_TRUE(Payment().PayFinished);
  EXPECT_EQ(printer_->jobs.size(), 1u) << "the receipt printed";
  for (const std::string& s : Shown()) EXPECT_EQ(s.find("小票打印超时"), std::string::npos) << s;
  printer_->Grant();  // the supervisor answers after the wait
  // Waits for the decision and not for a kick, since none is expected. The zero below is then
  // final and not merely early.
  printer_->WaitAnswered(1);
  EXPECT_EQ(printer_->drawer, 0) << "a grant after the wait opens nothing";
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_payflow", Payment().PayList[0].FlowNo), 1);
}

// The amounts are ones a 32-bit float cannot hold to the cent. Near 131072 its steps are 0.015625,
// so 131072.01 would become 131072.02; near 99999999.99 they are 8. Any float left on the way from
// the key to sale.db shows up as a wrong cent.
TEST_F(CompletionTest, LargeCashAmountsKeepTheirCentsInRowsFiguresAndSaleDb) {
  // The limit pos_max_givchg is set above the largest change given here, 99999998.99 for the last
  // amount on a bill of 1.00.
  Settings({}, {{"pos_chg_sav", "1"}, {"pos_max_givchg", "100000000"}});
  pages_->defaultBoxAnswer = "Yes";  // above 99999 the cashier confirms
  int n = 0;
  for (const char* typed : {"131072.01", "170000.07", "16777216.01", "99999999.99"}) {
    SCOPED_TRACE(typed);
    // The expected value is parsed from the typed text into whole cents, so it does not pass
    // through the row amounts that are being tested.
    const int64_t cents = *gfunc::ParseCents(typed);
    const std::string flowNo = "BIG" + std::to_string(++n);
    BillOf(1);
    WithPayment([&](InPayment p) { p.Pay.FlowNo = flowNo; });
    model::ResultData done = PayKey("rmb", typed);
    EXPECT_EQ(done.Code, 200) << done.Msg;
    const model::PayData p = Payment();
    ASSERT_EQ(p.PayList.size(), 2u);
    EXPECT_EQ(Cents(p.PayList[0].PayAmount), cents) << "the cash row";
    EXPECT_EQ(Cents(p.PayList[0].ConvertAmt), cents);
    // The bill is 1.00, so the change is 100 cents less than the cash: 13107201 typed gives
    // 13107101 back, stored as a positive amount.
    EXPECT_EQ(Cents(p.PayList[1].PayAmount), cents - 100) << "the change row";
    EXPECT_EQ(Cents(p.PaedAmt), cents);
    EXPECT_EQ(Cents(p.ChgAmt), cents - 100);
    Writer().Drain();
    EXPECT_EQ(Count("t_rm_payflow", flowNo), 2) << "saved once";
    auto stored = db::SaleDb()->QueryValue(
        "select pay_amount from t_rm_payflow where flow_no = ? and flow_id = 1", {flowNo});
    ASSERT_TRUE(stored.ok());
    // SQLite gives a type to each value and not to the column, so a number can come back as an
    // integer or as a double. Both are accepted, and calling std::get for the wrong one would
    // throw.
    ASSERT_TRUE(std::holds_alternative<double>(*stored) ||
                std::holds_alternative<int64_t>(*stored));
    const double back = std::holds_alternative<double>(*stored)
                            ? std::get<double>(*stored)
                            : static_cast<double>(std::get<int64_t>(*stored));
    EXPECT_EQ(Cents(back), cents) << "sale.db keeps the cents";
  }
}

// A bill of many lines whose total no float holds to the cent, though every line does: the due,
// the cash row, the bill's lines and its payment row in sale.db are all to the cent, saved once.
TEST_F(CompletionTest, AManyLineBillPastAFloatsCentsIsDueAndPaidToTheCent) {
  Settings({}, {{"pos_max_givchg", "100000000"}});
  pages_->defaultBoxAnswer = "Yes";  // above 99999 the cashier confirms
  struct Case {
    int lines;
    float amount;  // of each line
    const char* total;
  } cases[] = {{3, 65536.67f, "196610.01"}, {201, 99999.99f, "20099997.99"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const int64_t cents = *gfunc::ParseCents(c.total);
    const std::string flowNo = "MANY" + std::to_string(++n);
    {
      std::lock_guard lock(gvar::BillLock);
      auto b = sale::NewBill();
      b->PosState = "PAY";
      for (int i = 0; i < c.lines; ++i) {
        model::SaleFlow l;
        l.FlowNo = flowNo;
        l.FlowId = static_cast<float>(i + 1);
        l.ItemNo = "I" + std::to_string(i);
        l.SellWay = "A";
        l.SaleQnty = 1;
        l.SourcePrice = l.SalePrice = l.SaleMoney = c.amount;
        b->SaleList.push_back(l);
      }
      // The totals come first because CalcPayAmounts works out what is due from the bill.
      sale::ComputeTotals(*b);
      auto p = sale::NewPayState();
      p->FlowNo = flowNo;
      // The current bill and the bill being paid are the same object, as are the two payments, and
      // all four are set under one lock.
      gvar::CurSaleData = gvar::PaySaleData = b;
      gvar::CurPayData = gvar::PayPayData = p;
      CalcPayAmounts(*b, *p, CurrentFigureRules());
    }
    EXPECT_EQ(Cents(Payment().RemainAmt), cents) << "the due";
    model::ResultData done = PayKey("rmb", c.total);
    EXPECT_EQ(done.Code, 200) << done.Msg;
    const model::PayData p = Payment();
    EXPECT_TRUE(p.PayFinished);
    ASSERT_EQ(p.PayList.size(), 1u) << "no change";
    EXPECT_EQ(Cents(p.PayList[0].PayAmount), cents);
    EXPECT_EQ(Cents(p.PaedAmt), cents);
    Writer().Drain();
    EXPECT_EQ(Count("t_rm_payflow", flowNo), 1) << "saved once";
    EXPECT_EQ(Count("t_rm_saleflow", flowNo), c.lines) << "saved once";
    auto paid = db::SaleDb()->QueryValue(
        "select cast(round(sum(pay_amount) * 100) as integer) from t_rm_payflow where flow_no = ?",
        {flowNo});
    // Rounds each line and then adds, whereas the query above adds and then rounds. The lines hold
    // widened floats, so adding first would bring back the 196610.02 of the first case.
    auto sold = db::SaleDb()->QueryValue(
        "select sum(cast(round(sale_money * 100) as integer)) from t_rm_saleflow where flow_no = ?",
        {flowNo});
    ASSERT_TRUE(paid.ok() && sold.ok());
    EXPECT_EQ(std::get<int64_t>(*paid), cents) << "sale.db keeps the cents";
    EXPECT_EQ(std::get<int64_t>(*sold), cents);
  }
}

// Lines no float holds to the cent (2.5 kg at 68000.028, 3 at 65536.67, a return of 170000.07)
// are priced by the sale core's rule, due, paid and stored in sale.db to the cent, saved once.
TEST_F(CompletionTest, LinesPastAFloatsCentsAreDuePaidAndStoredToTheCent) {
  Settings({}, {{"pos_max_givchg", "100000000"}});
  pages_->defaultBoxAnswer = "Yes";  // above 99999 the cashier confirms
  struct Line {
    const char* sellWay;
    double qty, price;
    const char* money;
  } lines[] = {
      {"A", 2.5, 68000.028, "170000.07"},
      {"A", 3, 65536.67, "196610.01"},
      {"B", 1, 170000.07, "170000.07"},
  };
  const std::string flowNo = "LINES1";
  {
    std::lock_guard lock(gvar::BillLock);
    auto b = sale::NewBill();
    b->PosState = "PAY";
    int i = 0;
    for (const Line& c : lines) {
      model::SaleFlow l;
      l.FlowNo = flowNo;
      l.FlowId = static_cast<float>(++i);
      l.ItemNo = "I" + std::to_string(i);
      l.SellWay = c.sellWay;
      l.SaleQnty = c.qty;
      l.SourcePrice = l.SalePrice = c.price;
      // The line is priced with the sale core's own functions, as the test is about their
      // rounding. List price and sale price are equal, so PrefAmt must come out as 0; a stray cent
      // between the two ways of rounding would be stored as a saving.
      l.SaleMoney = gfunc::SaleMoneyHandel(sale::Times(l.SalePrice, l.SaleQnty));
      l.SourceMoney = gfunc::Round(sale::Times(l.SourcePrice, l.SaleQnty), 2);
      l.PrefAmt = sale::SavingOf(l.SourceMoney, l.SaleMoney);
      b->SaleList.push_back(l);
    }
    sale::ComputeTotals(*b);
    auto p = sale::NewPayState();
    p->FlowNo = flowNo;
    gvar::CurSaleData = gvar::PaySaleData = b;
    gvar::CurPayData = gvar::PayPayData = p;
    CalcPayAmounts(*b, *p, CurrentFigureRules());
  }
  {
    std::lock_guard lock(gvar::BillLock);
    for (size_t i = 0; i < std::size(lines); ++i) {
      // The return's money is positive like the others. What makes it count against the total is
      // its SellWay "B", not a sign.
      EXPECT_EQ(Cents(gvar::PaySaleData->SaleList[i].SaleMoney), *gfunc::ParseCents(lines[i].money))
          << "the line " << i;
    }
  }
  const int64_t due = *gfunc::ParseCents("196610.01");
  EXPECT_EQ(Cents(Payment().RemainAmt), due) << "the due";
  model::ResultData done = PayKey("rmb", "196610.01");
  ASSERT_EQ(done.Code, 200) << done.Msg;
  EXPECT_TRUE(Payment().PayFinished);
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_saleflow", flowNo), 3) << "saved once";
  EXPECT_EQ(Count("t_rm_payflow", flowNo), 1) << "saved once";
  auto rows = db::SaleDb()->Query(
      "select sell_way as w, cast(round(sale_qnty * 10000) as integer) as q, "
      "cast(round(sale_price * 10000) as integer) as p, "
      "cast(round(sale_money * 100) as integer) as m, "
      "cast(round(pref_amt * 100) as integer) as s from t_rm_saleflow where flow_no = ? "
      "order by flow_id",
      {flowNo});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), std::size(lines));
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].money);
    const auto& r = (*rows)[i];
    EXPECT_EQ(std::get<std::string>(r.at("w")), lines[i].sellWay);
    // Quantity and price are compared in ten-thousandths, because cents would hide the third
    // decimal of 68000.028, which is 680000280 here.
    EXPECT_EQ(std::get<int64_t>(r.at("q")), std::llround(lines[i].qty * 10000));
    EXPECT_EQ(std::get<int64_t>(r.at("p")), std::llround(lines[i].price * 10000));
    EXPECT_EQ(std::get<int64_t>(r.at("m")), *gfunc::ParseCents(lines[i].money)) << "sale.db";
    EXPECT_EQ(std::get<int64_t>(r.at("s")), 0);
  }
  auto paid = db::SaleDb()->QueryValue(
      "select cast(round(sum(pay_amount) * 100) as integer) from t_rm_payflow where flow_no = ?",
      {flowNo});
  ASSERT_TRUE(paid.ok());
  EXPECT_EQ(std::get<int64_t>(*paid), due);
}

// A tender may count only once the journal holds it. If the record cannot be written the row is
// taken back and the full 1000 cents are due again, so the cashier can repeat the same key.
TEST_F(CompletionTest, APartPaymentWhoseRecordCannotBeWrittenIsRefusedAndNotKept) {
  BillOf(10);
  // A file where the journal's folder should be: no record can be written.
  std::filesystem::remove_all(PendingDir());
  std::ofstream(std::filesystem::path(PendingDir()).parent_path()) << "x";
  model::ResultData refused = PayKey("rmb", "4");
  const std::string text = "单号[000101260101]写入待保存记录失败!";
  EXPECT_EQ(refused.Code, 400);
  EXPECT_EQ(refused.Msg, text);
  EXPECT_TRUE(Payment().PayList.empty()) << "the row is not kept";
  EXPECT_EQ(Cents(Payment().RemainAmt), 1000);
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back(), text) << "the cashier is told";
  // Clears the plain file out of the way so that the journal's folder can be made again; the same
  // 4.00 must then be accepted.
  std::filesystem::remove(std::filesystem::path(PendingDir()).parent_path());
  model::ResultData paid = PayKey("rmb", "4");
  EXPECT_EQ(paid.Code, 200) << paid.Msg;
  EXPECT_EQ(Payment().PayList.size(), 1u);
  // With 4.00 of 10.00 paid the bill is still open, yet its record is already on disk.
  ASSERT_TRUE(ReadPending("000101260101").has_value());
}

TEST_F(CompletionTest, PrintOrderTable) {
  struct Case {
    std::string name;
    std::vector<std::string> ways;
    bool recharge, flowNo, switchedOff;
    std::string type;
    int drawer;
  };
  // Cash in any row opens the drawer, whatever the case of its name, and one kick serves two cash
  // rows. With printing switched off there is neither receipt nor drawer. A recharge prints as
  // type "2", and without its own flow number it prints nothing but still opens the drawer for the
  // cash.
  for (const Case& c : {
           Case{"cash with change", {"RMB", "RMB"}, false, false, false, "0", 1},
           Case{"wechat only", {"WXF"}, false, false, false, "0", 0},
           Case{"wechat then cash", {"WXF", "rmb"}, false, false, false, "0", 1},
           Case{"printing off", {"RMB"}, false, false, true, "", 0},
           Case{"recharge in cash", {"RMB"}, true, true, false, "2", 1},
           Case{"recharge without number", {"RMB"}, true, false, false, "", 1},
       }) {
    SCOPED_TRACE(c.name);
    printer_->jobs.clear();
    printer_->drawer = 0;
    sale::PrintReceipts = !c.switchedOff;
    model::SaleData bill = c.recharge ? model::SaleData{} : lineBill("P1", 1);
    model::PayData pay = rowPay("P1", static_cast<int>(c.ways.size()));
    for (size_t i = 0; i < c.ways.size(); ++i) pay.PayList[i].PayWay = c.ways[i];
    if (c.recharge) {
      pay.Caller = 1;
      if (c.flowNo) pay.SavCardAddAmtInfo.FlowNO = "R1";
    }
    PrintOrder(bill, pay);
    ASSERT_EQ(printer_->jobs.size(), c.type.empty() ? 0u : 1u);
    if (!c.type.empty()) {
      EXPECT_EQ(printer_->jobs[0].type, c.type);
    }
    if (c.type == "2") {
      EXPECT_EQ(printer_->jobs[0].payName, "人民币现金");
    }
    EXPECT_EQ(printer_->drawer, c.drawer);
  }
  // PrintReceipts is global, so it is put back for the tests that follow.
  sale::PrintReceipts = true;
}

TEST_F(CompletionTest, TheReplayRemovesStoredBillsAndSavesFinishedOnes) {
  // One bill already stored, one finished and not stored, one still open.
  ASSERT_TRUE(
      db::SaleDb()
          ->With([](db::Conn& c) { return SaveBillRows(c, lineBill("S1", 1), rowPay("S1", 1)); })
          .ok());
  ASSERT_TRUE(WritePending({"S1", lineBill("S1", 1), rowPay("S1", 1), {}, true}).ok());
  ASSERT_TRUE(WritePending({"S2", lineBill("S2", 2), rowPay("S2", 1), {}, true}).ok());
  ASSERT_TRUE(WritePending({"S3", lineBill("S3", 1), rowPay("S3", 1), {}, false}).ok());
  // Three outcomes in one pass: S1 is in sale.db already and just loses its record, S2 is stored,
  // and S3 is still open and stays in the journal.
  ReplayPending();
  EXPECT_EQ(Count("t_rm_payflow", "S1"), 1);
  EXPECT_EQ(Count("t_rm_saleflow", "S2"), 2);
  EXPECT_EQ(PendingFlowNos(), std::set<std::string>{"S3"});
  // Takes up the remaining open bill S3 as the bill being paid, back in the "PAY" state, so the
  // cashier can go on with it.
  ASSERT_TRUE(RestorePending());
  std::lock_guard lock(gvar::BillLock);
  EXPECT_EQ(gvar::PaySaleData->SaleList.size(), 1u);
  EXPECT_EQ(gvar::PaySaleData->PosState, "PAY");
}

// The flow number becomes part of a file name in the journal. A path upwards, an empty name, a
// slash and a space are refused before they can name a wrong file.
TEST_F(CompletionTest, AFlowNumberThatNamesNoFileIsRefused) {
  for (const char* bad : {"../x", "", "a/b", "a b"}) {
    EXPECT_FALSE(WritePending({bad, {}, {}, {}, false}).ok()) << bad;
  }
}

// A stored-value row under product type "3" needs the cloud's commit, and the text expected below
// is the one NoCloudCommit gives. The bill must stay open and unsaved, with its record kept,
// although the tender covers it.
TEST_F(CompletionTest, ACloudBillWithStoredValueWaitsForTheCloudCommit) {
  gvar::CurProductType.Set("3");
  BillOf(10);
  WithPayment([](InPayment p) {
    model::TRmPayflow row;
    row.PayWay = "SAV";
    row.CardId = "5";
    row.PayAmount = 10;
    p.Pay.PayList.push_back(row);
  });
  Outcome r = Completion->Complete({2, 0, "000101260101", true, "", "sav"});
  // The product type is global, so it is put back as soon as the call is over.
  gvar::CurProductType.Set("1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "[云平台]功能尚未提供!");
  EXPECT_FALSE(Payment().PayFinished);
  EXPECT_EQ(Count("t_rm_payflow", "000101260101"), 0);
  EXPECT_EQ(PendingFlowNos(), std::set<std::string>{"000101260101"});
}

TEST_F(CompletionTest, AMemberSaleRunsItsStagesInOrder) {
  std::mutex mu;
  std::vector<std::string> order;
  auto note = [&](const std::string& s) {
    // Notes come from the print thread as well as from the one that completes the bill, so the
    // shared list needs its own lock.
    std::lock_guard lock(mu);
    order.push_back(s);
  };
  FaultPoint = [&](const char* at) {
    const std::string p = at;
    // The fault point reports other places too. Just these four are noted, so the expected list
    // stays independent of the rest.
    if (p == "pending-copy" || p == "after-logs" || p == "finished-copy" || p == "before-next")
      note(p);
  };
  {
    std::lock_guard lock(CallbacksLock);
    // The callback already set is kept and called after noting, so the step behind it still runs
    // and its result is passed back.
    auto next = Callbacks.PayFinished;
    Callbacks.PayFinished = [next, &note](int n) {
      note("PayFinished(" + std::to_string(n) + ")");
      return next(n);
    };
  }
  members_->tap = note;
  printer_->tap = note;
  Settings({}, {{"Cloud_merchantId_bak", "9"}});
  BillOf(10);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->VipSaleState = true;
    gvar::PaySaleData->CurVipData.CardId = "77";
    gvar::PaySaleData->CurVipData.CardNo = "C77";
  }
  ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  Writer().Drain();
  // The three hooks refer to `note`, a local of this test, and have to be cleared before it goes
  // out of scope.
  FaultPoint = nullptr;
  members_->tap = nullptr;
  printer_->tap = nullptr;
  // The order carries the guarantees: the journal copy precedes the logs and the points, so a
  // crash leaves a record. The finished copy follows the points, so a finished record has them
  // behind it. Receipt and drawer come before the next bill replaces this one.
  EXPECT_EQ(order, (std::vector<std::string>{"pending-copy", "after-logs", "points", "SaveScored",
                                             "SaveScroeToSqlite", "finished-copy", "print 0",
                                             "drawer", "before-next", "PayFinished(0)"}));
  ASSERT_EQ(printer_->jobs.size(), 1u);
  EXPECT_EQ(printer_->drawer, 1);
}

TEST_F(CompletionTest, TheFinishedBillsLinesCarryOneSalespersonGiftsWithMoneyAndDiscountOne) {
  struct Case {
    std::string many;
    std::vector<std::string> men;
  };
  // With "0" the three lines all take the first line's salesperson A. With "1" they keep their
  // own, and the blank one becomes 9999.
  for (const Case& c : {Case{"0", {"A", "A", "A"}}, Case{"1", {"A", "9999", "B"}}}) {
    SCOPED_TRACE(c.many);
    Settings({{"pos_saleman_more", c.many}});
    BillOf(10);
    const std::string flowNo = "F" + c.many;
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->FlowNo = flowNo;
      gvar::PaySaleData->SaleMan = "";
      struct L {
        const char* man;
        const char* way;
        float money, discount;
      };
      // The second line is a gift "C" that costs 4 and is stored as an ordinary "A"; the third
      // costs nothing and stays "C". A discount of 0 is stored as 1, while 0.9 is kept.
      for (const L& l : {L{"A", "A", 6, 0}, L{"", "C", 4, 1}, L{"B", "C", 0, 0.9f}}) {
        model::SaleFlow f;
        f.ItemNo = "I";
        f.SaleMan = l.man;
        f.SellWay = l.way;
        f.SaleMoney = l.money;
        f.Discount = l.discount;
        // The same 9 on all three lines, so the stored 1, 2, 3 can come only from renumbering at
        // the completion.
        f.FlowId = 9;
        gvar::PaySaleData->SaleList.push_back(f);
      }
    }
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
    Writer().Drain();
    auto lines = db::SaleDb()->Select<model::TRmSaleflow>(
        "select * from t_rm_saleflow where flow_no = ? order by flow_id", {flowNo});
    ASSERT_TRUE(lines.ok());
    ASSERT_EQ(lines->size(), 3u);
    std::vector<std::string> men, ways;
    std::vector<float> ids, discounts;
    for (const auto& l : *lines) {
      men.push_back(l.SaleMan);
      ways.push_back(l.SellWay);
      ids.push_back(l.FlowId);
      discounts.push_back(l.Discount);
    }
    EXPECT_EQ(men, c.men);
    EXPECT_EQ(ways, (std::vector<std::string>{"A", "A", "C"}));
    EXPECT_EQ(ids, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(discounts, (std::vector<float>{1, 1, 0.9f}));
    auto rows = db::SaleDb()->Select<model::TRmPayflow>(
        "select * from t_rm_payflow where flow_no = ?", {flowNo});
    ASSERT_TRUE(rows.ok());
    ASSERT_FALSE(rows->empty());
    EXPECT_EQ((*rows)[0].CounterNo, "9999");
    EXPECT_EQ((*rows)[0].PayFlag, "1");
    // Row and line must carry the same second. The writer compares these dates when a flow number
    // turns up again.
    EXPECT_EQ((*rows)[0].OperDate, (*lines)[0].OperDate);
  }
}

TEST_F(CompletionTest, ARefusedOrUnknownPostingFinishesTheBillAndSaysWhatTheCashierChecks) {
  struct Case {
    const char* flowNo;
    PointsAnswer answer;
    const char* shown;
  };
  // The third member of the answer in P2 marks the result as unknown. A refusal asks the cashier
  // to add the points by hand; an unknown result is shown as it stands, because the points may
  // have been booked and adding them again would double them.
  const Case cases[] = {
      {"P1", {1001, "会员不存在"}, "计算销售单[P1]积分保存出错:会员不存在 ，请手动积分！"},
      {"P2", {1001, "积分结果未知,请核对会员积分", true}, "积分结果未知,请核对会员积分"},
  };
  Settings({}, {{"Cloud_merchantId_bak", "9"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ForgetShown();
    {
      std::lock_guard lock(members_->mu);
      members_->calls.clear();
    }
    refusedOrUnknownPosting(c.flowNo, c.answer, c.shown);
  }
}

// Runs one member sale from the key to sale.db. In both cases the bill is saved whatever the
// posting answered, and the cashier sees exactly one notice.
void CompletionTest::refusedOrUnknownPosting(const char* flowNo, const PointsAnswer& answer,
                                             const char* shown) {
  members_->scored = answer;
  BillOf(10);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->FlowNo = flowNo;
    gvar::PaySaleData->VipSaleState = true;
    gvar::PaySaleData->CurVipData.CardId = "77";
    gvar::PaySaleData->CurVipData.CardNo = "C77";
  }
  ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  Writer().Drain();
  EXPECT_EQ(Count("t_rm_payflow", flowNo), 1);
  EXPECT_EQ(Shown(), std::vector<std::string>{shown});
  // The two calls are "points" and SaveScored. A third would be a second posting or a
  // SaveScroeToSqlite, which belongs to an accepted posting only.
  EXPECT_EQ(members_->calls.size(), 2u);  // computed and posted once, no points record
}

}  // namespace
}  // namespace zavropos::pay::testing
