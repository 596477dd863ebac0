// Item entry end to end over a real item.db: state checks, ordinary codes, extra barcodes,
// scale codes to priced lines, the sale flags, the fuzzy and mnemonic flows, merging, the
// quantity dialog's bounds, the deposit modifier, the decoded-price question, the zero price
// and the line amounts.
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <future>
#include <thread>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The code is built with "0" in the place of its last digit, and MakePluForEan returns it with the
// digit that belongs there. The rows below can thus spell out just the prefix, item number, amount
// and weight.
std::string withCheck(const std::string& data) { return gfunc::MakePluForEan(data + "0").code; }

class EntryTest : public SaleTest {};

// The first three checks call plu directly, so the refusal read is that of the entry itself. Each
// guard must refuse before the item is looked up: the code tried in the "PAY" state is one that
// other tests sell.
TEST_F(EntryTest, StateChecks) {
  EXPECT_EQ(iSaleGood->plu("").Msg, "输入内容不能为空");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->TempVipCode = "VIP-CODE";
  }
  EXPECT_EQ(iSaleGood->plu("VIP-CODE").Msg, "输入内容是电子会员码");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
  }
  EXPECT_EQ(iSaleGood->plu("6901234567892").Msg, "当前状态，此功能键无效");
  {
    std::lock_guard lock(gvar::BillLock);
    // The state goes back to "PLU" first, or the last scan would be refused for the state and not
    // for the missing prices.
    gvar::CurSaleData->PosState = "PLU";
  }
  // The only item has "-" in the field where SaleFlags puts its flags. A scan of another code then
  // reports that prices are not downloaded, whereas FuzzySearchFlows, with ordinary items, gets
  // the notice that the item does not exist.
  Catalogue({{"1", "无价", 1, "0", "-"}});
  ResultData r = Scan("6901234567892");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "本地商品价格信息没有下载,不能销售!");
}

// A recognition role whose learning call waits until the test lets it go, as a silent program.
class SilentLearner : public FakeAi {
 public:
  bool Enabled() override { return true; }
  bool Initialised() override { return true; }
  std::string LastRecognition() override { return "R1"; }
  // Records the item and then blocks its caller until Release. The wait gives up the mutex while
  // it sleeps, which lets the test lock it and read the list in the meantime.
  model::ResultData AiMark(int, const std::string& itemNo, const std::string&, bool) override {
    std::unique_lock lock(mu);
    marked.push_back(itemNo);
    arrived.notify_all();
    arrived.wait(lock, [&] { return released; });
    return {400, "超时", nullptr};
  }
  // The flag is set under the mutex, so the waiting AiMark cannot miss the change between testing
  // its condition and going to sleep. The flag is not reset, so later learning calls return at
  // once.
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    arrived.notify_all();
  }
  void WaitMarked() {
    std::unique_lock lock(mu);
    arrived.wait(lock, [&] { return !marked.empty(); });
  }
  // One condition serves both directions, "a call has come" and "the call may go on". Hence
  // notify_all and a predicate on each wait: a wake-up meant for the other side just leads back to
  // sleep.
  std::condition_variable arrived;
  std::vector<std::string> marked;
  bool released = false;
};

TEST_F(EntryTest, AScanIsAnsweredWhileTheRecognitionProgramHasNotAnsweredItsLearning) {
  Ai.Set(std::make_unique<SilentLearner>());
  // The cast holds because the line above has just put a SilentLearner there.
  auto* ai = static_cast<SilentLearner*>(Ai.Get());
  // The key itself, without waiting for the background tasks as Scan does.
  CallFuncParam call;
  call.FuncId = "plu";
  call.Input = "6901234567892";
  ResultData r = sale_->CallKeyFunc(call);
  EXPECT_EQ(r.Code, 200) << r.Msg;
  // Learning runs apart from the key, so the answer may come back before AiMark has been entered.
  // Without this wait the list read below could still be empty.
  ai->WaitMarked();
  {
    std::lock_guard lock(ai->mu);
    EXPECT_FALSE(ai->released) << "the scan was answered before the program";
    EXPECT_EQ(ai->marked, std::vector<std::string>{"6901234567892"});
  }
  // The learning call stays blocked until this line. The checks above are EXPECT and not ASSERT,
  // so a failed one still lets the test get here and free it.
  ai->Release();
}

