// The goods query and the stock query through the sale screen's bound methods: the look-up in a
// real item.db (what a keyword finds, the branch's prices, the "69…" codes last, the limit), the
// key "itq" and buying a found item; the stock list against the back-office fake and the cloud
// platform fake over loopback (requests, refusals, forms, the catalogue's completion, failures,
// a stalled server, the one-item stock of the cloud flavour).
#include <gmock/gmock.h>

#include <chrono>

#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/backoffice_test_support.h"
#include "zavropos/app/sale/cloud_test_support.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/standins.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Collects one text member of each row in the order of the list, so the tests can compare order as
// well as content. Data that is not a list, such as null, gives an empty result, and a row without
// the key gives "". The member must be a text where present, as value() throws on another type.
std::vector<std::string> numbersOf(const Json& list, const char* key) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& row : list) out.push_back(row.value(key, ""));
  return out;
}

// Puts the real query roles on top of the back-office fixture, so a call travels from the sale
// screen's Forward through Queries and OrderQueries to the goods or stock role.
class QueryTest : public BackOfficeSaleTest {
 protected:
  // The base runs first, so that the roles bound here are the ones in place when a test starts.
  // All four belong together: Queries hands the goods and stock methods to OrderQueries, which
  // reaches the other two.
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    Queries.Set(NewQueries());
    OrderQueries.Set(NewOrderQueries());
    iSaleGoodsQuery.Set(NewGoodsQuery());
    iSaleStockQuery.Set(NewStockQuery());
  }
  // Calls by method name, as the pages do, so the dispatch and the decoding of the argument are
  // tested along with the query.
  ResultData Call(const std::string& method, const Json& arg) {
    return sale_->Forward(method, arg);
  }
  ResultData Goods(const std::string& keywords) {
    return Call("GetGoodsPager", Json{{"keywords", keywords}});
  }
  ResultData StockList(const std::string& key, bool crossStore) {
    return Call("GetStockPager", Json{{"keyQuery", key}, {"isCrossStore", crossStore}});
  }
  // A failed ASSERT leaves only this helper, not the test that called it: the test is marked as
  // failed but runs on with the data unprepared.
  void Exec(const std::string& sql, const db::Args& args = {}) {
    ASSERT_TRUE(db::ItemDb()->Exec(sql, args).ok()) << sql;
  }
};

// --- goods ---

TEST_F(QueryTest, AKeywordFindsItemsByNumberSecondNumberRemarkNameOrAnyBarcode) {
  // The last text of each row is the remark and the list in braces holds the barcodes. C300 has no
  // barcode, so the items without one must be found as well.
  Catalogue({{"A100", "苹果", 5.0f, "0", "0", {"2000001"}, "0", "PG"},
             {"B200", "香蕉 大", 3.0f, "0", "0", {"2000002"}, "0", "XJ"},
             {"C300", "橙子", 4.0f, "0", "0", {}, "0", "CZ"}});
  Exec("update t_bd_item_info set item_subno = 'S-77' where item_no = 'C300'");
  struct Case {
    std::string keywords;
    std::vector<std::string> found;
  } cases[] = {
      {"A10", {"A100"}},      // number
      {"S-7", {"C300"}},      // secondary number
      {"XJ", {"B200"}},       // remark
      {"橙", {"C300"}},       // name
      {"000002", {"B200"}},  // a barcode
      {" ", {"B200"}},        // one blank is a keyword: the name holding a blank
      {"", {"A100", "B200", "C300"}},
      {"zz", {}},
      {"%", {"A100", "B200", "C300"}},  // LIKE's wildcard keeps its meaning
      {"' or 1=1 --", {}},              // a quote cannot change the statement
  };
  for (const Case& c : cases) {
    ResultData r = Goods(c.keywords);
    EXPECT_EQ(r.Code, 200) << c.keywords;
    // The order is compared too: with an empty keyword or "%" the items come sorted by number.
    EXPECT_THAT(numbersOf(r.Data, "itemNo"), ElementsAreArray(c.found)) << "[" << c.keywords << "]";
  }
  EXPECT_THAT(shared_->watched, ::testing::Contains("商品查询"));
}

TEST_F(QueryTest, AQuoteInTheKeywordFindsTheTextsHoldingIt) {
  Catalogue({{"Q1", "O'Neil 帽", 9.0f}, {"Q2", "帽子", 8.0f}});
  // The quote has to reach the look-up as plain text: "O'N" finds Q1 and not Q2, although both
  // names hold 帽.
  EXPECT_THAT(numbersOf(Goods("O'N").Data, "itemNo"), ElementsAre("Q1"));
}

