// The reconciliation and settlement against real sale.db and item.db files: the period and the
// settlement row as one table of cases, the refusals, two settlements at once, the history, and
// the cashier and payment-way statements of one fixture checked line by line against texts
// written from the statement rules.
#include "zavropos/app/sale/account.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "zavropos/app/sale/account_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAreArray;

// The period, the settlement's answer and the written total, case by case.
TEST_F(AccountTest, ThePeriodAndTheSettlementFollowTheCashiersLinesSinceHisLastSettlement) {
  // One row of the table: the pay lines to insert, a settlement that may already exist, and what
  // period, answer code, text and total must come out. The text is compared when the code is not
  // 200, and the total when it is 200.
  struct Case {
    std::string name;
    std::vector<Pay> pays;
    std::string lastEnd;  // a settlement already made, "" none
    std::string from, to;
    bool hasData;
    int code;
    std::string msg;
    double total;
  };
  // How the periods come about: the start is one second before the first unsettled pay line, so a
  // line at 12:00:00 gives 11:59:59, and the end is three seconds after the last one. Without pay
  // lines the start is one second before today's midnight or before the last end, and the end is
  // the clock plus three, 18:30:03. In the case of signs and rates, 30 - 12 - 5 + 10 * 0.5 = 18;
  // the C, DJF and GZH lines add nothing. In the last case, branch 000102 counts for this till,
  // while cashier 1002 neither adds money nor moves the end past 10:00:03.
  const std::vector<Case> cases = {
      {"no pay line at all",
       {},
       "",
       "2024-03-17 23:59:59",
       "2024-03-18 18:30:03",
       false,
       400,
       "没有收银数据需要对账!",
       0},
      {"first settlement",
       {{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"},
        {"F2", 1, "RMB", "A", 20, "2024-03-17 12:00:00"}},
       "",
       "2024-03-17 11:59:59",
       "2024-03-18 10:00:03",
       true,
       200,
       "",
       50},
      {"nothing since the last settlement",
       {},
       "2024-03-18 18:00:03",
       "2024-03-18 18:00:02",
       "2024-03-18 18:30:03",
       false,
       400,
       "自上次对账(截止:2024-03-18 18:00:03)后无收银数据！",
       0},
      {"a line at the last end time belongs to the settled period",
       {{"F1", 1, "RMB", "A", 30, "2024-03-18 18:00:03"}},
       "2024-03-18 18:00:03",
       "2024-03-18 18:00:02",
       "2024-03-18 18:30:03",
       false,
       400,
       "自上次对账(截止:2024-03-18 18:00:03)后无收银数据！",
       0},
      {"signs, rates and the left-out pay ways",
       {{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"},
        {"F2", 1, "RMB", "B", 12, "2024-03-18 10:01:00"},
        {"F3", 1, "RMB", "D", 5, "2024-03-18 10:02:00"},
        {"F4", 1, "RMB", "C", 7, "2024-03-18 10:03:00"},
        {"F5", 1, "DJF", "A", 9, "2024-03-18 10:04:00"},
        {"F6", 1, "GZH", "A", 11, "2024-03-18 10:05:00"},
        {"F7", 1, "USD", "A", 10, "2024-03-18 10:06:00", "", 0.5}},
       "",
       "2024-03-18 09:59:59",
       "2024-03-18 10:06:03",
       true,
       200,
       "",
       18},
      {"another till of the branch and another cashier",
       {{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00", "", 1, "1001", "000102"},
        {"F2", 1, "RMB", "A", 99, "2024-03-18 11:00:00", "", 1, "1002"}},
       "",
       "2024-03-18 09:59:59",
       "2024-03-18 10:00:03",
       true,
       200,
       "",
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied because a settlement row left by the case before would move this
    // case's start, and old pay lines would change its total.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_pos_account").ok());
    for (const auto& p : c.pays) Add(p);
    if (!c.lastEnd.empty()) Settled(c.lastEnd);
    // The period is read before settling, since the settlement's own row moves the next start. The
    // same from and to are later compared with the written row, which ties the displayed period to
    // the stored one.
    model::QueryPeriodRet period = Queries->SetQueryPeriod();
    EXPECT_EQ(Text(period.DtFrom), c.from);
    EXPECT_EQ(Text(period.DtTo), c.to);
    EXPECT_EQ(period.HasData, c.hasData);
    // This is 1 in the cases that begin with a settlement and 0 otherwise, so the checks below
    // work on the difference and not on a fixed count.
    const size_t before = Rows().size();
    ResultData r = iSaleAccount->InsertAccountRecord();
    EXPECT_EQ(r.Code, c.code);
    // A refusal must carry its text and leave the table as it was. The row checks further down are
    // skipped, as there is no new row to look at.
    if (c.code != 200) {
      EXPECT_EQ(r.Msg, c.msg);
      EXPECT_EQ(Rows().size(), before);
      continue;
    }
    auto rows = Rows();
    // Fatal on purpose: with no row written, back() on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(rows.size(), before + 1);
    const auto& w = rows.back();
    EXPECT_EQ(w.BranchNo, "0001");
    EXPECT_EQ(w.PosNo, "01");
    EXPECT_EQ(w.CashierId, "1001");
    // The settlement's own date is the plain clock, without the three seconds that the period's
    // end may have on top.
    EXPECT_EQ(w.OperDate, "2024-03-18 18:30:00");
    EXPECT_EQ(w.StartTime, c.from);
    EXPECT_EQ(w.EndTime, c.to);
    // The total is a sum of amounts times rates in floating point, hence the tolerance instead of
    // an exact comparison.
    EXPECT_NEAR(double(w.SaleAmt), c.total, 1e-4);
    EXPECT_EQ(double(w.HandAmt), 0.0);
    EXPECT_EQ(w.ComFlag, "0");
    EXPECT_EQ(w.ShiftNo, "");
    EXPECT_EQ(w.Platform, "");
    EXPECT_EQ(w.BranchPkId, 0);
    EXPECT_EQ(w.OperPkId, gvar::CurOperator.Get()->PkId);
    // The next period starts after the written one.
    EXPECT_EQ(Text(Queries->SetQueryPeriod().DtFrom),
              Text(*gfunc::paramload::ReadDateTime(c.to) - std::chrono::seconds(1)));
  }
}

TEST_F(AccountTest, EveryPayLineIsInExactlyOneSettlementWhateverTheClockDid) {
  // One step on a timeline: bills paid since the step before, the clock at the moment of settling,
  // and the expected outcome. The steps of a case share one database, so a later step sees the
  // rows written by the earlier ones.
  struct Settlement {
    std::vector<Pay> paidBefore;
    os::TimePoint now;
    int code;
    double total;  // with 200
    std::string endOrMsg;  // the row's end time with 200, the answer's text else
  };
  struct Case {
    std::string name;
    std::vector<Settlement> settlements;
  };
  // Year, month and seconds are fixed, so at(18, 17, 30) is 2024-03-18 17:30:00 local time.
  const auto at = [](int day, int h, int m) { return os::FromLocal(2024, 3, day, h, m, 0); };
  // In the first case F2, paid at 17:29:00 after the clock went back, lies before the stored end
  // 18:00:03 and must still be settled, as must F3 at 18:00:02. A start taken from the last end
  // alone would lose both. The refusal between them names 18:00:03, the latest end, and not the
  // newer row's 17:29:03. In the second case F2 is dated a day ahead: it counts at once, 30 + 4 =
  // 34, the end stops at the clock plus three seconds, and F2 is not counted again with F3.
  const std::vector<Case> cases = {
      {"the clock set back an hour after a settlement",
       {{{{"F1", 1, "RMB", "A", 30, "2024-03-18 18:00:00"}}, at(18, 18, 30), 200, 30,
         "2024-03-18 18:00:03"},
        {{{"F2", 1, "RMB", "A", 4, "2024-03-18 17:29:00"}}, at(18, 17, 30), 200, 4,
         "2024-03-18 17:29:03"},
        {{}, at(18, 17, 31), 400, 0,
         "系统时间早于上次对账时间(截止:2024-03-18 18:00:03),此后无收银数据！请核对系统时间!"},
        {{{"F3", 1, "RMB", "A", 5, "2024-03-18 18:00:02"}}, at(18, 18, 5), 200, 5,
         "2024-03-18 18:00:05"}}},
      {"a bill paid while the clock ran a day ahead",
       {{{{"F1", 1, "RMB", "A", 30, "2024-03-18 18:00:00"},
          {"F2", 1, "RMB", "A", 4, "2024-03-19 18:10:00"}},
         at(18, 18, 30), 200, 34, "2024-03-18 18:30:03"},
        {{{"F3", 1, "RMB", "A", 8, "2024-03-18 18:40:00"}}, at(18, 18, 45), 200, 8,
         "2024-03-18 18:40:03"},
        {{}, at(18, 18, 46), 400, 0, "自上次对账(截止:2024-03-18 18:40:03)后无收银数据！"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied per case and not per step, because the steps depend on the settlements made before
    // them.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_pos_account").ok());
    for (size_t i = 0; i < c.settlements.size(); ++i) {
      SCOPED_TRACE(i);
      const Settlement& step = c.settlements[i];
      for (const auto& p : step.paidBefore) Add(p);
      // Sets the time that this step's settlement sees, which may be earlier than in the step
      // before.
      now_ = step.now;
      const size_t before = Rows().size();
      ResultData r = iSaleAccount->InsertAccountRecord();
      // A wrong answer ends the test here, as the following steps would start from a different set
      // of rows and their failures would say nothing new.
      ASSERT_EQ(r.Code, step.code) << r.Msg;
      if (step.code != 200) {
        EXPECT_EQ(r.Msg, step.endOrMsg);
        EXPECT_EQ(Rows().size(), before);
        continue;
      }
      ASSERT_EQ(Rows().size(), before + 1);
      // The newest row has to be the last one in insertion order, not in order of time: after the
      // clock is set back, the second row ends at 17:29:03, before the first row's 18:00:03.
      EXPECT_NEAR(double(Rows().back().SaleAmt), step.total, 1e-4);
      EXPECT_EQ(Rows().back().EndTime, step.endOrMsg);
    }
  }
}

TEST_F(AccountTest, AFailedInsertAnswersItsOwnTextAndWritesNothing) {
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  // The trigger aborts the insert and leaves reading intact, so the settlement passes its checks,
  // finds its data and fails at the write itself.
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("create trigger refuse before insert on t_rm_pos_account begin select "
                         "raise(abort, 'disk full'); end")
                  .ok());
  // Called by name through the dispatcher, so that what surrounds the settlement there is covered
  // too, such as the question checked at the end.
  ResultData r = sale_->Forward("InsertAccountRecord", nullptr);
  EXPECT_EQ(r.Code, 400);
  // The answer is the fixed text for a failed save; the database's own 'disk full' does not reach
  // the cashier.
  EXPECT_EQ(r.Msg, "保存交班记录出错!");
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(pages_->boxes.empty());  // the exit question of FunKeyESC was not asked
}

TEST_F(AccountTest, TwoSettlementsAtOnceWriteOneRow) {
  // With a single pay line there is work for exactly one settlement. If both threads could read
  // the period before either had written its row, the same 30 would be settled twice.
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  ResultData a, b;
  // Each thread writes to a result of its own, and both are joined before the results are read, so
  // the test itself adds no data race.
  std::thread t1([&] { a = iSaleAccount->InsertAccountRecord(); });
  std::thread t2([&] { b = iSaleAccount->InsertAccountRecord(); });
  t1.join();
  t2.join();
  EXPECT_EQ(Rows().size(), 1u);
  // One 200 and one 400 make 600, whichever thread came first.
  EXPECT_EQ(a.Code + b.Code, 600);
  // The loser must have seen the winner's row: its text names 10:00:03, the end of the period just
  // written. The text for a till without any data would mean that it had not.
  EXPECT_EQ((a.Code == 400 ? a : b).Msg, "自上次对账(截止:2024-03-18 10:00:03)后无收银数据！");
}

TEST_F(AccountTest, TheSettlementRefusesAsTheReconciliationKeyDoes) {
  // The arrange step brings the till into a state that forbids settling. The message is checked
  // twice, once as the notice of the reconciliation key and once as the settlement's answer.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string msg;
  };
  const std::vector<Case> cases = {
      {"in payment",
       [] {
         // The current bill is shared state behind BillLock, so even the test changes it under the
         // lock.
         std::lock_guard lock(gvar::BillLock);
         gvar::CurSaleData->PosState = "PAY";
       },
       "当前状态，此功能键无效!"},
      {"a bill with lines",
       [] {
         // An empty line is enough, because the refusal depends on the list having an entry and
         // not on what the entry holds.
         std::lock_guard lock(gvar::BillLock);
         gvar::CurSaleData->SaleList.emplace_back();
       },
       "只能在正常销售状态下且无商品销售时才能进行交班操作。"},
      {"held bills",
       [] {
         // One held bill, which is the 1 in the expected text. A failed ASSERT inside a lambda
         // returns from the lambda and not from the test.
         ASSERT_TRUE(db::SaleDb()->Exec("insert into t_rm_hungbill (flow_no) values ('H1')").ok());
       },
       "存在1挂单记录，请先对挂单进行处理后再继续"},
  };
  // Something to settle is present throughout. Without it a settlement would answer 400 for lack
  // of data, and a refusal would not show that the till's state was looked at.
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The braces release the lock before the arrange step, which takes BillLock itself; holding
      // it across that call would lock the same mutex twice on one thread.
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = NewBill();
    }
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungbill").ok());
    c.arrange();
    // Cleared so that the last notice can only come from this case's check.
    pages_->notices.clear();
    EXPECT_FALSE(Queries->CheckAccount());
    EXPECT_EQ(pages_->LastNotice(), c.msg);
    // Called directly, without a successful CheckAccount before it: the settlement has to repeat
    // the refusals itself, since the state may change between the key and the settlement.
    ResultData r = iSaleAccount->InsertAccountRecord();
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, c.msg);
    EXPECT_TRUE(Rows().empty());
  }
}

TEST_F(AccountTest, RightSevenIsAskedForAndARefusalShowsItsText) {
  // The shared fake turns right 7 down, which stands for an operator who lacks it and gets no
  // grant.
  shared_->refused.insert(7);
  EXPECT_FALSE(Queries->CheckAccount());
  EXPECT_EQ(pages_->LastNotice(), "您没有[权限7]操作权限!");
  shared_->refused.clear();
  EXPECT_TRUE(Queries->CheckAccount());
  // Both calls, the refused one and the granted one, asked for right 7 and for no other.
  EXPECT_THAT(shared_->grantsAsked, ::testing::Each(7));
}

TEST_F(AccountTest, RightSevenGrantedByASupervisorSettlesTheCashiersOwnPeriod) {
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  // Right 7 is granted here by another operator, 9001, and not held by the cashier.
  shared_->grantedBy[7] = "9001";
  EXPECT_TRUE(Queries->CheckAccount());
  EXPECT_EQ(pages_->LastNotice(), "");
  ResultData r = iSaleAccount->InsertAccountRecord();
  EXPECT_EQ(r.Code, 200) << r.Msg;
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  // The row is the logged-in cashier's, whoever granted the right.
  EXPECT_EQ(rows[0].CashierId, CurrentAccountIdentity().operId);
  // Not implied by the check above: if the grant had switched the logged-in identity to 9001, that
  // comparison would still hold and this one would fail.
  EXPECT_NE(rows[0].CashierId, "9001");
}

// The platform's login hands over the branch's id there; a till that logged in elsewhere has none.
TEST_F(AccountTest, TheSettlementRowCarriesThePlatformsBranchIdOfTheLogin) {
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  // Both situations of the login: 0, where no id was handed over, and 11, where one was. The id is
  // written as it stands, 0 included.
  for (int64_t id : {int64_t(0), int64_t(11)}) {
    SCOPED_TRACE(id);
    // Without this the second round would find the pay line already settled by the first and be
    // refused.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_pos_account").ok());
    gvar::CurBranchId = id;
    ResultData r = iSaleAccount->InsertAccountRecord();
    // Reset before the ASSERT that follows, since a fatal failure leaves the test at once and
    // would hand the id 11 on to the tests after it.
    gvar::CurBranchId = 0;
    ASSERT_EQ(r.Code, 200) << r.Msg;
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].BranchPkId, id);
  }
}

