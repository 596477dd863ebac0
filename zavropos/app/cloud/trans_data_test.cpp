// The cloud upload run against the fake platform over loopback, with real sale.db and item.db
// files: the bill page it sends, which marks each answer leaves, the arrival check, the cash
// accounts and the operator log, and the progress records of plain and combined runs.
#include "zavropos/app/cloud/trans_data.h"

#include <gmock/gmock.h>

#include <chrono>
#include <mutex>

#include "platform/os/clock.h"
#include "tests/fakes/cloud/fake_cloud_data.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"

namespace zavropos::cloud {
namespace {

using dataexchange::TransParam;
using fakes::FakeCloudData;
using testing::CloudTest;

struct PayRow {
  const char* flow;
  const char* sellWay;
  const char* payWay;
  double amount;
  const char* memo = "";
  const char* card = "";
};

class TransDataTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    dataexchange::xtest::OpenTillDatabases();
    LogIn();
    gvar::IsOnline = true;
    gvar::CurClientId = 5;
    auto impl = std::make_unique<TransDataCyImpl>();
    impl_ = impl.get();
    dataexchange::TransDataApi.ResetForTest();
    dataexchange::TransDataApi.Set(std::move(impl));
    model::TBdPaymentInfo rmb, wx;
    rmb.PayWay = "RMB";
    rmb.PkId = 11;
    rmb.PayCode = "01";
    rmb.PayName = "人民币";
    rmb.Rate = 1;
    rmb.CurrId = 1;
    rmb.CurrCode = "CNY";
    rmb.CurrName = "人民币";
    wx.PayWay = "QWX";
    wx.PkId = 12;
    wx.PayCode = "WX";
    wx.PayName = "微信";
    gfunc::PayWayList.Set({rmb, wx});
  }
  void TearDown() override {
    impl_->WaitArrivalChecksForTest();
    dataexchange::TransDataApi.ResetForTest();
    dataexchange::ResetExchangeStateForTest();
    dataexchange::xtest::CloseTillDatabases();
    gvar::IsOnline = false;
    CloudTest::TearDown();
  }

  void addPay(const PayRow& r, const char* cardId = "", const char* saleMan = "") {
    model::TRmPayflow p;
    p.FlowNo = r.flow;
    p.FlowId = static_cast<float>(++payRow_);
    p.BranchNo = "0001";
    p.SellWay = r.sellWay;
    p.SaleAmount = r.amount;
    p.PayWay = r.payWay;
    p.PayAmount = r.amount;
    p.Memo = r.memo;
    p.PayCard = r.card;
    p.CardId = cardId;
    p.CardNo = *cardId ? "C9001" : "";
    p.SaleMan = saleMan;
    p.OperId = "1001";
    p.OperPkId = 71;
    p.OperDate = "2026-12-27 10:00:00";
    p.PayWayPkId = std::string(r.payWay) == "QWX" ? 12 : 11;
    p.ComFlag = "0";
    p.AccFlag = "1";
    ASSERT_TRUE(db::SaleDb()->Insert(p).ok());
  }
  void addSale(const char* flow, const char* item, const char* sellWay, double qty, double money,
               int64_t itemPkId, const char* specFlag = "") {
    model::TRmSaleflow s;
    s.FlowNo = flow;
    s.FlowId = static_cast<float>(++saleRow_);
    s.BranchNo = "0001";
    s.ItemNo = item;
    s.SaleQnty = static_cast<float>(qty);
    s.SalePrice = static_cast<float>(money / (qty == 0 ? 1 : qty));
    s.SourcePrice = s.SalePrice;
    s.SaleMoney = static_cast<float>(money);
    s.SellWay = sellWay;
    s.SpecFlag = specFlag;
    s.ItemPkId = itemPkId;
    s.OperDate = "2026-12-27 10:00:00";
    s.ComFlag = "0";
    ASSERT_TRUE(db::SaleDb()->Insert(s).ok());
  }
  // A cash bill of one line.
  void addCashBill(const std::string& flow) {
    addPay({flow.c_str(), "A", "RMB", 3});
    addSale(flow.c_str(), "I1", "A", 1, 3, 1);
  }
  std::string mark(const std::string& table, const std::string& flow) {
    auto v = db::SaleDb()->QueryValue(
        "select group_concat(distinct ifnull(com_flag, 'N')) from " + table + " where flow_no = ?",
        {flow});
    return v.ok() ? db::ValueText(*v) : "?";
  }
  // One upload run through the exchange control, to its end; the records it reported.
  std::vector<TransParam> upload(bool combined = false) {
    std::vector<TransParam> seen;
    std::mutex m;
    EXPECT_TRUE(dataexchange::Upload(
        0,
        [&](const TransParam& p) {
          std::lock_guard lock(m);
          seen.push_back(p);
        },
        false, combined));
    dataexchange::UploadWait.Wait();
    impl_->WaitArrivalChecksForTest();
    return seen;
  }

