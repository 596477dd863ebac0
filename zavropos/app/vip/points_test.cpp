// The points of a member's bill over a real item.db, the member type's parameters as the member
// key loads them, and the back-office fake for returns: the preconditions, each kind, the line
// filters, the payment share, the bonuses at a set clock, the cap, the rule factors and returns.
#include "zavropos/app/vip/points.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/os/clock.h"
#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/vip/points_params.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;

// Sets up what the computation reads from outside its two arguments: item.db, branch, service
// address, system parameters, the member type's settings and the clock. A test usually calls
// settings() first, then builds a bill with line(), payRow() and bill(), and hands it to points().
class PointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::current_path() / (std::string("points_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Keeps the log in the test's own folder and off the console.
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    item_ = *item;
    for (const std::string& sql :
         {model::CreateTableSql<model::TBdItemInfo>(), model::CreateTableSql<model::TRmVipSet>(),
          model::CreateTableSql<model::TRmVipReference>(),
          model::CreateTableSql<model::TBdPaymentInfo>(),
          model::CreateTableSql<model::TDmSheetMaster>(),
          model::CreateTableSql<model::TRmPlanMaster>(),
          model::CreateTableSql<model::TRmVipscoreruleMaster>(),
          model::CreateTableSql<model::TRmVipscoreruleDetail>(),
          model::CreateTableSql<model::TRmVipscoreruleBranch>(),
          model::CreateTableSql<model::TRmVipscoreruleSaleflow>(),
          model::CreateTableSql<model::TRmVipscoregiftMaster>(),
          model::CreateTableSql<model::TRmVipscoregiftDetail>(),
          model::CreateTableSql<model::TRmVipscoregiftBranch>()})
      ASSERT_TRUE(item_->Exec(sql).ok()) << sql;
    db::SetItemDb(item_);
    gvar::CurBranchNo.Set("0001");
    // Points the service address at the fake back office, which answers the return requests with
    // what a test has set.
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    // Starts without system parameters. A test that needs some stores them and then calls
    // settings(), so that they are in place when the member type's parameters are loaded.
    gfunc::StoreSysParams({});
    // RMB and CRD differ only in name and jf_flag; the flag decides whether money paid that way
    // earns points, which the payment share tests rely on.
    exec(
        "insert into t_bd_payment_info (pay_way, pay_name, acc_flag, jf_flag) values ('RMB', "
        "'现金', '0', '1')");
    exec(
        "insert into t_bd_payment_info (pay_way, pay_name, acc_flag, jf_flag) values ('CRD', "
        "'银行卡', '0', '0')");
    // A1 and A2 share class, brand and a value of 2 points per unit, so a difference between them
    // in a test comes from the line or from a rule on the item itself.
    for (const char* no : {"A1", "A2"})
      exec(std::string("insert into t_bd_item_info (item_no, item_clsno, item_brand, "
                       "vip_acc_flag, vip_acc_num) values ('") +
           no + "', '010203', 'BR1', '1', 2)");
    exec(
        "insert into t_bd_item_info (item_no, item_clsno, vip_acc_flag) values ('Z9', '02', "
        "'0')");
    // A fixed day keeps the birthday, day and weekday bonuses from depending on when the tests
    // run. The rule factor test uses this date as the member's birthday.
    os::SetClockForTest([] { return os::FromLocal(2026, 12, 23, 10); });  // a Wednesday
  }
  // The clock, the item database and the published parameters outlive the fixture, so they are put
  // back for the next test.
  void TearDown() override {
    os::SetClockForTest(nullptr);
    db::SetItemDb(nullptr);
    LoadPointsParams("", false);
  }
  void exec(const std::string& sql) { ASSERT_TRUE(item_->Exec(sql).ok()) << sql; }
  // The member type's settings, loaded as the member key loads them.
  void settings(const std::vector<std::pair<std::string, std::string>>& values) {
    exec("delete from t_rm_vip_reference");
    for (const auto& [id, value] : values)
      exec("insert into t_rm_vip_reference (vip_type, sys_var_id, sys_var_value) values ('01', '" +
           id + "', '" + value + "')");
    LoadPointsParams("01", true);
  }
  // Builds a line sold at its source price, so no discount shows unless a test changes
  // SourcePrice. A quantity of 0 gives a price of 0 instead of a division by zero.
  static model::SaleFlow line(const std::string& item, float money, float qty = 1,
                              const std::string& sellWay = "A") {
    model::SaleFlow l;
    l.ItemNo = item;
    l.SaleMoney = money;
    l.SaleQnty = qty;
    l.SalePrice = qty == 0 ? 0 : money / qty;
    l.SourcePrice = l.SalePrice;
    l.SellWay = sellWay;
    return l;
  }
  // The flow number F100 matters: the rule factors of a sale are stored under it, and the return
  // test names it as its voucher.
  static model::TRmPayflow payRow(const std::string& way, double amount) {
    model::TRmPayflow p;
    p.FlowNo = "F100";
    p.PayWay = way;
    p.PayAmount = amount;
    p.SellWay = "A";
    return p;
  }
  struct Bill {
    model::SaleData sale;
    model::PayData pay;
  };
  // A bill of a member of type 01 who earns points. Without pay rows it is paid in full by RMB, so
  // the payment share takes nothing away.
  static Bill bill(std::vector<model::SaleFlow> lines, std::vector<model::TRmPayflow> rows = {}) {
    Bill b;
    b.sale.SaleList = std::move(lines);
    b.sale.CurSaleWay = "A";
    b.sale.CurVipData.CardId = "V1";
    b.sale.CurVipData.CardType = "01";
    b.sale.CurVipData.AccFlag = 1;
    // No rows means "paid by RMB", so a test that wants a bill without payments has to clear
    // PayList afterwards. The total adds all lines as positive money, which is why tests with
    // returned lines pass their own rows.
    if (rows.empty()) {
      double total = 0;
      for (const auto& l : b.sale.SaleList) total += l.SaleMoney;
      rows.push_back(payRow("RMB", total));
    }
    b.pay.PayList = std::move(rows);
    return b;
  }
  BillPoints points(const Bill& b) { return GetVipCurConsumeAccPos(b.sale, b.pay); }

  fs::path dir_;
  std::shared_ptr<db::Database> item_;
  fakes::FakeBackOffice office_;
};

