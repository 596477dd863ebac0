// The transaction query of the cloud flavour against real sale.db and item.db files and the
// platform fake over loopback: the periods asked, a platform bill converted field by field, the
// pay-way rules, the asks again (a bill not there yet, a return bill's number, an expired
// session), the page that finds nothing at the till, a bill opened online and offline, the merged
// payments and the reprint's right.
#include "zavropos/app/sale/cloud_bill_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "tests/fakes/cloud/fake_cloud_bills.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/cloud_test_support.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using Json = nlohmann::ordered_json;

// The rows sit on calendar edges: a leap February, a year's end, a Sunday that still belongs to
// the week begun on Monday, and a 31st whose previous month has no such day. An empty range and
// one the code does not know both give today, as "someday" shows with 2024-12-31 to 2025-01-01.
TEST(CloudBillRange, EachPeriodIsAskedFromItsFirstDayToTheDayAfterItsLast) {
  struct Case {
    const char* range;
    int y, m, d;
    const char* begin;
    const char* end;
  } cases[] = {
      {"today", 2024, 7, 7, "2024-07-07", "2024-07-08"},
      {"", 2024, 7, 7, "2024-07-07", "2024-07-08"},
      {"someday", 2024, 12, 31, "2024-12-31", "2025-01-01"},
      {"yesterday", 2024, 3, 1, "2024-02-29", "2024-03-01"},
      {"week", 2024, 7, 7, "2024-07-01", "2024-07-08"},  // Sunday: the Monday six days before
      {"week", 2024, 7, 8, "2024-07-08", "2024-07-15"},
      {"month", 2024, 2, 10, "2024-02-01", "2024-03-01"},
      {"month", 2024, 12, 5, "2024-12-01", "2025-01-01"},
      {"lastMonth", 2024, 3, 31, "2024-02-01", "2024-03-01"},  // the month before, from the 31st
      {"lastMonth", 2024, 3, 29, "2024-02-01", "2024-03-01"},
      {"lastMonth", 2024, 1, 15, "2023-12-01", "2024-01-01"},
  };
  for (const auto& c : cases) {
    CloudBillDays d = CloudBillRange(c.range, os::FromLocal(c.y, c.m, c.d, 9, 30));
    EXPECT_EQ(d.begin, c.begin) << c.range << " " << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(d.end, c.end) << c.range << " " << c.y << "-" << c.m << "-" << c.d;
  }
}

// The bounds are not symmetric: 8000000000000000 is refused as a positive number, being one above
// INT64_MAX, yet with a minus it reads as INT64_MIN. A 17th digit no longer fits 64 bits and must
// be refused, not cut. An empty text and a lone minus hold no digits and are errors, not 0.
TEST(ReadHexId, ReadsSignedHexadecimalIdsAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"1f", true, 31},
      {"-1f", true, -31},
      {"7fffffffffffffff", true, INT64_MAX},
      {"-8000000000000000", true, INT64_MIN},
      {"8000000000000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12g", false, 0},
      {"10000000000000000", false, 0},
  };
  for (const auto& c : cases) {
    auto r = ReadHexId(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok && r.ok()) {
      EXPECT_EQ(*r, c.value) << c.text;
    }
  }
}

// A platform bill of the fixture: member 0x2a, a line of 3 pieces with 1 given back on the
// platform, a weighed line of 1.5 with 0.25 given back, a line at 8.50 of 10.00, one sold above
// its original price, a line id above 2^24, and payments in cash, by scan and in points.
const char* kFixture = R"({
  "Bill": {"HexId": "b17", "BillNo": "CY0001", "SaleWay": 0, "SaleMoney": 47.3,
           "HexMemberId": "2a", "MemberCode": "62000012345678", "MemberName": "王小明",
           "RemainScore": 120.5, "SavingRemainAmt": 88.8, "Phone": "13900001111",
           "OperatorCode": "1001", "SalemanCode": "S7", "OperDate": "2024-03-18 10:15:00",
           "SaleFlows": [
             {"HexId": "1000001", "HexItemId": "-5", "OriginalPrice": 10, "Price": 10, "Qty": 3,
              "Amount": 30, "ReturnQty": 1, "Memo": "m1", "ItemCode": "100001",
              "ItemName": "平台可乐"},
             {"HexId": "2", "HexItemId": "zz", "OriginalPrice": 4, "Price": 4, "Qty": 1.5,
              "Amount": 6, "ReturnQty": 0.25, "ItemCode": "20001", "ItemName": "苹果"},
             {"HexId": "3", "HexItemId": "10", "OriginalPrice": 10, "Price": 8.5, "Qty": 1,
              "Amount": 8.5, "ReturnQty": 0, "ItemCode": "100002", "ItemName": "雪碧"},
             {"HexId": "oops", "HexItemId": "11", "OriginalPrice": 2, "Price": 2.8, "Qty": 1,
              "Amount": 2.8, "ReturnQty": 0, "ItemCode": "100002", "ItemName": "雪碧"}],
           "PayFlows": [
             {"PayAmt": 20, "PayMemberId": 42, "PayCardNo": "", "Memo": "", "PaymentId": 1,
              "CurrencyRate": 1, "PaymentCode": "rmb"},
             {"PayAmt": 27.3, "PayMemberId": 0, "PayCardNo": "ALI_A1B2", "Memo": "scan",
              "PaymentId": 9, "CurrencyRate": 1, "PaymentCode": "ZVP"}]},
  "RefReturnBills": [{"BillNo": "CY0001R", "SaleWay": 1, "SaleMoney": 10,
                      "PayKeyValuePair": {"RMB": 10}}],
  "MemberAccountScore": 0})";