// The second scan uses an extra barcode, and the line must carry the number of the item behind it,
// 6900000000001. The total is 2.50 + 8.03 = 10.53.
TEST_F(EntryTest, OrdinaryCodeAndExtraBarcodeBecomePricedLines) {
  ResultData r = Scan("6901234567892");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  r = Scan("EXTRA001");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 2u);
  const auto& water = bill.SaleList[0];
  EXPECT_EQ(water.ItemNo, "6901234567892");
  EXPECT_FLOAT_EQ(water.SaleQnty, 1);
  EXPECT_FLOAT_EQ(water.SaleMoney, 2.5f);
  EXPECT_EQ(water.SellWay, "A");
  EXPECT_EQ(water.OperId, "1001");
  EXPECT_EQ(water.PosId, "01");
  EXPECT_EQ(water.BarcodeStr, "6901234567892");
  EXPECT_EQ(bill.SaleList[1].ItemNo, "6900000000001");
  EXPECT_FLOAT_EQ(bill.SaleList[1].FlowId, 2);
  // RowIndex counts from 0 while FlowId counts from 1, so the second line has row 1 and flow
  // number 2.
  EXPECT_EQ(bill.RowIndex, 1);
  EXPECT_FLOAT_EQ(bill.TotalAmt, 10.53f);
  Json shown = pages_->LastRefresh();
  EXPECT_EQ(shown["SaleList"].size(), 2u);
  // Compared exactly, as a double: the page must get the decimal 10.53. A float simply widened to
  // double would give about 10.5299997 and fail here.
  EXPECT_EQ(shown["TotalAmt"].get<double>(), 10.53);
  EXPECT_EQ(shown["SaleList"][1]["itemNo"], "6900000000001");
  EXPECT_GE(display_->sent, 2);
  EXPECT_EQ(promos_->linePasses, 2);
}

TEST_F(EntryTest, AmountRuleOneKeepsWholeFen) {
  Settings({}, {{"pos_sumamt_tail", "1"}});
  ASSERT_EQ(Scan("EXTRA001").Code, 200);  // 8.03
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SaleMoney, 8.03f);
  // Both keys are given so that the amount tells which was used: under the plain "1" the item
  // costs 8.03, as the first scan showed, and only the branch's "4" turns it into 8.00.
  Settings({}, {{"pos_sumamt_tail_0001", "4"}, {"pos_sumamt_tail", "1"}});
  ASSERT_EQ(Scan("EXTRA001").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList[1].SaleMoney, 8.0f);  // the branch's own rule wins
}

// A 13-character code is 22, five digits of item number, five of amount or weight, and the check
// digit. The 18-character one has five digits of amount and then five of weight. Each row scans
// such a code under its own system settings.
TEST_F(EntryTest, ScaleCodesBecomePricedLines) {
  // 12345 is a weighed item at 12.00.
  struct Row {
    const char* name;
    std::string code;
    Values system;
    // Worked through: 01500 is 15.00, and 15 / 12 = 1.25. With divisor 1000 it is 1.500, 1.5 / 12
    // = 0.125 is kept as 0.12, and the money follows that quantity: 0.12 x 12 = 1.44. As a weight,
    // 00750 is 0.750, worth 9.00. In the long code 01234 is 12.34 and 00456 is 0.456, so the price
    // is 12.34 / 0.456 = 27.0614.
    float qty, price, money;
    int type;
  } rows[] = {
      {"13 amount code: quantity from the amount", withCheck("221234501500"), {}, 1.25f, 12, 15, 1},
      {"13 amount code, divisor 1000",
       withCheck("221234501500"),
       {{"pos_plu_freshamt", "3"}},
       0.12f,
       12,
       1.44f,
       1},
      {"13 weight code 1/5 with three decimals",
       withCheck("221234500750"),
       {{"pos_plu_id_format", "1/5"}, {"pos_plu_freshqty", "3"}},
       0.75f,
       12,
       9,
       2},
      {"18 code: price from amount and weight",
       withCheck("22123450123400456"),
       {{"pos_plu_freshqty", "3"}},
       0.456f,
       27.0614f,
       12.34f,
       3},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings({}, row.system);
    {
      std::lock_guard lock(gvar::BillLock);
      // A new bill for each row keeps the count of one line true and leaves no earlier quantity to
      // merge with.
      gvar::CurSaleData = NewBill();
    }
    ResultData r = Scan(row.code);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    auto bill = Bill();
    ASSERT_EQ(bill.SaleList.size(), 1u);
    const auto& l = bill.SaleList[0];
    EXPECT_EQ(l.ItemNo, "12345");
    EXPECT_TRUE(l.IsFreshItem);
    EXPECT_FLOAT_EQ(l.SaleQnty, row.qty);
    EXPECT_FLOAT_EQ(l.SalePrice, row.price);
    EXPECT_FLOAT_EQ(l.SaleMoney, row.money);
    EXPECT_EQ(l.BarcodeType, row.type);
    EXPECT_EQ(l.BarcodeStr, row.code);
  }
}

