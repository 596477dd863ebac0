// The imports over downloaded files made by the tests: what each import reads, merges, deletes
// on a full download and records as breakpoint, and that a failure anywhere leaves item.db as it
// was, with the file removed on every path.
#include "zavropos/app/initialize/dataexchange/import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/initialize/dataexchange/breakpoint.h"
#include "zavropos/app/initialize/dataexchange/dbfile.h"
#include "zavropos/app/initialize/dataexchange/exchange_db_util.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"
#include "zavropos/app/initialize/dataexchange/import_run.h"

namespace zavropos::dataexchange {

// Has to stay outside the unnamed namespace below: declared inside it, the name would mean another
// function with internal linkage, and the test would not link.
std::vector<std::vector<std::string>> PlanRuleRowsForTest();

namespace {

namespace fs = std::filesystem;

using fakes::Cell;
using fakes::SqlTable;

// Flow ids of a long-running back office pass 2^32.
constexpr int64_t kBeyond32Bits = 6'000'000'120;

// The row carries branch 9999 and position 99, not the 0001 and 1001 under which the tests look
// breakpoints up. A row copied as it is can thus be told from one stored under the till's own
// numbers.
SqlTable flowBp(const std::string& table, int64_t flow) {
  return {"t_sys_cm_breakpoint",
          {"branch_no", "pos_id", "com_table", "bk_flow"},
          {{std::string("9999"), std::string("99"), table, flow}}};
}

using detail::MergeCourse;

// Every import test runs over both courses of the merge: one statement from the attached file,
// and the rows read into records and upserted.
class Imports : public xtest::ExchangeTest, public ::testing::WithParamInterface<MergeCourse> {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    xtest::OpenTillDatabases();
    // Set before the test body runs, because an import takes its course when its ImportRun is
    // created.
    detail::SetMergeCourse(GetParam());
  }
  void TearDown() override {
    // The course is process-wide, so a Records run would otherwise carry over into tests that set
    // no course.
    detail::SetMergeCourse(MergeCourse::Statement);
    xtest::CloseTillDatabases();
    ExchangeTest::TearDown();
  }
  // Gives a new path on each call, numbered by n_, since an import removes the file it is given.
  // With no tables, extraSql alone builds the content, which lets a test choose its own column
  // declarations. A write error is recorded as a test failure, but the path is still returned.
  std::string file(const std::vector<SqlTable>& tables, const std::string& extraSql = "") {
    fs::create_directories(work_ / "zip");
    const std::string path = (work_ / "zip" / ("f" + std::to_string(++n_) + ".db")).string();
    EXPECT_EQ(fakes::WriteSqliteFile(path, tables, extraSql), "");
    return path;
  }
  void exec(const std::string& sql) {
    auto r = db::ItemDb()->Exec(sql);
    // A failed assertion leaves only this helper; the calling test is marked as failed and goes
    // on.
    ASSERT_TRUE(r.ok()) << sql << ": " << r.status().message();
  }
  std::string value(const std::string& sql) {
    auto v = db::ItemDb()->QueryValue(sql);
    EXPECT_TRUE(v.ok()) << sql;
    // After a failed query the caller compares with "?", so its own check fails as well instead of
    // reading an error result.
    return v.ok() ? db::ValueText(*v) : "?";
  }
  int64_t flowOf(const std::string& table) {
    auto bp = GetBreakPoint("0001", "1001");
    EXPECT_TRUE(bp.ok());
    // -1 means that no breakpoint is stored for the table, which differs from the flows the tests
    // use.
    return bp->count(table) ? bp->at(table) : -1;
  }
  int n_ = 0;
};

TEST_P(Imports, ASingleTableIsMergedWithItsBreakpointUnderThisTillsNumbers) {
  // The stored row has a name and a flag, so both replacements show: "old" by new text and '0' by
  // an empty text.
  exec("insert into t_bd_item_cls (item_clsno, item_clsname, item_flag) values ('01', 'old', '0')");
  const std::string path = file({{"t_bd_item_cls",
                                  {"item_clsno", "item_clsname", "item_flag"},
                                  {{std::string("01"), std::string("饮料"), std::string("")},
                                   {std::string("02"), std::string("零食"), std::string("")}}},
                                 flowBp("t_bd_item_cls", kBeyond32Bits)});
  EXPECT_EQ(ImportItemCls(path, false), ImportOutcome::Imported);
  EXPECT_EQ(xtest::RowCount("t_bd_item_cls"), 2);
  EXPECT_EQ(value("select item_clsname from t_bd_item_cls where item_clsno = '01'"), "饮料");
  EXPECT_EQ(value("select item_flag from t_bd_item_cls where item_clsno = '01'"), "")
      << "every non-key column replaced, also by an empty value";
  EXPECT_EQ(flowOf("t_bd_item_cls"), kBeyond32Bits) << "the file's flow, whole, under 0001/1001";
  // The file's row must not also be copied under its own branch number.
  EXPECT_EQ(value("select count(*) from t_sys_cm_breakpoint where branch_no = '9999'"), "0");
  EXPECT_FALSE(fs::exists(path));
  // The count comes from the file's rows, both of them, although one replaces a stored row.
  EXPECT_NE(Traces().find("商品类别数据2条"), std::string::npos);
}

TEST_P(Imports, NoRowsNoTableOrAnUnreadableFileChangeNothingAndTheFileGoes) {
  exec("insert into t_bd_branch_info (branch_no, branch_name) values ('0001', '门店')");
  // The whole database is compared, so a stray breakpoint or a deleted row shows as well as a
  // merged one.
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  struct Case {
    const char* what;
    std::string path;
    // The three cases that fail run as full downloads: a delete carried out before the failure was
    // noticed would change the dump.
    bool full;
    const char* log;
  } cases[] = {
      {"empty table",
       file({{"t_bd_branch_info", {"branch_no"}, {}}, flowBp("t_bd_branch_info", 5)}), false,
       "机构仓库无数据"},
      {"table missing", file({flowBp("t_bd_branch_info", 5)}), true, "读取机构仓库信息错误,"},
      {"not a database", "", true, "读取机构仓库信息错误,"},
      {"trigger in the file",
       file({{"t_bd_branch_info", {"branch_no"}, {{std::string("0009")}}}},
            "CREATE TRIGGER tr AFTER INSERT ON t_bd_branch_info BEGIN SELECT 1; END;"),
       true, "数据文件含有视图或触发器"},
  };
  // The directory exists by now, because the file() calls in the array above created it. This path
  // is set by hand since file() can only make real databases.
  cases[2].path = (work_ / "zip" / "garbage.db").string();
  // The temporary stream is closed at the end of this statement, so all 5000 bytes are on disk
  // before the import opens the file. They lack the header by which SQLite knows a database.
  std::ofstream(cases[2].path) << std::string(5000, 'g');
  for (const auto& c : cases) {
    ImportBranchInfo(c.path, c.full);
    EXPECT_FALSE(fs::exists(c.path)) << c.what;
    // Picks the log by the first letter of the label: only "empty table" starts with 'e', and its
    // message is a trace, while the others are errors. A new failing case must not have a label
    // starting with 'e'.
    EXPECT_NE((c.what[0] == 'e' ? Traces() : Errors()).find(c.log), std::string::npos) << c.what;
    EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before) << c.what;
  }
}