// For WXF and SHP the PayWay differs from the PayCode (WX and QJVYHQ), so a test can tell the code
// that is matched from the way that is written into the record. SAV is the one entry with a memo
// of its own, which the payment rules put in place of the platform's.
std::vector<model::TBdPaymentInfo> payWays() {
  auto way = [](const char* payWay, const char* code, const char* name, const char* memo) {
    model::TBdPaymentInfo w;
    w.PayWay = payWay;
    w.PayCode = code;
    w.PayName = name;
    w.PayMemo = memo;
    w.CurrName = "人民币";
    return w;
  };
  return {way("RMB", "RMB", "现金", ""),        way("ZVP", "ZVP", "澜岳Pay", ""),
          way("CRD", "CRD", "其它扫码", ""),    way("ZFB", "ZFB", "支付宝", ""),
          way("WXF", "WX", "微信", ""),         way("SHP", "QJVYHQ", "线上券", ""),
          way("SAV", "SAV", "储值", "会员储值")};
}

// The clock stands still at now_ unless a test replaces it. The clock, the printer hook and Cloud
// are process-wide and reach back into this fixture's members, so TearDown must take them away
// before the fixture is destroyed.
class CloudBillQueryTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // The fixture bill is of this day at 10:15, so both today's period and the month's search
    // reach it.
    SetNow(os::FromLocal(2024, 3, 18, 18, 0, 0));
    os::SetClockForTest([this] { return os::TimePoint(os::Ticks(now_.load())); });
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
    // The name 可乐 here against 平台可乐 in the platform's bill lets a test see whose item name a
    // record carries. 20001 is the weighed item, for which 3 quantity decimals are expected.
    Catalogue({{"100001", "可乐", 10}, {"100002", "雪碧", 5}, {"20001", "苹果", 4, "1"}});
    ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TBdPaymentInfo>()).ok());
    gfunc::PayWayList.Set(payWays());
    book_ = fakes::ServeCloudBills(platform_);
    Cloud.Set(std::make_unique<CloudOnFake>(platform_));
    gvar::IsOnline = true;
    // iSaleBillQuery owns the object from the next line on; query_ only borrows it, keeping the
    // concrete type through which getReturnOrderHandl is called.
    query_ = new SaleBillQueryCyImpl();
    iSaleBillQuery.Set(std::unique_ptr<ISaleBillQuery>(query_));
    iSaleAccount.Set(std::make_unique<SaleAccountImpl>());
    BillQueries.Set(NewBillQueries());
    ClearReprintBill();
    // The job is lent for the call only, so its bill is copied out. Each job adds one entry to
    // both vectors, which keeps their indexes in step; a job without SaleData leaves an empty bill
    // at its place.
    SetReprintPrinter([this](const std::string& type, com::PrintCommonReQ& job) {
      std::lock_guard lock(printedMu_);
      printedTypes_.push_back(type);
      // Not "p ? *p : SaleData{}": GCC 12 destroys that bill twice here.
      printedSales_.emplace_back();
      if (job.SaleData) printedSales_.back() = *job.SaleData;
    });
  }
  void TearDown() override {
    SetReprintPrinter(nullptr);
    ClearReprintBill();
    Cloud.ResetForTest();
    gfunc::PayWayList.Set({});
    gvar::IsOnline = false;
    os::SetClockForTest(nullptr);
    SaleTest::TearDown();
  }
  void SetNow(os::TimePoint t) { now_ = t.time_since_epoch().count(); }

  // The fixture with another number, sell way and date.
  static Json Bill(const std::string& no, int saleWay = 0,
                   const std::string& date = "2024-03-18 10:15:00") {
    // Parsed anew on each call, so a test may change the result freely. Lines, payments and
    // amounts stay those of kFixture, also when sale way 1 makes it a return bill.
    Json info = Json::parse(kFixture);
    info["Bill"]["BillNo"] = no;
    info["Bill"]["SaleWay"] = saleWay;
    info["Bill"]["OperDate"] = date;
    return info;
  }
  // Gives the till a bill of one line and one payment, both of 10. The platform's fixture has four
  // lines, so the line count tells a test which of the two copies it was shown. A failed ASSERT
  // leaves only this helper; the calling test runs on.
  void AddLocalSale(const std::string& flowNo, const std::string& date = "2024-03-18 09:00:00") {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, "
                           "sale_amount, pay_way, coin_rate, pay_amount, oper_date, oper_id, "
                           "cashier_no) values (?, 1, '0001', 'A', 10, 'RMB', 1, 10, ?, '1001', "
                           "'1001')",
                           {flowNo, date})
                    .ok());
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                           "sale_qnty, sale_money, sale_price, source_price, sell_way, oper_date) "
                           "values (?, 1, '0001', '100001', 1, 10, 10, 10, 'A', ?)",
                           {flowNo, date})
                    .ok());
  }

  fakes::FakeCloudPlatform platform_;
  std::shared_ptr<fakes::FakeCloudBills> book_;
  SaleBillQueryCyImpl* query_ = nullptr;
  std::atomic<int64_t> now_{0};
  std::mutex printedMu_;
  std::vector<std::string> printedTypes_;
  std::vector<model::SaleData> printedSales_;
};