// With this setting the price worked out from the code becomes the line's source price too, so no
// discount appears between the two. The promotion pass is skipped for such a line, while ordinary
// scans make one pass each.
TEST_F(EntryTest, EighteenCharacterCodeWithTheBarcodePrice) {
  Settings({}, {{"pos_plu18_apply_barcode_price", "1"}});
  ASSERT_EQ(Scan(withCheck("22123450123400456")).Code, 200);
  const auto l = Bill().SaleList.at(0);
  EXPECT_TRUE(l.Plu18Price);
  EXPECT_FLOAT_EQ(l.SourcePrice, l.SalePrice);
  EXPECT_FLOAT_EQ(l.PrefAmt, 0);
  EXPECT_EQ(promos_->linePasses, 0);
}

// The code can be read two ways, and the catalogue holds both: item 67890 with 01500 behind it, or
// one whole barcode. As 67890 is not sold by a scale code here, the whole barcode must win, and
// the line is not marked as fresh.
TEST_F(EntryTest, ScaleCodeOfACountedItemIsLookedUpWhole) {
  Catalogue({{"67890", "白菜", 3}, {withCheck("226789001500"), "整码商品", 9}});
  ResultData r = Scan(withCheck("226789001500"));
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(Bill().SaleList.at(0).ItemName, "整码商品");
  EXPECT_FALSE(Bill().SaleList.at(0).IsFreshItem);
}

TEST_F(EntryTest, BadScaleCodes) {
  EXPECT_EQ(Scan("2200000000000").Msg, "电子秤条码输入有误,请重新输入!");
  Settings({{"check_ean13", "1"}});
  std::string code = withCheck("221234501500");
  // Swapping to "0", or to "1" if it was "0", is sure to change the digit. The rest of the code is
  // the one ScaleCodesBecomePricedLines sells, so only the check digit can be the cause of the
  // refusal.
  code.back() = code.back() == '0' ? '1' : '0';
  EXPECT_EQ(Scan(code).Msg, "电子秤条码输入有误,请重新输入!");
}

TEST_F(EntryTest, SaleFlags) {
  Catalogue(
      {{"F1", "禁售", 1, "0", "1"}, {"F2", "淘汰", 1, "0", "2"}, {"F3", "可售", 1, "0", "3"}});
  EXPECT_EQ(Scan("F1").Code, 400);
  EXPECT_EQ(Scan("F2").Code, 400);
  EXPECT_EQ(Scan("F3").Code, 200);
  // Exactly two boxes: the item with flag "3" is sold without a message.
  EXPECT_THAT(pages_->boxes,
              ElementsAre("商品[F1]已设定为不允许销售!", "商品[F2]已淘汰，不允许销售!"));
  Settings({}, {{"pos_rtn_wash", "0"}});
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
    // "B" makes the new bill a return. The same items are scanned again because the flags are
    // judged differently there: "1" no longer blocks, and "2" depends on pos_rtn_wash.
    gvar::CurSaleData->CurSaleWay = "B";
  }
  EXPECT_EQ(Scan("F1").Code, 200);  // a return of an item not for sale is allowed
  EXPECT_EQ(Scan("F2").Code, 400);
  EXPECT_EQ(pages_->LastNotice(),
            "商品[淘汰]为淘汰商品,不能退货!\r\n注:后台的销售设置可关闭本选项!");
  // The bill is still the return from above, so this setting alone turns the refusal of F2 into a
  // 200.
  Settings({}, {{"pos_rtn_wash", "1"}});  // the loader's default
  EXPECT_EQ(Scan("F2").Code, 200);
}

