// Held bills over real sale.db and item.db files: numbers, limits, stored rows, failures that keep
// the bill, deletion, the listing and the recall (also racing another recall or a deletion),
// the counts and the voucher's layout.
#include "zavropos/app/sale/hung_bill.h"

#include <gmock/gmock.h>

#include <functional>

#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::HasSubstr;

// Drives holding, listing, recalling and deleting of bills and checks both the bill in memory and
// the rows in sale.db. The "gdj" key does double duty: with lines on the bill it holds them, with
// an empty bill it asks the page which held bill to bring back, so a recall runs as Hold, Pick and
// Key. Stored rows and listed bills are checked apart, because a recalled bill stays stored while
// it is taken. The current bill, the running payment and the taken numbers live outside the
// database, so tests that change them between rows put them back by hand.
class HungBillTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // Taken numbers outlive a test because they belong to the process, not to the database.
    // Numbering starts again at "0001" on empty tables, so a "0001" left taken by an earlier test
    // would hide this test's first hold from the count and the listing.
    ForgetTakenHolds();
    auto db = db::SaleDb();
    ASSERT_TRUE(db->Exec(model::CreateTableSql<model::TRmHungbill>()).ok());
    ASSERT_TRUE(db->Exec(model::CreateTableSql<model::TRmHungflow>()).ok());
  }
  // Holds a bill of the given scans; the hold's answer.
  ResultData Hold(std::vector<std::string> codes = {"6901234567892"}) {
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void; a failed scan is reported and the key is still pressed.
    for (const auto& c : codes) EXPECT_EQ(Scan(c).Code, 200) << c;
    return Key("gdj");
  }
  // Reads the table directly, so numbers taken by a recall are included, unlike in GetBillNum and
  // GetHungInfos. The order is that of text: "10000" would come before "9999".
  std::vector<std::string> StoredNumbers() {
    auto rows = db::SaleDb()->Query("select flow_no from t_rm_hungbill order by flow_no");
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(db::ValueText(r.at("flow_no")));
    return out;
  }
  int StoredLines(const std::string& flowNo) {
    auto v =
        db::SaleDb()->QueryValue("select count(1) from t_rm_hungflow where flow_no = ?", {flowNo});
    return static_cast<int>(std::stoll(db::ValueText(*v)));
  }
  // Writes a head without lines, which is enough for numbering and for the limit, since both look
  // at the heads. A recall needs a bill made by Hold.
  void PutHead(const std::string& flowNo) {
    model::TRmHungbill h;
    h.FlowNo = flowNo;
    h.OperDate = "2026-01-01 00:00:00";
    ASSERT_TRUE(db::SaleDb()->Insert(h).ok());
  }
  // The page's recall dialog picks `flowNo`.
  void Pick(const std::string& flowNo) {
    pages_->Answer("gdj", Json{{"dialogResult", "OK"}, {"hungInfoFlow", flowNo}});
  }
  // The BillNum of the latest push to the sale screen. -1 stands for no push or a push without the
  // field, so it cannot be mistaken for a real count of 0.
  int LastCount() {
    auto calls = pages_->CallsOf("RefreshOrderNumbers");
    return calls.empty() ? -1 : calls.back().data.value("BillNum", -1);
  }
};

// Numbers are compared as whole numbers, not as text: "9999" beside "10000" gives "10001", where
// the text maximum "9999" would give "10000" again, a number already in use. A gap is not filled,
// and "abc" does not disturb the maximum, so "0002" still leads to "0003".
TEST_F(HungBillTest, NumbersAreTheNumericMaximumPlusOne) {
  struct Row {
    const char* name;
    std::vector<std::string> stored;
    std::string next;
  } rows[] = {
      {"empty tables", {}, "0001"},
      {"gap below the maximum", {"0001", "0003"}, "0004"},
      {"past 9999", {"9999"}, "10000"},
      {"five digits beside four", {"9999", "10000"}, "10001"},
      {"a text that is no number", {"abc", "0002"}, "0003"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungbill").ok());
    for (const auto& n : row.stored) PutHead(n);
    EXPECT_EQ(GetNewHungBillNo(), row.next);
  }
}

TEST_F(HungBillTest, HoldsDeletesAndNeverReusesANumberBelowTheMaximum) {
  ASSERT_EQ(Hold().Code, 200);
  ASSERT_EQ(Hold().Code, 200);
  ResultData third = Hold();
  ASSERT_EQ(third.Code, 200);
  // A hold answers with the count of held bills after it, a deletion with the count that remains:
  // 3 here, 2 after "0002" is gone.
  EXPECT_EQ(third.Data, Json(3));
  EXPECT_TRUE(Bill().SaleList.empty());
  ResultData del = sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "0002"}});
  EXPECT_EQ(del.Code, 200);
  EXPECT_EQ(del.Data, Json(2));
  ASSERT_EQ(Hold().Code, 200);
  // The fourth hold sees "0001" and "0003" and takes 3 + 1, so the freed "0002" stays unused.
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"0001", "0003", "0004"}));
  EXPECT_EQ(LastCount(), 3);
  // The operator given here held none of the bills and all three are still counted, so the check
  // is not limited to an operator's own holds.
  EXPECT_EQ(CheckOperIdHungFlow("someone else"), 3);
}

