// The upload pass against the fake back office, over bills the tests write into sale.db: each
// bill is sent once, also across interrupted and concurrent passes; a refused bill holds up
// nothing else; old sent rows are cleared, unsent ones kept.
#include "zavropos/app/initialize/dataexchange/upload.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"

// ThreadSanitizer looks this hook up by its exact C name at start-up, so neither the name nor the
// C linkage may change. The returned line mutes race reports whose stack passes through the HTTP
// library's shared object; in a build without the sanitizer nothing calls it.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::dataexchange {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::json;

// Seconds before now, as text in the layout of the date columns. A negative argument gives a
// future time: ago(-24h) is this time tomorrow.
std::string ago(std::chrono::seconds s) {
  return gfunc::FormatLayout(os::Now() - s, "%Y-%m-%d %H:%M:%S");
}

// Gives each test open till databases, a fake page reachable through gvar::WindowContext and no
// remembered refusals. Tests write rows with bill(), run DataUpload() and then compare what fake_
// accepted with what sale.db still holds as unsent.
class UploadPass : public xtest::ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    xtest::OpenTillDatabases();
    gvar::WindowContext.store(&page_);
    // Refusal counts outlive a single pass, so without this reset a bill refused in an earlier
    // test could reach the notice too soon here.
    ResetUploadRefusalsForTest();
    http::TimeLimits short_;
    short_.fixedSeconds = 2;
    http::SetTimeLimitsForTest(short_);
  }
  // The global pointer to page_ is cleared only once the page is idle, and before the fixture that
  // owns the page is destroyed. The time limits go back to their defaults so that other tests
  // don't inherit the short ones.
  void TearDown() override {
    fake_.Release();
    http::SetTimeLimitsForTest({});
    page_.WaitIdle();
    gvar::WindowContext.store(nullptr);
    xtest::CloseTillDatabases();
    ExchangeTest::TearDown();
  }
  // A finished bill: `lines` sale lines and two payment rows, saved `age` ago.
  void bill(const std::string& flowNo, std::chrono::seconds age = std::chrono::seconds(60),
            int lines = 2, bool member = false) {
    // The ASSERT_ macros below return from this helper only; a failed insert marks the test as
    // failed, but its body runs on.
    auto sale = db::SaleDb();
    for (int i = 0; i < lines; ++i) {
      model::TRmSaleflow l;
      l.FlowNo = flowNo;
      l.FlowId = static_cast<float>(i + 1);
      l.BranchNo = "0001";
      l.ItemNo = "10000" + std::to_string(i + 1);
      l.SaleQnty = 1;
      l.SalePrice = 2.5f;
      l.SaleMoney = 2.5f;
      // The age decides whether a bill is due: the default of 60 seconds is past the 5 second
      // limit, while 3 seconds is not.
      l.OperDate = ago(age);
      l.ComFlag = "0";
      ASSERT_TRUE(sale->Insert(l).ok());
    }
    for (const char* way : {"RMB", "WXF"}) {
      model::TRmPayflow p;
      p.FlowNo = flowNo;
      // RMB becomes payment row 1 and WXF row 2, both under the same flow number.
      p.FlowId = way[0] == 'R' ? 1 : 2;
      p.BranchNo = "0001";
      p.PayWay = way;
      p.Memo = way;
      p.PayAmount = 2.5f;
      p.OperId = "1001";
      p.OperDate = ago(age);
      p.ComFlag = "0";
      ASSERT_TRUE(sale->Insert(p).ok());
    }
    if (member) {
      model::TRmVipAcclist v;
      v.FlowNo = flowNo;
      v.CardId = "V1";
      v.AccNum = 5;
      v.OperDate = ago(age);
      ASSERT_TRUE(sale->Insert(v).ok());
    }
  }
  // A failed query returns -1, which no expected count equals, so the caller's comparison fails as
  // well.
  int64_t count(const std::string& sql) {
    auto v = db::SaleDb()->QueryValue(sql);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
  int64_t unsent() {
    // Counts payment rows, not bills, so one unsent bill counts as 2. The ifnull matters because a
    // NULL flag compared with '1' gives NULL, and the row would be left out.
    return count("select count(*) from t_rm_payflow where ifnull(com_flag,'') <> '1'");
  }

  webshell::testing::FakePage page_;
};

TEST_F(UploadPass, NothingUnsentMakesNoRequest) {
  auto r = DataUpload();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "");
  EXPECT_TRUE(fake_.Requests().empty());
}

