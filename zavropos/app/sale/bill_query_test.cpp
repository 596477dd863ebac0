// The transaction query of the back-office flavour against real sale.db and item.db files and the
// back-office fake: the periods at set clocks, the search alternatives, the page's rows, the
// back-office answers in each form, one bill's lines and payments, the returnable quantities, the
// reprint's jobs and the method the online-order return calls.
#include "zavropos/app/sale/bill_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/returns.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The dates sit on the edges where day arithmetic goes wrong. 8 July 2024 is a Monday, so the 7th
// still belongs to the week of the 1st, and the week of 31 December runs on into 2025. On 31 May,
// merely lowering the month number would give 31 April, which normalises to 1 May and reports the
// wrong month; the expected answer is 1 to 30 April. February 2024 has 29 days, which the
// "yesterday" and "month" rows check.
TEST(BillDateRange, EachPeriodCoversItsDaysAtTheClockGiven) {
  struct Case {
    const char* range;
    int y, m, d;  // today
    const char* first;
    const char* last;
  } cases[] = {
      {"today", 2024, 7, 7, "2024-07-07", "2024-07-07"},
      {"Today", 2024, 7, 7, "2024-07-07", "2024-07-07"},
      {"", 2024, 7, 7, "2024-07-07", "2024-07-07"},
      {"yesterday", 2024, 3, 1, "2024-02-29", "2024-02-29"},
      {"yesterday", 2024, 1, 1, "2023-12-31", "2023-12-31"},
      {"week", 2024, 7, 7, "2024-07-01", "2024-07-07"},  // a Sunday ends its week
      {"week", 2024, 7, 8, "2024-07-08", "2024-07-14"},  // a Monday starts one
      {"week", 2024, 12, 31, "2024-12-30", "2025-01-05"},
      {"month", 2024, 2, 10, "2024-02-01", "2024-02-29"},
      {"lastMonth", 2024, 3, 15, "2024-02-01", "2024-02-29"},
      {"lastMonth", 2024, 5, 31, "2024-04-01", "2024-04-30"},  // the month before, not May
      {"lastMonth", 2024, 3, 29, "2024-02-01", "2024-02-29"},
      {"lastMonth", 2024, 1, 15, "2023-12-01", "2023-12-31"},
  };
  for (const auto& c : cases) {
    BillDays d = BillDateRange(c.range, os::FromLocal(c.y, c.m, c.d, 9, 30));
    EXPECT_EQ(d.first, c.first) << c.range << " on " << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(d.last, c.last) << c.range << " on " << c.y << "-" << c.m << "-" << c.d;
  }
}

// A payment line as stored.
struct Pay {
  // The tests fill this struct by position, so the field order is part of its use. A string field
  // inserted in the middle would still compile and silently shift the values after it; new fields
  // go at the end, as memo does.
  std::string flowNo;
  std::string payWay = "RMB";
  std::string sellWay = "A";
  // saleAmount is the whole bill's total repeated on its payment lines, while payAmount is the
  // share paid by this line. A bill of 70 paid in three ways has 70 on each line, with 30, 20 and
  // 20 beside it.
  double saleAmount = 0, payAmount = 0;
  std::string operDate = "2024-07-08 10:00:00";
  std::string cashier = "1001";
  std::string rdmNo = "";
  std::string cardId = "";
  // On a return this names what is being returned: the sold bill's flow number, or the online
  // order's number. A sale made from an online order carries the same order number, so the sell
  // way must tell the two apart.
  std::string voucherNo = "";
  std::string branchNo = "0001";
  std::string cardNo = "";
  std::string memo = "";
};

// A sale line as stored.
struct Line {
  std::string flowNo;
  int flowId = 1;
  std::string itemNo = "100001";
  // Quantities and money are stored positive on returns too. The sell way "B" is what makes the
  // query show them negative.
  double qty = 1, money = 10, price = 10, sourcePrice = 10;
  std::string sellWay = "A";
  // On a return line this is the flowId of the sold line it gives back; 0 names none.
  double oldFlowId = 0;
  std::string saleMan = "";
};

class BillQueryTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    now_ = os::FromLocal(2024, 7, 8, 18, 0, 0);
    // The clock reads now_ afresh at each call, so a test can move time by assigning it. Monday 8
    // July at 18:00 puts the default payment date of 10:00 inside "today" and at the start of a
    // new week.
    os::SetClockForTest([this] { return now_; });
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
    // "10_01" is there for the wildcard search, since its underscore would match any character if
    // left unescaped. The last item has the extra "1" that makes it a weighed one, which the
    // quantity decimals depend on.
    Catalogue({{"100001", "可乐", 10},
               {"100002", "雪碧", 5},
               {"10_01", "下划线货", 1},
               {"200001", "散装苹果", 12.16f, "1"}});
    ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TBdPaymentInfo>()).ok());
    // The way "GFT" is left out on purpose: a payment with it must fall back to showing its code
    // as the name.
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_bd_payment_info (pay_way, pay_flag, pay_name) values "
                           "('RMB', '0', '人民币'), ('CRD', '0', '银行卡'), ('CHG', '0', '找零')")
                    .ok());
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    SetBackOfficeQueryLimits({1, 3});
    iSaleBillQuery.Set(std::make_unique<SaleBillQueryImpl>());
    iSaleAccount.Set(std::make_unique<SaleAccountImpl>());
    BillQueries.Set(NewBillQueries());
    // The reprint record outlives a single test. Without this, a bill opened by an earlier test
    // would still be printable, and the check that BillPrint fails before a bill is opened would
    // depend on the test order.
    ClearReprintBill();
    // The recorder stands in for the receipt printing and keeps copies, so later changes to the
    // job's data cannot alter what a test sees. The tests look at printed_ right after Forward
    // returns, so they also require the job to have been handed over by then.
    SetReprintPrinter([this](const std::string& type, com::PrintCommonReQ& job) {
      std::lock_guard lock(printedMu_);
      // Copied member by member: GCC 12 destroys the bill of "p ? *p : SaleData{}" twice here.
      Printed p;
      p.type = type;
      // A job carries just the parts its type needs: a receipt has sale and payment data, a
      // recharge slip has the bill item. The parts that are null stay default-built in the record.
      if (job.SaleData) p.sale = *job.SaleData;
      if (job.PayData) p.pay = *job.PayData;
      if (job.BillPayFlowItem) p.recharge = *job.BillPayFlowItem;
      printed_.push_back(std::move(p));
    });
  }
  void TearDown() override {
    // The recorder and the clock both hold a pointer to this fixture, so they must be taken out
    // before it is destroyed. The query limits are put back as well, so that the test values do
    // not leak into other tests.
    SetReprintPrinter(nullptr);
    ClearReprintBill();
    SetBackOfficeQueryLimits({});
    os::SetClockForTest(nullptr);
    SaleTest::TearDown();
  }

  // The insert gives no com_no, so the database numbers the rows in the order of the Add calls;
  // the paging test builds its ties on that. The cashier is bound twice, as operator and as
  // cashier. A failed ASSERT leaves this helper but not the test that called it.
  void Add(const Pay& p) {
    ASSERT_TRUE(
        db::SaleDb()
            ->Exec(
                "insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, "
                "sale_amount, pay_way, coin_rate, pay_amount, oper_date, oper_id, "
                "cashier_no, rdm_no, card_id, card_no, voucher_no, memo) values (?, 1, ?, "
                "?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {p.flowNo, p.branchNo, p.sellWay, p.saleAmount, p.payWay, p.payAmount, p.operDate,
                 p.cashier, p.cashier, p.rdmNo, p.cardId, p.cardNo, p.voucherNo, p.memo})
            .ok());
  }
  // Branch and date are fixed here. The period of a bill is therefore tested through its payment
  // lines, whatever date its sale lines carry.
  void Add(const Line& l) {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                           "sale_qnty, sale_money, sale_price, source_price, sell_way, "
                           "old_flow_id, sale_man, oper_date) values (?, ?, '0001', ?, ?, ?, ?, "
                           "?, ?, ?, ?, '2024-07-08 10:00:00')",
                           {l.flowNo, int64_t(l.flowId), l.itemNo, l.qty, l.money, l.price,
                            l.sourcePrice, l.sellWay, l.oldFlowId, l.saleMan})
                    .ok());
  }
  // A sale of one line paid in cash.
  void Sale(const std::string& flowNo, const std::string& date = "2024-07-08 10:00:00",
            const std::string& itemNo = "100001") {
    // Both rows matter: a bill with a payment but no sale line is taken for a top-up and labelled
    // "recharge".
    Add(Pay{flowNo, "RMB", "A", 10, 10, date});
    Add(Line{flowNo, 1, itemNo});
  }

  Json Page(const std::string& key, const std::string& range = "today", int size = 0,
            int index = 0) {
    // Page numbers count from 1: with four bills in the month, size 2 and index 2 give the third
    // and the fourth. The defaults of 0 leave the page size to the query.
    return iSaleBillQuery->GetBillPager({key, range, size, index}).Data;
  }
  static std::vector<std::string> Flows(const Json& page) {
    std::vector<std::string> out;
    for (const auto& b : page) out.push_back(b["flow_no"]);
    return out;
  }
  // Opening a bill has effects beyond the answer: it replaces the reprint record and, for a sale,
  // fills the return source in Bill(). Several tests call this for those effects alone. A bill
  // that is not found still answers 200, so the message is kept in msg_ to tell the cases apart.
  Json Details(const std::string& flowNo) {
    ResultData r = BillQueries->Forward("GetBillDetails", Json{{"flowNo", flowNo}});
    EXPECT_EQ(r.Code, 200);
    msg_ = r.Msg;
    return r.Data;
  }

  struct Printed {
    std::string type;
    model::SaleData sale;
    model::PayData pay;
    model::BillPayFlowItem recharge;
  };
  fakes::FakeBackOffice office_;
  os::TimePoint now_{};
  std::string msg_;
  std::mutex printedMu_;
  std::vector<Printed> printed_;
};

