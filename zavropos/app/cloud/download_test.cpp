// The cloud base-data download against the platform fake serving the sample store, over loopback,
// into real item.db files: what a first download brings, which tables faulty or empty answers
// leave alone, the automatic download's two phases, item changes and deletions, the breakpoints,
// the merge's clear rule and the progress records.
#include "zavropos/app/cloud/download.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/fakes/cloud/fake_cloud_download.h"
#include "tests/fakes/cloud/sample_cloud.h"
#include "tests/fakes/sample_store.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/cloud/item_pictures.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::cloud {
namespace {

using dataexchange::TransParam;
using testing::CloudTest;

// AFirstMandatoryDownload... wants these tables empty before the run and filled after it, so a
// name belongs here only if the sample store has rows for its table.
const char* const kTables[] = {"t_sys_system",      "t_bd_branch_info",  "t_sys_operator",
                               "t_bd_payment_info", "t_bd_item_cls",     "t_rm_vip_type",
                               "t_bd_item_info",    "t_pc_branch_price", "t_bd_item_barcode",
                               "t_pub_plan_master", "t_pub_plan_rule"};

// Runs real downloads into the till's own databases against the fake platform. A test changes what
// base_ or platform_ answers, calls download(), and then reads three things: the tables through
// count() and value(), the progress through records(), and the requests through
// platform_.OpenedOf(). OpenedOf adds up over the whole test, so tests either compare with an
// earlier size or look at the last entry.
class DownloadTest : public CloudTest {
 protected:
  // Much of what is set here is process-wide and outlives a fixture, so it is set again for each
  // test. A flag left over from an earlier test would change which steps a run makes.
  void SetUp() override {
    CloudTest::SetUp();
    dataexchange::xtest::OpenTillDatabases();
    base_ = std::make_shared<fakes::FakeCloudBaseData>(store_, account_);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against a fake that could not load its data.
    ASSERT_EQ(base_->Error(), "");
    base_->Install(platform_);
    LogIn();
    gvar::IsOnline = true;
    gvar::CurClientId = 5;
    gvar::CurPosNo.Set("5");
    // While this is true, an automatic download (kind 1) is a full one. A sound run turns it off,
    // so only a test's first automatic download fetches everything without a change to prompt it.
    FirstFullDownload = true;
    dataexchange::PubPlanFullLoaded = false;
    dataexchange::TransDataApi.ResetForTest();
    // dataexchange::Download reaches the cloud code through this slot, and the slot takes
    // ownership of the implementation.
    dataexchange::TransDataApi.Set(std::make_unique<TransDataCyImpl>());
  }
  // The implementation is dropped before the databases it works on are closed. A test that leaves
  // a run going must wait for it before it ends.
  void TearDown() override {
    dataexchange::TransDataApi.ResetForTest();
    dataexchange::ResetExchangeStateForTest();
    dataexchange::xtest::CloseTillDatabases();
    gvar::IsOnline = false;
    CloudTest::TearDown();
  }

  // One download run of `kind`, waited for: its result.
  int download(int kind, bool combined = false) {
    {
      // The records of the previous run go, so records() speaks of the latest run alone. The inner
      // block frees the mutex before the run starts: the callback takes the same mutex, and
      // holding it through the wait below would block both sides for good.
      std::lock_guard lock(mu_);
      records_.clear();
    }
    // The callback holds a bare pointer to the fixture, which is sound because Wait() below
    // returns after the run has ended. Records may arrive on other threads than the test's, hence
    // the lock.
    auto cb = [this](const TransParam& p) {
      std::lock_guard lock(mu_);
      records_.push_back(p);
    };
    // A run that was not started gives -1 at once, without waiting and without reading a result
    // left by an earlier run.
    if (!dataexchange::Download(kind, cb, false, combined)) return -1;
    dataexchange::DownloadWait.Wait();
    return dataexchange::GetDownloadResult();
  }
  // `where` is appended as it stands, so it has to begin with a space, as in " where oper_id =
  // '1001'". A query that fails marks the test as failed and gives -1, which no real count can
  // equal.
  int64_t count(const std::string& table, const std::string& where = "") {
    auto v = db::ItemDb()->QueryValue("select count(*) from " + table + where);
    EXPECT_TRUE(v.ok()) << table;
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
  // A failed query gives "?" and not "", so a check that expects an empty column, such as the
  // price_list one, cannot pass on a mistyped statement.
  std::string value(const std::string& sql) {
    auto v = db::ItemDb()->QueryValue(sql);
    return v.ok() ? db::ValueText(*v) : "?";
  }
  // Returns a copy made under the lock. Keep it in a named variable when using endOf, whose result
  // points into it.
  std::vector<TransParam> records() {
    std::lock_guard lock(mu_);
    return records_;
  }
  // A record of a list that outlives the call: a temporary list would leave it dangling.
  const TransParam* endOf(std::vector<TransParam>&&, const std::string&) = delete;
  // Finds the first end record (ExecCode "5") of a step, or null when the step sent none. The
  // pointer is good for as long as `rs` lives and is not changed.
  const TransParam* endOf(const std::vector<TransParam>& rs, const std::string& code) {
    for (const auto& r : rs)
      if (r.ItemCode == code && r.ExecCode == "5") return &r;
    return nullptr;
  }

  fakes::SampleStore store_;
  fakes::SampleCloudAccount account_;
  std::shared_ptr<fakes::FakeCloudBaseData> base_;
  // Guards records_, which the callback fills while a run is going.
  std::mutex mu_;
  std::vector<TransParam> records_;
};

TEST_F(DownloadTest, AFirstMandatoryDownloadFillsAnEmptyTillWithTheStoreAndReportsFifteenSteps) {
  // Without this check, rows left from elsewhere could pass for downloaded ones.
  for (const char* t : kTables) ASSERT_EQ(count(t), 0) << t;
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  for (const char* t : kTables) EXPECT_GT(count(t), 0) << t;
  EXPECT_EQ(count("t_sys_operator", " where oper_id = '1001'"), 1);
  // One item page fills both tables, with one price row for each item.
  EXPECT_EQ(count("t_bd_item_info"), count("t_pc_branch_price"));
  // The stamp that came with the items is stored as the breakpoint. The next run sends it as
  // Timestamp to get just the later changes.
  EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
            std::to_string(base_->ItemStamp()));
  EXPECT_EQ(count("t_sys_cm_breakpoint", " where com_table = 't_pub_plan_master'"), 1);
  EXPECT_TRUE(dataexchange::PubPlanFullLoaded.load());
  EXPECT_FALSE(FirstFullDownload.load());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tempDb"));