// The number of matches decides the path. "A10" fits A100 and A101, so the text goes to the query
// page and the bill stays empty; "B20" fits only B200, which is sold at once; "ZZZ" fits nothing
// and ends in a notice, though with code 200.
TEST_F(EntryTest, FuzzySearchFlows) {
  Catalogue({{"A100", "一", 1}, {"A101", "二", 1}, {"B200", "三", 2}});
  EXPECT_EQ(Scan("A").Msg, "请输入两位及两位以上编码进行检索!");
  ResultData two = Scan("A10");
  EXPECT_EQ(two.Code, 200);
  EXPECT_THAT(queries_->queried, ElementsAre("A10"));
  EXPECT_TRUE(Bill().SaleList.empty());
  ResultData one = Scan("B20");
  EXPECT_EQ(one.Code, 200);
  EXPECT_EQ(Bill().SaleList.at(0).ItemNo, "B200");
  ResultData unknown = Scan("ZZZ");
  EXPECT_EQ(unknown.Code, 200);
  EXPECT_EQ(pages_->LastNotice(), "商品[ZZZ]不存在!");
  // With pos_query_item on, the same "B20" that was just sold is an unknown code, so the bill
  // keeps its one line. The voice setting is switched on only here, which is why the earlier miss
  // on "ZZZ" left nothing spoken.
  Settings({{"isscan_fail_voice", "1"}}, {{"pos_query_item", "1"}});
  ResultData direct = Scan("B20");  // no fuzzy search at all
  EXPECT_EQ(direct.Code, 200);
  EXPECT_EQ(Bill().SaleList.size(), 1u);
  EXPECT_THAT(display_->spoken, ElementsAre("商品不存在"));
}

// The last field of each item is its mnemonic. "li" fits one item, which is sold without a
// question; "pg" fits both "pg" and "pgg", so the choice page has to be asked.
TEST_F(EntryTest, MnemonicSearchFlows) {
  Catalogue({{"M1", "苹果", 1, "0", "0", {}, "0", "pg"},
             {"M2", "苹果干", 2, "0", "0", {}, "0", "pgg"},
             {"M3", "梨", 3, "0", "0", {}, "0", "li"}});
  Settings({}, {{"pos_zjm_input", "1"}});
  ASSERT_EQ(Scan("li").Code, 200);
  EXPECT_EQ(Bill().SaleList.at(0).ItemNo, "M3");
  pages_->Answer("ZJMSelectItem", Json{{"ItemNo", "M2"}, {"DialogResult", "OK"}});
  ASSERT_EQ(Scan("pg").Code, 200);
  EXPECT_EQ(Bill().SaleList.at(1).ItemNo, "M2");
  auto choice = pages_->CallsOf("ZJMSelectItem");
  // One call after two scans proves that the single match did not open the choice page.
  ASSERT_EQ(choice.size(), 1u);
  EXPECT_EQ(choice[0].data["Items"].size(), 2u);
  // A cancelled choice and a page that fails to open must give different messages: the first is
  // the cashier's decision, the second an error.
  pages_->Answer("ZJMSelectItem", Json{{"ItemNo", ""}, {"DialogResult", "Cancel"}});
  EXPECT_EQ(Scan("pg").Msg, "取消输入!");
  pages_->Answer("ZJMSelectItem", nullptr, 400);
  EXPECT_EQ(Scan("pg").Msg, "调用商品选择界面出错!");
}

// The same two scans are made twice. Without sum_item they give two lines; with it the second scan
// raises the quantity of the first line to 2 and its amount to 2 x 2.50 = 5.00, and the flow
// number stays 1.
TEST_F(EntryTest, MergeOfEqualLines) {
  Catalogue(
      {{"6901234567892", "矿泉水", 2.5f}, {"SN1", "手机", 999, "0", "0", {}, "0", "", "", "0"}});
  Scan("6901234567892");
  Scan("6901234567892");
  EXPECT_EQ(Bill().SaleList.size(), 2u);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = NewBill();
  }
  Settings({{"sum_item", "1"}});
  Scan("6901234567892");
  Scan("6901234567892");
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 1u);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SaleQnty, 2);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SaleMoney, 5);
  EXPECT_FLOAT_EQ(bill.SaleList[0].FlowId, 1);
  EXPECT_FLOAT_EQ(bill.TotalAmt, 5);
}

