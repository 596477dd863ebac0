// The base-data download against the fake back office serving the sample store: a first run
// fills every table with its progress and breakpoints, a second run fetches only what changed,
// and no hostile or broken archive changes item.db.
#include "zavropos/app/initialize/dataexchange/download.h"

#include <gtest/gtest.h>

#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/sample_store.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"
#include "zavropos/app/initialize/dataexchange/loops.h"
#include "zavropos/app/initialize/dataexchange/pages.h"

extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}

namespace zavropos::dataexchange {
namespace {

namespace fs = std::filesystem;

using fakes::BaseDataCatalogue;
using fakes::Cell;
using Json = nlohmann::ordered_json;

// Every table the download brings; the multi-time plans only in the cloud flavour.
std::vector<std::string> backOfficeTables() {
  std::vector<std::string> out;
  for (const auto& t : BaseDataCatalogue::Tables()) {
    if (t != "t_pub_plan_multime") out.push_back(t);
  }
  return out;
}

// The forwarder's part the tests need: every record to the pages as "Trans".
void toPages(const TransParam& p) { (void)SendToPages("Trans", "CallCommonFunc", ToJson(p)); }

class Download : public xtest::ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    xtest::OpenTillDatabases();
    gvar::WindowContext.store(&page_);
    gvar::CurProductType.Set("1");
    store_.Fill(catalogue_);
    // Every other table gets one keyed row, so a first run touches them all.
    for (const auto& t : backOfficeTables()) {
      if (catalogue_Has(t)) continue;
      auto row = xtest::KeyedRow(t);
      catalogue_.Put(t, row.columns, row.rows);
    }
    catalogue_.Install(fake_);
    fake_.SetDefaultPosParamReply(R"("[{\"SysVarId\":\"xp_prt_len\",\"SysVarValue\":\"32\"}]")");
  }
  void TearDown() override {
    WaitDownloadIdleForTest();
    WaitBackgroundForTest();
    page_.WaitIdle();
    gvar::WindowContext.store(nullptr);
    xtest::CloseTillDatabases();
    ExchangeTest::TearDown();
  }
  bool catalogue_Has(const std::string& t) const {
    static const std::set<std::string> filled{"t_bd_branch_info",
                                              "t_sys_pos_status",
                                              "t_sys_operator",
                                              "t_sys_oper_data_grant",
                                              "t_rm_saleman",
                                              "t_sys_system",
                                              "t_sys_system_branch_shift",
                                              "t_bd_payment_info",
                                              "t_bd_item_cls",
                                              "t_bd_item_info",
                                              "t_bd_item_barcode",
                                              "t_pc_branch_price",
                                              "t_pub_plan_master",
                                              "t_pub_plan_detail"};
    return filled.count(t) > 0;
  }
  void run(bool full) {
    DownloadData(full);
    WaitDownloadIdleForTest();
  }
  // The "Trans" records the page received, in order.
  std::vector<Json> transRecords() {
    std::vector<Json> out;
    for (const auto& [name, args] : xtest::ReceivedAll(page_)) {
      if (name != "CallCommonFunc") continue;
      const Json rec = args.at(0);
      if (rec.value("FuncId", "") == "Trans") out.push_back(rec.at("Data"));
    }
    return out;
  }
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& [name, args] : xtest::ReceivedAll(page_)) {
      if (name == "CallCommonFunc" && args.at(0).value("FuncId", "") == "ShowMsg") {
        out.push_back(args.at(0).at("Data").get<std::string>());
      }
    }
    return out;
  }
  // Zip files fetched since the requests were last cleared.
  int zipsFetched() const {
    int n = 0;
    for (const auto& r : fake_.Requests()) n += r.path.rfind("/webservice/zip/", 0) == 0;
    return n;
  }

  webshell::testing::FakePage page_;
  BaseDataCatalogue catalogue_{"0001", "1001"};
  fakes::SampleStore store_;
};