// One text is tried against the flow number, the item number and the member's card. The wildcard
// cases show what escaping is for: unescaped, "%" would list all five bills, and "0_01" would
// match the "0001" that begins their flow numbers. Escaped, each finds one bill.
TEST_F(BillQueryTest, TheSearchTextFindsBillsByFlowNumberItemOrMemberAndMatchesWildcardsLiterally) {
  Sale("0001011234500001");
  Sale("0001011234500002", "2024-07-08 11:00:00", "100002");
  Sale("00010112%4500003", "2024-07-08 12:00:00");
  Sale("0001011234500004", "2024-07-08 13:00:00", "10_01");
  Add(Pay{"0001011234500005", "RMB", "A", 10, 10, "2024-07-08 14:00:00", "1001", "", "M001"});
  Add(Line{"0001011234500005"});
  // The phone number is stored in none of the rows. The bill can be found only by looking the
  // member up first and then searching for card M001.
  members_->members["13800000000"] = [] {
    model::TRmVipInfo m;
    m.CardId = "M001";
    return m;
  }();
  struct Case {
    const char* key;
    std::vector<std::string> flows;
  } cases[] = {
      {"",
       {"0001011234500005", "0001011234500004", "00010112%4500003", "0001011234500002",
        "0001011234500001"}},
      {"00002", {"0001011234500002"}},        // inside the flow number
      {"100002", {"0001011234500002"}},       // the item number's tail
      {"13800000000", {"0001011234500005"}},  // the member's card
      {"%", {"00010112%4500003"}},            // only the literal percent sign
      {"0_01", {"0001011234500004"}},         // the underscore is no wildcard
  };
  for (const auto& c : cases) EXPECT_THAT(Flows(Page(c.key)), ElementsAreArray(c.flows)) << c.key;
  // A text holding a NUL is taken whole: no bill number holds one, so nothing matches, however
  // much of the text before or after it would.
  using namespace std::string_literals;
  // The "s" suffix keeps the text beyond the NUL, which a plain C string would lose. "\0" and
  // "0003" are separate literals because an octal escape takes up to three digits: written
  // together they would give a NUL followed by "03". Each text would find something if cut at the
  // NUL or stripped of it; "\0" alone would become the empty search that lists the bills.
  for (const std::string& key :
       {"\0"s,
        "\0"
        "0003"s,
        "00002\0"s, "00002\0zzz"s, "0_01\0%"s, "13800000000\0x"s, "%\0"s}) {
    EXPECT_THAT(Flows(Page(key)), IsEmpty()) << ::testing::PrintToString(key);
  }
}

// "0123" occurs in the flow number of the first bill and at the end of the second bill's receipt
// number. Getting only the second shows that flow numbers are no longer searched in this mode.
TEST_F(BillQueryTest, InReceiptNumberModeTheSearchMatchesTheReceiptNumbersTail) {
  gfunc::PrintSettings s;
  s.print_rdm_no = "1";
  s.random_num = "1";
  gfunc::CurPrintParams.Store(s);
  Add(Pay{"0001010123999999", "RMB", "A", 10, 10, "2024-07-08 10:00:00", "1001", "R7777"});
  Add(Pay{"0001019999900001", "RMB", "A", 10, 10, "2024-07-08 11:00:00", "1001", "R0123"});
  EXPECT_THAT(Flows(Page("0123")), ElementsAre("0001019999900001"));
}

TEST_F(BillQueryTest, APageListsTheCashiersBillsOfThePeriodOnceEachWithLabelsSumsAndMasks) {
  // Paid in three lines.
  Add(Pay{"F1", "RMB", "A", 70, 30, "2024-07-08 09:00:00", "1001", "", "", "", "0001",
          "13812345678"});
  Add(Pay{"F1", "RMB", "A", 70, 20, "2024-07-08 09:00:00"});
  Add(Pay{"F1", "CRD", "A", 70, 20, "2024-07-08 09:00:00"});
  Add(Line{"F1"});
  // The stored sale amount is 10 and the row must show -10, so the sign comes from the sell way
  // and not from the stored total.
  Add(Pay{"F2", "RMB", "B", 10, -10, "2024-07-08 10:00:00"});  // a return
  Add(Line{"F2", 1, "100001", 1, 10, 10, 10, "B"});
  Add(Pay{"F3", "RMB", "A", 50, 50, "2024-07-08 11:00:00"});          // a top-up: no sale line
  Add(Pay{"F4", "RMB", "A", 10, 10, "2024-07-08 12:00:00", "1002"});  // another cashier
  Add(Pay{"F5", "RMB", "A", 10, 10, "2024-07-07 12:00:00"});          // yesterday
  Add(Pay{"F6", "RMB", "A", 10, 10, "2024-07-08 13:00:00", "1001", "", "", "", "0002"});

  Json page = Page("");
  ASSERT_THAT(Flows(page), ElementsAre("F3", "F2", "F1"));
  EXPECT_EQ(page[0]["flow_label"], "recharge");
  EXPECT_EQ(page[1]["flow_label"], "return");
  EXPECT_EQ(page[1]["sale_amount"], -10);
  EXPECT_EQ(page[2]["flow_label"], "sale");
  EXPECT_EQ(page[2]["pay_amount"], 70);
  EXPECT_EQ(page[2]["oper_date_string"], "2024-07-08 09:00:00");
  // The payment lines of F1 have no receipt number, so the row falls back to the flow number.
  EXPECT_EQ(page[2]["rdm_no"], "F1");
  EXPECT_TRUE(page[2]["bill_sale_flow"].empty());
  EXPECT_THAT(Flows(Page("", "week")), ElementsAre("F3", "F2", "F1"));  // Monday: a new week
  EXPECT_THAT(Flows(Page("", "yesterday")), ElementsAre("F5"));
  // The month holds F3, F2, F1 and F5, newest first. Pages are cut over whole bills: if payment
  // lines were counted instead, the three lines of F1 would upset the second page.
  EXPECT_THAT(Flows(Page("", "month", 2, 2)), ElementsAre("F1", "F5"));
  EXPECT_TRUE(Page("", "month", 2, 9).empty());
  // No search text: neither a member look-up nor the back office.
  EXPECT_TRUE(members_->lookedUp.empty());
  EXPECT_TRUE(office_.RequestsTo("/api/ZavroPos/GetReturnPay").empty());
}

