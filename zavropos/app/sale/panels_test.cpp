// The touch panels over a real item.db: the class bar with its pseudo classes, class pages by
// prefix and page, the quick-code search and its order, the preset keys, the AI class, and the
// refresh after the keys were saved.
#include "zavropos/app/sale/panels.h"

#include <gmock/gmock.h>

#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Tests seed rows through the fixture's Classes, Items and Keys helpers, then call either
// iSaleCommon directly or a bound method by name through Bound, which returns the answer as JSON.
// AiOn stands in for an enabled recognition: it records its call and answers one fixed item, so a
// test can tell whether recognition was asked. The AI class's first-request state outlives a
// single test, so SetUp resets it. Rows must be in place before the call under test, because the
// panels read them from the database.
class AiOn : public FakeAi {
 public:
  bool Enabled() override { return true; }
  model::ResultData AiMatching() override {
    record("aimatch");
    return {200, "识别完成", Json(R"([{"ItemNo":"A1","ItemName":"苹果","SalePrice":3.5}])")};
  }
};

// Filled by position. An empty parent makes a top class, and shown is the display flag as text,
// "1" for shown and "0" for hidden.
struct Cls {
  std::string no, name, parent, shown;
  int order = 0;
};
// Filled by position, so a sale flag has to be given before a quick code can be. The flag goes
// into the price row as it stands; class pages take "0" and leave out "1" and "2".
struct Item {
  std::string no, cls;
  std::string saleFlag = "0";  // "-" for no branch price
  std::string rem = "";
};

class PanelsTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    Catalogue({});
    ResetPanelsForTest();
  }
  void Classes(const std::vector<Cls>& list) {
    std::vector<model::TbdItemCls> rows;
    for (const auto& c : list) {
      model::TbdItemCls r;
      r.ItemClsno = c.no;
      r.ItemClsname = c.name;
      r.ClsParent = c.parent;
      r.DisplayFlag = c.shown;
      r.ItemOrder = c.order;
      rows.push_back(r);
    }
    // A failed ASSERT leaves only this helper. The calling test runs on with the failure recorded,
    // so later mismatches there may just be its consequence.
    ASSERT_TRUE(db::ItemDb()->InsertBatch(std::span(rows)).ok());
  }
  void Items(const std::vector<Item>& list) {
    std::vector<model::TBdItemInfo> items;
    std::vector<model::TPcBranchPrice> prices;
    for (const auto& it : list) {
      model::TBdItemInfo r;
      r.ItemNo = it.no;
      // Number and sub-number are the same and the name contains the number, so a text such as
      // "abc9" can be found without any quick code.
      r.ItemSubno = it.no;
      r.ItemName = "商品" + it.no;
      r.ItemClsno = it.cls;
      r.ItemRem = it.rem;
      r.UnitNo = "个";
      items.push_back(r);
      // The item row is already queued here, so "-" yields an item that exists but has no price
      // row.
      if (it.saleFlag == "-") continue;
      model::TPcBranchPrice p;
      p.BranchNo = "0001";
      p.ItemNo = it.no;
      // 2.5 has an exact binary form, so the float compares equal to the double 2.5 after its way
      // through the database and JSON.
      p.SalePrice = 2.5f;
      p.SaleFlag = it.saleFlag;
      prices.push_back(p);
    }
    ASSERT_TRUE(db::ItemDb()->InsertBatch(std::span(items)).ok());
    ASSERT_TRUE(db::ItemDb()->InsertBatch(std::span(prices)).ok());
  }
  void Keys(const std::vector<std::pair<std::string, int>>& keys) {
    std::vector<model::TSysPluKey> rows;
    for (const auto& [no, sort] : keys) {
      model::TSysPluKey k;
      k.ItemNo = no;
      // ItemSort alone gives the key's place; the order in which the pairs are listed does not
      // matter.
      k.ItemSort = sort;
      k.ItemType = "1";
      k.PluKey = "K" + no;
      rows.push_back(k);
    }
    ASSERT_TRUE(db::ItemDb()->InsertBatch(std::span(rows)).ok());
  }
  // A read failure is reported but the list is still returned, so the caller's comparison also
  // shows what did arrive.
  std::vector<std::string> Bar() {
    auto [ok, list] = iSaleCommon->loadItemClsList();
    EXPECT_TRUE(ok.ok) << ok.msg;
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.ItemClsno);
    return out;
  }
  // at() throws when ItemNo is absent, so an answer of another shape fails the test instead of
  // giving blank numbers.
  static std::vector<std::string> Numbers(const Json& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.at("ItemNo").get<std::string>());
    return out;
  }
  // Goes through Forward's dispatch by method name, so the name, the parameter decoding and the
  // code/msg/data envelope are tested along with the panel.
  Json Bound(const std::string& method, const Json& arg) {
    return Json(sale_->Forward(method, arg).ToJson());
  }
};