TEST_F(AccountTest, TrainingModeRefusesTheSettlement) {
  // There is data to settle, so the refusal can only be due to training mode.
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00"});
  Settings({{"studydisplay", "1"}});
  ResultData r = sale_->Forward("InsertAccountRecord", nullptr);
  EXPECT_EQ(r.Msg, "培训状态下,交班功能无效");
  EXPECT_TRUE(Rows().empty());
}

TEST_F(AccountTest, TheHistoryListsTheTenNewestSettlementsOfTheTillsBranch) {
  // The till's branch here has six characters, and the rows below are written with the same
  // number, so the history is checked with a full branch number as well as the four-character one
  // used elsewhere.
  gvar::CurBranchNo.Set("000101");
  auto history = [&] {
    ResultData r = Queries->Forward("AccountQuery", Json{{"Qtype", "4"}});
    EXPECT_EQ(r.Code, 200);
    return r.Data["printList"].get<std::vector<std::string>>();
  };
  // Without settlements the answer is still 200, with one line naming the cashier and no title.
  EXPECT_THAT(history(), ElementsAreArray({"收银员(1001)无历史收银对帐记录. "}));
  Add(Pay{"F1", 1, "RMB", "A", 30, "2024-03-18 10:00:00", "", 1, "1001", "000101"});
  ASSERT_EQ(iSaleAccount->InsertAccountRecord().Code, 200);
  std::vector<std::string> one = history();
  // One title line plus five lines for each settlement.
  ASSERT_EQ(one.size(), 6u);
  EXPECT_EQ(one[1], "  行    号： 1");
  EXPECT_EQ(one[2], "  收 银 员： [1001] 张三");
  EXPECT_EQ(one[3], "  对账日期： 2024-03-18 18:30:00");
  // The line for the first transaction shows the period's start, one second before the 10:00:00
  // bill, and the line below it shows the period's end, three seconds after the bill.
  EXPECT_EQ(one[4], "  首笔交易： 2024-03-18 09:59:59");
  EXPECT_EQ(one[5], "  末笔交易： 2024-03-18 10:00:03");

  // Eleven rows from 10:00 to 10:10 of the next day make twelve with the one settled above. The
  // zero in front of a single-digit minute keeps the text a valid date whose order as text is its
  // order in time.
  for (int i = 0; i < 11; ++i)
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_pos_account (branch_no, pos_no, cashier_id, "
                           "oper_date) values ('000101', '01', '1001', ?)",
                           {std::string("2024-03-19 10:") + (i < 10 ? "0" : "") +
                            std::to_string(i) + ":00"})
                    .ok());
  std::vector<std::string> ten = history();
  // 1 + 10 * 5 = 51: the list is cut at ten settlements, so the 10:00 row and the one of the 18th
  // are dropped.
  ASSERT_EQ(ten.size(), 51u);
  // Centred on 40 columns: half the free columns before, and after it the padding rule's fill.
  EXPECT_EQ(ten[0], std::string(9, ' ') + "   历史收银对帐记录   " + std::string(9, ' '));
  EXPECT_EQ(ten[1], "  行    号： 1");
  EXPECT_EQ(ten[3], "  对账日期： 2024-03-19 10:10:00");
  // The block of row n starts at 1 + (n - 1) * 5, which is 46 for the tenth, and its date stands
  // two lines further down. Row numbers count from the newest, so the tenth is 10:01.
  EXPECT_EQ(ten[46], "  行    号： 10");
  EXPECT_EQ(ten[48], "  对账日期： 2024-03-19 10:01:00");
}

