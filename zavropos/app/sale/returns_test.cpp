// Returns: the key "ret" and its refusals, items scanned into a return by bill (prices of the
// units of one earlier line, the last unit, deposits against the back-office fake over loopback),
// the quantities at the total, and the lines the transaction query page gives back (quantities
// refused, all or nothing, the whole bill).
#include "zavropos/app/sale/returns.h"

#include <gmock/gmock.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// The constants of returns.cpp sit in its unnamed namespace and can't be named here, so both texts
// are repeated; a changed wording there has to be changed here too.
constexpr const char* kTooMany = "退货数量不能大于原单销售数量!";
constexpr const char* kTooManyDeposited = "退货数量不能大于原单已销售且未被寄存的数量!";

// A line of the earlier bill "F001" as the bill query loads it: `left` still returnable of
// `sold`, at `price` for `money` in all.
SaleFlow Earlier(float flowId, const std::string& item, float left, float sold, float price,
                 float money, const std::string& saleMan = "2001") {
  SaleFlow l;
  l.FlowNo = "F001";
  l.FlowId = flowId;
  l.ItemNo = item;
  l.SaleQnty = left;
  // With `left` equal to `sold` the line counts as untouched by earlier returns, which is one
  // condition for the last unit to take the rest of the amount; `left` below `sold` turns that
  // off.
  l.SourceQnty = sold;
  l.SalePrice = price;
  l.SourcePrice = price;
  // The amount is given apart from price times quantity so that a rounding remainder can exist: 3
  // units at 3.3333 for 10.00.
  l.SaleMoney = money;
  l.SaleMan = saleMan;
  l.SellWay = "A";
  return l;
}

// Each row is item, limit, real, price; limit minus real is what is still deposited. The keys must
// match the snake_case names in the Describe of TRmTendLuggageInfo. The batch stays empty, as it
// does on the lines `Earlier` makes, so the batch comparison at the total doesn't separate them.
std::string DepositsJson(const std::vector<std::tuple<std::string, float, float, float>>& rows) {
  Json list = Json::array();
  for (const auto& [item, limit, real, price] : rows)
    list.push_back({{"flow_no", "F001"},
                    {"branch_no", "0001"},
                    {"item_no", item},
                    {"limit_qty", limit},
                    {"real_qty", real},
                    {"item_barcode", ""},
                    {"sale_price", price},
                    {"item_sn", ""}});
  return list.dump();
}

// The fake back office is a member, so it lives for a whole test: `Fresh` renews the till between
// rows but doesn't rebuild the fake, and each row that depends on a reply scripts its own. The
// settings a test needs must come after `Fresh`, because TearDown takes the till offline and
// resets the query limits.
class ReturnsTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // Z001 and X001 are left out on purpose: the refusal table uses Z001 as an item that the
    // earlier bill knows and the catalogue doesn't.
    Catalogue({{"A001", "毛巾", 4.0f}, {"B001", "牙刷", 2.0f}, {"C001", "水杯", 9.0f}});
    gvar::CurServiceUrl.Set(office_.BaseUrl());
  }
  void TearDown() override {
    // These are process-wide settings, so a test that went online or shortened the limits would
    // otherwise pass them on to the next one.
    gvar::IsOnline = false;
    SetBackOfficeQueryLimits({});
    SaleTest::TearDown();
  }
  // A fresh till for the next case of a table.
  void Fresh() {
    // The framework has already run SetUp once and will run TearDown at the end, so this order
    // keeps the two in pairs.
    TearDown();
    SetUp();
  }
  // The bill query loaded the earlier bill; with `bySheet` the return by bill has begun.
  void LoadEarlier(const std::vector<SaleFlow>& lines, bool bySheet = true) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->ReturnSrcSaleList = lines;
    // RetBySheet and retBySheetPlu set the three fields below themselves, so their tests start
    // from a bill on which only the earlier lines are loaded.
    if (!bySheet) return;
    gvar::CurSaleData->CurSaleWay = "B";
    gvar::CurSaleData->IsReturnBySheet = true;
    // Must equal the FlowNo that `Earlier` writes: checkReturnBySheet passes over earlier lines of
    // another flow number.
    gvar::CurSaleData->ReturnSrcFlowNo = "F001";
  }
  // Writes the list directly, past item entry and its checks, so that a test can set up a bill
  // scanning would have refused, such as 4 units against 3 sold.
  void BillLines(const std::vector<SaleFlow>& lines) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->SaleList = lines;
  }
  // Comparing the whole bill as JSON also catches a flag or salesperson left behind, not just a
  // change in the lines.
  Json BillJson() { return model::ToJson(Bill()); }
  // The bound method as the transaction query page calls it.
  Json CallRetBySheet(const Json& request) {
    // Going through the bound method covers the decoding of the request and the screen lock check,
    // neither of which a direct call to RetBySheet would reach.
    webshell::Methods m = BoundMethods(sale_);
    return m.at("RetBySheet").run(Json::array({request}));
  }
  fakes::FakeBackOffice office_;
};

