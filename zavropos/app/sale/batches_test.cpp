// The batch key and the serial number of a new line, against the back-office fake over loopback:
// the date rules (also with a time of day), one batch applied at once, several opening the batch
// page, the page's search with a batch number that needs escaping, the list's answer forms, and
// duplicate, unknown and undecidable serial numbers.
#include "zavropos/app/sale/batches.h"

#include <gmock/gmock.h>

#include "zavropos/app/sale/backoffice_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

// Builds one batch record as the text of a JSON object with a fixed stock of 5. Callers put the
// brackets and commas round it themselves to make the list the back office answers with.
std::string batchJson(const std::string& no, const std::string& produce, const std::string& valid,
                      int notSaleDays = 0) {
  return Json{{"item_barcode", no},
              {"produce_date", produce},
              {"valid_date", valid},
              {"stock_qty", 5},
              {"not_sale_days", notSaleDays}}
      .dump();
}

// Fixture with a pinned clock and four items. BT has stock type P and is open to the batch key,
// STD is a standard item the key refuses, and scanning SN1 or SN2 brings up the serial-number
// page.
class BatchTest : public BackOfficeSaleTest {
 protected:
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    // Today is 15 June 2026, in the morning.
    os::SetClockForTest([] { return os::FromLocal(2026, 6, 15, 9, 30, 0); });
    Catalogue({{"BT", "批次商品", 5.0f},
               {"STD", "标准商品", 2.0f},
               {"SN1", "手机", 999.0f, "0", "0", {}, "0", "", "", "1"},
               {"SN2", "平板", 1999.0f, "0", "0", {}, "0", "", "", "1"}});
    SetItem("BT", "stock_type", "P");
  }
  void TearDown() override {
    // The clock override is global, so it is cleared here; otherwise the pinned date would reach
    // tests that run later.
    os::SetClockForTest(nullptr);
    BackOfficeSaleTest::TearDown();
  }
  // The serial-number page answers these numbers in turn ("" cancels), then cancels.
  void SerialAnswers(std::vector<std::string> numbers) {
    // The queue is held by a shared pointer because the handler outlives this call and, being a
    // non-mutable lambda, could not erase from a vector it held by value.
    auto left = std::make_shared<std::vector<std::string>>(std::move(numbers));
    std::lock_guard lock(pages_->mu);
    // Assigning replaces the former script along with any numbers still left in it. With {"A100",
    // "A101"} the first call answers A100, the second A101, and a third gives Cancel with an empty
    // ItemSn.
    pages_->scripts["SetItemSn"] = [left](const Json&) {
      std::string sn = left->empty() ? "" : left->front();
      if (!left->empty()) left->erase(left->begin());
      return PageAnswer{200, "序列号",
                        Json{{"DialogResult", sn.empty() ? "Cancel" : "OK"}, {"ItemSn", sn}}};
    };
  }
  // Returns a snapshot, so it has to be called again after each key. With no line selected, at()
  // throws (a RowIndex of -1 becomes a huge index) and the test fails instead of reading outside
  // the list.
  SaleFlow Selected() {
    auto b = Bill();
    return b.SaleList.at(b.RowIndex);
  }
};

