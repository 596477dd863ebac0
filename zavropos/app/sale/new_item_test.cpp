// The new-item offer against the cloud platform fake over loopback: when the offer is made (the
// system parameters per kind of code, a platform session), the proposal from the platform's item
// library and defaults, the creation with its retries, what is stored in item.db (and what is
// never overwritten), and the item-library failures as the cashier and the log see them.
#include "zavropos/app/sale/new_item.h"

#include <gmock/gmock.h>

#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/sale/cloud_test_support.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/standins.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

// Twelve digits and their EAN-13 check digit.
std::string ean13(const std::string& twelve) {
  // Digits at odd indexes weigh 3, the others 1. For "226789101500" the even places add up to 18
  // and the odd ones to 23, so the sum is 18 + 69 = 87 and the check digit 3, giving
  // "2267891015003".
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
  // The outer % 10 matters when the sum is a multiple of 10: 10 - 0 would append two digits, and
  // the code would be 14 long.
  return twelve + std::to_string((10 - sum % 10) % 10);
}

// Stands for the codes that gfunc::IsBarCode accepts, so the isautobarcode parameter governs it;
// "ABC77" and "X9" below take the isdefineitemno path instead.
constexpr const char* kBarcode = "6912345678901";

// Each scan test drives the whole path: Scan misses the item, pages_ plays the cashier, platform_
// plays the item library, and the outcome is read back from item.db, the bill and the requests
// received. The last tests call the item-library functions directly where scanning would add
// nothing.
class NewItemTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    gvar::CurMerchantId.Set("M42");
    auto db = ItemDbHandle();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->Exec(model::CreateTableSql<model::TbdItemCls>()).ok());
    // The classes are written in the reverse of their item_order, so a list that comes out as 01,
    // 02 shows the sorting at work and not the order of insertion.
    for (auto [no, name, order, pk] : {std::tuple{"02", "零食", 2, 502}, {"01", "饮料", 1, 501}}) {
      model::TbdItemCls c;
      c.ItemClsno = no;
      c.ItemClsname = name;
      c.ItemOrder = order;
      c.PKId = pk;
      ASSERT_TRUE((*db)->Upsert(c).ok());
    }
    // The prices differ by stage: 3.5 is what the platform knows, 4.5 what the creation returns,
    // and the dialog brings its own. An assertion on a price therefore also tells where it came
    // from.
    platform_.Answer(
        "item/clouditemquery",
        R"({"Code":0,"Data":{"CreatedItem":{"ShortName":"云端可乐","SalePrice":3.5}}})");
    // CategoryId is a string on purpose, since the offer has to match "502" to the numeric PKId
    // 502. UnitId and the null Specification must come through untouched, while ItemCode 123 must
    // give way to the scanned number.
    platform_.Answer("item/defaultvalues",
                     R"({"Code":0,"Data":{"Brand":{"Id":1},"Item":{"CategoryId":"502","UnitId":9,)"
                     R"("Specification":null,"ItemCode":123}}})");
    Cloud.Set(std::make_unique<CloudOnFake>(platform_));
  }
  void TearDown() override {
    // The CloudOnFake in the role was built on platform_, a member of this fixture, so it has to
    // leave the role before the fixture is destroyed. The rebinding after it then finds the role
    // free.
    Cloud.ResetForTest();
    BindOwnNeighboursAndTestStandIns();
    SaleTest::TearDown();
  }
  // The platform accepts the next creation.
  void Accepts() {
    // Queued behind replies given earlier for the same action, so a test can line up refusals
    // first and the acceptance last.
    platform_.Answer("item/itemcreate",
                     R"({"Code":0,"Data":{"CreatedItem":{"Id":88001,"SalePrice":4.5}}})");
  }
  // The dialog answers with these values.
  void Dialog(const std::string& name, float salePrice, float price, const std::string& cls,
              const std::string& itemNo = kBarcode) {
    // ItemNo is sent back as a page would send it, but the offer does not read it; a test can pass
    // another number to prove that. DialogResult is not read either: the answer's Code decides.
    pages_->Answer("AddGoods", Json{{"ItemNo", itemNo},
                                    {"ItemName", name},
                                    {"SalePrice", salePrice},
                                    {"Price", price},
                                    {"ItemClsNo", cls},
                                    {"DialogResult", "OK"}});
  }
  // A failed query and a missing row both give an empty list, so tests that look into a row assert
  // the size first.
  std::vector<model::TBdItemInfo> Items(const std::string& no) {
    auto rows =
        (*ItemDbHandle())
            ->Select<model::TBdItemInfo>("select * from t_bd_item_info where item_no = ?", {no});
    return rows.ok() ? *rows : std::vector<model::TBdItemInfo>{};
  }
  std::vector<model::TPcBranchPrice> Prices(const std::string& no) {
    auto rows = (*ItemDbHandle())
                    ->Select<model::TPcBranchPrice>(
                        "select * from t_pc_branch_price where item_no = ?", {no});
    return rows.ok() ? *rows : std::vector<model::TPcBranchPrice>{};
  }
  fakes::FakeCloudPlatform platform_;
};