TEST_F(PointsTest, APreconditionThatFailsNamesWhatIsMissing) {
  settings({{"pos_consume_type", "3"}});
  Bill noLines = bill({line("A1", 10)});
  noLines.sale.SaleList.clear();
  EXPECT_EQ(points(noLines).Failure, "商品销售流水列表为空，无法计算积分！");
  Bill noRows = bill({line("A1", 10)});
  noRows.pay.PayList.clear();
  EXPECT_EQ(points(noRows).Failure, "付款流水列表为空，无法计算积分！");
  Bill noMember = bill({line("A1", 10)});
  // A card number of blanks only counts as no member.
  noMember.sale.CurVipData.CardId = "  ";
  EXPECT_EQ(points(noMember).Failure, "本单非会员消费，无需计算积分！");
  Bill noPoints = bill({line("A1", 10)});
  // The blanks around the number are kept in the message, as the expected text shows.
  noPoints.sale.CurVipData.CardId = " V1 ";
  noPoints.sale.CurVipData.AccFlag = 0;
  EXPECT_EQ(points(noPoints).Failure, "本单会员[ V1 ]不积分，无需计算积分！");
  // Drops pos_consume_type, leaving the member type without a points kind.
  settings({});
  EXPECT_EQ(points(bill({line("A1", 10)})).Failure,
            "本单会员[V1类别 01]未设置积分类型pos_consume_type,无法计算积分！");
  settings({{"pos_consume_type", "3"}});
  // The bill's only item is missing from the catalogue, which fails the whole computation; beside
  // known items an unknown one merely earns nothing, as a case of the next table shows.
  EXPECT_EQ(points(bill({line("NOPE", 10)})).Failure, "积分计算：查询商品积分值信息出错！");
}