  TransDataCyImpl* impl_ = nullptr;
  FakeCloudData data_{platform_};
  int payRow_ = 0, saleRow_ = 0;
};

TEST_F(TransDataTest, TheBillPageCarriesEveryTenderRuleTheMemberTheSalespersonAndTheReturn) {
  model::TRmSaleman man;
  man.BranchNo = "0001";
  man.SaleId = "07";
  man.SaleName = "小王";
  ASSERT_TRUE(db::ItemDb()->Insert(man).ok());
  model::TBdItemInfo item;
  item.ItemNo = "I1";
  item.ItemName = "可乐";
  item.ItemClsno = "0102";
  item.SupPkId = 77;
  item.VipDis = "1";
  item.AllowPro = "1";
  item.EnDis = "0";
  item.EnGift = "1";
  item.ChangePrice = "0";
  ASSERT_TRUE(db::ItemDb()->Insert(item).ok());

  for (const PayRow& r :
       {PayRow{"B1", "A", "QWX", 10, "4200/x"}, PayRow{"B1", "A", "QZF", 1, "2088"},
        PayRow{"B1", "A", "QUP", 1, "6222"}, PayRow{"B1", "A", "CRD", 1, "12/x/A"},
        PayRow{"B1", "A", "CRD", 1, "12/x", "CARD-9"}, PayRow{"B1", "A", "WXF", 1, "wx-1"},
        PayRow{"B1", "A", "ZFB", 1, "zfb-1"}, PayRow{"B1", "A", "SAV", 1, "", "C9001"},
        PayRow{"B1", "D", "CHG", -2}})
    addPay(r, "9001", "07");
  addSale("B1", "I1", "A", 2, 10, 255, "PV");
  addSale("B1", "NOPE", "C", 1, 5, -31);
  addPay({"R1", "B", "QWX", 5, "4200/x"});
  addSale("R1", "I1", "B", 1, 5, 255);
  addSale("R1", "I1", "B", 0, 0, 255);

  upload();
  auto pages = data_.CommitPages();
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  ASSERT_EQ(page.size(), 2u);
  const auto& sale = page[0]["BillNo"] == "B1" ? page[0] : page[1];
  const auto& ret = page[0]["BillNo"] == "B1" ? page[1] : page[0];
  struct Case {
    const FakeCloudData::Json* bill;
    const char* pointer;
    const char* json;
  };
  const Case cases[] = {
      {&sale, "/ClientCode", R"("5")"},
      {&sale, "/SaleWay", "0"},
      {&sale, "/SaleMoney", "10"},
      {&sale, "/HexMemberId", R"("2329")"},
      {&sale, "/MemberCode", R"("C9001")"},
      {&sale, "/OperatorId", "71"},
      {&sale, "/SalemanCode", R"("07")"},
      {&sale, "/SalemanName", R"("小王")"},
      {&sale, "/IsCountScore", R"("1")"},
      {&sale, "/PayFlows/0/PayCardNo", R"("WX_4200")"},
      {&sale, "/PayFlows/0/PayCardType", R"("WX")"},
      {&sale, "/PayFlows/0/PaymentCode", R"("WX")"},
      {&sale, "/PayFlows/0/PayMemberId", "9001"},
      {&sale, "/PayFlows/1/PayCardNo", R"("ALI_2088")"},
      {&sale, "/PayFlows/1/PayCardType", R"("ALI")"},
      {&sale, "/PayFlows/1/CurrencyCode", R"("CNY")"},
      {&sale, "/PayFlows/2/PayCardNo", R"("UNIONPAY_6222")"},
      {&sale, "/PayFlows/3/PayCardNo", R"("ALI_12")"},
      {&sale, "/PayFlows/3/PayCardType", R"("")"},
      {&sale, "/PayFlows/4/PayCardNo", R"("CARD-9")"},
      {&sale, "/PayFlows/5/PayCardNo", R"("wx-1")"},
      {&sale, "/PayFlows/6/PayCardNo", R"("zfb-1")"},
      {&sale, "/PayFlows/7/PayCardNo", R"("C9001")"},
      {&sale, "/PayFlows/8/PayFlag", "1"},
      {&sale, "/PayFlows/8/PayAmt", "-2"},
      {&sale, "/PayFlows/8/RowNo", "9"},
      {&sale, "/SaleFlows/0/HexItemId", R"("ff")"},
      {&sale, "/SaleFlows/0/CategoryCode", R"("0102")"},
      {&sale, "/SaleFlows/0/VendorId", "77"},
      {&sale, "/SaleFlows/0/AllowMemberDiscount", "true"},
      {&sale, "/SaleFlows/0/AllowDiscount", "false"},
      {&sale, "/SaleFlows/0/AllowGive", "true"},
      {&sale, "/SaleFlows/0/DiscountType", "1"},
      {&sale, "/SaleFlows/0/Qty", "2"},
      {&sale, "/SaleFlows/0/ItemDetails", "null"},
      {&sale, "/SaleFlows/1/HexItemId", R"("-1f")"},
      {&sale, "/SaleFlows/1/DiscountType", "5"},
      {&sale, "/SaleFlows/1/CategoryCode", R"("")"},
      {&sale, "/SaleFlows/1/AllowPromotion", "false"},
      {&ret, "/SaleWay", "1"},
      {&ret, "/SaleMoney", "-5"},
      {&ret, "/HexMemberId", R"("")"},
      {&ret, "/MemberCode", R"("")"},
      {&ret, "/SalemanName", R"("")"},
      {&ret, "/PayFlows/0/PayAmt", "-5"},
      {&ret, "/PayFlows/0/PayCardNo", R"("WX_")"},
      {&ret, "/PayFlows/0/PayMemberId", "0"},
      {&ret, "/SaleFlows/0/Qty", "-1"},
      {&ret, "/SaleFlows/0/Amount", "-5"},
      {&ret, "/SaleFlows/1/Qty", "0"},
      {&ret, "/SaleFlows/1/Amount", "0"},
  };
  for (const Case& c : cases) {
    const auto ptr = FakeCloudData::Json::json_pointer(c.pointer);
    ASSERT_TRUE(c.bill->contains(ptr)) << c.pointer;
    EXPECT_EQ(c.bill->at(ptr).dump(), c.json) << (*c.bill)["BillNo"] << c.pointer;
  }
  EXPECT_EQ(mark("t_rm_payflow", "B1"), "2");
  EXPECT_EQ(mark("t_rm_saleflow", "R1"), "2");
}