// Three heads are stored before each try, so a limit of 3 is already reached and the fourth hold
// is refused. The till's value goes before the system's: 5 against 3 lets the hold through. Zero,
// a missing value and a text that is no number all mean no limit.
TEST_F(HungBillTest, TheLimitOfHeldBills) {
  struct Row {
    const char* name;
    Values till, system;
    int code;
  } rows[] = {
      {"three reached", {{"gd_maxnumber", "3"}}, {}, 400},
      {"system parameter", {}, {{"gd_maxnumber", "3"}}, 400},
      {"till parameter first", {{"gd_maxnumber", "5"}}, {{"gd_maxnumber", "3"}}, 200},
      {"zero", {{"gd_maxnumber", "0"}}, {}, 200},
      {"missing", {}, {}, 200},
      {"no number", {{"gd_maxnumber", "x"}}, {}, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungbill").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungflow").ok());
    for (const char* n : {"0001", "0002", "0003"}) PutHead(n);
    Settings(row.till, row.system);
    {
      std::lock_guard lock(gvar::BillLock);
      // A refused hold leaves its line on the bill. Without a new bill the next row would scan a
      // second line onto it, and the check for exactly one line would fail.
      gvar::CurSaleData = NewBill();
    }
    ResultData r = Hold();
    EXPECT_EQ(r.Code, row.code) << r.Msg;
    if (row.code == 400) {
      EXPECT_EQ(r.Msg, "已经达到最大挂单数量限制，不能再挂单。");
      EXPECT_EQ(Bill().SaleList.size(), 1u);
    }
  }
}

TEST_F(HungBillTest, TheStoredRowsAreWrittenDuringTheCall) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  ASSERT_EQ(Scan("EXTRA001").Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    auto& b = *gvar::CurSaleData;
    b.SaleMan = "0007";
    b.FoodCardNo = "T9";
    // Values unlike those a scan would leave, so that each stored column shows where it came from:
    // FlowId 3.0 must arrive as the whole number 3, and ProId 42 as Specpriceflowno.
    b.SaleList[0].FlowId = 3.0f;
    b.SaleList[0].ProId = 42;
    // The two lines differ in StockType so that both outcomes are seen: the line with "B" is
    // stored with an empty batch barcode and production date, the one with "P" keeps "BATCH2" and
    // its date.
    b.SaleList[0].StockType = "B";
    b.SaleList[0].ItemBarcode = "BATCH1";
    b.SaleList[0].ProduceDate = "2026-01-01";
    b.SaleList[1].StockType = "P";
    b.SaleList[1].ItemBarcode = "BATCH2";
    b.SaleList[1].ProduceDate = "2026-02-01";
  }
  // Straight to the role, with no background task to wait for.
  ResultData r = iSaleHungBill->SetHungBillInfo();
  ASSERT_EQ(r.Code, 200);
  auto lines =
      db::SaleDb()->Select<model::TRmHungflow>("select * from t_rm_hungflow order by rowid");
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 2u);
  const auto& a = (*lines)[0];
  EXPECT_EQ(a.FlowId, 3);
  EXPECT_EQ(a.FlowNo, "0001");
  EXPECT_FLOAT_EQ(a.Specpriceflowno, 42);
  EXPECT_EQ(a.ItemBarcode, "");
  EXPECT_EQ(a.ProduceDate, "");
  EXPECT_EQ(a.AesFlag, "0");
  EXPECT_EQ(a.PrintFlag, "1");
  EXPECT_EQ((*lines)[1].ItemBarcode, "BATCH2");
  EXPECT_EQ((*lines)[1].ProduceDate, "2026-02-01");
  auto heads = db::SaleDb()->Select<model::TRmHungbill>("select * from t_rm_hungbill");
  ASSERT_EQ(heads->size(), 1u);
  EXPECT_EQ((*heads)[0].SaleMan, "0007");
  EXPECT_EQ((*heads)[0].FoodCardno, "T9");
  EXPECT_EQ((*heads)[0].VipMode, "0");
  EXPECT_EQ((*heads)[0].Iskz, "0");
  // 19 characters is the length of "yyyy-MM-dd HH:mm:ss"; the time itself changes from run to run
  // and is not compared.
  EXPECT_EQ((*heads)[0].OperDate.size(), 19u);
}