TEST_F(Download, AFirstFullRunFillsEveryTableShowsItsProgressAndWritesItsBreakpoints) {
  ExchangeData(toPages);
  WaitDownloadIdleForTest();
  page_.WaitIdle();

  for (const auto& t : backOfficeTables()) EXPECT_GT(xtest::RowCount(t), 0) << t;
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 38);
  EXPECT_EQ(xtest::RowCount("t_sys_operator"), 2);
  EXPECT_EQ(xtest::RowCount("t_pub_plan_multime"), 0) << "the cloud flavour's table";
  EXPECT_GE(xtest::RowCount("t_pub_plan_rule"), 71) << "the seeded rules";
  EXPECT_EQ(xtest::RowCount("t_pub_plan_master"), 4) << "the store's plans";
  EXPECT_EQ(xtest::RowCount("t_pub_plan_detail"), 11);
  auto scale = db::ItemDb()->QueryValue("select measure_flag from t_bd_item_info where item_no = ?",
                                        {store_.scaleItemNo});
  ASSERT_TRUE(scale.ok());
  EXPECT_EQ(db::ValueText(*scale), "1");

  // Breakpoints under this till's numbers and each step's key; timestamps for the three tables.
  auto flows = GetBreakPoint("0001", "1001");
  ASSERT_TRUE(flows.ok());
  for (const char* t : {"t_sys_operator", "t_sys_system", "t_bd_item_cls", "t_bd_item_barcode",
                        "t_rm_vip_type", "t_rm_vip_saveset", "t_sys_cm_datapic"}) {
    EXPECT_GT(flows->count(t) ? flows->at(t) : 0, 0) << t;
  }
  auto ts = GetBreakPoint_New();
  ASSERT_TRUE(ts.ok());
  for (const char* t : {"t_bd_item_info", "t_rm_vip_save_pay_set"}) {
    EXPECT_EQ(ts->count(t) ? ts->at(t).substr(0, 2) : "", "0x") << t;
  }
  for (const char* t : {"t_pc_branch_price", "t_pub_plan_master", "t_fp_payment_set"}) {
    auto d = GetDataBreakPoint("0001", "1001", t);
    ASSERT_TRUE(d.ok());
    auto stored = db::ItemDb()->QueryValue(
        "select bk_datetime from t_sys_cm_breakpoint where com_table = ?", {std::string(t)});
    ASSERT_TRUE(stored.ok());
    EXPECT_NE(db::ValueText(*stored), "") << t;
  }

  // The progress: the key's start record, then a start and an end record per step.
  auto recs = transRecords();
  ASSERT_EQ(recs.size(), 1u + 2u * kDownloadSteps);
  EXPECT_EQ(recs[0]["ExecCode"], "1");
  EXPECT_EQ(recs[0]["CanClose"], true);
  int starts = 0, ends = 0;
  for (size_t i = 1; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i]["TransType"], "1");
    EXPECT_EQ(recs[i]["Count"], kDownloadSteps);
    if (recs[i]["ExecCode"] == "3") ++starts;
    if (recs[i]["ExecCode"] == "5") {
      ++ends;
      EXPECT_EQ(recs[i]["Current"], ends);
      EXPECT_EQ(recs[i]["MsgType"], "0") << recs[i].dump();
    }
  }
  EXPECT_EQ(starts, kDownloadSteps);
  EXPECT_EQ(recs.back()["Current"], kDownloadSteps);
  auto shown = notices();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "下载完成"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "数据正在交换中，请稍候..."), shown.end());

  // The parameter caches were refreshed from the fresh rows and the default till parameters.
  EXPECT_EQ(gfunc::FindSysParam("cashier_all_use").value_or(""), "1");
  EXPECT_EQ(gfunc::FindPosParam("xp_prt_len").value_or(""), "32");
  EXPECT_TRUE(fs::is_empty(work_ / "zip")) << "every download's folder removed";
}