TEST_F(NewItemTest, TheOfferNeedsItsParameterAndASession) {
  const std::string fresh = ean13("226789101500");
  // The refused rows switch on the parameter of another kind of code, spell the value "y", or lack
  // a session, which shows that no parameter stands in for another. shownNo is the number in the
  // text: for the scale code it is the five digits "67891" cut out of "2267891015003".
  struct Row {
    const char* name;
    std::string code;
    Values system;
    bool session;
    bool offered;
    std::string shownNo;
  } rows[] = {
      {"69 barcode, isautobarcode off", kBarcode, {{"isdefineitemno", "Y"}}, true, false, kBarcode},
      {"69 barcode, isautobarcode y (not Y)",
       kBarcode,
       {{"isautobarcode", "y"}},
       true,
       false,
       kBarcode},
      {"69 barcode without a session", kBarcode, {{"isautobarcode", "Y"}}, false, false, kBarcode},
      {"69 barcode", kBarcode, {{"isautobarcode", "Y"}}, true, true, kBarcode},
      {"other code, isdefineitemno off", "ABC77", {{"isautobarcode", "Y"}}, true, false, "ABC77"},
      {"other code", "ABC77", {{"isdefineitemno", "Y"}}, true, true, "ABC77"},
      {"scale code, isautofreshno off", fresh, {{"isdefineitemno", "Y"}}, true, false, "67891"},
      {"scale code", fresh, {{"isautofreshno", "Y"}}, true, true, "67891"},
  };
  // "No" ends the offer at its question, so a row shows whether it was made without needing a
  // dialog or a creation.
  pages_->defaultBoxAnswer = "No";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings({}, row.system);
    // The role is emptied, filled only for rows with a session, and then completed by the binding.
    // Without the reset a row without a session would inherit the previous row's.
    Cloud.ResetForTest();
    if (row.session) Cloud.Set(std::make_unique<CloudOnFake>(platform_));
    BindOwnNeighboursAndTestStandIns();
    pages_->boxes.clear();
    pages_->notices.clear();
    ResultData r = Scan(row.code);
    // An unknown item is not an error of the scan: itemNotExistTips returns an empty text both for
    // the plain notice and for a "No", and the answer stays 200.
    EXPECT_EQ(r.Code, 200);
    EXPECT_EQ(r.Msg, "");
    if (row.offered) {
      EXPECT_THAT(pages_->boxes, ElementsAre("商品[" + row.shownNo + "]不存在，是否新增!"));
      EXPECT_TRUE(pages_->notices.empty());
    } else {
      EXPECT_TRUE(pages_->boxes.empty());
      EXPECT_EQ(pages_->LastNotice(), "商品[" + row.shownNo + "]不存在!");
    }
  }
  // Answered "No" every time: nothing asked of the platform, nothing added.
  EXPECT_TRUE(platform_.Opened().empty());
  EXPECT_TRUE(pages_->CallsOf("AddGoods").empty());
  EXPECT_TRUE(Items(kBarcode).empty());
  EXPECT_TRUE(Bill().SaleList.empty());
}