  auto rs = records();
  // Each of the 15 steps sends a start record ("3") and an end record ("5"), which makes 30.
  ASSERT_EQ(rs.size(), 30u);
  int ends = 0, last = 0;
  for (const auto& r : rs) {
    EXPECT_EQ(r.Count, 15);
    EXPECT_EQ(r.TransType, "1");
    // The progress may stand still between two records but must not go back, whichever fetch
    // reports first. The check allows equal values because 30 records share 15 numbers.
    EXPECT_GE(r.Current, last);
    last = r.Current;
    if (r.ExecCode == "5") {
      ++ends;
      EXPECT_EQ(r.MsgType, "0") << r.Msg;
    }
  }
  EXPECT_EQ(ends, 15);
  EXPECT_EQ(rs.back().ItemCode, "Attach");
  EXPECT_EQ(rs.back().Msg, "合并数据 完成");
  EXPECT_EQ(rs.back().Current, 15);

  // The request bodies the platform saw.
  auto cls = platform_.OpenedOf("item/categories");
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(cls[0].body["DownloadType"], 1);
  auto sellers = platform_.OpenedOf("item/sellingquery");
  ASSERT_EQ(sellers.size(), 1u);
  // The period runs from the first second of its first day to the last second of its last, so
  // sales on both border days count.
  EXPECT_THAT(sellers[0].body["StartTime"].get<std::string>(), ::testing::EndsWith(" 00:00:00"));
  EXPECT_THAT(sellers[0].body["EndTime"].get<std::string>(), ::testing::EndsWith(" 23:59:59"));
  EXPECT_EQ(sellers[0].body["Top"], 0);
  auto items = platform_.OpenedOf("item/infos");
  ASSERT_EQ(items.size(), 1u);
  // There is no breakpoint yet, so 0 asks for the whole item list. The store fits in one page of
  // 10000, hence the single request.
  EXPECT_EQ(items[0].body["Timestamp"], 0);
  EXPECT_EQ(items[0].body["RequestCount"], 10000);
  EXPECT_EQ(platform_.OpenedOf("item/promotions")[0].body["DownloadTimeStamp"], 0);
}

// A fetch that fails must cost its own step and nothing else. The download is run once to fill the
// tables, then each case spoils one action's answer and compares the row count before and after.
TEST_F(DownloadTest, AFaultyAnswerFailsOnlyItsStepAndItsTableKeepsItsRows) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  struct Case {
    const char* action;
    const char* code;
    const char* table;
    std::string body;
  };
  // The answers are wrong in five ways: an error code with a message, text that is no JSON, a
  // field of the wrong type (item_clsno as a number), an error code without Data, and a Data that
  // is a string instead of a list.
  const Case cases[] = {
      {"item/operatorinfos", "Operator", "t_sys_operator", R"({"Code":500,"Message":"忙"})"},
      {"item/paymentinfos", "PaymentInfo", "t_bd_payment_info", "not json"},
      {"item/categories", "ItemCls", "t_bd_item_cls",
       R"({"Code":0,"Message":"","Data":[{"item_clsno":7}]})"},
      {"item/barcodes", "BarCode", "t_bd_item_barcode", R"({"Code":1,"Message":""})"},
      {"system/systeminfos", "SYS", "t_sys_system", R"({"Code":0,"Data":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const int64_t before = count(c.table);
    // Spoils the next request of this action; the one after it is answered as usual. That is why
    // each round can pass 1 again, and why a case does not disturb the following one.
    base_->Fail(c.action, 1, c.body);
    EXPECT_EQ(download(0), dataexchange::kResultFailed);
    EXPECT_EQ(count(c.table), before);
    auto rs = records();
    const TransParam* end = endOf(rs, c.code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->MsgType, "1");
    EXPECT_THAT(end->Msg, ::testing::EndsWith(" 出错"));
    // One failed fetch is enough for the closing merge record to report an error and for the whole
    // run to count as failed.
    EXPECT_EQ(rs.back().Msg, "合并数据 出错");
    EXPECT_EQ(rs.back().TransResult, dataexchange::kResultFailed);
    // The other steps still ran and ended well.
    EXPECT_EQ(endOf(rs, "ItemInfo")->MsgType, "0");
  }
  // The same fault in a run of kind 2 gives the mandatory failure code, where kind 0 gives the
  // plain one. The login tells the two apart: it refuses after the first and goes on after the
  // second.
  base_->Fail("item/operatorinfos", 1, R"({"Code":500,"Message":"忙"})");
  EXPECT_EQ(download(2), dataexchange::kResultMandatoryFailed);
}

TEST_F(DownloadTest, AnEmptyAnswerKeepsTheTablesNobodyLogsInOrPaysWithoutAndEmptiesTheOthers) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  struct Case {
    const char* action;
    const char* table;
    // True when an empty but well-formed answer leaves the till's rows alone; false when it
    // empties the table.
    bool kept;
  };
  const Case cases[] = {
      {"item/operatorinfos", "t_sys_operator", true},
      {"item/paymentinfos", "t_bd_payment_info", true},
      {"system/systeminfos", "t_sys_system", true},
      {"item/branchinfo", "t_bd_branch_info", true},
      {"item/categories", "t_bd_item_cls", false},
      {"item/barcodes", "t_bd_item_barcode", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const int64_t before = count(c.table);
    // With no rows at the start, a kept table and an emptied one would look the same.
    ASSERT_GT(before, 0);
    base_->AnswerEmpty(c.action);
    // An empty answer is no fault: the run ends well whether the table is kept or emptied.
    EXPECT_EQ(download(2), dataexchange::kResultGood);
    EXPECT_EQ(count(c.table), c.kept ? before : 0);
    base_->AnswerEmpty(c.action, false);
    // Fills the emptied table again, so the next case starts from a complete till.
    ASSERT_EQ(download(2), dataexchange::kResultGood);
  }
}

TEST_F(DownloadTest, TheAutomaticDownloadAsksForItemsAndPlansFirstAndTheRestOnlyAfterAChange) {
  // The first automatic download after the start is a full one.
  ASSERT_EQ(download(1), dataexchange::kResultGood);
  // This is a total over the test. It stands at 1 after the full run, still at 1 after the run
  // without changes, and at 2 once a change has brought on the second phase.
  EXPECT_EQ(platform_.OpenedOf("item/operatorinfos").size(), 1u);
  const std::string stamp = std::to_string(base_->ItemStamp());

  // Nothing changed: two requests, the item and plan steps, then the merge closes at 15.
  ASSERT_EQ(download(1), dataexchange::kResultGood);
  EXPECT_EQ(platform_.OpenedOf("item/operatorinfos").size(), 1u);
  auto items = platform_.OpenedOf("item/infos");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].body["Timestamp"].dump(), stamp);
  auto rs = records();
  std::vector<int> ends;
  for (const auto& r : rs)
    if (r.ExecCode == "5") ends.push_back(r.Current);
  // The item step ends at 1 and the plan step at 2. The merge then reports 15 and not 3, so a
  // progress display reaches its end although the twelve steps between were not run.
  EXPECT_THAT(ends, ::testing::ElementsAre(1, 2, 15));

  // A changed price and a deleted item: the second phase runs; the price row is replaced with an
  // empty price list and the deleted item is gone.
  const std::string changed = store_.ItemNos().at(1), gone = store_.ItemNos().at(2);
  base_->ChangePrice(changed, 77.5);
  base_->DeleteItem(gone);
  const int64_t itemsBefore = count("t_bd_item_info");
  ASSERT_EQ(download(1), dataexchange::kResultGood);
  EXPECT_EQ(platform_.OpenedOf("item/operatorinfos").size(), 2u);
  EXPECT_EQ(value("select sale_price from t_pc_branch_price where item_no = '" + changed + "'"),
            "77.5");
  EXPECT_EQ(value("select price_list from t_pc_branch_price where item_no = '" + changed + "'"),
            "");
  EXPECT_EQ(count("t_bd_item_info", " where item_no = '" + gone + "'"), 0);
  // Exactly one fewer: the deleted item is gone, and the changed one replaced its row instead of
  // adding a second.
  EXPECT_EQ(count("t_bd_item_info"), itemsBefore - 1);
  EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
            std::to_string(base_->ItemStamp()));
}