TEST_F(Download, ASecondRunFetchesOnlyWhatChanged) {
  run(false);
  ASSERT_EQ(xtest::RowCount("t_bd_item_info"), 38);
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  fake_.ClearRequests();

  run(false);
  EXPECT_EQ(zipsFetched(), 0) << "nothing new";
  EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before);
  // The steps named their breakpoints.
  auto cls = fake_.RequestsTo("/api/DownLoad/GetZipItemCls");
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(cls[0].params.at("isGetAll"), "false");
  EXPECT_NE(cls[0].params.at("minFlowId"), "0");
  auto items = fake_.RequestsTo("/api/DownLoad/GetZipItemInfo_New");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].params.at("oldTS"), "0x0000000000000000");
  EXPECT_EQ(items[0].params.at("oldTS"), items[0].params.at("targetTS"));
  EXPECT_EQ(fake_.RequestsTo("/api/DownLoad/GetZipVipPlusInfo").size(), 0u)
      << "no newer plus members: no request";
  auto plans = fake_.RequestsTo("/api/ZavroPos/GetZipPubPlan");
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].params.at("isGetAll"), "false") << "the plans were loaded in full once";

  // One price and one barcode change at the back office.
  catalogue_.Put("t_bd_item_info", {"item_no", "item_name", "sale_price"},
                 {{std::string("100001"), std::string("改价商品"), 9.9}});
  catalogue_.Put("t_bd_item_barcode", {"item_no", "item_barcode"},
                 {{std::string("100001"), std::string("6911111111111")}});
  fake_.ClearRequests();
  run(false);
  EXPECT_EQ(zipsFetched(), 2);
  auto price =
      db::ItemDb()->QueryValue("select sale_price from t_bd_item_info where item_no = '100001'");
  ASSERT_TRUE(price.ok());
  EXPECT_EQ(db::ValueText(*price), "9.9");
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 38);
  EXPECT_EQ(xtest::RowCount("t_bd_item_barcode"), 36);
}

TEST_F(Download, ARunBeforeTheStartUpOpensItemDbStillLoadsTheSystemParametersItHolds) {
  run(false);
  ASSERT_NE(xtest::RowCount("t_sys_system"), 0);
  // As the next start of the till finds it: item.db holds the branch's parameters, the caches are
  // empty, and the download (which finds nothing new) starts before item.db is opened.
  auto item = db::ItemDb();
  db::SetItemDb(nullptr);
  gvar::SysParams.Store(gvar::ParamTable{});
  gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
  SysParamsReloaded.store(false);
  run(false);
  db::SetItemDb(item);
  EXPECT_EQ(gvar::SysParams.Load()->size(), static_cast<size_t>(xtest::RowCount("t_sys_system")));
  EXPECT_EQ(gfunc::CurSaleParams.Load()->Cloud_merchantId_bak, store_.memberMerchantId);
  EXPECT_TRUE(SysParamsReloaded.load());
}

TEST_F(Download, TheSignedInOperatorIsRefreshedOnlyWhenTheBackOfficeHoldsIt) {
  const struct {
    const char* operId;
    const char* nameAfter;
  } cases[] = {
      {"1001", "张三"},  // held by the back office: its fresh row
      {"9999", "留下"},  // no longer held: everything stays
  };
  for (const auto& c : cases) {
    model::TSysOperator signedIn;
    signedIn.OperId = c.operId;
    signedIn.OperName = "留下";
    gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(signedIn));
    gvar::CurOperId.Set(c.operId);
    gvar::CurOperName.Set("留下");
    run(true);
    auto now = gvar::CurOperator.Get();
    ASSERT_TRUE(now) << c.operId;
    EXPECT_EQ(now->OperId, c.operId);
    EXPECT_EQ(now->OperName, c.nameAfter) << c.operId;
    EXPECT_EQ(gvar::CurOperName.Get(), c.nameAfter) << c.operId;
    EXPECT_EQ(gvar::CurOperId.Get(), c.operId);
  }
  EXPECT_NE(Infos().find("DownLoadDataFirst:CashierNo[1001],OperId[1001],BranchNo[0001]"),
            std::string::npos);
  EXPECT_EQ(Infos().find("CashierNo[9999]"), std::string::npos);
  gvar::CurOperator.Set(nullptr);
  gvar::CurOperId.Set("");
  gvar::CurOperName.Set("");
}

TEST_F(Download, TheFirstPlanDownloadOfAProgramRunIsFull) {
  PubPlanFullLoaded.store(false);
  run(false);
  auto first = fake_.RequestsTo("/api/ZavroPos/GetZipPubPlan");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].params.at("isGetAll"), "true");
  EXPECT_TRUE(PubPlanFullLoaded.load());
  auto vip = fake_.RequestsTo("/api/DownLoad/GetZipVipPlusInfo");
  ASSERT_EQ(vip.size(), 1u) << "the back office holds plus members the till lacks";
  EXPECT_EQ(vip[0].params.at("oldTS"), "0x0000000000000000");
}