TEST_F(TransDataTest, EachCommitAnswerLeavesTheMarksItSays) {
  struct Case {
    const char* name;
    FakeCloudData::Commit mode;
    int firstN;
    bool refused;
    int pages;           // bill/commit requests of the run
    int sentAfterRun;    // bills left at "1" or "2"
    int resultAfterRun;  // UploadResult
  };
  const Case cases[] = {
      {"all taken", FakeCloudData::Commit::All, 0, false, 2, 25, 2},
      {"15 of each page taken", FakeCloudData::Commit::FirstN, 15, false, 2, 20, 2},
      {"none taken", FakeCloudData::Commit::FirstN, 0, false, 2, 0, 2},
      {"already uploaded", FakeCloudData::Commit::AlreadyUploaded, 0, false, 2, 25, 2},
      {"refused", FakeCloudData::Commit::All, 0, true, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
    FakeCloudData data(platform_);
    data.SetCommit(c.mode, c.firstN);
    data.SetArrivalNamesNone(true);  // the marks stay as the commit left them
    if (c.refused) data.Fail("bill/commit", 1, R"({"Code":7,"Message":"门店已停用","Data":null})");
    for (int i = 0; i < 25; ++i) addCashBill("F" + std::to_string(100 + i));
    const size_t before = platform_.OpenedOf("bill/commit").size();
    auto records = upload();
    EXPECT_EQ(static_cast<int>(platform_.OpenedOf("bill/commit").size() - before), c.pages);
    auto sent = db::SaleDb()->QueryValue(
        "select count(distinct flow_no) from t_rm_payflow where com_flag in ('1', '2')");
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(db::ValueText(*sent), std::to_string(c.sentAfterRun));
    auto saleMarks = db::SaleDb()->QueryValue(
        "select count(*) from t_rm_saleflow s join t_rm_payflow p on p.flow_no = s.flow_no "
        "where ifnull(s.com_flag, '') <> ifnull(p.com_flag, '')");
    EXPECT_EQ(db::ValueText(*saleMarks), "0") << "both tables carry one mark per bill";
    EXPECT_EQ(dataexchange::UploadResult.load(), c.resultAfterRun);
    bool ended = false;
    for (const auto& r : records) {
      if (r.ItemCode != "Orders" || r.ExecCode != "5") continue;
      ended = true;
      EXPECT_EQ(r.Msg, c.refused ? "上传销售数据 出错" : "上传销售数据 完成");
      EXPECT_EQ(r.MsgType, c.refused ? "1" : "0");
    }
    EXPECT_TRUE(ended);
  }
}

TEST_F(TransDataTest, TheSecondRunSendsWhatTheFirstLeftPendingAndNothingTwice) {
  data_.SetCommit(FakeCloudData::Commit::FirstN, 15);
  for (int i = 0; i < 20; ++i) addCashBill("G" + std::to_string(100 + i));
  upload();
  ASSERT_EQ(data_.CommitPages().size(), 1u);
  data_.SetCommit(FakeCloudData::Commit::All);
  upload();
  auto pages = data_.CommitPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].size(), 5u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(data_.Taken("G" + std::to_string(100 + i)), 1) << i;
  upload();
  EXPECT_EQ(data_.CommitPages().size(), 2u) << "nothing pending: no request";
}

