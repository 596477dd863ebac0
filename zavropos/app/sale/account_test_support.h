// The fixture of the settlement tests: real sale.db and item.db files with the settlement's
// tables and indexes, a catalogue of items and classes, the sample branch and cashier, a set clock
// (2024-03-18 18:30:00) and time zone (UTC+8), and helpers that store pay lines, sale lines,
// payment ways and earlier settlements.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tests/scoped_zone.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {

// n blanks, the padding of the statements' columns and centred lines.
inline std::string sp(int n) { return std::string(n, ' '); }
// A pay line as stored: flow number, line number, pay way, sell way, amount, date and the rest.
struct Pay {
  std::string flowNo;
  int flowId = 1;
  std::string payWay = "RMB";
  std::string sellWay = "A";
  double amount = 0;
  // No default: a date left out is stored as empty text, not as the fixture's clock time.
  std::string operDate;
  std::string memo = "";
  double coinRate = 1;
  // This cashier and the branch below match the operator and branch rows that SetUp stores and the
  // keys that Settled writes, so a pay line with defaults belongs to the same cashier and branch
  // as an earlier settlement.
  std::string operId = "1001";
  std::string branchNo = "0001";
  std::string voucherNo = "";
};

// A sale line as stored.
struct Line {
  std::string flowNo, itemNo;
  // The source price does not follow the price: a line given only price 8 is stored with source
  // price 0.
  double qty = 1, price = 0, sourcePrice = 0;
  std::string sellWay = "A";
  std::string operDate;
  std::string operId = "1001";
  std::string branchNo = "0001";
};

// Tests fill the tables through the helpers below, which write rows straight by SQL. An ASSERT
// inside a void helper leaves only that helper, so after a failed insert the test body still runs
// on, already marked as failed.
class AccountTest : public SaleTest {
 protected:
  void SetUp() override {
    // POSIX zone text counts westward, so "CST-8" is eight hours east of UTC. It is set before
    // now_ is computed, because 18:30 local must mean 10:30 UTC.
    zone_.emplace("CST-8");
    now_ = os::FromLocal(2024, 3, 18, 18, 30, 0);
    SaleTest::SetUp();
    // The clock reads now_ on every call, so a test moves time by assigning now_.
    os::SetClockForTest([this] { return now_; });
    // Default settings go in before the load, so values stored by an earlier test do not carry
    // over.
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
    ASSERT_EQ(gfunc::LoadPrintParams().Code, 200);
    // The sale line table is not created here although its indexes are made below; SaleTest::SetUp
    // has to have created it by then.
    for (const std::string& sql :
         {model::CreateTableSql<model::TRmPayflow>(), model::CreateTableSql<model::TRmPosAccount>(),
          model::CreateTableSql<model::TRmHungbill>()})
      ASSERT_TRUE(db::SaleDb()->Exec(sql).ok());
    for (const auto& sqls :
         {model::CreateIndexSqls<model::TRmPayflow>(), model::CreateIndexSqls<model::TRmSaleflow>(),
          model::CreateIndexSqls<model::TRmPosAccount>()})
      for (const auto& sql : sqls) ASSERT_TRUE(db::SaleDb()->Exec(sql).ok());
    Catalogue({{"100001", "可乐", 10},
               {"100002", "雪碧", 10},
               {"100003", "小熊饼干赠品", 5},
               {"100004", "一二三四五六七八九十甲乙", 5},
               {"20001", "散装苹果", 10, "1"}});
    auto item = db::ItemDb();
    // An update that matches no row still succeeds, so the catalogue must be stored first. Class
    // 0101 gets no row of its own, only its two-digit parent 01, while 0203 has both its own row
    // and parent 02.
    for (const char* sql :
         {"update t_bd_item_info set item_clsno = '0101' where item_no in ('100001', '100002')",
          "update t_bd_item_info set item_clsno = '0203' where item_no in ('100003', '100004')",
          "update t_bd_item_info set item_clsno = '03' where item_no = '20001'",
          "insert into t_bd_item_cls (item_clsno, item_clsname) values ('01', '饮料'), ('02', "
          "'零食'), ('03', '生鲜'), ('0203', '饼干')"})
      ASSERT_TRUE(item->Exec(sql).ok()) << sql;
    ASSERT_TRUE(item->Exec(model::CreateTableSql<model::TBdBranchInfo>()).ok());
    // This table stays empty until a test calls PayWay.
    ASSERT_TRUE(item->Exec(model::CreateTableSql<model::TBdPaymentInfo>()).ok());
    ASSERT_TRUE(item->Exec("insert into t_bd_branch_info (branch_no, branch_name) values "
                           "('0001', '样例门店')")
                    .ok());
    ASSERT_TRUE(
        item->Exec("insert into t_sys_operator (oper_id, oper_name) values ('1001', '张三')").ok());
    iSaleAccount.Set(std::make_unique<SaleAccountImpl>());
    Queries.Set(NewQueries());
  }
  void TearDown() override {
    // The clock's lambda holds this fixture's address, so it is removed before the fixture goes
    // away. The zone is released last, so the base teardown still runs in UTC+8.
    os::SetClockForTest(nullptr);
    SaleTest::TearDown();
    zone_.reset();
  }