TEST_F(QueryTest, OnlyItemsWithASellableBranchPriceRowAreFound) {
  // The fifth value decides the outcome: "-" leaves the item without a branch price row, and the
  // other values are the flag of that row. Items with "0" and "3" are listed, those with "1" and
  // "2" are not.
  Catalogue({{"N0", "无价格行", 1.0f, "0", "-"},
             {"F1", "停售", 1.0f, "0", "1"},
             {"F2", "禁止", 1.0f, "0", "2"},
             {"F0", "可售", 1.0f, "0", "0"},
             {"F3", "无库存可售", 1.0f, "0", "3"}});
  EXPECT_THAT(numbersOf(Goods("").Data, "itemNo"), ElementsAre("F0", "F3"));
}

TEST_F(QueryTest, TheBranchPricesWinAndAMissingBranchSalePriceShowsTheCatalogues) {
  Catalogue({{"P1", "分店价", 5.0f}, {"P2", "空售价", 6.0f}});
  Exec("update t_pc_branch_price set sale_price = 4.5, vip_price = 4.0 where item_no = 'P1'");
  Exec("update t_pc_branch_price set sale_price = NULL where item_no = 'P2'");
  // 7.25 differs from the 6.0 given to Catalogue, so finding it in the answer proves that the
  // price was read from the item row.
  Exec("update t_bd_item_info set sale_price = 7.25 where item_no = 'P2'");
  Exec("insert into t_bd_item_cls (item_clsno, item_clsname) values ('01', '水果')");
  Exec("update t_bd_item_info set item_clsno = '01' where item_no = 'P1'");
  Json rows = Goods("").Data;
  // Stops the test here if a row is missing, as the lines below read both rows by index.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FLOAT_EQ(rows[0]["salePrice"].get<float>(), 4.5f);
  EXPECT_FLOAT_EQ(rows[0]["vipPrice"].get<float>(), 4.0f);
  EXPECT_EQ(rows[0]["itemClsname"], "水果");
  EXPECT_EQ(rows[0]["saleFlag"], "0");
  EXPECT_FLOAT_EQ(rows[1]["salePrice"].get<float>(), 7.25f);
}

TEST_F(QueryTest, ThirteenCharacterCodesBeginningWith69ComeAfterEveryOtherItem) {
  // Only codes of exactly 13 characters that begin with 69 go last. The codes of 12 and 14
  // characters and the one beginning with 79 stay in front, sorted as text. Plain text order would
  // have put 6901234567890 second, right after 690123456789.
  Catalogue({{"6901234567890", "国标一", 1.0f},
             {"690123456789", "十二位", 1.0f},
             {"6901234567891", "国标二", 1.0f},
             {"69012345678901", "十四位", 1.0f},
             {"7901234567890", "非69", 1.0f}});
  EXPECT_THAT(numbersOf(Goods("").Data, "itemNo"),
              ElementsAre("690123456789", "69012345678901", "7901234567890", "6901234567890",
                          "6901234567891"));
}

TEST_F(QueryTest, MoreThanAHundredMatchesGiveExactlyAHundredRows) {
  std::vector<TestItem> items;
  // Makes M1000 to M1129, 30 more than the limit. The limit has to hold with a keyword that
  // matches them all and with an empty one.
  for (int i = 0; i < 130; ++i) items.push_back({"M" + std::to_string(1000 + i), "多", 1.0f});
  Catalogue(items);
  EXPECT_EQ(Goods("M").Data.size(), 100u);
  EXPECT_EQ(Goods("").Data.size(), 100u);
}

TEST_F(QueryTest, TheItemQueryKeyOpensThePageWithTheTextAfterRight17) {
  EXPECT_EQ(Key("itq").Code, 200);
  EXPECT_THAT(shared_->grantsAsked, ElementsAre(17));
  EXPECT_EQ(Queries->ItemQuery("苹").Code, 200);
  // Both ways of opening the page end in the same page event: the key sends an empty text, and
  // ItemQuery sends the text it was given.
  auto calls = pages_->CallsOf("itq");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].event, "CallFunc");
  EXPECT_EQ(calls[0].data, "");
  EXPECT_EQ(calls[1].data, "苹");
  EXPECT_FALSE(calls[1].wait);

  // Even when the page answers the event with 500, the key itself still reports success.
  pages_->Answer("itq", nullptr, 500);
  EXPECT_EQ(Key("itq").Code, 200) << "a failed page event is only logged";

  // With right 17 refused, the answer carries the refusal for the cashier instead of opening the
  // page.
  shared_->refused = {17};
  ResultData r = Key("itq");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "您没有[权限17]操作权限!");
}