// The breakpoint may move on only when the items that came with it are stored. Otherwise the next
// run would ask from the newer stamp and the changes in between would be lost to the till.
TEST_F(DownloadTest, AFailedItemMergeKeepsTheOldBreakpointSoTheChangesAreAskedForAgain) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  const std::string before =
      value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'");
  const std::string item = store_.ItemNos().at(1);
  // This change is what would get lost: it falls after the stored stamp and is first asked for by
  // the run whose answer is spoilt.
  base_->ChangePrice(item, 66);
  // The item page does not fit: nothing is stored, the breakpoint stays.
  base_->Fail("item/infos", 1,
              R"({"Code":0,"Data":{"Data":[{"item_no":5}],"Timestamp":99,"DeletedItemIds":[]}})");
  EXPECT_EQ(download(0), dataexchange::kResultFailed);
  EXPECT_EQ(value("select bk_date from t_sys_cm_breakpoint where com_table = 't_bd_item_info'"),
            before);
  ASSERT_EQ(download(0), dataexchange::kResultGood);
  // The request carries the old stamp and not the 99 of the refused page, so the new price of 66
  // arrives after all.
  EXPECT_EQ(platform_.OpenedOf("item/infos").back().body["Timestamp"].dump(), before);
  EXPECT_EQ(value("select sale_price from t_pc_branch_price where item_no = '" + item + "'"), "66");
}

// A page with fewer rows than asked for ends the paging, while a full one may have a successor.
// With exactly 10000 items the first page is full, so a second is asked for from StartId 10000 and
// comes back empty.
TEST_F(DownloadTest, ItemsComeInPagesChainedByTheLastPkIdAndAFullLastPageAsksOnceMore) {
  base_->SetItems(10000);
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  auto pages = platform_.OpenedOf("item/infos");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].body["StartId"], 0);
  EXPECT_EQ(pages[1].body["StartId"], 10000);
  EXPECT_EQ(count("t_bd_item_info"), 10000);
  EXPECT_EQ(count("t_pc_branch_price"), 10000);
  EXPECT_EQ(count("t_bd_item_barcode"), 10000);
  auto codes = platform_.OpenedOf("item/barcodes");
  ASSERT_EQ(codes.size(), 6u);  // 5 full pages of 2000, then an empty one
  EXPECT_EQ(codes[1].body["StartId"], 2000);
}

