// The cashier's statements at the end of a shift: the cashier statement and the payment-way
// statement over a sale.db of 1,000,000 pay lines, 2,000 of them the cashier's in the period (the
// rest other cashiers' and older days'). Prints the median and 99th percentile of each against
// the goal (p99 under 300 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/standins.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

// Fills a temporary sale.db with generated pay lines, then times two report builders over the same
// period. Both benchmarks go through one template, which appends each call's time in microseconds
// to that benchmark's vector here. The builders receive only the period and a result to fill, so
// main has to register the databases, load the sale parameters and set the current operator before
// the run. After it, main turns the vectors into the printed figures.
std::vector<double> cashierMicros, payWayMicros;
// The period must enclose the cashier's generated lines, which run from 08:00:00 to 08:33:19 on 18
// March, and leave out the other lines, which fall on 13 to 17 March.
const os::TimePoint kFrom = os::FromLocal(2024, 3, 18, 7, 59, 59);
const os::TimePoint kTo = os::FromLocal(2024, 3, 18, 20, 0, 3);

// The builder is a template argument, so each benchmark gets its own instance with the call fixed
// at compile time.
template <Status (*Build)(os::TimePoint, os::TimePoint, model::AccountQueryRet&)>
void statement(benchmark::State& state, std::vector<double>& micros) {
  for (auto _ : state) {
    model::AccountQueryRet ret;
    // The result object is constructed before the clock starts and destroyed after it is read, so
    // neither is part of the sample.
    auto start = std::chrono::steady_clock::now();
    Status st = Build(kFrom, kTo, ret);
    micros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    // A statement that succeeds but has fewer than 10 print lines also counts as an error. This
    // keeps a nearly empty report from passing as a fast one, and the error makes the program exit
    // with 1.
    if (!st.ok() || ret.PrintList.size() < 10) {
      state.SkipWithError(("statement failed: " + st.message()).c_str());
      break;
    }
    benchmark::DoNotOptimize(ret);
  }
}

void BM_CashierStatement(benchmark::State& state) {
  statement<&sale::AccountReportFromServer>(state, cashierMicros);
}
// Registration happens before main, so the quick mode has to be in the environment when the
// program starts; it cuts the 50 iterations to 3.
BENCHMARK(BM_CashierStatement)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));

void BM_PayWayStatement(benchmark::State& state) {
  statement<&sale::AccountPayWayServer>(state, payWayMicros);
}
BENCHMARK(BM_PayWayStatement)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));

template <class R>
void createTable(db::Database& d) {
  (void)d.Exec(model::CreateTableSql<R>());
  for (const auto& sql : model::CreateIndexSqls<R>()) (void)d.Exec(sql);
}

// Pay lines in one transaction: the cashier's `mine` of the period with a sale line each, then
// `total - mine` of other cashiers and of the day before.
Status fill(db::Database& d, int total, int mine) {
  // One transaction around all the rows spares SQLite a commit for each insert.
  return d.Transaction([&](db::Conn& c) -> Status {
    const char* ways[] = {"RMB", "RMB", "CRD", "QZF", "SAV"};
    for (int i = 0; i < total; ++i) {
      const bool own = i < mine;
      char flow[32], date[32];
      // The row number makes each flow number distinct: row 1999 gets 000120240300001999.
      std::snprintf(flow, sizeof flow, "0001202403%08d", i);
      // Row 2001 is not the cashier's own, so its day is 17 - 2001 % 5 = 16 and its time 08:33:21.
      // The day alone keeps such rows out of the period, since every second one of them also
      // carries operator 1001.
      std::snprintf(date, sizeof date, "2024-03-%02d %02d:%02d:%02d", own ? 18 : 17 - (i % 5),
                    8 + (i / 3600) % 12, (i / 60) % 60, i % 60);
      auto r = c.Exec(
          "insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, pay_way, coin_rate, "
          "pay_amount, oper_date, oper_id, memo) values (?, 1, '0001', ?, ?, 1, ?, ?, ?, '')",
          {std::string(flow), std::string(i % 17 == 0 ? "B" : "A"), std::string(ways[i % 5]),
           double(i % 50) + 0.5, std::string(date),
           std::string(own ? "1001" : (i % 2 ? "1002" : "1001"))});
      if (!r.ok()) return r.status();
      // The sale line shares the flow number and date of its pay line. The other rows get none, so
      // t_rm_saleflow ends with as many rows as `mine`.
      if (own) {
        auto l = c.Exec(
            "insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, sale_qnty, "
            "sale_price, source_price, sell_way, oper_id, oper_date) values (?, 1, '0001', "
            "'100001', 1, 2, 2, 'A', '1001', ?)",
            {std::string(flow), std::string(date)});
        if (!l.ok()) return l.status();
      }
    }
    return Status();
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_settlement_bench";
  bench::StartIn(dir);
  auto item = db::Database::Open((dir / "item.db").string());
  auto saleDb = db::Database::Open((dir / "sale.db").string(), db::Options{true, 2});
  if (!item.ok() || !saleDb.ok()) return 1;
  createTable<model::TBdBranchInfo>(**item);
  createTable<model::TBdPaymentInfo>(**item);
  createTable<model::TSysOperator>(**item);
  (void)(*item)->Exec(
      "insert into t_bd_payment_info (pay_way, pay_flag, pay_name, rate) values ('RMB', '0', "
      "'人民币', 1), ('CRD', '0', '银行卡', 1), ('QZF', '0', '支付宝', 1), ('SAV', '0', '储值卡', "
      "1)");
  createTable<model::TRmPayflow>(**saleDb);
  createTable<model::TRmSaleflow>(**saleDb);
  createTable<model::TRmPosAccount>(**saleDb);
  // The quick mode shrinks only the surrounding rows, to 20,000; the cashier's 2,000 stay, so the
  // statements still have the same lines to report.
  if (Status st = fill(**saleDb, bench::Sized(1000000, 20000), 2000); !st.ok()) {
    std::fprintf(stderr, "filling sale.db failed: %s\n", st.message().c_str());
    return 1;
  }
  db::SetItemDb(*item);
  db::SetSaleDb(*saleDb);
  {
    // The lock is held for the load and released at the end of this block, before the benchmarks
    // run.
    std::lock_guard lock(gfunc::SaleParamsLock);
    (void)gfunc::LoadSaleParams("0");
  }
  // The id has to be the one fill writes into the cashier's own rows.
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1001";
  gvar::CurOperator.Set(oper);
  gvar::CurOperId.Set("1001");
  gvar::CurPosNo.Set("01");
  sale::BindOwnNeighboursAndTestStandIns();

  const int rc = bench::RunBenchmarks();

  for (auto [name, micros] : {std::pair{"cashier statement", &cashierMicros},
                              std::pair{"payment-way statement", &payWayMicros}}) {
    // The samples are in microseconds; dividing by 1000 gives the milliseconds that the goal is
    // stated in.
    const double p99 = bench::Percentile(*micros, 0.99) / 1000;
    std::printf(
        "%s of 2,000 of 1,000,000 pay lines: median %.2f ms, p99 %.2f ms: %s the 300 ms goal\n",
        name, bench::Percentile(*micros, 0.5) / 1000, p99, p99 < 300 ? "within" : "OUTSIDE");
  }
  fs::remove_all(dir);
  // Only a benchmark that ended with an error changes the status; a missed goal is just printed.
  return rc;
}