TEST_F(TransDataTest, TheArrivalCheckConfirmsTakenBillsAndSendsBackWhatThePlatformLacks) {
  addCashBill("A1");
  addCashBill("A2");
  upload();
  EXPECT_EQ(mark("t_rm_payflow", "A1"), "2");
  EXPECT_EQ(mark("t_rm_saleflow", "A2"), "2");
  // A bill marked sent that the platform never took goes back to pending, and is sent again.
  addCashBill("A3");
  ASSERT_TRUE(
      db::SaleDb()->Exec("update t_rm_payflow set com_flag = '1' where flow_no = 'A3'").ok());
  ASSERT_TRUE(
      db::SaleDb()->Exec("update t_rm_saleflow set com_flag = '1' where flow_no = 'A3'").ok());
  data_.SetCommit(FakeCloudData::Commit::FirstN, 0);
  upload();
  EXPECT_EQ(mark("t_rm_payflow", "A3"), "0");
  EXPECT_EQ(mark("t_rm_saleflow", "A3"), "0");
  data_.SetCommit(FakeCloudData::Commit::All);
  upload();
  EXPECT_EQ(mark("t_rm_payflow", "A3"), "2");
  EXPECT_EQ(data_.Taken("A1"), 1);
}

TEST_F(TransDataTest, FortyFiveSentBillsAreAskedAboutInPassesOfTwenty) {
  for (int i = 0; i < 45; ++i) addCashBill("P" + std::to_string(100 + i));
  upload();
  auto questions = data_.ArrivalQuestions();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].size(), 20u);
  EXPECT_EQ(questions[1].size(), 20u);
  EXPECT_EQ(questions[2].size(), 5u);
  auto confirmed = db::SaleDb()->QueryValue(
      "select count(distinct flow_no) from t_rm_payflow where com_flag = '2'");
  EXPECT_EQ(db::ValueText(*confirmed), "45");
}