TEST_P(Imports, FullDownloadsDeleteOnlyWhatTheirTablesSay) {
  // Two classes that differ in their flag. After a full download that brings C, the expected list
  // is B,C: the row flagged '0' is deleted and the one flagged '1' stays.
  exec("insert into t_bd_item_cls (item_clsno, item_flag) values ('A', '0'), ('B', '1')");
  exec("insert into t_bd_item_info (item_no) values ('I1')");
  // I1 has an item record and GONE has none, which decides which price row outlives the full
  // download.
  exec(
      "insert into t_pc_branch_price (branch_no, item_no) values ('0001', 'I1'), ('0001', 'GONE')");
  exec("insert into t_sys_operator (oper_id, oper_name) values ('1001', 'a')");
  exec("insert into t_rm_saleman (branch_no, sale_id, sale_name) values ('0001', '9', 's')");
  exec("insert into t_sys_system (sys_var_id, sys_var_value) values ('keep', '1')");

  ImportItemCls(file({{"t_bd_item_cls", {"item_clsno"}, {{std::string("C")}}}}), true);
  // The inner select sorts the rows first, because group_concat by itself promises no order.
  EXPECT_EQ(value("select group_concat(item_clsno) from (select item_clsno from t_bd_item_cls "
                  "order by 1)"),
            "B,C");
  ImportBranchItemInfo(file({{"t_pc_branch_price",
                              {"branch_no", "item_no"},
                              {{std::string("0001"), std::string("I2")}}}}),
                       true);
  // GONE is deleted and I1 kept. I2 stays although it has no item record either, so the delete
  // does not reach the rows this import merges.
  EXPECT_EQ(value("select group_concat(item_no) from (select item_no from t_pc_branch_price "
                  "order by 1)"),
            "I1,I2");
  ImportCashierInfo(file({{"t_sys_operator", {"oper_id"}, {{std::string("1002")}}},
                          {"t_sys_oper_data_grant",
                           {"oper_id", "data_type", "data_no"},
                           {{std::string("1002"), std::string("1"), std::string("b")}}},
                          {"t_rm_saleman", {"sale_id"}, {}},
                          flowBp("t_sys_operator", 7)}),
                    true);
  // The stored 1001 and the file's 1002.
  EXPECT_EQ(xtest::RowCount("t_sys_operator"), 2) << "operators are never deleted";
  EXPECT_EQ(xtest::RowCount("t_sys_oper_data_grant"), 1);
  EXPECT_EQ(xtest::RowCount("t_rm_saleman"), 0) << "the salespersons are";
  EXPECT_EQ(flowOf("t_sys_operator"), -1) << "no salespersons in the file: breakpoint stays";
  // The second table is present but empty. Unlike the empty salespersons above, that does not hold
  // the breakpoint back: flow 3 is recorded.
  ImportSysParm(file({{"t_sys_system",
                       {"sys_var_id", "sys_var_value"},
                       {{std::string("new"), std::string("2")}}},
                      {"t_sys_system_branch_shift", {"branch_no", "sys_var_id"}, {}},
                      flowBp("t_sys_system", 3)}),
                true);
  EXPECT_EQ(xtest::RowCount("t_sys_system"), 2) << "system parameters are never deleted";
  EXPECT_EQ(flowOf("t_sys_system"), 3);
}