// What a hostile or broken download of the items may be.
struct Hostile {
  const char* what;
  std::function<std::string(const fs::path& work)> zip;  // the archive's bytes
  const char* logged;                                    // part of the error logged
};

std::string dbBytes(const fs::path& work, const std::string& extraSql,
                    const std::vector<fakes::SqlTable>& tables) {
  const std::string path = (work / "hostile.db").string();
  EXPECT_EQ(fakes::WriteSqliteFile(path, tables, extraSql), "");
  return fakes::ReadFileBytes(path);
}

std::vector<fakes::SqlTable> items() {
  return {{"t_bd_item_info", {"item_no", "item_name"}, {{std::string("EVIL"), std::string("x")}}},
          {"t_sys_cm_ts",
           {"com_table", "bk_ts"},
           {{std::string("t_bd_item_info"), std::string("0x00000000000FFFFF")}}}};
}

TEST_F(Download, NoBrokenOrHostileArchiveChangesItemDb) {
  run(true);
  ASSERT_EQ(xtest::RowCount("t_bd_item_info"), 38);
  const Hostile cases[] = {
      {"corrupt archive", [](const fs::path&) { return std::string(4096, 'Z'); }, "UnZipPw err"},
      {"truncated archive",
       [](const fs::path& w) {
         std::string z = fakes::MakeZip({{"GetZipItemInfo_x.db", dbBytes(w, "", items())}}, "kwob");
         return z.substr(0, z.size() * 2 / 3);
       },
       "UnZipPw err"},
      {"traversal entry",
       [](const fs::path& w) {
         return fakes::MakeZip(
             {{"GetZipItemInfo_x.db", dbBytes(w, "", items())}, {"../../item.db", "overwritten"}},
             "kwob");
       },
       "无效的路径"},
      {"zip bomb",
       [](const fs::path&) {
         return fakes::MakeZip({{"GetZipItemInfo_x.db", std::string(8 << 20, '\0')}}, "kwob");
       },
       "解压内容超过上限"},
      {"file holding a trigger",
       [](const fs::path& w) {
         return fakes::MakeZip(
             {{"GetZipItemInfo_x.db",
               dbBytes(w,
                       "CREATE TRIGGER t AFTER INSERT ON t_bd_item_info BEGIN DELETE FROM "
                       "t_bd_item_info; END;",
                       items())}},
             "kwob");
       },
       "数据文件含有视图或触发器"},
      {"file holding a view in place of the table",
       [](const fs::path& w) {
         return fakes::MakeZip(
             {{"GetZipItemInfo_x.db",
               dbBytes(w, "CREATE VIEW t_bd_item_info AS SELECT 'EVIL' AS item_no;",
                       {items()[1]})}},
             "kwob");
       },
       "数据文件含有视图或触发器"},
      {"archive holding no database",
       [](const fs::path&) {
         return fakes::MakeZip({{"GetZipItemInfo_x.db", std::string(3000, 'q')}}, "kwob");
       },
       "读取商品档案数据错误"},
  };
  SetArchiveLimitsForTest({16, 4 << 20});
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  // Only the items answer; every other step finds nothing new.
  for (const char* path : {"api/DownLoad/GetZipCashierInfo",
                           "api/DownLoad/GetZipSysParam",
                           "api/DownLoad/GetZipPosInfo",
                           "api/DownLoad/GetZipBranchInfo",
                           "api/DownLoad/GetZipPayMentInfo",
                           "api/DownLoad/GetZipItemCls",
                           "api/DownLoad/GetZipBaseCode",
                           "api/DownLoad/GetZipBranchPrice",
                           "api/DownLoad/GetZipItemBarCode",
                           "api/DownLoad/GetZipPromotionInfo",
                           "api/DownLoad/GetZipItemComb",
                           "api/DownLoad/GetZipItemElement",
                           "api/DownLoad/GetZipItemKitchenPrintInfo",
                           "api/DownLoad/GetZipVipTypeInfo",
                           "api/ZavroPos/GetVipSavePaySet",
                           "api/DownLoad/GetZipVipBirthdayPlan",
                           "api/DownLoad/GetZipVipSpecPrice",
                           "api/DownLoad/GetZipWxShopAwardInfo",
                           "api/DownLoad/GetZipVipPlusInfo",
                           "api/ZavroPos/GetZipVipSaveSet",
                           "api/ZavroPos/GetZipPubPlan",
                           "api/ZavroPos/GetZipInvoiceInfo",
                           "api/DownLoad/GetDataPic"}) {
    fake_.SetNameReply(path, 200, R"("")");
  }
  for (const auto& c : cases) {
    const std::string bytes = c.zip(work_);
    fake_.SetSource("api/DownLoad/GetZipItemInfo", [bytes](const auto&) {
      return std::optional<fakes::Offer>(fakes::Offer{"GetZipItemInfo_x.zip", bytes, false});
    });
    run(true);  // a full run: before, it emptied the items before it read the file
    EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before) << c.what;
    EXPECT_NE(Errors().find(c.logged), std::string::npos) << c.what << "\n" << Errors();
    EXPECT_TRUE(fs::is_empty(work_ / "zip")) << c.what;
    EXPECT_FALSE(fs::exists(work_ / "zip" / "overwritten"));
  }
  SetArchiveLimitsForTest({});
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 38);
}