TEST_F(CloudBillQueryTest, APlatformBillIsConvertedFieldByField) {
  model::CyBillInfo info;
  ASSERT_TRUE(model::FromJson(Json::parse(kFixture), info).ok());
  CloudBill c = ConvertCloudBill(info);
  const auto& b = c.bill;
  EXPECT_EQ(b.FlowNo, "CY0001");
  EXPECT_EQ(b.RdmNo, "CY0001");
  EXPECT_EQ(b.SellWay, "A");
  EXPECT_EQ(b.FlowLabel, "sale");
  EXPECT_FLOAT_EQ(b.SaleAmount, 47.3f);
  // The member id travels as hexadecimal and is shown in decimal: 2a is 2 * 16 + 10 = 42.
  EXPECT_EQ(b.CardID, "42");
  EXPECT_EQ(b.CardNo, "62000012345678");
  EXPECT_EQ(b.VipName, "王小明");
  EXPECT_EQ(b.OperDate, "2024-03-18 10:15:00");
  EXPECT_EQ(b.OperId, "1001");
  EXPECT_EQ(b.Mobile, "13900001111");
  EXPECT_FLOAT_EQ(b.RemainAmt, 88.8f);
  EXPECT_FLOAT_EQ(b.ReaminAcc, 120.5f);
  // The bill itself names neither pay way nor salesperson: S7 appears on its sale lines and the
  // pay names on its payment lines.
  EXPECT_EQ(b.PayName, "");
  EXPECT_EQ(b.SaleMan, "");

  // Returnable is sold less given back: 3 - 1 = 2 and 1.5 - 0.25 = 1.25. The discount is the
  // original less the sold price, times the quantity: (10 - 8.5) * 1 = 1.5, with the rate in
  // tenths of the original price, 8.5 / 10 * 10 = 8.5. The last line gives 2 - 2.8 = -0.8. A line
  // at its original price has rate 0, not 10. A line id that does not read, "oops", becomes 0; the
  // item ids "10" and "11" are 16 and 17.
  struct LineCase {
    const char* itemNo;
    float qty, returnable, discountAmount, discountRate;
    int qd;
    int64_t lineId;
    int64_t itemPkId;
  } lines[] = {
      {"100001", 3, 2, 0, 0, 2, 0x1000001, -5},
      {"20001", 1.5f, 1.25f, 0, 0, 3, 2, 0},  // weighed: 3 decimals; "zz" reads as no item id
      {"100002", 1, 1, 1.5f, 8.5f, 2, 3, 16},
      {"100002", 1, 1, -0.8f, 0, 2, 0, 17},  // above its original price: no rate
  };
  ASSERT_EQ(b.BillSaleFlow.size(), 4u);
  ASSERT_EQ(c.returnLines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& l = lines[i];
    const auto& s = b.BillSaleFlow[i];
    const auto& r = c.returnLines[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.ItemNo, l.itemNo);
    EXPECT_EQ(s.CardID, "42");
    EXPECT_EQ(s.FlowNo, "CY0001");
    EXPECT_EQ(s.SaleMan, "S7");
    EXPECT_FLOAT_EQ(s.SaleQnty, l.qty);
    EXPECT_FLOAT_EQ(s.ReturnableQty, l.returnable);
    EXPECT_FLOAT_EQ(s.DiscountAmount, l.discountAmount);
    EXPECT_FLOAT_EQ(s.DiscountRate, l.discountRate);
    EXPECT_EQ(s.PosSaleNumPoint, l.qd);
    // FlowId is a float, so the expected id goes through the same rounding: 0x1000001 is 16777217
    // and becomes 16777216.
    EXPECT_EQ(s.FlowId, static_cast<float>(l.lineId));
    EXPECT_EQ(r.CyLineId, l.lineId);
    EXPECT_EQ(r.ItemPkId, l.itemPkId);
    // The line for a return starts from what can still be given back, not from what was sold: 2 of
    // the 3 pieces.
    EXPECT_FLOAT_EQ(r.SaleQnty, l.returnable);
    EXPECT_EQ(r.BranchNo, "0001");
    EXPECT_EQ(r.CardNo, "62000012345678");  // unmasked
    EXPECT_EQ(r.SellWay, "A");
    EXPECT_TRUE(r.IsCyReturn);
  }
  EXPECT_EQ(b.BillSaleFlow[0].ItemName, "平台可乐");  // as the platform sends it
  // 0x1000001 is no float: only the 64-bit id keeps it.
  EXPECT_NE(static_cast<int64_t>(c.returnLines[0].FlowId), 0x1000001);

  ASSERT_EQ(b.PayInfo.size(), 2u);
  EXPECT_EQ(b.PayInfo[0].PayWay, "RMB");
  EXPECT_EQ(b.PayInfo[0].PayName, "现金");
  EXPECT_EQ(b.PayInfo[0].CardId, "42");
  EXPECT_EQ(b.PayInfo[0].VoucherHexId, "b17");
  EXPECT_EQ(b.PayInfo[0].PayWayPkId, 1);
  EXPECT_FLOAT_EQ(b.PayInfo[0].SaleAmount, 47.3f);
  EXPECT_EQ(b.PayInfo[1].PayWay, "QZF");
  EXPECT_EQ(b.PayInfo[1].Memo, "A1B2/2024-03-18 10:15:00");
  EXPECT_EQ(b.PayInfo[1].PayCard, "ALI_A1B2");
  EXPECT_EQ(b.PayInfo[1].OperOrderno, "ALI_A1B2");
  EXPECT_EQ(b.PayInfo[1].CoinNo, "人民币");

  // A return bill: nothing left to give back; without member no card id.
  info.Bill.SaleWay = 1;
  info.Bill.HexMemberId = "";
  info.RefReturnBills.clear();
  CloudBill r = ConvertCloudBill(info);
  EXPECT_EQ(r.bill.FlowLabel, "return");
  EXPECT_EQ(r.bill.CardID, "");
  EXPECT_EQ(r.bill.BillSaleFlow[0].ReturnableQty, 0);
  EXPECT_FALSE(r.returnLines[0].IsCyReturn);

  // Whole quantities: a piece item gets 0 decimals.
  auto s = *gfunc::CurSaleParams.Load();
  // Only the piece item follows this setting: the first line drops from 2 decimals to 0 while the
  // weighed second line keeps its 3. The parameters are copied, changed and stored whole, not
  // edited in place.
  s.pos_no_input_dec = true;
  gfunc::CurSaleParams.Store(s);
  info.Bill.SaleWay = 0;
  EXPECT_EQ(ConvertCloudBill(info).bill.BillSaleFlow[0].PosSaleNumPoint, 0);
  EXPECT_EQ(ConvertCloudBill(info).bill.BillSaleFlow[1].PosSaleNumPoint, 3);
}