TEST_F(NewItemTest, ACreatedScaleItemIsStoredAndSold) {
  Settings({}, {{"isautofreshno", "Y"}});
  Accepts();
  // The dialog answers class 01 although 02 was proposed, and a number the offer must ignore, so
  // each stored value can be traced to the dialog or to the proposal.
  Dialog("散装花生", 12.8f, 9.5f, "01", "999999");
  ResultData r = Scan(ean13("226789101500"));
  ASSERT_EQ(r.Code, 200) << r.Msg;

  // The proposal: the number cut out of the code, the platform's name and price, the class of
  // the defaults' category (PKId 502 is class 02), every class in its order.
  auto asked = pages_->CallsOf("AddGoods");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].wait);
  EXPECT_EQ(asked[0].data["ItemNo"], "67891");
  EXPECT_EQ(asked[0].data["ItemName"], "云端可乐");
  EXPECT_EQ(asked[0].data["SalePrice"], 3.5);
  // The platform's record supplies no purchase price to the proposal; the first dialog always
  // starts with 0 there.
  EXPECT_EQ(asked[0].data["Price"], 0);
  EXPECT_EQ(asked[0].data["ItemClsNo"], "02");
  ASSERT_EQ(asked[0].data["ItemCls"].size(), 2u);
  EXPECT_EQ(asked[0].data["ItemCls"][0]["item_clsno"], "01");

  // The item keeps the proposed number (the dialog named another), weighed, with the platform's
  // id and price; one branch price row for the till's branch.
  EXPECT_TRUE(Items("999999").empty());
  auto items = Items("67891");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ItemName, "散装花生");
  EXPECT_EQ(items[0].ItemSubno, "67891");
  EXPECT_EQ(items[0].ItemSubname, "散装花生");
  EXPECT_EQ(items[0].ItemClsno, "01");
  // The local row marks a weighed item with "1", while the platform is sent "Z" for the same item,
  // as checked further down.
  EXPECT_EQ(items[0].MeasureFlag, "1");
  EXPECT_EQ(items[0].PkId, 88001);
  // The creation's 4.5 replaces the dialog's 12.8 before the row is stored. The purchase price has
  // no such reply and stays at the dialog's 9.5.
  EXPECT_FLOAT_EQ(items[0].SalePrice, 4.5f);
  EXPECT_FLOAT_EQ(items[0].Price, 9.5f);
  auto prices = Prices("67891");
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices[0].BranchNo, "0001");
  EXPECT_EQ(prices[0].SaleFlag, "0");
  EXPECT_FLOAT_EQ(prices[0].SalePrice, 4.5f);

  // The item download of kind 1 follows, and item entry sells the new item.
  {
    std::lock_guard lock(exchange_->downloadMu);
    EXPECT_THAT(exchange_->downloads, ElementsAre(1));
  }
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 1u);
  EXPECT_EQ(bill.SaleList[0].ItemNo, "67891");

  // What the platform received: the item completed from the dialog and the defaults, fields
  // the platform sent kept as they came.
  auto created = platform_.OpenedOf("item/itemcreate");
  ASSERT_EQ(created.size(), 1u);
  const auto& item = created[0].body["Item"];
  EXPECT_EQ(item["ItemCode"], "67891");
  EXPECT_EQ(item["ItemName"], "散装花生");
  EXPECT_EQ(item["ShortName"], "散装花生");
  // Holds only because amount() writes the float as its shortest decimal. Widened directly to a
  // double, 12.8f would arrive as about 12.80000019 and the comparison would fail.
  EXPECT_EQ(item["SalePrice"], 12.8);
  EXPECT_EQ(item["PurcPrice"], 9.5);
  // A number now, where the defaults had the string "502": choosing class 01 makes setCategory
  // overwrite all three category fields together.
  EXPECT_EQ(item["CategoryId"], 501);
  EXPECT_EQ(item["CategoryCode"], "01");
  EXPECT_EQ(item["CategoryName"], "饮料");
  EXPECT_EQ(item["MeasureFlag"], "Z");
  // The defaults carry no Status, so the offer fills in "0".
  EXPECT_EQ(item["Status"], "0");
  EXPECT_EQ(item["UnitId"], 9);
  EXPECT_TRUE(item["Specification"].is_null());
  // The key has to be checked before its value: reading a missing key of a non-const Json creates
  // it as null, and the next expectation would pass without the field ever being sent.
  EXPECT_TRUE(created[0].body.contains("ItemVendor"));
  EXPECT_TRUE(created[0].body["ItemVendor"].is_null());
}