TEST_F(TransDataTest, TheArrivalAnswerMovesOnlyTheMarksItMay) {
  constexpr const char* kExpired = R"({"Code":103,"Message":"会话失效","Data":null})";
  struct Case {
    const char* name;
    const char* first;     // the first answers; later ones are the fake's own, which lists
    const char* second;    // a bill it never took as not committed ("" none)
    const char* expected;  // marks of X1 (was "1"), X2 (was "2"), X3 (was "0")
    size_t requests;
  };
  const Case cases[] = {
      {"arrived in UpBillNo only",
       R"({"Code":0,"Data":{"UpBillNo":["X1","X3"],"BillNo":[],"NoCommitBillNo":[]}})", "", "220",
       1},
      {"not committed: the asked bill goes back, the confirmed one it also names stays",
       R"({"Code":0,"Data":{"BillNo":[],"NoCommitBillNo":["X1","X2"]}})", "", "020", 1},
      {"refused", R"({"Code":8,"Message":"","Data":null})", "", "120", 1},
      {"not JSON", "<html>", "", "120", 1},
      {"session expired once: renewed and asked again", kExpired, "", "020", 2},
      {"session expired twice", kExpired, kExpired, "120", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_payflow").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_saleflow").ok());
    FakeCloudData data(platform_);
    data.Fail("bill/getbillcheckuploaddata", 1, c.first);
    if (*c.second) data.Fail("bill/getbillcheckuploaddata", 2, c.second);
    for (const char* flow : {"X1", "X2", "X3"}) addCashBill(flow);
    for (auto [flow, flag] : {std::pair{"X1", "1"}, std::pair{"X2", "2"}}) {
      for (const char* table : {"t_rm_payflow", "t_rm_saleflow"})
        ASSERT_TRUE(
            db::SaleDb()
                ->Exec(std::string("update ") + table + " set com_flag = ? where flow_no = ?",
                       {flag, flow})
                .ok());
    }
    const size_t before = platform_.OpenedOf("bill/getbillcheckuploaddata").size();
    impl_->CheckOrder();
    EXPECT_EQ(platform_.OpenedOf("bill/getbillcheckuploaddata").size() - before, c.requests);
    for (const char* table : {"t_rm_payflow", "t_rm_saleflow"})
      EXPECT_EQ(mark(table, "X1") + mark(table, "X2") + mark(table, "X3"), c.expected) << table;
  }
}

TEST_F(TransDataTest, AnArrivalAnswerAboutAnotherBillKeepsThatBillConfirmedAndAsksEachPageOnce) {
  // C1 was confirmed long ago; 25 bills wait for their confirmation, two pages of questions.
  addCashBill("C1");
  for (int i = 0; i < 25; ++i) addCashBill("S" + std::to_string(100 + i));
  for (const char* table : {"t_rm_payflow", "t_rm_saleflow"}) {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec(std::string("update ") + table +
                           " set com_flag = case when flow_no = 'C1' then '2' else '1' end")
                    .ok());
  }
  // However often it is asked, the platform answers only about C1 (a stray answer naming a bill
  // nobody asked about); a till that kept asking would meet the fake's own answers after 60.
  for (int attempt = 1; attempt <= 60; ++attempt)
    data_.Fail("bill/getbillcheckuploaddata", attempt,
               R"({"Code":0,"Data":{"BillNo":[],"UpBillNo":[],"NoCommitBillNo":["C1"]}})");
  impl_->CheckOrder();
  EXPECT_EQ(platform_.OpenedOf("bill/getbillcheckuploaddata").size(), 2u)
      << "one question per page of sent bills";
  for (const char* table : {"t_rm_payflow", "t_rm_saleflow"}) {
    EXPECT_EQ(mark(table, "C1"), "2") << table;
    EXPECT_EQ(mark(table, "S100"), "1") << table;
    EXPECT_EQ(mark(table, "S124"), "1") << table;
  }
}