TEST(MemoClassTest, EachMemoFallsIntoTheFirstClassWhoseTestHolds) {
  // The pairs lie close to each other to fix the borders between classes. The repayment text gives
  // 4 with a # in front of it and 0 without; the deposit texts give 5 and 6 in one wording but 50
  // and 60 in the other. Both spellings of PLUS give 10. A memo with a complete non-trade bracket
  // is returned whole as its own class, while the one with the bracket left open falls to 0, as do
  // the empty memo and plain sales.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "0"},
      {"储值项目A", "1"},
      {"储值卡充值", "2"},
      {"储值卡退款", "2"},
      {"储值卡项目充值", "3"},
      {"会员#挂账回款", "4"},
      {"挂账回款", "0"},
      {"收订金", "5"},
      {"退订金", "6"},
      {"#订金收取", "50"},
      {"#订金返还", "60"},
      {"计次充值10次", "7"},
      {"套餐充值", "7"},
      {"计次退单", "8"},
      {"套餐退单1", "8"},
      {"券包销售", "9"},
      {"PLUS会员购买", "10"},
      {"plus会员购买", "10"},
      {"房租(非交易收入)", "房租(非交易收入)"},
      {"(非交易支出)", "(非交易支出)"},
      {"(非交易", "0"},
      {"积分兑换", "14"},
      {"微商城微订单", "77"},
      {"普通销售", "0"},
  };
  for (const auto& [memo, cls] : cases) EXPECT_EQ(MemoClass(memo), cls) << memo;
}