// sale.db holds no X9, so the page asks the back office. Its two payment rows of 10 and 20 must
// become one bill of 30, whether the JSON arrives bare, quoted or escaped. The pay way's name is
// completed from item.db, and the member's name is masked.
TEST_F(BillQueryTest, ASearchNotFoundLocallyTakesTheBackOfficesRowsInEveryFormAsOneBill) {
  const std::string rows =
      R"([{"flow_no":"X9","sell_way":"A","sale_amount":30,"pay_way":"RMB","pay_amount":10,)"
      R"("oper_date":"2024-07-01 10:00:00","vip_name":"王小明"},)"
      R"({"flow_no":"X9","sell_way":"A","sale_amount":30,"pay_way":"CRD","pay_amount":20}])";
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    office_.SetReturnPay("X9", rows, form);
    // The sale line is on offer from the start, but offline it is not fetched, so the bill looks
    // like a top-up. Going online below changes the label without any change to the data.
    office_.SetBillSaleFlow("X9", R"([{"flow_no":"X9","item_no":"100001","sale_qnty":3}])");
    Json page = Page("X9");
    ASSERT_EQ(page.size(), 1u) << static_cast<int>(form);
    EXPECT_EQ(page[0]["pay_amount"], 30);
    EXPECT_EQ(page[0]["pay_name"], "人民币");
    EXPECT_EQ(page[0]["vip_name"], "王**明");
    EXPECT_EQ(page[0]["flow_label"], "recharge")
        << "offline: the back office's lines are not asked";
  }
  auto asked = office_.RequestsTo("/api/ZavroPos/GetReturnPay");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().params.at("branchNo"), "0001");
  gvar::IsOnline = true;
  EXPECT_EQ(Page("X9")[0]["flow_label"], "sale") << "online: its sale lines make it a sale";
  gvar::IsOnline = false;
  // A lone quote, a cut-off object and an empty text cannot be read as rows. The page then comes
  // back empty, just as it does for an error status.
  for (const char* bad : {"\"", "{\"flow_no\":1", ""}) {
    office_.SetReturnPay("X9", bad);
    EXPECT_TRUE(Page("X9").empty()) << bad;
  }
  office_.SetFault("/api/ZavroPos/GetReturnPay", fakes::Fault::ErrorStatus);
  EXPECT_TRUE(Page("X9").empty());
}

TEST_F(BillQueryTest, ABillOpensWithMergedPaymentsAndLinesCompleted) {
  Add(Pay{"S1", "RMB", "A", 60, 30});
  Add(Pay{"S1", "RMB", "A", 60, 20});
  Add(Pay{"S1", "CRD", "A", 60, 10});
  Add(Pay{"S1", "CHG", "A", 60, 0});
  // An amount of 0.004 would round to 0.00, yet its line must stay: the CHG line goes because it
  // is a change line of exactly 0, not because it is small.
  Add(Pay{"S1", "GFT", "A", 60, 0.004});
  // Three pieces at the source price of 10 make 30 and were sold for 25.5. The discount is 4.5,
  // and the rate is 25.5 / 30 = 0.85, given in tenths as 8.5.
  Add(Line{"S1", 1, "100001", 3, 25.5, 8.5, 10});
  Add(Line{"S1", 2, "100002", 2, 10, 5, 5, "A", 0, "9999"});
  // "0007" is not a known salesperson, so it is shown blank, while "9999" on the line before
  // passes through as the code for no salesperson.
  Add(Line{"S1", 3, "100002", 1, 5, 5, 5, "A", 0, "0007"});
  Json bill = Details("S1");
  EXPECT_EQ(msg_, "");
  EXPECT_EQ(bill["flow_label"], "sale");
  EXPECT_EQ(bill["pos_id"], "01");
  ASSERT_EQ(bill["pay_info"].size(), 3u);  // the change line of 0 is left out
  EXPECT_EQ(bill["pay_info"][0]["pay_way"], "RMB");
  EXPECT_EQ(bill["pay_info"][0]["pay_amount"], 50);
  EXPECT_EQ(bill["pay_info"][0]["pay_name"], "人民币");
  EXPECT_EQ(bill["pay_info"][1]["pay_amount"], 10);
  EXPECT_EQ(bill["pay_info"][2]["pay_name"], "GFT");  // no name: the code
  const Json& lines = bill["bill_sale_flow"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["item_name"], "可乐");
  EXPECT_FLOAT_EQ(lines[0]["discount_amount"].get<float>(), 4.5f);
  EXPECT_FLOAT_EQ(lines[0]["discount_rate"].get<float>(), 8.5f);
  EXPECT_EQ(lines[0]["returnable_qty"], 3);
  EXPECT_EQ(lines[1]["sale_man"], "9999");
  EXPECT_EQ(lines[2]["sale_man"], "") << "no active salesperson has the id";
  auto reprint = CurrentReprintBill();
  ASSERT_NE(reprint, nullptr);
  // The reprint keeps five payment lines where the answer shows three: merging and dropping the
  // zero change line apply to the answer alone.
  EXPECT_EQ(reprint->PayList.size(), 5u) << "the reprint keeps the lines unmerged";
  EXPECT_EQ(Bill().ReturnSrcSaleList.size(), 3u);

  Json missing = Details("NOPE");
  EXPECT_EQ(msg_, "流水号[NOPE]的交易商品数据不存在!");
  EXPECT_EQ(missing["flow_label"], "");
  EXPECT_EQ(missing["pos_id"], "01");
}