TEST_F(QueryTest, TheItemQueryKeyDuringPaymentIsRefusedWithoutAskingTheRight) {
  {
    // The bill state is shared, so it is written under its lock. The inner block releases the lock
    // before the key runs.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
  }
  ResultData r = Key("itq");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "当前状态，此功能键无效!");
  // Proves the order of the checks: the state of the bill is tested first, so the cashier is not
  // asked for a right that could not help.
  EXPECT_THAT(shared_->grantsAsked, IsEmpty());
}

TEST_F(QueryTest, BuyingAFoundItemEntersItAsIfKeyedAndPassesRefusalsOn) {
  Catalogue({{"A100", "苹果", 5.0f}});
  // The argument is a bare JSON text holding the item number, not an object with a key.
  EXPECT_EQ(Call("ItemQueryToBuy", Json("A100")).Code, 200);
  ASSERT_EQ(Bill().SaleList.size(), 1u);
  EXPECT_EQ(Bill().SaleList[0].ItemNo, "A100");
  EXPECT_THAT(shared_->watched, ::testing::Contains("商品查询购买"));
  // An unknown code is refused by the item entry as when keyed: nothing joins the bill.
  (void)Call("ItemQueryToBuy", Json("NOPE"));
  EXPECT_EQ(Bill().SaleList.size(), 1u);
}

// --- stock, back office ---

const char* const kRows =
    R"([{"item_no":"S1","item_name":"库存一","item_size":"500g","stock_qty":12.5,)"
    R"("branch_no":"0001","branch_name":"一店","item_clsno":"01","item_brand":"B",)"
    R"("item_subno":"office-sub","unit_no":"office-unit"},)"
    R"({"item_no":"S1","stock_qty":3,"branch_no":"0002","item_subno":"x","unit_no":"y"},)"
    R"({"item_no":"S1","stock_qty":1,"branch_no":"0003"},)"
    R"({"item_no":"GONE","stock_qty":2,"branch_no":"0001","item_subno":"g","unit_no":"h"}])";

TEST_F(QueryTest, TheStockListSendsTheFormAndCompletesRowsFromTheCatalogue) {
  // Only S1 is in the catalogue. The answer holds S1 for three branches and GONE, which the
  // catalogue does not know.
  Catalogue({{"S1", "库存一", 5.0f}});
  Exec("update t_bd_item_info set item_subno = 'cat-sub', unit_no = '袋' where item_no = 'S1'");
  Exec("create table t_bd_branch_info (branch_no text, trade_type text)");
  // This row is where the "2" expected below as loginTradeType comes from.
  Exec("insert into t_bd_branch_info values ('0001', '2')");
  struct Case {
    fakes::TextForm form;
    bool cross;
    std::string branchSent;
  } cases[] = {{fakes::TextForm::Bare, false, "0001"},
               {fakes::TextForm::Quoted, true, "ALL"},
               {fakes::TextForm::Escaped, false, "0001"}};
  // Each case pairs one form of the answer's text with a choice of stores. The rows must come out
  // the same in every form, and only the branch sent may differ.
  for (const Case& c : cases) {
    // Forgets the requests of the previous case, so that the count of one below covers this case
    // alone.
    office_.ClearRequests();
    office_.SetStockList(kRows, c.form);
    ResultData r = StockList("S1", c.cross);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_THAT(numbersOf(r.Data, "branch_no"), ElementsAre("0001", "0002", "0003", "0001"));
    // Once the catalogue knows one item of the answer, its values replace the received ones in all
    // rows. The row of branch 0003, which came without a second number, gains "cat-sub", while
    // GONE loses its "g" and ends empty.
    EXPECT_THAT(numbersOf(r.Data, "item_subno"), ElementsAre("cat-sub", "cat-sub", "cat-sub", ""));
    EXPECT_THAT(numbersOf(r.Data, "unit_no"), ElementsAre("袋", "袋", "袋", ""));
    EXPECT_FLOAT_EQ(r.Data[0]["stock_qty"].get<float>(), 12.5f);
    auto sent = office_.RequestsTo(fakes::FakeBackOffice::kStockListPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params["branchNo"], c.branchSent);
    // The cashier's own branch is sent in every case, also when branchNo is "ALL".
    EXPECT_EQ(sent[0].params["loginBranchNo"], "0001");
    EXPECT_EQ(sent[0].params["keyQuery"], "S1");
    EXPECT_EQ(sent[0].params["cashierNo"], "1001");
    EXPECT_EQ(sent[0].params["loginTradeType"], "2");
    EXPECT_EQ(sent[0].params["isNotZero"], "false");
    // Only the presence of itemCls is checked, not its value.
    EXPECT_EQ(sent[0].params.count("itemCls"), 1u);
  }
  EXPECT_THAT(shared_->watched, ::testing::Contains("库存查询"));
}