TEST_F(EntryTest, QuantityDialogBounds) {
  Settings({{"pos_show_num_notweight", "1"}});
  struct Row {
    float number;
    std::string dialogResult;
    std::string msg;  // "" accepted
  } rows[] = {
      {0.0009f, "OK", "请正确输入数量值(0.001 - 1000.000)"},
      {1000, "OK", "请正确输入数量值(0.001 - 1000.000)"},
      {0.001f, "OK", ""},
      {999.99f, "OK", ""},
      {3, "Cancel", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    size_t before = Bill().SaleList.size();
    pages_->Answer("num", Json{{"number", row.number}, {"dialog_result", row.dialogResult}});
    ResultData r = Scan("6901234567892");
    // An empty message alone does not mean acceptance: a cancelled dialog also answers with an
    // empty one, but with code 400. That is why the dialog's result is tested as well.
    if (!row.msg.empty() || row.dialogResult != "OK") {
      EXPECT_EQ(r.Code, 400);
      EXPECT_EQ(r.Msg, row.msg);
      EXPECT_EQ(Bill().SaleList.size(), before);
    } else {
      EXPECT_EQ(r.Code, 200);
      EXPECT_FLOAT_EQ(Bill().SaleList.back().SaleQnty, row.number);
    }
  }
  auto asked = pages_->CallsOf("num");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].data["source"], "plu");
  EXPECT_EQ(asked[0].data["posSaleNumPoint"], 2);
  EXPECT_TRUE(asked[0].wait);
}

// IsJCItemNo is a modifier for the next item only. C1 is refused with an empty message in the
// result, the reason being left on the bill in NotJcItemMsg, and the modifier is used up by the
// refusal.
TEST_F(EntryTest, DepositModifier) {
  Catalogue({{"C1", "组合", 10, "0", "0", {}, "1"}, {"P1", "普通", 1}});
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->IsJCItemNo = true;
  }
  ResultData r = Scan("C1");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "");
  EXPECT_EQ(Bill().NotJcItemMsg, "此商品不能寄存");
  EXPECT_FALSE(Bill().IsJCItemNo);
  {
    std::lock_guard lock(gvar::BillLock);
    // It has to be set again because the refused scan cleared it. The sale of P1 then marks its
    // line and also wipes the reason left by C1.
    gvar::CurSaleData->IsJCItemNo = true;
  }
  ASSERT_EQ(Scan("P1").Code, 200);
  EXPECT_TRUE(Bill().SaleList.at(0).IsJC);
  EXPECT_EQ(Bill().NotJcItemMsg, "");
}

// The limit of 0.5 is itself far enough to ask: 18.00 against 12.00 is (18 - 12) / 12 = 0.5 and
// opens the question, while 17.88 gives 0.49 and does not.
TEST_F(EntryTest, DecodedPriceFarFromTheItemPrice) {
  // 18-character code of 12345 (12.00 the kilo): 1.000 kg for the amount given.
  Settings({{"cbbarcodeprice", "1"}, {"numbarcode", "0.5"}});
  pages_->defaultBoxAnswer = "No";
  EXPECT_EQ(Scan(withCheck("22123450180000100")).Code, 400);  // 18.00: 50% above
  EXPECT_EQ(pages_->boxes.size(), 1u);
  EXPECT_EQ(Scan(withCheck("22123450178800100")).Code, 200);  // 17.88: 49% above
  // The count is still one, so the second code was sold without a question; the default answer
  // "No" would have refused it.
  EXPECT_EQ(pages_->boxes.size(), 1u);
}

