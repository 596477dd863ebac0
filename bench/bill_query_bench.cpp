// The transaction query's page for "month" over a sale.db of 1,000,000 sale lines (250,000
// bills of four lines, a quarter of them the cashier's this month, the rest other cashiers' and
// older months'): with no search text, with a flow number's tail and with an item number. Prints
// the median and 99th percentile of each against the goal (p99 under 200 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/bill_query.h"
#include "zavropos/app/sale/standins.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

std::vector<double> allMicros, tailMicros, itemMicros;

void page(benchmark::State& state, const std::string& key, std::vector<double>& micros) {
  sale::SaleBillQueryImpl query;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    model::ResultData r = query.GetBillPager({key, "month", 20, 1});
    micros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    if (r.Code != 200 || r.Data.empty()) {
      state.SkipWithError("the page is empty");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_MonthPage(benchmark::State& s) { page(s, "", allMicros); }
void BM_FlowTail(benchmark::State& s) { page(s, "0123", tailMicros); }
void BM_ItemNumber(benchmark::State& s) { page(s, "100010", itemMicros); }
BENCHMARK(BM_MonthPage)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));
BENCHMARK(BM_FlowTail)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));
BENCHMARK(BM_ItemNumber)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));

template <class R>
void createTable(db::Database& d) {
  (void)d.Exec(model::CreateTableSql<R>());
  for (const auto& sql : model::CreateIndexSqls<R>()) (void)d.Exec(sql);
}

Status fill(db::Database& d, int bills) {
  return d.Transaction([&](db::Conn& c) -> Status {
    for (int i = 0; i < bills; ++i) {
      const bool own = i % 4 == 0;
      char flow[32], date[32], item[16];
      std::snprintf(flow, sizeof flow, "000101%010d", i);
      std::snprintf(date, sizeof date, "2024-%02d-%02d %02d:%02d:%02d", own ? 3 : 1 + i % 2,
                    1 + (i / 86400) % 28, (i / 3600) % 24, (i / 60) % 60, i % 60);
      auto r = c.Exec(
          "insert into t_rm_payflow (flow_no, flow_id, branch_no, sell_way, sale_amount, pay_way, "
          "coin_rate, pay_amount, oper_date, oper_id, cashier_no) values (?, 1, '0001', 'A', 8, "
          "'RMB', 1, 8, ?, ?, ?)",
          {std::string(flow), std::string(date), std::string(own ? "1001" : "1002"),
           std::string(own ? "1001" : "1002")});
      if (!r.ok()) return r.status();
      for (int l = 1; l <= 4; ++l) {
        std::snprintf(item, sizeof item, "1%05d", (i * 4 + l) % 5000);
        auto s = c.Exec(
            "insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, sale_qnty, "
            "sale_money, sale_price, source_price, sell_way, oper_id, oper_date) values (?, ?, "
            "'0001', ?, 1, 2, 2, 2, 'A', '1001', ?)",
            {std::string(flow), int64_t{l}, std::string(item), std::string(date)});
        if (!s.ok()) return s.status();
      }
    }
    return Status();
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_bill_query_bench";
  bench::StartIn(dir);
  auto item = db::Database::Open((dir / "item.db").string());
  auto saleDb = db::Database::Open((dir / "sale.db").string(), db::Options{true, 2});
  if (!item.ok() || !saleDb.ok()) return 1;
  createTable<model::TBdPaymentInfo>(**item);
  createTable<model::TBdItemInfo>(**item);
  (void)(*item)->Exec(
      "insert into t_bd_payment_info (pay_way, pay_flag, pay_name, rate) values ('RMB', '0', "
      "'人民币', 1)");
  createTable<model::TRmPayflow>(**saleDb);
  createTable<model::TRmSaleflow>(**saleDb);
  if (Status st = fill(**saleDb, bench::Sized(250000, 5000)); !st.ok()) {
    std::fprintf(stderr, "filling sale.db failed: %s\n", st.message().c_str());
    return 1;
  }
  db::SetItemDb(*item);
  db::SetSaleDb(*saleDb);
  os::SetClockForTest([] { return os::FromLocal(2024, 3, 28, 18, 0, 0); });
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1001";
  gvar::CurOperator.Set(oper);
  gvar::CurOperId.Set("1001");
  gvar::CurBranchNo.Set("0001");
  gvar::CurPosNo.Set("01");
  sale::BindOwnNeighboursAndTestStandIns();

  const int rc = bench::RunBenchmarks();

  for (auto [name, micros] :
       {std::pair{"no search text", &allMicros}, std::pair{"a flow number's tail", &tailMicros},
        std::pair{"an item number", &itemMicros}}) {
    const double p99 = bench::Percentile(*micros, 0.99) / 1000;
    std::printf(
        "month page, %s, 1,000,000 sale lines: median %.2f ms, p99 %.2f ms: %s the 200 ms "
        "goal\n",
        name, bench::Percentile(*micros, 0.5) / 1000, p99, p99 < 200 ? "within" : "OUTSIDE");
  }
  fs::remove_all(dir);
  return rc;
}