TEST_F(TransDataTest, AnArrivalAnswerNamingNoneEndsTheCheckWithTheBillsStillSent) {
  data_.SetArrivalNamesNone(true);
  for (int i = 0; i < 3; ++i) addCashBill("N" + std::to_string(i));
  upload();
  EXPECT_EQ(data_.ArrivalQuestions().size(), 1u);
  EXPECT_EQ(mark("t_rm_payflow", "N0"), "1");
  // The flag is free again: the next run asks again.
  upload();
  EXPECT_EQ(data_.ArrivalQuestions().size(), 2u);
}

TEST_F(TransDataTest, CashAccountsGoOneByOneWithinThirtyDaysAndKeepTheirMarks) {
  const std::string now = gfunc::FormatLayout(os::Now(), "%Y-%m-%d %H:%M:%S");
  const std::string old =
      gfunc::FormatLayout(os::Now() - std::chrono::hours(31 * 24), "%Y-%m-%d %H:%M:%S");
  struct Row {
    const char* shift;
    std::string operDate;
    const char* start;
    const char* comFlag;
  };
  const Row rows[] = {{"S1", now, "2026-12-01 08:00:00", "0"},
                      {"S2", old, "2026-11-01 08:00:00", "0"},
                      {"S3", now, "", "0"},
                      {"S4", now, "2026-12-02 08:00:00", "1"},
                      {"S5", now, "2026-12-03 08:00:00", "0"}};
  for (const Row& r : rows) {
    model::TRmPosAccount a;
    a.BranchNo = "0001";
    a.PosNo = "5";
    a.CashierId = "1001";
    a.OperDate = r.operDate;
    a.StartTime = r.start;
    a.EndTime = "2026-12-27 18:30:00";
    a.SaleAmt = 120.5f;
    a.HandAmt = 100;
    a.ComFlag = r.comFlag;
    a.ShiftNo = r.shift;
    a.BranchPkId = 3;
    a.OperPkId = 71;
    ASSERT_TRUE(db::SaleDb()->Insert(a).ok());
  }
  data_.Fail("bill/upposaccont", 2, R"({"Code":5,"Message":"","Data":null})");
  upload();
  auto sent = data_.Accounts();  // what the platform took: S5 was refused
  ASSERT_EQ(sent.size(), 1u);
  auto& first = sent[0];
  const std::string upAt = first["UpLaodDate"];
  first.erase("UpLaodDate");
  EXPECT_EQ(first.dump(),
            R"({"Id":0,"TenantId":501,"BranchId":3,"PosCode":"5","PosType":"","OperId":71,)"
            R"("OperDate":")" +
                now.substr(0, 10) + "T" + now.substr(11) +
                R"(Z","StartTime":"2026-12-01T08:00:00Z","EndTime":"2026-12-27T18:30:00Z",)"
                R"("SaleAmt":120.5,"HandAmt":100,"UpLaodFlag":0,"Memo":"","ShiftNo":"S1",)"
                R"("RealDate":")" +
                now + R"("})");
  EXPECT_THAT(upAt, ::testing::MatchesRegex(
                        "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?"
                        "(Z|[+-][0-9]{2}:[0-9]{2})"));
  auto flags =
      db::SaleDb()->Query("select shift_no, com_flag from t_rm_pos_account order by shift_no");
  ASSERT_TRUE(flags.ok());
  std::string marks;
  for (const auto& r : *flags) marks += db::ValueText(r.at("com_flag"));
  EXPECT_EQ(marks, "10010") << "S1 sent, S2 too old, S3 unreadable, S4 sent before, S5 refused";
  EXPECT_THAT(logText(), ::testing::HasSubstr("对账数据的StartTime有误!"));
  EXPECT_THAT(logText(), ::testing::HasSubstr("上传收银对账数据失败!"));
}