TEST_F(PointsTest, ABillIsWorkedOutWithItsOwnMemberTypeWhenAnotherWasLoadedSince) {
  // Type 02 would earn 5 points per unit of money, 50 for this bill, so a mix-up with type 01
  // can't go unnoticed. One id is written in capitals with a trailing blank, as ids are read in
  // lower case.
  exec(
      "insert into t_rm_vip_reference (vip_type, sys_var_id, sys_var_value) values ('01', "
      "'pos_consume_type', '3'), ('02', 'pos_consume_type', '1'), ('02', 'pos_byonly_type', "
      "'1'), ('02', 'POS_BYONLY_LIMITNUM ', '5')");
  LoadPointsParams("02", true);  // the next bill's member, entered while this one completes
  // Three units of A1 at 2 points each; the 10 paid plays no part in this kind.
  EXPECT_FLOAT_EQ(points(bill({line("A1", 10, 3)})).Points, 6) << "type 01: the items' values";
  EXPECT_EQ(CurrentPointsParams()->CardType, "02") << "the loaded parameters stay";
}

TEST_F(PointsTest, EachKindWorksOutTheBillsPoints) {
  // An empty rule name goes with a kind that isn't worked out.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<model::SaleFlow> lines;
    float points;
    std::string rule;
  };
  // The fixed cases trace 95 paid: 95 / 10 = 9.5, cut to 9 and not rounded when whole points are
  // set, 0 when no divisor is set, and 95 × 2 = 190 by points per unit. The item values give 3 × 2
  // + 1 × 2 = 8; Z9 and the unknown Q7 add nothing to the 6 of A1.
  const std::vector<Case> cases = {
      {"fixed, amount per point",
       {{"pos_consume_type", "1"}, {"pos_byonly_type", "0"}, {"pos_byonly_limit", "10"}},
       {line("A1", 95)},
       9.5f,
       "按固定消费积分"},
      {"fixed, whole points",
       {{"pos_consume_type", "1"},
        {"pos_byonly_type", "0"},
        {"pos_byonly_limit", "10"},
        {"pos_vip_acc_int", "1"}},
       {line("A1", 95)},
       9,
       "按固定消费积分"},
      {"fixed, no divisor",
       {{"pos_consume_type", "1"}, {"pos_byonly_type", "0"}},
       {line("A1", 95)},
       0,
       "按固定消费积分"},
      {"fixed, points per unit",
       {{"pos_consume_type", "1"}, {"pos_byonly_type", "1"}, {"pos_byonly_limitnum", "2"}},
       {line("A1", 95)},
       190,
       "按固定消费积分"},
      {"visits below the limit",
       {{"pos_consume_type", "2"}, {"pos_bytiem_limit", "50"}, {"pos_bytiem_score", "3"}},
       {line("A1", 49.99f)},
       0,
       "按消费次数积分"},
      {"visits at the limit",
       {{"pos_consume_type", "2"}, {"pos_bytiem_limit", "50"}, {"pos_bytiem_score", "3"}},
       {line("A1", 50)},
       3,
       "按消费次数积分"},
      {"item values",
       {{"pos_consume_type", "3"}},
       {line("A1", 10, 3), line("A2", 5, 1)},
       8,
       "按商品档案单品积分值积分"},
      {"an item that earns nothing, and one unknown",
       {{"pos_consume_type", "3"}},
       {line("A1", 10, 3), line("Z9", 50, 5), line("Q7", 50, 5)},
       6,
       "按商品档案单品积分值积分"},
      {"classes by their rules",
       {{"pos_consume_type", "4"}},
       {line("A1", 50)},
       20,
       "按各类别消费金额积分"},
      {"another kind", {{"pos_consume_type", "5"}}, {line("A1", 50)}, 0, ""},
      {"a kind of two characters", {{"pos_consume_type", "12"}}, {line("A1", 50)}, 0, ""},
  };
  // Both rules match class 010203. The more specific 0102 applies: 50 / 5 × 2 = 20, where 01 would
  // give 50 / 10 × 1 = 5.
  exec(
      "insert into t_rm_vip_set (vip_type, jf_type, vip_item_cls, vip_amt, vip_num) values "
      "('01', '4', '01', 10, 1), ('01', '4', '0102', 5, 2)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the settings of the case before, so no limit or divisor carries over.
    settings(c.settings);
    BillPoints p = points(bill(c.lines));
    // Earning 0 points is a valid result; even a kind that isn't worked out leaves the failure
    // text empty.
    EXPECT_EQ(p.Failure, "");
    EXPECT_FLOAT_EQ(p.Points, c.points);
    EXPECT_EQ(p.RuleName, c.rule);
  }
}