// ---- The key "ret" ----

TEST_F(ReturnsTest, RetIsRefusedBeforeAnyDialogInTrainingWithLinesOrWithoutTheRight) {
  struct Row {
    const char* name;
    std::function<void()> given;
    // `msg` is the reason in the answer, `notice` what was shown on the screen. A missing right is
    // reported by notice alone and answers with an empty reason; the other two refusals do the
    // reverse.
    std::string msg, notice;
  } rows[] = {
      {"training",
       [&] {
         Settings({{"studydisplay", "1"}});
       },
       "培训状态，退货功能无效", ""},
      {"lines on the bill", [&] { BillLines({Earlier(1, "A001", 1, 1, 4, 4)}); },
       "销售列表已存在销售商品,此功能无效!", ""},
      {"no right 1", [&] { shared_->refused.insert(1); }, "", "您没有[权限1]操作权限!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    // Runs after `Fresh`, so the reset can't undo it.
    row.given();
    ResultData r = Key("ret");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_EQ(pages_->LastNotice(), row.notice);
    EXPECT_THAT(pages_->boxes, IsEmpty());
    // funcKeyRet drops the member only after all three checks have passed, so a refused key must
    // leave the member on the bill.
    EXPECT_EQ(members_->cancelled, 0);
    EXPECT_EQ(Bill().CurSaleWay, "A");
  }
}

// The network matters only after "Yes", so a free return works offline. "Yes" online answers 400
// with no reason although the query page opens: the key itself starts no return, and the sale way
// stays "A" until lines are given back. An empty answer from the box is handled like Cancel,
// because anything other than "Yes" or "No" ends the key.
TEST_F(ReturnsTest, RetAsksWhetherByBill) {
  struct Row {
    const char* name;
    std::string answer;
    bool online;
    int code;
    std::string msg, way;
    size_t queryPages;
  } rows[] = {
      {"no: a free return", "No", false, 200, "", "B", 0},
      {"yes offline", "Yes", false, 400, "断网状态，操作取消！", "A", 0},
      {"yes online: the transaction query", "Yes", true, 400, "", "A", 1},
      {"cancel", "Cancel", true, 400, "", "A", 0},
      {"the box failed", "", true, 400, "", "A", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    gvar::IsOnline = row.online;
    pages_->boxAnswers = {row.answer};
    ResultData r = Key("ret");
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_EQ(pages_->LastBox(), "是否按单退货?");
    // VipCancel comes before the question, so the count is 1 even for Cancel and for "Yes"
    // offline.
    EXPECT_EQ(members_->cancelled, 1) << "the member leaves the bill first";
    EXPECT_EQ(Bill().CurSaleWay, row.way);
    auto queries = pages_->CallsOf("lok");
    ASSERT_EQ(queries.size(), row.queryPages);
    for (const auto& q : queries) {
      EXPECT_EQ(q.event, "CallFunc");
      EXPECT_EQ(q.data, Json(""));
      EXPECT_FALSE(q.wait);
    }
    const bool free = row.answer == "No";
    EXPECT_EQ(std::count(shared_->watched.begin(), shared_->watched.end(), "不按单退货"),
              free ? 1 : 0);
    if (free) {
      // The sale way has to be set before the refresh; otherwise the screen would still be sent
      // "A".
      EXPECT_EQ(pages_->LastRefresh().value("CurSaleWay", ""), "B");
    }
  }
}

// ---- Items scanned into a return by bill ----

struct ScanCase {
  // One case is a series of scans on one bill, each of a single unit. Fewer `lines` than `scans`
  // means that some scans were refused, and `lastNotice` then holds the reason for the last
  // refusal.
  const char* name;
  std::vector<SaleFlow> earlier;
  std::vector<std::string> scans;
  // item, price, amount of every line on the bill afterwards
  std::vector<std::tuple<std::string, float, float>> lines;
  std::string lastNotice;
  // Empty keeps the fixture's settings, under which pos_ret_only has to be on: with it off,
  // checkReturnBySheet neither refuses foreign items nor counts quantities.
  Values system = {};
};

// In the first case two units return 3.33 each, so the third gets 1000 - 666 = 334 cents, a price
// of 3.34, and the three add up to the 10.00 paid. A fourth would make 4000 thousandths against
// 3000 sold and is refused. The price 3.3333 survives only while PriceDecimals is at least 4,
// since earlierPrice writes it out at that many decimals.
TEST_F(ReturnsTest, ScannedItemsTakeTheEarlierPricesAndTheLastUnitTheRest) {
  const std::vector<ScanCase> cases = {
      {"three units for 10.00 one by one",
       {Earlier(1, "A001", 3, 3, 3.3333f, 10)},
       {"A001", "A001", "A001", "A001"},
       {{"A001", 3.3333f, 3.33f}, {"A001", 3.3333f, 3.33f}, {"A001", 3.34f, 3.34f}},
       kTooMany},
      {"the last unit after an earlier return keeps the earlier price",
       {Earlier(1, "A001", 1, 3, 3.3333f, 10), Earlier(2, "B001", 1, 1, 2, 2)},
       {"B001", "A001", "A001"},
       {{"B001", 2, 2}, {"A001", 3.3333f, 3.33f}},
       kTooMany},
      {"the last unit of a second earlier line takes what is left of that line",
       {Earlier(1, "A001", 2, 2, 5, 10), Earlier(2, "A001", 1, 1, 3, 2.5f)},
       {"A001", "A001", "A001"},
       {{"A001", 5, 5}, {"A001", 5, 5}, {"A001", 2.5f, 2.5f}},
       ""},
      {"an item of no earlier line",
       {Earlier(1, "A001", 1, 1, 4, 4)},
       {"C001"},
       {},
       "输入的商品不属于[F001]销售单，请重新输入!"},
      {"without pos_ret_only an item of no earlier line keeps its price",
       {Earlier(1, "A001", 1, 1, 3.5f, 3.5f)},
       {"C001", "A001"},
       {{"C001", 9, 9}, {"A001", 3.5f, 3.5f}},
       "",
       {{"pos_ret_only", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings({}, c.system);
    LoadEarlier(c.earlier);
    // The order of scans matters. In the second case B001 goes first because an empty bill takes
    // the earlier price without looking at the rest; only with a line present does the A001 scan
    // reach the last-unit rule, which 1 left of 3 sold then fails.
    for (const auto& code : c.scans) Scan(code);
    const auto bill = Bill();
    ASSERT_EQ(bill.SaleList.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const auto& [item, price, money] = c.lines[i];
      EXPECT_EQ(bill.SaleList[i].ItemNo, item) << i;
      EXPECT_FLOAT_EQ(bill.SaleList[i].SalePrice, price) << i;
      // In the third case the first earlier line is used up after two scans, and the one unit of
      // the second returns its amount of 2.50, not its price of 3.
      EXPECT_FLOAT_EQ(bill.SaleList[i].SaleMoney, money) << i;
      EXPECT_EQ(bill.SaleList[i].SellWay, "B") << i;
    }
    EXPECT_EQ(pages_->LastNotice(), c.lastNotice);
  }
}

TEST_F(ReturnsTest, AReturnedLineTakesTheEarlierLinesCardSalespersonAndSpecialFlag) {
  // The card, flag and salesperson "2002" are set on the earlier line alone, so finding them on
  // the scanned line shows that takeEarlier copied them.
  SaleFlow earlier = Earlier(1, "A001", 2, 2, 3.5f, 7, "2002");
  earlier.CardId = "C9";
  earlier.CardNo = "V9";
  earlier.SpecFlag = "^ps";
  earlier.SpecSheetNo = "PS0001";
  LoadEarlier({earlier});
  ASSERT_EQ(Scan("A001").Code, 200);
  const auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 1u);
  const auto& l = bill.SaleList[0];
  EXPECT_EQ(l.CardId, "C9");
  EXPECT_EQ(l.CardNo, "V9");
  EXPECT_EQ(l.SaleMan, "2002");
  EXPECT_EQ(l.SpecFlag, "^ps");
  EXPECT_EQ(l.SpecSheetNo, "PS0001");
  // takeEarlier writes the salesperson to the bill as well as to the line.
  EXPECT_EQ(bill.SaleMan, "2002");
}

TEST_F(ReturnsTest, DepositedGoodsCannotBeReturnedInAnyReplyForm) {
  struct Row {
    const char* name;
    float limit, real;
    // Lines on the bill after four scans. Both earlier lines count, so 5 were sold: with 3 - 1 = 2
    // deposited 3 may come back, with 5 - 0 = 5 deposited none, and with 2 - 2 = 0 deposited all
    // four scans pass.
    size_t accepted;
    std::string notice;
  } rows[] = {
      {"2 of 5 deposited", 3, 1, 3, kTooManyDeposited},
      {"all 5 deposited", 5, 0, 0, "商品[A001]已被寄存无法退货!"},
      {"none left in deposit", 2, 2, 4, ""},
  };
  for (const auto form :
       {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " form " + std::to_string(static_cast<int>(form)));
      Fresh();
      gvar::IsOnline = true;
      office_.SetDepositedGoods("F001", DepositsJson({{"A001", row.limit, row.real, 2}}), form);
      LoadEarlier({Earlier(1, "A001", 3, 3, 2, 6), Earlier(2, "A001", 2, 2, 2, 4)});
      // Four is one above what the first row allows and still below the 5 sold, so only the
      // deposit can stop the last scan.
      for (int i = 0; i < 4; ++i) Scan("A001");
      EXPECT_EQ(Bill().SaleList.size(), row.accepted);
      EXPECT_EQ(pages_->LastNotice(), row.notice);
      auto asked = office_.RequestsTo("/api/ZavroPos/GetYJCGoods");
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked[0].params["flowNo"], "F001");
    }
  }
}

// While scanning, a deposit query that fails refuses the item; at the total, checkReturnNumber
// counts the same failure as no deposit.
TEST_F(ReturnsTest, AFailedDepositRequestRefusesTheScanWithItsReason) {
  struct Row {
    const char* name;
    fakes::FaultMode fault;
    std::string msg;
  } rows[] = {
      {"stalled",
       {fakes::Fault::Timeout, 500, std::chrono::milliseconds(4000)},
       "获取已寄存的商品数据出错!"},
      {"truncated", {fakes::Fault::Truncated}, "获取已寄存的商品数据出错!"},
      {"not a list", {fakes::Fault::Malformed}, "json反系列化出错!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    // The stall of 4 s would fit into the 15 s a query normally has, so the limit must be lowered
    // for that row to fail. It has to follow `Fresh`, whose TearDown resets the limits.
    SetBackOfficeQueryLimits({0, 1});
    gvar::IsOnline = true;
    office_.SetFault("/api/ZavroPos/GetYJCGoods", row.fault);
    LoadEarlier({Earlier(1, "A001", 3, 3, 2, 6)});
    ResultData r = Scan("A001");
    EXPECT_EQ(r.Code, 400);
    // The reason comes back in the answer here, whereas a refusal for quantity is shown as a
    // notice and leaves the reason empty.
    EXPECT_EQ(r.Msg, row.msg);
    EXPECT_THAT(Bill().SaleList, IsEmpty());
  }
}

// An empty list is a valid answer meaning no deposits, but an empty body is refused, since it
// can't be told from a lost reply. A quantity that doesn't read refuses the whole answer instead
// of counting as 0, which would let deposited goods be returned.
TEST_F(ReturnsTest, DepositRepliesDecode) {
  gvar::IsOnline = true;
  const std::string list = DepositsJson({{"A001", 3, 1, 2.5f}});
  struct Row {
    const char* name;
    std::string body;
    bool ok;
  } rows[] = {
      {"bare", list, true},
      {"quoted", Json(list).dump(), true},
      {"escaped", fakes::InForm(list, fakes::TextForm::Escaped), true},
      {"empty list", "[]", true},
      {"empty", "", false},
      {"an object", R"({"item_no":"A001"})", false},
      {"a quantity as text", R"([{"item_no":"A001","limit_qty":"x"}])", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's body already has its final form, so the fake is told to send it bare.
    office_.SetDepositedGoods("F002", row.body, fakes::TextForm::Bare);
    auto [ok, records] = getYJCGoods("F002");
    EXPECT_EQ(ok.ok, row.ok) << ok.msg;
    if (!row.ok) {
      EXPECT_EQ(ok.msg, "json反系列化出错!");
    }
    if (row.ok && row.body != "[]") {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].ItemNo, "A001");
      EXPECT_FLOAT_EQ(records[0].LimitQty, 3);
      EXPECT_FLOAT_EQ(records[0].RealQty, 1);
      EXPECT_FLOAT_EQ(records[0].SalePrice, 2.5f);
    }
  }
  // A flow number that needs escaping travels as one value; offline and cloud ask nothing.
  office_.ClearRequests();
  EXPECT_TRUE(getYJCGoods("F&1=2 3").first.ok);
  auto asked = office_.RequestsTo("/api/ZavroPos/GetYJCGoods");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params["flowNo"], "F&1=2 3");
  gvar::IsOnline = false;
  EXPECT_TRUE(getYJCGoods("F001").first.ok);
  gvar::IsOnline = true;
  gvar::CurProductType.Set("3");
  EXPECT_TRUE(getYJCGoods("F001").first.ok);
  // Still the one request from the flow number above: the offline and cloud calls succeed with no
  // records and without asking.
  EXPECT_EQ(office_.RequestsTo("/api/ZavroPos/GetYJCGoods").size(), 1u);
}

// ---- The quantities at the total ----

TEST_F(ReturnsTest, TheTotalWeighsTheReturnAgainstWhatTheEarlierBillCanGiveBack) {
  // All lines share FlowId 1, which does no harm because the check groups by item, price, batch,
  // salesperson and serial number and never reads FlowId.
  auto line = [](const std::string& item, float qty, float price, const std::string& man = "2001") {
    SaleFlow l = Earlier(1, item, qty, qty, price, qty * price, man);
    l.SellWay = "B";
    return l;
  };
  // `earlier` and `bill` are added up into groups, and a bill group is refused when it exceeds any
  // earlier group it is compared with. Without pos_saleman_more, two units of "2001" form one
  // group of 2000 that is held against 1000 for "2001" and 1000 for "2002", so it fails. With two
  // deposit records for one item the last counts: 3 - 1 = 2 stay returnable, where the first would
  // leave 1 and both together 0.
  struct Row {
    const char* name;
    std::vector<SaleFlow> earlier, bill;
    std::string deposits;  // "" none
    Values system;
    bool ok;
  } rows[] = {
      {"within", {line("A001", 3, 2)}, {line("A001", 2, 2), line("A001", 1, 2)}, "", {}, true},
      {"above", {line("A001", 3, 2)}, {line("A001", 2, 2), line("A001", 2, 2)}, "", {}, false},
      {"a deposit takes its part",
       {line("A001", 3, 2)},
       {line("A001", 3, 2)},
       DepositsJson({{"A001", 1, 0, 2}}),
       {},
       false},
      {"within what is not deposited",
       {line("A001", 3, 2)},
       {line("A001", 2, 2)},
       DepositsJson({{"A001", 1, 0, 2}}),
       {},
       true},
      {"a line wholly deposited allows nothing",
       {line("A001", 2, 2)},
       {line("A001", 1, 2)},
       DepositsJson({{"A001", 2, 0, 2}}),
       {},
       false},
      {"two records: each earlier line once, by the last",
       {line("A001", 3, 2), line("B001", 1, 1)},
       {line("A001", 2, 2)},
       DepositsJson({{"A001", 2, 0, 2}, {"A001", 1, 0, 2}}),
       {},
       true},
      {"another price passes", {line("A001", 1, 2)}, {line("A001", 2, 3)}, "", {}, true},
      {"another price is compared with pos_promotion_goods",
       {line("A001", 1, 2)},
       {line("A001", 2, 3)},
       "",
       {{"pos_promotion_goods", "1"}},
       false},
      {"with pos_promotion_goods an item sold at two prices is given back whole",
       {line("A001", 2, 5), line("A001", 1, 4)},
       {line("A001", 2, 5), line("A001", 1, 4)},
       "",
       {{"pos_promotion_goods", "1"}},
       true},
      {"with pos_promotion_goods the sold quantity still bounds the return",
       {line("A001", 2, 5)},
       {line("A001", 2, 5), line("A001", 1, 4)},
       "",
       {{"pos_promotion_goods", "1"}},
       false},
      {"salespersons group the lines even when not compared",
       {line("A001", 1, 2, "2001"), line("A001", 1, 2, "2002")},
       {line("A001", 1, 2, "2001"), line("A001", 1, 2, "2001")},
       "",
       {},
       false},
      {"with pos_saleman_more each salesperson on its own",
       {line("A001", 1, 2, "2001"), line("A001", 1, 2, "2002")},
       {line("A001", 1, 2, "2001"), line("A001", 1, 2, "2002")},
       "",
       {{"pos_saleman_more", "1"}},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    Settings({}, row.system);
    gvar::IsOnline = true;
    // The till is online, so the check always asks; "[]" gives the rows without deposits a proper
    // empty answer instead of an unreadable one.
    office_.SetDepositedGoods("F001", row.deposits.empty() ? "[]" : row.deposits);
    LoadEarlier(row.earlier);
    BillLines(row.bill);
    Outcome o = iSaleGood->checkReturnNumber();
    EXPECT_EQ(o.ok, row.ok) << o.msg;
    if (!row.ok) {
      // The total uses this one text for every excess, even when nothing is deposited, unlike the
      // check while scanning.
      EXPECT_EQ(o.msg, kTooManyDeposited);
    }
  }
}

TEST_F(ReturnsTest, TheTotalOfAReturnByBillWithoutTheEarlierLinesIsRefused) {
  // Starts the return by bill and sets its flow number, which the refusal quotes, but loads no
  // earlier lines.
  LoadEarlier({});
  BillLines({Earlier(1, "A001", 1, 1, 4, 4)});
  ResultData r = Key("tot");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "未读取到原销售单[F001]的商品数据!");
  // The refusal must come before payment begins, as there is nothing to weigh the return against.
  EXPECT_EQ(payment_->started, 0);
}

// ---- Lines given back from the transaction query page ----

TEST_F(ReturnsTest, RetBySheetEntersTheLinesAtTheEarlierPricesAndTotals) {
  LoadEarlier(
      {Earlier(1, "A001", 3, 3, 3.3333f, 10, "2001"), Earlier(2, "B001", 2, 2, 1.5f, 3, "2002")},
      false);
  {
    std::lock_guard lock(gvar::BillLock);
    model::TRmPayflow pay;
    // RetBySheet first puts this salesperson on the bill, then each entered line overwrites it
    // with its own; "2009" must therefore be gone at the end.
    pay.SaleMan = "2009";
    gvar::CurPayData->ReturnSrcPayList = {pay};
  }
  // The entries run against the order of the earlier bill to show that the lines are entered in
  // the order of the request. Any source other than "all" selects goods_list.
  Json r = CallRetBySheet({{"source", ""},
                           {"flow_no", "F001"},
                           {"goods_list",
                            {{{"item_no", "B001"}, {"flow_id", 2}, {"num", 1}},
                             {{"item_no", "A001"}, {"flow_id", 1}, {"num", 3}}}}});
  WaitBackgroundForTest();
  EXPECT_EQ(r.at("code"), 200) << r.dump();
  EXPECT_THAT(shared_->watched, Contains("按单退货"));
  const auto bill = Bill();
  EXPECT_EQ(bill.CurSaleWay, "B");
  EXPECT_TRUE(bill.IsReturnBySheet);
  EXPECT_FALSE(bill.ReturnALL) << "one of two units of B001 stays";
  EXPECT_EQ(bill.ReturnSrcFlowNo, "F001");
  ASSERT_EQ(bill.SaleList.size(), 2u);
  EXPECT_EQ(bill.SaleList[0].ItemNo, "B001");
  EXPECT_FLOAT_EQ(bill.SaleList[0].OldFlowId, 2);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SaleQnty, 1);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SalePrice, 1.5f);
  EXPECT_EQ(bill.SaleList[0].SaleMan, "2002");
  EXPECT_EQ(bill.SaleList[1].ItemNo, "A001");
  EXPECT_FLOAT_EQ(bill.SaleList[1].OldFlowId, 1);
  EXPECT_FLOAT_EQ(bill.SaleList[1].SalePrice, 3.3333f);
  // 3 × 3.3333 = 9.9999, which rounds to the 10.00 paid.
  EXPECT_FLOAT_EQ(bill.SaleList[1].SaleMoney, 10);
  for (const auto& l : bill.SaleList) EXPECT_EQ(l.SellWay, "B");
  EXPECT_EQ(bill.SaleMan, "2001") << "the last line's salesperson";
  // An earlier line is marked only when the quantity given back equals what it could still give: 3
  // of 3 for A001, but 1 of 2 for B001.
  EXPECT_TRUE(bill.ReturnSrcSaleList[0].IsReturnAll);
  EXPECT_FALSE(bill.ReturnSrcSaleList[1].IsReturnAll);
  EXPECT_EQ(payment_->started, 1);
  // The sale way is switched to "B" after the lines are entered and before the total, so payment
  // already sees a return.
  EXPECT_EQ(payment_->handedOver.CurSaleWay, "B");
  EXPECT_EQ(payment_->handedOver.SaleList.size(), 2u);
}