TEST_F(PanelsTest, TheBarLeadsWithTheAiAndPresetClassesOnlyWhenThereAreAny) {
  // The orders run against the numbers (01 has 2, 02 has 1), so the expected 02, 01 can only come
  // from ItemOrder.
  Classes({{"01", "饮料", "", "1", 2}, {"02", "零食", "", "1", 1}});
  Items({{"1001", "01"}, {"1002", "02"}});
  EXPECT_THAT(Bar(), ElementsAre("02", "01"));

  Keys({{"1001", 1}});
  Ai.Set(std::make_unique<AiOn>());
  auto [ok, list] = iSaleCommon->loadItemClsList();
  ASSERT_TRUE(ok.ok);
  // An ASSERT, because the lines below index the list: two pseudo classes plus the two real ones.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].ItemClsno, "aimatch");
  EXPECT_EQ(list[0].ItemClsname, "Ai识别");
  EXPECT_EQ(list[1].ItemClsno, "yushe");
  EXPECT_EQ(list[1].ItemClsname, "预设");
  EXPECT_EQ(list[1].ItemOrder, 0);
  EXPECT_EQ(list[2].ItemClsno, "02");
}

TEST_F(PanelsTest, ATopClassWithoutItemsOfItsOwnGivesWayToItsShownSubclasses) {
  Classes({{"01", "饮料", "", "1", 1},
           {"0101", "果汁", "01", "1", 5},
           {"0102", "茶", "01", "0", 1},
           {"03", "隐藏", "", "0", 0},
           {"0301", "隐藏下级", "03", "1", 1},
           {"04", "日用", "", "1", 3},
           {"010101", "三级", "0101", "1", 0}});
  // 01 has goods only under 0101, so it gives way to its subclasses, of which 0102 is hidden. 04
  // has an item of its own and stays.
  Items({{"1001", "0101"}, {"1002", "04"}, {"1003", "03"}});
  auto [ok, list] = iSaleCommon->loadItemClsList();
  ASSERT_TRUE(ok.ok) << ok.msg;
  std::vector<std::pair<std::string, int>> got;
  // A subclass is placed by its parent's order plus its own: 0101 gets 1 + 5 = 6 and 0301 gets 0 +
  // 1 = 1. With 04 at 3 the bar reads 0301, 04, 0101.
  for (const auto& c : list) got.push_back({c.ItemClsno, c.ItemOrder});
  // 0301's parent is a top class though hidden; the third level never shows.
  EXPECT_THAT(
      got, ElementsAre(std::pair<std::string, int>{"0301", 1}, std::pair<std::string, int>{"04", 3},
                       std::pair<std::string, int>{"0101", 6}));
}