// Calls the check directly, without a scan or a key. The days left are counted by date alone: with
// a limit of 10, 24 June (9 days) and 25 June (10 days) are refused, while 26 June (11 days)
// passes. A missing expiry counts as already past: it is refused as earlier than a given
// production date, and with neither date it brings the expiry question, or a plain refusal once a
// limit is set.
TEST_F(BatchTest, TheDateRulesOfABatch) {
  struct Row {
    const char* name;
    std::string produce, valid;
    int notSaleDays;
    std::string answer;  // of the expiry question
    bool ok;
    // The outcome's text and the last box shown. They differ for an expired batch: the box asks
    // whether to go on, No returns a statement without the question, and Yes returns no text
    // although the box was shown.
    std::string msg, box;
  } rows[] = {
      {"produced after expiry", "2026-06-10", "2026-06-01", 0, "", false, "生产日期不能大于有效期!",
       "生产日期不能大于有效期!"},
      {"no expiry but a production date", "2026-06-01", "", 0, "", false, "生产日期不能大于有效期!",
       "生产日期不能大于有效期!"},
      {"produced tomorrow", "2026-06-16", "2026-12-31", 0, "", false, "生产日期不能大于当前日期!",
       "生产日期不能大于当前日期!"},
      {"produced later today, by its time of day", "2026-06-15 23:59:59", "2026-12-31 00:00:00", 0,
       "", true, "", ""},
      {"expiry 9 days ahead within 10", "2026-06-01", "2026-06-24", 10, "", false,
       "批次[B1]已经到了设置的剩余天数,不允许销售!", "批次[B1]已经到了设置的剩余天数,不允许销售!"},
      {"expiry 10 days ahead, at midnight", "2026-06-01", "2026-06-25 00:00:00", 10, "", false,
       "批次[B1]已经到了设置的剩余天数,不允许销售!", "批次[B1]已经到了设置的剩余天数,不允许销售!"},
      {"expiry 11 days ahead", "2026-06-01", "2026-06-26 08:00:00", 10, "", true, "", ""},
      {"expired yesterday, No", "2026-06-01", "2026-06-14", 0, "No", false,
       "批次[B1]有效期已小于当前日期!", "批次[B1]有效期已小于当前日期,是否继续?"},
      {"expired yesterday, Yes", "2026-06-01", "2026-06-14 23:00:00", 0, "Yes", true, "",
       "批次[B1]有效期已小于当前日期,是否继续?"},
      {"neither date", "", "", 0, "Yes", true, "", "批次[B1]有效期已小于当前日期,是否继续?"},
      {"neither date with a limit", "", "", 3, "", false,
       "批次[B1]已经到了设置的剩余天数,不允许销售!", "批次[B1]已经到了设置的剩余天数,不允许销售!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows that expect no box would otherwise see the one left by the row before, as "produced
    // later today" follows a refused row.
    pages_->boxes.clear();
    pages_->boxAnswers = {row.answer};
    SaleFlow line;
    line.ItemNo = "BT";
    Outcome o = oneBatchVerification(line, "B1", row.produce, row.valid, 5, row.notSaleDays);
    EXPECT_EQ(o.ok, row.ok);
    EXPECT_EQ(o.msg, row.msg);
    EXPECT_EQ(pages_->LastBox(), row.box);
  }
}

// The same one-batch list arrives bare, quoted and escaped, and each form must give the same line.
TEST_F(BatchTest, OneBatchIsAppliedAtOnceInEveryAnswerForm) {
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    ASSERT_EQ(Scan("BT").Code, 200);
    office_.SetItemBatches("BT", "[" + batchJson("B1", "2026-01-01", "2027-01-01 00:00:00") + "]",
                           form);
    // Code 0 here means the batch was applied without the page; a choice made on the page gives
    // 200. A refusal or a cancel also gives 0, so the line itself has to be checked.
    ResultData r = Key("pcxg");
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(Selected().ItemBarcode, "B1");
    EXPECT_EQ(Selected().ProduceDate, "2026-01-01");
    EXPECT_EQ(Selected().ValidDate, "2027-01-01 00:00:00");
    EXPECT_TRUE(pages_->CallsOf("pcxg").empty()) << "no dialog";
    {
      // Empties the bill so that the next round starts from a fresh line and cannot pass on the B1
      // left by this one.
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData->SaleList.clear();
    }
  }
  auto asked = office_.RequestsTo("/api/ZavroPos/GetItemBarCodeInfo");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].params.at("branchNo"), "0001");
  EXPECT_EQ(asked[0].params.at("blEmpty"), "false");
  EXPECT_EQ(asked[0].params.at("itemBarCode"), "");
}

// Two candidates leave the choice to the cashier, so the key opens the page, waits for its answer
// and copies the chosen batch to the selected line.
TEST_F(BatchTest, SeveralBatchesOpenTheBatchPage) {
  ASSERT_EQ(Scan("BT").Code, 200);
  office_.SetItemBatches("BT", "[" + batchJson("B1", "2026-01-01", "2027-01-01") + "," +
                                   batchJson("B2", "2026-02-01", "2027-02-01") + "]");
  pages_->Answer("pcxg", Json{{"DialogResult", "OK"},
                              {"item_barcode", "B2"},
                              {"produce_date", "2026-02-01"},
                              {"valid_date", "2027-02-01"}});
  // Counted before the key because earlier steps may already have refreshed the screen; what
  // matters is that the choice adds at least one more refresh.
  const size_t refreshes = pages_->CallsOf("RefreshSaleData").size();
  ResultData r = Key("pcxg");
  EXPECT_EQ(r.Code, 200);
  auto opened = pages_->CallsOf("pcxg");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].wait);
  EXPECT_EQ(Selected().ItemBarcode, "B2");
  EXPECT_EQ(Selected().ValidDate, "2027-02-01");
  EXPECT_GT(pages_->CallsOf("RefreshSaleData").size(), refreshes);

  pages_->Answer("pcxg", Json{{"DialogResult", "Cancel"}});
  EXPECT_EQ(Key("pcxg").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "取消批次修改!");
  EXPECT_EQ(Selected().ItemBarcode, "B2") << "unchanged";
}