TEST_F(PointsTest, LineFiltersAndThePaymentShareDecideWhatCounts) {
  // One point per unit of money, so each expected value below is simply the money that counted.
  const std::vector<std::pair<std::string, std::string>> base = {
      {"pos_consume_type", "1"}, {"pos_byonly_type", "1"}, {"pos_byonly_limitnum", "1"}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto all = base;
    all.insert(all.end(), more.begin(), more.end());
    settings(all);
  };
  // The discount ratio below the threshold: 7.50 of 10 earns nothing, 8.00 earns.
  with({{"pos_item_jf", "1|0|0.8"}});
  model::SaleFlow cheap = line("A1", 7.5f), fair = line("A2", 8);
  cheap.SourcePrice = fair.SourcePrice = 10;
  // The pay row holds the money of both lines, 7.5 + 8, so only the line filter lowers the points.
  EXPECT_FLOAT_EQ(points(bill({cheap, fair}, {payRow("RMB", 15.5)})).Points, 8);
  // The margin below the threshold: 10 bought at 8.5 (0.15) earns nothing.
  with({{"pos_item_jf", "1|1|0.2"}});
  model::SaleFlow thin = line("A1", 10);
  thin.InPrice = 8.5f;
  // Of the 14 paid only the 4 of A2 earns; that line has no purchase price set.
  EXPECT_FLOAT_EQ(points(bill({thin, line("A2", 4)}, {payRow("RMB", 14)})).Points, 4);
  // Lines on a promotion plan or of a special kind, by the member type's policy.
  with({{"pos_vip_policy", "0"}});
  model::SaleFlow promoted = line("A1", 10);
  promoted.PlanNo = "P1";
  model::SaleFlow vd = line("A2", 6);
  vd.SpecFlag = "vd";
  // The line on a plan and the one with a special flag both drop out, leaving the plain line of 3.
  EXPECT_FLOAT_EQ(points(bill({promoted, vd, line("A1", 3)})).Points, 3);
  // Takes the policy setting away again, so that the next bill shows which plan lines stay out
  // without it.
  with({});
  model::SaleFlow gift = line("A1", 10);
  gift.PlanNo = "P1";
  gift.ShiftNo = "C";
  EXPECT_FLOAT_EQ(points(bill({gift, line("A2", 3)})).Points, 3) << "buy-and-get lines";
  // A returned line (stored as sold, its sell way telling) counts against the bill; with kind 1
  // only sell way B does.
  model::SaleFlow back = line("A2", 4, 1, "B");
  model::SaleFlow other = line("A2", 2, 1, "C");
  // 10 - 4 = 6: the line of sell way C neither adds nor subtracts its 2. The payment of 4 is what
  // remains after both, all of it by a way that earns.
  EXPECT_FLOAT_EQ(points(bill({line("A1", 10), back, other}, {payRow("RMB", 4)})).Points, 6);

  // Paid 60 by a way that earns and 40 by one that does not: 60 %.
  EXPECT_FLOAT_EQ(points(bill({line("A1", 100)}, {payRow("RMB", 60), payRow("CRD", 40)})).Points,
                  60);
  // Nothing was paid by a way that earns, so the share is 0.
  EXPECT_FLOAT_EQ(points(bill({line("A1", 100)}, {payRow("CRD", 100)})).Points, 0);
  model::TRmPayflow change = payRow("RMB", 0);
  // A row with this memo makes the bill count in full although CRD paid all of it; without the row
  // the same bill earned 0 just above. The blanks around the text don't matter.
  change.Memo = " 外送零钱 ";
  EXPECT_FLOAT_EQ(points(bill({line("A1", 100)}, {change, payRow("CRD", 100)})).Points, 100);
  // Paid with points while the back office says such bills earn none.
  gfunc::StoreSysParams({{"pos_accpay_flag", " 1 "}});
  // Loads the settings again now that the flag is stored; its blanks are ignored.
  settings(base);
  // Part of a payment is enough: 10 of 100 by this way takes the points of the whole bill. The way
  // is recognised in lower case and with blanks around it.
  BillPoints vip = points(bill({line("A1", 100)}, {payRow(" vip ", 10), payRow("RMB", 90)}));
  EXPECT_FLOAT_EQ(vip.Points, 0);
  // Such a bill earns nothing by rule, so no failure is reported.
  EXPECT_EQ(vip.Failure, "");
}