TEST_F(PanelsTest, AClassPageIsItsSliceOfThePrefixMatchesAndCountsThemAll) {
  std::vector<Item> items;
  // Odd and even items fall into two different subclasses, and both begin with "01", so all 70
  // match the prefix.
  for (int i = 0; i < 70; ++i)
    items.push_back({std::to_string(10000 + i), i % 2 ? "0101" : "0199"});
  items.push_back({"20001", "01", "1"});  // sale forbidden
  items.push_back({"20002", "01", "2"});
  items.push_back({"20003", "01", "-"});  // no branch price
  // The only one of the 2000x items that "01" finds, which makes 70 + 1 = 71.
  items.push_back({"20004", "01"});
  items.push_back({"20005", "1"});
  items.push_back({"20006", "0%"});
  items.push_back({"20007", "02"});
  Items(items);

  // The page index starts at 0: index 2 with size 20 skips 40 rows and gives 10040 to 10059.
  auto [ok, page] = iSaleCommon->loadItemsByClsNo("01", 20, 2);
  ASSERT_TRUE(ok.ok) << ok.msg;
  EXPECT_EQ(page.at("ItemCount"), 71);
  std::vector<std::string> expected;
  for (int i = 40; i < 60; ++i) expected.push_back(std::to_string(10000 + i));
  EXPECT_THAT(Numbers(page.at("ItemList")), ElementsAreArray(expected));
  EXPECT_EQ(page.at("ItemList")[0].at("SalePrice"), 2.5);
  EXPECT_EQ(page.at("ItemList")[0].at("UnitNo"), "个");

  struct Case {
    std::string cls;
    int size, index, count;
    std::vector<std::string> first;
  };
  // The count covers all matches whatever page is asked, even with a negative size and index. For
  // "0" it is 73: the 71 under "01" plus 20006 and 20007, while 20005 in class "1" stays out.
  for (const Case& c : std::vector<Case>{
           {"01", 20, 3, 71, {"10060", "10061"}},
           {"01", 100, 1, 71, {}},
           {"01", -5, -1, 71, {}},
           {"0", 3, 0, 73, {"10000", "10001", "10002"}},
           {"0%", 10, 0, 1, {"20006"}},  // the class is literal: "%" is no wildcard
           {"_1", 10, 0, 0, {}},
       }) {
    auto [cOk, cPage] = iSaleCommon->loadItemsByClsNo(c.cls, c.size, c.index);
    ASSERT_TRUE(cOk.ok) << c.cls;
    EXPECT_EQ(cPage.at("ItemCount"), c.count) << c.cls;
    auto numbers = Numbers(cPage.at("ItemList"));
    // A longer page is cut to the length of the listed head. Index 3 skips 60 of 71 and leaves 11
    // items, of which the row names two.
    if (numbers.size() > c.first.size()) numbers.resize(c.first.size());
    EXPECT_EQ(numbers, c.first) << c.cls << " " << c.index;
  }
}

TEST_F(PanelsTest, TheQuickSearchPutsTheCurrentClassFirstAndShopCodesLast) {
  Items({{"6900000000001", "02", "0", "abcx"},
         {"6900000000002", "01", "0", "xabc"},
         {"1001", "01", "0", "abc"},
         {"1002", "02", "1", "ABC"},  // any sale flag: only a price row is needed
         {"1003", "03", "-", "abc"},  // no price row
         {"1004", "02", "0", "zzz"},
         {"690000000000", "02", "0", "abc"},  // twelve characters: no shop code
         {"abc9", "01"}});
  // The part before "#" is the text and the part after it the current class. Six match: 1003 lacks
  // a price row and 1004 has another quick code. 1002 shows that case is ignored, and
  // 6900000000001 goes to the end although it is in class 02.
  Json r = Bound("GetItemsByRem", {{"ClsNo", "abc#02"}, {"PageSize", 100}, {"PageIndex", 0}});
  ASSERT_EQ(r.at("code"), 200) << r.dump();
  EXPECT_EQ(r.at("data").at("ItemCount"), 6);
  EXPECT_THAT(
      Numbers(r.at("data").at("ItemList")),
      ElementsAre("1002", "690000000000", "1001", "abc9", "6900000000001", "6900000000002"));
  EXPECT_EQ(r.at("data").at("ItemList")[0].at("ItemClsno"), "02");

  // Without "#" there is no text: every priced item, one page of them.
  Json all = Bound("GetItemsByRem", {{"ClsNo", "abc"}, {"PageSize", 2}, {"PageIndex", 0}});
  // Eight items less 1003, which has no price row.
  EXPECT_EQ(all.at("data").at("ItemCount"), 7);
  EXPECT_EQ(all.at("data").at("ItemList").size(), 2u);
  // The text is literal.
  Json wild = Bound("GetItemsByRem", {{"ClsNo", "a%c#"}, {"PageSize", 10}, {"PageIndex", 0}});
  // Read as a wildcard, "a%c" would have found the "abc" items.
  EXPECT_EQ(wild.at("data").at("ItemCount"), 0);
}