TEST_F(NewItemTest, EveryRequestCarriesTheEnvelope) {
  Settings({}, {{"isautobarcode", "Y"}});
  Accepts();
  Dialog("可乐", 3, 2, "02");
  ASSERT_EQ(Scan(kBarcode).Code, 200);
  auto opened = platform_.Opened();
  // The order is fixed: one task sends the query and then the defaults, and the creation can only
  // follow the dialog.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].action, "item/clouditemquery");
  EXPECT_EQ(opened[1].action, "item/defaultvalues");
  EXPECT_EQ(opened[2].action, "item/itemcreate");
  EXPECT_EQ(opened[0].body["ItemCode"], kBarcode);
  EXPECT_EQ(opened[0].body["SalePrice"], 0);
  // A second session object on the same fake, used here only to compute the text that the
  // signature is expected to cover.
  CloudOnFake cloud(platform_);
  std::set<std::string> keys;
  for (const auto& r : opened) {
    SCOPED_TRACE(r.action);
    EXPECT_EQ(r.tenantError, "");
    EXPECT_EQ(r.merchantId, "M42");
    EXPECT_THAT(r.requestKey, ::testing::MatchesRegex("[0-9a-f]{16}"));
    keys.insert(r.requestKey);
    EXPECT_EQ(r.body["AppName"], "zavro.pos.windows");
    EXPECT_EQ(r.body["AppVersion"], gvar::AppVersionText());
    EXPECT_EQ(r.body["PosId"], 7);
    EXPECT_EQ(r.body["SessionVersion"], 1);
    EXPECT_EQ(r.headers.at("apptoken"), "the-token");
    EXPECT_EQ(r.headers.at("appkey"), "the-app-key");
    // Lists the four signed headers in the order handed to SignText. The name ends in an
    // underscore because signed is a keyword.
    std::vector<std::pair<std::string, std::string>> signed_ = {
        {"apptoken", r.headers.at("apptoken")},
        {"timestamp", r.headers.at("timestamp")},
        {"noncestr", r.headers.at("noncestr")},
        {"appkey", r.headers.at("appkey")}};
    // The signature is recomputed from the body and headers as received, so a field added to the
    // record after signing would show up here. It is the MD5 in upper case.
    EXPECT_EQ(r.headers.at("sign"),
              Upper(gfunc::Md5Utf8(cloud.SignText(Json(r.body), signed_, r.action))));
  }
  EXPECT_EQ(keys.size(), 3u);  // a key of its own for every request
}