// The counterpart of the completion above: when not one item of the answer is in the catalogue,
// nothing is replaced, and GONE keeps "g" and "h".
TEST_F(QueryTest, RowsKeepTheBackOfficesValuesWhenTheCatalogueKnowsNoneOfTheirItems) {
  office_.SetStockList(R"([{"item_no":"GONE","item_subno":"g","unit_no":"h"}])");
  ResultData r = StockList("GONE", false);
  ASSERT_EQ(r.Code, 200);
  EXPECT_THAT(numbersOf(r.Data, "item_subno"), ElementsAre("g"));
  EXPECT_THAT(numbersOf(r.Data, "unit_no"), ElementsAre("h"));
}

TEST_F(QueryTest, RefusalsComeBeforeAnythingIsSentAndRight21IsAskedOnlyAcrossStores) {
  struct Case {
    bool online;
    std::set<int> refused;
    std::string key;
    bool cross;
    int code;
    std::string msg;
    bool sent;
  } cases[] = {
      {false, {}, "S1", false, 400, "断网状态，操作取消!", false},
      {true, {}, "", true, 400, "请输入查询条件!", false},
      {true, {21}, "S1", true, 400, "您没有[权限21]操作权限!", false},
      {true, {21}, "S1", false, 200, "", true},  // this branch needs no right 21
      {true, {}, "", false, 200, "", true},      // an empty key of this branch is sent
  };
  // The first three cases must stop before the network and the last two must reach it. An empty
  // key is therefore refused only across stores, and a refused right 21 has no effect on a query
  // of this branch.
  for (const Case& c : cases) {
    office_.ClearRequests();
    // Set anew for each case because it is a global. The later cases set it back to true after the
    // first one has turned it off.
    gvar::IsOnline = c.online;
    shared_->refused = c.refused;
    ResultData r = StockList(c.key, c.cross);
    EXPECT_EQ(r.Code, c.code) << c.msg;
    EXPECT_EQ(r.Msg, c.msg);
    EXPECT_EQ(office_.RequestsTo(fakes::FakeBackOffice::kStockListPath).size(), c.sent ? 1u : 0u)
        << c.msg;
  }
}

TEST_F(QueryTest, AnUnreachableOrUndecodableBackOfficeIsReportedNotShownAsNothingFound) {
  // An answer that arrives but cannot be decoded has a message of its own, so the cashier can tell
  // it from an empty list.
  office_.SetStockList("<html>oops</html>");
  ResultData r = StockList("S1", false);
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "获取库存信息反序列化出错");
  // An empty body counts as a failure too, not as a list without rows.
  office_.SetStockList("");
  EXPECT_EQ(StockList("S1", false).Code, 400);

  // Points the client at a port where no server is expected to answer. Only the beginning of the
  // message is compared, as what follows depends on the connection error.
  gvar::CurServiceUrl.Set("http://127.0.0.1:1/");
  r = StockList("S1", false);
  EXPECT_EQ(r.Code, 400);
  EXPECT_THAT(r.Msg, ::testing::StartsWith("请求库存获取失败："));
}