// The fixture of the statements: the cashier's takings of one morning and their noise.
class StatementTest : public AccountTest {
 protected:
  // The base fixture comes first, because the payment ways, pay lines and goods lines below need
  // its databases.
  void SetUp() override {
    AccountTest::SetUp();
    from_ = os::FromLocal(2024, 3, 18, 9, 0, 0);
    to_ = os::FromLocal(2024, 3, 18, 18, 0, 0);
    // The last argument is the rate: the card counts half, so its 20 shows as 10.00. QWX is used
    // below but not entered here, which covers a payment way that the table does not know.
    PayWay("RMB", "人民币", 1);
    PayWay("CRD", "银行卡", 0.5);
    PayWay("QZF", "澜岳Pay-支付宝", 1);
    // What the first seven lines come to: RMB 30 - 12 + 100 = 118 in three lines, card 20 * 0.5 =
    // 10, QZF 8 and QWX 5, together 141 in six lines. DJF's 15 stays out of that sum and is listed
    // as a deposit used.
    const std::vector<Pay> pays = {
        {"0101202403180001", 1, "RMB", "A", 30, "2024-03-18 10:00:00"},
        {"0101202403180002", 1, "RMB", "B", 12, "2024-03-18 10:10:00"},
        {"0101202403180003", 1, "CRD", "A", 20, "2024-03-18 10:20:00"},
        {"0101202403180004", 1, "QZF", "A", 8, "2024-03-18 10:30:00"},
        {"0101202403180005", 1, "QWX", "A", 5, "2024-03-18 10:40:00"},
        {"0101202403180006", 1, "RMB", "A", 100, "2024-03-18 10:50:00", "储值卡充值"},
        {"0101202403180007", 1, "DJF", "A", 15, "2024-03-18 11:00:00", "", 1, "1001", "0001",
         "0101202403170099"},
        // Noise: another cashier, another branch, a line at the start, a date that is none.
        {"0101202403180008", 1, "RMB", "A", 99, "2024-03-18 10:05:00", "", 1, "1002"},
        {"0201202403180009", 1, "RMB", "A", 77, "2024-03-18 10:06:00", "", 1, "1001", "0002"},
        {"0101202403180010", 1, "RMB", "A", 1, "2024-03-18 09:00:00"},
        {"0101202403180011", 1, "RMB", "A", 55, "garbage"},
    };
    for (const auto& p : pays) Add(p);
    // Goods per bill match the pay lines, for example 3 * 10 = 30 for the first. Its second line
    // is a gift, sell way C, worth 5 that nobody paid. Item 20001 has a quantity of 0.8, so
    // quantities need not be whole.
    const std::vector<Line> lines = {
        {"0101202403180001", "100001", 3, 10, 10, "A", "2024-03-18 10:00:00"},
        {"0101202403180001", "100003", 1, 5, 5, "C", "2024-03-18 10:00:00"},
        {"0101202403180002", "100001", 1, 12, 12, "B", "2024-03-18 10:10:00"},
        {"0101202403180003", "100002", 2, 10, 10, "A", "2024-03-18 10:20:00"},
        {"0101202403180004", "20001", 0.8, 10, 10, "A", "2024-03-18 10:30:00"},
        {"0101202403180005", "100004", 1, 5, 5, "A", "2024-03-18 10:40:00"},
    };
    for (const auto& l : lines) Add(l);
  }
  os::TimePoint from_{}, to_{};  // 09:00 to 18:00 of that day
  // A rule of 40 and the centred title and footer by the padding rule of the receipt columns.
  const std::string rule_ = std::string(40, '-');
  // A Chinese character takes two columns: the title is 3 + 10 + 3 = 16 wide, which leaves 24 of
  // the 40 columns, 12 on each side. The footer is 6 wide and gets 17 on each side.
  const std::string title_ = std::string(12, ' ') + "   收银对帐单   " + std::string(12, ' ');
  const std::string footer_ = std::string(17, ' ') + "==完==" + std::string(17, ' ');
};