TEST_F(PointsTest, BonusesFollowTheDayAndTheCapHoldsThePoints) {
  const std::vector<std::pair<std::string, std::string>> base = {
      {"pos_consume_type", "1"}, {"pos_byonly_type", "1"}, {"pos_byonly_limitnum", "1"}};
  // Works out a bill of 100 on the given day; without a bonus or cap it earns 100, so the results
  // read as percentages.
  auto at = [&](int month, int day, std::vector<std::pair<std::string, std::string>> more,
                const std::string& birthday = "", const std::string& flag = "0") {
    // The clock function is called after this line and stays set when the lambda has returned, so
    // month and day must be captured by value.
    os::SetClockForTest([=] { return os::FromLocal(2026, month, day, 10); });
    auto all = base;
    all.insert(all.end(), more.begin(), more.end());
    settings(all);
    Bill b = bill({line("A1", 100)});
    b.sale.CurVipData.Birthday = birthday;
    // Flag "1" marks the birthday as a lunar date, "0" as a solar one.
    b.sale.CurVipData.BthFlag = flag;
    return points(b).Points;
  };
  EXPECT_FLOAT_EQ(at(3, 15, {{"pos_vip_birthday", "1|2"}}, "1990-03-15"), 200);
  // One day late, the birthday bonus is gone.
  EXPECT_FLOAT_EQ(at(3, 16, {{"pos_vip_birthday", "1|2"}}, "1990-03-15"), 100);
  EXPECT_FLOAT_EQ(at(3, 15, {{"pos_vip_birthday", "0|2"}}, "1990-03-15"), 100) << "switched off";
  // Lunar 2026-02-01 is 2026-03-19.
  EXPECT_FLOAT_EQ(at(3, 19, {{"pos_vip_birthday", "1|3"}}, "1990-02-01", "1"), 300);
  // The month alone decides here: 2 March earns the factor for a birthday on the 15th.
  EXPECT_FLOAT_EQ(at(3, 2, {{"pos_vip_birthday_num", "1|1.5"}}, "1990-03-15"), 150);
  EXPECT_FLOAT_EQ(at(12, 5, {{"pos_vip_multiple", "1|05,15,25|2"}}), 200);
  // Days in the list have two digits, so "5" doesn't match the 5th while "05" does.
  EXPECT_FLOAT_EQ(at(12, 5, {{"pos_vip_multiple", "1|5,15|2"}}), 100);
  EXPECT_FLOAT_EQ(at(12, 26, {{"pos_vip_week", "1|6,7|1.5"}}), 150);  // a Saturday
  // A Wednesday is not in the list 6,7, so the points stay plain.
  EXPECT_FLOAT_EQ(at(12, 23, {{"pos_vip_week", "1|6,7|1.5"}}), 100);
  // Stored before at() runs, because at() loads the parameters through settings().
  gfunc::StoreSysParams({{"one_highest_score", "1|50"}});
  EXPECT_FLOAT_EQ(at(12, 23, {}), 50);
  // A cap of 0 means no cap, not a bill without points.
  gfunc::StoreSysParams({{"one_highest_score", "1|0"}});
  EXPECT_FLOAT_EQ(at(12, 23, {}), 100);
}