// In a card number such as ALI_A1B2 the part before the underscore names the scan channel and the
// rest is shown, followed by a slash and the bill's time. For ZVP a known prefix also replaces the
// pay way (ALI gives QZF, WX gives QWX, UNIONPAY gives QUP); an unknown one leaves ZVP but is
// still cut off. CRD keeps its way and marks a known channel by a last letter instead. Without an
// underscore the card number is shown whole.
TEST_F(CloudBillQueryTest, PaymentLinesFollowThePayWayRules) {
  struct Case {
    const char* code;
    const char* cardNo;
    const char* memo;
    const char* payWay;
    const char* payName;
    const char* shownMemo;
  } cases[] = {
      {"ZVP", "ALI_A1B2", "", "QZF", "澜岳Pay", "A1B2/2024-03-18 10:15:00"},
      {"ZVP", "WX_A1B2", "", "QWX", "澜岳Pay", "A1B2/2024-03-18 10:15:00"},
      {"ZVP", "UNIONPAY_A1B2", "", "QUP", "澜岳Pay", "A1B2/2024-03-18 10:15:00"},
      {"ZVP", "OTHER_A1B2", "", "ZVP", "澜岳Pay", "A1B2/2024-03-18 10:15:00"},
      {"ZVP", "A1B2", "", "ZVP", "澜岳Pay", "A1B2"},
      {"crd", "WX_A1B2", "", "CRD", "其它扫码", "A1B2/2024-03-18 10:15:00/W"},
      {"CRD", "ALI_A1B2", "", "CRD", "其它扫码", "A1B2/2024-03-18 10:15:00/A"},
      {"CRD", "UNIONPAY_X", "", "CRD", "其它扫码", "X/2024-03-18 10:15:00/U"},
      {"CRD", "BANK_X", "", "CRD", "其它扫码", "X/2024-03-18 10:15:00"},
      {"CRD", "6222", "", "CRD", "其它扫码", "6222"},
      {"zfb", "2088", "", "zfb", "支付宝", "2088"},
      {"WX", "wx1", "", "WXF", "微信", "wx1"},
      {"QJVYHQ", "c1", "", "SHP", "线上券", "线上优惠券"},
      {"sav", "6200", "p", "SAV", "储值", "会员储值"},
      {"XYZ", "c", "平台备注", "XYZ", "XYZ", "平台备注"},  // not in the list: kept as sent
  };
  // Codes match without regard to case. "crd" and "sav" come back in the list's spelling, while
  // "zfb" keeps the one sent. For QJVYHQ and SAV the memo is a text of the till's, for SAV in
  // spite of the platform's "p"; a code that is not in the list serves as its own name.
  for (const auto& c : cases) {
    Json info = Json::parse(kFixture);
    info["Bill"]["PayFlows"] = Json::array(
        {{{"PayAmt", 5}, {"PaymentCode", c.code}, {"PayCardNo", c.cardNo}, {"Memo", c.memo}}});
    model::CyBillInfo rec;
    ASSERT_TRUE(model::FromJson(info, rec).ok());
    const auto pay = ConvertCloudBill(rec).bill.PayInfo.at(0);
    EXPECT_EQ(pay.PayWay, c.payWay) << c.code << " " << c.cardNo;
    EXPECT_EQ(pay.PayName, c.payName) << c.code << " " << c.cardNo;
    EXPECT_EQ(pay.Memo, c.shownMemo) << c.code << " " << c.cardNo;
  }
}

