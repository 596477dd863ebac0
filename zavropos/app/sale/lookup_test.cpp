// The look-up table over a real item.db: extra barcodes, the branch sale flags, items without a
// price row, the memo cut, the exact-match option's columns, the scale-code confirmation, the
// fuzzy and mnemonic searches with their patterns escaped, and the data grant.
#include <gmock/gmock.h>

#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LookupTest : public SaleTest {
 protected:
  // Each item stands for one case. The fifth value is the branch sale flag, with "-" for an item
  // without a price row; the fourth is the measure flag, "1" marking the scale item. The AB items
  // differ only around the wildcard characters, so a pattern that is not escaped would match too
  // many of them.
  void SetUp() override {
    SaleTest::SetUp();
    std::string memo60;
    for (int i = 0; i < 20; ++i) memo60 += "备";  // 60 bytes of three-byte characters
    Catalogue({
        {"1001", "牛奶", 5.5f, "0", "0", {"690000000111", "ALT-1001"}},
        {"1002", "禁售品", 3, "0", "1"},
        {"1003", "淘汰品", 3, "0", "2"},
        {"1004", "特殊品", 3, "0", "3"},
        {"1005", "停售品", 3, "0", "4"},
        {"1006", "无价格", 0, "0", "-"},
        {"1007", "长备注", 1, "0", "0", {}, "0", "", memo60},
        {"12345", "苹果", 12, "1"},
        {"67890", "白菜", 3, "0"},
        {"AB_1", "下划线", 1},
        {"AB%2", "百分号", 1},
        {"ABX1", "普通", 1},
        {"ZJM1", "助记一", 1, "0", "0", {}, "0", "pg"},
        {"ZJM2", "助记二", 1, "0", "0", {}, "0", "pgx"},
    });
  }
  // Structured bindings take the outcome first and the line second; tests that read only the line
  // rely on an empty ItemNo for "not found".
  std::pair<Outcome, SaleFlow> Look(const std::string& code) {
    return iSaleCommon->getSaleflowByItemNo("0001", code);
  }
};