// Each return has two payment lines, so joining its sale line to them would count it twice. With
// two returns of one piece, 3 - 2 leaves 1, but counting twice would give 3 - 4 and stop at 0. Two
// returns of 2 really exceed the 3 sold, and there the result is held at 0 instead of going
// negative.
TEST_F(BillQueryTest, ReturnedQuantitiesCountEachReturnBillOnceWhateverItsPayWays) {
  struct Case {
    const char* name;
    std::vector<double> returns;  // earlier returns of line 1, each refunded in two pay ways
    double returnable, source;
  } cases[] = {
      {"none", {}, 3, 3},
      {"two of one piece", {1, 1}, 1, 1},
      {"more than sold", {2, 2}, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The cases share one database, so each gets its own flow number; otherwise the returns of one
    // case would count against the next.
    const std::string flow = "S" + std::to_string(++n);
    Add(Pay{flow, "RMB", "A", 30, 30});
    Add(Line{flow, 1, "100001", 3, 30});
    int r = 0;
    for (double q : c.returns) {
      const std::string ret = flow + "R" + std::to_string(++r);
      Add(Pay{ret, "RMB", "B", q * 10, -q * 5, "2024-07-08 11:00:00", "1001", "", "", flow});
      Add(Pay{ret, "CRD", "B", q * 10, -q * 5, "2024-07-08 11:00:00", "1001", "", "", flow});
      Add(Line{ret, 1, "100001", q, q * 10, 10, 10, "B", 1});
    }
    Json bill = Details(flow);
    EXPECT_EQ(bill["bill_sale_flow"][0]["returnable_qty"], c.returnable) << c.name;
    // The quantity sold stays 3 on the opened bill and in the reprint. Only the returnable
    // quantity and the return source shrink.
    EXPECT_EQ(bill["bill_sale_flow"][0]["sale_qnty"], 3) << c.name;
    model::SaleData b = Bill();
    ASSERT_EQ(b.ReturnSrcSaleList.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(b.ReturnSrcSaleList[0].SaleQnty, c.source) << c.name;
    auto reprint = CurrentReprintBill();
    EXPECT_FLOAT_EQ(reprint->SaleList[0].SaleQnty, 3) << c.name << ": the reprint shows the sale";
  }
}

// Returns may name the order number instead of the flow number, and both kinds must count against
// the bill. The sale carries the same order number, so its own lines have to be kept out of the
// count. The lines of S1 and S2 have the same number and item, which leaves the order number to
// separate them.
TEST_F(BillQueryTest, AnOnlineOrdersBillCountsTheReturnsNamingItsOrderAndRefusesAnOverReturn) {
  // The bill of order WD1002, two units; its payment lines carry the order number, and so do the
  // lines of its returns.
  Add(Pay{"S1", "WZF", "A", 10, 10, "2024-07-08 10:00:00", "1001", "", "", "WD1002"});
  Add(Line{"S1", 1, "100001", 2, 10});
  // Another order's bill and its return count for that bill only.
  Add(Pay{"S2", "WZF", "A", 10, 10, "2024-07-08 10:00:00", "1001", "", "", "WD1003"});
  Add(Line{"S2", 1, "100001", 2, 10});
  Add(Pay{"S2R", "WZF", "B", 10, -10, "2024-07-08 11:00:00", "1001", "", "", "WD1003"});
  Add(Line{"S2R", 1, "100001", 2, 10, 5, 5, "B", 1});
  auto returnable = [&](const std::string& flow) {
    return Details(flow)["bill_sale_flow"][0]["returnable_qty"].get<double>();
  };
  EXPECT_EQ(returnable("S1"), 2) << "its own lines are no return";
  Add(Pay{"S1R1", "WZF", "B", 5, -5, "2024-07-08 11:00:00", "1001", "", "", "WD1002"});
  Add(Line{"S1R1", 1, "100001", 1, 5, 5, 5, "B", 1});
  EXPECT_EQ(returnable("S1"), 1);
  EXPECT_FLOAT_EQ(Bill().ReturnSrcSaleList[0].SaleQnty, 1);
  EXPECT_EQ(returnable("S2"), 0);

  model::SaleFlow back;
  back.OldFlowId = 1;
  back.SaleQnty = 2;
  // One of the two units has already gone back, so returning 2 more makes 3 and is refused, while
  // returning 1 makes exactly 2 and is allowed.
  EXPECT_EQ(OverReturned("S1", {back}), "退货数量不能大于原单销售数量!");
  back.SaleQnty = 1;
  EXPECT_EQ(OverReturned("S1", {back}), "");
  EXPECT_EQ(OverReturned("NOT-HELD", {back}), "") << "a bill this till does not hold";
  model::SaleFlow platformLine = back;
  // S1 has no line with this number, so there is no sold quantity to compare with and the check
  // lets the line through.
  platformLine.OldFlowId = 0x3003;
  EXPECT_EQ(OverReturned("S1", {platformLine}), "")
      << "a line numbered by the platform's copy is the platform's to weigh";

  // The page's request is weighed against sale.db as it is now: a return saved since the bill
  // was opened (by flow number this time) takes the last unit, so nothing more goes back.
  ASSERT_EQ(returnable("S1"), 1);
  Add(Pay{"S1R2", "RMB", "B", 5, -5, "2024-07-08 12:00:00", "1001", "", "", "S1"});
  Add(Line{"S1R2", 1, "100001", 1, 5, 5, 5, "B", 1});
  ResultData r = RetBySheet(OrderReturn{"", "S1", {{"100001", 1, 1}}});
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "退货数量不能大于原单销售数量!");
  // The refused return left nothing behind: 2 sold less the two saved returns is 0.
  EXPECT_EQ(returnable("S1"), 0);
}

// The list and the opened bill are separate reads, and both must take the name from the operator's
// row in item.db.
TEST_F(BillQueryTest, TheListAndTheOpenedBillNameTheCashierAlike) {
  model::TSysOperator o;
  o.OperId = "1001";
  o.OperName = "张三";
  ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
  Sale("S1");
  Sale("S2", "2024-07-08 11:00:00");
  const Json page = Page("");
  ASSERT_EQ(page.size(), 2u);
  for (const auto& b : page) EXPECT_EQ(b["oper_name"], "张三") << b["flow_no"];
  EXPECT_EQ(Details("S1")["oper_name"], "张三");
}

TEST_F(BillQueryTest, AWeighedLineCarriesItsGramsAndAPieceLineThePrintedDecimals) {
  gfunc::PrintSettings print;
  // The setting of 2 differs from the 3 decimals of a weighed line, so the test can tell which
  // rule was applied: the setting governs the piece line and leaves the weighed one at 3.
  print.print_qty_dec_digit = 2;
  gfunc::CurPrintParams.Store(print);
  Add(Pay{"W1", "RMB", "A", 25.2, 25.2});
  Add(Line{"W1", 1, "200001", 1.25, 15.2, 12.16, 12.16});
  Add(Line{"W1", 2, "100001", 1, 10});
  const Json lines = Details("W1")["bill_sale_flow"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["posSaleNumPoint"], 3) << "a weighed line";
  EXPECT_DOUBLE_EQ(lines[0]["sale_qnty"].get<double>(), 1.25);
  EXPECT_DOUBLE_EQ(lines[0]["returnable_qty"].get<double>(), 1.25);
  EXPECT_EQ(lines[1]["posSaleNumPoint"], 2) << "a piece line";
}

// The sale line is stored as 2 pieces for 10 and shown as -2 and -10. Opening a return must not
// fill the return source, or a return could be taken back as if it were a sale.
TEST_F(BillQueryTest, AReturnBillShowsNegativeLinesAndLeavesTheReturnSourceAlone) {
  Add(Pay{"B1", "RMB", "B", 10, -10});
  Add(Line{"B1", 1, "100001", 2, 10, 5, 5, "B"});
  Json bill = Details("B1");
  EXPECT_EQ(bill["flow_label"], "return");
  EXPECT_EQ(bill["sale_amount"], -10);
  EXPECT_EQ(bill["bill_sale_flow"][0]["sale_qnty"], -2);
  EXPECT_EQ(bill["bill_sale_flow"][0]["sale_money"], -10);
  EXPECT_TRUE(Bill().ReturnSrcSaleList.empty());
}

TEST_F(BillQueryTest, TheReprintPrintsTheBillAsSoldAndAsksForItsRight) {
  EXPECT_EQ(BillQueries->Forward("BillPrint", nullptr).Msg, "销售数据异常，打印出错");
  Add(Pay{"S1", "RMB", "A", 30, 30});
  Add(Line{"S1", 1, "100001", 3, 30});
  // One of the three pieces has been returned before the reprint, yet the receipt must still print
  // 3.
  Add(Pay{"S1R", "RMB", "B", 10, -10, "2024-07-08 11:00:00", "1001", "", "", "S1"});
  Add(Line{"S1R", 1, "100001", 1, 10, 10, 10, "B", 1});
  Details("S1");
  // The right is checked before anything is sent to the printer, so a refusal leaves printed_
  // empty. Clearing the refusal is enough for the same opened bill to print.
  shared_->refused.insert(24);
  ResultData refused = BillQueries->Forward("BillPrint", nullptr);
  EXPECT_EQ(refused.Code, 400);
  EXPECT_EQ(refused.Msg, "您没有[权限24]操作权限!");
  EXPECT_TRUE(printed_.empty());
  shared_->refused.clear();
  ASSERT_EQ(BillQueries->Forward("BillPrint", nullptr).Code, 200);
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].type, "1");
  ASSERT_EQ(printed_[0].sale.SaleList.size(), 1u);
  EXPECT_FLOAT_EQ(printed_[0].sale.SaleList[0].SaleQnty, 3);
  EXPECT_EQ(printed_[0].sale.SaleList[0].ItemName, "可乐");
  EXPECT_DOUBLE_EQ(printed_[0].sale.TotalAmt, 30);
  EXPECT_EQ(printed_[0].sale.CurSaleWay, "A");
  EXPECT_EQ(printed_[0].pay.PayList.size(), 1u);

  // A top-up prints its slip with the back office's record.
  gvar::IsOnline = true;
  // With no sale line T1 is a top-up. It is stored under branch "000101", while the request to the
  // back office must carry "0001".
  Add(Pay{"T1", "RMB", "A", 100, 100, "2024-07-08 12:00:00", "1001", "", "C9", "", "000101"});
  office_.SetRechargeList("T1",
                          R"([{"flow_no":"T1","card_no":"6200001234","vip_name":"李四","mobile":)"
                          R"("13900001111","real_amt":100,"consum_amt":120,"remain_amt":220.456}])",
                          fakes::TextForm::Quoted);
  Json top = Details("T1");
  EXPECT_EQ(top["flow_label"], "recharge");
  EXPECT_EQ(top["real_amt"], 100);
  // The gift is worked out and not sent: 120 credited less 100 paid is 20. The remaining 220.456
  // is rounded to 220.46.
  EXPECT_EQ(top["give_amt"], 20);
  EXPECT_FLOAT_EQ(top["remain_amt"].get<float>(), 220.46f);
  EXPECT_EQ(top["vip_name"], "李**");
  EXPECT_EQ(top["mobile"], "139****1111");
  EXPECT_EQ(office_.RequestsTo("/api/ZavroPos/GetSaveListByFlowNo").back().params.at("branch_no"),
            "0001");
  // Opening T1 replaced S1 in the reprint record, so the same call now prints a slip of type "2"
  // instead of a receipt.
  ASSERT_EQ(BillQueries->Forward("BillPrint", nullptr).Code, 200);
  ASSERT_EQ(printed_.size(), 2u);
  EXPECT_EQ(printed_[1].type, "2");
  EXPECT_EQ(printed_[1].recharge.FlowNo, "T1");
  EXPECT_FLOAT_EQ(printed_[1].recharge.GiveAmt, 20);
}