  // The bound values follow the column list, not the struct: sell way comes before pay way here
  // but after it in Pay.
  void Add(const Pay& p) {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, "
                           "pay_way, coin_rate, pay_amount, oper_date, oper_id, memo, voucher_no) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {p.flowNo, int64_t(p.flowId), p.branchNo, p.sellWay, p.payWay,
                            p.coinRate, p.amount, p.operDate, p.operId, p.memo, p.voucherNo})
                    .ok());
  }
  // The flow_id is fixed at 1, so several lines of one flow number do not differ by it.
  void Add(const Line& l) {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                           "sale_qnty, sale_price, source_price, sell_way, oper_id, oper_date) "
                           "values (?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {l.flowNo, l.branchNo, l.itemNo, l.qty, l.price, l.sourcePrice,
                            l.sellWay, l.operId, l.operDate})
                    .ok());
  }
  // Goes to item.db, while pay lines go to sale.db. The rate here does not reach a Pay's coinRate,
  // which stays 1 unless the test sets it.
  void PayWay(const std::string& way, const std::string& name, double rate,
              const std::string& flag = "0") {
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_bd_payment_info (pay_way, pay_flag, pay_name, rate) "
                           "values (?, ?, ?, ?)",
                           {way, flag, name, rate})
                    .ok());
  }
  // Only the end and the operation date vary. The date does not follow the end:
  // Settled("2024-03-18 12:00:00") still stores an oper_date of 18:00:05.
  void Settled(const std::string& end, const std::string& operDate = "2024-03-18 18:00:05") {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_pos_account (branch_no, pos_no, cashier_id, "
                           "oper_date, start_time, end_time) values ('0001', '01', '1001', ?, "
                           "'2024-03-18 08:00:00', ?)",
                           {operDate, end})
                    .ok());
  }
  // A failed read is recorded by EXPECT, as ASSERT cannot be used in a function that returns a
  // value, and gives an empty list; check the size before indexing.
  std::vector<model::TRmPosAccount> Rows() {
    auto r = db::SaleDb()->Select<model::TRmPosAccount>(
        "select * from t_rm_pos_account order by flow_id");
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<model::TRmPosAccount>{};
  }
  static std::string Text(os::TimePoint t) { return gfunc::DateTimeText(t); }

  os::TimePoint now_{};  // 2024-03-18 18:30:00 in the test's zone, set with it
  // Optional, so that the zone starts and ends at chosen points of SetUp and TearDown.
  std::optional<zavropos::testing::ScopedZone> zone_;
};

}  // namespace zavropos::sale::testing