TEST_F(HungBillTest, AFailedWriteKeepsTheBillAndAnswers400) {
  // With the line table gone the hold cannot be completed. The empty head table afterwards shows
  // that no head is left behind without its lines, and the bill on screen keeps both of its lines.
  ASSERT_TRUE(db::SaleDb()->Exec("drop table t_rm_hungflow").ok());
  ResultData r = Hold({"6901234567892", "EXTRA001"});
  EXPECT_EQ(r.Code, 400);
  EXPECT_FALSE(r.Msg.empty());
  EXPECT_EQ(Bill().SaleList.size(), 2u);
  EXPECT_TRUE(StoredNumbers().empty());
  // The next try works once the table is back, with the same bill.
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungflow>()).ok());
  // Only the key is pressed, with no new scan: the two lines come from the bill that survived the
  // failure. Its number is "0001", so the failed try used none up.
  EXPECT_EQ(Key("gdj").Code, 200);
  EXPECT_EQ(StoredLines("0001"), 2);
}

// Goes through the answers in turn: nothing held, an unknown number, a missing permission, a
// failing database. An unknown number beside a held bill is no error; it answers 200 with the
// unchanged count of 1.
TEST_F(HungBillTest, Deletion) {
  EXPECT_EQ(sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "0001"}}).Msg, "当前无挂单数据");
  ASSERT_EQ(Hold().Code, 200);
  ResultData other = sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "9999"}});
  EXPECT_EQ(other.Code, 200);
  EXPECT_EQ(other.Msg, "");
  EXPECT_EQ(other.Data, Json(1));
  shared_->refused.insert(35);
  ResultData refused = sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "0001"}});
  EXPECT_EQ(refused.Code, 400);
  EXPECT_THAT(refused.Msg, HasSubstr("权限35"));
  shared_->refused.clear();
  // A deletion that cannot delete answers 400 and leaves the held bill whole.
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("create trigger nodelete before delete on t_rm_hungbill "
                         "begin select raise(abort, 'locked'); end")
                  .ok());
  ResultData failed = sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "0001"}});
  EXPECT_EQ(failed.Code, 400);
  EXPECT_THAT(failed.Msg, HasSubstr("删除挂单主表出错1："));
  // The trigger aborts only the delete on the head table. The line is still there too, so a
  // deletion takes both tables or neither.
  EXPECT_EQ(StoredLines("0001"), 1);
  EXPECT_EQ(StoredNumbers().size(), 1u);
  EXPECT_THAT(shared_->watched, ::testing::Contains("删除挂单"));
}