TEST_F(NewItemTest, ARefusedCreationAsksAgainWithTheCashiersValues) {
  Settings({}, {{"isautobarcode", "Y"}});
  // Two different refusals are queued ahead of the acceptance, so the boxes below can show that
  // each message belongs to its own attempt.
  platform_.Answer("item/itemcreate", R"({"Code":5,"Message":"编码重复"})");
  platform_.Answer("item/itemcreate", R"({"Code":5,"Message":"类别无效"})");
  Accepts();
  Dialog("可乐", 3, 2, "01");
  ASSERT_EQ(Scan(kBarcode).Code, 200);
  auto asked = pages_->CallsOf("AddGoods");
  // One dialog for each creation attempt: two refused and one accepted.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].data["ItemName"], "云端可乐");
  // Starts at 1 because the first proposal is the platform's. From the second on, the dialog must
  // reopen with what the cashier entered, or a refusal would cost the typing.
  for (size_t i = 1; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].data["ItemNo"], kBarcode);
    EXPECT_EQ(asked[i].data["ItemName"], "可乐");
    EXPECT_EQ(asked[i].data["ItemClsNo"], "01");
    EXPECT_EQ(asked[i].data["SalePrice"], 3);
    EXPECT_EQ(asked[i].data["Price"], 2);
  }
  EXPECT_THAT(pages_->boxes, ElementsAre("商品[6912345678901]不存在，是否新增!",
                                         "新增商品失败，编码重复", "新增商品失败，类别无效"));
  EXPECT_EQ(platform_.OpenedOf("item/itemcreate").size(), 3u);
  // Storing happens only after an accepted creation, so the two refusals leave no rows behind.
  EXPECT_EQ(Items(kBarcode).size(), 1u);
  EXPECT_EQ(Prices(kBarcode).size(), 1u);
  EXPECT_EQ(Bill().SaleList.size(), 1u);
}

TEST_F(NewItemTest, ARowThatExistsMeanwhileIsKept) {
  Settings({}, {{"isautobarcode", "Y"}});
  Accepts();
  // The download brings the item while the dialog is open.
  pages_->scripts["AddGoods"] = [this](const Json&) {
    // Runs inside the dialog, after the scan has missed the item and before storeItem. That is the
    // gap in which InsertMissing has to find the rows present and leave them alone.
    Catalogue({TestItem(kBarcode, "门店可乐", 2.5f)});
    return PageAnswer{200, "",
                      Json{{"ItemNo", kBarcode},
                           {"ItemName", "另一个"},
                           {"SalePrice", 9},
                           {"Price", 1},
                           {"ItemClsNo", "02"}}};
  };
  ASSERT_EQ(Scan(kBarcode).Code, 200);
  auto items = Items(kBarcode);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ItemName, "门店可乐");
  auto prices = Prices(kBarcode);
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_FLOAT_EQ(prices[0].SalePrice, 2.5f);
  ASSERT_EQ(Bill().SaleList.size(), 1u);
  // The sale reads the stored row: 2.5 is the shop's price, neither the dialog's 9 nor the
  // platform's 4.5.
  EXPECT_FLOAT_EQ(Bill().SaleList[0].SalePrice, 2.5f);
}

TEST_F(NewItemTest, AClosedDialogCreatesNothing) {
  Settings({}, {{"isautobarcode", "Y"}});
  // A creation would succeed if it were asked for, so the empty request list below proves that
  // none was sent.
  Accepts();
  // Any Code other than 200 counts as closing the dialog; the data is not looked at.
  pages_->Answer("AddGoods", nullptr, 400);
  ResultData r = Scan(kBarcode);
  EXPECT_EQ(r.Code, 200);
  // The scan still answers 200, and the cancellation is told by the text alone.
  EXPECT_EQ(r.Msg, "取消新增商品档案!");
  EXPECT_TRUE(platform_.OpenedOf("item/itemcreate").empty());
  EXPECT_TRUE(Items(kBarcode).empty());
  EXPECT_TRUE(Bill().SaleList.empty());
}