TEST_F(PointsTest, RuleFactorsAreChosenStoredAndReadBackByAReturn) {
  // R1 is a class sheet for every member type, R2 an item sheet for type 01 only; both cover A1,
  // and R1 alone covers A2.
  exec(
      "insert into t_rm_vipscorerule_master (sheet_no, range_flag, approve_flag, begin_date, "
      "end_date, vip_type) values ('R1', 'C', '1', '2000-01-01 00:00:00', '2099-01-01 00:00:00', "
      "'Y'), ('R2', 'I', '1', '2000-01-01 00:00:00', '2099-01-01 00:00:00', '01')");
  exec(
      "insert into t_rm_vipscorerule_detail (sheet_no, var_code, var_value) values ('R1', '01', "
      "2), ('R2', 'A1', 3)");
  // Both sheets are assigned to the branch that SetUp chose.
  exec(
      "insert into t_rm_vipscorerule_branch (sheet_no, branch_no) values ('R1', '0001'), ('R2', "
      "'0001')");
  // The birthday bonus is switched on from the start but has no effect until the member is given a
  // birthday below.
  settings({{"pos_consume_type", "1"},
            {"pos_byonly_type", "1"},
            {"pos_byonly_limitnum", "1"},
            {"pos_vip_birthday", "1|2"}});
  // A1 takes the item rule (3 beats the class's 2), A2 the class rule.
  Bill sale = bill({line("A1", 10), line("A2", 10)});
  // 10 × 3 for A1 and 10 × 2 for A2.
  EXPECT_FLOAT_EQ(points(sale).Points, 50);
  // Working out the points also stores the chosen factors, one row per item with the sheet they
  // came from. The return below depends on these rows.
  auto rows = item_->Query(
      "select item_no, sheet_no, var_value from t_rm_vipscorerule_saleflow where flow_no = "
      "'F100' order by item_no");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(db::ValueText(rows->at(0).at("sheet_no")), "R2");
  EXPECT_EQ(db::ValueText(rows->at(1).at("sheet_no")), "R1");
  // On the birthday the bonus is weighed against the plain value only: twice 20 replaces 50.
  sale.sale.CurVipData.Birthday = "1990-12-23";
  EXPECT_FLOAT_EQ(points(sale).Points, 40);

  // A return against F100 reads F100's factors: A1 returned takes back 3 × 10.
  Bill ret = bill({line("A1", 10, 1, "B")}, {payRow("RMB", 10)});
  ret.sale.CurSaleWay = "B";
  // The return has its own flow number, and VoucherNo leads back to the sale whose factors were
  // stored.
  ret.pay.PayList[0].FlowNo = "F200";
  ret.pay.PayList[0].VoucherNo = "F100";
  // The office answers -12 but with JsonContent "false", and then its figure is not used.
  office_.SetReturnPoints("/api/ZavroPos/VipaccRebyOrder",
                          R"({"success":true,"Result":-12,"JsonContent":"false"})");
  EXPECT_FLOAT_EQ(points(ret).Points, -30) << "not the whole bill: the local value";
  // The same answer with "True" is taken as it stands, capital letter included, in place of the
  // local -30.
  office_.SetReturnPoints("/api/ZavroPos/VipaccRebyOrder",
                          R"({"success":true,"Result":-12,"JsonContent":"True"})");
  EXPECT_FLOAT_EQ(points(ret).Points, -12);
  // Both returns so far have asked the office; back() is the latest request.
  auto asked = office_.RequestsTo("/api/ZavroPos/VipaccRebyOrder").back();
  EXPECT_EQ(asked.params.at("voucher_no"), "F100");
  EXPECT_EQ(asked.params.at("card_id"), "V1");
  // The body is a JSON string that itself holds the JSON list of returned items, hence the escaped
  // quotes.
  EXPECT_EQ(asked.body, R"("[{\"item_no\":\"A1\",\"sale_qnty\":1.0}]")");
  // Switches returns to the other request, VipaccRebyRate. The settings are loaded again
  // afterwards, this time without the birthday bonus.
  gfunc::StoreSysParams({{"vipacc_rebyrate", "1"}});
  settings({{"pos_consume_type", "1"}, {"pos_byonly_type", "1"}, {"pos_byonly_limitnum", "1"}});
  // The figure comes as text and with success false, and is still expected to be used.
  office_.SetReturnPoints("/api/ZavroPos/VipaccRebyRate", R"({"success":false,"Result":"-7.5"})");
  EXPECT_FLOAT_EQ(points(ret).Points, -7.5f);
  office_.SetFault("/api/ZavroPos/VipaccRebyRate", fakes::Fault::Malformed);
  // An unreadable answer ends in a failure here; the local value doesn't step in for it.
  EXPECT_EQ(points(ret).Failure, "积分计算,按单退货:调用WS接口按原单金额比例计算本单应退积分出错!");
}

}  // namespace
}  // namespace zavropos::vip