TEST_P(Imports, AFailedMergeUndoesTheWholeImportWithItsDeletesAndBreakpoint) {
  exec(
      "insert into t_rm_plan_master (plan_no, plan_name, plan_memo, begin_date, end_date, week, "
      "oper_date, approve_flag, rule_no, range_flag, stop_flag) values ('P0', '', '', '', '', "
      "'', '', '', '', '', '')");
  exec("insert into t_rm_plan_detail (plan_no, row_id, rule_para) values ('P0', 1, 'x')");
  // The trigger sits in item.db and refuses only details of plan BAD, so reading succeeds and the
  // failure comes in the middle of the write, when there is earlier work to undo.
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON t_rm_plan_detail WHEN NEW.plan_no = 'BAD' BEGIN "
      "SELECT RAISE(ABORT, 'refused by test'); END");
  // Taken after the whole setup, so any difference later comes from the import.
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  EXPECT_EQ(ImportPromotionInfo(file({{"t_rm_plan_master", {"plan_no"}, {{std::string("P1")}}},
                                      {"t_rm_plan_detail",
                                       {"plan_no", "row_id", "rule_para"},
                                       {{std::string("BAD"), int64_t{1}, std::string("y")}}},
                                      flowBp("t_rm_plan_master", 9)}),
                                true),
            ImportOutcome::Failed);
  // Neither the new plan P1 nor flow 9 may be left, and the rows of P0 must be back in spite of
  // the full download.
  EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before);
  EXPECT_NE(Errors().find("导入促销规则明细表错误,refused by test"), std::string::npos);

  // Details without masters: merged, and the breakpoint moves.
  EXPECT_EQ(ImportPromotionInfo(file({{"t_rm_plan_master", {"plan_no"}, {}},
                                      {"t_rm_plan_detail",
                                       {"plan_no", "row_id", "rule_para"},
                                       {{std::string("P0"), int64_t{2}, std::string("z")}}},
                                      flowBp("t_rm_plan_master", 9)}),
                                false),
            ImportOutcome::Imported);
  // The seeded row 1 of P0 and the file's row 2. The trigger is still in place but lets P0
  // through.
  EXPECT_EQ(xtest::RowCount("t_rm_plan_detail"), 2);
  EXPECT_EQ(flowOf("t_rm_plan_master"), 9);
}