TEST_F(PanelsTest, PresetKeysComeWholeInTheirOrderWhateverPageIsAsked) {
  Items({{"1001", "01"}, {"1002", "01"}, {"1003", "01", "2"}, {"1004", "01"}});
  // By sort the keys run 1003, 1002, 1001, 1004. Sale flag "2" drops 1003 from the list.
  Keys({{"1002", 1}, {"1001", 2}, {"1003", 0}, {"1004", 3}});
  for (int page : {0, 5}) {
    Json r = Bound("GetPluKeyData", {{"ClsNo", "yushe"}, {"PageSize", 1}, {"PageIndex", page}});
    ASSERT_EQ(r.at("code"), 200);
    EXPECT_THAT(Numbers(r.at("data").at("ItemList")), ElementsAre("1002", "1001", "1004"));
    EXPECT_EQ(r.at("data").at("ItemCount"), 3);
    EXPECT_EQ(r.at("data").at("ItemList")[0].at("PluKey"), "K1002");
    EXPECT_EQ(r.at("data").at("ItemList")[0].at("ItemName"), "商品1002");
  }
  auto [ok, keys] = iSaleCommon->getPluKeyData();
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(keys.size(), 3u);
  // Counts the key rows themselves, so 1003 is included although the list above leaves it out.
  EXPECT_EQ(iSaleCommon->getPluKeyCount(), 4);
  // The pseudo class is matched without regard to case. By this route the keys also come whole,
  // but ItemCount is 0, where the bound method gives 3.
  auto [cOk, page] = iSaleCommon->loadItemsByClsNo("YUSHE", 1, 3);
  ASSERT_TRUE(cOk.ok);
  EXPECT_THAT(Numbers(page.at("ItemList")), ElementsAre("1002", "1001", "1004"));
  EXPECT_EQ(page.at("ItemCount"), 0);
}

TEST_F(PanelsTest, TheFirstAiRequestOfTheRunIsEmptyAndLaterOnesAskTheRecognition) {
  Ai.Set(std::make_unique<AiOn>());
  // Ai was given the unique_ptr and owns the object; this borrowed pointer is good only while no
  // other recognition is set.
  auto* ai = static_cast<AiOn*>(Ai.Get());
  auto [first, empty] = iSaleCommon->loadItemsByClsNo("aimatch", 100, 0);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(empty.at("ItemList").size(), 0u);
  EXPECT_TRUE(ai->called.empty());
  // Mixed case still means the AI class. As the second request of the run it reaches AiMatching,
  // whose message and items come back.
  auto [second, found] = iSaleCommon->loadItemsByClsNo("AiMatch", 100, 0);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.msg, "识别完成");
  EXPECT_THAT(Numbers(found.at("ItemList")), ElementsAre("A1"));
  EXPECT_EQ(found.at("ItemCount"), 1);
  // The page's own request of the class never asks the recognition.
  Json r = Bound("GetItemsByClsNo", {{"ClsNo", "aimatch"}, {"PageSize", 100}, {"PageIndex", 0}});
  EXPECT_EQ(r.at("code"), 200);
  EXPECT_EQ(r.at("data").at("ItemCount"), 0);
  // Still the one call made by the second request above.
  EXPECT_EQ(ai->called.size(), 1u);
}

TEST_F(PanelsTest, ChangedKeysRefreshTheBarAndThePresetsAndClearTheMarks) {
  Classes({{"01", "饮料", "", "1", 1}});
  Items({{"1001", "01"}});
  Keys({{"1001", 1}});
  {
    // The inner scope releases the lock before pluKeyDataChanged runs; that call has to clear both
    // marks, and a lock still held here could block it.
    std::lock_guard lock(RefreshFlagsLock);
    ClsRefreshPending = PluKeyRefreshPending = true;
  }
  iSaleCommon->pluKeyDataChanged();
  auto cls = pages_->CallsOf("ClsChanged");
  ASSERT_EQ(cls.size(), 1u);
  // The bar is sent without waiting for the page to answer.
  EXPECT_FALSE(cls[0].wait);
  // The preset class, there because a key exists, and class 01.
  EXPECT_EQ(cls[0].data.size(), 2u);
  EXPECT_EQ(cls[0].data[0].at("item_clsno"), "yushe");
  auto keys = pages_->CallsOf("PLUKeyChanged");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].data[0].at("ItemNo"), "1001");
  std::lock_guard lock(RefreshFlagsLock);
  EXPECT_FALSE(ClsRefreshPending);
  EXPECT_FALSE(PluKeyRefreshPending);
}