// The first bill has three lines and the second has one, so the restored line count also tells
// which of the two was brought back. Scanning one item twice gives two lines, and both return
// separately with a quantity of 1.
TEST_F(HungBillTest, RecallBringsTheLinesBackAndKeepsTheStoredBillOutOfTheList) {
  ASSERT_EQ(Hold({"6901234567892", "6901234567892", "EXTRA001"}).Code, 200);
  ASSERT_EQ(Hold({"EXTRA001"}).Code, 200);
  Pick("0001");
  ResultData r = Key("gdj");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  // One bill remains listed, the one not recalled, although both are still stored; the count
  // pushed to the screen has to agree.
  EXPECT_EQ(r.Data, Json(1));
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 3u);
  EXPECT_EQ(bill.SaleList[0].ItemNo, "6901234567892");
  EXPECT_EQ(bill.SaleList[2].ItemNo, "6900000000001");
  EXPECT_FLOAT_EQ(bill.SaleList[0].SaleQnty, 1);
  EXPECT_FLOAT_EQ(bill.SaleList[2].SourceMoney, 8.03f);
  EXPECT_EQ(bill.SaleList[0].AllowDiscount, "1");
  EXPECT_EQ(bill.TakenHoldNo, "0001");
  // Stored until the recalled bill is done with; counted and listed no more meanwhile.
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(StoredLines("0001"), 3);
  EXPECT_EQ(LastCount(), 1);
  EXPECT_EQ(*GetBillNum(), 1);
  ASSERT_EQ(GetHungInfos()->size(), 1u);
  EXPECT_EQ(GetHungInfos()->at(0).FlowNo, "0002");
  // The dialog got both held bills, newest first is the table's order by time.
  auto dialog = pages_->CallsOf("gdj");
  // One call only: the two holds before it ran without opening the dialog. Its data still counts
  // both bills because it was made before the choice.
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_EQ(dialog[0].data["billNum"], 2);
  EXPECT_EQ(dialog[0].data["hungInfoList"].size(), 2u);
}

// The held rows of a recalled bill go with the bill: once it is held again (under its new number
// only, in the hold's transaction) or voided; a till that ends first finds them listed again.
TEST_F(HungBillTest, ARecalledBillsHeldRowsGoWhenItIsHeldAgainOrVoidedAndComeBackInTheNextRun) {
  struct Case {
    const char* name;
    std::function<void()> then;
    std::vector<std::string> stored;
    int listed;
  };
  const std::vector<Case> cases = {
      {"held again", [this] { ASSERT_EQ(Key("gdj").Code, 200); }, {"0002"}, 1},
      {"voided", [] { ASSERT_TRUE(iSaleCommon->restartSale(false).ok); }, {}, 0},
      {"the till ended first", [] { ForgetTakenHolds(); }, {"0001"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp for the test, so each round first closes that state and
    // then opens a fresh one. The framework's own TearDown closes the last round, which keeps the
    // calls paired.
    TearDown();
    SetUp();
    ASSERT_EQ(Hold({"6901234567892", "EXTRA001"}).Code, 200);
    Pick("0001");
    ASSERT_EQ(Key("gdj").Code, 200);
    ASSERT_EQ(Bill().SaleList.size(), 2u);
    c.then();
    EXPECT_EQ(StoredNumbers(), c.stored);
    EXPECT_EQ(*GetBillNum(), c.listed);
    EXPECT_EQ(static_cast<int>(GetHungInfos()->size()), c.listed);
    if (!c.stored.empty()) {
      EXPECT_EQ(StoredLines(c.stored[0]), 2);
    }
  }
}

// A member bill held at member prices: recalled only while its member can be read, and without
// the member's prices once the member service knows the member no more.
TEST_F(HungBillTest, AMemberBillIsRecalledWithItsMemberOrWithoutItsPricesButNeverHalfway) {
  struct Case {
    const char* name;
    bool known, unreached;
    int code;
    std::string msg;
    size_t lines;
    float price;
    bool member;
  } cases[] = {
      {"the member service cannot be reached", false, true, 400, "会员信息读取失败,请稍后取单", 0,
       0, false},
      {"the member service knows the member no more", false, false, 200, "", 1, 2.5f, false},
      {"the member is read", true, false, 200, "", 1, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    model::TRmVipInfo m;
    m.CardId = "V1";
    m.CardNo = "M1";
    m.SaleWay = "1";
    ASSERT_EQ(Scan("6901234567892").Code, 200);
    {
      std::lock_guard lock(gvar::BillLock);
      auto& bill = *gvar::CurSaleData;
      // Makes the scanned line a member line by hand: the price drops from 2.50 to 2.00, and the
      // bill and its line both carry the card. What the recall makes of it then depends only on
      // the member service.
      bill.VipSaleState = true;
      bill.CurVipData = m;
      auto& l = bill.SaleList[0];
      l.SalePrice = 2.0f;
      l.SaleMoney = 2.0f;
      l.SpecFlag = "pv";
      l.CardId = "V1";
      l.CardNo = "M1";
    }
    ASSERT_EQ(Key("gdj").Code, 200);
    {
      std::lock_guard lock(members_->mu);
      // The member is registered after the hold, so the service's answer matters at the recall and
      // not before.
      if (c.known) members_->members["M1"] = m;
      members_->unreached = c.unreached;
    }
    Pick("0001");
    ResultData r = Key("gdj");
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Msg, c.msg);
    auto bill = Bill();
    ASSERT_EQ(bill.SaleList.size(), c.lines);
    EXPECT_EQ(bill.VipSaleState, c.member);
    // No lines means that the recall was refused: the bill must still be stored with its line, and
    // the checks of prices and taken number below do not apply.
    if (c.lines == 0) {
      EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"0001"})) << "the bill stays held";
      EXPECT_EQ(StoredLines("0001"), 1);
      continue;
    }
    EXPECT_TRUE(HoldTaken("0001")) << "taken, stored until the bill is done with";
    EXPECT_EQ(*GetBillNum(), 0);
    EXPECT_FLOAT_EQ(bill.SaleList[0].SalePrice, c.price);
    EXPECT_FLOAT_EQ(bill.SaleList[0].SaleMoney, c.price);
    if (!c.member) {
      EXPECT_EQ(pages_->LastNotice(), "会员[M1]已不存在,本单按非会员价格取单");
      EXPECT_EQ(bill.SaleList[0].CardNo, "");
    }
  }
}