TEST_P(Imports, MemberTypesGoInTableByTableAndAFullDownloadEmptiesOnlyThree) {
  // OLD is put into three tables that end differently: the type table cannot be read and keeps it,
  // the class discounts are emptied, and the references are merged without a delete.
  exec("insert into t_rm_vip_type (type_id) values ('OLD')");
  exec("insert into t_rm_vip_cls_discount (vip_type, cls_no) values ('OLD', '01')");
  exec("insert into t_rm_vip_reference (vip_type, sys_var_id) values ('OLD', 'r')");
  // Collects a data table and a one-row breakpoint table for each name; the loop further down
  // sorts them apart.
  std::vector<SqlTable> tables;
  for (const char* t :
       {"t_rm_vip_cls_discount", "t_rm_vip_set", "t_rm_vip_reference", "t_sys_vipsendamt_useset",
        "t_rm_vipscoregift_branch", "t_rm_vipscoregift_master", "t_rm_vipscoregift_detail",
        "t_rm_vipscorerule_branch", "t_rm_vipscorerule_master", "t_rm_vipscorerule_detail",
        "t_rm_vipscorerule_saleflow"}) {
    tables.push_back(xtest::KeyedRow(t, "N"));
    tables.push_back(flowBp(t, 11));
  }
  // One breakpoint table holding every table's row.
  SqlTable bp{"t_sys_cm_breakpoint", {"branch_no", "pos_id", "com_table", "bk_flow"}, {}};
  std::vector<SqlTable> files;
  for (auto& t : tables) {
    // A database can hold a table name only once, so the eleven breakpoint tables become one with
    // eleven rows.
    if (t.name == "t_sys_cm_breakpoint") {
      bp.rows.push_back(t.rows[0]);
    } else {
      files.push_back(t);
    }
  }
  files.push_back(bp);
  // The member-type table itself is missing: its read fails, the other eleven still go in.
  EXPECT_EQ(ImportVipTypeInfo(file(files), true), ImportOutcome::Imported);
  EXPECT_NE(Errors().find("读取会员等级数据错误,"), std::string::npos);
  EXPECT_EQ(value("select type_id from t_rm_vip_type"), "OLD") << "unreadable: not emptied";
  // N alone shows that OLD was deleted before the file's row was merged.
  EXPECT_EQ(value("select group_concat(vip_type) from t_rm_vip_cls_discount"), "N");
  EXPECT_EQ(value("select group_concat(vip_type) from (select vip_type from t_rm_vip_reference "
                  "order by 1)"),
            "N,OLD")
      << "not one of the three a full download empties";
  EXPECT_EQ(flowOf("t_rm_vip_set"), 11);
  // Each table moves its own breakpoint, so the failed read leaves only its own unset.
  EXPECT_EQ(flowOf("t_rm_vip_type"), -1);
}

TEST_P(Imports, PlansSeedTheRulesAndKeepTheMultiTimeTableOfTheCloudOnly) {
  // Under this product type the import empties t_pub_plan_multime but does not merge the file's
  // rows into it. The row M inserted next would show a missed delete.
  gvar::CurProductType.Set("1");
  exec("insert into t_pub_plan_multime (plan_no, begin_time, end_time) values ('M', '1', '2')");
  // This breakpoint is a date and time in bk_datetime, not a number in bk_flow.
  SqlTable dtBp{"t_sys_cm_breakpoint",
                {"branch_no", "pos_id", "com_table", "bk_datetime"},
                {{std::string("0001"), std::string("1001"), std::string("t_pub_plan_master"),
                  std::string("2024-03-01 08:05:09")}}};
  // Only the masters and the rules vary between the two imports. The multi-time row X is in both
  // files, so leaving it out is the import's choice and not an empty table.
  auto planFile = [&](std::vector<std::vector<Cell>> masters,
                      std::vector<std::vector<Cell>> rules) {
    return file({{"t_pub_plan_master", {"plan_no"}, masters},
                 {"t_pub_plan_branch", {"plan_no", "branch_no"}, {}},
                 {"t_pub_plan_detail", {"plan_no", "row_id", "rule_para"}, {}},
                 {"t_pub_plan_detail_b", {"flow_id"}, {}},
                 {"t_pub_plan_flow", {"id"}, {}},
                 {"t_pub_plan_rule", {"rule_no", "range_flag", "rule_describe"}, rules},
                 {"t_pub_plan_sendext", {"flow_id"}, {}},
                 {"t_pub_plan_multime",
                  {"plan_no", "begin_time", "end_time"},
                  {{std::string("X"), std::string("1"), std::string("2")}}},
                 dtBp});
  };
  EXPECT_EQ(ImportPubPlan(planFile({{std::string("P1")}}, {}), true), ImportOutcome::Imported);
  // The file brings no rules, so all 71 come from the seeding of the full download.
  EXPECT_EQ(xtest::RowCount("t_pub_plan_rule"), 71);
  EXPECT_EQ(xtest::RowCount("t_pub_plan_multime"), 0) << "emptied, and the file's rows not read";
  auto at = GetDataBreakPoint("0001", "1001", "t_pub_plan_master");
  ASSERT_TRUE(at.ok());
  // The separators are gone: "2024-03-01 08:05:09" is read back as fourteen digits.
  EXPECT_EQ(*at, "20240301080509");
  // Rule rows alone are no data.
  EXPECT_EQ(ImportPubPlan(planFile({}, {{std::string("DA"), std::string("A"), std::string("新")}}),
                          false),
            ImportOutcome::NoData);
  EXPECT_NE(Traces().find("通用促销无数据"), std::string::npos);
  // The seeded text still stands, so a run that finds no data merges nothing, not even the rule
  // row the file does have.
  EXPECT_EQ(
      value("select rule_describe from t_pub_plan_rule where rule_no = 'DA' and range_flag = 'A'"),
      "买满多少金额打折");
}