// One item without a price is taken through the dialog's outcomes: a total, a zero, the question
// about a zero price, a price above the limit and a cancelled entry.
TEST_F(EntryTest, ZeroPriceOpensThePriceDialog) {
  Catalogue({{"Z1", "零价", 0}});
  pages_->Answer("prc", Json{{"price", 10}, {"price_type", 1}, {"dialog_result", "OK"}});
  Settings({{"pos_show_num_notweight", "1"}});
  pages_->Answer("num", Json{{"number", 3}, {"dialog_result", "OK"}});
  ASSERT_EQ(Scan("Z1").Code, 200);
  // A total of 10 for 3 is the line's amount: its price keeps four decimals.
  EXPECT_FLOAT_EQ(Bill().SaleList.at(0).SalePrice, 3.3333f);
  EXPECT_EQ(gfunc::Cents(Bill().SaleList.at(0).SaleMoney), 1000);
  pages_->Answer("prc", Json{{"price", 0}, {"dialog_result", "OK"}});
  EXPECT_EQ(Scan("Z1").Msg, "售价为0,不允许销售!");
  Settings({{"pos_show_num_notweight", "1"}}, {{"pos_prc_zero_sale", "1"}});
  pages_->defaultBoxAnswer = "No";
  EXPECT_EQ(Scan("Z1").Msg, "");
  EXPECT_EQ(pages_->LastBox(), "当前商品售价是零,是否允许销售?");
  // The default box answer is still "No", so a 200 here shows that the question was not put.
  Settings({{"pos_show_num_notweight", "1"}},
           {{"pos_prc_zero_sale", "1"}, {"pos_zero_sale_alert", "0"}});
  EXPECT_EQ(Scan("Z1").Code, 200);
  pages_->Answer("prc", Json{{"price", 10000000}, {"dialog_result", "OK"}});
  EXPECT_EQ(Scan("Z1").Msg, "");
  EXPECT_EQ(pages_->LastBox(), "请正确输入价格(不能超过9999999)");
  pages_->Answer("prc", Json{{"dialog_result", "Cancel"}});
  EXPECT_EQ(Scan("Z1").Msg, "取消输入价格!");
}

TEST_F(EntryTest, AnAmountTypedInTheZeroPriceDialogIsTheLinesAmount) {
  Catalogue({{"Z1", "零价", 0}});
  Settings({{"pos_show_num_notweight", "1"}});
  struct Row {
    float qty, amount, price;
  } rows[] = {{3, 10, 3.3333f}, {7, 10, 1.4286f}, {6, 100, 16.6667f}};
  int64_t sum = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.qty);
    pages_->Answer("num", Json{{"number", r.qty}, {"dialog_result", "OK"}});
    pages_->Answer("prc", Json{{"price", r.amount}, {"price_type", 1}, {"dialog_result", "OK"}});
    ASSERT_EQ(Scan("Z1").Code, 200);
    const model::SaleFlow l = Bill().SaleList.back();
    EXPECT_FLOAT_EQ(l.SalePrice, r.price);
    EXPECT_EQ(gfunc::Cents(l.SaleMoney), gfunc::Cents(r.amount));
    EXPECT_EQ(gfunc::Cents(l.PrefAmt), 0);
    sum += gfunc::Cents(r.amount);
  }
  EXPECT_EQ(gfunc::Cents(Bill().TotalAmt), sum) << "the bill's total is the typed amounts' sum";
}