// Nothing of W1 is in sale.db, so lines and payments both come from the back office, while the
// item's name is still completed from item.db. Asking for the lines with the kind "sale" also
// fills the return source, as opening the whole bill does.
TEST_F(BillQueryTest, TheBackOfficeGivesTheLinesAndPaymentsOfABillTheTillDoesNotHold) {
  gvar::IsOnline = true;
  office_.SetBillPayFlow("W1", R"([{"flow_no":"W1","pay_way":"RMB","pay_amount":12.5}])",
                         fakes::TextForm::Escaped);
  office_.SetBillSaleFlow("W1", R"([{"flow_no":"W1","item_no":"100002","sale_qnty":2,)"
                                R"("sale_money":10,"source_price":5,"sell_way":"A","flow_id":1}])");
  ResultData r =
      BillQueries->Forward("GetSaleFlowDetails", Json{{"FlowNo", "W1"}, {"Kind", "sale"}});
  ASSERT_EQ(r.Code, 200);
  ASSERT_TRUE(r.Data.is_array());
  ASSERT_EQ(r.Data.size(), 1u);
  EXPECT_EQ(r.Data[0]["item_name"], "雪碧");
  EXPECT_EQ(r.Data[0]["returnable_qty"], 2);
  EXPECT_EQ(Bill().ReturnSrcSaleList.size(), 1u);
  auto pays = iSaleBillQuery->GetPayInfo("W1", "sale");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_DOUBLE_EQ(pays[0].PayAmount, 12.5);
  // The path is compared with its double slash, so the request must be sent in that form.
  EXPECT_FALSE(office_.RequestsTo("//api/ZavroPos/GetPayFlow").empty());
  ResultData none =
      BillQueries->Forward("GetSaleFlowDetails", Json{{"FlowNo", "UNKNOWN"}, {"Kind", "sale"}});
  // An unknown bill is no error here: the answer is 200 with an empty list, so the caller can go
  // through it as usual.
  EXPECT_EQ(none.Code, 200);
  EXPECT_TRUE(none.Data.is_array() && none.Data.empty());
}