TEST_F(UploadPass, EachBillOnceWithItsFourPartsThenMarkedSent) {
  bill("00011001260101000001", std::chrono::seconds(60), 2, true);
  bill("00011001260101000002");
  bill("00011001260101000003", std::chrono::seconds(3));  // still being saved
  auto r = DataUpload();
  EXPECT_EQ(r.Code, 200) << r.Msg;
  auto sent = fake_.AcceptedBills();
  EXPECT_EQ(sent,
            (std::map<std::string, int>{{"00011001260101000001", 1}, {"00011001260101000002", 1}}));
  auto uploads = fake_.SaleUploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0]["SaleFlow"].size(), 2u);
  EXPECT_EQ(uploads[0]["Payflow"].size(), 2u) << "two payment rows, one bill";
  EXPECT_EQ(uploads[0]["VipAccFlow"].size(), 1u);
  EXPECT_EQ(uploads[1]["VipAccFlow"], Json::array()) << "an empty part is []";
  EXPECT_EQ(uploads[0]["LotteryLloss"], Json::array());
  EXPECT_EQ(uploads[0]["Payflow"][0]["pay_name"], "");
  EXPECT_TRUE(uploads[0]["SaleFlow"][0].contains("ItemPkId"));
  EXPECT_EQ(unsent(), 2) << "only the young bill is left";

  // Only the request log is emptied; the accepted counts stay, which is why the first bill is
  // still expected at 1 below.
  fake_.ClearRequests();
  r = DataUpload();
  EXPECT_EQ(fake_.AcceptedBills()["00011001260101000001"], 1) << "never sent again";
  EXPECT_TRUE(fake_.RequestsTo("//api/ZavroPos/UploadSaleData").empty());
}

TEST_F(UploadPass, ABillDatedAheadOfTheClockIsSentInTheFirstPassAndLogged) {
  bill("00011001260101000011", -std::chrono::hours(24));       // the clock ran a day ahead
  bill("00011001260101000012", -std::chrono::hours(24 * 365));  // a year ahead
  bill("00011001260101000013", std::chrono::seconds(3));         // still being saved
  auto r = DataUpload();
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(fake_.AcceptedBills(),
            (std::map<std::string, int>{{"00011001260101000011", 1}, {"00011001260101000012", 1}}));
  EXPECT_EQ(unsent(), 2) << "only the young bill is left";
  const std::string info = Infos();
  EXPECT_NE(info.find("单号[00011001260101000011]的日期["), std::string::npos) << info;
  EXPECT_NE(info.find("单号[00011001260101000012]的日期["), std::string::npos) << info;
  EXPECT_EQ(info.find("单号[00011001260101000013]的日期["), std::string::npos) << info;
}

TEST_F(UploadPass, AnInterruptedPassIsRepeatedWithoutSendingABillTwice) {
  using How = fakes::FakeBackofficeExchange::Interrupt;
  for (How how : {How::Status500, How::NoAnswer}) {
    // A different prefix in each round keeps the flow numbers apart, because the accepted bills
    // add up over both rounds.
    const std::string p = how == How::Status500 ? "S" : "T";
    for (int i = 1; i <= 5; ++i) bill(p + std::to_string(i));
    fake_.InterruptBill(p + "3", how);
    auto first = DataUpload();
    fake_.Release();
    EXPECT_EQ(first.Code, 0);
    EXPECT_EQ(first.Msg, "单号[" + p + "3]销售数据上传失败!");
    auto sent = fake_.AcceptedBills();
    EXPECT_EQ(sent.count(p + "2"), 1u);
    EXPECT_EQ(sent.count(p + "4"), 0u) << "the pass ended at the interrupted bill";
    EXPECT_TRUE(fake_.PosAccountUploads().empty());
    // The repeat has to send only bills 3 to 5, as 1 and 2 were marked before the interruption.
    auto again = DataUpload();
    EXPECT_EQ(again.Code, 200) << again.Msg;
  }
  auto sent = fake_.AcceptedBills();
  // Two rounds of five bills; a bill sent again would show as a count of 2 in the loop below.
  EXPECT_EQ(sent.size(), 10u);
  for (const auto& [flow, n] : sent) EXPECT_EQ(n, 1) << flow;
  EXPECT_EQ(unsent(), 0);
}

TEST_F(UploadPass, ConcurrentPassesNeverSendABillTwice) {
  // The numbers run from C100 to C119, all of one length, so text order is also number order.
  for (int i = 0; i < 20; ++i) bill("C" + std::to_string(100 + i));
  std::vector<std::thread> passes;
  for (int i = 0; i < 4; ++i) passes.emplace_back([] { DataUpload(); });
  for (auto& t : passes) t.join();
  auto sent = fake_.AcceptedBills();
  EXPECT_EQ(sent.size(), 20u);
  for (const auto& [flow, n] : sent) EXPECT_EQ(n, 1) << flow;
  // Counts the uploads themselves, so a repeated request would show here too.
  EXPECT_EQ(fake_.SaleUploads().size(), 20u);
}