TEST_P(Imports, ChainedImportsMergeEmptyListsAsSuccesses) {
  SqlTable dt{"t_sys_cm_breakpoint",
              {"branch_no", "pos_id", "com_table", "bk_datetime"},
              {{std::string("0001"), std::string("1001"), std::string("t_fp_payment_set"),
                std::string("2024-05-06 07:08:09")}}};
  // All three lists are empty and the download is not a full one, yet the outcome is Imported and
  // the breakpoint moves. An empty table counts here as a successful merge.
  EXPECT_EQ(ImportInvoice(file({{"t_fp_group_info", {"group_id"}, {}},
                                {"t_fp_branch_group", {"branch_no"}, {}},
                                {"t_fp_payment_set", {"branch_no", "pay_way"}, {}},
                                dt}),
                          false),
            ImportOutcome::Imported);
  EXPECT_EQ(*GetDataBreakPoint("0001", "1001", "t_fp_payment_set"), "20240506070809");

  // Only the fourth of the five tables has a row. The empty ones before it do not stop the chain,
  // and the empty one after it does not keep flow 44 from being stored.
  EXPECT_EQ(ImportVipSaveSet(
                file({{"t_sys_saving_grant", {"branch_no"}, {}},
                      {"t_rm_vip_good", {"branch_no", "item_no", "vg_bdate", "vg_edate"}, {}},
                      {"t_rm_giftcert_baseinfo", {"cert_code"}, {}},
                      {"t_rm_vip_saveset", {"flow_id"}, {{int64_t{3}}}},
                      {"t_vip_certbags_set", {"certbags_id"}, {}},
                      flowBp("t_rm_vip_saveset", 44)}),
                false),
            ImportOutcome::Imported);
  EXPECT_EQ(xtest::RowCount("t_rm_vip_saveset"), 1);
  EXPECT_EQ(flowOf("t_rm_vip_saveset"), 44);
}

TEST_P(Imports, TimestampBreakpointsMoveOnWithEachImport) {
  // The item is the same both times, so the second import updates it. Its later timestamp has to
  // replace the stored one, and the text comes back exactly as the file had it, prefix and leading
  // zeros included.
  for (const char* ts : {"0x00000000000007D1", "0x00000000000007D9"}) {
    ImportItemInfo(file({{"t_bd_item_info", {"item_no"}, {{std::string("I1")}}},
                         {"t_sys_cm_ts",
                          {"com_table", "bk_ts"},
                          {{std::string("t_bd_item_info"), std::string(ts)}}}}),
                   false);
    auto all = GetBreakPoint_New();
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->at("t_bd_item_info"), ts);
  }
}