// Paging goes on from the last PkId of a full page. A platform that ignores StartId would give the
// same full page for ever, so the fetch has to notice that the id did not rise and stop, or the
// run and whoever waits for it would hang.
TEST_F(DownloadTest, AFullPageWhoseLastIdDoesNotMoveThePagingOnFailsItsFetchInOneRound) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  struct Case {
    const char* action;
    const char* code;
    const char* table;
    int rows;
    bool itemPage;  // the item action's page: its rows under "Data" beside the stamp
  };
  const Case cases[] = {
      {"item/infos", "ItemInfo", "t_bd_item_info", 10000, true},
      {"item/barcodes", "BarCode", "t_bd_item_barcode", 2000, false},
      {"item/itemdetails", "Combsplit", "t_bd_item_combsplit", 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The same full page whatever StartId asks for: the second ask gets the rows the first did.
    Json rows = Json::array();
    // The PkIds run from 1 to the page size, so the page is full and ends, for items, at 10000.
    // The row for the other two actions carries both item_barcode and comb_item_no, so one shape
    // does for both.
    for (int i = 0; i < c.rows; ++i) {
      const std::string n = std::to_string(i + 1);
      rows.push_back(c.itemPage ? Json{{"item_no", "S" + n}, {"PkId", i + 1}}
                                : Json{{"item_no", "S" + n},
                                       {"item_barcode", "B" + n},
                                       {"comb_item_no", "C" + n},
                                       {"PkId", i + 1}});
    }
    Json data = c.itemPage
                    ? Json{{"Data", rows}, {"Timestamp", 1}, {"DeletedItemIds", Json::array()}}
                    : rows;
    const int64_t before = count(c.table);
    const size_t asked = platform_.OpenedOf(c.action).size();
    // Unlike Fail, this answers each request of the action in the same way until Forget is called,
    // which is what makes the second page equal the first.
    platform_.Replace(c.action, Json{{"Code", 0}, {"Message", ""}, {"Data", data}}.dump());
    EXPECT_EQ(download(0), dataexchange::kResultFailed);
    // The first ask starts from 0 and the second from the last id. The second page ends at that
    // same id again, so there is no third.
    EXPECT_EQ(platform_.OpenedOf(c.action).size(), asked + 2);
    auto rs = records();
    const TransParam* end = endOf(rs, c.code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->MsgType, "1");
    EXPECT_EQ(rs.back().Msg, "合并数据 出错");
    // Nothing was emptied: the rows the table had are still there.
    EXPECT_GE(count(c.table), before);
    // Brings the fake's own answers back. Otherwise the next case would fail because of this
    // action as well as its own.
    platform_.Forget(c.action);
  }
  // The next run is not held up: it asks and ends.
  EXPECT_EQ(download(0), dataexchange::kResultGood);
}

TEST_F(DownloadTest, AnAnswerBeyondTheDownloadSizeLimitIsRefusedAtTheLimitAndItsTableKept) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  const http::DownloadLimits limits = http::GetDownloadLimits();
  http::DownloadLimits small = limits;
  // The limit is 1048576 bytes and the padding alone is 2097152, so the answer is too long
  // whatever surrounds it.
  small.maxBytes = int64_t{1} << 20;
  http::SetDownloadLimits(small);
  // Twice the limit, and a page that would empty the table were it taken.
  const std::string pad(size_t{2} << 20, 'x');
  // Apart from its length this is a good answer with an empty list, and an empty list empties the
  // barcode table. Rows that are still there afterwards therefore show that the answer was refused
  // and not merely read.
  platform_.Replace("item/barcodes", R"({"Code":0,"Message":"","Pad":")" + pad + R"(","Data":[]})");
  const int64_t before = count("t_bd_item_barcode");
  EXPECT_EQ(download(0), dataexchange::kResultFailed);
  // The limits hold for the whole process, so they are put back before the first ASSERT that could
  // leave the test early.
  http::SetDownloadLimits(limits);
  platform_.Forget("item/barcodes");
  const auto recs = records();
  const TransParam* end = endOf(recs, "BarCode");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->MsgType, "1");
  EXPECT_EQ(count("t_bd_item_barcode"), before);
  EXPECT_GT(before, 0);
}

// The whole text has to be a number: "10abc" gives 0 and not the 10 that a parser stopping at the
// first letter would return.
TEST_F(DownloadTest, TheBestSellersCountIsTheParameterReadAsAWholeNumberOrZero) {
  for (const auto& [text, top] :
       std::vector<std::pair<std::string, int>>{{"12", 12}, {"10abc", 0}, {"abc", 0}, {"", 0}}) {
    SCOPED_TRACE(text);
    // The parameters are stored as a complete new table, so a case does not inherit the value of
    // the one before.
    auto params = std::make_shared<gvar::ParamTable>();
    (*params)["plukey_top"].SysVarValue = text;
    gvar::PosParams.Store(params);
    ASSERT_EQ(download(2), dataexchange::kResultGood);
    EXPECT_EQ(platform_.OpenedOf("item/sellingquery").back().body["Top"], top);
  }
  // The table is process-wide; an empty one keeps the last case's value from later tests.
  gvar::PosParams.Store(std::make_shared<gvar::ParamTable>());
}

TEST_F(DownloadTest, ALoginsMandatoryDownloadThatFailsRefusesTheLoginNamingTheFailedStep) {
  // Only the first request is spoilt, so the mandatory download further down gets a good answer
  // and fills the till.
  base_->Fail("item/operatorinfos", 1, R"({"Code":500,"Message":"忙"})");
  EXPECT_EQ(LoginDownload(2, true), "必要的基础数据更新失败(下载操作员数据),请重新登录!");
  EXPECT_EQ(count("t_sys_operator"), 0);
  // An ordinary download that fails lets the login go on with the tables the till has.
  ASSERT_EQ(LoginDownload(2, true), "");
  base_->Fail("item/operatorinfos", 1, R"({"Code":500,"Message":"忙"})");
  // The failure is the same as in the first call, but kind 0 does not refuse: the operators stored
  // by the sound run before it are still there to log in with.
  EXPECT_EQ(LoginDownload(0, true), "");
}