TEST_F(BillQueryTest, TheBillsBehindAFigureOfThePeriodAreListedSummedAndPrinted) {
  auto pay = [](std::string flow, std::string way, double amount, std::string date,
                std::string memo = "") {
    Pay p{flow, "RMB", way, amount, amount, date};
    p.memo = memo;
    return p;
  };
  // S0 falls on the very second of DtFrom and is left out, although its sale line is dated 10:00.
  // S2 falls on the second of DtTo and is counted. The start is thus exclusive and the end
  // inclusive, so periods that follow each other do not count a bill twice.
  Add(pay("S0", "A", 1, "2024-07-08 09:59:59"));  // before the period
  Add(Line{"S0"});
  Add(pay("S1", "A", 10, "2024-07-08 10:00:00"));
  Add(Line{"S1"});
  // Both amounts are stored as +4 here, and the list still has to show and sum -4. The sum over
  // everything is 20 + 7 + 50 - 4 + 10 = 83.
  Add(pay("R1", "B", 4, "2024-07-08 11:00:00"));
  Add(Line{"R1", 1, "100001", 1, 4, 4, 4, "B"});
  Add(pay("V1", "A", 50, "2024-07-08 12:00:00", "储值卡充值"));
  Add(pay("N1", "A", 7, "2024-07-08 13:00:00", "押金(非交易收入)"));
  Add(pay("S2", "A", 20, "2024-07-08 18:00:03"));  // at the end: inside
  Add(Line{"S2", 1, "100002", 4, 20, 5, 5});
  model::AccountDetailReq req;
  req.DtFrom = os::FromLocal(2024, 7, 8, 9, 59, 59);
  req.DtTo = os::FromLocal(2024, 7, 8, 18, 0, 3);
  // The amount sent with the request must give way to the sum of the bills found; 99 matches none
  // of the sums, so its use would show. It is returned only when the period has no bill, as the
  // 12.5 further down checks.
  req.SaleMoney = 99;
  struct Case {
    const char* type;
    std::vector<std::string> flows;
    float sum;
  } cases[] = {
      {"1", {"S2", "S1"}, 30},
      {"2", {"R1"}, -4},
      {"3", {"V1"}, 50},
      {"4", {"N1"}, 7},
      {"", {"S2", "N1", "V1", "R1", "S1"}, 83},
  };
  for (const auto& c : cases) {
    req.DetailType = c.type;
    ResultData r = BillQueries->Forward("AccountDetailQuery", model::ToJson(req));
    ASSERT_EQ(r.Code, 200);
    EXPECT_EQ(r.Msg, "success");
    EXPECT_THAT(Flows(r.Data["billPayFlowItemList"]), ElementsAreArray(c.flows)) << c.type;
    EXPECT_FLOAT_EQ(r.Data["saleMoney"].get<float>(), c.sum) << c.type;
  }
  req.DetailType = "2";
  Json returns = iSaleAccount->AccountDetailQuery(req).Data;
  const Json& r1 = returns["billPayFlowItemList"][0];
  EXPECT_EQ(r1["flow_label"], "return");
  EXPECT_EQ(r1["sale_amount"], -4);
  EXPECT_EQ(r1["bill_sale_flow"][0]["sale_qnty"], -1);
  EXPECT_EQ(r1["pay_info"][0]["pay_amount"], -4);
  req.DetailType = "3";
  req.DtFrom = os::FromLocal(2024, 7, 9, 0, 0, 0);
  req.DtTo = os::FromLocal(2024, 7, 9, 1, 0, 0);
  req.SaleMoney = 12.5f;
  EXPECT_FLOAT_EQ(iSaleAccount->AccountDetailQuery(req).Data["saleMoney"].get<float>(), 12.5f)
      << "no bill: the figure's own amount";

  EXPECT_EQ(BillQueries->Forward("AccountDetailPrint", Json{{"flowNo", "NONE"}}).Msg,
            "销售数据异常，打印出错");
  ASSERT_EQ(BillQueries->Forward("AccountDetailPrint", Json{{"flowNo", "S2"}}).Code, 200);
  // V1 has no sale lines, so it prints as a recharge slip, while S2 prints as a receipt. Neither
  // bill needs to be opened first.
  ASSERT_EQ(BillQueries->Forward("AccountDetailPrint", Json{{"flowNo", "V1"}}).Code, 200);
  ASSERT_EQ(printed_.size(), 2u);
  EXPECT_EQ(printed_[0].type, "1");
  ASSERT_EQ(printed_[0].sale.SaleList.size(), 1u);
  EXPECT_EQ(printed_[0].sale.SaleList[0].ItemName, "雪碧");
  EXPECT_FLOAT_EQ(printed_[0].sale.SaleList[0].SaleQnty, 4);
  EXPECT_EQ(printed_[0].sale.CurSaleWay, "A");
  EXPECT_EQ(printed_[1].type, "2");
  EXPECT_EQ(printed_[1].recharge.FlowNo, "V1");
  EXPECT_TRUE(CurrentReprintBill() == nullptr) << "the lists leave the reprint record alone";
}