// Checks the rule list itself, without a database, so it needs neither the fixture nor a merge
// course.
TEST(PlanRules, SeventyOneRowsInTheirOrder) {
  auto rows = PlanRuleRowsForTest();
  ASSERT_EQ(rows.size(), 71u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"DA", "A", "买满多少金额打折", "ALL[AMT] >= T1",
                                               "ALL[AMT] = R1 * ALL[AMT]", "1"}));
  // The second row repeats the first rule for another range: BRAND1 stands where the first row has
  // ALL, in the condition as well as in the result.
  EXPECT_EQ(rows[1][3], "BRAND1[AMT] >= T1");
  EXPECT_EQ(rows[1][4], "BRAND1[AMT] = R1 * BRAND1[AMT]");
  // A rule without a condition keeps an empty fourth column, so the later columns hold their
  // places.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"DD", "A", "直接折扣", "",
                                               "ITEM[AMT] = R1 * ITEM[AMT]", "0"}));
  // Finds a rule by its number and range flag together, since a number occurs with several flags.
  // An absent pair gives an empty vector, so a result may be indexed only where the pair exists.
  auto find = [&](const std::string& no, const std::string& flag) {
    for (const auto& r : rows) {
      if (r[0] == no && r[1] == flag) return r;
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(find("MM", "M")[3], "CLS&BRAND[QTY] >= T1");
  EXPECT_EQ(find("MG", "B")[4], "Send BARCODEN [QTY]= RN");
  // The texts are compared character by character: the two spaces before the equals sign belong to
  // this rule, just as the missing one belongs to MG above.
  EXPECT_EQ(find("PG", "I")[4], "ITEMN[AMT]  = RN");
  EXPECT_EQ(find("FI", "C")[3], "ADD T1 & CLS1[AMT] >= T2");
  // The list does not hold each rule for each range; this pair has to be absent.
  EXPECT_TRUE(find("FQ", "A").empty());
  EXPECT_EQ(rows.back()[0], "DT");
}

TEST_P(Imports, SeedingOverAnExistingRuleInsertsNothingAndLogs) {
  exec(
      "insert into t_pub_plan_rule (rule_no, range_flag, rule_describe, rule_result, plu_flag) "
      "values ('DA', 'A', 'x', 'y', '1')");
  InsertPlanRule(nullptr);
  // One rule that already exists stops the whole seeding: the other seventy are not inserted
  // either, and the stored row keeps its place.
  EXPECT_EQ(xtest::RowCount("t_pub_plan_rule"), 1);
  EXPECT_NE(Errors().find("写入t_pub_plan_rule数据出错"), std::string::npos);
}

TEST_P(Imports, ADownloadedFileIsOnlyRead) {
  const std::string path = file({{"t_bd_item_cls", {"item_clsno"}, {{std::string("01")}}}});
  // Taken before the file is opened, for the byte comparison at the end.
  const std::string bytes = fakes::ReadFileBytes(path);
  auto f = DownloadedDb::Open(path);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE((*f)->Sqlite().tryExec("delete from t_bd_item_cls") == 0);
  // Nothing the file declares is trusted: defensive, no trusted schema, no triggers or views.
  const struct {
    int op;
    int want;
    const char* name;
  } flags[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive"},
               {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "trusted_schema"},
               {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, "triggers"},
               {SQLITE_DBCONFIG_ENABLE_VIEW, 0, "views"}};
  for (const auto& flag : flags) {
    // Neither 0 nor 1, so a query that writes no answer fails the comparison below.
    int now = -1;
    // The argument -1 asks SQLite for the present setting without changing it.
    sqlite3_db_config((*f)->Sqlite().getHandle(), flag.op, -1, &now);
    EXPECT_EQ(now, flag.want) << flag.name;
  }
  auto rows = (*f)->Read<model::TbdItemCls>();
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].ItemClsname, "") << "a missing column reads as zero";
  EXPECT_FALSE((*f)->Read<model::TBdItemInfo>().ok()) << "a table the file lacks";
  // Assigning an error result destroys the open database. The bytes are compared only after that,
  // so anything written while closing would be noticed too.
  f = Result<std::unique_ptr<DownloadedDb>>(Status::Error("closed"));
  EXPECT_EQ(fakes::ReadFileBytes(path), bytes);
}

TEST_P(Imports, ATableThatDoesNotFitItsRecordIsRefusedWholeAndNamesTableAndColumn) {
  // I1 is already stored, so both a partial update from a refused file and a delete would change
  // the dump.
  exec("insert into t_bd_item_info (item_no, item_name, sale_price) values ('I1', '旧', 5)");
  const std::string before = xtest::DumpDb(gvar::ItemDbPath());
  const struct {
    const char* what;
    SqlTable table;
    // In the second case the bad value comes after a good row for I2, which must not be merged
    // either. In the third a plain SQLite cast would take 12 from the text and drop the rest; here
    // the value is refused.
    const char* log;
  } cases[] = {
      {"no key column",
       {"t_bd_item_info", {"item_name", "sale_price"}, {{std::string("新"), int64_t{1}}}},
       "读取商品档案数据错误,t_bd_item_info表缺少键列item_no"},
      {"a text in a number column",
       {"t_bd_item_info",
        {"item_no", "item_name", "sale_price"},
        {{std::string("I2"), std::string("好"), int64_t{3}},
         {std::string("I1"), std::string("新"), std::string("abc")}}},
       "读取商品档案数据错误,t_bd_item_info表sale_price列的值无法转换"},
      {"a number with a tail",
       {"t_bd_item_info", {"item_no", "sale_price"}, {{std::string("I1"), std::string("12元")}}},
       "t_bd_item_info表sale_price列的值无法转换"},
  };
  for (const auto& c : cases) {
    // In a full download the refusal has to come before the deletes, or the stored item would be
    // lost without a replacement.
    for (bool full : {false, true}) {
      EXPECT_EQ(ImportItemInfo(file({c.table}), full), ImportOutcome::Failed) << c.what;
      EXPECT_NE(Errors().find(c.log), std::string::npos) << c.what;
      EXPECT_EQ(xtest::DumpDb(gvar::ItemDbPath()), before) << c.what << (full ? ", full" : "");
    }
  }
}