TEST_F(DownloadTest, ALoginGivesUpWaitingForItsDownloadAtItsBoundWhileTheRunGoesOn) {
  const auto limit = LoginDownloadLimit.load();
  // The wait ends after 50 milliseconds while the plans are held back for 3 seconds, so the login
  // gives up long before the run can end.
  LoginDownloadLimit = std::chrono::milliseconds(50);
  platform_.Stall("item/promotions", 1, std::chrono::seconds(3));
  EXPECT_EQ(LoginDownload(2, true), "必要的基础数据未更新完成,请重新登录!");
  LoginDownloadLimit = limit;
  // The run is still using the databases, so the test has to wait for it before TearDown closes
  // them. The result also shows that giving up did not cancel the run.
  dataexchange::DownloadWait.Wait();
  EXPECT_EQ(dataexchange::GetDownloadResult(), dataexchange::kResultGood);
}

TEST_F(DownloadTest, PlansAnsweredAgainReplaceTheSetAndAnAnswerThatDoesNotFitChangesNothing) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  const int64_t plans = count("t_pub_plan_master");
  ASSERT_GT(plans, 0);
  // A plan the till has but the platform no longer sends.
  ASSERT_TRUE(db::ItemDb()->Exec("insert into t_pub_plan_master (plan_no) values ('OLD1')").ok());
  // No change since the stamp: the set stays as it is.
  ASSERT_EQ(download(0), dataexchange::kResultGood);
  EXPECT_EQ(platform_.OpenedOf("item/promotions").back().body["DownloadTimeStamp"], 1);
  EXPECT_EQ(count("t_pub_plan_master"), plans + 1);
  // The plans changed, but their answer does not fit: nothing is stored or cleared, and the
  // plan breakpoint stays, so the next run asks for them again.
  base_->TouchPlans();
  // The row_id is text where a number belongs, and it sits in a detail row inside the plan. A
  // fault that deep still has to refuse the whole answer, its new stamp of 9 included.
  base_->Fail("item/promotions", 1,
              R"({"Code":0,"Data":{"DownloadTimeStamp":9,"Promotions":[{"plan_no":"P9",)"
              R"("plan_details":[{"plan_no":"P9","row_id":"x"}]}]}})");
  EXPECT_EQ(download(0), dataexchange::kResultFailed);
  EXPECT_EQ(count("t_pub_plan_master", " where plan_no = 'OLD1'"), 1);
  // This looks at the failed run's own request. That its stamp was not stored shows in the next
  // run, which gets the whole set once more and so removes OLD1.
  EXPECT_EQ(platform_.OpenedOf("item/promotions").back().body["DownloadTimeStamp"], 1);
  // The whole set answered: it replaces the till's.
  ASSERT_EQ(download(0), dataexchange::kResultGood);
  EXPECT_EQ(count("t_pub_plan_master"), plans);
  EXPECT_EQ(count("t_pub_plan_master", " where plan_no = 'OLD1'"), 0);
}

// item_type tells the keys apart: '1' is a key made at the till, which a download must not
// overwrite, and '' an automatic one, which each downloaded set replaces.
TEST_F(DownloadTest, ATillMadePluKeyWinsOverTheDownloadedOneAndAutomaticKeysAreReplaced) {
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  const std::string item = store_.ItemNos().at(0);
  // The first download may already have made a key for this item, so the row is replaced and not
  // just inserted.
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("replace into t_sys_plukey (item_no, item_name, item_type) values (?, "
                         "'till key', '1')",
                         {item})
                  .ok());
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_sys_plukey (item_no, item_name, item_type) values "
                         "('ZZ9', 'old automatic', '')")
                  .ok());
  {
    // The flag is lowered under its lock, and the block frees the lock before the run, which
    // raises the flag while it goes.
    std::lock_guard lock(sale::RefreshFlagsLock);
    sale::PluKeyRefreshPending = false;
  }
  ASSERT_EQ(download(0), dataexchange::kResultGood);
  EXPECT_EQ(value("select item_name from t_sys_plukey where item_no = '" + item + "'"), "till key");
  EXPECT_EQ(count("t_sys_plukey", " where item_no = 'ZZ9'"), 0);
  std::lock_guard lock(sale::RefreshFlagsLock);
  EXPECT_TRUE(sale::PluKeyRefreshPending);
}

// A download combined with an upload shares one progress count: 15 steps of its own and 3 of the
// upload make 18. The second half covers a run that fails before its first step.
TEST_F(DownloadTest, ACombinedRunCountsEighteenAndATempFolderThatCannotBeMadeReportsNothing) {
  dataexchange::ReSetDUCurrent();
  ASSERT_EQ(download(0, true), dataexchange::kResultGood);
  auto rs = records();
  ASSERT_FALSE(rs.empty());
  for (const auto& r : rs) EXPECT_EQ(r.Count, 18);
  EXPECT_EQ(rs.back().Current, 15);  // the upload's three steps are not in this run

  // The run needs a folder of this name, and a plain file there keeps it from being made. The
  // first run removed its own folder, so the name is free here.
  std::ofstream(dir_ / "tempDb") << "a file in the way";
  EXPECT_EQ(download(2), dataexchange::kResultMandatoryFailed);
  // The run did start, so its result is a failure and not the helper's -1, but it ended before any
  // step could report.
  EXPECT_TRUE(records().empty());
  std::lock_guard lock(dataexchange::DownloadStateLock);
  // Even so early an end has to give the idle flag back.
  EXPECT_TRUE(dataexchange::DownloadIdle);
}