// Worked from the numbers set below: the discount is in tenths, 8.5 / 10 * 10 = 8.5; the saving is
// (10 - 8.5) * 2 = 3; the amount is 8.5 * 2 = 17. With one line, the head's amount is the same 17.
TEST_F(HungBillTest, ADetailShowsItsDiscountAndSaving) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    auto& l = gvar::CurSaleData->SaleList[0];
    l.SourcePrice = 10;
    l.SalePrice = 8.5f;
    l.SaleQnty = 2;
  }
  ASSERT_EQ(Key("gdj").Code, 200);
  auto [list, n, ok] = iSaleHungBill->GetHungBillInfo();
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.size(), 1u);
  const auto& d = list[0].DetailList.at(0);
  EXPECT_FLOAT_EQ(d.Discount, 8.5f);
  EXPECT_FLOAT_EQ(d.PrefAmt, 3);
  EXPECT_FLOAT_EQ(d.SaleMoney, 17);
  EXPECT_FLOAT_EQ(list[0].Master.SaleMoney, 17);
  EXPECT_EQ(list[0].Master.OperId, "1001");
}

TEST_F(HungBillTest, ADetailShowsAWeighedQuantityWithTheWeightsDecimals) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    auto& l = gvar::CurSaleData->SaleList[1];
    // Only the second line is made a weighed one. It is shown with three decimals whatever the
    // till's setting, while the first line follows QtyDecimals.
    l.MeasureType = "1";
    l.SaleQnty = 1.235;
  }
  ASSERT_EQ(Key("gdj").Code, 200);
  auto [list, n, ok] = iSaleHungBill->GetHungBillInfo();
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].DetailList.size(), 2u);
  const auto& counted = list[0].DetailList[0];
  const auto& weighed = list[0].DetailList[1];
  EXPECT_EQ(counted.PosSaleNumPoint, gfunc::CurSaleParams.Load()->QtyDecimals);
  EXPECT_EQ(weighed.PosSaleNumPoint, 3);
  EXPECT_FLOAT_EQ(weighed.SaleQnty, 1.235f) << "a weight keeps its grams";
}