TEST_F(StatementTest, TheCashierStatementSumsThePeriodByPayWayBusinessAndGoods) {
  model::AccountQueryRet ret;
  ASSERT_TRUE(AccountReportFromServer(from_, to_, ret).ok());
  // The goods part counts bills by what was paid: 30 + 20 + 8 + 5 = 63 in four bills, one return
  // of 12 and one gift, so 6 bills and 63 - 12 = 51, with the gift's 5 left out of the money. The
  // card's 20 counts in full there, although its payment line is halved. The last bill shown is
  // 10:50:00, so the DJF line at 11:00:00 does not move it.
  EXPECT_THAT(ret.PrintList, ElementsAreArray(std::vector<std::string>{
                                 "",
                                 title_,
                                 rule_,
                                 " 机构： 样例门店",
                                 " 仓库： 样例门店",
                                 " 收银员：[1001]张三",
                                 " POS机： 01",
                                 " 对账日期：2024-03-18 18:30:00",
                                 " 首笔： 2024-03-18 10:00:00",
                                 " 末笔： 2024-03-18 10:50:00",
                                 rule_,
                                 " 人民币:3笔 118.00元",
                                 " 银行卡:1笔 10.00元",
                                 " 澜岳Pay:1笔 8.00元",
                                 " 收支合计笔数：6",
                                 " 收支合计金额：141.00",
                                 rule_,
                                 " 其他业务说明：",
                                 " 储值卡充值金额:100.00",
                                 " 订金抵用金额:15.00",
                                 rule_,
                                 " 商品销售:4单 63.00元",
                                 " 商品退货:1单 -12.00元",
                                 " 商品赠送:1单 5.00元",
                                 rule_,
                                 " 商品总量:6单 51.00元",
                                 rule_,
                                 footer_,
                             }));
  struct Figure {
    const char* name;
    float value, expected;
  };
  // The same results as numbers, which callers get beside the printed lines. The return is
  // negative here, so ItemMoney is the plain sum of ItemAmt and ItemAmtRet, 63 - 12 = 51.
  for (const Figure& f : std::vector<Figure>{{"SaleRMB", ret.SaleRMB, 118},
                                             {"SaleRMBCount", ret.SaleRMBCount, 3},
                                             {"SaleQty", ret.SaleQty, 6},
                                             {"SaleMoney", ret.SaleMoney, 141},
                                             {"ItemAmt", ret.ItemAmt, 63},
                                             {"ItemQty", ret.ItemQty, 4},
                                             {"ItemAmtRet", ret.ItemAmtRet, -12},
                                             {"ItemQtyRet", ret.ItemQtyRet, 1},
                                             {"ItemAmtSend", ret.ItemAmtSend, 5},
                                             {"ItemQtySend", ret.ItemQtySend, 1},
                                             {"ItemCount", ret.ItemCount, 6},
                                             {"ItemMoney", ret.ItemMoney, 51},
                                             {"SAVAmt", ret.SAVAmt, 100},
                                             {"SAVQty", ret.SAVQty, 1},
                                             {"UnSaleAmt", ret.UnSaleAmt, 0},
                                             {"UnSaleQty", ret.UnSaleQty, 0}})
    EXPECT_FLOAT_EQ(f.value, f.expected) << f.name;
  // Three ways have a line of their own. QWX, missing from the payment table, has none, yet its 5
  // is part of the 141.
  ASSERT_EQ(ret.ReportRMBList.size(), 3u);
  EXPECT_EQ(ret.ReportRMBList[1].PayName, "银行卡");
  EXPECT_FLOAT_EQ(ret.ReportRMBList[1].PayMoney, 10);
  ASSERT_EQ(ret.ReportSpecialList.size(), 2u);
  EXPECT_EQ(ret.ReportSpecialList[0].PayName, "储值卡充值金额");
  EXPECT_EQ(ret.ReportSpecialList[1].PayName, "订金抵用金额");
  // The time of the first bill found, not the start of the requested period, which is 09:00:00.
  EXPECT_EQ(ret.MinOper, "2024-03-18 10:00:00");
}