TEST_F(ReturnsTest, RetBySheetOfTheWholeBillSetsReturnAll) {
  // C001 has 0 left of 1 sold. It is skipped when the lines are collected, so it never gets its
  // mark, and ReturnALL needs the mark on every earlier line.
  LoadEarlier({Earlier(1, "A001", 3, 3, 3.3333f, 10), Earlier(2, "B001", 2, 2, 1.5f, 3),
               Earlier(3, "C001", 0, 1, 9, 9)},
              false);
  Json r = CallRetBySheet({{"source", "all"}, {"flow_no", "F001"}});
  WaitBackgroundForTest();
  EXPECT_EQ(r.at("code"), 200) << r.dump();
  const auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 2u) << "a line returned before gives nothing";
  EXPECT_FALSE(bill.ReturnALL) << "a line was returned before";

  Fresh();
  LoadEarlier({Earlier(1, "A001", 3, 3, 3.3333f, 10), Earlier(2, "B001", 2, 2, 1.5f, 3)}, false);
  r = CallRetBySheet({{"source", "all"}, {"flow_no", "F001"}});
  WaitBackgroundForTest();
  EXPECT_EQ(r.at("code"), 200) << r.dump();
  EXPECT_TRUE(Bill().ReturnALL);
  EXPECT_EQ(Bill().SaleList.size(), 2u);
}