TEST_F(PanelsTest, TheOperatorsDataGrantLimitsThePanelsGoods) {
  // All three classes begin with "0", so without the grant the page for "0" would hold all three
  // items.
  Items({{"1001", "0101", "0", "abc"}, {"1002", "0201", "0", "abc"}, {"1003", "01"}});
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_sys_oper_data_grant (oper_id, data_type, data_no, "
                         "data_grant) values ('1001', '2', '01', '1')")
                  .ok());
  // Changes a copy and sets that, so whoever still holds the earlier operator object does not see
  // it change.
  auto oper = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
  oper->DataGrant = "0";
  gvar::CurOperator.Set(oper);
  Settings({}, {{"is_account_item_grant", "1"}, {"price_data_grant", "1"}});
  auto [ok, page] = iSaleCommon->loadItemsByClsNo("0", 10, 0);
  ASSERT_TRUE(ok.ok) << ok.msg;
  // The grant on 01 works as a prefix: 0101 and 01 pass, 0201 does not.
  EXPECT_THAT(Numbers(page.at("ItemList")), ElementsAre("1001", "1003"));
  EXPECT_EQ(page.at("ItemCount"), 2);
  // 1002 has the same quick code, yet both the list and the count leave it out.
  auto [sOk, found, count] = iSaleCommon->getItemsByRem("abc", 10, 0);
  ASSERT_TRUE(sOk.ok);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].ItemNo, "1001");
  EXPECT_EQ(count, 1);
}

// The sale screen opens on the bar, the first class's first page and the preset keys.
TEST_F(PanelsTest, InitSaleHandsTheScreenItsPanels) {
  Classes({{"01", "饮料", "", "1", 1}, {"02", "零食", "", "1", 2}});
  std::vector<Item> items;
  for (int i = 0; i < 30; ++i) items.push_back({std::to_string(1000 + i), "01"});
  items.push_back({"2001", "02"});
  Items(items);
  ResultData r = sale_->InitSale(InitSaleParam{20});
  WaitBackgroundForTest();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(r.Data.at("ClsList").size(), 2u);
  EXPECT_EQ(r.Data.at("ClsList")[0].at("item_clsno"), "01");
  // The page size limits the list, not the count: 20 of class 01's 30 items. Item 2001 belongs to
  // 02 and is in neither.
  EXPECT_EQ(r.Data.at("ItemList").size(), 20u);
  EXPECT_EQ(r.Data.at("ItemCount"), 30);
  EXPECT_TRUE(r.Data.at("PLUKeyList").empty());

  Keys({{"2001", 1}});
  // With a key saved the preset class leads the bar, so the first class's page is now the preset
  // goods instead of class 01's.
  r = sale_->InitSale(InitSaleParam{20});
  WaitBackgroundForTest();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Data.at("ClsList")[0].at("item_clsno"), "yushe");
  EXPECT_THAT(Numbers(r.Data.at("PLUKeyList")), ElementsAre("2001"));
  EXPECT_THAT(Numbers(r.Data.at("ItemList")), ElementsAre("2001"));
}

TEST_F(PanelsTest, ReadFailuresAnswerTheirMessages) {
  // The key needs no item behind it: the key count alone puts the preset class on the bar.
  Keys({{"1001", 1}});
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_bd_item_cls").ok());
  auto [ok, list] = iSaleCommon->loadItemClsList();
  EXPECT_EQ(ok.msg, "查询所有可以显示的商品类别信息出错!");
  ASSERT_EQ(list.size(), 1u);  // the pseudo classes stay
  EXPECT_EQ(list[0].ItemClsno, "yushe");

  // Tables are dropped one after another, so each message is checked at the first read that fails.
  // Both the class page and the preset list need the price rows.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_pc_branch_price").ok());
  Json page = Bound("GetItemsByClsNo", {{"ClsNo", "01"}, {"PageSize", 10}, {"PageIndex", 0}});
  EXPECT_EQ(page.at("code"), 400);
  EXPECT_EQ(page.at("msg"), "查询指定类别的商品信息出错!");
  Json keys = Bound("GetPluKeyData", {{"ClsNo", "yushe"}});
  EXPECT_EQ(keys.at("msg"), "查询指定预设商品信息出错!");
  // The direct call words the same failure differently from the bound method.
  EXPECT_EQ(iSaleCommon->getPluKeyData().first.msg, "获取预设/畅销商品数据出错");
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_sys_plukey").ok());
  // The count has no way to report an error, so a failed read looks like having no keys.
  EXPECT_EQ(iSaleCommon->getPluKeyCount(), 0);
}

}  // namespace
}  // namespace zavropos::sale::testing