// Variants of the fixture, each with the lines it must show and the lines it must not.
TEST_F(StatementTest, RatesSwitchesAndTheFlavoursPaymentListChangeTheCashierStatementsLines) {
  // One change to the fixture and its effect. Checking single lines and not the whole statement
  // keeps a case about the lines that its change touches.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> shown, notShown;
  };
  auto sql = [](std::shared_ptr<db::Database> d, const std::string& text) {
    ASSERT_TRUE(d->Exec(text).ok()) << text;
  };
  // Rounding is a second pay row on an existing bill. It adds 0.50 to the amount, 141.50, but the
  // number of entries stays 6.
  auto rounding = [&] { Add(Pay{"0101202403180001", 2, "CHG", "A", 0.5, "2024-03-18 10:00:00"}); };
  // The totals follow from the fixture's 141 = 118 + 10 + 8 + 5. A card rate of 0 gives 131 and a
  // rate of 1 gives 151. In the cloud case the list knows RMB alone, so the card prints under its
  // code at its full 20, again 151. Sell ways C and D make 118 + 3 - 4 = 117. With the dollars,
  // sales are 63 + 10 * 0.92 + 3.80 = 76.00 and returns 12 + 9.20 = 21.20, while the dollar line
  // itself cancels out to 0.00.
  const std::vector<Case> cases = {
      {"rate 0 makes the card's amounts 0",
       [&] { sql(db::ItemDb(), "update t_bd_payment_info set rate = 0 where pay_way = 'CRD'"); },
       {" 银行卡:1笔 0.00元", " 收支合计金额：131.00"},
       {}},
      {"rate 1 leaves them",
       [&] { sql(db::ItemDb(), "update t_bd_payment_info set rate = 1 where pay_way = 'CRD'"); },
       {" 银行卡:1笔 20.00元", " 收支合计金额：151.00"},
       {}},
      {"rounding counts in the total and has a line of its code",
       rounding,
       {" CHG:1笔 0.50元", " 收支合计金额：141.50", " 抹零金额:0.50", " 收支合计笔数：6"},
       {}},
      {"cbaccount7 keeps rounding out of the total and its code line",
       [&] {
         rounding();
         Settings({{"cbaccount7", "1"}});
       },
       {" 收支合计金额：141.00", " 抹零金额:0.50", " 收支合计笔数：6"},
       {" CHG:1笔 0.50元"}},
      {"cbaccount7 other than exactly 1 is off",
       [&] {
         // The switch compares with the text 1, so a value such as true leaves rounding in the
         // total.
         rounding();
         Settings({{"cbaccount7", "true"}});
       },
       {" CHG:1笔 0.50元", " 收支合计金额：141.50"},
       {}},
      {"the cloud flavour reads the loaded payment list",
       [&] {
         // Flavour 3 takes names and rates from the list in memory, so the rows that SetUp wrote
         // to the payment table have no effect here.
         gvar::CurProductType.Set("3");
         model::TBdPaymentInfo cash;
         cash.PayWay = "RMB";
         cash.PayFlag = "0";
         cash.PayName = "现金";
         cash.Rate = 1;
         gfunc::PayWayList.Set({cash});
       },
       {" 现金:3笔 118.00元", " CRD:1笔 20.00元", " 收支合计金额：151.00"},
       {" 银行卡:1笔 10.00元", " 澜岳Pay:1笔 8.00元"}},
      // A gift's pay line counts as a sale, a sell way "D" line as a return.
      {"sell ways C and D count with their signs",
       [&] {
         Add(Pay{"0101202403180012", 1, "RMB", "C", 3, "2024-03-18 11:10:00"});
         Add(Pay{"0101202403180013", 1, "RMB", "D", 4, "2024-03-18 11:20:00"});
       },
       {" 人民币:5笔 117.00元", " 收支合计笔数：8", " 收支合计金额：140.00"},
       {" 人民币:3笔 118.00元"}},
      // 10 dollars at 0.92 with 3.80 in cash pay a bill of 13.00; a return gives 10 dollars back.
      {"a foreign tender counts at its yuan value in the goods figures",
       [&] {
         PayWay("USD", "美元", 0.92);
         Add(Pay{"0101202403180015", 1, "USD", "A", 10, "2024-03-18 11:40:00", "", 0.92});
         Add(Pay{"0101202403180015", 2, "RMB", "A", 3.8, "2024-03-18 11:40:00"});
         Add(Line{"0101202403180015", "100001", 1, 13, 13, "A", "2024-03-18 11:40:00"});
         Add(Pay{"0101202403180002", 2, "USD", "B", 10, "2024-03-18 10:10:00", "", 0.92});
       },
       {" 美元:2笔 0.00元", " 商品销售:5单 76.00元", " 商品退货:1单 -21.20元",
        " 商品总量:7单 54.80元"},
       {}},
      {"an on-account line outside the payment list prints under its code",
       [&] {
         // GZH is kept out of the settlement's total but counts in this statement: 141 + 6 = 147
         // and seven entries.
         Add(Pay{"0101202403180014", 1, "GZH", "A", 6, "2024-03-18 11:30:00"});
       },
       {" GZH:1笔 6.00元", " 收支合计笔数：7", " 收支合计金额：147.00"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the fixture between cases, as their changes would otherwise add up. The order keeps
    // the calls in pairs: this TearDown closes the SetUp before it, and the framework's final
    // TearDown closes the last SetUp made here.
    TearDown();
    SetUp();
    c.arrange();
    model::AccountQueryRet ret;
    ASSERT_TRUE(AccountReportFromServer(from_, to_, ret).ok());
    for (const auto& line : c.shown) EXPECT_THAT(ret.PrintList, ::testing::Contains(line));
    for (const auto& line : c.notShown)
      EXPECT_THAT(ret.PrintList, ::testing::Not(::testing::Contains(line)));
    // The cloud case changes these two globals, and they are put back so that the next case reads
    // the payment table again.
    gvar::CurProductType.Set("1");
    gfunc::PayWayList.Set({});
  }
}

TEST_F(StatementTest, ThePaymentWayStatementArrangesTheSamePeriodByKindOfBusiness) {
  model::AccountQueryRet ret;
  // A value set beforehand shows that the call leaves the totals of a result already filled alone;
  // it must add its lines without resetting the figures.
  ret.SaleMoney = 141;  // the cashier statement's totals stay
  ASSERT_TRUE(AccountPayWayServer(from_, to_, ret).ok());
  // Only trade goes under this heading, so RMB is 30 - 12 = 18.00 and the recharge of 100, known
  // by its memo, is missing. Returns print without a sign here, 12.00, where the cashier statement
  // prints -12.00. QWX has a line of its own in this statement.
  EXPECT_THAT(ret.PrintList, ElementsAreArray(std::vector<std::string>{
                                 "",
                                 title_,
                                 rule_,
                                 "  机构： 样例门店",
                                 "  仓库： 样例门店",
                                 "  收银员： [1001] 张三",
                                 "  POS机： 01",
                                 "  对账日期： 2024-03-18 18:30:00",
                                 "  首笔： 2024-03-18 10:00:00",
                                 "  末笔： 2024-03-18 10:50:00",
                                 rule_,
                                 "  [交易类]",
                                 "  人民币:18.00元",
                                 "  销售:1笔 30.00元",
                                 "  退货:1笔 12.00元",
                                 "  澜岳Pay-微信:5.00元",
                                 "  澜岳Pay-支付宝:8.00元",
                                 "  订金抵用金额:15.00",
                                 "  银行卡:10.00元",
                                 rule_,
                                 "  商品销售:4单 63.00元",
                                 "  商品退货:1单 12.00元",
                                 "  商品赠送:1单 5.00元",
                                 rule_,
                                 "  商品总量:6单 51.00元",
                                 rule_,
                                 footer_,
                             }));
  EXPECT_EQ(ret.PrintTitle.size(), 5u);
  EXPECT_FLOAT_EQ(ret.SaleMoney, 141);
}

TEST_F(StatementTest, TheItemStatementListsEachItemPriceAndSellWayByQuantity) {
  model::AccountQueryRet ret;
  ret.SaleMoney = 141;
  ASSERT_TRUE(ItemAccountStatement(from_, to_, ret).ok());
  // The name column is 18 wide: a name of two Chinese characters fills 4 and needs 14 blanks. The
  // name of twelve characters is 24 wide, gets no padding and pushes its figures to the right
  // instead of being cut.
  const std::string sp14(14, ' ');
  // Rows are grouped by item, price and sell way, so cola appears once at 12 as a return and once
  // at 10 as a sale. They are ordered by the quantity without its sign, which is why -1.00 follows
  // 0.80. The gift counts with its value here: 8 - 12 + 5 + 5 + 20 + 30 = 56, against 51 in the
  // cashier statement.
  EXPECT_THAT(ret.PrintList,
              ElementsAreArray(std::vector<std::string>{
                  "",
                  std::string(12, ' ') + "   商品对账单   " + std::string(12, ' '),
                  std::string(12, ' ') + "================" + std::string(12, ' '),
                  rule_,
                  "  机构： 样例门店",
                  "  仓库： 样例门店",
                  "  收银机号： 01",
                  "  收 银 员： [1001] 张三",
                  "  对账日期： 2024-03-18 18:30:00",
                  rule_,
                  "品名" + sp14 + "    售价" + " 数量 " + "    金额",
                  "散装苹果" + std::string(10, ' ') + "   10.00" + " 0.80 " + "    8.00",
                  "可乐" + sp14 + "   12.00" + "-1.00 " + "  -12.00",
                  "小熊饼干赠品" + std::string(6, ' ') + "    5.00" + " 1.00 " + "    5.00",
                  "一二三四五六七八九十甲乙" + std::string("    5.00") + " 1.00 " + "    5.00",
                  "雪碧" + sp14 + "   10.00" + " 2.00 " + "   20.00",
                  "可乐" + sp14 + "   10.00" + " 3.00 " + "   30.00",
                  rule_,
                  "合计：" + std::string(12, ' ') + std::string(8, ' ') + " 6.80 " + "   56.00",
                  footer_,
              }));
  EXPECT_EQ(ret.PrintTitle.size(), 5u);
  EXPECT_FLOAT_EQ(ret.SaleMoney, 141);  // the cashier statement's figures stay
}

TEST_F(StatementTest, TheClassStatementSumsTheLinesByTheFirstTwoCharactersOfTheClass) {
  model::AccountQueryRet ret;
  ASSERT_TRUE(ClsAccountStatement(from_, to_, ret).ok());
  const std::string sp14(14, ' ');
  // Returns reduce their class: drinks are 3 - 1 + 2 = 4 pieces and 30 - 12 + 20 = 38. The totals,
  // 6.80 and 56.00, equal those of the item statement, as both add up the same goods lines.
  EXPECT_THAT(ret.PrintList, ElementsAreArray(std::vector<std::string>{
                                 "",
                                 std::string(12, ' ') + "   类别对账单   " + std::string(12, ' '),
                                 std::string(12, ' ') + "================" + std::string(12, ' '),
                                 rule_,
                                 "  机构： 样例门店",
                                 "  仓库： 样例门店",
                                 "  收银机号： 01",
                                 "  收 银 员： [1001] 张三",
                                 "  对账日期： 2024-03-18 18:30:00",
                                 rule_,
                                 "类别名称" + std::string(10, ' ') + "      数量" + "        小计",
                                 "生鲜" + sp14 + "      0.80" + "        8.00",
                                 "饮料" + sp14 + "      4.00" + "       38.00",
                                 "零食" + sp14 + "      2.00" + "       10.00",
                                 rule_,
                                 "合计：" + std::string(12, ' ') + "      6.80" + "       56.00",
                                 "",
                                 footer_,
                             }));
}

TEST_F(StatementTest, TheGoodsAccountParameterOrdersTheItemLines) {
  struct Case {
    // The mark for absent is needed because an empty value is a case of its own: it must behave
    // like 1 and like a missing parameter, and 0 alone changes the order.
    std::string goodsAccount;  // "-" absent
    std::vector<std::string> firstNames;
  };
  for (const Case& c : std::vector<Case>{{"-", {"散装苹果", "可乐", "小熊饼干赠品"}},
                                         {"1", {"散装苹果", "可乐", "小熊饼干赠品"}},
                                         {"", {"散装苹果", "可乐", "小熊饼干赠品"}},
                                         {"0", {"可乐", "可乐", "雪碧"}}}) {
    SCOPED_TRACE(c.goodsAccount);
    Settings(c.goodsAccount == "-" ? Values{} : Values{{"goods_account", c.goodsAccount}});
    model::AccountQueryRet ret;
    ASSERT_TRUE(ItemAccountStatement(from_, to_, ret).ok());
    // Guards the indexes used below. The item lines start at 11, after the blank line, two title
    // lines, two rules, five identity lines and the column heads.
    ASSERT_GT(ret.PrintList.size(), 14u);
    for (size_t i = 0; i < c.firstNames.size(); ++i)
      EXPECT_EQ(ret.PrintList[11 + i].rfind(c.firstNames[i], 0), 0u) << ret.PrintList[11 + i];
  }
}

// Three lines are added to the fixture: a repayment whose memo has the #, one whose memo lacks it,
// and a payment by a way entered with the flag 1.
TEST_F(StatementTest, RepaymentsAndCashLikeWaysHaveSectionsOfTheirOwnInThePaymentWayStatement) {
  PayWay("JCB", "购物卡", 1, "1");
  Add(Pay{"0101202403180012", 1, "RMB", "A", 25, "2024-03-18 10:55:00", "会员#挂账回款"});
  Add(Pay{"0101202403180013", 1, "CRD", "A", 40, "2024-03-18 10:56:00", "x挂账回款"});
  Add(Pay{"0101202403180014", 1, "JCB", "A", 7, "2024-03-18 10:57:00"});
  model::AccountQueryRet ret;
  ASSERT_TRUE(AccountPayWayServer(from_, to_, ret).ok());
  const auto& l = ret.PrintList;
  // Returns the n lines below a heading. A heading that is missing, or has too few lines after it,
  // gives an empty list, so the comparison fails instead of reading past the end. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  auto after = [&](const std::string& heading, size_t n) {
    auto it = std::find(l.begin(), l.end(), heading);
    EXPECT_NE(it, l.end()) << heading;
    if (it == l.end() || l.end() - it <= static_cast<long>(n)) return std::vector<std::string>{};
    return std::vector<std::string>(it + 1, it + 1 + n);
  };
  // (20 + 40) * 0.5 = 30: the memo without the # is class 0, so its 40 is part of the ordinary
  // card line.
  EXPECT_THAT(l, ::testing::Contains("  银行卡:30.00元"));  // the card's class-0 rows at rate 0.5
  EXPECT_THAT(after("  [非交易类(人民币)]", 1),
              ElementsAreArray(std::vector<std::string>{"  购物卡:7.00元"}));
  // The same 40 appears here as well, at its full amount without the rate. The sales line covers
  // RMB as a whole, 30 + 100 + 25 = 155 in three entries.
  EXPECT_THAT(after("  [挂账回款类]", 5), ElementsAreArray(std::vector<std::string>{
                                              "  银行卡:40.00元", "  人民币:25.00元",
                                              "  销售:3笔 155.00元", "  退货:1笔 12.00元", rule_}));
}