TEST_F(DownloadTest, ItemPicturesLandInItemImageByItemNumberAndUnsafeNamesArePassedOver) {
  platform_.ServeFile("a.png", "PNG-A");
  platform_.ServeFile("b.jpg", "JPG-B");
  const std::string files = platform_.BaseUrl() + "files/";
  struct Case {
    const char* what;
    std::string itemNo, url, file;  // file "": nothing written
  };
  const std::vector<Case> cases = {
      {"a png", "1001", files + "a.png", "1001.png"},
      {"a jpg", "1002", files + "b.jpg", "1002.jpg"},
      {"no dot at all", "1003", "http://nodot/picture", ""},
      {"an item number naming another folder", "../x", files + "a.png", ""},
      {"an extension holding a query", "1004", files + "a.png?size=2", ""},
      {"an extension holding a path", "1005", "http://host.example/pics/a", ""},
      {"not http", "1006", "ftp://host/a.png", ""},
      {"no item number", "", files + "a.png", ""},
  };
  std::vector<model::TBdItemInfo> items;
  for (const auto& c : cases) {
    model::TBdItemInfo i;
    i.ItemNo = c.itemNo;
    i.ImagePath = c.url;
    items.push_back(i);
  }
  // Many callers at once: one downloader takes every queued item.
  std::vector<std::thread> callers;
  // `k` is captured by value because the loop changes it while earlier threads are still starting;
  // `items` may be shared because nothing changes it any more.
  for (size_t k = 0; k < items.size(); ++k)
    callers.emplace_back([&, k] { AddItemPicToDownArr({items[k]}); });
  // All callers have to be through before the wait, or it could end while pictures are still being
  // handed in.
  for (auto& t : callers) t.join();
  WaitItemPicturesForTest();
  const auto folder = dir_ / "ItemImage";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.file.empty()) {
      std::ifstream in(folder / c.file, std::ios::binary);
      EXPECT_TRUE(in.good());
    }
  }
  // Counting all the files catches one written under an unexpected name, which looking for the two
  // known names would miss.
  size_t written = 0;
  if (std::filesystem::exists(folder))
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++written;
  EXPECT_EQ(written, 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
}

// A case of an answer with code 103, by which the platform says that the session has ended.
struct RenewalCase {
  const char* name;
  const char* action;
  const char* code;   // ItemCode of its step
  const char* table;  // keeps its rows when the step fails
  int expired;        // how many answers in a row say the session is no longer valid
};

// An ended session is renewed by a new login, and the request is sent once more. With one such
// answer the second request succeeds and the step ends well; with two the step fails without a
// further round, so a platform that refuses each session cannot keep the till logging in.
TEST_F(DownloadTest, ASessionEndedAnswerRenewsOnceAndASecondOneFailsOnlyThatStep) {
  const RenewalCase cases[] = {
      {"system parameters, once", "system/systeminfos", "SYS", "t_sys_system", 1},
      {"system parameters, twice", "system/systeminfos", "SYS", "t_sys_system", 2},
      {"pay ways, twice", "item/paymentinfos", "PaymentInfo", "t_bd_payment_info", 2},
      {"items, once", "item/infos", "ItemInfo", "t_bd_item_info", 1},
      {"items, twice", "item/infos", "ItemInfo", "t_bd_item_info", 2},
  };
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  const char* expired = R"({"Code":103,"Message":"会话已失效","Data":null})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = count(c.table);
    // Spoils the first `expired` requests from here on: for 2, both the request and its
    // repetition.
    for (int i = 1; i <= c.expired; ++i) base_->Fail(c.action, i, expired);
    const size_t logins = platform_.OpenedOf("login").size();
    const int asked = base_->Asked(c.action);
    const bool sound = c.expired == 1;
    EXPECT_EQ(download(0), sound ? dataexchange::kResultGood : dataexchange::kResultFailed);
    // A forced renewal of the session, whatever the second answer (fetches that were under way
    // with the old session may renew too).
    EXPECT_GT(platform_.OpenedOf("login").size(), logins);
    EXPECT_GE(base_->Asked(c.action), asked + 2);
    auto rs = records();
    const TransParam* end = endOf(rs, c.code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->MsgType, sound ? "0" : "1") << end->Msg;
    // Every other step ended well.
    for (const auto& r : rs) {
      // "Attach" is left out because the merge reports an error as soon as one step has failed.
      if (r.ExecCode == "5" && r.ItemCode != c.code && r.ItemCode != "Attach") {
        EXPECT_EQ(r.MsgType, "0") << r.Msg;
      }
    }
    EXPECT_EQ(count(c.table), before);
    if (!sound) {
      EXPECT_NE(logText().find("会话已失效"), std::string::npos);
    }
  }
}

// The operator who is logged in has a record in memory, apart from the table. It is refreshed from
// the fetched list and does not depend on the merge getting that list into item.db.
TEST_F(DownloadTest,
       TheLoggedInOperatorsRecordIsRefreshedFromTheOperatorListEvenWhenTheMergeFails) {
  model::TSysOperator me;
  me.OperId = "1001";
  me.OperName = "before";
  gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(me));
  gvar::CurOperId.Set("1001");
  // item.db refuses the operators' merge: the table stays as it was, the record is new all the
  // same.
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("create trigger refuse before insert on t_sys_operator begin select "
                         "raise(abort, 'no'); end")
                  .ok());
  EXPECT_EQ(download(2), dataexchange::kResultMandatoryFailed);
  auto now = gvar::CurOperator.Get();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->OperId, "1001");
  EXPECT_NE(now->OperName, "before");
  EXPECT_EQ(count("t_sys_operator"), 0);
}