TEST_F(Download, AnEndlessOrRedirectedArchiveFailsWithinTheLimitsAndChangesNothing) {
  run(true);
  ASSERT_EQ(xtest::RowCount("t_bd_item_info"), 38);
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  http::SetDownloadLimits({4 << 20, 30});
  struct Row {
    fakes::FakeBackofficeExchange::ZipMisbehaviour how;
    const char* logged;
  };
  const Row rows[] = {
      {fakes::FakeBackofficeExchange::ZipMisbehaviour::EndlessBody, "下载超过大小上限4194304字节"},
      {fakes::FakeBackofficeExchange::ZipMisbehaviour::RedirectElsewhere,
       "redirected to another host: http://localhost:"},
  };
  for (const auto& row : rows) {
    fake_.SetZipMisbehaviour(row.how);
    run(true);
    EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before) << row.logged;
    EXPECT_NE(Errors().find(row.logged), std::string::npos) << row.logged << "\n" << Errors();
    EXPECT_TRUE(fs::is_empty(work_ / "zip")) << row.logged;
  }
  fake_.SetZipMisbehaviour(fakes::FakeBackofficeExchange::ZipMisbehaviour::Normal);
  http::SetDownloadLimits({});
}

TEST_F(Download, OfflineOrWithoutBreakpointsNothingIsAsked) {
  gvar::IsOnline.store(false);
  run(false);
  EXPECT_TRUE(fake_.Requests().empty());
  EXPECT_EQ(Traces().find("下载收银员"), std::string::npos);

  gvar::IsOnline.store(true);
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_sys_cm_ts").ok());
  run(false);
  EXPECT_TRUE(fake_.Requests().empty());
  EXPECT_NE(Errors().find("DownloadData GetBreakPoint_New Error"), std::string::npos);
  // The lock was given back: the next run goes ahead.
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("create table t_sys_cm_ts (com_table varchar(40) not null "
                         "primary key, bk_ts varchar(40))")
                  .ok());
  run(false);
  EXPECT_FALSE(fake_.RequestsTo("/api/DownLoad/GetZipCashierInfo").empty());
  EXPECT_NE(Traces().find("7、下载基础代码...GetZipBaseCode"), std::string::npos);
  EXPECT_NE(Traces().find("24、下载商品图片...GetZipDataPic"), std::string::npos);
}

TEST_F(Download, RunsNeverOverlap) {
  // Three runs started together: each waits for the one before, phase 2 included.
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) callers.emplace_back([] { DownloadData(false); });
  for (auto& t : callers) t.join();
  WaitDownloadIdleForTest();
  EXPECT_EQ(catalogue_.Sent("GetZipItemCls"), 1) << "the later runs found nothing new";
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 38);
}

}  // namespace
}  // namespace zavropos::dataexchange