// The first rows are refused while the request is read, before the bill is touched. The quantity
// is checked before the earlier line is looked up, so -1 of an unknown item gives the same reason
// as 0. Entries for one line add up: 1 + 1.5 = 2.5 against 2 left. The Z001 row fails only after
// B001 has been entered, and the training row after the salesperson has changed, so these two need
// the bill put back.
TEST_F(ReturnsTest, RetBySheetRefusalsLeaveTheBillAsItWas) {
  struct Row {
    const char* name;
    Json goods;
    std::string msg;
    Values till = {};
  } rows[] = {
      {"none", Json::array(), "当前无退货商品或退货数量为0"},
      {"0", {{{"item_no", "A001"}, {"flow_id", 1}, {"num", 0}}}, "当前无退货商品或退货数量为0"},
      {"-1", {{{"item_no", "A001"}, {"flow_id", 1}, {"num", -1}}}, "当前无退货商品或退货数量为0"},
      {"more than is left", {{{"item_no", "A001"}, {"flow_id", 1}, {"num", 2.5}}}, kTooMany},
      {"more than is left over two entries",
       {{{"item_no", "A001"}, {"flow_id", 1}, {"num", 1}},
        {{"item_no", "A001"}, {"flow_id", 1}, {"num", 1.5}}},
       kTooMany},
      {"a valid line, then 0",
       {{{"item_no", "B001"}, {"flow_id", 2}, {"num", 1}},
        {{"item_no", "A001"}, {"flow_id", 1}, {"num", 0}}},
       "当前无退货商品或退货数量为0"},
      {"a valid line, then -1 of no earlier line",
       {{{"item_no", "B001"}, {"flow_id", 2}, {"num", 1}},
        {{"item_no", "X001"}, {"flow_id", 9}, {"num", -1}}},
       "当前无退货商品或退货数量为0"},
      {"an item gone from the catalogue",
       {{{"item_no", "B001"}, {"flow_id", 2}, {"num", 1}},
        {{"item_no", "Z001"}, {"flow_id", 3}, {"num", 1}}},
       "商品[Z001]不存在!"},
      {"training",
       {{{"item_no", "B001"}, {"flow_id", 2}, {"num", 1}}},
       "培训状态，退货功能无效",
       {{"studydisplay", "1"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    Settings(row.till);
    LoadEarlier({Earlier(1, "A001", 2, 3, 3.3333f, 10), Earlier(2, "B001", 2, 2, 1.5f, 3),
                 Earlier(3, "Z001", 1, 1, 5, 5)},
                false);
    {
      std::lock_guard lock(gvar::BillLock);
      // Differs from the payment row's "2009", which RetBySheet writes to the bill before
      // retBySheetPlu starts. Getting "2005" back shows that the copy was taken before that write.
      gvar::CurSaleData->SaleMan = "2005";
      model::TRmPayflow pay;
      pay.SaleMan = "2009";
      gvar::CurPayData->ReturnSrcPayList = {pay};
    }
    const Json before = BillJson();
    Json r = CallRetBySheet({{"source", ""}, {"flow_no", "F001"}, {"goods_list", row.goods}});
    WaitBackgroundForTest();
    EXPECT_EQ(r.at("code"), 400);
    EXPECT_EQ(r.at("msg"), row.msg);
    // Also covers the marks on the earlier lines and the return flags, which are set before the
    // first line is entered.
    EXPECT_EQ(BillJson(), before);
    EXPECT_EQ(payment_->started, 0);
  }
}

TEST_F(ReturnsTest, RetBySheetInTheCloudNeedsTheEarlierLinesAndIsRefusedWhileLocked) {
  gvar::CurProductType.Set("3");
  // No earlier lines are loaded, and in the cloud flavour that gets its own reason, checked ahead
  // of the general one for a return without goods.
  Json r = CallRetBySheet({{"source", "all"}, {"flow_no", "F001"}});
  EXPECT_EQ(r.at("code"), 400);
  EXPECT_EQ(r.at("msg"), "请确认网络是否连接？如已联网请重新打开交易查询重试！");

  gvar::CurProductType.Set("1");
  // The call above has already recorded the function's name, which would spoil the last check of
  // this test.
  shared_->watched.clear();
  LoadEarlier({Earlier(1, "A001", 1, 1, 4, 4)}, false);
  SetScreenLockedCheck([] { return true; });
  r = CallRetBySheet({{"source", "all"}, {"flow_no", "F001"}});
  // Cleared at once so that the lock doesn't outlast the call it is meant for.
  SetScreenLockedCheck({});
  EXPECT_EQ(r.at("code"), 400);
  EXPECT_EQ(r.at("msg"), ScreenLockedMsg);
  EXPECT_THAT(Bill().SaleList, IsEmpty());
  // RetBySheet records its name as its first step, so a missing entry shows that the lock stopped
  // the call before it got there.
  EXPECT_THAT(shared_->watched, Not(Contains("按单退货")));
}

}  // namespace
}  // namespace zavropos::sale::testing