// A number can go stale between the listing and the choice. Each row lists the bill, lets
// something else take or delete it, and then expects the recall to answer 400 and leave the
// current bill empty.
TEST_F(HungBillTest, OneHeldBillIsRecalledOnce) {
  ASSERT_EQ(Hold({"6901234567892", "EXTRA001"}).Code, 200);
  struct Row {
    const char* name;
    std::function<void()> meanwhile;  // between the listing and the recall
  } rows[] = {
      {"another recall took it",
       [this] {
         auto snapshot = Bill().HungInfoList;
         ASSERT_EQ(iSaleHungBill->SelectHungBillInfo("0001").Code, 200);
         std::lock_guard lock(gvar::BillLock);
         gvar::CurSaleData = NewBill();
         // The list goes back onto the new bill so that the second recall still finds "0001" in
         // it. The refusal then comes from the bill being taken, not from an empty list.
         gvar::CurSaleData->HungInfoList = snapshot;
       }},
      {"the page deleted it",
       [this] {
         ASSERT_EQ(sale_->Forward("DelHungBill", Json{{"hungInfoFlow", "0001"}}).Code, 200);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A recall leaves the rows stored (taken) until its bill is done with: each row starts
    // from one untaken held bill.
    if (HoldTaken("0001")) {
      ForgetTakenHolds();
      ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungflow").ok());
      ASSERT_TRUE(db::SaleDb()->Exec("delete from t_rm_hungbill").ok());
    }
    // With both tables empty the new hold is numbered "0001" again, the number the rest of the
    // loop asks for.
    if (StoredNumbers().empty()) {
      {
        std::lock_guard lock(gvar::BillLock);
        gvar::CurSaleData = NewBill();
      }
      ASSERT_EQ(Hold({"6901234567892", "EXTRA001"}).Code, 200);
    }
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = NewBill();
    }
    auto [list, n, ok] = iSaleHungBill->GetHungBillInfo();
    ASSERT_TRUE(ok);
    row.meanwhile();
    ResultData r = iSaleHungBill->SelectHungBillInfo("0001");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "查询挂单明细信息出错");
    EXPECT_TRUE(Bill().SaleList.empty());
  }
}

TEST_F(HungBillTest, ARefusedStockCheckChangesNothing) {
  Catalogue({{"777", "库存商品", 3.0f, "0", "0", {}, "0", "", "", "", "1"}});
  // The item is held while its stock is not checked, so the hold succeeds; the check is switched
  // on only afterwards and meets the item at the recall.
  Settings({}, {{"pos_non_stock_sale", "0"}});
  ASSERT_EQ(Hold({"777"}).Code, 200);
  auto [list, n, ok] = iSaleHungBill->GetHungBillInfo();
  ASSERT_TRUE(ok);
  ASSERT_EQ(Bill().HungInfoList.at(0).HungflowList.at(0).ItemStock, "1");
  // The stock is checked from now on; the item has none.
  Settings({{"pos_chk_stock_qty", "1"}}, {{"pos_non_stock_sale", "0"}});
  gvar::IsOnline = true;
  ResultData r = iSaleHungBill->SelectHungBillInfo("0001");
  // Set back before the expectations, so that the flag, a global, does not stay on for later tests
  // whatever they find.
  gvar::IsOnline = false;
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "库存校验失败");
  EXPECT_TRUE(Bill().SaleList.empty());
  EXPECT_EQ(StoredLines("0001"), 1);
}

// Refusals reach the cashier in two ways: the running payment answers with a message in the
// result, the other two leave that empty and send a notice to the page. The table therefore lists
// both texts.
TEST_F(HungBillTest, TheKeysRefusals) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::string msg, notice;
  } rows[] = {
      {"payment running", [] { gvar::PayPayData = NewPayState(); }, "上一单正在扣款，此功能键无效!",
       ""},
      {"return way", [] { gvar::CurSaleData->CurSaleWay = "B"; }, "", "当前状态，此功能键无效!"},
      {"nothing held", [] {}, "", "当前无挂单数据"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = NewBill();
      gvar::PayPayData.reset();
      // Runs under BillLock because the setups write the current bill and the payment state; the
      // lock is released before the key is pressed.
      row.setup();
    }
    ResultData r = Key("gdj");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.msg);
    if (!row.notice.empty()) {
      EXPECT_EQ(pages_->LastNotice(), row.notice);
    }
  }
  std::lock_guard lock(gvar::BillLock);
  gvar::PayPayData.reset();
}

TEST_F(HungBillTest, TheDialogCancelledOrFailed) {
  ASSERT_EQ(Hold().Code, 200);
  pages_->Answer("gdj", Json{{"dialogResult", "Cancel"}});
  EXPECT_EQ(Key("gdj").Code, 400);
  EXPECT_EQ(pages_->LastNotice(), "取消取单!");
  // The page's answer carries code 400 although its data says OK and names a bill. The code
  // decides, so nothing is recalled.
  pages_->Answer("gdj", Json{{"dialogResult", "OK"}, {"hungInfoFlow", "0001"}}, 400);
  EXPECT_EQ(Key("gdj").Code, 400);
  EXPECT_TRUE(Bill().SaleList.empty());
  EXPECT_EQ(StoredNumbers().size(), 1u);
  // Refuses permission 8 and then holds a bill with a line: the key answers 400 and the line stays
  // on the bill.
  shared_->refused.insert(8);
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  EXPECT_EQ(Key("gdj").Code, 400);
  EXPECT_EQ(Bill().SaleList.size(), 1u);
}