TEST_P(Imports, FewerColumnsUpdateOnlyThoseAndExtraColumnsAreIgnored) {
  // The stored item has values in two columns the file lacks, so overwriting them with defaults
  // would show.
  exec(
      "insert into t_bd_item_info (item_no, item_subno, item_name, sale_price) values ('I1', "
      "'S1', '旧', 5)");
  // The price of I1 is a text with spaces around the number and is accepted as 7.5, unlike the
  // text with a tail in the test above. I3 has a NULL price, and the unknown column holds a number
  // in some rows and a text in another.
  ASSERT_EQ(ImportItemInfo(file({{"t_bd_item_info",
                                  {"item_no", "sale_price", "not_ours"},
                                  {{std::string("I1"), std::string(" 7.5 "), int64_t{9}},
                                   {std::string("I2"), int64_t{3}, int64_t{9}},
                                   {std::string("I3"), Cell{}, std::string("x")}}}}),
                           false),
            ImportOutcome::Imported);
  // A column the file lacks keeps its value in the existing I1, while the new I2 gets '0' as its
  // item_subno. The NULL price of I3 is stored as 0.
  const struct {
    const char* sql;
    const char* want;
  } checks[] = {
      {"select sale_price from t_bd_item_info where item_no = 'I1'", "7.5"},
      {"select item_name from t_bd_item_info where item_no = 'I1'", "旧"},
      {"select item_subno from t_bd_item_info where item_no = 'I1'", "S1"},
      {"select sale_price from t_bd_item_info where item_no = 'I2'", "3"},
      {"select item_subno from t_bd_item_info where item_no = 'I2'", "0"},
      {"select sale_price from t_bd_item_info where item_no = 'I3'", "0"},
      {"select count(*) from t_bd_item_info", "3"},
  };
  for (const auto& c : checks) EXPECT_EQ(value(c.sql), c.want) << c.sql;
}

TEST_P(Imports, BothCoursesStoreTheSameRowsFromATypedOrAnUntypedFile) {
  // Written by the till's own mapper: every value in its stored form, so the rows are copied.
  auto typedFile = [&] {
    const std::string path = file({});
    auto f = db::Database::Open(path);
    EXPECT_TRUE(f.ok() && (*f)->Exec(model::CreateTableSql<model::TBdItemInfo>()).ok());
    std::vector<model::TBdItemInfo> rows(2);
    rows[0].ItemNo = "A1", rows[0].ItemName = "甲", rows[0].SalePrice = 2.5f, rows[0].PkId = 1;
    rows[1].ItemNo = "A2", rows[1].ItemName = "乙", rows[1].SalePrice = 3, rows[1].PkId = 2;
    EXPECT_TRUE((*f)->InsertBatch(std::span(rows)).ok());
    return path;
  };
  const std::string typed = "typed";
  // The columns have no declared type, so SQLite keeps each value as it was inserted: a number as
  // a name, a text with a leading space as a price, NULLs. Without a key B1 can occur twice, and
  // the last row has to win in both courses.
  const std::string untyped =
      "CREATE TABLE t_bd_item_info (item_no, item_subno, item_name, sale_price, PkId);"
      "INSERT INTO t_bd_item_info VALUES ('B1', NULL, 12, ' 4.25', NULL), ('B2', 'x', NULL, "
      "NULL, '7'), ('B1', 'later', '后', 5, 3);";
  for (const std::string& sql : {typed, untyped}) {
    // Opened only to look at the fit; the imports below get files of their own.
    auto f = DownloadedDb::Open(sql == typed ? typedFile() : file({}, sql));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ((*f)->Fit<model::TBdItemInfo>()->exact, sql == typed)
        << "only the mapper's own file may be copied as it is";
    // Indexed by the course's enum value: 0 for Statement, 1 for Records.
    std::string dumps[2];
    for (MergeCourse course : {MergeCourse::Statement, MergeCourse::Records}) {
      // Both courses start from an empty table, so the second one cannot pass on rows left by the
      // first.
      exec("delete from t_bd_item_info");
      // Overrides the course of the test parameter, so each instance of this test compares both.
      detail::SetMergeCourse(course);
      ASSERT_EQ(ImportItemInfo(sql == typed ? typedFile() : file({}, sql), false),
                ImportOutcome::Imported);
      auto rows = db::ItemDb()->Select<model::TBdItemInfo>("select * from t_bd_item_info");
      ASSERT_TRUE(rows.ok());
      for (const auto& r : *rows) dumps[static_cast<int>(course)] += model::ToJson(r).dump() + "\n";
    }
    EXPECT_EQ(dumps[0], dumps[1]) << sql;
    // Two empty dumps would also be equal. The name looked for shows that rows arrived and, for
    // the untyped file, that the later B1 replaced the earlier one.
    EXPECT_NE(dumps[0].find(sql == typed ? "\"甲\"" : "\"后\""), std::string::npos) << dumps[0];
  }
}