// The two counts tell the retry paths apart. An unknown number is asked twice with a wait between;
// an expired session is asked twice without one. A return bill's number costs one bill/returnquery
// and then one bill/query. Other failures end after the first request. No row allows a third
// bill/returnquery: with ArriveAfter at 2 the second one still misses the bill, so it counts as
// not found.
TEST_F(CloudBillQueryTest, ABillIsAskedAgainAsThePlatformsAnswersSay) {
  const std::string expired = fakes::CloudReplyBody(103, "会话失效", nullptr);
  struct Case {
    const char* name;
    std::function<void(fakes::FakeCloudBills&)> setup;
    const char* label;
    bool found;
    int returnQueries, queries;
    bool waited;
  } cases[] = {
      {"known at once", [](auto& b) { b.Add(Bill("N1")); }, "sale", true, 1, 0, false},
      {"there after a moment",
       [](auto& b) {
         b.Add(Bill("N1"));
         b.ArriveAfter("N1", 1);
       },
       "sale", true, 2, 0, true},
      {"never there",
       [](auto& b) {
         b.Add(Bill("N1"));
         b.ArriveAfter("N1", 2);
       },
       "sale", false, 2, 0, true},
      {"a return bill's number", [](auto& b) { b.Add(Bill("N1", 1)); }, "sale", true, 1, 1, false},
      {"a return bill of an earlier month",
       [](auto& b) { b.Add(Bill("N1", 1, "2024-02-20 10:00:00")); }, "sale", false, 1, 1, false},
      {"asked as a return", [](auto& b) { b.Add(Bill("N1", 1)); }, "return", true, 0, 1, false},
      {"another label", [](auto& b) { b.Add(Bill("N1")); }, "recharge", false, 0, 0, false},
      {"the session expired once",
       [&](auto& b) {
         b.Add(Bill("N1"));
         b.Fail("bill/returnquery", 1, expired);
       },
       "sale", true, 2, 0, false},
      {"the session expired twice",
       [&](auto& b) {
         b.Add(Bill("N1"));
         b.Fail("bill/returnquery", 1, expired);
         b.Fail("bill/returnquery", 2, expired);
       },
       "sale", false, 2, 0, false},
      {"a reply that is no JSON",
       [](auto& b) {
         b.Add(Bill("N1"));
         b.Fail("bill/returnquery", 1, "<html>");
       },
       "sale", false, 1, 0, false},
      {"a bill that does not decode",
       [](auto& b) {
         b.Add(Bill("N1"));
         b.Fail("bill/returnquery", 1,
                fakes::CloudReplyBody(0, "", Json{{"Bill", {{"SaleWay", "x"}}}}));
       },
       "sale", false, 1, 0, false},
      {"another refusal",
       [](auto& b) { b.Fail("bill/returnquery", 1, fakes::CloudReplyBody(7, "忙", nullptr)); },
       "sale", false, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new book for each row starts the Asked counts and the planned failures from nothing;
    // without it the expected numbers would add up over the rows.
    book_ = fakes::ServeCloudBills(platform_);
    c.setup(*book_);
    SetNow(os::FromLocal(2024, 3, 18, 18, 0, 0));
    // Every reading of the clock moves it on by half a second, so the wait ends at once.
    os::SetClockForTest([this] {
      now_ += std::chrono::duration_cast<os::Ticks>(std::chrono::milliseconds(500)).count();
      return os::TimePoint(os::Ticks(now_.load()));
    });
    const int64_t clockBefore = now_.load();
    auto found = query_->getReturnOrderHandl("N1", c.label);
    // The wait ran on the clock set here, not on the wall clock: it read the clock until it had
    // moved 2 seconds on, and then stopped. A wait that ended on the wall clock would have read
    // it every few milliseconds for 2 seconds, moving it on by minutes.
    const auto moved = os::Ticks(now_.load() - clockBefore);
    EXPECT_LT(moved, std::chrono::seconds(30));
    if (c.waited) {
      EXPECT_GE(moved, std::chrono::seconds(2));
    }
    EXPECT_EQ(!found.empty(), c.found);
    EXPECT_EQ(book_->Asked("bill/returnquery"), c.returnQueries);
    EXPECT_EQ(book_->Asked("bill/query"), c.queries);
    if (!found.empty()) {
      // The conversion gives the member's name and card number in full; getReturnOrderHandl masks
      // both. The masked card number keeps the length of 14.
      EXPECT_EQ(found[0].bill.FlowNo, "N1");
      EXPECT_EQ(found[0].bill.VipName, "王**明");
      EXPECT_EQ(found[0].bill.CardNo.size(), 14u);
      EXPECT_NE(found[0].bill.CardNo, "62000012345678");
    }
    if (c.queries > 0) {
      // The clock says 18 March, so the month's search runs from 1 March to 1 April and wants a
      // single bill. That span is why the bill of 20 February in the table is not found.
      auto q = platform_.OpenedOf("bill/query").back().body;
      EXPECT_EQ(q["Query"], "N1");
      EXPECT_EQ(q["OperDateBegin"], "2024-03-01");
      EXPECT_EQ(q["OperDateEnd"], "2024-04-01");
      EXPECT_EQ(q["QueryLimit"], 1);
    }
  }
}

TEST_F(CloudBillQueryTest, APageThatFindsNothingAtTheTillListsThePlatformsBillsConverted) {
  AddLocalSale("0001100112345678");
  auto flows = [](const ResultData& r) {
    std::vector<std::string> out;
    for (const auto& b : r.Data) out.push_back(b["flow_no"]);
    return out;
  };
  // The tail of a flow number finds the local bill; digits from its middle do not.
  EXPECT_THAT(flows(query_->GetBillPager({"5678", "today", 0, 0})),
              ::testing::ElementsAre("0001100112345678"));
  EXPECT_EQ(book_->Asked("bill/query"), 0);
  book_->Add(Bill("P1234A"));
  book_->Add(Bill("P1234B", 0, "2024-03-18 11:00:00"));
  book_->Add(Bill("P1234C", 0, "2024-03-17 11:00:00"));  // yesterday: not in today's answer
  // 1234 stands in the middle of the local 0001100112345678 and so does not match there, which
  // sends the search on to the platform.
  ResultData r = query_->GetBillPager({"1234", "today", 1, 1});
  EXPECT_EQ(r.Code, 200);
  EXPECT_THAT(flows(r), ::testing::ElementsAre("P1234A", "P1234B"));  // not paged
  EXPECT_EQ(book_->Asked("bill/returnquery"), 2);  // each fetched once more by number
  EXPECT_EQ(r.Data[0]["flow_label"], "sale");
  EXPECT_EQ(r.Data[0]["vip_name"], "王**明");
  EXPECT_EQ(r.Data[0]["bill_sale_flow"].size(), 4u);
  // The return source is the first bill's.
  {
    // BillLock guards the current bill. The block frees it before the next look-up, which may
    // replace the return source itself.
    std::lock_guard lock(gvar::BillLock);
    ASSERT_EQ(gvar::CurSaleData->ReturnSrcSaleList.size(), 4u);
    EXPECT_EQ(gvar::CurSaleData->ReturnSrcSaleList[0].FlowNo, "P1234A");
    EXPECT_EQ(gvar::CurSaleData->ReturnSrcSaleList[0].CyLineId, 0x1000001);
    EXPECT_EQ(gvar::CurSaleData->ReturnSrcSaleList[0].ItemName, "可乐");  // item.db's data
    EXPECT_EQ(gvar::CurPayData->ReturnSrcPayList.size(), 2u);
  }
  // Nothing at the till and nothing on the platform: an empty list.
  EXPECT_TRUE(query_->GetBillPager({"nothing", "today", 0, 0}).Data.empty());
  // A text holding a NUL is taken whole: it matches no bill at the till, and the platform is not
  // asked with it.
  using namespace std::string_literals;
  const size_t asked = platform_.OpenedOf("bill/query").size();
  // Cut at the NUL, 5678 would find the local bill and 234B the platform's P1234B. The s suffix
  // keeps the bytes after the NUL. The last key is written in two pieces because an octal escape
  // takes up to three digits: in one piece its first zeros would be read as part of the NUL.
  for (const std::string& key : {"5678\0%"s, "234B\0zz"s, "\0"s,
                                 "\0"
                                 "0003"s}) {
    EXPECT_TRUE(query_->GetBillPager({key, "today", 0, 0}).Data.empty())
        << ::testing::PrintToString(key);
  }
  EXPECT_EQ(platform_.OpenedOf("bill/query").size(), asked);
  // The same text without the NUL does find its bill, so the empty answer above came from the NUL.
  EXPECT_THAT(flows(query_->GetBillPager({"234B", "today", 0, 0})),
              ::testing::ElementsAre("P1234B"));
}

// L1 is known on both sides, with one line at the till and four on the platform; R1 is only on the
// platform and L2 only at the till.
TEST_F(CloudBillQueryTest, ABillOpensFromThePlatformOnlineAndFromSaleDbOtherwise) {
  AddLocalSale("L1");
  book_->Add(Bill("L1"));
  book_->Add(Bill("R1", 1));
  // Online: the platform's copy.
  ResultData online = query_->GetBillDetails({"L1"});
  EXPECT_EQ(online.Code, 200);
  EXPECT_EQ(online.Data["flow_label"], "sale");
  EXPECT_EQ(online.Data["bill_sale_flow"].size(), 4u);
  EXPECT_EQ(online.Data["bill_sale_flow"][0]["item_name"], "平台可乐");
  EXPECT_EQ(online.Data["bill_sale_flow"][0]["sale_man"], "S7");
  auto rec = CurrentReprintBill();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->SellWay, "A");  // from sale.db
  EXPECT_EQ(rec->SaleList.size(), 4u);
  // Opening a bill leaves the record a reprint uses. For a sale it holds what is left after
  // returns, 3 - 1 = 2, while the return bill below keeps its full 3.
  EXPECT_FLOAT_EQ(rec->SaleList[0].SaleQnty, 2);

  // A return bill: found by the month's search, its reprint lines carry its own quantities.
  ResultData ret = query_->GetBillDetails({"R1"});
  EXPECT_EQ(ret.Data["flow_label"], "return");
  rec = CurrentReprintBill();
  EXPECT_EQ(rec->FlowLabel, "return");
  EXPECT_FLOAT_EQ(rec->SaleList[0].SaleQnty, 3);
  EXPECT_FLOAT_EQ(rec->SaleList[1].SaleQnty, 1.5f);

  // A bill the platform does not know: the till's own bill, its number and amount with it.
  AddLocalSale("L2");
  const int before = book_->Asked("bill/returnquery");
  ResultData unknown = query_->GetBillDetails({"L2"});
  EXPECT_EQ(book_->Asked("bill/returnquery"), before + 2);  // asked again after the wait
  EXPECT_EQ(unknown.Data["flow_no"], "L2");
  EXPECT_EQ(unknown.Data["flow_label"], "sale");
  EXPECT_GT(unknown.Data["sale_amount"].get<double>(), 0);
  EXPECT_EQ(unknown.Data["bill_sale_flow"].size(), 1u);
  EXPECT_EQ(unknown.Data["pay_info"].size(), 1u);

  // Offline, and for a top-up's "SV" number online, sale.db alone.
  const int asked = book_->Asked("bill/returnquery");
  gvar::IsOnline = false;
  ResultData offline = query_->GetBillDetails({"L1"});
  EXPECT_EQ(offline.Data["flow_label"], "sale");
  EXPECT_EQ(offline.Data["bill_sale_flow"].size(), 1u);
  // Online again, so that only the SV at the start of the number can keep the platform from being
  // asked.
  gvar::IsOnline = true;
  query_->GetBillDetails({"SV0001"});
  EXPECT_EQ(book_->Asked("bill/returnquery"), asked);
}