TEST_F(NewItemTest, TheItemLibrarysFailures) {
  // Each row gives all three actions the same reply and lists the text expected from each. "Data a
  // list" is valid JSON with Code 0, but send() accepts only an object or null as Data and treats
  // the rest as undecodable.
  struct Row {
    const char* name;
    std::string reply;  // "" an empty body
    std::string query, defaults, create;
  } rows[] = {
      {"empty", "", "获取云端商品异常:返回信息为空", "获取新品默认值异常:返回信息为空",
       "创建商品异常:返回信息为空"},
      {"refused", R"({"Code":9,"Message":"拒绝"})", "拒绝", "拒绝", "拒绝"},
      {"not JSON", "<html>", "获取云端商品json反序列化出错", "获取新品默认值json反序列化出错",
       "创建商品json反序列化出错"},
      {"Data a list", R"({"Code":0,"Data":[]})", "获取云端商品json反序列化出错",
       "获取新品默认值json反序列化出错", "创建商品json反序列化出错"},
  };
  auto* cloud = static_cast<CloudOnFake*>(Cloud.Get());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* action : {"item/clouditemquery", "item/defaultvalues", "item/itemcreate"})
      platform_.Replace(action, row.reply);
    ItemLibraryAnswer q = CyGetCloudItemQuery("1");
    ItemLibraryAnswer d = CyGetItemDefaultValues();
    ItemLibraryAnswer c = CyGetItemCreate(Json::object());
    for (auto [a, want] : {std::pair{&q, &row.query}, {&d, &row.defaults}, {&c, &row.create}}) {
      EXPECT_FALSE(a->ok);
      // Compared by beginning because the undecodable texts have the decoder's own message
      // appended.
      EXPECT_THAT(a->message, ::testing::StartsWith(*want));
    }
  }
  const CloudSession session = cloud->session;
  // Nothing is expected to listen there, so the request fails in transport. These texts end in a
  // full-width colon, while the empty-reply texts use a plain one; the expectations depend on that
  // difference.
  cloud->session.ApiBase = "http://127.0.0.1:1/";
  EXPECT_THAT(CyGetCloudItemQuery("1").message, ::testing::StartsWith("获取云端商品异常："));
  EXPECT_THAT(CyGetItemDefaultValues().message, ::testing::StartsWith("获取新品默认值异常："));
  EXPECT_THAT(CyGetItemCreate(Json::object()).message, ::testing::StartsWith("创建商品异常："));
  // Restores the working address before the key is spoiled, so the next failure can only come from
  // the encryption.
  cloud->session = session;
  cloud->session.PublicKey = "not a key";
  // The tenant code is made while the record is being built, before anything goes out, so the
  // platform's count must not move.
  const size_t before = platform_.Opened().size();
  EXPECT_EQ(CyGetCloudItemQuery("1").message, "rsa加密出错!");
  EXPECT_EQ(platform_.Opened().size(), before);
}

TEST_F(NewItemTest, EachActionRenewsWhenDueAndIsRebuiltAndResentOnceAfterTheSessionExpired) {
  auto* cloud = static_cast<CloudOnFake*>(Cloud.Get());
  // Replace drops the reply queued in SetUp, which would otherwise be served first. The sequence
  // is then one 103 followed by a success.
  platform_.Replace("item/clouditemquery", R"({"Code":103,"Message":"会话失效"})");
  platform_.Answer("item/clouditemquery", R"({"Code":0,"Data":{"ItemType":"0"}})");
  ItemLibraryAnswer q = CyGetCloudItemQuery("1");
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(cloud->renewals, (std::vector<bool>{true, false}));
  auto sent = platform_.OpenedOf("item/clouditemquery");
  ASSERT_EQ(sent.size(), 2u);
  // A resend must be built anew: a fresh key and a fresh noncestr show that the first request was
  // not simply repeated.
  EXPECT_NE(sent[0].requestKey, sent[1].requestKey);
  EXPECT_NE(sent[0].headers.at("noncestr"), sent[1].headers.at("noncestr"));

  // Cleared so that the second half counts only the renewals of its own action.
  cloud->renewals.clear();
  // The platform goes on answering 103, so the resend fails as well. The action stops after two
  // requests and passes on the platform's message instead of trying a third time.
  platform_.Replace("item/defaultvalues", R"({"Code":103,"Message":"会话仍失效"})");
  EXPECT_EQ(CyGetItemDefaultValues().message, "会话仍失效");
  EXPECT_EQ(platform_.OpenedOf("item/defaultvalues").size(), 2u);
  EXPECT_EQ(cloud->renewals, (std::vector<bool>{true, false}));
}