// A mandatory run clears tables before it fills them. Both have to become visible in one step, or
// a sale going on at the same time could find no items or no pay ways.
TEST_F(DownloadTest, AReaderOnTheProgramsHandleNeverSeesATableEmptiedWhileAMandatoryRunReplacesIt) {
  base_->SetItems(20000);
  // The tables are filled before the reader starts, so a count of 0 can only come from the second
  // run's clearing.
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  ASSERT_EQ(count("t_bd_item_info"), 20000);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, empty{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (const char* t : {"t_bd_item_info", "t_pc_branch_price", "t_bd_item_barcode",
                            "t_sys_operator", "t_bd_payment_info"}) {
        auto v = db::ItemDb()->QueryValue(std::string("select count(*) from ") + t);
        // A read that fails is not counted as empty; what matters here is a read that succeeds and
        // finds no rows.
        if (v.ok() && std::get<int64_t>(*v) == 0) empty.fetch_add(1);
      }
      reads.fetch_add(1);
    }
  });
  // A second mandatory run clears and refills every table.
  EXPECT_EQ(download(2), dataexchange::kResultGood);
  done = true;
  reader.join();
  // Shows that the reader really got round at least once; without that, finding no empty table
  // would mean nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(empty.load(), 0);
  EXPECT_EQ(count("t_bd_item_info"), 20000);
}

struct VariableLimitCase {
  const char* name;
  int limit;    // of the temporary database's connection
  bool stored;  // the 120 rows arrive (in batches of 50 after the batch of 200 was refused)
};

// SQLite limits the variables of one statement, and a batch uses rows times columns of them. With
// a limit of 400, the 120 rows at once (840) are refused, but batches of 50, 50 and 20 need 350 at
// most and pass. With a limit of 100, even 350 is too many, and the fetch fails.
TEST_F(DownloadTest, ATableRefusedForTooManyVariablesIsWrittenAgainInSmallerBatches) {
  // 120 base codes of seven columns: a batch of 200 rows needs 840 variables, one of 50 needs 350.
  Json rows = Json::array();
  for (int i = 0; i < 120; ++i)
    rows.push_back({{"type_no", "01"},
                    {"code_id", std::to_string(1000 + i)},
                    {"code_name", "c" + std::to_string(i)},
                    {"english_name", ""},
                    {"code_type", ""},
                    {"memo", ""},
                    {"PkId", i + 1}});
  platform_.Replace("item/basecodes", Json{{"Code", 0}, {"Message", ""}, {"Data", rows}}.dump());
  const VariableLimitCase cases[] = {
      {"840 refused, 350 allowed", 400, true},
      {"both refused", 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a file of its own, so rows stored by the first cannot count for the second.
    const auto path = dir_ / (std::string("limit") + std::to_string(c.limit) + ".db");
    auto tmp = db::Database::Open(path.string(), db::Options{false, 1});
    ASSERT_TRUE(tmp.ok());
    ASSERT_TRUE(dataexchange::CreateItemDb(tmp->get()).ok());
    ASSERT_TRUE(dataexchange::UpdateItemDb(0, tmp->get()).ok());
    (void)(*tmp)->With([&](db::Conn& conn) -> Status {
      // SQLite keeps this limit per connection, so it has to be set through the handle that
      // fetchTable is given afterwards.
      sqlite3_limit(conn.Sqlite().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, c.limit);
      return Status();
    });
    TableMarks marks;
    // The result is process-wide. Here fetchTable is called directly, without Download around it,
    // so the test sets the starting value itself.
    dataexchange::DownloadResult = dataexchange::kResultGood;
    TransDataCyImpl impl;
    impl.fetchTable("BaseCode", 0, tmp->get(), marks, false);
    auto n = (*tmp)->QueryValue("select count(*) from t_bd_base_code where type_no = '01'");
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::get<int64_t>(*n), c.stored ? 120 : 0);
    // The mark follows the outcome: "1" for a table written in full, "0" for one that was refused.
    EXPECT_EQ(marks["t_bd_base_code"], c.stored ? "1" : "0");
    EXPECT_EQ(dataexchange::DownloadResult.load(),
              c.stored ? dataexchange::kResultGood : dataexchange::kResultFailed);
  }
}

TEST_F(DownloadTest, TheTemporaryFolderIsTheUsersOnlyWhileARunLastsAndALeftOverFileGoesWithIt) {
  const auto folder = dir_ / "tempDb";
  // The folder is made here with the default mode, and a stray file lies in it, as after a run
  // that was cut off. The run has to bring the folder down to 0700 and clear it out as well.
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "left-by-a-killed-run.db") << "x";
  std::mutex mu;
  std::vector<unsigned> modes;
  // The folder exists only during a run, so its mode has to be read from inside the progress
  // callback.
  auto cb = [&](const TransParam&) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
      std::lock_guard lock(mu);
      modes.push_back(st.st_mode & 0777);
    }
  };
  ASSERT_TRUE(dataexchange::Download(2, cb, false, false));
  dataexchange::DownloadWait.Wait();
  EXPECT_EQ(dataexchange::GetDownloadResult(), dataexchange::kResultGood);
  // If no record had found the folder, the loop below would check nothing and still pass.
  ASSERT_FALSE(modes.empty());
  for (unsigned m : modes) EXPECT_EQ(m, 0700u);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// If pay_way alone were the key, the two RMB rows would fall together and the count would be 2.
TEST_F(DownloadTest, PayWaysAreKeptByWayAndFlagSoOneWayWithTwoFlagsIsTwoRows) {
  Json rows = Json::array({
      {{"pay_way", "RMB"}, {"pay_flag", "0"}, {"pay_name", "现金"}},
      {{"pay_way", "RMB"}, {"pay_flag", "1"}, {"pay_name", "找零"}},
      {{"pay_way", "ZFB"}, {"pay_flag", "0"}, {"pay_name", "支付宝"}},
  });
  platform_.Replace("item/paymentinfos", Json{{"Code", 0}, {"Message", ""}, {"Data", rows}}.dump());
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  EXPECT_EQ(count("t_bd_payment_info"), 3);
  EXPECT_EQ(
      value("select pay_name from t_bd_payment_info where pay_way = 'RMB' and pay_flag = '1'"),
      "找零");
}

