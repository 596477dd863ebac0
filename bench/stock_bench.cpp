// The stock check's local sum of what was sold and not uploaded yet, on a sale.db of 1,000,000
// stored lines (10,000 items with 100 lines each, one in five not uploaded, three batches per
// item): one item's sum and one batch's sum, each a query on the item's index. Prints the median
// and 99th percentile of each against the goal (p99 under 5 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/run.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/stock.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

// Generates a sale.db with one recursive insert, checks its row count, and times two sums of
// unsent quantity for randomly picked items. Both benchmarks share one timing template that
// appends microseconds to a vector of their own, from which main prints the percentiles. The
// database must be filled and registered before the run, because the timed functions are given
// only an item and, for one of them, a batch.
constexpr int kLines = 1000000;
constexpr int kStockItems = 10000;

std::vector<double> itemMicros, batchMicros;

// The six-digit form must match the printf('%06d') of the filling statement, or the sums would
// find no lines; item 42 is "000042" in both.
std::string itemNo(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", i);
  return buf;
}

template <class F>
void timed(benchmark::State& state, std::vector<double>& out, F&& body) {
  // The generator is seeded anew in each call, so both benchmarks ask for the same sequence of
  // items.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, kStockItems - 1);
  for (auto _ : state) {
    const std::string item = itemNo(pick(rng));
    // The clock starts after the item is picked and formatted, so the stored samples leave that
    // out, while the library's own figure includes it.
    auto start = std::chrono::steady_clock::now();
    auto [ok, qty] = body(item);
    out.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (!ok.ok) {
      state.SkipWithError(ok.msg.c_str());
      break;
    }
    benchmark::DoNotOptimize(qty);
  }
}

void BM_UnsentOfAnItem(benchmark::State& state) {
  timed(state, itemMicros, [](const std::string& item) { return sale::getUnUploadQty(item); });
}
BENCHMARK(BM_UnsentOfAnItem)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(zavropos::bench::Iters(2000));

void BM_UnsentOfABatch(benchmark::State& state) {
  // The batch is 'B' followed by i / 10000 % 3, so B1 covers 33 of an item's 100 lines.
  timed(state, batchMicros,
        [](const std::string& item) { return sale::getUnUploadBarcodeQty(item, "B1"); });
}
BENCHMARK(BM_UnsentOfABatch)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(zavropos::bench::Iters(2000));

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // For 2000 samples the p99 index is 1980, leaving 19 higher values; for the 3 of the quick mode
  // it is 2, the highest. The vector is empty, and the result 0, when the command line leaves a
  // benchmark out.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_stock_bench";
  // Remains of an earlier run would make creating the table fail or add to the row count.
  fs::remove_all(dir);
  fs::create_directories(dir);
  logger::SetLogDir((dir / "Log").string());
  logger::SetConsoleEcho(false);
  gvar::InitGlobals(dir.string());
  auto saleDb = db::Database::Open((dir / "sale.db").string(), db::Options{true, 2});
  if (!saleDb.ok()) return 1;
  auto& d = **saleDb;
  if (!d.Exec(model::CreateTableSql<model::TRmSaleflow>()).ok()) return 1;
  for (const auto& sql : model::CreateIndexSqls<model::TRmSaleflow>())
    if (!d.Exec(sql).ok()) return 1;
  // Ten lines a bill; every fifth line not uploaded yet (half of them with no flag at all).
  auto filled = d.Exec(
      "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
      "insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, sale_qnty, com_flag, "
      "item_barcode) select 'F' || (i / 10), i % 10 + 1, '0001', printf('%06d', i % ?), 1.5, "
      "case i % 10 when 0 then '0' when 5 then null else '1' end, 'B' || (i / ? % 3) from n",
      {kLines - 1, kStockItems, kStockItems});
  if (!filled.ok()) {
    std::fprintf(stderr, "filling sale.db failed: %s\n", filled.status().message().c_str());
    return 1;
  }
  // The recursion starts at 0 and adds a row while i < 999999, so the last i is 999999 and the
  // count must be exactly 1,000,000.
  auto count = d.QueryValue("select count(*) from t_rm_saleflow");
  if (!count.ok() || db::ValueText(*count) != std::to_string(kLines)) {
    std::fprintf(stderr, "sale.db holds %s lines, not %d\n",
                 count.ok() ? db::ValueText(*count).c_str() : "no", kLines);
    return 1;
  }
  db::SetSaleDb(*saleDb);

  const int rc = zavropos::bench::RunBenchmarks();

  const double item = percentile(itemMicros, 0.99) / 1000,
               batch = percentile(batchMicros, 0.99) / 1000;
  std::printf(
      "\nunsent sum of an item on %d lines: median %.3f ms, p99 %.3f ms: %s the 5 ms goal\n",
      kLines, percentile(itemMicros, 0.5) / 1000, item, item < 5 ? "within" : "OUTSIDE");
  std::printf("unsent sum of a batch: median %.3f ms, p99 %.3f ms: %s the 5 ms goal\n",
              percentile(batchMicros, 0.5) / 1000, batch, batch < 5 ? "within" : "OUTSIDE");
  // The registered database is let go before its directory is deleted.
  db::SetSaleDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