TEST_F(QueryTest, AStalledBackOfficeFailsTheStockListWithinTheQueryBounds) {
  // The server holds its answer back for an hour, so only the client's own time limit can end the
  // call early.
  office_.SetFault(fakes::FakeBackOffice::kStockListPath,
                   fakes::FaultMode{fakes::Fault::Timeout, 500, std::chrono::hours(1), -1});
  // The steady clock does not jump when the system time is changed, so the measured span can be
  // relied on.
  const auto start = std::chrono::steady_clock::now();
  ResultData r = StockList("S1", false);
  const auto took = std::chrono::steady_clock::now() - start;
  // The fault is lifted before the checks, so a failing check does not leave the server stalled.
  office_.SetFault(fakes::FakeBackOffice::kStockListPath, fakes::Fault::None);
  EXPECT_EQ(r.Code, 400);
  // Ten seconds is far above the limit of 1 s, which leaves room for a slow machine and still
  // catches a call that waits for the server.
  EXPECT_LT(took, std::chrono::seconds(10)) << "the bounds here are 1 s";
}

TEST_F(QueryTest, TheSaleCoresOneItemStockReachesTheBackOfficeThroughTheQueries) {
  Stock("S1", "12.5");
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0001", "S1"), 12.5f);
  gvar::IsOnline = false;
  // Offline the result is 0 and not an error, so a caller cannot tell it from an item that is out
  // of stock.
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0001", "S1"), 0.f);
}

// --- stock, cloud platform ---

class CloudQueryTest : public QueryTest {
 protected:
  // Turns the fixture to the cloud flavour: product type "3", a cloud role on the fake platform,
  // and the stock role made for that type. The goods role stays as the base fixture bound it.
  void SetUp() override {
    QueryTest::SetUp();
    gvar::CurProductType.Set("3");
    auto cloud = std::make_unique<CloudOnFake>(platform_);
    // The plain pointer is taken before the role moves into Cloud, which owns it from then on. It
    // lets the tests read the recorded renewals and must not be used after TearDown resets Cloud.
    cloud_ = cloud.get();
    Cloud.Set(std::move(cloud));
    iSaleStockQuery.Set(NewStockQueryFor("3"));
  }
  // The bindings outlive a single test, so they are put back for the tests that follow. Cloud is
  // reset here, while platform_, from which its role was built, still exists; the fixture's
  // members are destroyed only after TearDown.
  void TearDown() override {
    iSaleStockQuery.Set(NewStockQuery());
    gvar::CurProductType.Set("1");
    Cloud.ResetForTest();
    BindOwnNeighboursAndTestStandIns();
    QueryTest::TearDown();
  }
  // Builds the platform's envelope around rows given as JSON text, which is pasted in unquoted.
  // Count stays 0 whatever the rows are, so the tests also show that the list is taken from Stocks
  // and not limited by Count.
  static std::string Reply(const std::string& stocks, int code = 0) {
    return R"({"ErrorCode":"","Code":)" + std::to_string(code) +
           R"(,"Message":"","Data":{"Count":0,"Stocks":)" + stocks + "}}";
  }
  fakes::FakeCloudPlatform platform_;
  CloudOnFake* cloud_ = nullptr;
};

// The second row leaves most members out, and the third holds S10, whose number contains S1, to
// tell a containing match from an exact one.
const char* const kCloudStocks =
    R"([{"BillNo":9,"ItemCode":"S1","ItemName":"库存一","UnitName":"袋","CategoryName":"水果",)"
    R"("Specification":"500g","Qty":7.5,"BranchCode":"0001","BranchName":"一店","SelfCode":"Z1"},)"
    R"({"ItemCode":"S1","Qty":3,"BranchCode":"0002"},)"
    R"({"ItemCode":"S10","Qty":99,"BranchCode":"0001"}])";

TEST_F(CloudQueryTest, TheStockListAsksThePlatformAndConvertsItsRows) {
  platform_.Answer("item/stockqty", Reply(kCloudStocks));
  ResultData r = StockList("S1", true);
  ASSERT_EQ(r.Code, 200) << r.Msg;
  // The list keeps the S10 row, since the search is not a precise one.
  ASSERT_EQ(r.Data.size(), 3u);
  EXPECT_EQ(r.Data[0]["item_no"], "S1");
  EXPECT_EQ(r.Data[0]["item_size"], "500g");
  // The stock row has no member for a class name, so the platform's CategoryName is shown in the
  // class number's place. The brand has no counterpart in the answer and stays empty.
  EXPECT_EQ(r.Data[0]["item_clsno"], "水果");
  EXPECT_EQ(r.Data[0]["item_brand"], "");
  EXPECT_EQ(r.Data[0]["item_subno"], "Z1");
  EXPECT_EQ(r.Data[0]["unit_no"], "袋");
  EXPECT_FLOAT_EQ(r.Data[0]["stock_qty"].get<float>(), 7.5f);
  auto sent = platform_.OpenedOf("item/stockqty");
  ASSERT_EQ(sent.size(), 1u);
  const auto& body = sent[0].body;
  EXPECT_EQ(body["AppName"], "zavro.pos.windows");
  EXPECT_EQ(body["PosId"], "7");
  EXPECT_EQ(body["PageIndex"], 1);
  EXPECT_EQ(body["PageSize"], 100);
  EXPECT_EQ(body["ItemCode"], "S1");
  // Asking across stores is the reverse of filtering by branch, so IsCrossStore true is sent as
  // false here.
  EXPECT_EQ(body["IsFilterBranch"], false);
  EXPECT_EQ(body["IsPreciseQuery"], false);
  // A single request that succeeds goes with one entry, true.
  EXPECT_THAT(cloud_->renewals, ElementsAre(true));
}