struct TimeOutCase {
  const char* name;
  const char* action;
  const char* code;   // ItemCode of its step
  const char* table;  // keeps its rows when the step fails
  int stalls;         // requests in a row answered only after the limit
  int asked;          // requests of the action the run makes
  bool ok;            // the step ends well
};

// Requests time out after 2 seconds and stalled answers take 3, so each stalled one is lost.
// System parameters and plans are asked for a second time, but not a third; operators are not
// asked again, so one lost answer fails their step.
TEST_F(DownloadTest, ATimedOutFetchIsAskedOnceMoreOnlyWhereThatIsItsRuleAndFailsOnlyItsStep) {
  const TimeOutCase cases[] = {
      {"system parameters, once", "system/systeminfos", "SYS", "t_sys_system", 1, 2, true},
      {"system parameters, twice", "system/systeminfos", "SYS", "t_sys_system", 2, 2, false},
      {"plans, once", "item/promotions", "PlanData", "t_pub_plan_master", 1, 2, true},
      {"plans, twice", "item/promotions", "PlanData", "t_pub_plan_master", 2, 2, false},
      {"operators, once", "item/operatorinfos", "Operator", "t_sys_operator", 1, 1, false},
  };
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  SetDownloadTimeoutForTest(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = count(c.table);
    ASSERT_GT(before, 0);
    // The stalls count from here: 1 holds back the first request, 2 also its repetition.
    for (int i = 1; i <= c.stalls; ++i) platform_.Stall(c.action, i, std::chrono::seconds(3));
    const size_t asked = platform_.OpenedOf(c.action).size();
    EXPECT_EQ(download(0), c.ok ? dataexchange::kResultGood : dataexchange::kResultFailed);
    EXPECT_EQ(platform_.OpenedOf(c.action).size(), asked + c.asked);
    auto rs = records();
    const TransParam* end = endOf(rs, c.code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->MsgType, c.ok ? "0" : "1") << end->Msg;
    // The stalled answer held up no other fetch: every other step ended well.
    for (const auto& r : rs) {
      if (r.ExecCode == "5" && r.ItemCode != c.code && r.ItemCode != "Attach") {
        EXPECT_EQ(r.MsgType, "0") << r.Msg;
      }
    }
    EXPECT_EQ(count(c.table), before);
  }
  // The setting is process-wide; 0 gives the actions their own time-outs back for later tests.
  SetDownloadTimeoutForTest(0);
  EXPECT_NE(logText().find("下载系统参数数据出错!"), std::string::npos);
}

struct ThrowCase {
  const char* name;
  const char* code;   // the step whose start record throws
  const char* table;  // would be emptied if the run counted as sound
};

// The tasks of a run call foreign code, the progress listener, which may throw. The run has to end
// all the same: waiters released, the idle flag back, the result failed and no table cleared on
// the strength of a fetch that did not finish.
TEST_F(DownloadTest, AFetchOrMergeThatThrowsFailsTheRunReleasesItsWaitersAndEmptiesNoTable) {
  const ThrowCase cases[] = {
      {"the item fetch", "ItemInfo", "t_bd_item_info"},
      {"a table fetch", "Operator", "t_sys_operator"},
      {"the merge", "Attach", "t_bd_item_info"},
  };
  ASSERT_EQ(download(2), dataexchange::kResultGood);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = count(c.table);
    ASSERT_GT(before, 0);
    std::mutex mu;
    std::vector<TransParam> rs;
    auto cb = [&](const TransParam& p) {
      // Throws at the start record, before the step has done any work and before the record is
      // kept. The lock is taken afterwards, so it is not held while throwing.
      if (p.ItemCode == c.code && p.ExecCode == "3") throw std::runtime_error("a faulty listener");
      std::lock_guard lock(mu);
      rs.push_back(p);
    };
    ASSERT_TRUE(dataexchange::Download(2, cb, false, false));
    // The waiter is released although a task ended by throwing.
    dataexchange::DownloadWait.Wait();
    EXPECT_EQ(dataexchange::GetDownloadResult(), dataexchange::kResultMandatoryFailed);
    // A mandatory run replaces whole tables, so a broken fetch taken for an empty one would show
    // here as lost rows.
    EXPECT_EQ(count(c.table), before);
    {
      std::lock_guard lock(dataexchange::DownloadStateLock);
      EXPECT_TRUE(dataexchange::DownloadIdle);
    }
    // When the merge itself throws, there may be no closing record, so the order of the records is
    // checked for the two fetch cases alone.
    if (std::string(c.code) != "Attach") {
      // The thrown fetch still ended its step, as failed, and the merge closed the count.
      const TransParam* end = endOf(rs, c.code);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->MsgType, "1");
      ASSERT_FALSE(rs.empty());
      EXPECT_EQ(rs.back().ItemCode, "Attach");
      EXPECT_EQ(rs.back().Current, 15);
    }
    // The next run is sound again and takes the left-over temporary file away.
    ASSERT_EQ(download(2), dataexchange::kResultGood);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "tempDb"));
  }
}

// The two strings go into one insert statement, and getDbColumnsAndValues binds by position, so
// names and placeholders must agree in number and order.
TEST(DownloadColumns, TheItemColumnsRunFromItemNoToImagePathWithAPlaceholderEach) {
  auto [cols, marks] = getDbColumns<model::TBdItemInfo>();
  EXPECT_THAT(cols, ::testing::StartsWith("\"item_no\","));
  EXPECT_THAT(cols, ::testing::EndsWith("\"ImagePath\""));
  // The names are joined by commas, so there is one more name than commas.
  const auto n = std::count(cols.begin(), cols.end(), ',') + 1;
  // A fixed number on purpose: a column added to or dropped from the record type has to be changed
  // here too.
  EXPECT_EQ(n, 75);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), '?'), n);
}

}  // namespace
}  // namespace zavropos::cloud