// Covers the whole path from scanned text to priced line. "  alt-1001 " is trimmed and put in
// upper case, misses the item numbers and is then found among the extra barcodes, giving item
// 1001.
TEST_F(LookupTest, Table) {
  struct Row {
    const char* name;
    std::string code;
    std::string item;  // "" not found
    std::string saleFlag;
    float price;
  } rows[] = {
      {"item number", "1001", "1001", "0", 5.5f},
      {"blanks and case", "  alt-1001 ", "1001", "0", 5.5f},
      {"extra barcode gives the item's number", "690000000111", "1001", "0", 5.5f},
      {"sale flag 1 is found", "1002", "1002", "1", 3},
      {"sale flag 2 is found", "1003", "1003", "2", 3},
      {"sale flag 3 is found", "1004", "1004", "3", 3},
      {"sale flag 4 is not found", "1005", "", "", 0},
      {"no price row: found with price 0", "1006", "1006", "0", 0},
      {"unknown code", "NOPE", "", "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto [ok, line] = Look(row.code);
    ASSERT_TRUE(ok.ok) << ok.msg;
    EXPECT_EQ(line.ItemNo, row.item);
    // A code that finds nothing still answers ok, so the defaults are checked in place of prices.
    if (row.item.empty()) {
      EXPECT_EQ(line.CombineSta, "0");  // the unknown item's defaults
      EXPECT_EQ(line.StockType, "B");
      continue;
    }
    EXPECT_EQ(line.ItemSaleFlag, row.saleFlag);
    EXPECT_FLOAT_EQ(line.SalePrice, row.price);
    EXPECT_FLOAT_EQ(line.SourcePrice, row.price);
    // Holds because these items have no positive member price, in which case the sale price is
    // used.
    EXPECT_FLOAT_EQ(line.VipPrice, row.price);
  }
}

TEST_F(LookupTest, LineFields) {
  auto [ok, line] = Look("1007");
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(line.Memo.size(), 39u);  // 40 bytes would split the 14th character
  EXPECT_EQ(line.UnitNo, "个");
  EXPECT_EQ(line.MeasureType, "0");
  EXPECT_EQ(line.ItemSnFlag, "0");
  // A found item clears the default "1", so an empty value here shows that the line was really
  // loaded.
  EXPECT_EQ(line.BranchSale, "");
  EXPECT_EQ(line.AllowVipDiscount, "1");
  // The flag is filled only for product type "3". The second look-up after the switch shows that
  // the type is read anew each time.
  EXPECT_EQ(line.PromoteFlag, "");
  gvar::CurProductType.Set("3");
  auto [ok3, cloud] = Look("1007");
  EXPECT_EQ(cloud.PromoteFlag, "Y");
}

TEST_F(LookupTest, ExactMatchOptionLooksAtEachColumn) {
  // item_subno is the item number in this catalogue; the name is looked at only by option.
  auto [ok, none] = Look("牛奶");
  EXPECT_TRUE(none.ItemNo.empty());
  Settings(
      {},
      {{"isItemExactMatch", "1"}, {"isContainItemPreciseFuzzy", "1"}, {"isContainItemName", "1"}});
  auto [ok2, byName] = Look("牛奶");
  ASSERT_TRUE(ok2.ok);
  EXPECT_EQ(byName.ItemNo, "1001");
  // Each column is its own query on its own index.
  auto db = db::ItemDb();
  // Asks SQLite for its plan without running the query. The check fails if the name column loses
  // its index, which would turn each look-up by name into a scan of the table.
  auto plan = db->Query(
      "explain query plan select item_no from t_bd_item_info where item_name = ? limit 1", {"x"});
  ASSERT_TRUE(plan.ok());
  EXPECT_NE(db::ValueText(plan->front().at("detail")).find("USING INDEX"), std::string::npos);
}

// Every row starts as a scale code with quantity 250 and amount 3. Where the item is not a scale
// item, or there is none, these must fall back to 1 and 0 while the cut number stays; the extra
// barcode row must instead change to the owner's number and remain fresh.
TEST_F(LookupTest, ScaleCodeConfirmation) {
  struct Row {
    const char* name;
    std::string cut;
    bool fresh;
    std::string item;
  } rows[] = {
      {"a scale item stays a scale code", "12345", true, "12345"},
      {"a counted item is looked up as the whole code", "67890", false, "67890"},
      {"an extra barcode of a scale item", "ALT-1001", true, "1001"},
      {"no item at all", "55555", false, "55555"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BarCodeResult r;
    r.ItemNo = row.cut;
    r.ItemQnty = 250;
    r.ItemAmt = 3;
    r.IsFreshCode = true;
    r.BarcodeType = 1;
    ASSERT_TRUE(iSaleCommon->checkBarCodeResult(r).ok);
    EXPECT_EQ(r.IsFreshCode, row.fresh);
    EXPECT_EQ(r.ItemNo, row.item);
    if (!row.fresh) {
      EXPECT_FLOAT_EQ(r.ItemQnty, 1);
      EXPECT_FLOAT_EQ(r.ItemAmt, 0);
    }
  }
}

TEST_F(LookupTest, FuzzyAndMnemonicPatternsAreEscaped) {
  auto like = [&](const std::string& code) {
    auto [ok, items] = iSaleCommon->getItemNoLikeCode("0001", code, 0);
    EXPECT_TRUE(ok.ok) << ok.msg;
    // The fuzzy search sets no order, so the result is sorted to make the comparison stable. By
    // byte value "%" comes before "X" and "X" before "_", which explains the order expected for
    // "AB".
    std::sort(items.begin(), items.end());
    return items;
  };
  // Unescaped, the underscore would stand for any one character and also bring in AB%2 and ABX1.
  EXPECT_THAT(like("AB_"), ElementsAre("AB_1"));
  EXPECT_THAT(like("ab%"), ElementsAre("AB%2"));
  EXPECT_THAT(like("AB"), ElementsAre("AB%2", "ABX1", "AB_1"));
  // Item 1006 has no price row and counts as flag "0", so it is listed; 1002, 1003 and 1005 carry
  // flags "1", "2" and "4" and drop out.
  EXPECT_THAT(like("100"), ElementsAre("1001", "1004", "1006", "1007"));  // flags 0 and 3 only
  auto [ok, two] = iSaleCommon->getItemNoLikeCode("0001", "100", 2);
  EXPECT_EQ(two.size(), 2u);
  auto [zok, zjm] = iSaleCommon->getItemByZJM("pg", 20);
  ASSERT_EQ(zjm.size(), 2u);
  // Indexing is reliable here because the mnemonic search orders by item number.
  EXPECT_EQ(zjm[0].ItemNo, "ZJM1");
  auto [zok2, exact] = iSaleCommon->getItemByZJMNoLike("pg", 20);
  ASSERT_EQ(exact.size(), 1u);
  auto [zok3, escaped] = iSaleCommon->getItemByZJM("p_", 20);
  // As a wildcard "p_" would match "pg"; escaped, it needs a real underscore and finds nothing.
  EXPECT_THAT(escaped, IsEmpty());
}

TEST_F(LookupTest, BranchPricesPresent) {
  EXPECT_TRUE(iSaleCommon->branchPriceExistsData("0001").ok);
  // The call before this has just stored a positive answer. The new catalogue has no price rows,
  // so the next call must notice the change and not repeat the remembered answer.
  Catalogue({{"1", "无价", 1, "0", "-"}});
  Outcome o = iSaleCommon->branchPriceExistsData("0001");
  EXPECT_EQ(o.msg, "本地商品价格信息没有下载,不能销售!");
  db::SetItemDb(nullptr);
  // Without a database the stored answer must not be used either: the handle is fetched before it
  // is consulted.
  EXPECT_EQ(iSaleCommon->branchPriceExistsData("0001").msg, "检查本地商品价格信息出错");
  EXPECT_EQ(Look("1").first.msg, "查询商品信息出错");
}

TEST_F(LookupTest, DataGrantLimitsTheItems) {
  auto db = db::ItemDb();
  // The two items get classes "0101" and "0201", while the grant row names "01" with a data type
  // other than "1", so it is compared with the first two characters of the class. Only 1001 is
  // within it.
  ASSERT_TRUE(
      db->Exec("update t_bd_item_info set item_clsno = '0101' where item_no = '1001'").ok());
  ASSERT_TRUE(
      db->Exec("update t_bd_item_info set item_clsno = '0201' where item_no = '1004'").ok());
  ASSERT_TRUE(
      db->Exec("insert into t_sys_oper_data_grant (oper_id, data_type, data_no, data_grant) "
               "values ('1001', '2', '01', '1')")
          .ok());
  // The operator is copied, changed and set again, so that the shared record other code may hold
  // is not altered in place.
  auto oper = std::make_shared<model::TSysOperator>(*gvar::CurOperator.Get());
  oper->DataGrant = "0";
  gvar::CurOperator.Set(oper);
  EXPECT_EQ(Look("1004").second.ItemNo, "1004");  // grants apply only with both parameters
  Settings({}, {{"is_account_item_grant", "1"}, {"price_data_grant", "1"}});
  EXPECT_EQ(Look("1001").second.ItemNo, "1001");
  // Item 1004 was found just before the parameters were set, so its empty number now comes from
  // the grant alone.
  EXPECT_EQ(Look("1004").second.ItemNo, "");
}

}  // namespace
}  // namespace zavropos::sale::testing