TEST_F(StatementTest, APastSettlementsPeriodAnswersThePaymentWayStatementWithoutIdentity) {
  // The period is handed over by the caller, as when a row of the history is opened, and is not
  // worked out from the last settlement.
  model::HistoryReq past{from_, to_};
  ResultData r = Queries->Forward("DoubleClickHistory", model::ToJson(past));
  ASSERT_EQ(r.Code, 200) << r.Msg;
  // Identity and totals keep their defaults, since the payment-way statement fills in neither; the
  // printed lines are all that this answer carries.
  EXPECT_EQ(r.Data["branchNo"], "");
  EXPECT_EQ(r.Data["saleMoney"], 0);
  EXPECT_EQ(r.Data["printList"][12], "  人民币:18.00元");
}

TEST_F(StatementTest, AnOperatorWithoutAFirstBillGetsTheNoRecordStatement) {
  // The id and the operator record are two globals, and both are changed so that they describe the
  // same person. The fixture has no pay line of 1003, so the period holds nothing for this
  // operator.
  gvar::CurOperId.Set("1003");
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1003";
  gvar::CurOperator.Set(oper);
  const std::vector<std::string> expected = {
      rule_, std::string(16, ' ') + "收银对帐" + std::string(16, ' '), rule_,
      "收银员(1003)今天无收付款记录. "};
  // Both statements give the same four lines and no title. The call still succeeds: an operator
  // without bills is an answer, not an error.
  for (auto build : {&AccountReportFromServer, &AccountPayWayServer}) {
    model::AccountQueryRet ret;
    ASSERT_TRUE(build(from_, to_, ret).ok());
    EXPECT_THAT(ret.PrintList, ElementsAreArray(expected));
    EXPECT_TRUE(ret.PrintTitle.empty());
  }
}