TEST_F(UploadPass, ARefusedBillHoldsUpNothingElseAndIsToldAfterAFewPasses) {
  // R1 sorts before R2, so the refused bill comes first and R2 shows that the pass went on after
  // it.
  bill("R1");
  bill("R2");
  model::TRmPosAccount a;
  a.BranchNo = "0001";
  a.PosNo = "1001";
  a.CashierId = "1001";
  a.OperDate = ago(std::chrono::seconds(100));
  ASSERT_TRUE(db::SaleDb()->Insert(a).ok());
  model::TRmOperatorLog log;
  log.OperDate = ago(std::chrono::seconds(100));
  log.CashierNo = "1001";
  log.OperType = "01";
  ASSERT_TRUE(db::SaleDb()->Insert(log).ok());
  fake_.RefuseBill("R1", "单据重复");

  for (int pass = 1; pass <= kRefusalsBeforeNotice; ++pass) {
    auto r = DataUpload();
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Msg, "单号[R1]销售数据上传失败!");
  }
  EXPECT_EQ(fake_.AcceptedBills(), (std::map<std::string, int>{{"R2", 1}}));
  EXPECT_EQ(fake_.PosAccountUploads().size(), 1u) << "sent in the first pass, then marked";
  EXPECT_EQ(fake_.OperatorLogUploads().size(), 1u);
  EXPECT_NE(Errors().find("单号[R1]销售数据上传失败,单据重复"), std::string::npos);
  int told = 0;
  for (const auto& [name, args] : xtest::ReceivedAll(page_)) {
    // The && keeps at("Data") from being read, and from throwing, on messages other than ShowMsg.
    if (args.at(0).value("FuncId", "") == "ShowMsg" &&
        args.at(0).at("Data") == "单号[R1]销售数据上传失败!") {
      ++told;
    }
  }
  EXPECT_EQ(told, 1) << "told once, after the third refused pass";

  // An empty reason lifts the refusal, so the next pass delivers R1.
  fake_.RefuseBill("R1", "");
  EXPECT_EQ(DataUpload().Code, 200);
  EXPECT_EQ(fake_.AcceptedBills()["R1"], 1);
}

TEST_F(UploadPass, CashAccountAnsweredInQuotesIsRefused) {
  model::TRmPosAccount a;
  a.BranchNo = "0001";
  a.PosNo = "1001";
  a.CashierId = "1001";
  ASSERT_TRUE(db::SaleDb()->Insert(a).ok());
  // The raw string keeps the quotes as part of the reply, so the body is "success" with its
  // quotes, not the bare word.
  fake_.SetPosAccountReply(R"("success")");
  auto r = DataUpload();
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Msg, "上传对账记录失败,上传失败");
  // The record stays unmarked, which is what lets the next pass send it again.
  EXPECT_EQ(count("select count(*) from t_rm_pos_account where com_flag = '1'"), 0);
  fake_.SetPosAccountReply("success");
  EXPECT_EQ(DataUpload().Code, 200);
  EXPECT_EQ(count("select count(*) from t_rm_pos_account where com_flag = '1'"), 1);
}

TEST_F(UploadPass, OldSentRowsAreClearedUnsentOnesKept) {
  auto sale = db::SaleDb();
  // An SQL expression, not a value: it is spliced unquoted into the updates below. Eight days lies
  // just past the 7 day limit, counted from the database's UTC date as the clearing does.
  const char* old = "date('now', '-8 days') || ' 10:00:00'";
  bill("OLD-SENT");
  bill("OLD-UNSENT", std::chrono::seconds(60), 1, true);
  bill("OLD-SENT-VIP", std::chrono::seconds(60), 1, true);
  for (const char* t : {"t_rm_saleflow", "t_rm_payflow", "t_rm_vip_acclist"}) {
    ASSERT_TRUE(sale->Exec(std::string("update ") + t + " set oper_date = " + old).ok());
  }
  // The pattern matches OLD-SENT and OLD-SENT-VIP but not OLD-UNSENT.
  ASSERT_TRUE(
      sale->Exec("update t_rm_payflow set com_flag = '1' where flow_no like 'OLD-SENT%'").ok());
  ASSERT_TRUE(
      sale->Exec("update t_rm_saleflow set com_flag = '1' where flow_no like 'OLD-SENT%'").ok());
  model::TRmOperatorLog log;
  // One day outside the 35 day window of the operator log, and not marked as sent, so the row is
  // neither uploaded nor cleared.
  log.OperDate = ago(std::chrono::hours(24 * 36));
  log.CashierNo = "1001";
  log.OperType = "01";
  ASSERT_TRUE(sale->Insert(log).ok());

  // The refusal keeps this bill unsent through the whole pass, so its rows are checked as those of
  // an unsent bill.
  fake_.RefuseBill("OLD-UNSENT", "不收");
  DataUpload();
  EXPECT_EQ(count("select count(*) from t_rm_payflow where flow_no like 'OLD-SENT%'"), 0);
  EXPECT_EQ(count("select count(*) from t_rm_payflow where flow_no = 'OLD-UNSENT'"), 2);
  EXPECT_EQ(count("select count(*) from t_rm_vip_acclist where flow_no = 'OLD-UNSENT'"), 1)
      << "the member lines of an unsent bill stay";
  // This member row goes because both payment rows of its bill are marked as sent; its own flag
  // was never set here.
  EXPECT_EQ(count("select count(*) from t_rm_vip_acclist where flow_no = 'OLD-SENT-VIP'"), 0);
  EXPECT_EQ(count("select count(*) from t_rm_operator_log"), 1) << "36 days old: kept";
  EXPECT_TRUE(fake_.OperatorLogUploads().empty()) << "and not sent";
}

}  // namespace
}  // namespace zavropos::dataexchange