TEST_F(TransDataTest, AnExpiredSessionOnTheThirdCashAccountLogsInAgainAndSendsTheRest) {
  const std::string now = gfunc::FormatLayout(os::Now(), "%Y-%m-%d %H:%M:%S");
  for (int i = 1; i <= 5; ++i) {
    model::TRmPosAccount a;
    a.BranchNo = "0001";
    a.PosNo = "5";
    a.CashierId = "1001";
    a.OperDate = now;
    a.StartTime = now;
    a.EndTime = now;
    a.ComFlag = "0";
    a.ShiftNo = "S" + std::to_string(i);
    ASSERT_TRUE(db::SaleDb()->Insert(a).ok());
  }
  data_.Fail("bill/upposaccont", 3, R"({"Code":103,"Message":"会话失效","Data":null})");
  const size_t logins = platform_.OpenedOf("login").size();
  upload();
  EXPECT_EQ(platform_.OpenedOf("login").size(), logins + 1);
  EXPECT_EQ(platform_.OpenedOf("bill/upposaccont").size(), 5u);
  auto flags = db::SaleDb()->Query("select com_flag from t_rm_pos_account order by shift_no");
  ASSERT_TRUE(flags.ok());
  std::string marks;
  for (const auto& r : *flags) marks += db::ValueText(r.at("com_flag"));
  EXPECT_EQ(marks, "11011");
  upload();
  EXPECT_EQ(platform_.OpenedOf("bill/upposaccont").size(), 6u) << "the next run sends the third";
}

TEST_F(TransDataTest, TheOperatorLogGoesInPagesOfTwentyAndANullMarkIsNeverSent) {
  const std::string now = gfunc::FormatLayout(os::Now(), "%Y-%m-%d %H:%M:%S");
  for (int i = 0; i < 46; ++i) {
    model::TRmOperatorLog l;
    l.OperDate = now;
    l.CashierNo = "1001";
    l.OperType = "DEL";
    l.Money = 1.25f;
    l.Price = i == 0 ? 2.9f : i == 1 ? -1.5f : 1;
    l.ComFlag = "0";
    l.OperPkId = 71;
    l.PosPkId = 5;
    ASSERT_TRUE(db::SaleDb()->Insert(l).ok());
  }
  ASSERT_TRUE(
      db::SaleDb()->Exec("update t_rm_operator_log set com_flag = null where flow_no = 46").ok());
  upload();
  auto pages = data_.LogPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 20u);
  EXPECT_EQ(pages[1].size(), 20u);
  EXPECT_EQ(pages[2].size(), 5u);
  EXPECT_EQ(pages[0][0].dump(), R"({"OperId":71,"OperType":"DEL","BillNum":2,"Amount":1.25,)"
                                R"("OperDate":")" +
                                    now + R"(","PosClientId":5})");
  EXPECT_EQ(pages[0][1]["BillNum"], -1);
  auto left = db::SaleDb()->QueryValue(
      "select count(*) from t_rm_operator_log where ifnull(com_flag, 'N') <> '1'");
  EXPECT_EQ(db::ValueText(*left), "1");
}