// Payments of one way are added up at the place of the first, so 5 + 5 in cash gives 10 ahead of
// CRD. The label "return" sends the look-up to the month's search.
TEST_F(CloudBillQueryTest, LinesAndPaymentsOfAPlatformBillAreCompletedAndMerged) {
  Json info = Bill("M1", 1);
  info["Bill"]["PayFlows"] = Json::array({{{"PayAmt", 5}, {"PaymentCode", "RMB"}},
                                          {{"PayAmt", 3}, {"PaymentCode", "CRD"}},
                                          {{"PayAmt", 5}, {"PaymentCode", "RMB"}},
                                          {{"PayAmt", 0}, {"PaymentCode", "CHG"}}});
  book_->Add(info);
  auto pays = query_->GetPayInfo("M1", "return");
  ASSERT_EQ(pays.size(), 3u);
  EXPECT_EQ(pays[0].PayWay, "RMB");
  EXPECT_FLOAT_EQ(pays[0].PayAmount, 10);
  EXPECT_EQ(pays[1].PayWay, "CRD");
  EXPECT_FLOAT_EQ(pays[1].PayAmount, 3);
  EXPECT_EQ(pays[2].PayWay, "CHG");  // a change line of 0 stays, named by its code
  EXPECT_EQ(pays[2].PayName, "CHG");

  auto lines = query_->GetSaleFlowDetails("M1", "return");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].ItemName, "可乐");  // the till's name
  // On a return the sale lines count negative, quantity and money alike, whereas the payments
  // above stay positive.
  EXPECT_FLOAT_EQ(lines[0].SaleQnty, -3);
  EXPECT_FLOAT_EQ(lines[0].SaleMoney, -30);
  EXPECT_EQ(lines[1].PosSaleNumPoint, 3);
  EXPECT_EQ(lines[0].SaleMan, "");  // no salesperson S7 at the till
}