// The count covers the whole run, so it is 1 even when an earlier test already started the ticker.
// The wait lets background work from both calls finish before the count is read.
TEST_F(HungBillTest, TheTickerStartsOncePerRun) {
  InitSaleParam p;
  sale_->InitSale(p);
  sale_->InitSale(p);
  WaitBackgroundForTest();
  EXPECT_EQ(OrderTickerStarts(), 1);
}

// The hold number appears twice: "0012" as stored, and as 12 without leading zeros in the first
// text line. The total of 12.5 is printed with two decimals.
TEST_F(HungBillTest, VoucherLayout) {
  auto row = [](const model::SaleFlow& l, int n) {
    return com::Lines{std::to_string(n) + ":" + l.ItemNo};
  };
  HoldVoucherInput in;
  in.number = "0012";
  in.time = "2026-12-19 10:00:00";
  in.saleMan = "0007";
  in.total = 12.5f;
  in.posId = "01";
  in.lines.resize(2);
  in.lines[0].ItemNo = "A";
  in.lines[1].ItemNo = "B";
  struct Row {
    const char* name;
    std::function<void(gfunc::PrintSettings&)> set;
    std::vector<std::string> expected;
  } rows[] = {
      {"plain",
       [](gfunc::PrintSettings& p) { p.print_sale_man_name = ""; },
       {gfunc::PrintStrAlign("===挂单凭证===", 40, "Center"),
        "第12笔挂单 时间：2026-12-19 10:00:00", "挂单单号：0012", "金额：12.50  收银台号：01"}},
      {"salesperson number",
       [](gfunc::PrintSettings& p) { p.print_sale_man_no = "1"; },
       {gfunc::PrintStrAlign("===挂单凭证===", 40, "Center"),
        "第12笔挂单 时间：2026-12-19 10:00:00", "挂单单号：0012 营业员：0007",
        "金额：12.50  收银台号：01"}},
      {"details on a narrow paper",
       [](gfunc::PrintSettings& p) {
         // Paper of 32 columns replaces the 40 expected elsewhere, for the title and the rules
         // alike. The captions take two lines here, 18 columns and then 8 + 6 + 8 = 22; in the
         // last row they share one line of exactly 40.
         p.print_sale_man_name = "";
         p.pos_prn_gd_detail = "1";
         p.xp_prt_len = "32";
         p.pos_prn_itemname = "10";
       },
       {gfunc::PrintStrAlign("===挂单凭证===", 32, "Center"),
        "第12笔挂单 时间：2026-12-19 10:00:00", "挂单单号：0012", "金额：12.50  收银台号：01",
        std::string(32, '-'), gfunc::PrintStrAlign("品名", 18, "Left"),
        gfunc::PrintStrAlign("单价", 8, "Right") + gfunc::PrintStrAlign("数量", 6, "Right") +
            gfunc::PrintStrAlign("小计", 8, "Right"),
        "1:A", "2:B", std::string(32, '-')}},
      {"details with the item number caption",
       [](gfunc::PrintSettings& p) {
         p.print_sale_man_name = "";
         p.pos_prn_gd_detail = "1";
         p.pos_prn_itemname = "3";
       },
       {gfunc::PrintStrAlign("===挂单凭证===", 40, "Center"),
        "第12笔挂单 时间：2026-12-19 10:00:00", "挂单单号：0012", "金额：12.50  收银台号：01",
        std::string(40, '-'),
        gfunc::PrintStrAlign("货号", 18, "Left") + gfunc::PrintStrAlign("单价", 8, "Right") +
            gfunc::PrintStrAlign("数量", 6, "Right") + gfunc::PrintStrAlign("小计", 8, "Right"),
        "1:A", "2:B", std::string(40, '-')}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gfunc::PrintSettings p;
    r.set(p);
    EXPECT_EQ(HoldVoucher(in, p, row), r.expected);
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