TEST_F(NewItemTest, FailedLookUpsStillOfferTheDialog) {
  Settings({}, {{"isdefineitemno", "Y"}});
  platform_.Replace("item/clouditemquery", R"({"Code":3,"Message":"无"})");
  platform_.Replace("item/defaultvalues", R"({"Code":3,"Message":"无"})");
  Accepts();
  // The empty class matches none in the list, so no category is written to the item, and the
  // creation must still go through.
  Dialog("手写", 1, 0, "", "X9");
  ASSERT_EQ(Scan("X9").Code, 200);
  auto asked = pages_->CallsOf("AddGoods");
  ASSERT_EQ(asked.size(), 1u);
  // With the query refused there is no record to read; the missing members become an empty name
  // and a price of 0.
  EXPECT_EQ(asked[0].data["ItemName"], "");
  EXPECT_EQ(asked[0].data["SalePrice"], 0);
  EXPECT_EQ(asked[0].data["ItemClsNo"], "01");  // the first class in order
  EXPECT_EQ(Items("X9").size(), 1u);
  // The refused defaults bring no Item, so the offer starts from an empty one and still sends the
  // Status.
  EXPECT_EQ(platform_.OpenedOf("item/itemcreate").at(0).body["Item"]["Status"], "0");
}

TEST_F(NewItemTest, AnItemLibraryThatAnswersLateLeavesTheCashierTheDialogWithinOneActionsTime) {
  Settings({}, {{"isdefineitemno", "Y"}});
  // Both look-ups are held past their 15-second time-out: waited for each in turn they would
  // keep the key 30 seconds.
  platform_.Stall("item/clouditemquery", 1, std::chrono::seconds(20));
  platform_.Stall("item/defaultvalues", 1, std::chrono::seconds(20));
  Accepts();
  const auto start = std::chrono::steady_clock::now();
  // Set when the dialog opens, not when Scan returns, so the time of the creation afterwards is
  // not counted.
  std::chrono::steady_clock::duration waited{};
  {
    std::lock_guard lock(pages_->mu);
    pages_->scripts["AddGoods"] = [&](const Json&) {
      waited = std::chrono::steady_clock::now() - start;
      return PageAnswer{200, "",
                        Json{{"ItemNo", "X9"},
                             {"ItemName", "手写"},
                             {"SalePrice", 1},
                             {"Price", 0},
                             {"ItemClsNo", ""},
                             {"DialogResult", "OK"}}};
    };
  }
  ASSERT_EQ(Scan("X9").Code, 200);
  // The offer waits kActionSeconds + 1, that is 16 seconds, for both look-ups together. 25 leaves
  // room for a slow machine and still lies under the 30 that two time-outs in a row would take.
  EXPECT_LT(waited, std::chrono::seconds(25))
      << "the dialog comes after one action's time, not two";
  EXPECT_THAT(pages_->notices, ::testing::Contains("云平台未在15秒内应答商品资料,请直接填写新商品"));
  auto asked = pages_->CallsOf("AddGoods");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].data["ItemName"], "");
  // Only the look-ups are stalled; the creation answers as usual, so the item the cashier typed by
  // hand is stored.
  EXPECT_EQ(Items("X9").size(), 1u);
}

}  // namespace
}  // namespace zavropos::sale::testing