TEST_P(Imports, ALargeTableIsCheckedToItsLastRow) {
  // The recursion counts from 1 to 30000, giving items I1 to I30000 with their number as price.
  const std::string rows =
      "CREATE TABLE t_bd_item_info (item_no, sale_price);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
      "INSERT INTO t_bd_item_info SELECT 'I' || i, i FROM n;";
  // Only the very last item gets a price that is no number, so a check of the first rows or of a
  // sample would let the file through.
  EXPECT_EQ(ImportItemInfo(file({}, rows + "UPDATE t_bd_item_info SET sale_price = 'x' WHERE "
                                           "item_no = 'I30000';"),
                           false),
            ImportOutcome::Failed);
  EXPECT_NE(Errors().find("t_bd_item_info表sale_price列的值无法转换"), std::string::npos);
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 0);
  // The same rows without the bad price go in, so the refusal came from that one value and not
  // from the size.
  EXPECT_EQ(ImportItemInfo(file({}, rows), false), ImportOutcome::Imported);
  EXPECT_EQ(xtest::RowCount("t_bd_item_info"), 30000);
  EXPECT_EQ(value("select sale_price from t_bd_item_info where item_no = 'I30000'"), "30000");
}

// Checking a large downloaded table (read on several threads) keeps only a small page cache of
// the file: the file is read once, and its pages are not held in memory beside item.db's.
TEST_P(Imports, ALargeTableIsCheckedWithoutHoldingItsPages) {
  // The printf format repeats 'x' a hundred times. 80000 such names alone take 8,000,000 bytes,
  // and the other columns lift the file over the 8 MiB (8,388,608 bytes) asserted below.
  const std::string path =
      file({},
           "CREATE TABLE t_bd_item_info (item_no, item_name, sale_price);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
           "INSERT INTO t_bd_item_info SELECT 'I' || i, printf('%.100c', 'x'), i FROM n;");
  ASSERT_GT(fs::file_size(path), 8u << 20) << "a file larger than the caches together";
  auto f = DownloadedDb::Open(path);
  ASSERT_TRUE(f.ok());
  // SQLite counts memory for the whole process, item.db included, so the level before the check is
  // subtracted from the peak.
  const sqlite3_int64 before = sqlite3_memory_used();
  // Passing 1 resets the peak to the present use; otherwise an earlier, higher peak would be
  // measured.
  sqlite3_memory_highwater(1);
  auto fit = (*f)->Fit<model::TBdItemInfo>();
  ASSERT_TRUE(fit.ok()) << fit.status().message();
  EXPECT_EQ(fit->rows, 80000);
  // The growth at its highest point stays under 3 MiB while more than 8 MiB are checked, so the
  // pages cannot all have been held at once.
  EXPECT_LT(sqlite3_memory_highwater(0) - before, sqlite3_int64{3} << 20);
}

INSTANTIATE_TEST_SUITE_P(BothCourses, Imports,
                         ::testing::Values(MergeCourse::Statement, MergeCourse::Records),
                         [](const auto& info) {
                           // The returned text becomes the end of the test name, where googletest
                           // accepts only letters, digits and underscores.
                           return info.param == MergeCourse::Statement ? "OneStatement" : "Records";
                         });

}  // namespace
}  // namespace zavropos::dataexchange