// All three cases answer 200 with null data. A refusal with code 5 is not tried again, while code
// 103 leads to one more request with a renewal entry of false. A second 103 ends the query, so
// there is no third request.
TEST_F(CloudQueryTest, NothingToListARefusalOrTwoExpiredSessionsGiveNoData) {
  struct Case {
    std::vector<std::string> replies;
    size_t requests;
    std::vector<bool> renewals;
  } cases[] = {
      {{Reply("[]")}, 1, {true}},
      {{R"({"Code":5,"Message":"不行"})"}, 1, {true}},
      {{R"({"Code":103,"Message":""})", R"({"Code":103,"Message":""})"}, 2, {true, false}},
  };
  for (const Case& c : cases) {
    platform_.Replace("item/stockqty", c.replies[0]);
    for (size_t i = 1; i < c.replies.size(); ++i) platform_.Answer("item/stockqty", c.replies[i]);
    platform_.ClearRequests();
    // The cloud role lives through all the cases, so its record is emptied before each one.
    cloud_->renewals.clear();
    // Counting the difference keeps requests made before this call out of the result.
    const size_t before = platform_.OpenedOf("item/stockqty").size();
    ResultData r = StockList("S1", false);
    EXPECT_EQ(r.Code, 200);
    EXPECT_TRUE(r.Data.is_null());
    EXPECT_EQ(platform_.OpenedOf("item/stockqty").size() - before, c.requests);
    EXPECT_EQ(cloud_->renewals, c.renewals);
  }
}

// Unlike a refusal by the platform, a reply that is not JSON is reported to the cashier as an
// error.
TEST_F(CloudQueryTest, AnUndecodableReplyIsReported) {
  platform_.Answer("item/stockqty", "not json");
  ResultData r = StockList("S1", false);
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "json反序列化出错!");
}

TEST_F(CloudQueryTest, AcrossStoresNeedsRight21AndThisBranchDoesNot) {
  platform_.Answer("item/stockqty", Reply(kCloudStocks));
  shared_->refused = {21};
  EXPECT_EQ(StockList("S1", true).Code, 400);
  // The right is checked before the platform is asked, so the refused query leaves no request
  // behind.
  EXPECT_TRUE(platform_.OpenedOf("item/stockqty").empty());
  EXPECT_EQ(StockList("S1", false).Code, 200);
  EXPECT_EQ(platform_.OpenedOf("item/stockqty").size(), 1u);
  // For this branch alone the platform is told to filter, the opposite of the query across stores.
  EXPECT_EQ(platform_.OpenedOf("item/stockqty")[0].body["IsFilterBranch"], true);
}

TEST_F(CloudQueryTest, TheOneItemStockTakesOnlyTheItemItselfInTheBranchGiven) {
  platform_.Answer("item/stockqty", Reply(kCloudStocks));
  // Only the row with this very item and branch counts: 7.5, without the 99 that S10 has in the
  // same branch.
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0001", "S1"), 7.5f);
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0002", "S1"), 3.f);
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0003", "S1"), 0.f) << "no row of that branch";
  // The platform's answer may hold rows that merely contain the text asked for, so the numbers are
  // compared in full, and "S" matches none of them.
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0001", "S"), 0.f) << "S1 and S10 merely contain S";
  gvar::IsOnline = false;
  // The same row gave 7.5 above; offline the cloud flavour answers 0, as the back office's does.
  EXPECT_FLOAT_EQ(Queries->getItemStockQty("0001", "S1"), 0.f);
}

}  // namespace
}  // namespace zavropos::sale::testing