// B1 is produced on 1 July, after the pinned 15 June, so the single batch is not applied directly.
// The refusal is shown first, then the page opens, and its answer is taken even though it names
// the same batch.
TEST_F(BatchTest, OneBatchFailingItsRulesOpensThePage) {
  ASSERT_EQ(Scan("BT").Code, 200);
  office_.SetItemBatches("BT", "[" + batchJson("B1", "2026-07-01", "2027-01-01") + "]");
  pages_->Answer("pcxg", Json{{"DialogResult", "OK"}, {"item_barcode", "B1"}});
  EXPECT_EQ(Key("pcxg").Code, 200);
  EXPECT_EQ(pages_->LastBox(), "生产日期不能大于当前日期!");
  EXPECT_EQ(Selected().ItemBarcode, "B1") << "chosen on the page without checks";
}

// Each step removes the previous obstacle and sets up the next: an empty bill, a standard item, a
// missing right, a return bill. The last check shows that each refusal comes before the back
// office is asked.
TEST_F(BatchTest, TheBatchKeysRefusals) {
  EXPECT_EQ(Key("pcxg").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "当前无商品销售，操作取消");
  ASSERT_EQ(Scan("STD").Code, 200);
  EXPECT_EQ(Key("pcxg").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "当前商品为标准商品类型，操作无效！");
  ASSERT_EQ(Scan("BT").Code, 200);
  shared_->refused = {54};
  EXPECT_EQ(Key("pcxg").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "您没有[权限54]操作权限!");
  // The right is given back so that the next refusal can come from the bill's sale way alone.
  shared_->refused = {};
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "B";
  }
  EXPECT_EQ(Key("pcxg").Code, 0);
  EXPECT_EQ(pages_->LastNotice(), "当前状态，此功能键无效!");
  EXPECT_TRUE(office_.RequestsTo("/api/ZavroPos/GetItemBarCodeInfo").empty());
}

// Sent unescaped, B&1=2 would end at the ampersand and add a parameter named 1 with value 2,
// making six parameters instead of five.
TEST_F(BatchTest, ThePagesSearchSendsTheTypedNumberAsOneValue) {
  ASSERT_EQ(Scan("BT").Code, 200);
  office_.SetItemBatches("BT", "[" + batchJson("B&1=2", "2026-01-01", "2027-01-01") + "]",
                         fakes::TextForm::Quoted);
  ResultData r =
      sale_->Forward("ItemBarCodeModQuery",
                     Json{{"itemBarCode", "B&1=2"}, {"chkEmpty", true}, {"chkValid", false}});
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "success");
  ASSERT_TRUE(r.Data.is_array());
  ASSERT_EQ(r.Data.size(), 1u);
  EXPECT_EQ(r.Data[0]["item_barcode"], "B&1=2");
  auto asked = office_.RequestsTo("/api/ZavroPos/GetItemBarCodeInfo");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.at("itemBarCode"), "B&1=2");
  EXPECT_EQ(asked[0].params.at("blEmpty"), "true");
  EXPECT_EQ(asked[0].params.at("blValid"), "false");
  EXPECT_EQ(asked[0].params.size(), 5u) << "nothing split off the batch number";

  // An unknown number is not an error: it gives 200, an empty array and a notice. Text that does
  // not parse and a query that stalls each give 400 with a message of their own.
  office_.SetItemBatches("BT", "");
  r = sale_->Forward("ItemBarCodeModQuery", Json{{"itemBarCode", "X"}});
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data, Json::array());
  EXPECT_EQ(pages_->LastNotice(), "输入的批次号不存在！");

  office_.SetItemBatches("BT", "{not a list");
  r = sale_->Forward("ItemBarCodeModQuery", Json{{"itemBarCode", ""}});
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "json反序列化失败!");

  office_.StallStockQueries(true);
  r = sale_->Forward("ItemBarCodeModQuery", Json{{"itemBarCode", ""}});
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "获取商品的批次信息失败!");
}

// The stock of 5 passed in with the batch does not decide: with stock checking on and sale without
// stock off, the 0 held for B1 refuses the sale.
TEST_F(BatchTest, ABatchsStockIsCheckedForItsNumber) {
  Settings({{"pos_chk_stock_qty", "1"}}, {{"pos_non_stock_sale", "0"}});
  Stock("BT", "0", "B1");
  SaleFlow line;
  line.ItemNo = "BT";
  line.ItemStock = "1";
  line.CombineSta = "0";
  line.StockType = "P";
  line.SaleQnty = 1;
  Outcome o = oneBatchVerification(line, "B1", "2026-01-01", "2027-01-01", 5, 0);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.msg, "批次号[B1]的商品[BT]在[0001]的库存为：0.00,库存不足");
  EXPECT_EQ(pages_->LastBox(), o.msg) << "shown without a suffix";
  // The batch number is on the line even after the refusal, so a caller must go by ok and not by a
  // filled ItemBarcode.
  EXPECT_EQ(line.ItemBarcode, "B1");
}