TEST_F(TransDataTest, ARefusedLogPageFailsTheUploadAndStaysForTheNextRun) {
  model::TRmOperatorLog l;
  l.OperDate = gfunc::FormatLayout(os::Now(), "%Y-%m-%d %H:%M:%S");
  l.CashierNo = "1001";
  l.OperType = "DEL";
  l.ComFlag = "0";
  ASSERT_TRUE(db::SaleDb()->Insert(l).ok());
  data_.Fail("system/operatoruploadlog", 1, R"({"Code":9,"Message":"","Data":null})");
  auto records = upload();
  bool failed = false;
  for (const auto& r : records)
    if (r.ItemCode == "OperLog" && r.ExecCode == "5") failed = r.Msg == "上传日志数据 出错";
  EXPECT_TRUE(failed);
  EXPECT_EQ(dataexchange::UploadResult.load(), 3);
  upload();
  EXPECT_EQ(data_.LogPages().size(), 1u);
  auto left =
      db::SaleDb()->QueryValue("select count(*) from t_rm_operator_log where com_flag = '1'");
  EXPECT_EQ(db::ValueText(*left), "1");
}

TEST_F(TransDataTest, ARunReportsThreeStepsAndACombinedRunCountsOnTheSharedCounter) {
  struct Case {
    bool combined;
    int count;
    int start;  // the shared counter before the run
  };
  for (const Case& c : {Case{false, 3, 0}, Case{true, 18, 4}}) {
    SCOPED_TRACE(c.combined);
    {
      std::lock_guard lock(dataexchange::DUCurrentLock);
      dataexchange::DUCurrent = c.start;
    }
    auto records = upload(c.combined);
    ASSERT_EQ(records.size(), 6u);
    int last = c.start;
    std::set<std::string> codes;
    for (const auto& r : records) {
      EXPECT_EQ(r.TransType, "2");
      EXPECT_EQ(r.Count, c.count);
      EXPECT_GE(r.Current, last) << "the counter never goes back";
      last = r.Current;
      codes.insert(r.ItemCode);
    }
    EXPECT_EQ(last, c.start + 3);
    EXPECT_EQ(codes, (std::set<std::string>{"Orders", "Accont", "OperLog"}));
    std::lock_guard lock(dataexchange::UploadStateLock);
    EXPECT_TRUE(dataexchange::UploadIdle);
  }
}

TEST_F(TransDataTest, ACombinedExchangeReachesItsEndOnceThoughTheDownloadFails) {
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    dataexchange::ReSetDUCurrent();
    std::vector<TransParam> seen;
    std::mutex m;
    auto record = [&](const TransParam& p) {
      std::lock_guard lock(m);
      seen.push_back(p);
    };
    ASSERT_TRUE(dataexchange::Upload(0, record, false, true));
    ASSERT_TRUE(dataexchange::Download(kind, record, false, true));
    dataexchange::UploadWait.Wait();
    dataexchange::DownloadWait.Wait();
    impl_->WaitArrivalChecksForTest();
    std::lock_guard lock(m);
    int ends = 0;
    for (const auto& r : seen) {
      EXPECT_EQ(r.Count, 18);
      if (r.Current == r.Count) ++ends;
    }
    EXPECT_EQ(ends, 1) << "exactly the last step ends the exchange";
    EXPECT_EQ(dataexchange::DownloadResult.load(), kind == 2 ? 4 : 3);
    std::lock_guard state(dataexchange::DownloadStateLock);
    EXPECT_TRUE(dataexchange::DownloadIdle);
  }
}

TEST(RecordTimeAsUtcText, TakesOnlyAWholeDateTime) {
  struct Case {
    const char* in;
    const char* out;  // "" refused
  };
  const Case cases[] = {{"2026-12-27 18:30:05", "2026-12-27T18:30:05Z"},
                        {"2024-02-29 00:00:00", "2024-02-29T00:00:00Z"},
                        {"2026-02-29 00:00:00", ""},
                        {"", ""},
                        {"2026-12-27", ""},
                        {"2026-12-27T18:30:05", ""},
                        {"2026-13-01 00:00:00", ""},
                        {"2026-12-27 24:00:00", ""},
                        {"2026-12-27 18:30:05.5", ""}};
  for (const Case& c : cases) {
    std::string out;
    const bool ok = RecordTimeAsUtcText(c.in, out);
    EXPECT_EQ(ok, *c.out != 0) << c.in;
    if (ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

}  // namespace
}  // namespace zavropos::cloud