TEST_F(CloudBillQueryTest, TheReprintAsksForItsRightFirstAndPrintsThePlatformsBill) {
  // The right is checked before the record: no bill has been opened yet, and still the refusal is
  // what comes back.
  shared_->refused.insert(24);
  ResultData refused = query_->BillPrint();
  EXPECT_EQ(refused.Code, 400);
  EXPECT_EQ(refused.Msg, "您没有[权限24]操作权限!");
  shared_->refused.clear();
  EXPECT_EQ(query_->BillPrint().Msg, "销售数据异常，打印出错");
  book_->Add(Bill("W1"));
  // BillPrint takes no bill; it prints the record this call leaves behind.
  ASSERT_EQ(query_->GetBillDetails({"W1"}).Code, 200);
  ASSERT_EQ(query_->BillPrint().Code, 200);
  ASSERT_EQ(printedTypes_.size(), 1u);
  EXPECT_EQ(printedTypes_[0], "1");
  ASSERT_EQ(printedSales_[0].SaleList.size(), 4u);
  EXPECT_EQ(printedSales_[0].SaleList[0].ItemName, "可乐");
}

TEST_F(CloudBillQueryTest, TheRechargeRecordComesFromSaleDb) {
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("insert into t_rm_vip_acclist (flow_no, card_id, cur_num, dec_num, "
                         "remain_acc, residual_amt) values ('SV1', 'C9', 5, -100.456, 7, 220)")
                  .ok());
  auto r = query_->GetRechargeFlow({"", "SV1", "0001"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CardNo, "C9");
  EXPECT_FLOAT_EQ(r[0].AccNum, 5);
  // dec_num is stored as -100.456 and is shown without its sign, rounded to two decimals as
  // 100.46.
  EXPECT_FLOAT_EQ(r[0].ConsumAmt, 100.46f);
  EXPECT_FLOAT_EQ(r[0].RemainAcc, 7);
  EXPECT_FLOAT_EQ(r[0].RemainAmt, 220);
  EXPECT_TRUE(query_->GetRechargeFlow({"", "SV2", "0001"}).empty());
  // Pay names from the pay-way list, compared without case; the last entry wins.
  auto ways = payWays();
  ways.push_back(ways[0]);
  ways.back().PayName = "现金2";
  gfunc::PayWayList.Set(ways);
  EXPECT_EQ(query_->GetPaymentInfo("rmb").PayName, "现金2");
  // An unknown way gives an empty name; unlike the converted payment lines, it does not fall back
  // to the code.
  EXPECT_EQ(query_->GetPaymentInfo("NONE").PayName, "");
}

}  // namespace
}  // namespace zavropos::sale::testing