// Lines no float holds to the cent: an amount typed for a line, a typed price times eleven and an
// item's price times three. The line, the screen's row and the bill's total keep every cent, and
// the screen shows the amounts as the cashier would write them.
TEST_F(EntryTest, LinesPastAFloatsCentsKeepTheirCentsOnTheLineTheScreenAndTheTotal) {
  // As a float 65536.67 is 65536.671875, and three times that rounds to 196610.02, one cent too
  // much. Likewise 170000.07 is held as 170000.0625, and 9090909.09 as 9090909.
  Catalogue({{"Z1", "零价", 0}, {"P3", "整价", 65536.67f}});
  Settings({{"pos_show_num_notweight", "1"}});
  struct Row {
    const char* code;
    double qty;
    double typed;  // what the price dialog answers; 0 when it is not asked
    int priceType;
    // The expected values are text, so that they do not pass through the rounding under test;
    // ParseCents turns the amount into whole cents.
    const char* price;
    const char* amount;
  } rows[] = {
      {"Z1", 1, 170000.07, 1, "170000.07", "170000.07"},
      {"Z1", 11, 9090909.09, 0, "9090909.09", "99999999.99"},
      {"P3", 3, 0, 0, "65536.67", "196610.01"},
  };
  // The second line alone is 9999999999 cents, more than 32 bits can hold.
  int64_t sum = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.amount);
    pages_->Answer("num", Json{{"number", r.qty}, {"dialog_result", "OK"}});
    // P3 has a price of its own, so the price dialog is not asked and needs no answer.
    if (r.typed != 0)
      pages_->Answer(
          "prc", Json{{"price", r.typed}, {"price_type", r.priceType}, {"dialog_result", "OK"}});
    ResultData done = Scan(r.code);
    ASSERT_EQ(done.Code, 200) << done.Msg;
    const model::SaleFlow l = Bill().SaleList.back();
    const int64_t cents = *gfunc::ParseCents(r.amount);
    EXPECT_EQ(gfunc::Cents(l.SaleMoney), cents) << "the line";
    EXPECT_EQ(gfunc::Cents(l.PrefAmt), 0);
    EXPECT_EQ(gfunc::FloatText(l.SalePrice), r.price);
    sum += cents;
    EXPECT_EQ(gfunc::Cents(Bill().TotalAmt), sum) << "the bill's total";
    const Json shown = pages_->LastRefresh();
    ASSERT_FALSE(shown["SaleList"].empty());
    const std::string row = shown["SaleList"].back().dump();
    EXPECT_NE(row.find(std::string("\"saleMoney\":") + r.amount), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("\"salePrice\":") + r.price), std::string::npos) << row;
    EXPECT_EQ(gfunc::Cents(shown["TotalAmt"].get<double>()), sum);
  }
  EXPECT_EQ(Bill().TotalQty, 15) << "quantities add up on their decimals";
}

// SN1 needs a serial number, and none is scripted. Both items must be refused with the bill left
// empty, not added as ordinary lines.
TEST_F(EntryTest, LinesOfLaterPartsAreRefusedNotSoldUnchecked) {
  Catalogue({{"SN1", "手机", 999, "0", "0", {}, "0", "", "", "1"},
             {"CB1", "捆绑", 10, "0", "0", {}, "1"}});
  EXPECT_EQ(Scan("SN1").Msg, "取消输入!") << "no serial number given";
  EXPECT_EQ(Scan("CB1").Code, 400);
  EXPECT_TRUE(Bill().SaleList.empty());
}

// A refresh whose sending is slow (the screen busy) and a newer one from another task: the screen
// ends on the newer bill, never on the older copy arriving last.
TEST_F(EntryTest, TheScreenEndsOnTheNewestBillWhenTwoTasksRefresh) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> sends = 0;
  std::mutex doneMutex;
  std::vector<double> done;  // the totals in the order their sending ended
  {
    std::lock_guard lock(pages_->mu);
    pages_->scripts["RefreshSaleData"] = [&](const Json& data) {
      // Only the first sending waits. The mutex is taken after the wait, so a second sending could
      // overtake it and be recorded first, which is the wrong order this test looks for.
      if (sends++ == 0) released.wait();  // the first sending hangs until let go
      std::lock_guard lock(doneMutex);
      done.push_back(data["TotalAmt"].get<double>());
      return PageAnswer{200, "", nullptr};
    };
  }
  // The test goes on only once this sending has begun, so the older copy was taken with a total of
  // 0 before 12.5 is put on the bill.
  std::thread older([] { iSaleCommon->refreshSaleData(); });
  while (sends.load() == 0) std::this_thread::yield();
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->TotalAmt = 12.5f;
  }
  auto newer = std::async(std::launch::async, [] { iSaleCommon->refreshSaleData(); });
  // Without ordering the newer copy would be sent at once; give it the chance before letting go.
  newer.wait_for(std::chrono::milliseconds(200));
  // This must come before the join, since the older thread is waiting for it. If the newer refresh
  // had overtaken, the list would read 12.5, 0.
  release.set_value();
  older.join();
  newer.get();
  EXPECT_THAT(done, ElementsAre(0, 12.5));
}

}  // namespace
}  // namespace zavropos::sale::testing