// Settled at 18:00 after the morning's takings: the period since holds nothing (the line whose
// date is no date does not pull its start back to midnight), and every statement type answers its
// own lines for it.
TEST_F(StatementTest, AnEmptyPeriodAnswersEachStatementTypeWithItsOwnLines) {
  // The fixture's readable pay dates all lie before 18:00:00, so this leaves none of them for the
  // running period.
  Settled("2024-03-18 18:00:00");
  // The title has four Chinese characters, 8 columns, with 16 blanks on each side. The item and
  // class statements differ from the others in this title alone.
  const auto noRecord = [&](const std::string& title) {
    return std::vector<std::string>{rule_, std::string(16, ' ') + title + std::string(16, ' '),
                                    rule_, "收银员(1001)今天无收付款记录. "};
  };
  struct Case {
    std::string type;
    std::vector<std::string> lines;
  };
  // Type 3 shares its title with type 0. Type 4 does not depend on the running period at all: it
  // lists the settlement just made, so it has content even now.
  const Case cases[] = {
      {"0", noRecord("收银对帐")},
      {"1", noRecord("商品对账")},
      {"2", noRecord("类别对账")},
      {"3", noRecord("收银对帐")},
      {"4",
       {std::string(9, ' ') + "   历史收银对帐记录   " + std::string(9, ' '), "  行    号： 1",
        "  收 银 员： [1001] 张三", "  对账日期： 2024-03-18 18:00:05",
        "  首笔交易： 2024-03-18 08:00:00", "  末笔交易： 2024-03-18 18:00:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + c.type);
    ResultData r = Queries->Forward("AccountQuery", Json{{"Qtype", c.type}});
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_EQ(r.Data["printList"].get<std::vector<std::string>>(), c.lines);
    EXPECT_EQ(r.Data["saleMoney"], 0);
  }
}

TEST_F(StatementTest, AnUnreadableWidthLeavesRulesAndCentredLinesEmpty) {
  // A width that is no number. Loading the print parameters must still answer 200, so a bad
  // setting does not stop the statements from being built.
  Settings({{"xp_prt_len", "abc"}});
  ASSERT_EQ(gfunc::LoadPrintParams().Code, 200);
  model::AccountQueryRet ret;
  ASSERT_TRUE(AccountReportFromServer(from_, to_, ret).ok());
  ASSERT_GT(ret.PrintList.size(), 12u);
  // Lines that are filled to the width become empty but keep their place, so the first payment
  // line is still at index 11. Lines that do not depend on the width print as usual.
  EXPECT_EQ(ret.PrintList[1], "");
  EXPECT_EQ(ret.PrintList[2], "");
  EXPECT_EQ(ret.PrintList[11], " 人民币:3笔 118.00元");
  EXPECT_EQ(ret.PrintList.back(), "");
}

TEST_F(StatementTest, TheStatementRequestAnswersEveryTypeOverTheCurrentPeriod) {
  // The period of the running till: from the cashier's first line of all times at this branch.
  ResultData cashier = Queries->Forward("AccountQuery", Json{{"Qtype", "0"}});
  ASSERT_EQ(cashier.Code, 200);
  EXPECT_EQ(cashier.Data["branchNo"], "样例门店");
  EXPECT_EQ(cashier.Data["cashierNo"], "[1001] 张三");
  EXPECT_EQ(cashier.Data["posId"], "01");
  EXPECT_EQ(cashier.Data["accTime"], "2024-03-18 18:30:00");
  // The key is accepted in lower case too. The request carries the cashier statement's totals
  // whatever the type, hence the comparison of the two answers instead of a fixed number.
  ResultData items = Queries->Forward("AccountQuery", Json{{"qtype", "1"}});
  ASSERT_EQ(items.Code, 200);
  EXPECT_EQ(items.Data["saleMoney"], cashier.Data["saleMoney"]);
  EXPECT_EQ(items.Data["printList"][1],
            std::string(12, ' ') + "   商品对账单   " + std::string(12, ' '));
  // A type outside the known ones falls back to the cashier statement.
  ResultData unknown = Queries->Forward("AccountQuery", Json{{"Qtype", "5"}});
  EXPECT_EQ(unknown.Data["printList"], cashier.Data["printList"]);
  // With this flag the answer is a plain success without any lines.
  ResultData empty = Queries->Forward("AccountQuery", Json{{"ChkAccountQuery", true}});
  EXPECT_EQ(empty.Code, 200);
  EXPECT_TRUE(empty.Data["printList"].empty());
}

// Every query of the settlement and the statements is served by the indexes sale.db creates with
// its tables: none reads a whole table.
TEST_F(AccountTest, NoQueryOfTheSettlementOrTheStatementsScansAWholeTable) {
  for (const std::string& sql : AccountQueryTexts()) {
    SCOPED_TRACE(sql);
    // One value is bound for each question mark. Any text will do, since the statement is
    // explained and not run; counting works as long as no query holds a question mark inside a
    // literal.
    db::Args args(std::count(sql.begin(), sql.end(), '?'), db::Arg(std::string("x")));
    auto plan = db::SaleDb()->Query("explain query plan " + sql, args);
    ASSERT_TRUE(plan.ok()) << plan.status().message();
    // An empty plan would let the loop below pass without having checked anything.
    ASSERT_FALSE(plan->empty());
    for (const auto& step : *plan) {
      const std::string detail = db::ValueText(step.at("detail"));
      // SQLite describes a read of a whole table with SCAN and a lookup through an index with
      // SEARCH. The test is on the start of the text, so scans of anything not named t_rm_ are let
      // through.
      EXPECT_NE(detail.rfind("SCAN t_rm_", 0), 0u) << detail;
    }
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