TEST_F(BatchTest, ASerialNumberIsAskedAndKeptOnTheLine) {
  SerialAnswers({"A100"});
  ASSERT_EQ(Scan("SN1").Code, 200);
  auto asked = pages_->CallsOf("SetItemSn");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].wait);
  EXPECT_EQ(asked[0].data, (Json{{"ItemNo", "SN1"}, {"ItemName", "手机"}}));
  EXPECT_EQ(Bill().SaleList.back().ItemSn, "A100");

  // A100 is already on the first SN1 line, so the page is asked a second time and A101 is kept.
  SerialAnswers({"A100", "A101"});
  ASSERT_EQ(Scan("SN1").Code, 200);
  EXPECT_THAT(pages_->boxes, ElementsAre("序列号[A100]在单据中已存在，请重新输入!"));
  EXPECT_EQ(Bill().SaleList.back().ItemSn, "A101");

  // A number has to be unique per item, not across the bill, so SN2 may carry A100 as well.
  SerialAnswers({"A100"});
  ASSERT_EQ(Scan("SN2").Code, 200) << "the same number on another item";
  EXPECT_EQ(Bill().SaleList.back().ItemSn, "A100");

  // Cancelling fails the whole scan and adds no line; a page that answers with an error does the
  // same under a different message.
  SerialAnswers({});
  const size_t lines = Bill().SaleList.size();
  ResultData r = Scan("SN1");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "取消输入!");
  EXPECT_EQ(Bill().SaleList.size(), lines);

  pages_->Answer("SetItemSn", Json(""), 500);
  EXPECT_EQ(Scan("SN1").Msg, "调用序列号输入界面出错!");
  EXPECT_EQ(Bill().SaleList.size(), lines);
}

// The line is checked without being added to the bill, so K1 can be accepted again in each round
// without counting as a duplicate.
TEST_F(BatchTest, OnAReturnByBillTheBackOfficeMustKnowTheNumber) {
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "B";
    gvar::CurSaleData->IsReturnBySheet = true;
    gvar::CurSaleData->ReturnSrcFlowNo = "F&1";
  }
  SaleFlow line;
  line.ItemNo = "SN1";
  line.ItemName = "手机";
  line.ItemSnFlag = "1";
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    office_.SetSoldItemSn("SN1", "K1", "F&1", form);
    pages_->boxes.clear();
    // K2 was not sold on the source bill, so it is refused with a box and the page is asked again;
    // K1 matches.
    SerialAnswers({"K2", "K1"});
    Outcome o = iSaleGood->checkItemSnNo(line);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(line.ItemSn, "K1");
    EXPECT_THAT(pages_->boxes, ElementsAre("该序列号不存在,请重新输入!"));
  }
  const std::string undecided = "断网状态不能判断序列号是否有效!是否确认继续使用该序列号?";
  office_.StallStockQueries(true);
  pages_->boxes.clear();
  // With the back office stalled the cashier decides: No to K7 brings the page back, Yes to K8
  // keeps it. The outcome is ok yet still carries the question's text, so a filled msg does not
  // mean refusal.
  pages_->boxAnswers = {"No", "Yes"};
  SerialAnswers({"K7", "K8"});
  Outcome o = iSaleGood->checkItemSnNo(line);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.msg, undecided);
  EXPECT_EQ(line.ItemSn, "K8") << "No asks again, Yes keeps the number";
  EXPECT_THAT(pages_->boxes, ElementsAre(undecided, undecided));
}

// Each condition is tried on its own: first a deposit line whose item does take serial numbers,
// then an ordinary line whose item does not. Either is enough to pass without opening the page.
TEST_F(BatchTest, ADepositLineAndAnItemWithoutSerialNumbersAreNotAsked) {
  SaleFlow line;
  line.ItemNo = "SN1";
  line.ItemSnFlag = "1";
  line.IsJC = true;
  EXPECT_TRUE(iSaleGood->checkItemSnNo(line).ok);
  line.IsJC = false;
  line.ItemSnFlag = "0";
  EXPECT_TRUE(iSaleGood->checkItemSnNo(line).ok);
  EXPECT_TRUE(pages_->CallsOf("SetItemSn").empty());
}

}  // namespace
}  // namespace zavropos::sale::testing