// Bills rank by their newest line in the period, then by their highest com_no. S1 leads through
// its 13:00 line despite the one at 08:00. S2 ties with the 45 others at 12:00:00, and its
// last-written line puts it before them though that line is dated 07:00. The long tie crosses page
// borders, where a bill could be skipped or listed twice.
TEST_F(BillQueryTest, PagesRankBillsByTheirNewestLineThroughLongTiesAndLinesOfOtherDates) {
  auto pay = [&](const std::string& flow, const std::string& time) {
    Add(Pay{flow, "RMB", "A", 10, 10, "2024-07-08 " + time});
  };
  // In this order of com_no: S2's first line, 45 bills on the same second, S1's old line, a bill
  // written in two cases (one bill to the nocase column), S1's newest line, S2's older line that
  // still gives S2 the highest com_no of the tied second.
  pay("S2", "12:00:00");
  std::vector<std::string> tied;
  for (int i = 1; i <= 45; ++i) {
    char flow[8];
    std::snprintf(flow, sizeof flow, "T%02d", i);
    pay(flow, "12:00:00");
    // Inserting at the front builds the expected order backwards, from T45 down to T01, because
    // the higher com_no comes first within a tie.
    tied.insert(tied.begin(), flow);
  }
  pay("S1", "08:00:00");
  pay("f9", "11:00:00");
  pay("F9", "10:00:00");
  pay("S1", "13:00:00");
  pay("S2", "07:00:00");
  std::vector<std::string> expected = {"S1", "S2"};
  expected.insert(expected.end(), tied.begin(), tied.end());
  expected.push_back("F9");

  struct Case {
    std::string key;
    int size;
    std::vector<std::string> all;
  } cases[] = {
      {"", 7, expected},
      {"", 20, expected},
      {"", 48, expected},
      {"T0", 3, {"T09", "T08", "T07", "T06", "T05", "T04", "T03", "T02", "T01"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> listed;
    // The loop ends at the first empty page; the limit of 60 stops it if pages kept repeating.
    // There are 48 bills, so the size of 48 fills one page exactly and the second must be empty,
    // as must the fourth page of the nine "T0" bills by 3.
    for (int index = 1; index <= 60; ++index) {
      std::vector<std::string> page = Flows(Page(c.key, "today", c.size, index));
      EXPECT_LE(page.size(), static_cast<size_t>(c.size));
      if (page.empty()) break;
      for (auto& f : page) {
        // The bill written as "f9" and "F9" may be listed in either spelling, so the comparison is
        // made in capitals. The cast is needed because toupper is undefined for negative char
        // values.
        for (char& ch : f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        listed.push_back(f);
      }
    }
    EXPECT_THAT(listed, ElementsAreArray(c.all)) << "[" << c.key << "] by " << c.size;
  }
  // Each bill's sum covers all its lines, whatever their dates.
  Json first = Page("", "today", 1, 1);
  ASSERT_EQ(first.size(), 1u);
  // S1 has two lines of 10, and the one at 08:00 counts in the sum even though the 13:00 line
  // alone decides the rank.
  EXPECT_EQ(first[0]["pay_amount"], 20);
}

}  // namespace
}  // namespace zavropos::sale::testing
